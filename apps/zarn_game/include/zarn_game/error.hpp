// The error value of the game program's start-up: a message and the chain of lower failures that
// caused it, innermost last.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zarn_solvane {

class Error {
 public:
  explicit Error(std::string message) { chain_.push_back(std::move(message)); }

  // This error as the cause of a new one whose message is `context`.
  Error context(std::string context) && {
    chain_.insert(chain_.begin(), std::move(context));
    return std::move(*this);
  }

  const std::string& message() const { return chain_.front(); }
  // The message followed by each cause, joined by ": ".
  std::string text() const {
    std::string out;
    for (const auto& each : chain_) {
      out += out.empty() ? "" : ": ";
      out += each;
    }
    return out;
  }

 private:
  std::vector<std::string> chain_;
};

}  // namespace zarn_solvane
