// The particle simulation: "cs_emit" turns this frame's bursts into particles appended to the
// simulated list, "cs_plan" sizes the simulation, "cs_simulate" ages and moves every particle and
// packs the survivors into the other list (additive ones from its front, alpha-blended ones from its
// back), "cs_finalize" writes the draw and sort arguments and the pool's statistics. Follows
// noise.wgsl and particle_common.wgsl.

// One burst (128 bytes); the layout the CPU packs.
struct Burst {
  pos: vec4<f32>,
  dir: vec4<f32>,
  vel: vec4<f32>,
  speed_life: vec4<f32>,
  size_phys: vec4<f32>,
  color: vec4<f32>,
  info: vec4<u32>,
  extra: vec4<f32>,
}

// The pool's bookkeeping (sixteen words).
struct Counters {
  emitted: atomic<u32>,
  free: u32,
  pressure: f32,
  live: u32,
  last_emitted: u32,
  covered: atomic<u32>,
  pad0: u32,
  pad1: u32,
  front: array<atomic<u32>, 2>,
  back: array<atomic<u32>, 2>,
  total: array<atomic<u32>, 2>,
  pad2: u32,
  pad3: u32,
}

// The GPU-written dispatch and draw arguments (320 bytes).
struct Indirect {
  dispatch: vec4<u32>,
  additive: array<u32, 8>,
  alpha: array<u32, 8>,
  sorting: array<vec4<u32>, 15>,
}

@group(0) @binding(0) var<uniform> params: ParticleParams;
@group(0) @binding(1) var<storage, read_write> particles_in: array<Particle>;
@group(0) @binding(2) var<storage, read_write> particles_out: array<Particle>;
@group(0) @binding(3) var<storage, read_write> counters: Counters;
@group(0) @binding(4) var<storage, read> bursts: array<Burst>;
@group(0) @binding(5) var heights: texture_2d<f32>;
@group(0) @binding(6) var ground_colors: texture_2d<f32>;
@group(0) @binding(7) var linear_clamp: sampler;
@group(0) @binding(8) var<storage, read_write> indirect: Indirect;

const PARTICLE_TAU: f32 = 6.2831853;

// ---- Random streams ----

fn rand(state: ptr<function, u32>) -> f32 {
  *state = hash_u32(*state);
  return f32(*state >> 8u) / 16777216.0;
}

fn rand_unit(state: ptr<function, u32>) -> vec3<f32> {
  let z = 2.0 * rand(state) - 1.0;
  let a = rand(state) * PARTICLE_TAU;
  let r = sqrt(max(1.0 - z * z, 0.0));
  return vec3<f32>(r * cos(a), z, r * sin(a));
}

fn rand_cone(state: ptr<function, u32>, axis: vec3<f32>, cos_max: f32) -> vec3<f32> {
  let c = mix(1.0, cos_max, rand(state));
  let s = sqrt(max(1.0 - c * c, 0.0));
  let a = rand(state) * PARTICLE_TAU;
  var side = vec3<f32>(1.0, 0.0, 0.0);
  if (abs(axis.x) > 0.7) {
    side = vec3<f32>(0.0, 0.0, 1.0);
  }
  let u = normalize(cross(axis, side));
  let v = cross(axis, u);
  return axis * c + (u * cos(a) + v * sin(a)) * s;
}

// ---- The ground ----

fn ground_at(xz: vec2<f32>) -> f32 {
  let size = vec2<f32>(textureDimensions(heights, 0));
  let uv = (xz / 16.0 + 0.5) / size;
  return textureSampleLevel(heights, linear_clamp, uv, 0.0).r * 255.0;
}

fn ground_normal(xz: vec2<f32>) -> vec3<f32> {
  let e = 8.0;
  let dx = ground_at(xz + vec2<f32>(e, 0.0)) - ground_at(xz - vec2<f32>(e, 0.0));
  let dz = ground_at(xz + vec2<f32>(0.0, e)) - ground_at(xz - vec2<f32>(0.0, e));
  return normalize(vec3<f32>(-dx, 2.0 * e, -dz));
}

// The map art's colour where it shows ground point (x, h, z).
fn painted_at(xz: vec2<f32>, h: f32) -> vec3<f32> {
  let size = vec2<f32>(textureDimensions(ground_colors, 0));
  let art = vec2<f32>(xz.x, xz.y - h * 0.5);
  return textureSampleLevel(ground_colors, linear_clamp, art / (32.0 * size), 0.0).rgb;
}

// ---- Emission ----

@compute @workgroup_size(64)
fn cs_emit(@builtin(global_invocation_id) id: vec3<u32>) {
  let g = id.x;
  let wanted = params.counts.y;
  if (g >= wanted) {
    return;
  }
  let capacity = params.counts.x;
  let list = params.state.x & 1u;
  // The burst: the last whose first index is not above g.
  var lo = 0u;
  var hi = max(params.counts.z, 1u) - 1u;
  while (lo < hi) {
    let mid = (lo + hi + 1u) / 2u;
    if (bursts[mid].info.x <= g) {
      lo = mid;
    } else {
      hi = mid - 1u;
    }
  }
  let b = bursts[lo];

  var state = hash_u32(g ^ params.counts.w);
  let free = f32(counters.free);
  let keep = min(free / (0.5 * f32(capacity)), free / f32(max(wanted, 1u)));
  if (rand(&state) >= keep) {
    return;
  }
  if (atomicAdd(&counters.total[list], 1u) >= capacity) {
    return;
  }
  let kind = b.info.z & 255u;
  let flags = (b.info.z >> 8u) & 255u;

  let squash = b.vel.w;
  let out = rand_unit(&state);
  var offset = out * b.pos.w * pow(rand(&state), 1.0 / 3.0);
  offset.y = offset.y * squash;
  var pos = b.pos.xyz + offset;

  var axis = b.dir.xyz;
  if (dot(axis, axis) < 0.00000001) {
    axis = vec3<f32>(out.x, out.y * squash, out.z);
    if (dot(axis, axis) <= 0.000001) {
      axis = vec3<f32>(0.0, 1.0, 0.0);
    }
  }
  let dir = rand_cone(&state, normalize(axis), b.dir.w);
  let vel = dir * mix(b.speed_life.x, b.speed_life.y, rand(&state)) + b.vel.xyz;
  let life = max(mix(b.speed_life.z, b.speed_life.w, rand(&state)), 0.02);
  let delay = b.extra.y + b.extra.x * rand(&state);

  var colour = b.color.rgb;
  let ground = ground_at(pos.xz);
  if ((flags & EMIT_GROUND_COLOR) != 0u) {
    let painted = painted_at(pos.xz, ground);
    let grey = mix(painted, vec3<f32>(dot(painted, vec3<f32>(0.2126, 0.7152, 0.0722))), 0.35);
    colour = colour * mix(grey, vec3<f32>(0.42), 0.3);
  }
  if ((flags & FLAG_COLLIDE) != 0u) {
    pos.y = max(pos.y, max(ground, params.step.z) + 0.5);
  }
  var opacity = 1.0;
  var brightness = b.color.a;
  if (!kind_additive(kind)) {
    opacity = clamp(b.color.a, 0.0, 1.0);
    brightness = 1.0;
  }

  var p: Particle;
  p.pos = pos;
  p.age = -delay;
  p.vel = vel;
  p.life = life;
  p.data.x = pack2x16float(b.size_phys.xy);
  p.data.y = pack2x16float(b.size_phys.zw);
  p.data.z = pack4x8unorm(vec4<f32>(clamp(colour, vec3<f32>(0.0), vec3<f32>(1.0)), opacity));
  p.data.w = kind + ((flags & (FLAG_COLLIDE | FLAG_COLD | FLAG_SPECK)) << 4u) + ((hash_u32(state) & 255u) << 8u) +
             (pack2x16float(vec2<f32>(brightness, 0.0)) << 16u);
  p.look = vec4<u32>(b.info.w, select(0u, LOOK_END_COLOR, (flags & EMIT_END_COLOR) != 0u), 0u, 0u);
  if (kind_additive(kind)) {
    particles_in[atomicAdd(&counters.front[list], 1u)] = p;
  } else {
    particles_in[capacity - 1u - atomicAdd(&counters.back[list], 1u)] = p;
  }
  atomicAdd(&counters.emitted, 1u);
}

// ---- Planning ----

@compute @workgroup_size(1)
fn cs_plan() {
  let list = params.state.x & 1u;
  let other = 1u - list;
  let n = atomicLoad(&counters.front[list]) + atomicLoad(&counters.back[list]);
  indirect.dispatch = vec4<u32>((n + 63u) / 64u, 1u, 1u, 0u);
  atomicStore(&counters.front[other], 0u);
  atomicStore(&counters.back[other], 0u);
  atomicStore(&counters.total[other], 0u);
  atomicStore(&counters.covered, 0u);
}

// ---- Motion ----

fn swirl_strength(kind: u32) -> f32 {
  switch (kind) {
    case 1u: { return 70.0; }
    case 3u: { return 45.0; }
    case 5u: { return 18.0; }
    case 4u: { return 10.0; }
    default: { return 0.0; }
  }
}

fn windiness(kind: u32) -> f32 {
  switch (kind) {
    case 6u: { return 0.0; }
    case 0u, 7u, 9u: { return 0.25; }
    case 8u: { return 0.4; }
    default: { return 1.0; }
  }
}

// One particle's motion over a time step dt.
fn integrate(p_in: Particle, dt: f32) -> Particle {
  var p = p_in;
  var flags = particle_flags(p);
  if ((flags & FLAG_RESTING) != 0u) {
    return p;
  }
  let kind = particle_kind(p);
  let physics = unpack2x16float(p.data.y);
  var v = p.vel;
  v.y = v.y - physics.x * dt;
  let strength = swirl_strength(kind);
  if (strength > 0.0) {
    let n = noise_d(p.pos.xz * 0.025 + vec2<f32>(f32(particle_seed(p)) * 0.013, params.step.y * 0.21)).yz;
    v = v + vec3<f32>(n.y, 0.0, -n.x) * strength * dt;
  }
  let air = vec3<f32>(params.wind.x, 0.0, params.wind.y) * windiness(kind);
  v = air + (v - air) * exp(-physics.y * dt);
  p.pos = p.pos + v * dt;
  if ((flags & FLAG_COLLIDE) != 0u) {
    let ground = ground_at(p.pos.xz);
    let liquid = params.step.z;
    if (ground < liquid && p.pos.y < liquid) {
      if (kind == KIND_DUST || kind == KIND_SMOKE || kind == KIND_FIREBALL) {
        p.pos.y = liquid;
        v.y = max(v.y, 0.0);
      } else {
        p.age = p.life;
      }
    } else if (p.pos.y < ground) {
      p.pos.y = ground;
      if (kind == KIND_SPARK || kind == KIND_DIRT || kind == KIND_EMBER) {
        let n = ground_normal(p.pos.xz);
        let vn = dot(v, n);
        if (vn < 0.0) {
          let bounce = select(0.25, 0.45, kind == KIND_SPARK);
          v = (v - n * vn) * 0.7 - n * vn * bounce;
        }
        if (dot(v, v) < 144.0) {
          v = vec3<f32>(0.0);
          flags = flags | FLAG_RESTING;
        }
      } else if (kind == KIND_SPRAY) {
        p.age = p.life;
      } else {
        v.y = max(v.y, 0.0);
      }
    }
  }
  p.vel = v;
  p.data.w = (p.data.w & ~0xF0u) | (flags << 4u);
  return p;
}

// ---- Simulation and compaction ----

var<workgroup> side_count: array<atomic<u32>, 2>;
var<workgroup> side_base: array<u32, 2>;
var<workgroup> covering: atomic<u32>;

@compute @workgroup_size(64)
fn cs_simulate(@builtin(global_invocation_id) id: vec3<u32>, @builtin(local_invocation_index) local: u32) {
  let capacity = params.counts.x;
  let list = params.state.x & 1u;
  let other = 1u - list;
  if (local == 0u) {
    atomicStore(&side_count[0], 0u);
    atomicStore(&side_count[1], 0u);
    atomicStore(&covering, 0u);
  }
  workgroupBarrier();

  let front = atomicLoad(&counters.front[list]);
  let back = atomicLoad(&counters.back[list]);
  let i = id.x;
  var alive = false;
  var side = 0u;
  var slot = 0u;
  var p: Particle;
  if (i < front + back) {
    var at = i;
    if (i >= front) {
      at = capacity - 1u - (i - front);
    }
    p = particles_in[at];
    let dt = params.step.x;
    p.age = p.age + dt * (1.0 + 3.0 * counters.pressure);
    if (p.age >= 0.0 && dt > 0.0) {
      p = integrate(p, dt);
    }
    if (p.age < p.life) {
      alive = true;
      let kind = particle_kind(p);
      side = select(1u, 0u, kind_additive(kind));
      slot = atomicAdd(&side_count[side], 1u);
      if (kind == KIND_FIRE || kind == KIND_FIREBALL) {
        atomicAdd(&covering, 1u);
      }
    }
  }
  workgroupBarrier();
  if (local == 0u) {
    let fronts = atomicLoad(&side_count[0]);
    let backs = atomicLoad(&side_count[1]);
    side_base[0] = atomicAdd(&counters.front[other], fronts);
    side_base[1] = atomicAdd(&counters.back[other], backs);
    atomicAdd(&counters.total[other], fronts + backs);
    atomicAdd(&counters.covered, atomicLoad(&covering));
  }
  workgroupBarrier();
  if (alive) {
    if (side == 0u) {
      particles_out[side_base[0] + slot] = p;
    } else {
      particles_out[capacity - 1u - (side_base[1] + slot)] = p;
    }
  }
}

// ---- Arguments and statistics ----

@compute @workgroup_size(1)
fn cs_finalize() {
  let capacity = params.counts.x;
  let other = 1u - (params.state.x & 1u);
  let additive = atomicLoad(&counters.front[other]);
  let alpha = atomicLoad(&counters.back[other]);
  indirect.additive = array<u32, 8>(additive * 6u, 1u, 0u, 0u, 0u, 0u, 0u, 0u);
  indirect.alpha = array<u32, 8>(alpha * 6u, 1u, 0u, 0u, 0u, 0u, 0u, 0u);
  var sorted_additive = 0u;
  if (atomicLoad(&counters.covered) > 0u) {
    sorted_additive = additive;
  }
  let groups = (sorted_additive + 63u) / 64u + (alpha + 63u) / 64u;
  let largest = max(sorted_additive, alpha);
  for (var s = 0u; s < 15u; s = s + 1u) {
    var n = 0u;
    if (s == 0u || largest > (32u << s)) {
      n = groups;
    }
    indirect.sorting[s] = vec4<u32>(n, 1u, 1u, 0u);
  }
  let live = additive + alpha;
  counters.live = live;
  counters.free = capacity - min(live, capacity);
  counters.pressure = clamp((f32(live) / f32(max(capacity, 1u)) - 0.7) / 0.3, 0.0, 1.0);
  counters.last_emitted = atomicLoad(&counters.emitted);
  atomicStore(&counters.emitted, 0u);
}
