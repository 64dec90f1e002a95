// Overloaded: a visitor made of lambdas, for std::visit over the error variants.
#pragma once

namespace zarn_base {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace zarn_base
