// Indices the AI takes from the simulation (unit types, features, deposits, players) are checked
// against their table before use: an index outside it is a programming error and ends the program
// with a message naming the index and the table, never an unchecked read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zarn_ai {

// Logs "index {index} outside the {table} table of {size} entries" as critical and aborts.
[[noreturn]] void index_fault(std::uint64_t index, std::size_t size, std::string_view table) noexcept;

// The entry of `table` at `index`, or the abort above.
template <class T>
const T& checked(const std::vector<T>& table, std::uint64_t index, std::string_view name) noexcept {
  if (index >= table.size()) index_fault(index, table.size(), name);
  return table[static_cast<std::size_t>(index)];
}

template <class T>
T& checked(std::vector<T>& table, std::uint64_t index, std::string_view name) noexcept {
  if (index >= table.size()) index_fault(index, table.size(), name);
  return table[static_cast<std::size_t>(index)];
}

}  // namespace zarn_ai
