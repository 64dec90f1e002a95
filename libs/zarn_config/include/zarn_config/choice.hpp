// Choice types of the settings file: plain enumerations written as the exact, case-sensitive name
// of their value. Each choice type specialises `Choices` with its names in value order.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zarn_config {

template <class E>
struct Choices;

template <class E>
concept Choice = requires { Choices<E>::names; };

// The written name of the value, also its name in logs.
template <Choice E>
constexpr std::string_view choice_name(E value) {
  return Choices<E>::names[static_cast<std::size_t>(value)];
}

// The value spelled exactly `text`, or none.
template <Choice E>
constexpr std::optional<E> parse_choice(std::string_view text) {
  for (std::size_t i = 0; i < Choices<E>::names.size(); ++i) {
    if (Choices<E>::names[i] == text) {
      return static_cast<E>(i);
    }
  }
  return std::nullopt;
}

#define ZARN_CONFIG_CHOICE(Type, ...)                                              \
  template <>                                                                      \
  struct Choices<Type> {                                                           \
    static constexpr std::array names = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

}  // namespace zarn_config
