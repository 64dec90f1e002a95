#include "zarn_render/model/batching.hpp"

#include <algorithm>

#include <tbb/parallel_for.h>

namespace zarn_render::model {

Affine to_affine(const glm::mat4& matrix) {
  Affine affine;
  for (int row = 0; row < 3; ++row) {
    affine.rows[static_cast<std::size_t>(row)] = {matrix[0][row], matrix[1][row], matrix[2][row], matrix[3][row]};
  }
  return affine;
}

}  // namespace zarn_render::model

namespace zarn_render::model::batching {
namespace {

constexpr std::size_t kInstancesPerTask = 64;

bool grouped_instance(const DrawInstance& instance, std::size_t models) {
  return !instance.only_piece && instance.model < models;
}

// The matrices of one instance written into its own run of slots; slots past its matrices are zeroed.
void write_run(std::span<Affine> run, std::span<const glm::mat4> matrices) {
  for (std::size_t i = 0; i < run.size(); ++i) {
    run[i] = i < matrices.size() ? to_affine(matrices[i]) : Affine{};
  }
}

}  // namespace

void InstanceGroups::build(std::size_t models, std::span<const DrawInstance> instances) {
  starts.assign(models + 1, 0);
  for (const DrawInstance& instance : instances) {
    if (grouped_instance(instance, models)) {
      ++starts[instance.model + 1];
    }
  }
  std::uint64_t running = 0;
  for (std::uint64_t& start : starts) {
    running += std::exchange(start, running);
  }
  order.resize(running);
  for (std::size_t i = 0; i < instances.size(); ++i) {
    if (grouped_instance(instances[i], models)) {
      order[starts[instances[i].model + 1]++] = static_cast<std::uint32_t>(i);
    }
  }
}

void write_matrices(std::span<Affine> slots, std::span<const std::uint32_t> order,
                    std::span<const DrawInstance> instances, std::span<const PieceSlot> one_piece,
                    std::size_t grouped, std::span<const std::uint32_t> counts) {
  const std::size_t filled = std::min(grouped, slots.size());
  // Pair each ordered instance with its run of slots first, so that runs can be written apart.
  struct Run {
    std::size_t first;
    std::size_t count;
    std::uint32_t instance;
  };
  std::vector<Run> runs;
  runs.reserve(order.size());
  std::size_t next = 0;
  for (const std::uint32_t instance : order) {
    if (instance >= instances.size() || next >= filled) {
      continue;
    }
    const std::size_t wanted = counts.empty()           ? instances[instance].pieces.size()
                               : instance < counts.size() ? counts[instance]
                                                          : 0;
    const std::size_t count = std::min(wanted, filled - next);
    runs.push_back({next, count, instance});
    next += count;
  }
  const auto write = [&](const Run& run) {
    write_run(slots.subspan(run.first, run.count), instances[run.instance].pieces);
  };
  if (filled >= kParallelMatrices) {
    const std::size_t tasks = std::max<std::size_t>(runs.size() / kInstancesPerTask, 1);
    tbb::parallel_for(std::size_t{0}, tasks, [&](std::size_t task) {
      const std::size_t begin = task * runs.size() / tasks;
      const std::size_t end = (task + 1) * runs.size() / tasks;
      for (std::size_t i = begin; i < end; ++i) {
        write(runs[i]);
      }
    });
  } else {
    std::ranges::for_each(runs, write);
  }
  std::fill(slots.begin() + static_cast<std::ptrdiff_t>(next), slots.end(), Affine{});
  for (const PieceSlot& extra : one_piece) {
    if (extra.slot < slots.size()) {
      slots[extra.slot] = to_affine(extra.matrix);
    }
  }
}

}  // namespace zarn_render::model::batching
