#include "zarn_render/model/switches.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

#include "zarn_base/file.hpp"
#include "zarn_base/text.hpp"

namespace zarn_render::model::switches {
namespace {

constexpr std::uint32_t kSmallestBank = 16;
// The built-in room model is some 12 MiB; a file far past that is not a room model.
constexpr std::uint64_t kMaxRoomModelBytes = 512ull << 20;

// The value as text, or none when it is unset or not valid text.
Raw text(Raw value) {
  if (!value || !zarn_base::is_utf8(*value)) {
    return std::nullopt;
  }
  return value;
}

Raw environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? Raw{value} : std::nullopt;
}

}  // namespace

bool default_on(Raw value) {
  const Raw given = text(value);
  return !(given && *given == "0");
}

bool default_off(Raw value) {
  const Raw given = text(value);
  return given && *given == "1";
}

std::optional<std::uint32_t> texture_bank_value(Raw value) {
  Raw given = text(value);
  if (!given) {
    return std::nullopt;
  }
  std::string_view digits = *given;
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint32_t bank = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bank);
  if (error != std::errc{} || end != digits.data() + digits.size() || bank < kSmallestBank) {
    return std::nullopt;
  }
  return bank;
}

std::optional<zarn_base::Bytes> room_model_value(Raw value) {
  const Raw given = text(value);
  if (!given || given->empty()) {
    return std::nullopt;
  }
  const std::string path(*given);
  zarn_base::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  auto bytes = zarn_base::read_to_end_limited(file, kMaxRoomModelBytes, "the room model is larger than 512 MiB");
  if (!bytes) {
    return std::nullopt;
  }
  return std::move(*bytes);
}

bool mend() {
  static const bool value = default_on(environment("ZARN_MEND"));
  return value;
}

bool forms() {
  static const bool value = default_on(environment("ZARN_FORMS"));
  return value;
}

bool rounded() {
  static const bool value = default_on(environment("ZARN_ROUNDED"));
  return value;
}

bool solvane_detail() {
  static const bool value = default_on(environment("ZARN_SOLVANE_DETAIL"));
  return value;
}

bool show_backs() {
  static const bool value = default_off(environment("ZARN_SHOW_BACKS"));
  return value;
}

std::optional<std::uint32_t> texture_bank() {
  static const std::optional<std::uint32_t> value = texture_bank_value(environment("ZARN_TEXTURE_BANK"));
  return value;
}

const std::optional<zarn_base::Bytes>& room_model() {
  static const std::optional<zarn_base::Bytes> value = room_model_value(environment("ZARN_ROOM_MODEL"));
  return value;
}

}  // namespace zarn_render::model::switches
