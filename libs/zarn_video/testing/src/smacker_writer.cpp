#include "zarn_video/testing/smacker_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>
#include <set>

namespace zarn_video::testing {
namespace {

constexpr std::uint32_t kBlock = 4;
constexpr std::array<std::uint32_t, 5> kLongRuns = {2048, 1024, 512, 256, 128};
constexpr std::uint32_t kLongestShortRun = 59;

template <class T>
void append(zarn_base::Bytes& out, T value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

void append_bytes(zarn_base::Bytes& out, const zarn_base::Bytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

enum Tree { kMmap = 0, kMclr = 1, kFull = 2, kType = 3 };

// One item of a frame's video stream: a value of one of the four trees, or raw bits.
struct Token {
  int tree = -1;  // -1: `value` holds `bits` raw bits
  std::uint32_t value = 0;
  unsigned bits = 0;
};

// A big tree written for the values of a movie, with the cache the decoder keeps per frame.
class BigCode {
 public:
  BigCode(const std::map<std::uint32_t, std::uint64_t>& counts, bool escapes) : present_(!counts.empty()) {
    if (!present_) {
      return;
    }
    std::map<std::uint32_t, std::uint64_t> leaves = counts;
    for (std::uint32_t candidate = 0xFFFF; escape_values_.size() < 3; --candidate) {
      if (!counts.contains(candidate)) escape_values_.push_back(candidate);
    }
    // Without escape leaves the escape values match no leaf, and their slots decode as 0.
    use_escapes_ = escapes;
    if (escapes) {
      for (const std::uint32_t e : escape_values_) leaves[e] = 1;
    }
    code_.emplace(leaves);
    std::map<std::uint32_t, std::uint64_t> low, high;
    for (const auto& [value, count] : leaves) {
      low[value & 0xFF] += 1;
      high[value >> 8] += 1;
    }
    low_.emplace(low);
    high_.emplace(high);
  }

  void write(BitWriter& out) const {
    if (!present_) {
      out.put_bit(false);
      return;
    }
    out.put_bit(true);
    write_byte_tree(out, *low_);
    write_byte_tree(out, *high_);
    for (const std::uint32_t e : escape_values_) out.put(e, 16);
    code_->write_shape(out, [&](std::uint32_t value) {
      low_->write_code(out, value & 0xFF);
      high_->write_code(out, value >> 8);
    });
    out.put_bit(false);
  }

  void reset() { cache_ = {0, 0, 0}; }

  void encode(BitWriter& out, std::uint32_t value) {
    std::uint32_t symbol = value;
    for (std::size_t slot = 0; use_escapes_ && slot < escape_values_.size(); ++slot) {
      if (cache_[slot] == value) {
        symbol = escape_values_[slot];
        break;
      }
    }
    code_->write_code(out, symbol);
    if (value != cache_[0]) {
      cache_[2] = cache_[1];
      cache_[1] = cache_[0];
      cache_[0] = value;
    }
  }

  // Room for the decoded tree. Some decoders size their tables from it, so it is generous.
  std::uint32_t declared_size() const { return std::uint32_t{1} << 20; }

 private:
  bool present_;
  bool use_escapes_ = false;
  std::vector<std::uint32_t> escape_values_;
  std::optional<HuffmanCode> code_, low_, high_;
  std::array<std::uint32_t, 3> cache_{};
};

std::uint32_t run_index(std::uint32_t remaining, std::uint32_t& length) {
  for (std::size_t i = 0; i < kLongRuns.size(); ++i) {
    if (remaining >= kLongRuns[i]) {
      length = kLongRuns[i];
      return static_cast<std::uint32_t>(63 - i);
    }
  }
  length = std::min(remaining, kLongestShortRun);
  return length - 1;
}

struct Block {
  int kind;  // 0 two-colour, 1 full, 2 skip, 3 solid
  std::uint32_t key;  // runs join blocks of equal kind and key (colour of solid, mode of full)
  std::vector<Token> tokens;
};

Block encode_block(const std::array<std::uint8_t, 16>& p, const std::array<std::uint8_t, 16>& before, bool smk4) {
  if (p == before) return {2, 0, {}};
  std::set<std::uint8_t> colours(p.begin(), p.end());
  if (colours.size() == 1) return {3, p[0], {}};
  if (colours.size() == 2) {
    const std::uint8_t low = *colours.begin();
    const std::uint8_t high = *colours.rbegin();
    std::uint32_t map = 0;
    for (std::size_t i = 0; i < 16; ++i) map |= (p[i] == high ? 1u : 0u) << i;
    return {0, 0, {{kMclr, std::uint32_t{high} << 8 | low}, {kMmap, map}}};
  }
  const auto row = [&](std::size_t r, std::size_t c) { return p[4 * r + c]; };
  const bool rows_paired = std::equal(p.begin(), p.begin() + 4, p.begin() + 4) &&
                           std::equal(p.begin() + 8, p.begin() + 12, p.begin() + 12);
  if (smk4 && rows_paired) {
    const bool columns_paired = row(0, 0) == row(0, 1) && row(0, 2) == row(0, 3) && row(2, 0) == row(2, 1) &&
                                row(2, 2) == row(2, 3);
    Block block{1, columns_paired ? 1u : 2u, {}};
    for (std::size_t r = 0; r < 4; r += 2) {
      if (columns_paired) {
        block.tokens.push_back({kFull, std::uint32_t{row(r, 0)} | std::uint32_t{row(r, 2)} << 8});
      } else {
        block.tokens.push_back({kFull, std::uint32_t{row(r, 2)} | std::uint32_t{row(r, 3)} << 8});
        block.tokens.push_back({kFull, std::uint32_t{row(r, 0)} | std::uint32_t{row(r, 1)} << 8});
      }
    }
    return block;
  }
  Block block{1, 0, {}};
  for (std::size_t r = 0; r < 4; ++r) {
    block.tokens.push_back({kFull, std::uint32_t{row(r, 2)} | std::uint32_t{row(r, 3)} << 8});
    block.tokens.push_back({kFull, std::uint32_t{row(r, 0)} | std::uint32_t{row(r, 1)} << 8});
  }
  return block;
}

// The tokens of one frame's video, updating `screen` to what the decoder will hold.
std::vector<Token> encode_video(const MovieFixture& movie, const std::vector<std::uint8_t>& pixels,
                                std::vector<std::uint8_t>& screen) {
  const std::uint32_t per_row = movie.width / kBlock;
  const std::uint32_t blocks = per_row * (movie.height / kBlock);
  std::vector<Block> encoded;
  for (std::uint32_t b = 0; b < blocks; ++b) {
    const std::size_t x = (b % per_row) * kBlock, y = (b / per_row) * kBlock;
    std::array<std::uint8_t, 16> now{}, before{};
    for (std::size_t r = 0; r < 4; ++r) {
      for (std::size_t c = 0; c < 4; ++c) {
        const std::size_t at = (y + r) * movie.width + x + c;
        now[4 * r + c] = pixels.empty() ? screen[at] : pixels[at];
        before[4 * r + c] = screen[at];
        screen[at] = now[4 * r + c];
      }
    }
    encoded.push_back(encode_block(now, before, movie.smk4));
  }
  std::vector<Token> tokens;
  for (std::uint32_t b = 0; b < blocks;) {
    std::uint32_t end = b + 1;
    while (end < blocks && encoded[end].kind == encoded[b].kind && encoded[end].key == encoded[b].key) ++end;
    while (b < end) {
      std::uint32_t length = 0;
      const std::uint32_t index = run_index(end - b, length);
      const int kind = encoded[b].kind;
      const std::uint32_t data = kind == 3 ? encoded[b].key : 0;
      tokens.push_back({kType, static_cast<std::uint32_t>(kind) | index << 2 | data << 8});
      if (kind == 1 && movie.smk4) {
        if (encoded[b].key == 1) {
          tokens.push_back({-1, 1, 1});
        } else {
          tokens.push_back({-1, encoded[b].key == 2 ? 2u : 0u, 2});
        }
      }
      for (std::uint32_t i = b; i < b + length; ++i) {
        tokens.insert(tokens.end(), encoded[i].tokens.begin(), encoded[i].tokens.end());
      }
      b += length;
    }
  }
  return tokens;
}

}  // namespace

void BitWriter::put(std::uint64_t value, unsigned count) {
  for (unsigned i = 0; i < count; ++i, ++bits_) {
    if (bits_ % 8 == 0) bytes_.push_back(std::byte{0});
    if ((value >> i) & 1) bytes_.back() |= std::byte(1u << (bits_ % 8));
  }
}

HuffmanCode::HuffmanCode(std::map<std::uint32_t, std::uint64_t> counts) {
  if (counts.size() == 1) {
    counts[counts.begin()->first == 0 ? 1 : 0] = 1;
  }
  using Item = std::pair<std::uint64_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (const auto& [symbol, count] : counts) {
    nodes_.push_back({.symbol = symbol});
    queue.push({count, static_cast<int>(nodes_.size() - 1)});
  }
  while (queue.size() > 1) {
    const auto [count_a, a] = queue.top();
    queue.pop();
    const auto [count_b, b] = queue.top();
    queue.pop();
    nodes_.push_back({.zero = a, .one = b});
    queue.push({count_a + count_b, static_cast<int>(nodes_.size() - 1)});
  }
  root_ = queue.top().second;
  std::vector<std::tuple<int, std::uint64_t, unsigned>> stack{{root_, 0, 0}};
  while (!stack.empty()) {
    const auto [index, code, length] = stack.back();
    stack.pop_back();
    const Node& node = nodes_[static_cast<std::size_t>(index)];
    if (node.symbol >= 0) {
      codes_[static_cast<std::uint32_t>(node.symbol)] = {code, length};
      continue;
    }
    stack.emplace_back(node.zero, code, length + 1);
    stack.emplace_back(node.one, code | std::uint64_t{1} << length, length + 1);
  }
}

void HuffmanCode::write_code(BitWriter& out, std::uint32_t symbol) const {
  const auto& [code, length] = codes_.at(symbol);
  out.put(code, length);
}

void write_byte_tree(BitWriter& out, const HuffmanCode& code) {
  out.put_bit(true);
  code.write_shape(out, [&](std::uint32_t symbol) { out.put(symbol, 8); });
  out.put_bit(false);
}

zarn_base::Bytes dpcm_chunk(const std::vector<std::int16_t>& samples, std::uint32_t channels, std::uint32_t bits) {
  const std::uint32_t bytes_per_sample = bits / 8;
  const auto value_of = [&](std::int16_t sample) -> std::uint32_t {
    return bits == 16 ? static_cast<std::uint16_t>(sample) : static_cast<std::uint8_t>((sample >> 8) + 128);
  };
  const std::uint32_t mask = bits == 16 ? 0xFFFF : 0xFF;
  // The differences per channel, and their byte counts per tree.
  std::vector<std::uint32_t> differences(samples.size());
  std::vector<std::map<std::uint32_t, std::uint64_t>> counts(channels * (bits / 8));
  for (std::size_t i = channels; i < samples.size(); ++i) {
    const std::size_t c = i % channels;
    differences[i] = (value_of(samples[i]) - value_of(samples[i - channels])) & mask;
    counts[c * bytes_per_sample][differences[i] & 0xFF] += 1;
    if (bits == 16) counts[c * 2 + 1][differences[i] >> 8] += 1;
  }
  std::vector<HuffmanCode> codes;
  for (auto& count : counts) {
    if (count.empty()) count[0] = 1;
    codes.emplace_back(count);
  }
  BitWriter out;
  out.put_bit(true);
  out.put_bit(channels == 2);
  out.put_bit(bits == 16);
  for (const HuffmanCode& code : codes) write_byte_tree(out, code);
  for (std::size_t c = channels; c-- > 0;) {
    const std::uint32_t start = c < samples.size() ? value_of(samples[c]) : 0;
    if (bits == 16) {
      out.put(start >> 8, 8);
      out.put(start & 0xFF, 8);
    } else {
      out.put(start, 8);
    }
  }
  for (std::size_t i = channels; i < samples.size(); ++i) {
    const std::size_t c = i % channels;
    codes[c * bytes_per_sample].write_code(out, differences[i] & 0xFF);
    if (bits == 16) codes[c * 2 + 1].write_code(out, differences[i] >> 8);
  }
  zarn_base::Bytes chunk;
  append(chunk, static_cast<std::uint32_t>(samples.size() * bytes_per_sample));
  append_bytes(chunk, out.bytes());
  return chunk;
}

zarn_base::Bytes silent_dpcm_chunk(std::uint32_t decoded_bytes) {
  zarn_base::Bytes chunk;
  append(chunk, decoded_bytes);
  chunk.push_back(std::byte{0});
  return chunk;
}

zarn_base::Bytes pcm_chunk(const std::vector<std::int16_t>& samples, std::uint32_t bits) {
  zarn_base::Bytes chunk;
  for (const std::int16_t sample : samples) {
    if (bits == 16) {
      append(chunk, sample);
    } else {
      chunk.push_back(std::byte(static_cast<std::uint8_t>((sample >> 8) + 128)));
    }
  }
  return chunk;
}

zarn_base::Bytes palette_commands(const palette::PaletteBytes& before, const palette::PaletteBytes& after) {
  zarn_base::Bytes out;
  const auto same = [&](std::size_t a, std::size_t b) {
    return std::equal(after.begin() + 3 * a, after.begin() + 3 * a + 3, before.begin() + 3 * b);
  };
  std::size_t colour = 0;
  while (colour < 256) {
    std::size_t skip = 0;
    while (colour + skip < 256 && skip < 128 && same(colour + skip, colour + skip)) ++skip;
    if (skip > 0) {
      out.push_back(std::byte(static_cast<std::uint8_t>(0x80 | (skip - 1))));
      colour += skip;
      continue;
    }
    std::size_t best_length = 0, best_start = 0;
    for (std::size_t start = 0; start < 256; ++start) {
      std::size_t length = 0;
      while (colour + length < 256 && start + length < 256 && length < 64 && same(colour + length, start + length)) {
        ++length;
      }
      if (length > best_length) {
        best_length = length;
        best_start = start;
      }
    }
    if (best_length >= 2) {
      out.push_back(std::byte(static_cast<std::uint8_t>(0x40 | (best_length - 1))));
      out.push_back(std::byte(static_cast<std::uint8_t>(best_start)));
      colour += best_length;
      continue;
    }
    for (std::size_t channel = 0; channel < 3; ++channel) {
      out.push_back(std::byte(static_cast<std::uint8_t>(after[3 * colour + channel] >> 2)));
    }
    ++colour;
  }
  return out;
}

zarn_base::Bytes write_smacker(const MovieFixture& movie) {
  // First pass: the video tokens of every frame, and the values each tree must hold.
  std::vector<std::uint8_t> screen(std::size_t{movie.width} * movie.height, 0);
  std::vector<std::vector<Token>> videos;
  std::array<std::map<std::uint32_t, std::uint64_t>, 4> counts;
  for (const FrameFixture& frame : movie.frames) {
    videos.push_back(frame.raw_video ? std::vector<Token>{} : encode_video(movie, frame.pixels, screen));
    for (const Token& token : videos.back()) {
      if (token.tree >= 0) counts[static_cast<std::size_t>(token.tree)][token.value] += 1;
    }
  }
  std::vector<BigCode> codes;
  for (const auto& count : counts) codes.emplace_back(count, movie.escapes);
  BitWriter trees;
  for (const BigCode& code : codes) code.write(trees);
  zarn_base::Bytes tree_block = trees.bytes();
  while (tree_block.size() % 4 != 0) tree_block.push_back(std::byte{0});

  // Second pass: the frames.
  std::vector<zarn_base::Bytes> frames;
  std::vector<std::uint8_t> kinds;
  std::array<std::uint32_t, 7> audio_sizes{};
  palette::PaletteBytes current{};
  for (std::size_t f = 0; f < movie.frames.size(); ++f) {
    const FrameFixture& fixture = movie.frames[f];
    zarn_base::Bytes frame;
    std::uint8_t kind = 0;
    if (fixture.palette || fixture.palette_commands) {
      const zarn_base::Bytes commands =
          fixture.palette_commands ? *fixture.palette_commands : palette_commands(current, *fixture.palette);
      if (fixture.palette) current = *fixture.palette;
      const std::size_t length = (commands.size() + 1 + 3) / 4;
      frame.push_back(std::byte(static_cast<std::uint8_t>(length)));
      append_bytes(frame, commands);
      while (frame.size() < 4 * length) frame.push_back(std::byte{0x80});
      kind |= 1;
    }
    std::vector<std::pair<std::uint32_t, zarn_base::Bytes>> chunks;
    for (std::size_t t = 0; t < movie.tracks.size(); ++t) {
      const TrackFixture& track = movie.tracks[t];
      zarn_base::Bytes data;
      if (t < fixture.raw_audio.size() && fixture.raw_audio[t]) {
        data = *fixture.raw_audio[t];
      } else if (t < fixture.audio.size() && fixture.audio[t]) {
        const auto& samples = *fixture.audio[t];
        data = track.codec == audio::AudioCodec::Dpcm ? dpcm_chunk(samples, track.channels, track.bits)
                                                      : pcm_chunk(samples, track.bits);
        audio_sizes[track.slot] =
            std::max(audio_sizes[track.slot], static_cast<std::uint32_t>(samples.size() * track.bits / 8));
      } else {
        continue;
      }
      chunks.emplace_back(track.slot, std::move(data));
    }
    std::sort(chunks.begin(), chunks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [slot, data] : chunks) {
      append(frame, static_cast<std::uint32_t>(data.size() + 4));
      append_bytes(frame, data);
      kind |= static_cast<std::uint8_t>(2u << slot);
    }
    if (fixture.raw_video) {
      append_bytes(frame, *fixture.raw_video);
    } else {
      BitWriter video;
      for (BigCode& code : codes) code.reset();
      for (const Token& token : videos[f]) {
        if (token.tree < 0) {
          video.put(token.value, token.bits);
        } else {
          codes[static_cast<std::size_t>(token.tree)].encode(video, token.value);
        }
      }
      append_bytes(frame, video.bytes());
    }
    while (frame.size() % 4 != 0) frame.push_back(std::byte{0});
    frames.push_back(std::move(frame));
    kinds.push_back(kind);
  }
  if (movie.ring_frame) {
    zarn_base::Bytes ring = *movie.ring_frame;
    while (ring.size() % 4 != 0) ring.push_back(std::byte{0});
    frames.push_back(std::move(ring));
    kinds.push_back(0);
  }

  zarn_base::Bytes out;
  for (const char c : std::string_view(movie.smk4 ? "SMK4" : "SMK2")) out.push_back(std::byte(c));
  append(out, movie.width);
  append(out, movie.height);
  append(out, static_cast<std::uint32_t>(movie.frames.size()));
  append(out, movie.frame_rate);
  append(out, movie.flags | (movie.ring_frame ? 1u : 0u));
  for (const std::uint32_t size : audio_sizes) append(out, size);
  append(out, static_cast<std::uint32_t>(tree_block.size()));
  for (const BigCode& code : codes) append(out, code.declared_size());
  std::array<std::uint32_t, 7> rates{};
  for (const TrackFixture& track : movie.tracks) {
    std::uint32_t word = track.rate & 0xFFFFFF;
    if (track.channels == 2) word |= 1u << 28;
    if (track.bits == 16) word |= 1u << 29;
    if (track.codec == audio::AudioCodec::Dpcm) word |= 1u << 31;
    if (track.codec == audio::AudioCodec::Bink) word |= 1u << 27;
    rates[track.slot] = word;
  }
  for (const std::uint32_t rate : rates) append(out, rate);
  append(out, std::uint32_t{0});
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const bool key = f < movie.frames.size() ? movie.frames[f].keyframe : false;
    append(out, static_cast<std::uint32_t>(frames[f].size()) | (key ? 1u : 0u));
  }
  for (const std::uint8_t kind : kinds) out.push_back(std::byte{kind});
  append_bytes(out, tree_block);
  for (const auto& frame : frames) append_bytes(out, frame);
  return out;
}

std::vector<std::uint8_t> sample_picture(std::uint32_t width, std::uint32_t height, std::uint32_t phase) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t bx = x / 4, by = y / 4;
      const std::uint32_t pattern = (bx * 7 + by * 3 + phase / 2) % 6;
      std::uint8_t value = 0;
      switch (pattern) {
        case 0: value = static_cast<std::uint8_t>(10 + by % 3); break;  // flat
        case 1: value = ((x + y + phase) % 3 == 0) ? 40 : 41; break;  // two colours
        case 2: value = static_cast<std::uint8_t>(60 + (x / 2) % 2 * 5 + (y / 2) % 2 * 9 + phase % 4); break;  // doubled
        case 3: value = static_cast<std::uint8_t>(90 + x % 4 + (y / 2) % 2 * 7); break;  // rows paired
        case 4: value = static_cast<std::uint8_t>((x * 31 + y * 17 + phase * 5) % 200 + 50); break;  // noise
        default: value = static_cast<std::uint8_t>(7 + (phase / 3) % 2); break;  // changes now and then
      }
      pixels[std::size_t{y} * width + x] = value;
    }
  }
  return pixels;
}

palette::PaletteBytes sample_palette(std::uint32_t seed) {
  palette::PaletteBytes colours{};
  for (std::size_t i = 0; i < 256; ++i) {
    colours[3 * i] = palette::widen(static_cast<std::uint8_t>((i + seed) % 64));
    colours[3 * i + 1] = palette::widen(static_cast<std::uint8_t>((i * 3 + seed * 7) % 64));
    colours[3 * i + 2] = palette::widen(static_cast<std::uint8_t>((i / 4 + seed) % 64));
  }
  return colours;
}

std::vector<std::int16_t> sample_audio(std::size_t count, std::uint32_t seed, bool eight_bit) {
  std::vector<std::int16_t> samples(count);
  std::uint32_t noise = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const int wave = static_cast<int>((i * 37 + seed * 11) % 400) - 200;
    int value = wave * 120 + static_cast<int>(noise >> 22) - 512;
    if (i % 97 == 0) value = (i % 2 == 0) ? 32767 : -32768;  // extremes wrap the differences
    value = std::clamp(value, -32768, 32767);
    samples[i] = static_cast<std::int16_t>(eight_bit ? value / 256 * 256 : value);
  }
  return samples;
}

}  // namespace zarn_video::testing
