#include "zarn_ui/testing/fonts.hpp"

namespace zarn_ui::testing {

std::filesystem::path cjk_test_font(const std::string& name) { return std::filesystem::path(ZARN_UI_TEST_FONTS) / name; }

std::filesystem::path place_font(const std::string& name, const std::filesystem::path& folder, const std::string& as) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / as;
  std::filesystem::copy_file(cjk_test_font(name), target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

}  // namespace zarn_ui::testing
