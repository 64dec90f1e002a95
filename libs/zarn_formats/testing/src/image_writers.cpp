#include "zarn_formats/testing/image_writers.hpp"

#include <algorithm>
#include <cstring>

namespace zarn_formats::testing {
namespace {

void put_u16(zarn_base::Bytes& out, std::size_t at, std::uint16_t value) {
  out[at] = std::byte(value & 0xFF);
  out[at + 1] = std::byte(value >> 8);
}

}  // namespace

image::Palette sample_palette() {
  image::Palette palette;
  for (std::size_t i = 0; i < 256; ++i) {
    palette.colours[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i / 2)};
  }
  return palette;
}

zarn_base::Bytes write_palette(const image::Palette& palette, std::size_t stride, std::size_t extra_bytes) {
  zarn_base::Bytes out(256 * stride + extra_bytes, std::byte{0});
  for (std::size_t i = 0; i < 256; ++i) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
      out[i * stride + channel] = std::byte{palette.colours[i][channel]};
    }
  }
  return out;
}

std::vector<std::uint8_t> pcx_scanlines(const std::vector<std::uint8_t>& pixels, std::uint16_t width,
                                        std::uint16_t height, std::uint16_t bytes_per_line) {
  std::vector<std::uint8_t> decoded(std::size_t{bytes_per_line} * height, 0);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      decoded[y * bytes_per_line + x] = pixels[y * width + x];
    }
  }
  return decoded;
}

namespace {

std::uint16_t bytes_per_line(const PcxFixture& fixture) {
  return fixture.bytes_per_line != 0 ? fixture.bytes_per_line
                                     : static_cast<std::uint16_t>(std::min(65534, (fixture.width + 1) / 2 * 2));
}

}  // namespace

zarn_base::Bytes pcx_header(const PcxFixture& fixture) {
  zarn_base::Bytes out(128, std::byte{0});
  out[0] = std::byte{10};
  out[1] = std::byte{5};
  out[2] = std::byte{fixture.run_length ? std::uint8_t{1} : std::uint8_t{0}};
  out[3] = std::byte{8};
  put_u16(out, 8, static_cast<std::uint16_t>(fixture.width - 1));
  put_u16(out, 10, static_cast<std::uint16_t>(fixture.height - 1));
  out[65] = std::byte{fixture.planes};
  put_u16(out, 66, bytes_per_line(fixture));
  out[68] = std::byte{1};
  return out;
}

zarn_base::Bytes write_pcx(const PcxFixture& fixture) {
  const std::uint16_t bpl = bytes_per_line(fixture);
  zarn_base::Bytes out = pcx_header(fixture);

  const std::size_t line_bytes = bpl;
  const std::size_t lines = std::size_t{fixture.height} * fixture.planes;
  const auto decoded_at = [&](std::size_t i) -> std::uint8_t {
    return i < fixture.decoded.size() ? fixture.decoded[i] : 0;
  };
  for (std::size_t line = 0; line < lines; ++line) {
    const std::size_t start = line * line_bytes;
    if (!fixture.run_length) {
      for (std::size_t i = 0; i < line_bytes; ++i) {
        out.push_back(std::byte{decoded_at(start + i)});
      }
      continue;
    }
    for (std::size_t i = 0; i < line_bytes;) {
      const std::uint8_t value = decoded_at(start + i);
      std::size_t run = 1;
      while (i + run < line_bytes && run < 63 && decoded_at(start + i + run) == value) {
        ++run;
      }
      if (run > 1 || value >= 0xC0) {
        out.push_back(std::byte(0xC0 | run));
      }
      out.push_back(std::byte{value});
      i += run;
    }
  }
  if (fixture.palette) {
    out.push_back(std::byte{12});
    for (const auto& colour : fixture.palette->colours) {
      for (const auto channel : colour) {
        out.push_back(std::byte{channel});
      }
    }
  }
  return out;
}

}  // namespace zarn_formats::testing
