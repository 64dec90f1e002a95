// Shared helpers of the definition reader tests: sections from TDF text, warnings as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zarn_base/testing/log_capture.hpp"
#include "zarn_formats/tdf.hpp"

namespace zarn_data::test {

// The first top-level section of the TDF text.
inline zarn_formats::tdf::TdfSection section_of(std::string_view text) {
  auto document = zarn_formats::tdf::parse(text);
  return document.sections.empty() ? zarn_formats::tdf::TdfSection() : std::move(document.sections.front());
}

// Every warning captured, as "target: text".
inline std::vector<std::string> warnings(const zarn_base::testing::LogCapture& capture) {
  std::vector<std::string> out;
  for (const auto& line : capture.lines()) {
    if (line.level == spdlog::level::warn) {
      out.push_back(line.target + ": " + line.text);
    }
  }
  return out;
}

using Warnings = std::vector<std::string>;

}  // namespace zarn_data::test
