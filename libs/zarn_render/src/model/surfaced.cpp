#include "zarn_render/model/surfaced.hpp"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <fmt/format.h>

#include "zarn_base/log.hpp"
#include "zarn_base/text.hpp"
#include "zarn_formats/dds.hpp"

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

}  // namespace zarn_render::model::surfaced
