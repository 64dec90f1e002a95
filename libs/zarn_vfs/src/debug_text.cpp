#include "debug_text.hpp"

#include <fmt/format.h>

#include "zarn_base/text.hpp"

namespace zarn_vfs::detail {

std::string quoted_debug(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

std::string quoted_path_debug(const std::filesystem::path& path) { return quoted_debug(zarn_base::utf8_lossy(path.native())); }

}  // namespace zarn_vfs::detail
