// The terrain's shared text, prepended to the terrain and water shaders after common.wgsl and the
// FAR_LAND line: the declarations of bind group 1 (the map's ground), the height lookups that agree
// with the mesh and the CPU, the exact trilinear sampling of the map picture rebuilt per pixel from
// the tile map and the tile atlas, the art a ground point shows, and the ground beyond the map
// (looked at only where FAR_LAND is true). Pure functions of their arguments, group 1 and the frame.

struct TerrainParams {
  cells: vec2<u32>,
  tiles: vec2<u32>,
  atlas_cols: u32,
  chunk_cells: u32,
  detail: f32,
  _pad: u32,
}

struct Surroundings {
  shape: array<vec4<f32>, 128>,
  light: array<vec4<f32>, 128>,
  dark: array<vec4<f32>, 128>,
  sea: array<vec4<f32>, 128>,
}

struct PlainTiles {
  tiles: array<vec4<f32>, 16>,
  count: vec4<u32>,
}

@group(1) @binding(0) var<uniform> params: TerrainParams;
@group(1) @binding(1) var heightmap: texture_2d<f32>;
@group(1) @binding(2) var tile_map: texture_2d<u32>;
@group(1) @binding(3) var tile_atlas: texture_2d<f32>;
@group(1) @binding(4) var tile_avg: texture_2d<f32>;
@group(1) @binding(5) var linear_clamp: sampler;
@group(1) @binding(6) var<uniform> surroundings: Surroundings;
@group(1) @binding(9) var<uniform> plain_tiles: PlainTiles;
@group(1) @binding(11) var terrain_ao: texture_2d<f32>;
@group(1) @binding(12) var map_overlay: texture_2d<f32>;

const AROUND: u32 = 128u;
const STRIP_TONE: f32 = 8.0;
const VOID_MARK: f32 = 1.5;
const FAR_FROM: f32 = 160.0;
const FAR_FULL: f32 = 700.0;

struct ArtBlock {
  first: vec2<u32>,
  s00: vec2<u32>,
  s10: vec2<u32>,
  s01: vec2<u32>,
  s11: vec2<u32>,
  lod: u32,
}

struct ShownArt {
  px: vec2<f32>,
  base: vec3<f32>,
  own: vec3<f32>,
  keep: f32,
  flip: vec2<f32>,
  at: vec2<f32>,
  mirrored: vec2<f32>,
  blur: f32,
  far: f32,
}

struct ArtFilter {
  lod: f32,
  sharp: f32,
  footprint: f32,
  rho: f32,
  aniso: f32,
  dwx: vec3<f32>,
  dwy: vec3<f32>,
}

struct Mirror {
  at: vec2<f32>,
  flip: vec2<f32>,
}

struct SkirtVertex {
  height: f32,
  normal: vec3<f32>,
  beyond: f32,
}

// ---- Heights ----

fn map_size() -> vec2<f32> {
  return vec2<f32>(params.cells) * 16.0;
}

fn terrain_uv(xz: vec2<f32>) -> vec2<f32> {
  return (xz / 16.0 + 0.5) / vec2<f32>(max(params.cells, vec2<u32>(1u)));
}

fn height_at(c: vec2<i32>) -> f32 {
  let last = max(vec2<i32>(params.cells) - 1, vec2<i32>(0));
  return textureLoad(heightmap, clamp(c, vec2<i32>(0), last), 0).r * 255.0;
}

fn split_flipped(h00: f32, h10: f32, h01: f32, h11: f32) -> bool {
  let hi = max(max(h00, h10), max(h01, h11));
  let lo = min(min(h00, h10), min(h01, h11));
  return hi - lo >= 16.0 && abs(h10 - h01) < abs(h00 - h11);
}

// The plane of the cell's triangle holding t (0..1 each way).
fn cell_height(h00: f32, h10: f32, h01: f32, h11: f32, t: vec2<f32>) -> f32 {
  if (split_flipped(h00, h10, h01, h11)) {
    if (t.x + t.y <= 1.0) {
      return h00 + t.x * (h10 - h00) + t.y * (h01 - h00);
    }
    return h11 + (1.0 - t.y) * (h10 - h11) + (1.0 - t.x) * (h01 - h11);
  }
  if (t.x >= t.y) {
    return h00 + t.x * (h10 - h00) + t.y * (h11 - h10);
  }
  return h00 + t.x * (h11 - h01) + t.y * (h01 - h00);
}

fn mesh_height(xz: vec2<f32>) -> f32 {
  let f = xz / 16.0;
  let fl = floor(f);
  let c = clamp(vec2<i32>(fl), vec2<i32>(-1), vec2<i32>(params.cells));
  let h00 = height_at(c);
  let h10 = height_at(c + vec2<i32>(1, 0));
  let h01 = height_at(c + vec2<i32>(0, 1));
  let h11 = height_at(c + vec2<i32>(1, 1));
  return cell_height(h00, h10, h01, h11, f - fl);
}

fn smooth_height(xz: vec2<f32>) -> f32 {
  return textureSampleLevel(heightmap, linear_clamp, terrain_uv(xz), 0.0).r * 255.0;
}

fn smooth_gradient(xz: vec2<f32>) -> vec2<f32> {
  let gx = smooth_height(xz + vec2<f32>(8.0, 0.0)) - smooth_height(xz - vec2<f32>(8.0, 0.0));
  let gz = smooth_height(xz + vec2<f32>(0.0, 8.0)) - smooth_height(xz - vec2<f32>(0.0, 8.0));
  return vec2<f32>(gx, gz) / 16.0;
}

fn height_sample(q: vec2<f32>) -> vec2<f32> {
  let t = textureSampleLevel(heightmap, linear_clamp, terrain_uv(q), 0.0);
  return vec2<f32>(t.r * 255.0, t.g);
}

fn height_mip(at: vec2<f32>, lod: f32) -> vec2<f32> {
  let t = textureSampleLevel(heightmap, linear_clamp, terrain_uv(at), lod);
  return vec2<f32>(t.r * 255.0, t.g);
}

fn mip_gradient(at: vec2<f32>, lod: f32) -> vec2<f32> {
  let e = 8.0 * exp2(lod);
  let gx = height_mip(at + vec2<f32>(e, 0.0), lod).x - height_mip(at - vec2<f32>(e, 0.0), lod).x;
  let gz = height_mip(at + vec2<f32>(0.0, e), lod).x - height_mip(at - vec2<f32>(0.0, e), lod).x;
  return vec2<f32>(gx, gz) / (2.0 * e);
}

fn sea_fraction(xz: vec2<f32>, level: f32) -> f32 {
  let last = f32(textureNumLevels(heightmap) - 1u);
  return textureSampleLevel(heightmap, linear_clamp, terrain_uv(xz), min(level, last)).g;
}

fn height_across(c: vec2<i32>) -> f32 {
  if (beyond_on()) {
    return height_at(abs(c));
  }
  return height_at(c);
}

fn vertex_normal(c: vec2<i32>) -> vec3<f32> {
  let dx = height_across(c + vec2<i32>(1, 0)) - height_across(c - vec2<i32>(1, 0));
  let dz = height_across(c + vec2<i32>(0, 1)) - height_across(c - vec2<i32>(0, 1));
  return normalize(vec3<f32>(-dx, 32.0, -dz));
}

fn terrain_occlusion(xz: vec2<f32>, beyond: f32) -> f32 {
  let ao = textureSampleLevel(terrain_ao, linear_clamp, terrain_uv(xz), 0.0).r;
  return mix(ao, 1.0, smoothstep(0.0, 64.0, beyond));
}

// The baked shore bytes through a cubic B-spline of four bilinear taps.
fn shore_distance_at(xz: vec2<f32>) -> f32 {
  let cells = vec2<f32>(max(params.cells, vec2<u32>(1u)));
  let p = xz / 16.0;
  let i = floor(p);
  let f = p - i;
  let f2 = f * f;
  let f3 = f2 * f;
  let w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
  let w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  let w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  let w3 = f3 / 6.0;
  let g0 = w0 + w1;
  let g1 = w2 + w3;
  let h0 = (i - 0.5 + w1 / g0) / cells;
  let h1 = (i + 1.5 + w3 / g1) / cells;
  let a = textureSampleLevel(terrain_ao, linear_clamp, vec2<f32>(h0.x, h0.y), 0.0).g;
  let b = textureSampleLevel(terrain_ao, linear_clamp, vec2<f32>(h1.x, h0.y), 0.0).g;
  let c = textureSampleLevel(terrain_ao, linear_clamp, vec2<f32>(h0.x, h1.y), 0.0).g;
  let d = textureSampleLevel(terrain_ao, linear_clamp, vec2<f32>(h1.x, h1.y), 0.0).g;
  let v = (a * g0.x + b * g1.x) * g0.y + (c * g0.x + d * g1.x) * g1.y;
  return (v * 255.0 - 128.0) * 0.25;
}

// Signed distance to the waterline: > 0 under water, < 0 on land, within +-32.
fn shore_distance(xz: vec2<f32>) -> f32 {
  var point = xz;
  var k = 0.0;
  var far = 0.0;
  if (FAR_LAND && beyond_on()) {
    let d = beyond_distance(xz);
    if (d > 0.0) {
      k = far_mix(xz, d);
      if (k > 0.0) {
        far = clamp((beyond_wet_from(far_ground(xz, d, false).y, xz, d) - 0.5) * 128.0, -32.0, 32.0);
        if (k >= 1.0) {
          return far;
        }
      }
      point = mirror_point(xz, d).at;
    }
  }
  let near = shore_distance_at(point);
  if (k > 0.0) {
    return mix(near, far, k);
  }
  return near;
}

fn luminance(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

// ---- The map picture ----

fn atlas_slot(tile: u32) -> vec2<u32> {
  let cols = max(params.atlas_cols, 1u);
  return vec2<u32>(tile % cols, tile / cols);
}

fn tile_slot_at(t: vec2<u32>) -> vec2<u32> {
  return atlas_slot(textureLoad(tile_map, t, 0).r);
}

fn art_block(first: vec2<i32>, span: i32, lod: u32) -> ArtBlock {
  let s = i32(32u >> lod);
  let last = vec2<i32>(params.tiles) * s - 1;
  let t0 = vec2<u32>(clamp(first, vec2<i32>(0), last) / s);
  let t1 = vec2<u32>(clamp(first + span, vec2<i32>(0), last) / s);
  var b: ArtBlock;
  b.first = t0;
  b.lod = lod;
  b.s00 = tile_slot_at(t0);
  b.s10 = b.s00;
  b.s01 = b.s00;
  b.s11 = b.s00;
  if (any(t1 != t0)) {
    b.s10 = tile_slot_at(vec2<u32>(t1.x, t0.y));
    b.s01 = tile_slot_at(vec2<u32>(t0.x, t1.y));
    b.s11 = tile_slot_at(t1);
  }
  return b;
}

fn art_block_texel(b: ArtBlock, p: vec2<i32>) -> vec3<f32> {
  let s = 32u >> b.lod;
  let size = vec2<i32>(params.tiles * s);
  let t = vec2<u32>(clamp(p, vec2<i32>(0), size - 1));
  let across = (t / s) != b.first;
  var slot = b.s00;
  if (across.x && across.y) {
    slot = b.s11;
  } else if (across.x) {
    slot = b.s10;
  } else if (across.y) {
    slot = b.s01;
  }
  return textureLoad(tile_atlas, slot * s + t % s, i32(b.lod)).rgb;
}

fn art_bilinear(px: vec2<f32>, lod: u32, sharp: f32) -> vec3<f32> {
  let p = px / f32(1u << lod) - 0.5;
  let i = floor(p);
  let fl = p - i;
  let f = mix(fl, smoothstep(vec2<f32>(0.0), vec2<f32>(1.0), fl), sharp);
  let c = vec2<i32>(i);
  let b = art_block(c, 1, lod);
  let t00 = art_block_texel(b, c);
  let t10 = art_block_texel(b, c + vec2<i32>(1, 0));
  let t01 = art_block_texel(b, c + vec2<i32>(0, 1));
  let t11 = art_block_texel(b, c + vec2<i32>(1, 1));
  return mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);
}

fn art_level(px: vec2<f32>, level: u32, sharp: f32) -> vec3<f32> {
  if (level >= 5u) {
    let uv = px / (vec2<f32>(max(params.tiles, vec2<u32>(1u))) * 32.0);
    return textureSampleLevel(tile_avg, linear_clamp, uv, f32(level - 5u)).rgb;
  }
  return art_bilinear(px, level, select(0.0, sharp, level == 0u));
}

// Exact trilinear colour of the map picture at a fractional mip (0 to 12).
fn art_sample(px: vec2<f32>, lod: f32, sharp: f32) -> vec3<f32> {
  if (lod >= 5.0) {
    let uv = px / (vec2<f32>(max(params.tiles, vec2<u32>(1u))) * 32.0);
    return textureSampleLevel(tile_avg, linear_clamp, uv, lod - 5.0).rgb;
  }
  let l0 = floor(max(lod, 0.0));
  let t = max(lod, 0.0) - l0;
  let c0 = art_level(px, u32(l0), sharp);
  if (t < 0.01) {
    return c0;
  }
  return mix(c0, art_level(px, u32(l0) + 1u, sharp), t);
}

// One atlas tile repeated with a 32-pixel period, bilinear at mip lod.
fn tile_bilinear(slot: vec2<u32>, local: vec2<f32>, lod: u32) -> vec3<f32> {
  let size = i32(32u >> lod);
  let p = local / f32(1u << lod) - 0.5;
  let i = floor(p);
  let f = p - i;
  let c = vec2<i32>(i);
  let origin = vec2<i32>(slot) * size;
  let m = size - 1;
  let t00 = textureLoad(tile_atlas, origin + (c & vec2<i32>(m)), i32(lod)).rgb;
  let t10 = textureLoad(tile_atlas, origin + ((c + vec2<i32>(1, 0)) & vec2<i32>(m)), i32(lod)).rgb;
  let t01 = textureLoad(tile_atlas, origin + ((c + vec2<i32>(0, 1)) & vec2<i32>(m)), i32(lod)).rgb;
  let t11 = textureLoad(tile_atlas, origin + ((c + vec2<i32>(1, 1)) & vec2<i32>(m)), i32(lod)).rgb;
  return mix(mix(t00, t10, f.x), mix(t01, t11, f.x), f.y);
}

fn picture_size() -> vec2<f32> {
  return vec2<f32>(params.tiles) * 32.0;
}

fn mirror_art(px: vec2<f32>) -> vec2<f32> {
  let size = max(picture_size(), vec2<f32>(1.0));
  let f = fract(px / (2.0 * size)) * 2.0;
  return (1.0 - abs(f - 1.0)) * size;
}

fn art_edge_fade(px: vec2<f32>) -> f32 {
  let size = picture_size();
  let e = min(min(px.x, px.y), min(size.x - px.x, size.y - px.y));
  return smoothstep(-2.0, 40.0, e);
}

fn shown_art(a: vec2<f32>, xz: vec2<f32>, beyond: f32) -> ShownArt {
  var s: ShownArt;
  s.px = a;
  s.base = vec3<f32>(1.0);
  s.own = vec3<f32>(1.0);
  s.keep = 1.0;
  s.flip = vec2<f32>(1.0);
  s.at = xz;
  s.mirrored = vec2<f32>(1.0);
  s.blur = 0.0;
  s.far = 0.0;
  if (!beyond_on()) {
    return s;
  }
  var art = a;
  if (FAR_LAND && beyond > 0.0) {
    s.far = far_mix(xz, beyond);
    if (s.far >= 1.0) {
      s.at = clamp(xz, vec2<f32>(0.0), map_size());
      s.px = s.at;
      s.blur = 4.5;
      return s;
    }
    let m = mirror_point(xz, beyond);
    s.at = m.at;
    s.mirrored = m.flip;
    s.flip = m.flip;
    art = vec2<f32>(m.at.x, m.at.y - smooth_height(m.at) * 0.5) + beyond_art_shift(xz);
    let size = map_size();
    if (art.x > size.x) {
      art.x = 2.0 * size.x - art.x;
      s.flip.x = -s.flip.x;
    }
    if (art.y > size.y) {
      art.y = 2.0 * size.y - art.y;
      s.flip.y = -s.flip.y;
    }
    s.blur = clamp(log2(1.0 + beyond / 1200.0), 0.0, 4.5);
  }
  s.px = vec2<f32>(art.x, abs(art.y));
  if (art.y < 0.0) {
    // The strip along the north edge that the picture never painted.
    s.flip.y = -s.flip.y;
    let k = smoothstep(0.0, STRIP_TONE, -art.y);
    s.own = max(art_sample(s.px, 4.0, 0.0), vec3<f32>(0.001));
    var first = vec3<f32>(0.0);
    for (var i = -2; i <= 2; i = i + 1) {
      first = first + art_sample(vec2<f32>(art.x + 24.0 * f32(i), min(-art.y, STRIP_TONE)), 4.0, 0.0);
    }
    first = first / 5.0;
    s.base = mix(s.own, first, k);
    s.keep = mix(1.0, 0.5, k);
  }
  return s;
}

fn shown_color(c: vec3<f32>, s: ShownArt) -> vec3<f32> {
  if (s.keep >= 1.0) {
    return c * (s.base / s.own);
  }
  let lo = mix(0.25, 0.8, 2.0 * (1.0 - s.keep));
  return s.base * pow(clamp(max(c, vec3<f32>(0.0001)) / s.own, vec3<f32>(lo), vec3<f32>(1.0 / lo)), vec3<f32>(s.keep));
}

fn surface_art_px(xz: vec2<f32>, height: f32) -> vec2<f32> {
  if (!beyond_on()) {
    return vec2<f32>(xz.x, xz.y - height / 2.0);
  }
  var at = xz;
  var shift = vec2<f32>(0.0);
  if (FAR_LAND) {
    let d = beyond_distance(xz);
    if (d > 0.0) {
      at = mirror_point(xz, d).at;
      shift = beyond_art_shift(xz);
    }
  }
  return mirror_art(vec2<f32>(at.x, at.y - height / 2.0) + shift);
}

// The fragment's filter values, from screen derivatives (call before any discard).
fn art_filter(art_px: vec2<f32>, world: vec3<f32>) -> ArtFilter {
  let dx = dpdx(art_px);
  let dy = dpdy(art_px);
  let dwx = dpdx(world);
  let dwy = dpdy(world);
  let lx = length(dx);
  let ly = length(dy);
  let rho = max(lx, ly);
  let least = min(lx, ly);
  var f: ArtFilter;
  f.lod = clamp(log2(max(rho, 1e-6)), 0.0, 12.0);
  f.sharp = params.detail * clamp(1.0 - rho, 0.0, 1.0);
  f.footprint = max(length(dwx.xz), length(dwy.xz));
  f.rho = rho;
  f.aniso = rho / max(least, 1e-6);
  f.dwx = dwx;
  f.dwy = dwy;
  return f;
}

// ---- The ground beyond the map ----

fn beyond_distance(xz: vec2<f32>) -> f32 {
  let out = max(max(-xz, xz - map_size()), vec2<f32>(0.0));
  return length(out);
}

fn mirror_warp(xz: vec2<f32>, d: f32) -> vec2<f32> {
  let q = xz / 1100.0;
  let s = xz / 4800.0;
  let n = noise_at(array<vec2<f32>, 4>(q + vec2<f32>(3.1, 7.7), q + vec2<f32>(-5.3, 1.9), s + vec2<f32>(-1.7, 4.3),
                                       s + vec2<f32>(6.2, -2.8)), 4u);
  let size = map_size();
  let wiggle = n.xy * min(d * d / (d + 600.0) * 0.2, 192.0);
  let sway = n.zw * min(d * d / (d + 1200.0) * 0.12, min(size.x, size.y) / 6.0);
  return wiggle + sway;
}

fn mirror_point(xz: vec2<f32>, d: f32) -> Mirror {
  let size = max(map_size(), vec2<f32>(1.0));
  let p = xz + mirror_warp(xz, d);
  let f = fract(p / (2.0 * size)) * 2.0;
  var m: Mirror;
  m.at = (1.0 - abs(f - 1.0)) * size;
  m.flip = select(vec2<f32>(1.0), vec2<f32>(-1.0), f > vec2<f32>(1.0));
  return m;
}

fn beyond_art_shift(xz: vec2<f32>) -> vec2<f32> {
  let out = max(-xz, xz - map_size());
  return vec2<f32>(smoothstep(0.0, 32.0, out.y), smoothstep(0.0, 32.0, out.x)) * 16.0;
}

fn far_mix(xz: vec2<f32>, d: f32) -> f32 {
  if (d * 1.55 <= FAR_FROM) {
    return 0.0;
  }
  if (d * 0.45 >= FAR_FULL) {
    return 1.0;
  }
  var points: array<vec2<f32>, 8>;
  points[0] = xz / 1300.0 + vec2<f32>(2.3, 5.9);
  points[1] = xz / 420.0 + vec2<f32>(-7.1, 1.4);
  var weights: array<f32, 8>;
  weights[0] = 0.5;
  weights[1] = 0.25;
  let wobble = noise_sum(points, weights, 2u, 1.0);
  return smoothstep(FAR_FROM, FAR_FULL, d * wobble);
}

fn round_the_edge(xz: vec2<f32>) -> f32 {
  let size = map_size();
  let half = size / 2.0;
  let v = xz - half;
  var s = 0.0;
  if (abs(v.x) * half.y > abs(v.y) * half.x) {
    let z = half.y + v.y * half.x / abs(v.x);
    s = select(2.0 * (size.x + size.y) - z, size.x + z, v.x > 0.0);
  } else {
    let x = half.x + v.x * half.y / max(abs(v.y), 0.001);
    s = select(2.0 * size.x + size.y - x, x, v.y <= 0.0);
  }
  return s / max(2.0 * (size.x + size.y), 1.0);
}

fn around_entry(field: u32, i: u32) -> vec4<f32> {
  switch field {
    case 0u: {
      return surroundings.shape[i];
    }
    case 1u: {
      return surroundings.light[i];
    }
    case 2u: {
      return surroundings.dark[i];
    }
    default: {
      return surroundings.sea[i];
    }
  }
}

fn around_at(field: u32, s: f32, width: f32) -> vec4<f32> {
  let size = map_size();
  let step = 0.25 * width / max(2.0 * (size.x + size.y), 1.0);
  var sum = vec4<f32>(0.0);
  for (var t = -1; t <= 1; t = t + 1) {
    let p = (s + f32(t) * step) * f32(AROUND) - 0.5;
    let fl = floor(p);
    let a = u32(((i32(fl) % 128) + 128) % 128);
    let b = (a + 1u) % AROUND;
    let value = mix(around_entry(field, a), around_entry(field, b), p - fl);
    sum = sum + value * (2.0 - abs(f32(t)));
  }
  return sum * 0.25;
}

// light (index 0) and dark (index 1) at s.
fn around_tones(s: f32, width: f32) -> array<vec3<f32>, 2> {
  let size = map_size();
  let step = 0.25 * width / max(2.0 * (size.x + size.y), 1.0);
  var light = vec3<f32>(0.0);
  var dark = vec3<f32>(0.0);
  for (var t = -1; t <= 1; t = t + 1) {
    let p = (s + f32(t) * step) * f32(AROUND) - 0.5;
    let fl = floor(p);
    let a = u32(((i32(fl) % 128) + 128) % 128);
    let b = (a + 1u) % AROUND;
    let w = 2.0 - abs(f32(t));
    light = light + mix(surroundings.light[a].rgb, surroundings.light[b].rgb, p - fl) * w;
    dark = dark + mix(surroundings.dark[a].rgb, surroundings.dark[b].rgb, p - fl) * w;
  }
  return array<vec3<f32>, 2>(light * 0.25, dark * 0.25);
}

// The far land's (height, wet fraction).
fn far_ground(xz: vec2<f32>, d: f32, relief: bool) -> vec2<f32> {
  let a = around_at(0u, round_the_edge(xz), max(d, 800.0) * 1.5);
  let sea = frame.world.y;
  let mixed = smoothstep(0.0, 0.1, a.x) * smoothstep(0.0, 0.1, 1.0 - a.x);
  var land = a.y;
  if (relief) {
    var points: array<vec2<f32>, 8>;
    points[0] = xz / 1800.0 + vec2<f32>(4.2, -1.3);
    points[1] = xz / 760.0 - vec2<f32>(2.7, 6.1);
    var weights: array<f32, 8>;
    weights[0] = 1.0;
    weights[1] = 0.5;
    let hills = noise_sum(points, weights, 2u, 0.0);
    land = max(a.y + hills * max(clamp(a.w * 1.5, 6.0, 80.0), 50.0 * smoothstep(1500.0, 8000.0, d)), 0.0);
  }
  if (sea <= 0.0) {
    return vec2<f32>(land, 0.0);
  }
  var raw = a.x;
  var slope = 0.0;
  if (mixed > 0.0) {
    var scales = array<f32, 3>(5200.0, 2300.0, 1000.0);
    var offsets = array<vec2<f32>, 3>(vec2<f32>(1.3, -4.1), vec2<f32>(-6.2, 2.9), vec2<f32>(3.7, 8.1));
    var weights = array<f32, 3>(1.0, 0.5, 0.25);
    var value = 0.0;
    var gradient = vec2<f32>(0.0);
    for (var k = 0u; k < 3u; k = k + 1u) {
      let n = noise_d(xz / scales[k] + offsets[k]);
      value = value + weights[k] * n.x;
      gradient = gradient + weights[k] * n.yz / scales[k];
    }
    raw = raw + value * 1.6 * mixed;
    slope = length(gradient) * 1.6 * mixed;
  }
  var w = smoothstep(0.47, 0.53, raw);
  if (relief) {
    let spacing = max(16.0, 0.2 * d);
    let inland = (0.5 - raw) / max(slope, 1e-7) / spacing;
    if (inland >= 0.0) {
      w = max(max(0.5 - 0.25 * inland / 1.5, 0.25 - 0.15 * (inland - 1.5) / 2.5), 0.0);
    } else {
      w = min(0.5 - 0.2 * inland, 1.0);
    }
  }
  let lifted = mix(sea + 2.0, max(land, sea + 2.0), smoothstep(0.5, 0.3, raw));
  let bed = mix(sea - 4.0, min(a.z, sea - 4.0), smoothstep(0.5, 0.7, raw));
  return vec2<f32>(mix(lifted, bed, w), w);
}

fn far_color(xz: vec2<f32>, d: f32, footprint: f32, contrast: f32) -> vec3<f32> {
  let tones = around_tones(round_the_edge(xz), max(d, 800.0) * 1.5);
  let middle = (tones[0] + tones[1]) * 0.5;
  let spread = (tones[0] - tones[1]) * 0.5;
  let top = max(max(middle.r, middle.g), middle.b);
  let bottom = min(min(middle.r, middle.g), middle.b);
  let grey = 1.0 - smoothstep(0.08, 0.25, (top - bottom) / max(top, 1e-4));
  let room = min(mix(0.2, 0.07, grey) * luminance(middle) /
                     max(dot(vec3<f32>(0.2126, 0.7152, 0.0722), abs(spread)), 1e-4), 1.0) * contrast;
  let lighter = middle + spread * room;
  let darker = middle - spread * room;
  let q = xz + vec2<f32>(0.8, 0.6) * noise(xz / 900.0 + vec2<f32>(1.7, 9.2)) * 500.0;
  var p = noise(q / 2400.0 + vec2<f32>(-3.3, 7.4));
  let o2 = 1.0 - smoothstep(130.0, 250.0, footprint);
  if (o2 > 0.0) {
    p = p + 0.55 * noise(q / 1000.0 + vec2<f32>(5.1, -2.2)) * o2;
  }
  let o3 = 1.0 - smoothstep(55.0, 105.0, footprint);
  if (o3 > 0.0) {
    p = p + 0.3 * noise(q / 420.0 + vec2<f32>(-8.3, 1.6)) * o3;
  }
  let soft = max(0.12, 0.0012 * footprint);
  let c = mix(mix(middle, darker, 0.55), mix(middle, lighter, 0.55), smoothstep(-soft, soft, p));
  var shade = 0.25 * (p - clamp(p, -soft, soft));
  if (footprint < 90.0) {
    shade = shade + 0.07 * noise(q / 110.0 + vec2<f32>(-2.4, 8.8)) * (1.0 - smoothstep(30.0, 90.0, footprint));
  }
  if (footprint < 14.0) {
    shade = shade + 0.08 * noise(xz / 26.0 + vec2<f32>(5.5, -3.3)) * (1.0 - smoothstep(4.0, 14.0, footprint));
  }
  return max(c * (1.0 + shade), vec3<f32>(0.0));
}

fn far_sea_color(xz: vec2<f32>, d: f32) -> vec3<f32> {
  let c = around_at(3u, round_the_edge(xz), max(d, 800.0) * 1.5).rgb;
  if (c.r + c.g + c.b == 0.0) {
    return frame.beyond_sea.rgb;
  }
  return c;
}

fn beyond_lod(d: f32) -> f32 {
  return clamp(log2(max(d * 0.15 / 16.0, 1.0)), 0.0, 9.0);
}

fn beyond_ground_from(at: vec2<f32>, xz: vec2<f32>, d: f32, k: f32, relief: bool) -> vec2<f32> {
  var g = vec2<f32>(0.0);
  if (k < 1.0) {
    g = height_mip(at, mix(beyond_lod(d), 5.0, k));
    if (k <= 0.0) {
      return g;
    }
  }
  let far = far_ground(xz, d, relief);
  if (k >= 1.0) {
    return far;
  }
  return mix(g, far, k);
}

fn beyond_ground_with(at: vec2<f32>, xz: vec2<f32>, d: f32) -> vec2<f32> {
  return beyond_ground_from(at, xz, d, far_mix(xz, d), false);
}

fn beyond_ground_relief(xz: vec2<f32>, d: f32, relief: bool) -> vec2<f32> {
  let k = far_mix(xz, d);
  var at = xz;
  if (k < 1.0) {
    at = mirror_point(xz, d).at;
  }
  return beyond_ground_from(at, xz, d, k, relief);
}

fn beyond_ground(xz: vec2<f32>, d: f32) -> vec2<f32> {
  return beyond_ground_relief(xz, d, false);
}

fn beyond_coast_mix(d: f32) -> f32 {
  return smoothstep(8.0, 128.0, d);
}

fn beyond_wet_from(w: f32, xz: vec2<f32>, d: f32) -> f32 {
  var points: array<vec2<f32>, 8>;
  points[0] = xz / 190.0;
  points[1] = xz / 73.0 + vec2<f32>(5.3, 1.7);
  var weights: array<f32, 8>;
  weights[0] = 1.0;
  weights[1] = 0.5;
  return w + noise_sum(points, weights, 2u, 0.0) * 0.12 * beyond_coast_mix(d);
}

fn beyond_wet(xz: vec2<f32>, d: f32) -> f32 {
  return beyond_wet_from(beyond_ground(xz, d).y, xz, d);
}

fn beyond_water_depth(xz: vec2<f32>, d: f32) -> f32 {
  let g = beyond_ground(xz, d);
  let w = beyond_wet_from(g.y, xz, d);
  let ramp = (w - 0.5) * 200.0;
  return mix(ramp, min(ramp, max(frame.world.y - g.x, 6.0)), smoothstep(0.9, 0.98, w));
}

fn skirt_height(xz: vec2<f32>, d: f32) -> f32 {
  let g = beyond_ground_relief(xz, d, true);
  let sea = frame.world.y;
  if (sea <= 0.0) {
    return g.x;
  }
  let k = beyond_coast_mix(d);
  let w = beyond_wet_from(g.y, xz, d);
  let land = max(g.x, sea + 0.3 + 0.7 * k);
  let bed = min(g.x, sea - 0.5 - 5.5 * k);
  let near = mix(land, bed, smoothstep(0.3, 0.7, w));
  let coast = sea - 0.4;
  var far = coast;
  if (w < 0.25) {
    far = mix(land, coast, smoothstep(0.1, 0.25, w));
  } else if (w > 0.9) {
    far = mix(coast, bed, smoothstep(0.9, 0.98, w));
  }
  return mix(near, far, k);
}

fn ground_smooth(xz: vec2<f32>) -> f32 {
  if (FAR_LAND && beyond_on()) {
    let d = beyond_distance(xz);
    if (d > 0.0) {
      return skirt_height(xz, d);
    }
  }
  return smooth_height(xz);
}

fn ground_gradient(xz: vec2<f32>) -> vec2<f32> {
  if (!(FAR_LAND && beyond_on())) {
    return smooth_gradient(xz);
  }
  var h: array<f32, 4>;
  var offsets = array<vec2<f32>, 4>(vec2<f32>(8.0, 0.0), vec2<f32>(-8.0, 0.0), vec2<f32>(0.0, 8.0), vec2<f32>(0.0, -8.0));
  for (var k = 0u; k < 4u; k = k + 1u) {
    h[k] = ground_smooth(xz + offsets[k]);
  }
  return vec2<f32>(h[0] - h[1], h[2] - h[3]) / 16.0;
}

fn skirt_vertex_height(xz: vec2<f32>) -> f32 {
  let d = beyond_distance(xz);
  if (d < 0.5) {
    return height_at(vec2<i32>(round(xz / 16.0)));
  }
  return skirt_height(xz, d);
}

fn skirt_vertex(xz: vec2<f32>) -> SkirtVertex {
  var v: SkirtVertex;
  let d = beyond_distance(xz);
  v.beyond = d;
  if (d < 0.5) {
    let cell = vec2<i32>(round(xz / 16.0));
    v.height = height_at(cell);
    v.normal = vertex_normal(cell);
    return v;
  }
  let e = max(16.0, 0.06 * d);
  // The point itself and its four neighbours, each at its own distance, through one loop.
  var offsets = array<vec2<f32>, 5>(vec2<f32>(0.0), vec2<f32>(e, 0.0), vec2<f32>(-e, 0.0), vec2<f32>(0.0, e),
                                    vec2<f32>(0.0, -e));
  var h: array<f32, 5>;
  for (var k = 0u; k < 5u; k = k + 1u) {
    let p = xz + offsets[k];
    h[k] = skirt_height(p, beyond_distance(p));
  }
  v.height = h[0];
  v.normal = normalize(vec3<f32>(-(h[1] - h[2]), 2.0 * e, -(h[3] - h[4])));
  return v;
}

fn beyond_fog(world: vec3<f32>, beyond: f32) -> f32 {
  var f = fog_factor(world);
  if (!(FAR_LAND && beyond_on()) || beyond <= 0.0) {
    return f;
  }
  if (frame.fog.a > 0.0) {
    let dist = distance(world, frame.camera_pos.xyz);
    let thick = 1.0 + smoothstep(4000.0, 20000.0, dist);
    let open = 1.0 - exp(-max(dist - frame.los.w, 0.0) * frame.fog.a * thick);
    f = max(f, mix(f, open, smoothstep(0.0, 3000.0, beyond)));
  }
  let reach = frame.ground_beyond.x;
  if (reach > 0.0) {
    f = max(f, smoothstep(reach * 0.5, reach * 0.98, beyond));
  }
  return f;
}

fn seam_calm(xz: vec2<f32>, beyond: f32) -> f32 {
  let size = map_size();
  let inside = min(min(xz.x, xz.y), min(size.x - xz.x, size.y - xz.y));
  let at = select(inside, beyond, beyond > 0.0);
  return 0.85 * (1.0 - smoothstep(0.0, 12.0, at));
}

fn beyond_ground_depth(xz: vec2<f32>, height: f32, beyond: f32, shown: ShownArt) -> f32 {
  let sea = frame.world.y;
  let v = view_dir(vec3<f32>(xz.x, height, xz.y));
  let shift = v.xz * (max(sea - height, 0.0) / max(v.y, 0.05));
  let d = beyond_distance(xz + shift);
  let k = beyond_coast_mix(d);
  if (k <= 0.0) {
    return sea - height;
  }
  let g = beyond_ground_from(shown.at + shift * shown.mirrored, xz + shift, d, shown.far, false);
  let w = beyond_wet_from(g.y, xz + shift, d);
  let ramp = (w - 0.5) * 200.0;
  return mix(sea - height, mix(ramp, min(ramp, max(sea - g.x, 6.0)), smoothstep(0.9, 0.98, w)), k);
}
