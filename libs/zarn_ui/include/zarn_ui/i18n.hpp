// Translation of every interface text. Code is written in English and shows texts through `t` (or
// `tf` with named fill-ins); the English text is the key of the installed language pack, and a text
// the pack lacks stays English. Packs are TOML files `<code>.toml` in `lang` folders, with a
// `[language]` table holding `name` first and a `[strings]` table keyed by English text. One pack at
// most is installed for the whole process; texts handed out by `t` stay valid until the process ends.
// Also: listing packs, matching a locale, the language picker, upper-casing and digit grouping by the
// language's rules, and two aids for translators (the "pseudo" language and ZARN_I18N_MISSING).
// `t`, `tf`, `language`, `upper` and `grouped` may be called from any thread; `set_language` from the
// main thread; `picker` from the draw thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "zarn_gui/region.hpp"

namespace zarn_ui::i18n {

// Set while the installed language is a Chinese, Japanese or Korean one: text is then laid out
// without extra letter spacing.
extern std::atomic<bool> CJK;
// Increased by one (wrapping) at every install, English included, so users notice a change of language.
extern std::atomic<uint32_t> GENERATION;

// A language that `languages` found: its code and its own name.
struct Listed {
  std::string code;
  std::string name;
  friend bool operator==(const Listed&, const Listed&) = default;
};

// The text to show for an English text: its translation in the installed pack, its pseudo text in the
// pseudo-language, else the text itself. A translation or pseudo text lives until the process ends;
// otherwise the result is the argument. Allocates nothing with English or a real pack.
std::string_view t(std::string_view english);

// A named fill-in of `tf`: the name between braces and the value's plain text form (numbers without
// group separators; pass the text of `grouped` for those).
struct Fill {
  std::string_view name;
  std::string value;

  Fill(std::string_view fill_name, std::string_view text) : name(fill_name), value(text) {}
  Fill(std::string_view fill_name, const char* text) : name(fill_name), value(text) {}
  Fill(std::string_view fill_name, const std::string& text) : name(fill_name), value(text) {}
  template <typename Number>
    requires std::is_arithmetic_v<Number>
  Fill(std::string_view fill_name, Number number) : name(fill_name), value(fmt::format("{}", number)) {}
};

// `t` of the text with every "{name}" of a fill replaced by its value, in one pass over the
// translated text: values are inserted as they are (a value holding "{other}" is not filled again), a
// fill-in no fill names stays as written, and the first fill of a name wins.
std::string tf(std::string_view english, std::initializer_list<Fill> fills);

// Installs the pack of `code` (white space around it removed), searching `folders` in order.
// "pseudo" installs the pseudo-language; an empty code or "en" (any case) installs English. Only codes
// of ASCII letters, digits, "_" and "-" are looked up. Errors: "language '{}' not found" (English is
// installed), "{path}: {system error}" when the file cannot be read (the language in force stays),
// "{path}: {TOML message}" when it is not TOML (English is installed).
std::expected<void, std::string> set_language(std::string_view code, std::span<const std::filesystem::path> folders);

// The installed code ("pseudo" for the pseudo-language); empty for English.
std::string language();

// The `lang` folders in search order: the application bundle's resources (when the program runs from
// one), beside the program, then below `base`. Only `base`/lang when the program's path is unknown.
std::vector<std::filesystem::path> language_dirs(const std::filesystem::path& base);
// The same for a program at `program` (empty: unknown).
std::vector<std::filesystem::path> language_dirs(const std::filesystem::path& base, const std::filesystem::path& program);

// ("en", "English") followed by every pack of `folders` (the first folder of a code wins; the
// translators' "template" is never listed), sorted by lower-cased name. Reads only the head of each
// pack; a pack whose head does not give a name is listed under its code. Unreadable folders are
// passed over.
std::vector<Listed> languages(std::span<const std::filesystem::path> folders);

// The code of `listed` that best matches a system locale such as "de_DE.UTF-8": the same tag, else the
// same primary language; none for English or no match. Chinese locales prefer "zh-hant" for Taiwan,
// Hong Kong, Macao and traditional script, else "zh-hans".
std::optional<std::string> closest(std::string_view locale, std::span<const Listed> listed);

// A drop-down box over the available width listing `listed` by name; a pick of another language sets
// `current` (empty for English). Queues the toggle sound when the box is clicked or the pick changed.
// True when `current` changed.
bool picker(zarn_gui::Region& region, std::string_view identity, std::string& current,
            std::span<const Listed> listed);

// The text upper-cased by the Unicode rules (ß becomes SS); in Turkish and Azerbaijani, i becomes İ.
std::string upper(std::string_view text);

// The number in decimal with the installed language's group separator every three digits: "." for de,
// es, it, pt and tr, a no-break space for fr, pl, ru and uk, else ",".
std::string grouped(uint64_t number);

// Whether the code's primary subtag is zh, ja or ko (any case).
bool is_cjk(std::string_view code);

// The pseudo-language's form of a text: between brackets, with the vowels accented outside fill-ins.
std::string pseudo_text(std::string_view text);

}  // namespace zarn_ui::i18n
