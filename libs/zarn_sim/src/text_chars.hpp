// Characters of definition texts, shared by the category and yard-map compiles.
#pragma once

#include <string_view>
#include <vector>

namespace zarn_sim::defs {

// The characters (UTF-8 sequences; a stray byte counts as one) of a text that are not Unicode
// white space, in order.
std::vector<std::string_view> split_chars_skipping_white_space(std::string_view text);

}  // namespace zarn_sim::defs
