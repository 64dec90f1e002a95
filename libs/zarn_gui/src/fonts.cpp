#include "zarn_gui/fonts.hpp"

#include <fmt/format.h>
#include <functional>

namespace zarn_gui {

// The built-in faces, embedded at build time from the system's DejaVu fonts (paths given by CMake).
#define ZARN_GUI_EMBED(symbol, path)                                                       \
  __asm__(".section .rodata\n.balign 16\n.global " #symbol "\n" #symbol ":\n.incbin \"" path \
          "\"\n.global " #symbol "_end\n" #symbol "_end:\n.byte 0\n.previous\n")
ZARN_GUI_EMBED(zarn_gui_dejavu_sans, ZARN_GUI_DEJAVU_SANS);
ZARN_GUI_EMBED(zarn_gui_dejavu_sans_mono, ZARN_GUI_DEJAVU_SANS_MONO);
#undef ZARN_GUI_EMBED

extern "C" {
extern const uint8_t zarn_gui_dejavu_sans[];
extern const uint8_t zarn_gui_dejavu_sans_end[];
extern const uint8_t zarn_gui_dejavu_sans_mono[];
extern const uint8_t zarn_gui_dejavu_sans_mono_end[];
}

std::span<const uint8_t> dejavu_sans_bytes() { return {zarn_gui_dejavu_sans, zarn_gui_dejavu_sans_end}; }
std::span<const uint8_t> dejavu_sans_mono_bytes() {
  return {zarn_gui_dejavu_sans_mono, zarn_gui_dejavu_sans_mono_end};
}

FontDefinitions FontDefinitions::defaults() {
  static const auto sans = std::make_shared<const std::vector<uint8_t>>(dejavu_sans_bytes().begin(),
                                                                        dejavu_sans_bytes().end());
  static const auto mono = std::make_shared<const std::vector<uint8_t>>(dejavu_sans_mono_bytes().begin(),
                                                                        dejavu_sans_mono_bytes().end());
  FontDefinitions definitions;
  definitions.font_data["DejaVuSans"] = FontData{.bytes = sans};
  definitions.font_data["DejaVuSansMono"] = FontData{.bytes = mono};
  definitions.families[std::string(kProportional)] = {"DejaVuSans", "DejaVuSansMono"};
  definitions.families[std::string(kMonospace)] = {"DejaVuSansMono", "DejaVuSans"};
  return definitions;
}

namespace {

std::expected<void, std::string> check_families(const FontDefinitions& definitions) {
  for (const auto& [family, faces] : definitions.families) {
    for (const std::string& face : faces) {
      if (!definitions.font_data.contains(face)) {
        return std::unexpected(fmt::format("font family \"{}\" lists the unknown face \"{}\"", family, face));
      }
    }
  }
  return {};
}

void hash_into(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6U) + (seed >> 2U); }

size_t hash_job(const LayoutJob& job) {
  size_t seed = std::hash<std::string>{}(job.text);
  for (const LayoutSection& section : job.sections) {
    hash_into(seed, section.begin);
    hash_into(seed, section.end);
    hash_into(seed, std::hash<std::string>{}(section.format.family));
    hash_into(seed, std::hash<float>{}(section.format.size));
    hash_into(seed, std::hash<float>{}(section.format.letter_spacing));
    hash_into(seed, section.format.color.packed());
  }
  hash_into(seed, std::hash<float>{}(job.wrap.max_width));
  hash_into(seed, job.wrap.max_rows);
  hash_into(seed, job.wrap.break_anywhere ? 1U : 0U);
  hash_into(seed, job.wrap.overflow_character);
  hash_into(seed, static_cast<size_t>(job.halign));
  return seed;
}

}  // namespace

std::expected<std::unique_ptr<Fonts>, std::string> Fonts::create(FontDefinitions definitions,
                                                                  float pixels_per_point) {
  std::unique_ptr<Fonts> fonts(new Fonts());
  fonts->cache_ = std::make_unique<GlyphCache>();
  fonts->pixels_per_point_ = pixels_per_point;
  if (auto set = fonts->set_definitions(std::move(definitions)); !set) return std::unexpected(set.error());
  return fonts;
}

std::expected<void, std::string> Fonts::set_definitions(FontDefinitions definitions) {
  if (auto checked = check_families(definitions); !checked) return checked;
  if (auto loaded = cache_->load(definitions); !loaded) {
    (void)cache_->load(definitions_);
    return loaded;
  }
  definitions_ = std::move(definitions);
  galleys_.clear();
  return {};
}

void Fonts::set_pixels_per_point(float pixels_per_point) {
  if (pixels_per_point == pixels_per_point_) return;
  pixels_per_point_ = pixels_per_point;
  galleys_.clear();
}

std::shared_ptr<const Galley> Fonts::layout(LayoutJob job) {
  const size_t key = hash_job(job);
  std::vector<CachedGalley>& bucket = galleys_[key];
  for (CachedGalley& cached : bucket) {
    if (cached.galley->job == job) {
      cached.pass = pass_;
      return cached.galley;
    }
  }
  auto galley = std::make_shared<const Galley>(lay_out(*cache_, definitions_, std::move(job), pixels_per_point_));
  bucket.push_back({galley, pass_});
  return galley;
}

std::shared_ptr<const Galley> Fonts::layout_no_wrap(std::string text, TextFormat format) {
  return layout(LayoutJob::simple(std::move(text), std::move(format)));
}

void Fonts::end_pass() {
  for (auto it = galleys_.begin(); it != galleys_.end();) {
    std::erase_if(it->second, [this](const CachedGalley& cached) { return cached.pass < pass_; });
    it = it->second.empty() ? galleys_.erase(it) : std::next(it);
  }
  ++pass_;
}

size_t Fonts::cached_galleys() const {
  size_t count = 0;
  for (const auto& [key, bucket] : galleys_) count += bucket.size();
  return count;
}

}  // namespace zarn_gui
