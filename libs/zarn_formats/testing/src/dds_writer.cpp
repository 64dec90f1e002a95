#include "zarn_formats/testing/dds_writer.hpp"

#include "zarn_formats/testing/le_buffer.hpp"

namespace zarn_formats::testing {

zarn_base::Bytes dds_header(std::uint32_t width, std::uint32_t height, std::uint32_t mip_count,
                            const dds::DdsFormat& format, std::uint32_t extra_flags) {
  LeBuffer out;
  for (int i = 0; i < 32; ++i) {
    out.u32(0);
  }
  out.put_at<std::uint32_t>(0, 0x20534444);
  out.put_at<std::uint32_t>(4, 124);
  out.put_at<std::uint32_t>(8, 0x1 | 0x2 | 0x4 | 0x1000 | (mip_count > 1 ? 0x20000 : 0));
  out.put_at<std::uint32_t>(12, height);
  out.put_at<std::uint32_t>(16, width);
  out.put_at<std::uint32_t>(28, mip_count);
  out.put_at<std::uint32_t>(76, 32);
  std::uint32_t flags = extra_flags;
  if (const auto* plain = std::get_if<dds::Uncompressed>(&format)) {
    flags |= 0x40 | (plain->alpha_mask != 0 ? 0x1 : 0);
    out.put_at<std::uint32_t>(88, plain->bits);
    out.put_at<std::uint32_t>(92, plain->red_mask);
    out.put_at<std::uint32_t>(96, plain->green_mask);
    out.put_at<std::uint32_t>(100, plain->blue_mask);
    out.put_at<std::uint32_t>(104, plain->alpha_mask);
  } else {
    flags |= 0x4;
    const char* fourcc = std::holds_alternative<dds::Dxt1>(format) ? "DXT1"
                         : std::holds_alternative<dds::Dxt3>(format) ? "DXT3"
                                                                     : "DXT5";
    std::uint32_t code = 0;
    std::memcpy(&code, fourcc, 4);
    out.put_at<std::uint32_t>(84, code);
  }
  out.put_at<std::uint32_t>(80, flags);
  out.put_at<std::uint32_t>(108, 0x1000 | (mip_count > 1 ? 0x400008 : 0));
  return out.take();
}

zarn_base::Bytes write_dds(std::uint32_t width, std::uint32_t height, std::uint32_t mip_count,
                           const dds::DdsFormat& format, zarn_base::ByteView texels, std::uint32_t extra_flags) {
  auto bytes = dds_header(width, height, mip_count, format, extra_flags);
  bytes.insert(bytes.end(), texels.begin(), texels.end());
  return bytes;
}

std::uint64_t dds_chain_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                              const dds::DdsFormat& format) {
  dds::Header header;
  header.format = format;
  header.width = width;
  header.height = height;
  return header.level_range(levels).offset - header.data_offset;
}

zarn_base::Bytes random_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  zarn_base::Bytes bytes(count);
  for (auto& byte : bytes) {
    byte = static_cast<std::byte>(generator() & 0xFF);
  }
  return bytes;
}

dds::DdsImage gradient_picture(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  std::mt19937 generator(seed);
  dds::DdsImage image{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* texel = image.pixels.data() + (std::size_t{y} * width + x) * 4;
      const auto noise = static_cast<int>(generator() % 16);
      texel[0] = static_cast<std::uint8_t>((x * 255 / std::max(width, 2u) + noise) & 0xFF);
      texel[1] = static_cast<std::uint8_t>((y * 255 / std::max(height, 2u) + noise / 2) & 0xFF);
      texel[2] = static_cast<std::uint8_t>(((x + y) * 127 / std::max(width + height, 2u) + 64) & 0xFF);
      texel[3] = static_cast<std::uint8_t>(x * 4 < width ? 255 : 128 + noise);
    }
  }
  return image;
}

}  // namespace zarn_formats::testing
