// Test helpers of the interface fonts: the CJK fonts written by write_cjk_fonts.py with fontTools,
// and a folder laid out like the system's font folders for the face search to find them.
#pragma once

#include <filesystem>
#include <string>

namespace zarn_ui::testing {

// The path of a written font: "cjk-regular.ttc" and "cjk-bold.ttc" (4 faces each, face i with ascent
// 800 + 20 i and 900 + 20 i of 1000 units) or "cjk-single.otf" (one font, ascent 760). Every face has
// a descent of 200, no line gap and a cap height of 700. "battle-tall.ttf" and "battle-short.ttf" are
// single fonts with a line of 10 ems and of 0.05 em.
std::filesystem::path cjk_test_font(const std::string& name);

// Copies a written font to `folder`/`as`, making the folder; the copy's path.
std::filesystem::path place_font(const std::string& name, const std::filesystem::path& folder, const std::string& as);

}  // namespace zarn_ui::testing
