#include "zarn_game/stage.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "zarn_base/text.hpp"

namespace zarn_solvane::stage {

once::SetOnce<std::optional<Stage>> STAGE;

namespace {

std::expected<std::string, Error> read_text(const std::filesystem::path& path) {
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    return std::unexpected(Error(std::make_error_code(std::errc::is_a_directory).message()));
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int saved = errno;
    return std::unexpected(Error(std::error_code(saved != 0 ? saved : ENOENT, std::generic_category()).message()));
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    return std::unexpected(Error("the file could not be read"));
  }
  if (!zarn_base::is_utf8(text)) {
    return std::unexpected(Error("stream did not contain valid UTF-8"));
  }
  return text;
}

}  // namespace

std::expected<void, Error> init(const std::optional<std::string>& demo, const env::Env& env) {
  if (demo != "stage") {
    STAGE.set(std::nullopt);
    return {};
  }
  const auto file = env.raw("ZARN_STAGE");
  if (!file) {
    return std::unexpected(
        Error("--demo stage plays a scene: set ZARN_STAGE to its file (see apps/zarn_game/src/stage)"));
  }
  const std::filesystem::path path(*file);
  const std::string context = "scene " + zarn_base::utf8_lossy(path.native());
  auto text = read_text(path);
  if (!text) {
    return std::unexpected(std::move(text.error()).context(context));
  }
  // The scene format's reader is not part of the program yet.
  return std::unexpected(Error("stage scripts are not built yet").context(context));
}

}  // namespace zarn_solvane::stage
