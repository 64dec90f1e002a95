// zarn-shot: renders a named synthetic scene headless through the real renderer and writes it as a
// PNG, so anyone can look at what a module draws without game data or a window.
//
//   zarn-shot <scene> <out.png> [WxH]     default size 640x360
//   zarn-shot --list                      the scenes, one a line
#include <png.h>

#include <charconv>
#include <cstdio>
#include <expected>
#include <string>
#include <string_view>

#include "scene.hpp"
#include "zarn_base/bytes.hpp"
#include "zarn_config/folders.hpp"

namespace {

constexpr uint32_t kDefaultWidth = 640;
constexpr uint32_t kDefaultHeight = 360;
constexpr uint32_t kMaxSide = 8192;

std::expected<zarn_shot::Size, std::string> parse_size(std::string_view text) {
  const auto cross = text.find('x');
  if (cross == std::string_view::npos) return std::unexpected("a size is written WxH, for example 640x360");
  zarn_shot::Size size;
  const auto read = [](std::string_view part, uint32_t& out) {
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
    return ec == std::errc{} && end == part.data() + part.size() && out >= 1 && out <= kMaxSide;
  };
  if (!read(text.substr(0, cross), size.width) || !read(text.substr(cross + 1), size.height)) {
    return std::unexpected("each side of a size is a whole number from 1 to " + std::to_string(kMaxSide));
  }
  return size;
}

std::expected<std::string, std::string> encode_png(const zarn_render::Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  if (!png_image_write_to_memory(&image, nullptr, &bytes, 0, picture.rgba.data(), 0, nullptr)) {
    return std::unexpected(std::string("cannot encode the picture: ") + image.message);
  }
  std::string out(bytes, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &bytes, 0, picture.rgba.data(), 0, nullptr)) {
    return std::unexpected(std::string("cannot encode the picture: ") + image.message);
  }
  out.resize(bytes);
  return out;
}

int usage() {
  std::fputs("usage: zarn-shot <scene> <out.png> [WxH]\n       zarn-shot --list\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    for (const zarn_shot::Scene& scene : zarn_shot::scenes()) {
      std::printf("%-24.*s %.*s\n", static_cast<int>(scene.name.size()), scene.name.data(),
                  static_cast<int>(scene.about.size()), scene.about.data());
    }
    return 0;
  }
  if (argc < 3 || argc > 4) return usage();

  const zarn_shot::Scene* scene = zarn_shot::find_scene(argv[1]);
  if (scene == nullptr) {
    std::fprintf(stderr, "zarn-shot: no scene is named \"%s\" (zarn-shot --list shows them)\n", argv[1]);
    return 2;
  }
  zarn_shot::Size size{kDefaultWidth, kDefaultHeight};
  if (argc == 4) {
    auto parsed = parse_size(argv[3]);
    if (!parsed) {
      std::fprintf(stderr, "zarn-shot: %s\n", parsed.error().c_str());
      return 2;
    }
    size = *parsed;
  }

  auto picture = scene->render(size);
  if (!picture) {
    std::fprintf(stderr, "zarn-shot: scene \"%s\": %s\n", argv[1], picture.error().c_str());
    return 1;
  }
  if (picture->width != size.width || picture->height != size.height ||
      picture->rgba.size() != size_t{size.width} * size.height * 4) {
    std::fprintf(stderr, "zarn-shot: scene \"%s\" gave a picture of another size\n", argv[1]);
    return 1;
  }
  auto png = encode_png(*picture);
  if (!png) {
    std::fprintf(stderr, "zarn-shot: %s\n", png.error().c_str());
    return 1;
  }
  if (auto written = zarn_config::write_atomic_bytes(argv[2], zarn_base::as_bytes(*png)); !written) {
    std::fprintf(stderr, "zarn-shot: cannot write %s: %s\n", argv[2], written.error().message().c_str());
    return 1;
  }
  return 0;
}
