// The ground's detail materials and its life in the wind, for the terrain shader: bind group 2 (the
// detail pictures and the world's `DetailWorld`), which two materials a painted colour shows, the
// grain and slope a material adds, the far land's own surface on metal and moon worlds, how plain a
// pixel of art is, the world's broad look over open ground, the walls' material, and the grass, sand
// and snow moving in the wind. Follows the material tables (MATERIAL_*), written from the CPU's.

struct DetailWorld {
  weights: array<vec4<f32>, 3>,
  flags: vec4<f32>,
  look: array<vec4<f32>, 5>,
}

@group(2) @binding(0) var detail_maps: texture_2d_array<f32>;
@group(2) @binding(1) var detail_sampler: sampler;
@group(2) @binding(2) var<uniform> detail_world: DetailWorld;

const SAND: u32 = 0u;
const SOIL: u32 = 1u;
const GRASS: u32 = 2u;
const GRAVEL: u32 = 4u;
const SNOW: u32 = 5u;
const ICE: u32 = 6u;
const VOLCANIC: u32 = 7u;
const METAL: u32 = 8u;
const REGOLITH: u32 = 9u;

// The second, larger copy of a material's picture is turned by this.
const DETAIL_TURN = mat2x2<f32>(vec2<f32>(0.8, -0.6), vec2<f32>(0.6, 0.8));

struct GroundMaterial {
  a: u32,
  b: u32,
  mix_b: f32,
  sure: f32,
}

struct FarSurface {
  shade: f32,
  slope: vec2<f32>,
}

fn detail_weight(i: u32) -> f32 {
  return detail_world.weights[i / 4u][i % 4u];
}

// The best and second of ten weighted scores (the lower index wins ties) and how they blend.
fn pick_materials(scores: array<f32, 10>) -> GroundMaterial {
  var w = scores;
  var best = 0.0;
  var second = 0.0;
  var m = GroundMaterial(0u, 0u, 0.0, 0.0);
  for (var i = 0u; i < 10u; i = i + 1u) {
    if (w[i] > best) {
      second = best;
      m.b = m.a;
      best = w[i];
      m.a = i;
    } else if (w[i] > second) {
      second = w[i];
      m.b = i;
    }
  }
  let b3 = best * best * best;
  let s3 = second * second * second;
  m.mix_b = s3 / max(b3 + s3, 0.000001);
  m.sure = smoothstep(0.08, 0.35, best);
  return m;
}

// The materials a painted colour c (linear, averaged over a few art pixels) shows on ground of
// steepness `steep` (1 - the normal's y).
fn ground_material(c: vec3<f32>, steep: f32) -> GroundMaterial {
  let s = sqrt(max(c, vec3<f32>(0.0)));
  let l = dot(s, vec3<f32>(0.2126, 0.7152, 0.0722));
  let hi = max(max(s.r, s.g), s.b);
  let lo = min(min(s.r, s.g), s.b);
  let sat = (hi - lo) / max(hi, 0.001);
  let warm = s.r - s.b;
  let green = s.g - max(s.r, s.b);
  let blue = s.b - s.r;
  var w: array<f32, 10>;
  w[0] = smoothstep(0.02, 0.12, warm) * smoothstep(0.4, 0.58, l) * (1.0 - smoothstep(0.02, 0.08, green));
  w[1] = smoothstep(0.0, 0.08, warm) * smoothstep(0.1, 0.22, l) * (1.0 - smoothstep(0.42, 0.58, l)) *
         (1.0 - smoothstep(0.03, 0.1, green));
  w[2] = smoothstep(0.01, 0.07, green);
  w[3] = (1.0 - smoothstep(0.1, 0.3, sat)) * 0.6 + smoothstep(0.3, 0.6, steep);
  w[4] = (1.0 - smoothstep(0.2, 0.4, sat)) * 0.55;
  w[5] = smoothstep(0.68, 0.85, l) * (1.0 - smoothstep(0.15, 0.3, sat));
  w[6] = smoothstep(0.02, 0.1, blue) * smoothstep(0.45, 0.7, l);
  w[7] = 1.0 - smoothstep(0.15, 0.35, l);
  w[8] = 1.0 - smoothstep(0.15, 0.35, sat);
  w[9] = 1.0 - smoothstep(0.12, 0.3, sat);
  // The world's ground is evidence too.
  w[0] = max(w[0], smoothstep(1.1, 1.4, detail_weight(SAND)) * smoothstep(0.32, 0.6, l) * 0.48);
  w[5] = max(w[5], smoothstep(1.0, 1.5, detail_weight(SNOW)) * (1.0 - smoothstep(0.16, 0.45, sat)) *
                       smoothstep(0.28, 0.6, l) * 0.56);
  w[7] = max(w[7], smoothstep(1.0, 1.5, detail_weight(VOLCANIC)) * (1.0 - smoothstep(0.45, 0.7, l)) * 0.58);
  w[8] = max(w[8], select(0.0, 0.75, detail_world.flags.x > 0.5));
  w[9] = max(w[9], smoothstep(1.0, 1.6, detail_weight(REGOLITH)) * 0.62);
  for (var i = 0u; i < 10u; i = i + 1u) {
    w[i] = w[i] * detail_weight(i);
  }
  var m = pick_materials(w);
  if (detail_weight(VOLCANIC) > 0.0) {
    // Molten rock takes no material.
    m.sure = m.sure * (1.0 - smoothstep(0.7, 0.85, l) * smoothstep(0.3, 0.45, sat));
  }
  return m;
}

fn detail_texel(m: u32, uv: vec2<f32>, dx: vec2<f32>, dy: vec2<f32>) -> vec4<f32> {
  return textureSampleGrad(detail_maps, detail_sampler, uv, i32(m), dx, dy);
}

// A detail texel's slope per world unit for a picture repeating every `tile` units.
fn detail_slope(t: vec4<f32>, tile: f32, relief: f32) -> vec2<f32> {
  return (t.gb * 255.0 - 128.0) / 127.0 * (512.0 / (6.0 * tile)) * relief;
}

// Material m at xz (changing by dx, dy a screen pixel): (brightness -1..1, slope x, slope z, height).
fn material_detail(m: u32, xz: vec2<f32>, dx: vec2<f32>, dy: vec2<f32>) -> vec4<f32> {
  var tiles = MATERIAL_TILE;
  var reliefs = MATERIAL_RELIEF;
  let tile = tiles[m];
  let relief = reliefs[m];
  let t = detail_texel(m, xz / tile, dx / tile, dy / tile);
  var turn = DETAIL_TURN;
  var big = 3.3 * tile;
  if (m == SAND) {
    // Sand's ripples keep the wind's direction.
    turn = mat2x2<f32>(vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0));
    big = 1.13 * tile;
  }
  let t2 = detail_texel(m, turn * xz / big + vec2<f32>(0.37, 0.71), turn * dx / big, turn * dy / big);
  var bright = mix(t.r, t2.r, 0.35) * 2.0 - 1.0;
  var slope = detail_slope(t, tile, relief);
  var height = t.a;
  if (m == SAND) {
    let lanes = noise_at(array<vec2<f32>, 4>(xz / 47.0, xz / 19.0 + vec2<f32>(3.1, 7.3), xz / 130.0 + vec2<f32>(5.3, 1.7),
                                             xz / 53.0 + vec2<f32>(7.7, 1.9)), 4u);
    let swap = smoothstep(-0.12, 0.12, lanes.x + 0.5 * lanes.y);
    let slope2 = detail_slope(t2, big, relief);
    let lie = mix(0.4, 1.0, smoothstep(-0.2, 0.15, lanes.z + 0.5 * lanes.w));
    let fine = 1.0 - smoothstep(0.15, 0.4, min(length(dx), length(dy)));
    bright = (mix(t.r, t2.r, swap) * 2.0 - 1.0) * mix(0.6, 1.0, lie) * mix(0.5, 1.0, fine);
    slope = mix(slope, slope2, swap) * lie * fine;
    height = mix(t.a, t2.a, swap);
  } else if (m == GRASS) {
    let turf = saturate(frame.ao.w);
    let growth = mix(0.45, 0.9, smoothstep(-0.35, 0.4, noise(xz / 26.0)));
    bright = mix(bright, (mix(t.r, t2.r, 0.45) * 2.0 - 1.0) * 0.85, turf);
    let broad = transpose(turn) * detail_slope(t2, big, relief);
    slope = mix(slope, (slope * 0.28 + broad * 0.3) * growth, turf);
  }
  let rho = max(length(dx), length(dy));
  let keep = 1.0 - smoothstep(tile / 48.0, tile / 10.0, rho);
  slope = slope * min(1.0, 0.9 / max(length(slope), 0.0001));
  return vec4<f32>(bright, slope * keep, (0.5 - height) * keep);
}

// ---- The far land's own surface ----

fn cell_hash(c: vec2<f32>) -> f32 {
  let i = bitcast<vec2<u32>>(vec2<i32>(c));
  return f32(hash_u32((i.x * 1597334677u) ^ hash_u32(i.y + 2654435769u))) / 4294967295.0;
}

// City blocks of `size` units: (height 0..1, shade).
fn plating_at(xz: vec2<f32>, size: f32, edge_w: f32) -> vec2<f32> {
  let q = xz / size;
  let c = floor(q);
  var f = q - c;
  let h = cell_hash(c);
  let split = cell_hash(c + vec2<f32>(37.0, 11.0));
  var part = 0.0;
  if (split > 0.55) {
    // A block split in two by a lane.
    if (split > 0.78) {
      part = floor(2.0 * f.x);
      f.x = fract(2.0 * f.x);
    } else {
      part = floor(2.0 * f.y);
      f.y = fract(2.0 * f.y);
    }
  }
  let street = mix(0.07, 0.15, fract(split * 7.31));
  let edge = min(min(f.x, f.y), min(1.0 - f.x, 1.0 - f.y)) - street;
  let block = smoothstep(-edge_w, edge_w, edge);
  let own = cell_hash(c + vec2<f32>(part * 53.0 + 5.0, 17.0));
  return vec2<f32>(block * mix(0.15, 1.0, h), mix(0.74, mix(0.86, 1.14, own), block));
}

fn far_plating(xz: vec2<f32>, footprint: f32) -> FarSurface {
  let size = 210.0;
  let k = 1.0 - smoothstep(size * 0.06, size * 0.22, footprint);
  let district = 1.0 + 0.12 * (cell_hash(floor(xz / 840.0) + vec2<f32>(91.0, 7.0)) - 0.5);
  if (k <= 0.0) {
    return FarSurface(district * 0.95, vec2<f32>(0.0));
  }
  let e = max(footprint, 4.0);
  let edge_w = 0.5 * e / size;
  let gx = plating_at(xz + vec2<f32>(e, 0.0), size, edge_w).x - plating_at(xz - vec2<f32>(e, 0.0), size, edge_w).x;
  let gz = plating_at(xz + vec2<f32>(0.0, e), size, edge_w).x - plating_at(xz - vec2<f32>(0.0, e), size, edge_w).x;
  let here = plating_at(xz, size, edge_w);
  return FarSurface(district * mix(0.95, here.y, k), vec2<f32>(gx, gz) * 40.0 / (2.0 * e) * k);
}

fn crater_field(xz: vec2<f32>, dx: vec2<f32>, dy: vec2<f32>, tile: f32, turn: mat2x2<f32>, offset: vec2<f32>) -> FarSurface {
  var tiles = MATERIAL_TILE;
  var reliefs = MATERIAL_RELIEF;
  let t = detail_texel(REGOLITH, turn * xz / tile + offset, turn * dx / tile, turn * dy / tile);
  let slope = transpose(turn) * detail_slope(t, tiles[REGOLITH], reliefs[REGOLITH]);
  return FarSurface(1.0 + (2.0 * t.r - 1.0) * 0.3, slope);
}

fn far_craters(xz: vec2<f32>, dx: vec2<f32>, dy: vec2<f32>) -> FarSurface {
  let a = crater_field(xz, dx, dy, 1100.0, mat2x2<f32>(vec2<f32>(1.0, 0.0), vec2<f32>(0.0, 1.0)), vec2<f32>(0.0));
  let b = crater_field(xz, dx, dy, 4300.0, DETAIL_TURN, vec2<f32>(0.31, 0.67));
  return FarSurface(a.shade * b.shade, a.slope + b.slope);
}

// The far land's surface: plating on metal worlds, craters on moons, else plain.
fn far_surface(xz: vec2<f32>, dx: vec2<f32>, dy: vec2<f32>) -> FarSurface {
  if (detail_weight(METAL) >= 1.5) {
    return far_plating(xz, max(length(dx), length(dy)));
  }
  if (detail_weight(REGOLITH) >= 1.5) {
    return far_craters(xz, dx, dy);
  }
  return FarSurface(1.0, vec2<f32>(0.0));
}

// ---- Plain ground and the broad look ----

// 1 where art pixel a shows the map's plain ground, 0 on a feature painted over it.
fn plain_ground(a: vec2<f32>) -> f32 {
  let count = min(plain_tiles.count.x, 16u);
  if (count == 0u) {
    return 0.0;
  }
  let s = sqrt(max(art_sample(a, 5.0, 0.0), vec3<f32>(0.0)));
  var d = 1e9;
  for (var k = 0u; k < count; k = k + 1u) {
    d = min(d, distance(s, plain_tiles.tiles[k].rgb));
  }
  return 1.0 - smoothstep(0.025, 0.07, d);
}

fn toward_look(c: vec3<f32>, tone: vec4<f32>, k: f32) -> vec3<f32> {
  return mix(c, c * tone.rgb * tone.a, k);
}

// The world's broad look over open ground colour c at xz.
fn macro_ground(c: vec3<f32>, xz: vec2<f32>, footprint: f32, beyond: f32) -> vec3<f32> {
  let g = detail_world.look[4];
  let strength = detail_world.look[3];
  let patch_size = max(g.z, 1.0);
  let region_size = max(g.w, 1.0);
  let uv = (xz / 16.0 + 0.5) / vec2<f32>(max(params.cells, vec2<u32>(1u)));
  let fade = 1.0 - smoothstep(0.0, 128.0, beyond);
  let fine_h = textureSampleLevel(heightmap, linear_clamp, uv, 1.0);
  let hollow = clamp((textureSampleLevel(heightmap, linear_clamp, uv, 4.0).r - fine_h.r) * 255.0 / 10.0, -1.0, 1.0) * fade;
  let shore = smoothstep(0.02, 0.35, textureSampleLevel(heightmap, linear_clamp, uv, 3.5).g) * (1.0 - fine_h.g) * fade;
  let zero = vec2<f32>(0.0);
  let region = noise_sum(array<vec2<f32>, 8>(xz / region_size, xz / (0.45 * region_size) + vec2<f32>(3.7, 1.3), zero,
                                             zero, zero, zero, zero, zero),
                         array<f32, 8>(1.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0), 2u, 0.0);
  let wq = xz / (1.6 * patch_size);
  let warp = noise_at(array<vec2<f32>, 4>(wq + vec2<f32>(5.1, 2.2), wq + vec2<f32>(-3.3, 8.4), zero, zero), 2u).xy * 0.6 *
             patch_size;
  let fine = 1.0 - smoothstep(0.03 * patch_size, 0.1 * patch_size, footprint);
  let p = xz + warp;
  let patches = noise_sum(array<vec2<f32>, 8>(p / patch_size, p / (0.35 * patch_size) + vec2<f32>(1.9, -4.6), zero, zero,
                                              zero, zero, zero, zero),
                          array<f32, 8>(1.0, 0.45 * fine, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0), 2u, 0.0);
  var dry = smoothstep(-0.05, 0.4, patches + 0.6 * region - 0.4 * hollow);
  var dark = smoothstep(-0.02, 0.4, -patches - 0.4 * region + 0.7 * hollow);
  if (strength.w > 0.5) {
    // Flows.
    let ridge = 1.0 - 2.2 * abs(noise((xz - warp) / (2.2 * patch_size) + vec2<f32>(-7.7, 2.9)));
    dark = smoothstep(0.55, 0.95, ridge + 0.12 * hollow + 0.08 * region);
    dry = dry * (1.0 - dark);
  }
  var o = toward_look(c, detail_world.look[0], dry * strength.x);
  o = toward_look(o, detail_world.look[1], dark * strength.y);
  o = toward_look(o, detail_world.look[2], shore * (1.0 - 0.5 * dark) * strength.z);
  return o * (1.0 + g.y * (0.6 * region + 0.4 * patches));
}

// What walls are made of on this world.
fn wall_material() -> u32 {
  if (detail_world.flags.x > 0.5) {
    return METAL;
  }
  if (detail_weight(VOLCANIC) >= 1.0) {
    return VOLCANIC;
  }
  if (detail_weight(REGOLITH) >= 1.0) {
    return REGOLITH;
  }
  return 3u;
}

// ---- The ground in the wind ----

struct LifeFields {
  a: vec4<f32>,
  b: vec4<f32>,
}

struct Life {
  shade: f32,
  tone: vec3<f32>,
  cover: f32,
  tilt: vec2<f32>,
}

struct Heading {
  a: vec2<f32>,
  b: vec2<f32>,
  turned: f32,
}

const HEADINGS = array<vec2<f32>, 16>(
  vec2<f32>(1.0, 0.0), vec2<f32>(0.9238795, 0.3826834), vec2<f32>(0.7071068, 0.7071068), vec2<f32>(0.3826834, 0.9238795),
  vec2<f32>(0.0, 1.0), vec2<f32>(-0.3826834, 0.9238795), vec2<f32>(-0.7071068, 0.7071068), vec2<f32>(-0.9238795, 0.3826834),
  vec2<f32>(-1.0, 0.0), vec2<f32>(-0.9238795, -0.3826834), vec2<f32>(-0.7071068, -0.7071068), vec2<f32>(-0.3826834, -0.9238795),
  vec2<f32>(0.0, -1.0), vec2<f32>(0.3826834, -0.9238795), vec2<f32>(0.7071068, -0.7071068), vec2<f32>(0.9238795, -0.3826834));

const PAW_SIZE: f32 = 110.0;
const PAW_CARRY: f32 = 70.0;

// The slow fields of the ground's life, per vertex; zero while the ground does not move.
fn life_fields(xz: vec2<f32>) -> LifeFields {
  var f = LifeFields(vec4<f32>(0.0), vec4<f32>(0.0));
  if (frame.rain.z <= 0.0) {
    return f;
  }
  let d = frame.drift.xy;
  f.a.x = gust_noise((xz - d * GUST_CARRY) / GUST_SIZE);
  f.a.y = gust_noise((xz - d * 0.6 * GUST_CARRY) / 190.0 + vec2<f32>(8.2, 1.4));
  f.a.w = gust_noise(xz / 260.0 + vec2<f32>(6.1, 2.3));
  f.b.x = gust_noise((xz - d * GUST_CARRY) / (0.6 * GUST_SIZE) + vec2<f32>(11.0, 3.0));
  f.b.y = gust_noise((xz - d * 0.35 * GUST_CARRY) / 170.0 + vec2<f32>(5.0, 9.0));
  f.b.z = gust_noise((xz - d * GUST_CARRY) / (0.7 * GUST_SIZE) + vec2<f32>(4.0, 13.0));
  f.b.w = gust_noise((xz - d * 0.4 * GUST_CARRY) / 210.0 + vec2<f32>(2.0, 6.0));
  return f;
}

// The two fixed headings the wind lies between, and how far its turn has rolled through this place.
fn wind_heading(mark: f32) -> Heading {
  let w = frame.wind.xy;
  let turns = atan2(w.y, w.x) * 16.0 / TAU;
  // A wind along a heading whose angle rounds a hair under it still lies along that heading.
  let base = floor(turns + 0.0001);
  let k = u32(((i32(base) % 16) + 16) % 16);
  let here = 0.12 + 0.76 * smoothstep(0.15, 0.85, mark);
  var headings = HEADINGS;
  return Heading(headings[k], headings[(k + 1u) % 16u], smoothstep(here - 0.1, here + 0.1, turns - base));
}

fn strand_field(at: vec2<f32>, d: vec2<f32>, width: f32, len: f32, seed: vec2<f32>) -> f32 {
  let uv = vec2<f32>(dot(at, d) / len, dot(at, vec2<f32>(-d.y, d.x)) / width) + seed;
  let v = smoothstep(0.5, 0.92, gust_noise(uv));
  return v * v;
}

fn strands(xz: vec2<f32>, h: Heading, width: f32, len: f32, carry: f32, seed: vec2<f32>) -> f32 {
  let at = xz - frame.drift.xy * carry;
  var dirs = array<vec2<f32>, 2>(h.a, h.b);
  var shares = array<f32, 2>(1.0 - h.turned, h.turned);
  var sum = 0.0;
  for (var k = 0u; k < 2u; k = k + 1u) {
    if (shares[k] > 0.0) {
      sum = sum + shares[k] * strand_field(at, dirs[k], width, len, seed);
    }
  }
  return sum;
}

fn still_ground() -> Life {
  return Life(1.0, vec3<f32>(1.0), 0.0, vec2<f32>(0.0));
}

fn no_life() -> Life {
  return Life(1.0, vec3<f32>(0.0), 0.0, vec2<f32>(0.0));
}

fn grass_life(xz: vec2<f32>, f: LifeFields, footprint: f32, wind: f32) -> Life {
  let swell = smoothstep(0.25, 0.85, f.a.x);
  let packets = 0.3 + 0.7 * smoothstep(0.3, 0.75, f.a.y);
  let d = frame.drift.xy;
  let r1 = mat2x2<f32>(vec2<f32>(0.878, 0.479), vec2<f32>(-0.479, 0.878));
  let r2 = mat2x2<f32>(vec2<f32>(0.358, -0.934), vec2<f32>(0.934, 0.358));
  let broad = r1 * (xz - d * PAW_CARRY) / PAW_SIZE;
  let fine = r2 * (xz - d * 1.35 * PAW_CARRY) / (0.45 * PAW_SIZE);
  let n = 0.65 * noise(broad) + 0.35 * noise(fine + vec2<f32>(7.3, 2.9));
  let paw = smoothstep(0.08, 0.3, n) * packets * (1.0 - smoothstep(12.0, 24.0, footprint));
  let k = 0.5 + 0.5 * min(wind, 1.0);
  return Life(1.0 + k * (0.035 * paw * (0.4 + 0.6 * swell) + 0.012 * (swell - 0.5)), vec3<f32>(1.05, 1.05, 0.9),
              0.3 * k * paw * swell, vec2<f32>(0.0));
}

// The blown grains' strands: long and short sets, each (width, length, carry, seed).
fn blown_strands(xz: vec2<f32>, h: Heading, sets: array<vec4<f32>, 2>, seeds: array<vec2<f32>, 2>) -> f32 {
  var s = sets;
  var p = seeds;
  var found = array<f32, 2>(0.0, 0.0);
  for (var k = 0u; k < 2u; k = k + 1u) {
    found[k] = strands(xz, h, s[k].x, s[k].y, s[k].z * GUST_CARRY, p[k]);
  }
  return max(found[0], 0.6 * found[1]);
}

fn sand_life(xz: vec2<f32>, h: Heading, f: LifeFields, footprint: f32, wind: f32) -> Life {
  let gust = smoothstep(0.25, 0.7, f.b.x);
  if (gust <= 0.0) {
    return still_ground();
  }
  let dry = 1.0 - frame.rain.x;
  let thin = 1.0 - smoothstep(0.2, 0.65, footprint / 5.0);
  var strand = 0.0;
  if (thin > 0.0) {
    strand = blown_strands(xz, h, array<vec4<f32>, 2>(vec4<f32>(5.0, 130.0, 0.85, 0.0), vec4<f32>(9.0, 60.0, 1.3, 0.0)),
                           array<vec2<f32>, 2>(vec2<f32>(2.7, 8.1), vec2<f32>(6.3, 1.9))) * gust * thin * (0.6 + 0.4 * wind);
  }
  let veil = smoothstep(0.45, 0.85, f.b.y) * gust * (1.0 - smoothstep(30.0, 60.0, footprint)) * wind;
  return Life(1.0, vec3<f32>(1.6, 1.48, 1.2), 0.15 * saturate(1.5 * strand + 0.45 * veil) * dry, vec2<f32>(0.0));
}

fn snow_life(xz: vec2<f32>, h: Heading, f: LifeFields, footprint: f32, wind: f32) -> Life {
  let gust = smoothstep(0.25, 0.7, f.b.z);
  if (gust <= 0.0) {
    return still_ground();
  }
  let dry = 1.0 - frame.rain.x;
  let thin = 1.0 - smoothstep(0.4, 1.1, footprint / 7.0);
  var strand = 0.0;
  if (thin > 0.0) {
    strand = blown_strands(xz, h, array<vec4<f32>, 2>(vec4<f32>(7.0, 240.0, 0.7, 0.0), vec4<f32>(12.0, 110.0, 1.1, 0.0)),
                           array<vec2<f32>, 2>(vec2<f32>(8.3, 1.1), vec2<f32>(1.7, 5.9))) * gust * thin * (0.6 + 0.4 * wind);
  }
  let veil = smoothstep(0.4, 0.85, f.b.w) * gust * (1.0 - smoothstep(30.0, 60.0, footprint)) * wind;
  return Life(1.0 - 0.06 * gust * min(wind, 1.0) * dry, vec3<f32>(1.35, 1.4, 1.5), saturate(1.7 * strand + 0.5 * veil) * dry,
              vec2<f32>(0.0));
}

fn add_life(sum: Life, life: Life, share: f32) -> Life {
  var s = sum;
  s.shade = s.shade + share * (life.shade - 1.0);
  s.tone = s.tone + share * life.cover * life.tone;
  s.cover = s.cover + share * life.cover;
  s.tilt = s.tilt + share * life.tilt;
  return s;
}

fn total_life(sum: Life) -> Life {
  var s = sum;
  s.tone = select(vec3<f32>(1.0), s.tone / max(s.cover, 0.0001), s.cover > 0.0001);
  return s;
}

// The share material i has in a two-material guess.
fn material_share(gm: GroundMaterial, i: u32) -> f32 {
  return select(0.0, 1.0 - gm.mix_b, gm.a == i) + select(0.0, gm.mix_b, gm.b == i);
}

// The grass, sand and snow of the materials `gm` (guessed from the colour `seen`) in the wind.
fn ground_life(xz: vec2<f32>, f: LifeFields, footprint: f32, seen: vec3<f32>, gm: GroundMaterial) -> Life {
  let wind = clamp(length(frame.wind.xy) / 0.8, 0.35, 1.3);
  let h = wind_heading(f.a.w);
  let t = sqrt(max(seen, vec3<f32>(0.0)));
  let green = smoothstep(-0.01, 0.04, t.g - max(t.r, t.b));
  let grass = material_share(gm, GRASS) + green * material_share(gm, SOIL);
  let sand = material_share(gm, SAND);
  let snow = material_share(gm, SNOW);
  var sum = no_life();
  if (grass > 0.01) {
    sum = add_life(sum, grass_life(xz, f, footprint, wind), grass);
  }
  if (sand > 0.01) {
    sum = add_life(sum, sand_life(xz, h, f, footprint, wind), sand);
  }
  if (snow > 0.01) {
    sum = add_life(sum, snow_life(xz, h, f, footprint, wind), snow);
  }
  return total_life(sum);
}
