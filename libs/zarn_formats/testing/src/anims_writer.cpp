#include "zarn_formats/testing/anims_writer.hpp"

#include "zarn_formats/testing/le_buffer.hpp"

namespace zarn_formats::testing {
namespace {

void short_text(LeBuffer& out, const std::string& text) {
  out.u16(static_cast<std::uint16_t>(text.size()));
  out.text(text);
}

}  // namespace

zarn_base::Bytes write_anims(const std::vector<anims::Clip>& clips) {
  LeBuffer out;
  out.text(std::string_view("ZNANIMS\0", 8));
  out.u32(1);
  out.u32(static_cast<std::uint32_t>(clips.size()));
  for (const auto& clip : clips) {
    short_text(out, clip.name);
    out.f32(clip.duration);
    out.u32(static_cast<std::uint32_t>(clip.pieces.size()));
    out.u32(static_cast<std::uint32_t>(clip.times.size()));
    for (const auto piece : clip.pieces) {
      out.u32(piece);
    }
    for (const auto time : clip.times) {
      out.f32(time);
    }
    for (const auto& pose : clip.poses) {
      for (const auto word : pose.words) {
        out.i32(word);
      }
    }
  }
  return out.take();
}

zarn_base::Bytes write_surface(const surface::Surface& surface, std::uint8_t filler) {
  LeBuffer out;
  out.text(std::string_view("ZNSURF\0\0", 8));
  out.u32(1);
  out.u32(static_cast<std::uint32_t>(surface.materials.size()));
  out.u32(static_cast<std::uint32_t>(surface.pieces.size()));
  short_text(out, surface.header_text);
  for (const auto& material : surface.materials) {
    for (const auto& text : material.texts) {
      short_text(out, text);
    }
    for (const auto byte : material.bytes) {
      out.u8(byte);
    }
    out.u8(filler);
  }
  for (const auto& piece : surface.pieces) {
    out.u32(static_cast<std::uint32_t>(piece.vertices.size()));
    for (const auto& vertex : piece.vertices) {
      out.u32(vertex.words[0]);
      out.u32(vertex.words[1]);
      for (const auto half : vertex.halves) {
        out.u16(half);
      }
      out.u8(filler);
      out.u8(filler);
    }
  }
  return out.take();
}

}  // namespace zarn_formats::testing
