#include "debug_text.hpp"

#include "zarn_base/text.hpp"

namespace zarn_vfs::detail {

std::string quoted_debug(std::string_view text) { return zarn_base::debug_quoted(text); }

std::string quoted_path_debug(const std::filesystem::path& path) { return quoted_debug(zarn_base::utf8_lossy(path.native())); }

}  // namespace zarn_vfs::detail
