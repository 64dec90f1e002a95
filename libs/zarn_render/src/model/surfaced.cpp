#include "zarn_render/model/surfaced.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_formats/dds.hpp"
#include "zarn_render/model/face_geometry.hpp"
#include "zarn_render/model/geometry_helpers.hpp"
#include "zarn_render/model/vertex.hpp"

namespace zarn_render::model::surfaced {

std::atomic<bool> WAITS{false};

namespace {

auto logger() { return zarn_base::log::logger("zarn_render::model::surfaced"); }

struct Job {
  std::array<std::string, 3> paths;
  std::shared_ptr<const Reader> reader;
  std::uint32_t entry = 0;
  std::uint32_t generation = 0;
  bool fine = false;
};

std::uint32_t levels_of(std::uint32_t size) { return static_cast<std::uint32_t>(std::bit_width(size)); }

}  // namespace

// The channels between the store and its workers, kept alive by both.
struct SurfaceTextures::Shared {
  std::mutex lock;
  std::condition_variable jobs_ready;
  std::condition_variable results_changed;
  std::deque<Job> jobs;      // unbounded
  std::deque<Made> results;  // at most kResultPlaces
  bool closed = false;
  std::atomic<std::uint32_t> generation{0};
  bool compressed = false;
  std::vector<std::thread> threads;
};

std::uint32_t paint_side(std::uint32_t width, std::uint32_t height, bool compressed, bool fine) {
  const std::uint32_t m = std::max(width, height);
  if (m < kSmallSide) {
    return kSmallSide;
  }
  const std::uint32_t cap = compressed && fine ? kFineSide : kSmallSide;
  return std::min(std::bit_floor(m), cap);
}

std::expected<std::vector<Layer>, std::string> make_paint(const Reader& reader, std::span<const std::string, 3> paths,
                                                          bool compressed, bool fine) {
  std::vector<Layer> layers;
  for (const std::string& path : paths) {
    const auto bytes = reader ? reader(path) : std::nullopt;
    if (!bytes) {
      return std::unexpected(fmt::format("{}: not in the game's files", path));
    }
    const auto header = zarn_formats::dds::Header::parse(*bytes);
    if (!header) {
      return std::unexpected(fmt::format("{}: {}", path, header.error().message()));
    }
    const std::uint32_t side = paint_side(header->width, header->height, compressed, fine);
    auto levels = zarn_formats::dds::to_bc3_levels(*bytes, side);
    if (!levels) {
      return std::unexpected(fmt::format("{}: {}", path, levels.error().message()));
    }
    if (levels->size() != levels_of(side)) {
      return std::unexpected(fmt::format("{}: {} mip levels made of {}", path, levels->size(), levels_of(side)));
    }
    Layer layer{{}, side};
    for (std::uint32_t i = 0; i < levels->size(); ++i) {
      if (compressed) {
        layer.levels.push_back(std::move((*levels)[i]));
        continue;
      }
      const std::uint32_t s = std::max(1u, side >> i);
      auto rgba = zarn_formats::dds::decode_bc3((*levels)[i], s, s);
      if (!rgba) {
        return std::unexpected(fmt::format("{}: {}", path, rgba.error().message()));
      }
      const auto* first = reinterpret_cast<const std::byte*>(rgba->data());
      layer.levels.emplace_back(first, first + rgba->size());
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

std::uint64_t layer_bytes(std::uint32_t size, bool compressed) {
  std::uint64_t texels = 0;
  for (std::uint32_t i = 0; i < levels_of(size); ++i) {
    const std::uint64_t s = std::max(1u, size >> i);
    texels += s * s;
  }
  return compressed ? texels : texels * 4;
}

PaintArray::Room PaintArray::room(PaintDevice& device, bool compressed, std::uint32_t max_layers,
                                  std::uint32_t extra) {
  const std::uint64_t needed = std::uint64_t{count} + extra;
  if (needed <= capacity) {
    return {true, false};
  }
  if (full) {
    return {};
  }
  if (needed > max_layers) {
    logger()->warn("surface paint: no room for more than {} layers of {}", max_layers, size);
    full = true;
    return {};
  }
  const std::uint64_t bytes = layer_bytes(size, compressed);
  const std::uint64_t step = std::max<std::uint64_t>(1, (32ull << 20) / bytes);
  const auto grown =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(capacity + step, needed), max_layers));
  if (auto made = device.grow(size, grown, count); !made) {
    logger()->warn("surface paint: no graphics memory for room for {} layers of {} ({})", grown, size, made.error());
    full = true;
    return {};
  }
  capacity = grown;
  logger()->info("surface paint: room for {} layers of {} ({} MB)", grown, size, grown * bytes / 1048576);
  return {true, true};
}

std::uint32_t PaintArray::put(PaintDevice& device, std::span<const zarn_base::Bytes> levels) {
  const std::uint32_t layer = count++;
  const std::size_t n = std::min<std::size_t>(levels.size(), levels_of(size));
  for (std::size_t i = 0; i < n; ++i) {
    device.put(size, layer, static_cast<std::uint32_t>(i), levels[i]);
  }
  return layer;
}

SurfaceTextures::SurfaceTextures(std::shared_ptr<PaintDevice> device, std::uint32_t max_layers, bool compressed)
    : device_(std::move(device)),
      shared_(std::make_shared<Shared>()),
      max_layers_(max_layers),
      compressed_(compressed),
      fine_allowed_(compressed) {
  shared_->compressed = compressed;
  device_->make_table(slot_capacity_);
  const std::vector<std::uint32_t> blank(slot_capacity_, kNotLoaded);
  device_->write_table(0, blank);
}

SurfaceTextures::~SurfaceTextures() {
  {
    std::lock_guard guard(shared_->lock);
    shared_->closed = true;
    shared_->jobs.clear();
  }
  shared_->jobs_ready.notify_all();
  shared_->results_changed.notify_all();
  for (std::thread& thread : shared_->threads) {
    thread.join();
  }
}

void SurfaceTextures::set_reader(Reader reader) { reader_ = std::make_shared<const Reader>(std::move(reader)); }

std::uint32_t SurfaceTextures::register_material(const zarn_formats::surface::Material& material) {
  const auto paths = texture_paths(material);
  std::array<std::string, 3> key;
  for (std::size_t k = 0; k < 3; ++k) {
    key[k] = zarn_base::ascii_lower(paths[k]);
  }
  const auto [found, added] = by_paths_.try_emplace(key, static_cast<std::uint32_t>(entries_.size()));
  if (added) {
    entries_.push_back(Entry{material, std::nullopt, false, false});
  }
  return found->second;
}

void SurfaceTextures::start_workers() {
  workers_started_ = true;
  const unsigned processors = std::thread::hardware_concurrency();
  const unsigned count = processors == 0 ? 1 : std::clamp(processors / 4, 1u, 3u);
  for (unsigned n = 0; n < count; ++n) {
    try {
      shared_->threads.emplace_back([shared = shared_, n] {
        const std::string name = fmt::format("surface paint {}", n);
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        for (;;) {
          Job job;
          {
            std::unique_lock guard(shared->lock);
            shared->jobs_ready.wait(guard, [&] { return shared->closed || !shared->jobs.empty(); });
            if (shared->closed) {
              return;
            }
            job = std::move(shared->jobs.front());
            shared->jobs.pop_front();
          }
          if (job.generation != shared->generation.load()) {
            continue;
          }
          Made made{make_paint(*job.reader, job.paths, shared->compressed, job.fine), job.entry, job.generation};
          std::unique_lock guard(shared->lock);
          shared->results_changed.wait(guard,
                                       [&] { return shared->closed || shared->results.size() < kResultPlaces; });
          if (shared->closed) {
            return;
          }
          shared->results.push_back(std::move(made));
          shared->results_changed.notify_all();
        }
      });
    } catch (const std::system_error& error) {
      logger()->warn("surface paint: no worker ({})", error.what());
    }
  }
}

void SurfaceTextures::want(std::uint32_t entry) {
  if (entry >= entries_.size() || !reader_) {
    return;
  }
  Entry& e = entries_[entry];
  if (e.requested || e.failed || e.words) {
    return;
  }
  if (paint_.full) {
    e.failed = true;
    return;
  }
  e.requested = true;
  if (!workers_started_) {
    start_workers();
  }
  const auto paths = texture_paths(e.material);
  {
    std::lock_guard guard(shared_->lock);
    shared_->jobs.push_back(
        Job{{paths[0], paths[1], paths[2]}, reader_, entry, shared_->generation.load(), fine_allowed_});
  }
  shared_->jobs_ready.notify_one();
}

std::array<std::uint32_t, 3> SurfaceTextures::words(std::uint32_t entry) const {
  const auto& words = entries_.at(entry).words;
  return words ? *words : std::array<std::uint32_t, 3>{kNotLoaded, kNotLoaded, kNotLoaded};
}

void SurfaceTextures::place(Made made) {
  Entry& entry = entries_[made.entry];
  if (!made.result) {
    logger()->warn("{}", made.result.error());
    entry.failed = true;
    return;
  }
  const auto& layers = *made.result;
  const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(layers.size(), 3));
  std::uint32_t fine = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    fine += layers[k].size == kFineSide ? 1 : 0;
  }
  bool fine_room = false;
  if (fine > 0) {
    const auto room = paint_fine_.room(*device_, compressed_, max_layers_, fine);
    fine_room = room.room;
    table_changed_ |= room.grown;
  }
  const std::uint32_t small_needed = fine_room ? n - fine : n;
  if (small_needed > 0) {
    const auto room = paint_.room(*device_, compressed_, max_layers_, small_needed);
    table_changed_ |= room.grown;
    if (!room.room) {
      entry.failed = true;
      return;
    }
  }
  std::array<std::uint32_t, 3> words{kNotLoaded, kNotLoaded, kNotLoaded};
  for (std::uint32_t k = 0; k < n; ++k) {
    const Layer& layer = layers[k];
    if (layer.size == kFineSide && fine_room) {
      words[k] = paint_fine_.put(*device_, layer.levels) | kFine;
    } else {
      const std::size_t skip = layer.size == kFineSide ? 1 : 0;
      words[k] = paint_.put(*device_, std::span(layer.levels).subspan(std::min(skip, layer.levels.size())));
    }
  }
  entry.words = words;
  device_->write_table(3 * made.entry, words);
}

bool SurfaceTextures::update_waiting(bool wait, std::chrono::milliseconds timeout) {
  bool changed = std::exchange(table_changed_, false);
  const std::uint64_t needed_words = 3 * std::uint64_t{entries_.size()};
  if (needed_words > slot_capacity_) {
    slot_capacity_ = static_cast<std::uint32_t>(std::bit_ceil(needed_words));
    device_->make_table(slot_capacity_);
    std::vector<std::uint32_t> table(slot_capacity_, kNotLoaded);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      if (entries_[e].words) {
        std::copy_n(entries_[e].words->begin(), 3, table.begin() + static_cast<std::ptrdiff_t>(3 * e));
      }
    }
    device_->write_table(0, table);
    changed = true;
  }
  if (workers_started_) {
    std::unique_lock guard(shared_->lock);
    const auto take = [&] {
      while (!shared_->results.empty() && (wait || waiting_.size() < kResultPlaces)) {
        waiting_.push_back(std::move(shared_->results.front()));
        shared_->results.pop_front();
      }
      shared_->results_changed.notify_all();
    };
    take();
    if (wait) {
      const std::uint32_t generation = shared_->generation.load();
      const auto outstanding = [&] {
        std::size_t count = 0;
        for (const Entry& e : entries_) {
          count += e.requested && !e.words && !e.failed ? 1 : 0;
        }
        return count;
      };
      for (;;) {
        const auto current = static_cast<std::size_t>(std::count_if(
            waiting_.begin(), waiting_.end(), [&](const Made& m) { return m.generation == generation; }));
        if (current >= outstanding()) {
          break;
        }
        if (!shared_->results_changed.wait_for(guard, timeout,
                                               [&] { return shared_->closed || !shared_->results.empty(); }) ||
            shared_->closed) {
          break;
        }
        take();
      }
    }
  }
  const auto began = std::chrono::steady_clock::now();
  while (!waiting_.empty()) {
    Made made = std::move(waiting_.front());
    waiting_.pop_front();
    if (made.generation != shared_->generation.load()) {
      continue;
    }
    const bool layers = made.result.has_value();
    place(std::move(made));
    changed |= std::exchange(table_changed_, false);
    if (!wait && layers && std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(2)) {
      break;
    }
  }
  return changed;
}

void SurfaceTextures::release() {
  shared_->generation.fetch_add(1);
  waiting_.clear();
  for (Entry& entry : entries_) {
    entry.words.reset();
    entry.requested = false;
    entry.failed = false;
  }
  const bool held = paint_.capacity > 0 || paint_fine_.capacity > 0;
  if (held) {
    logger()->info("surface paint: let go of room for {} layers of {} and {} of {}", paint_.capacity, kSmallSide,
                   paint_fine_.capacity, kFineSide);
  }
  paint_ = PaintArray{kSmallSide};
  paint_fine_ = PaintArray{kFineSide};
  device_->release_arrays();
  const std::vector<std::uint32_t> blank(slot_capacity_, kNotLoaded);
  device_->write_table(0, blank);
  table_changed_ = true;
}

namespace {

constexpr std::uint32_t kPaletteFaceWord = 0x0801FFFFu;  // no texture, one frame, a palette colour
constexpr std::int8_t kSurfacedRoughness = 64;

struct FacePaint {
  std::uint32_t word = kPaletteFaceWord;
  std::array<std::uint8_t, 4> colour{0, 0, 0, 255};
  std::int8_t roughness = kSurfacedRoughness;
  bool computed_uvs = false;
};

FacePaint face_paint(const zarn_formats::model3do::Primitive& primitive, const zarn_formats::surface::Surface& surface,
                     std::span<const std::uint32_t> slots, const TextureNames& textures,
                     const zarn_formats::image::Palette& palette) {
  FacePaint paint;
  const auto& rgb = palette.colours[primitive.colour & 0xFFu];
  paint.colour = {rgb[0], rgb[1], rgb[2], 255};
  if (!primitive.texture) {
    return paint;
  }
  const std::string key = zarn_base::ascii_lower(*primitive.texture);
  for (std::size_t m = 0; m < surface.materials.size(); ++m) {
    if (zarn_base::ascii_lower(material_name(surface.materials[m])) != key) {
      continue;
    }
    const auto average = average_colour(surface.materials[m]);
    paint.colour = {average[0], average[1], average[2], 0};
    // A slot word the 16-bit layer field cannot carry leaves the faces in the average colour.
    if (m < slots.size() && slots[m] <= kMostPackedSlot) {
      paint.word = slots[m];
    } else {
      paint.word = kNoLayer | (1u << kFramesShift);
    }
    return paint;
  }
  if (const auto entry = textures.get(*primitive.texture)) {
    paint.word = (entry->layer & kLayerMask) | (std::min<std::uint32_t>(entry->frames, 255) << kFramesShift) |
                 (entry->emissive ? kLightBit : 0u) | kOwnFinishBit;
    paint.colour = {255, 255, 255,
                    static_cast<std::uint8_t>(std::min(std::lround(std::clamp(entry->metallic, 0.0f, 1.0f) * 255.0f), 255l))};
    paint.roughness = static_cast<std::int8_t>(std::clamp(std::lround(entry->roughness * 127.0f), -128l, 127l));
    paint.computed_uvs = true;
  }
  return paint;
}

std::array<std::int8_t, 4> surfaced_normal(const zarn_formats::surface::Piece& piece, std::size_t vertex,
                                           std::int8_t roughness) {
  glm::vec3 n(0.0f, 32767.0f, 0.0f);
  if (vertex < piece.vertices.size()) {
    n = record_normal(piece.vertices[vertex]);
    n.z = -n.z;
  }
  const float length = std::sqrt(glm::dot(n, n));
  if (!(length > 0.0f)) {
    return {0, 127, 0, roughness};
  }
  auto packed = pack_normal(n / length, 0.0f);
  packed[3] = roughness;
  return packed;
}

std::array<std::uint16_t, 2> rounded_uv(glm::vec2 uv) {
  const auto one = [](float v) {
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<std::uint16_t>(std::min(std::lround(c * 65535.0f), 65535l));
  };
  return {one(uv.x), one(uv.y)};
}

}  // namespace

ModelId add_surfaced(ModelLibrary& library, std::string_view name, const zarn_formats::model3do::Model3do& model,
                     const zarn_formats::surface::Surface& surface, std::span<const std::uint32_t> slots,
                     const TextureNames& textures, const zarn_formats::image::Palette& palette) {
  std::string key = zarn_base::ascii_lower(name);
  if (const auto found = library.by_name.find(key); found != library.by_name.end()) {
    return found->second;
  }
  const auto base = static_cast<std::uint32_t>(library.vertices.size());
  const auto first_index = static_cast<std::uint32_t>(library.indices.size());
  const std::size_t piece_count = std::min(model.pieces.size(), surface.pieces.size());

  std::vector<glm::vec3> offsets(model.pieces.size(), glm::vec3(0.0f));
  for (std::size_t p = 0; p < model.pieces.size(); ++p) {
    const auto& piece = model.pieces[p];
    const glm::vec3 parent = piece.parent && *piece.parent < p ? offsets[*piece.parent] : glm::vec3(0.0f);
    offsets[p] = parent + model_position(piece.offset);
  }

  ModelInfo info;
  info.name = std::string(name);
  std::vector<std::vector<occlusion::Point>> footprint_faces;
  float radius_squared = 0.0f;
  float height = 0.0f;
  // Vertex sharing within a piece: (3DO vertex, layer word, colour and alpha) to the vertex made.
  std::map<std::tuple<std::size_t, std::uint32_t, std::uint32_t>, std::uint32_t> shared;
  std::vector<std::uint32_t> corners;
  std::vector<glm::vec3> points;
  for (std::size_t p = 0; p < piece_count; ++p) {
    const auto& piece = model.pieces[p];
    const auto& surface_piece = surface.pieces[p];
    const glm::vec3 offset = offsets[p];
    const std::optional<std::size_t> plate =
        piece.selection ? piece.selection : unflagged_ground_plate(piece, offset.y);
    shared.clear();
    const auto piece_first = static_cast<std::uint32_t>(library.indices.size());
    for (std::size_t f = 0; f < piece.primitives.size(); ++f) {
      const auto& primitive = piece.primitives[f];
      if (primitive.indices.size() < 3 || plate == f ||
          std::ranges::any_of(primitive.indices, [&](std::uint16_t i) { return i >= piece.vertices.size(); })) {
        continue;
      }
      const FacePaint paint = face_paint(primitive, surface, slots, textures, palette);
      points.clear();
      for (const std::uint16_t i : primitive.indices) {
        points.push_back(model_position(piece.vertices[i]));
      }
      std::vector<glm::vec2> computed;
      if (paint.computed_uvs) {
        computed = polygon_uvs(points, face_normal(points));
      }
      const std::uint32_t colour_key = std::bit_cast<std::uint32_t>(paint.colour);
      corners.clear();
      for (std::size_t c = 0; c < primitive.indices.size(); ++c) {
        const std::size_t vertex = primitive.indices[c];
        const bool own_uv = c < computed.size();
        if (!own_uv) {
          const auto found = shared.find({vertex, paint.word, colour_key});
          if (found != shared.end()) {
            corners.push_back(found->second);
            continue;
          }
        }
        ModelVertex v;
        v.position = points[c];
        v.normal = surfaced_normal(surface_piece, vertex, paint.roughness);
        const glm::vec2 uv = own_uv ? computed[c]
                             : vertex < surface_piece.vertices.size() ? record_uv(surface_piece.vertices[vertex])
                                                                      : glm::vec2(0.0f);
        v.uv = rounded_uv(uv);
        v.layer = paint.word;
        v.color = paint.colour;
        v.piece = piece_word(static_cast<std::uint16_t>(p));
        v.edge_dist = pack_edge_dist({});
        v.edge_weight = pack_edge_weight({});
        const auto made = static_cast<std::uint32_t>(library.vertices.size()) - base;
        library.vertices.push_back(v);
        const glm::vec3 at = v.position + offset;
        radius_squared = std::max(radius_squared, at.x * at.x + at.z * at.z);
        height = std::max(height, at.y);
        if (!own_uv) {
          shared.emplace(std::tuple{vertex, paint.word, colour_key}, made);
        }
        corners.push_back(made);
      }
      // A fan from the first corner, the 3DO winding reversed.
      for (std::size_t j = 2; j < corners.size(); ++j) {
        library.indices.insert(library.indices.end(), {corners[0], corners[j], corners[j - 1]});
      }
      std::vector<occlusion::Point>& face = footprint_faces.emplace_back();
      for (const glm::vec3& point : points) {
        const glm::vec3 at = point + offset;
        face.push_back({at.x, at.y, at.z});
      }
    }
    PieceInfo record;
    record.parent = piece.parent && *piece.parent < p ? piece.parent : std::nullopt;
    record.name = piece.name;
    record.offset = model_position(piece.offset);
    record.first_index = piece_first;
    record.index_count = static_cast<std::uint32_t>(library.indices.size()) - piece_first;
    info.pieces.push_back(std::move(record));
  }
  const glm::vec3 pivot = model.pieces.empty() ? glm::vec3(0.0f) : offsets.front();
  const occlusion::Point pivot_point{pivot.x, pivot.y, pivot.z};
  if (library.footprint_of != nullptr) {
    info.footprint = library.footprint_of(footprint_faces, pivot_point);
  } else {
    info.footprint.pivot_offset = pivot_point;
  }
  info.first_index = first_index;
  info.index_count = static_cast<std::uint32_t>(library.indices.size()) - first_index;
  info.base_vertex = base;
  info.radius = std::sqrt(radius_squared);
  info.height = height;
  const auto id = static_cast<ModelId>(library.models.size());
  library.models.push_back(std::move(info));
  library.kinds.resize(library.models.size(), 0);
  library.by_name.emplace(std::move(key), id);
  std::vector<std::uint32_t> words(slots.begin(), slots.end());
  std::ranges::sort(words);
  words.erase(std::unique(words.begin(), words.end()), words.end());
  library.materials[id] = std::move(words);
  library.dirty = true;
  return id;
}

}  // namespace zarn_render::model::surfaced
