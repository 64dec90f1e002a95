// Prints what the font checks make of font files, for the fontTools comparison in
// font_metrics_fonttools.py: one line per "<file> <index>" argument pair,
// "reads=<0|1> metrics=<ascent> <descent> <line gap> <cap height>" or "reads=<0|1> metrics=none".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "zarn_data/font.hpp"

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto bytes = zarn_base::as_bytes(text);
    const auto index = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    const bool reads = zarn_data::font::reads(bytes);
    const auto metrics = zarn_data::font::vmetrics(bytes, index);
    if (metrics) {
      std::printf("reads=%d metrics=%.9g %.9g %.9g %.9g\n", reads ? 1 : 0, metrics->ascent, metrics->descent,
                  metrics->line_gap, metrics->cap_height);
    } else {
      std::printf("reads=%d metrics=none\n", reads ? 1 : 0);
    }
  }
  return 0;
}
