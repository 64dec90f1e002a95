#include "seeds.hpp"
#include "zarn_formats/testing/dds_writer.hpp"

namespace {

zarn_base::Bytes with_choice(std::uint8_t choice, zarn_base::Bytes file) {
  file.insert(file.begin(), std::byte{choice});
  return file;
}

}  // namespace

ZARN_FUZZ_SEEDS(dds) {
  using namespace zarn_formats::dds;
  using zarn_formats::testing::dds_chain_bytes;
  using zarn_formats::testing::random_bytes;
  using zarn_formats::testing::write_dds;
  std::vector<zarn_fuzz::Seed> seeds;
  const DdsFormat formats[] = {Dxt1{}, Dxt3{}, Dxt5{}, Uncompressed{32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
                               Uncompressed{16, 0xF800, 0x07E0, 0x001F, 0}};
  const char* names[] = {"dxt1.dds", "dxt3.dds", "dxt5.dds", "rgba.dds", "rgb565.dds"};
  for (std::size_t i = 0; i < std::size(formats); ++i) {
    const auto texels = random_bytes(dds_chain_bytes(16, 8, 5, formats[i]), static_cast<std::uint32_t>(i));
    seeds.emplace_back(names[i], with_choice(static_cast<std::uint8_t>(0x21 + i), write_dds(16, 8, 5, formats[i], texels)));
  }
  const auto luminance = random_bytes(dds_chain_bytes(6, 6, 1, Uncompressed{8, 0xFF, 0, 0, 0}), 9);
  seeds.emplace_back("luminance.dds",
                     with_choice(0x30, write_dds(6, 6, 1, Uncompressed{8, 0xFF, 0, 0, 0}, luminance,
                                                 zarn_formats::testing::kDdsLuminance)));
  return seeds;
}
