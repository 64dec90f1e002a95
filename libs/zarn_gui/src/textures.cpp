#include "zarn_gui/textures.hpp"

#include <fmt/format.h>

#include "zarn_base/log.hpp"

namespace zarn_gui {

void premultiply_pixels(std::span<uint8_t> rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint32_t alpha = rgba[i + 3];
    for (size_t c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * alpha + 127U) / 255U);
  }
}

void TextureInbox::send(std::string name, ImageData image, TextureOptions options) {
  const std::lock_guard lock(mutex_);
  parcels_.push_back({std::move(name), std::move(image), options});
}

TextureRegistry::TextureRegistry() : inbox_(std::make_shared<TextureInbox>()) {}
TextureRegistry::~TextureRegistry() = default;

std::expected<void, TextureError> TextureRegistry::check(const ImageData& image) const {
  const ImageSize size = image.size;
  if (size.width == 0 || size.height == 0) {
    return std::unexpected(TextureError{fmt::format("a texture of {}×{} pixels is empty", size.width, size.height)});
  }
  if (max_side_ && (size.width > *max_side_ || size.height > *max_side_)) {
    return std::unexpected(TextureError{fmt::format("a texture of {}×{} pixels is larger than the card's {} pixels a side",
                                                    size.width, size.height, *max_side_)});
  }
  const uint64_t bytes = static_cast<uint64_t>(size.width) * size.height * 4;
  if (image.rgba.size() != bytes) {
    return std::unexpected(TextureError{fmt::format("a texture of {}×{} pixels came with {} bytes instead of {}",
                                                    size.width, size.height, image.rgba.size(), bytes)});
  }
  return {};
}

void TextureRegistry::retire(std::optional<uint64_t> slot) {
  if (slot) retired_.push_back({*slot, frame_});
}

std::expected<TextureId, TextureError> TextureRegistry::set(const std::string& name, ImageData image,
                                                            TextureOptions options) {
  if (auto checked = check(image); !checked) return std::unexpected(checked.error());
  if (image.alpha == Alpha::Straight) premultiply_pixels(image.rgba);
  uint64_t id = 0;
  if (const auto found = names_.find(name); found != names_.end()) {
    id = found->second;
  } else {
    id = next_id_++;
    names_.emplace(name, id);
  }
  Entry& entry = entries_[id];
  entry.name = name;
  entry.size = image.size;
  entry.options = options;
  entry.pending = std::move(image.rgba);
  return TextureId{id};
}

std::expected<void, TextureError> TextureRegistry::replace(TextureId id, ImageData image) {
  const auto found = entries_.find(id.value);
  if (found == entries_.end()) return std::unexpected(TextureError{"no such texture"});
  if (auto checked = check(image); !checked) return checked;
  if (image.alpha == Alpha::Straight) premultiply_pixels(image.rgba);
  found->second.size = image.size;
  found->second.pending = std::move(image.rgba);
  return {};
}

void TextureRegistry::free(TextureId id) {
  const auto found = entries_.find(id.value);
  if (found == entries_.end()) return;
  retire(found->second.slot);
  names_.erase(found->second.name);
  entries_.erase(found);
}

std::optional<TextureId> TextureRegistry::find(const std::string& name) const {
  const auto found = names_.find(name);
  if (found == names_.end()) return std::nullopt;
  return TextureId{found->second};
}

std::optional<ImageSize> TextureRegistry::size(TextureId id) const {
  const auto found = entries_.find(id.value);
  if (found == entries_.end()) return std::nullopt;
  return found->second.size;
}

std::optional<TextureOptions> TextureRegistry::options(TextureId id) const {
  const auto found = entries_.find(id.value);
  if (found == entries_.end()) return std::nullopt;
  return found->second.options;
}

const std::vector<uint8_t>* TextureRegistry::pending_pixels(TextureId id) const {
  const auto found = entries_.find(id.value);
  if (found == entries_.end() || !found->second.pending) return nullptr;
  return &*found->second.pending;
}

void TextureRegistry::receive() {
  std::vector<TextureInbox::Parcel> parcels;
  {
    const std::lock_guard lock(inbox_->mutex_);
    parcels.swap(inbox_->parcels_);
  }
  for (TextureInbox::Parcel& parcel : parcels) {
    if (auto set = this->set(parcel.name, std::move(parcel.image), parcel.options); !set) {
      zarn_base::log::logger("zarn_gui")->warn("texture \"{}\" was not taken: {}", parcel.name, set.error().message);
    }
  }
}

void TextureRegistry::upload(TextureDevice& device) {
  max_side_ = device.max_side();
  for (auto& [id, entry] : entries_) {
    if (!entry.pending) continue;
    std::vector<uint8_t> pixels = std::move(*entry.pending);
    entry.pending.reset();
    retire(entry.slot);
    entry.slot.reset();
    if (entry.size.width > *max_side_ || entry.size.height > *max_side_) {
      zarn_base::log::logger("zarn_gui")->warn("texture \"{}\" of {}×{} pixels is larger than the card takes",
                                               entry.name, entry.size.width, entry.size.height);
      continue;
    }
    const uint64_t slot = next_slot_++;
    if (device.create(slot, entry.size, entry.options, pixels)) {
      entry.slot = slot;
    } else {
      zarn_base::log::logger("zarn_gui")->warn("texture \"{}\" was refused by the card", entry.name);
    }
  }
}

std::optional<uint64_t> TextureRegistry::slot(TextureId id) const {
  const auto found = entries_.find(id.value);
  if (found == entries_.end()) return std::nullopt;
  return found->second.slot;
}

void TextureRegistry::frame_submitted(TextureDevice& device) {
  std::erase_if(retired_, [&](const Retired& retired) {
    if (retired.frame > frame_) return false;
    device.release(retired.slot);
    return true;
  });
  ++frame_;
}

}  // namespace zarn_gui
