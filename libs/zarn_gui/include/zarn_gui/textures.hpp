// The texture registry of the interface layer: named textures with their sampling options, made from
// straight or premultiplied 8-bit RGBA pixels, without mipmaps. Worker threads hand pixels over
// through the registry's inbox; the draw thread uploads them, and frees or replaces a texture on the
// card only after the frame that may still use it has been submitted.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zarn_gui {

// A texture of the registry. 0 is no texture (a plain colour is drawn with the white texel).
struct TextureId {
  uint64_t value = 0;
  friend bool operator==(const TextureId&, const TextureId&) = default;
  friend auto operator<=>(const TextureId&, const TextureId&) = default;
};

enum class TextureFilter : uint8_t { Linear, Nearest };
enum class TextureWrap : uint8_t { Clamp, Repeat };

struct TextureOptions {
  TextureFilter filter = TextureFilter::Linear;
  TextureWrap wrap = TextureWrap::Clamp;
  friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

enum class Alpha : uint8_t { Straight, Premultiplied };

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

// RGBA rows from the top down, width × height × 4 bytes.
struct ImageData {
  ImageSize size;
  std::vector<uint8_t> rgba;
  Alpha alpha = Alpha::Straight;
};

struct TextureError {
  std::string message;
  friend bool operator==(const TextureError&, const TextureError&) = default;
};

// A texture as the card holds it: made, filled and released by the registry only, on the draw thread.
// The renderer is the real one; tests count calls on a fake.
class TextureDevice {
 public:
  virtual ~TextureDevice() = default;
  // The longest side the device takes.
  virtual uint32_t max_side() const = 0;
  // Makes the card texture `slot` from premultiplied pixels; false when the card refused it.
  virtual bool create(uint64_t slot, ImageSize size, const TextureOptions& options,
                      std::span<const uint8_t> premultiplied_rgba) = 0;
  virtual void release(uint64_t slot) = 0;
};

// Pixels handed over by worker threads. Any thread.
class TextureInbox {
 public:
  void send(std::string name, ImageData image, TextureOptions options);

 private:
  friend class TextureRegistry;
  struct Parcel {
    std::string name;
    ImageData image;
    TextureOptions options;
  };
  std::mutex mutex_;
  std::vector<Parcel> parcels_;
};

// The registry. Draw thread only, except the inbox.
class TextureRegistry {
 public:
  TextureRegistry();
  ~TextureRegistry();
  TextureRegistry(const TextureRegistry&) = delete;
  TextureRegistry& operator=(const TextureRegistry&) = delete;

  // Sets the named texture (replacing one of that name, which keeps its id). Refused: a size of zero,
  // pixel bytes that do not match the size, a side above `max_side` (the device's, once one is known).
  std::expected<TextureId, TextureError> set(const std::string& name, ImageData image, TextureOptions options);
  // Replaces an existing texture's pixels (the glyph atlas grows this way). Same refusals.
  std::expected<void, TextureError> replace(TextureId id, ImageData image);
  void free(TextureId id);

  std::optional<TextureId> find(const std::string& name) const;
  std::optional<ImageSize> size(TextureId id) const;
  std::optional<TextureOptions> options(TextureId id) const;
  // The premultiplied pixels waiting for upload (none once uploaded).
  const std::vector<uint8_t>* pending_pixels(TextureId id) const;

  std::shared_ptr<TextureInbox> inbox() const { return inbox_; }
  // Takes what workers sent into the registry; failures are logged and dropped.
  void receive();

  // Brings the device up to date: new and changed textures made, textures retired in frames that have
  // been submitted released. Refused uploads are logged; their textures draw as nothing.
  void upload(TextureDevice& device);
  // The card slot of a texture that has been uploaded, or none.
  std::optional<uint64_t> slot(TextureId id) const;
  // The frame being built (counted from 1); the renderer says when it was handed to the card.
  uint64_t frame() const { return frame_; }
  void frame_submitted(TextureDevice& device);
  // The longest side the last device told (none before any upload).
  void set_max_side(uint32_t side) { max_side_ = side; }

 private:
  struct Entry {
    std::string name;
    ImageSize size;
    TextureOptions options;
    std::optional<std::vector<uint8_t>> pending;
    std::optional<uint64_t> slot;
  };
  struct Retired {
    uint64_t slot;
    uint64_t frame;
  };
  std::expected<void, TextureError> check(const ImageData& image) const;
  void retire(std::optional<uint64_t> slot);

  std::map<uint64_t, Entry> entries_;
  std::map<std::string, uint64_t> names_;
  std::vector<Retired> retired_;
  std::shared_ptr<TextureInbox> inbox_;
  uint64_t next_id_ = 1;
  uint64_t next_slot_ = 1;
  uint64_t frame_ = 1;
  std::optional<uint32_t> max_side_;
};

// Premultiplies straight RGBA pixels in place (each colour byte × alpha / 255, rounded).
void premultiply_pixels(std::span<uint8_t> rgba);

}  // namespace zarn_gui
