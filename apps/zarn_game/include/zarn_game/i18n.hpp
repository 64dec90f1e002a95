// Translation of the interface's texts, keyed by their English text. Until the interface layer's
// language packs are read, the catalogue in force is set here (empty: English, each text itself);
// every text the battle shows passes through `t` or `tf`. Any thread.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zarn_solvane::i18n {

using Catalogue = std::map<std::string, std::string, std::less<>>;

// The translation of `english` in the catalogue in force, else `english` itself.
std::string t(std::string_view english);
// `t` of the text, then each "{name}" whose name is given replaced by its value; other braces stay.
std::string tf(std::string_view english, std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// Puts a catalogue in force for the rest of the process (or until the next call).
void set_catalogue(Catalogue catalogue);

}  // namespace zarn_solvane::i18n
