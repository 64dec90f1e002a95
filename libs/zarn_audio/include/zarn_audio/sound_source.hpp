// SoundSource: where the audio engine fetches sound and music files by path. The engine keeps the
// source as a weak reference, so it never keeps the file system alive by itself; once the source is
// gone the engine finds nothing. The virtual file system implements it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarn_base/bytes.hpp"

namespace zarn_audio::bank {

class SoundSource {
 public:
  virtual ~SoundSource() = default;

  // The file's bytes, or nothing when it is absent or cannot be read. Any thread.
  virtual std::optional<zarn_base::Bytes> read(std::string_view path) const = 0;
  // The full normalised paths of the files directly in `folder` (not in its subfolders), in
  // ascending byte order. Any thread.
  virtual std::vector<std::string> list(std::string_view folder) const = 0;
};

}  // namespace zarn_audio::bank
