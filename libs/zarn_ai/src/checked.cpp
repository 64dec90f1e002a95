#include "zarn_ai/checked.hpp"

#include <cstdlib>

#include "zarn_base/log.hpp"

namespace zarn_ai {

void index_fault(std::uint64_t index, std::size_t size, std::string_view table) noexcept {
  zarn_base::log::logger("zarn_ai")->critical("index {} outside the {} table of {} entries", index, table, size);
  zarn_base::log::logger("zarn_ai")->flush();
  std::abort();
}

}  // namespace zarn_ai
