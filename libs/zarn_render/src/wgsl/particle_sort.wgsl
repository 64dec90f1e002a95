// The particles' depth sort, far to near, each layer on its own: "cs_sort_blocks" sorts blocks of 64
// keys in workgroup memory, "cs_merge" merges pairs of sorted runs of the pass's width. Keys and draw
// orders use the particles' slot addressing: the i-th front particle is slot i, the i-th back
// particle slot capacity - 1 - i. Follows particle_common.wgsl.

// depth: the depth plane (a x + b y + c z + d, larger is farther). info: capacity, the simulated
// list (the other one is drawn), the merge run width.
struct SortParams {
  depth: vec4<f32>,
  info: vec4<u32>,
}

struct Key {
  depth: f32,
  index: u32,
}

@group(0) @binding(0) var<uniform> sort: SortParams;
@group(0) @binding(1) var<storage, read> particles: array<Particle>;
@group(0) @binding(2) var<storage, read> counts: array<u32, 16>;
@group(0) @binding(3) var<storage, read> keys_in: array<Key>;
@group(0) @binding(4) var<storage, read_write> keys_out: array<Key>;
@group(0) @binding(5) var<storage, read_write> draw_order: array<u32>;

const EMPTY_INDEX: u32 = 0xFFFFFFFFu;
const NEAREST_DEPTH: f32 = -3.402823e38;

// Whether a is drawn before b.
fn before(a: Key, b: Key) -> bool {
  if (a.depth != b.depth) {
    return a.depth > b.depth;
  }
  if (a.index == EMPTY_INDEX) {
    return false;
  }
  if (b.index == EMPTY_INDEX) {
    return true;
  }
  let pa = particles[a.index];
  let pb = particles[b.index];
  var wa = array<u32, 12>(pa.data.x, pa.data.y, pa.data.z, pa.data.w, bitcast<u32>(pa.pos.x), bitcast<u32>(pa.pos.y),
                          bitcast<u32>(pa.pos.z), bitcast<u32>(pa.age), bitcast<u32>(pa.vel.x),
                          bitcast<u32>(pa.vel.y), bitcast<u32>(pa.vel.z), bitcast<u32>(pa.life));
  var wb = array<u32, 12>(pb.data.x, pb.data.y, pb.data.z, pb.data.w, bitcast<u32>(pb.pos.x), bitcast<u32>(pb.pos.y),
                          bitcast<u32>(pb.pos.z), bitcast<u32>(pb.age), bitcast<u32>(pb.vel.x),
                          bitcast<u32>(pb.vel.y), bitcast<u32>(pb.vel.z), bitcast<u32>(pb.life));
  for (var k = 0u; k < 12u; k = k + 1u) {
    if (wa[k] != wb[k]) {
      return wa[k] < wb[k];
    }
  }
  return a.index < b.index;
}

// The layer a workgroup works on: x its size, y whether it is the back layer, z the workgroup's
// first position in it.
fn layer_of(group: u32) -> vec3<u32> {
  let drawn = 1u - (sort.info.y & 1u);
  var front = 0u;
  if (counts[5] > 0u) {
    front = counts[8u + drawn];
  }
  let back = counts[10u + drawn];
  let front_groups = (front + 63u) / 64u;
  if (group < front_groups) {
    return vec3<u32>(front, 0u, group * 64u);
  }
  return vec3<u32>(back, 1u, (group - front_groups) * 64u);
}

fn slot_of(i: u32, back: bool) -> u32 {
  if (back) {
    return sort.info.x - 1u - i;
  }
  return i;
}

fn depth_of(p: Particle) -> f32 {
  let d = dot(sort.depth.xyz, p.pos) + sort.depth.w;
  // Not finite (all exponent bits set) or beyond the largest float: the nearest.
  if ((bitcast<u32>(d) & 0x7F800000u) == 0x7F800000u || abs(d) > 3.402823e38) {
    return NEAREST_DEPTH;
  }
  return d;
}

var<workgroup> block: array<Key, 64>;

@compute @workgroup_size(64)
fn cs_sort_blocks(@builtin(workgroup_id) wg: vec3<u32>, @builtin(local_invocation_index) local: u32) {
  let layer = layer_of(wg.x);
  let back = layer.y == 1u;
  let i = layer.z + local;
  var key = Key(NEAREST_DEPTH, EMPTY_INDEX);
  if (i < layer.x) {
    let slot = slot_of(i, back);
    key = Key(depth_of(particles[slot]), slot);
  }
  block[local] = key;
  workgroupBarrier();
  for (var width = 2u; width <= 64u; width = width * 2u) {
    for (var gap = width / 2u; gap > 0u; gap = gap / 2u) {
      let a = block[local];
      let b = block[local ^ gap];
      let ascending = (local & width) == 0u;
      let lower = (local & gap) == 0u;
      var take = false;
      if (ascending == lower) {
        take = before(b, a);
      } else {
        take = before(a, b);
      }
      workgroupBarrier();
      if (take) {
        block[local] = b;
      }
      workgroupBarrier();
    }
  }
  if (i < layer.x) {
    let slot = slot_of(i, back);
    let sorted = block[local];
    keys_out[slot] = sorted;
    if (layer.x <= 64u) {
      draw_order[slot] = sorted.index;
    }
  }
}

@compute @workgroup_size(64)
fn cs_merge(@builtin(workgroup_id) wg: vec3<u32>, @builtin(local_invocation_index) local: u32) {
  let layer = layer_of(wg.x);
  let back = layer.y == 1u;
  let m = layer.x;
  let w = sort.info.z;
  let i = layer.z + local;
  if (i >= m || w >= m) {
    return;
  }
  let key = keys_in[slot_of(i, back)];
  let pair = (i / (2u * w)) * 2u * w;
  var own = pair;
  var lo = pair + w;
  var hi = min(pair + 2u * w, m);
  if (i - pair >= w) {
    own = pair + w;
    lo = pair;
    hi = min(pair + w, m);
  }
  // The number of keys of the other run drawn before this one (a prefix of the sorted run).
  var first = lo;
  var last = max(hi, lo);
  while (first < last) {
    let mid = (first + last) / 2u;
    if (before(keys_in[slot_of(mid, back)], key)) {
      first = mid + 1u;
    } else {
      last = mid;
    }
  }
  let destination = pair + (i - own) + (first - lo);
  let slot = slot_of(destination, back);
  keys_out[slot] = key;
  if (2u * w >= m) {
    draw_order[slot] = key.index;
  }
}
