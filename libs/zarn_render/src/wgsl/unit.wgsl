// The model shader: placement by piece matrices, the surface of a model fragment in either art
// style (skins, liveries, wear, damage, own surfaces), its lighting and the states an instance can
// be in. Follows common.wgsl, the ray-tracing text and livery.wgsl.

// The first bank's layer count when the texture library has two banks, else 0.
override SECOND_BANK: u32 = 0u;
// The back-face view: the points are pushed away from the eye.
override BACKS_PASS: bool = false;

const BACKS_PUSH: f32 = 0.6;
const EDGE_WIDTH: f32 = 1.1;
const SURFACED_GREYS: f32 = 0.75;
const SURFACED_KNEE: f32 = 0.12;
const SURFACED_SHOULDER: f32 = 0.6;
const SURFACED_GAIN: f32 = 0.95;
const SURFACED_EDGES: f32 = 0.45;
const SHEEN: f32 = 0.5;
const SHEEN_POWER: f32 = 3.0;
const PI: f32 = 3.14159265;
const SUBMERGED: f32 = 14.0;
const SURFACED_FILM: f32 = 0.35;

// Emissive bits of a fragment.
const EM_LIGHT: u32 = 1u;
const EM_HUB: u32 = 2u;
const EM_TEAM: u32 = 4u;
const EM_TREAD: u32 = 8u;
const EM_OWN_FINISH: u32 = 16u;
const EM_PALETTE: u32 = 32u;
const EM_SKIN: u32 = 64u;
const EM_LIVERY: u32 = 128u;
const EM_ENEMY: u32 = 256u;
const EM_SURFACED: u32 = 512u;

// Instance flags.
const FLAG_SELECTED: u32 = 1u;
const FLAG_HOLOGRAM: u32 = 2u;
const FLAG_CLOAKED: u32 = 4u;
const FLAG_REFUSED: u32 = 8u;
const FLAG_SUBMARINE: u32 = 16u;
const FLAG_PARALYSED: u32 = 32u;
const FLAG_REMEMBERED: u32 = 64u;
const FLAG_ABOVE_GROUND: u32 = 128u;

const NO_LAYER: u32 = 0xFFFFu;
const NO_SLOT: u32 = 0xFFFFFFFFu;

// Player colours as sRGB bytes: ordinary, then colour-blind-safe.
const PLAYER_COLOURS = array<vec3<f32>, 10>(
  vec3<f32>(48.0, 92.0, 220.0), vec3<f32>(210.0, 40.0, 30.0), vec3<f32>(230.0, 230.0, 230.0),
  vec3<f32>(40.0, 170.0, 60.0), vec3<f32>(20.0, 40.0, 140.0), vec3<f32>(130.0, 70.0, 180.0),
  vec3<f32>(240.0, 220.0, 40.0), vec3<f32>(40.0, 40.0, 40.0), vec3<f32>(120.0, 190.0, 240.0),
  vec3<f32>(180.0, 170.0, 120.0));
const PLAYER_COLOURS_SAFE = array<vec3<f32>, 10>(
  vec3<f32>(0.0, 114.0, 178.0), vec3<f32>(230.0, 159.0, 0.0), vec3<f32>(240.0, 240.0, 240.0),
  vec3<f32>(0.0, 158.0, 115.0), vec3<f32>(86.0, 180.0, 233.0), vec3<f32>(204.0, 121.0, 167.0),
  vec3<f32>(240.0, 228.0, 66.0), vec3<f32>(35.0, 35.0, 35.0), vec3<f32>(213.0, 94.0, 0.0),
  vec3<f32>(150.0, 150.0, 150.0));

// A piece's transform from its own space to the world: world x = r0 . (p, 1), and so on.
struct Affine {
  r0: vec4<f32>,
  r1: vec4<f32>,
  r2: vec4<f32>,
}

@group(1) @binding(0) var<storage, read> pieces: array<Affine>;
@group(1) @binding(1) var textures: texture_2d_array<f32>;
@group(1) @binding(2) var tex_sampler: sampler;
@group(1) @binding(3) var solvane_textures: texture_2d_array<f32>;
@group(1) @binding(4) var solvane_physical: texture_2d_array<f32>;
@group(1) @binding(5) var skin_textures: texture_2d_array<f32>;
@group(1) @binding(6) var enemy_skin_textures: texture_2d_array<f32>;
@group(1) @binding(7) var<uniform> liveries: Liveries;
@group(1) @binding(8) var textures_2: texture_2d_array<f32>;
@group(1) @binding(9) var solvane_textures_2: texture_2d_array<f32>;
@group(1) @binding(10) var solvane_physical_2: texture_2d_array<f32>;
@group(1) @binding(11) var surface_paint: texture_2d_array<f32>;
@group(1) @binding(12) var<storage, read> surface_slots: array<u32>;
@group(1) @binding(13) var surface_paint_fine: texture_2d_array<f32>;

struct VertexIn {
  @location(0) pos: vec3<f32>,
  @location(1) normal: vec4<f32>,
  @location(2) uv: vec2<f32>,
  @location(3) layer: u32,
  @location(4) color: vec4<f32>,
  @location(5) piece: u32,
  @location(10) edge_dist: vec4<f32>,
  @location(11) edge_weight: vec4<f32>,
  @location(13) tread: vec2<f32>,
}

struct InstanceIn {
  @location(6) matrix_base: u32,
  @location(7) team: u32,
  @location(8) flags: u32,
  @location(9) build: f32,
  @location(12) damage: f32,
  @location(14) travel: vec2<f32>,
  @location(15) playing: vec2<u32>,
}

struct ModelOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) uv: vec2<f32>,
  @location(3) @interpolate(flat) layer: u32,
  @location(4) color: vec3<f32>,
  @location(5) @interpolate(flat) flags: u32,
  @location(6) build: f32,
  @location(7) local: vec3<f32>,
  @location(8) @interpolate(flat) emissive: u32,
  @location(9) @interpolate(flat) tint: u32,
  @location(10) edge_dist: vec4<f32>,
  @location(11) @interpolate(flat) edge_weight: vec4<f32>,
  @location(12) @interpolate(flat) damage: f32,
  @location(13) material: vec2<f32>,
  @location(14) @interpolate(flat) run_marks: vec2<f32>,
}

// ---- Colours ----

fn srgb_to_linear(c: vec3<f32>) -> vec3<f32> {
  return select(pow((c + 0.055) / 1.055, vec3<f32>(2.4)), c / 12.92, c <= vec3<f32>(0.04045));
}

fn colour_blind_marks() -> bool {
  return frame.detail.w > 0.5;
}

// The player's colour of a slot (slots above 9 use slot 9), linear.
fn player_colour(slot: u32, safe: bool) -> vec3<f32> {
  let s = min(slot, 9u);
  var table = PLAYER_COLOURS;
  var safe_table = PLAYER_COLOURS_SAFE;
  return srgb_to_linear(select(table[s], safe_table[s], safe) / 255.0);
}

// The player's colour gone `burnt` of the way to the burnt-out grey.
fn team_colour(slot: u32, burnt: f32) -> vec3<f32> {
  let safe = colour_blind_marks();
  return mix(player_colour(slot, safe), player_colour(7u, safe), burnt);
}

// ---- Vertex stages ----

// The piece matrix of a vertex; a connector hides with the piece at its other end.
fn piece_matrix(base: u32, word: u32) -> Affine {
  let m = pieces[base + (word & 0xFFFFu)];
  let other = word >> 16u;
  if (other != 0u) {
    let o = pieces[base + other - 1u];
    if (all(o.r0 == vec4<f32>(0.0)) && all(o.r1 == vec4<f32>(0.0))) {
      return Affine(vec4<f32>(0.0), vec4<f32>(0.0), vec4<f32>(0.0));
    }
  }
  return m;
}

fn affine_point(m: Affine, p: vec3<f32>) -> vec3<f32> {
  let q = vec4<f32>(p, 1.0);
  return vec3<f32>(dot(m.r0, q), dot(m.r1, q), dot(m.r2, q));
}

fn affine_direction(m: Affine, d: vec3<f32>) -> vec3<f32> {
  let q = vec4<f32>(d, 0.0);
  return vec3<f32>(dot(m.r0, q), dot(m.r1, q), dot(m.r2, q));
}

// The layers a vertex samples: x = layer or (next frame's layer << 16), y = the colour-blind tint
// (player slot + 1, 0 none).
fn vertex_layer(word: u32, team: u32, piece: u32, playing: vec2<u32>, time: f32, safe: bool) -> vec2<u32> {
  var layer = word & 0xFFFFu;
  var next = layer;
  let frames = (word >> 16u) & 255u;
  let slot = team & 255u;
  var tint = 0u;
  if (layer != NO_LAYER && frames > 1u) {
    if (frames == 10u && safe) {
      layer = layer + 2u;
      next = layer;
      tint = min(slot, 9u) + 1u;
    } else if (frames == 10u) {
      layer = layer + min(slot, 9u);
      next = layer;
    } else {
      let index = min(piece, 63u);
      let bits = select(playing.x, playing.y, index >= 32u);
      if (((bits >> (index & 31u)) & 1u) != 0u) {
        let frame_step = u32(max(floor(time * 8.0), 0.0));
        next = layer + (frame_step + 1u) % frames;
        layer = layer + frame_step % frames;
      }
    }
  }
  return vec2<u32>(layer | (next << 16u), tint);
}

fn vertex_emissive(word: u32) -> u32 {
  var emissive = ((word >> 24u) & 23u) | (((word >> 27u) & 1u) << 5u) | (((word >> 29u) & 7u) << 6u);
  if ((word & 0xFFFFu) != NO_LAYER && ((word >> 16u) & 255u) == 0u) {
    emissive = emissive | EM_SURFACED | EM_OWN_FINISH;
  }
  return emissive;
}

struct Tread {
  uv: vec2<f32>,
  marks: vec2<f32>,
  moving: bool,
}

// A running tread: the band's coordinates run (a hub's turn), and the marks fade with speed.
fn tread_motion(uv: vec2<f32>, tread: vec2<f32>, travel: vec2<f32>, flags: u32, hub: bool) -> Tread {
  var out = Tread(uv, vec2<f32>(1.0), false);
  if (tread.x == 0.0) {
    return out;
  }
  let run = tread.x * (travel.x - tread.y * travel.y);
  let speed = f32((flags >> 16u) & 255u) * abs(tread.x);
  var passing = speed * round(uv.y * 255.0);
  if (hub) {
    let c = cos(run);
    let s = sin(run);
    let d = uv - 0.5;
    out.uv = vec2<f32>(c * d.x - s * d.y, s * d.x + c * d.y) + 0.5;
    passing = speed * 5.0 / 6.2831853;
  } else {
    out.uv.x = uv.x + run;
  }
  out.marks = saturate(vec2<f32>(1.65 - passing / 18.0, 1.65 - passing * 0.2 / 18.0));
  out.moving = true;
  return out;
}

@vertex
fn vs_main(v: VertexIn, inst: InstanceIn) -> ModelOut {
  let m = piece_matrix(inst.matrix_base, v.piece);
  var out: ModelOut;
  let world = affine_point(m, v.pos);
  out.world = world;
  var at = world;
  if (BACKS_PASS) {
    let away = world - frame.camera_pos.xyz;
    at = world + BACKS_PUSH * away * inverseSqrt(max(dot(away, away), 1e-12));
  }
  out.clip = frame.view_proj * vec4<f32>(at, 1.0);
  out.normal = affine_direction(m, v.normal.xyz);

  let piece = v.piece & 0xFFFFu;
  let layers = vertex_layer(v.layer, inst.team, piece, inst.playing, frame.world.x, colour_blind_marks());
  out.layer = layers.x;
  var emissive = vertex_emissive(v.layer);
  let slot = inst.team & 255u;
  out.tint = layers.y | (slot << 8u) | ((inst.team >> 24u) << 24u);

  let tread = tread_motion(v.uv, v.tread, inst.travel, inst.flags, (emissive & EM_HUB) != 0u);
  out.uv = tread.uv;
  out.run_marks = tread.marks;
  if (tread.moving) {
    emissive = emissive | EM_TREAD;
  }
  out.emissive = emissive;

  var color = srgb_to_linear(v.color.rgb);
  if ((emissive & EM_TEAM) != 0u) {
    color = color * team_colour(slot, f32(inst.team >> 24u) / 255.0);
  }
  out.color = color;
  out.material = vec2<f32>(v.normal.w, v.color.a);
  out.flags = inst.flags;
  out.build = inst.build;
  out.edge_dist = v.edge_dist;
  out.edge_weight = v.edge_weight;
  out.damage = inst.damage;
  let n = f32(piece);
  out.local = vec3<f32>(v.pos.x + 31.4 + 13.7 * n, v.pos.y, v.pos.z + 17.2 + 7.3 * n);
  return out;
}

// What casts no shadow: cloaked and remembered models, and holograms under half built.
fn casts_no_shadow(flags: u32, build: f32) -> bool {
  return (flags & 68u) != 0u || ((flags & FLAG_HOLOGRAM) != 0u && build < 0.5);
}

@vertex
fn vs_shadow(v: VertexIn, inst: InstanceIn) -> @builtin(position) vec4<f32> {
  if (casts_no_shadow(inst.flags, inst.build)) {
    return vec4<f32>(0.0, 0.0, -2.0, 1.0);
  }
  let world = affine_point(piece_matrix(inst.matrix_base, v.piece), v.pos);
  return frame.shadow_view_proj * vec4<f32>(world, 1.0);
}

// ---- Surface helpers ----

// Value noise over the integer lattice, 0..1.
fn model_hash3(p: vec3<f32>) -> f32 {
  return fract(sin(dot(p, vec3<f32>(127.1, 311.7, 74.7))) * 43758.5453);
}

fn model_value_noise(p: vec3<f32>) -> f32 {
  let i = floor(p);
  let f = p - i;
  let w = f * f * (3.0 - 2.0 * f);
  let x00 = mix(model_hash3(i), model_hash3(i + vec3<f32>(1.0, 0.0, 0.0)), w.x);
  let x10 = mix(model_hash3(i + vec3<f32>(0.0, 1.0, 0.0)), model_hash3(i + vec3<f32>(1.0, 1.0, 0.0)), w.x);
  let x01 = mix(model_hash3(i + vec3<f32>(0.0, 0.0, 1.0)), model_hash3(i + vec3<f32>(1.0, 0.0, 1.0)), w.x);
  let x11 = mix(model_hash3(i + vec3<f32>(0.0, 1.0, 1.0)), model_hash3(i + vec3<f32>(1.0, 1.0, 1.0)), w.x);
  return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

// Convex edges (positive) and creases (negative) within their band, -1..1.
fn edge_wear(dist: vec4<f32>, weight: vec4<f32>, aa: vec4<f32>) -> f32 {
  let visible = saturate(EDGE_WIDTH / max(aa * 1.5, vec4<f32>(0.0001)) - 0.5);
  let band = (1.0 - smoothstep(vec4<f32>(0.0), EDGE_WIDTH + aa, dist)) * visible;
  return clamp(dot(band, weight), -1.0, 1.0);
}

// The normal rounded over the face's edges.
fn bevelled(n_in: vec3<f32>, dpx: vec3<f32>, dpy: vec3<f32>, dist: vec4<f32>, ddx: vec4<f32>, ddy: vec4<f32>,
            weight: vec4<f32>, width: f32, strength: f32) -> vec3<f32> {
  let a = dot(dpx, dpx);
  let b = dot(dpx, dpy);
  let c = dot(dpy, dpy);
  let det = a * c - b * b;
  if (abs(det) < 1e-14) {
    return n_in;
  }
  let visible = saturate(width / max((abs(ddx) + abs(ddy)) * 2.0, vec4<f32>(0.0001)) - 0.5);
  var n = n_in;
  for (var i = 0u; i < 4u; i = i + 1u) {
    let near = 1.0 - saturate(dist[i] / width);
    if (weight[i] <= 0.0 || near <= 0.0) {
      continue;
    }
    let g = ((ddx[i] * c - ddy[i] * b) * dpx + (ddy[i] * a - ddx[i] * b) * dpy) / det;
    let len = length(g);
    if (len < 0.00001) {
      continue;
    }
    n = normalize(n - (g / len) * near * near * strength * weight[i] * visible[i]);
  }
  return n;
}

struct Damage {
  scorch: f32,
  glow: vec3<f32>,
}

fn battle_damage(local: vec3<f32>, damage: f32, time: f32) -> Damage {
  var out = Damage(0.0, vec3<f32>(0.0));
  if (damage <= 0.02) {
    return out;
  }
  let raw = model_value_noise(local * 0.05) * 0.7 + model_value_noise(local * 0.17 + 17.0) * 0.3;
  let n = saturate((raw - 0.22) / 0.56);
  let reach = damage * 1.2;
  out.scorch = smoothstep(1.0 - reach, 1.0 - reach + 0.28, n);
  if (damage > 0.6) {
    let crack = 1.0 - smoothstep(0.0, 0.026, abs(model_value_noise(local * 0.3 + vec3<f32>(5.0, 1.0, 9.0)) - 0.5));
    let flicker = 0.75 + 0.25 * sin(time * 7.0 + local.x * 0.4 + local.z * 0.3);
    out.glow = vec3<f32>(1.0, 0.3, 0.05) * 1.1 * crack * smoothstep(0.55, 1.0, out.scorch) * flicker *
               saturate((damage - 0.6) * 3.0);
  }
  return out;
}

// A normal map's texel (0..1 encoded) turned into the world by the texture's own axes.
fn mapped_normal(n: vec3<f32>, dx: vec3<f32>, dy: vec3<f32>, ux: vec2<f32>, uy: vec2<f32>,
                 texel: vec3<f32>) -> vec3<f32> {
  let det = ux.x * uy.y - ux.y * uy.x;
  if (abs(det) < 1e-10) {
    return n;
  }
  var t = (dx * uy.y - dy * ux.y) / det;
  let b_raw = (dy * ux.x - dx * uy.x) / det;
  t = t - n * dot(n, t);
  if (dot(t, t) < 1e-12) {
    return n;
  }
  t = normalize(t);
  var b = cross(n, t);
  if (dot(b, b_raw) < 0.0) {
    b = -b;
  }
  let m = texel * 2.0 - 1.0;
  return normalize(t * m.x + b * m.y + n * m.z);
}

// The Solvane finish's packed normal (red and green), 0..1 encoded; byte 128 is exactly flat.
fn packed_normal(packed: vec2<f32>) -> vec3<f32> {
  let xy = clamp((packed * 255.0 - 128.0) / 127.0, vec2<f32>(-1.0), vec2<f32>(1.0));
  let z = sqrt(max(1.0 - dot(xy, xy), 0.001));
  return normalize(vec3<f32>(xy, z)) * 0.5 + 0.5;
}

// Classic paint magnified as the classic game drew it: each texel flat, a pixel-wide soft edge
// between texels.
fn crisp_uv(uv: vec2<f32>, ux: vec2<f32>, uy: vec2<f32>, size: vec2<f32>) -> vec2<f32> {
  let span = max(abs(ux), abs(uy)) * size;
  if (max(span.x, span.y) >= 1.0) {
    return uv;
  }
  let t = uv * size;
  let cell = floor(t);
  let edge = clamp((t - cell - 0.5) / max(span, vec2<f32>(0.0001)), vec2<f32>(-0.5), vec2<f32>(0.5));
  return (cell + 0.5 + edge) / size;
}

// The painted marks of a kit track band or hub without a texture.
fn kit_tread_factor(uv: vec2<f32>, hub: bool, footprint: f32, marks: vec2<f32>) -> f32 {
  if (hub) {
    let p = (uv - 0.5) * 2.0;
    let w = footprint * 2.0 + 0.0001;
    let sector = 2.0 * PI / 5.0;
    let k = round(atan2(p.y, p.x) / sector);
    let nut = vec2<f32>(cos(k * sector), sin(k * sector)) * 0.6;
    let size = select(0.15, 0.24, k == 0.0);
    let nuts = 1.0 - smoothstep(size - w, size + w, length(p - nut));
    let cap = 1.0 - smoothstep(0.26 - w, 0.26 + w, length(p));
    let shows = select(marks.x, marks.y, k == 0.0) * saturate(1.5 - w * 5.0);
    return 1.0 + 0.4 * cap + 0.9 * nuts * shows;
  }
  let links = round(uv.y * 255.0);
  let w = footprint * links + 0.0001;
  let gap = 1.0 - smoothstep(0.12 - w, 0.12 + w, abs(fract(uv.x * links + 0.5) - 0.5));
  let fifth = 1.0 - smoothstep(0.1 - w * 0.2, 0.1 + w * 0.2, abs(fract(uv.x * links * 0.2 + 0.5) - 0.5));
  return 1.0 - 0.45 * gap * marks.x * saturate(1.5 - w * 3.0) - 0.35 * fifth * marks.y * saturate(1.5 - w * 0.6);
}

// ---- Texture lookups (explicit derivatives: they may run anywhere) ----

fn in_second_bank(layer: u32) -> bool {
  return SECOND_BANK > 0u && layer >= SECOND_BANK;
}

fn classic_texel(uv: vec2<f32>, layer: u32, ux: vec2<f32>, uy: vec2<f32>) -> vec4<f32> {
  if (in_second_bank(layer)) {
    return textureSampleGrad(textures_2, tex_sampler, uv, i32(layer - SECOND_BANK), ux, uy);
  }
  return textureSampleGrad(textures, tex_sampler, uv, i32(layer), ux, uy);
}

fn classic_size(layer: u32) -> vec2<f32> {
  if (in_second_bank(layer)) {
    return vec2<f32>(textureDimensions(textures_2));
  }
  return vec2<f32>(textureDimensions(textures));
}

fn solvane_texel(uv: vec2<f32>, layer: u32, ux: vec2<f32>, uy: vec2<f32>) -> vec4<f32> {
  if (in_second_bank(layer)) {
    return textureSampleGrad(solvane_textures_2, tex_sampler, uv, i32(layer - SECOND_BANK), ux, uy);
  }
  return textureSampleGrad(solvane_textures, tex_sampler, uv, i32(layer), ux, uy);
}

fn finish_texel(uv: vec2<f32>, layer: u32, ux: vec2<f32>, uy: vec2<f32>) -> vec4<f32> {
  if (in_second_bank(layer)) {
    return textureSampleGrad(solvane_physical_2, tex_sampler, uv, i32(layer - SECOND_BANK), ux, uy);
  }
  return textureSampleGrad(solvane_physical, tex_sampler, uv, i32(layer), ux, uy);
}

// A layer's average colour: its smallest mip, from the arrays the style samples.
fn texture_average(layer: u32, solvane: bool) -> vec3<f32> {
  let at = vec2<f32>(0.5);
  if (in_second_bank(layer)) {
    let i = i32(layer - SECOND_BANK);
    if (solvane) {
      return textureSampleLevel(solvane_textures_2, tex_sampler, at, i, f32(textureNumLevels(solvane_textures_2) - 1u)).rgb;
    }
    return textureSampleLevel(textures_2, tex_sampler, at, i, f32(textureNumLevels(textures_2) - 1u)).rgb;
  }
  let i = i32(layer);
  if (solvane) {
    return textureSampleLevel(solvane_textures, tex_sampler, at, i, f32(textureNumLevels(solvane_textures) - 1u)).rgb;
  }
  return textureSampleLevel(textures, tex_sampler, at, i, f32(textureNumLevels(textures) - 1u)).rgb;
}

// An own-surface texel: word bit 31 the fine array, bits 0-30 the layer.
fn surface_texel(word: u32, uv: vec2<f32>, ux: vec2<f32>, uy: vec2<f32>) -> vec4<f32> {
  if ((word & 0x80000000u) != 0u) {
    return textureSampleGrad(surface_paint_fine, tex_sampler, uv, i32(word & 0x7FFFFFFFu), ux, uy);
  }
  return textureSampleGrad(surface_paint, tex_sampler, uv, i32(word), ux, uy);
}

fn surface_texel_level0(word: u32, uv: vec2<f32>) -> vec4<f32> {
  if ((word & 0x80000000u) != 0u) {
    return textureSampleLevel(surface_paint_fine, tex_sampler, uv, i32(word & 0x7FFFFFFFu), 0.0);
  }
  return textureSampleLevel(surface_paint, tex_sampler, uv, i32(word), 0.0);
}

// Own paint sharpened where magnified: a Catmull-Rom filter in five bilinear lookups, clamped to the
// four nearest texels, blended in as the texels grow.
fn sharpened_paint(word: u32, uv: vec2<f32>, ux: vec2<f32>, uy: vec2<f32>) -> vec4<f32> {
  let bilinear = surface_texel(word, uv, ux, uy);
  let size = select(512.0, 1024.0, (word & 0x80000000u) != 0u);
  let texels = max(max(abs(ux.x), abs(ux.y)), max(abs(uy.x), abs(uy.y))) * size;
  let sharp = 1.0 - smoothstep(0.45, 0.7, texels);
  if (sharp <= 0.0) {
    return bilinear;
  }
  let p = uv * size - 0.5;
  let base = floor(p);
  let f = p - base;
  let w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
  let w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
  let w2 = f * (0.5 + f * (2.0 - 1.5 * f));
  let w3 = f * f * (-0.5 + 0.5 * f);
  let w12 = w1 + w2;
  let at0 = (base - 0.5) / size;
  let at12 = (base + 0.5 + w2 / w12) / size;
  let at3 = (base + 2.5) / size;
  let top = surface_texel_level0(word, vec2<f32>(at12.x, at0.y)) * (w12.x * w0.y);
  let left = surface_texel_level0(word, vec2<f32>(at0.x, at12.y)) * (w0.x * w12.y);
  let middle = surface_texel_level0(word, at12) * (w12.x * w12.y);
  let right = surface_texel_level0(word, vec2<f32>(at3.x, at12.y)) * (w3.x * w12.y);
  let bottom = surface_texel_level0(word, vec2<f32>(at12.x, at3.y)) * (w12.x * w3.y);
  let total = w12.x * w0.y + w0.x * w12.y + w12.x * w12.y + w3.x * w12.y + w12.x * w3.y;
  let filtered = (top + left + middle + right + bottom) / total;
  let centre = (base + 0.5) / size;
  let t = 1.0 / size;
  let n0 = surface_texel_level0(word, centre);
  let n1 = surface_texel_level0(word, centre + vec2<f32>(t, 0.0));
  let n2 = surface_texel_level0(word, centre + vec2<f32>(0.0, t));
  let n3 = surface_texel_level0(word, centre + vec2<f32>(t, t));
  let low = min(min(n0, n1), min(n2, n3));
  let high = max(max(n0, n1), max(n2, n3));
  return mix(bilinear, clamp(filtered, low, high), sharp);
}

// A surfaced model's albedo from its paint (linear), finish texel, finish seen some six texels
// round (`wide`), the player's colour and how burnt out it is.
fn surfaced_finish(paint: vec3<f32>, finish: vec4<f32>, wide: vec4<f32>, player: vec3<f32>, burnt: f32) -> vec3<f32> {
  let team = finish.a;
  let mirror = smoothstep(0.35, 0.9, finish.r) * (1.0 - team);
  let edge = saturate((finish.g - wide.g) * 3.0) * (1.0 - team) * (1.0 - mirror) * (1.0 - burnt);
  let l = lum(paint);
  let top = max(max(paint.r, paint.g), paint.b);
  let chroma = (top - min(min(paint.r, paint.g), paint.b)) / max(top, 0.001);
  var base = mix(paint, vec3<f32>(l), SURFACED_GREYS * (1.0 - smoothstep(0.3, 0.7, chroma)));
  let shouldered = select(SURFACED_KNEE + (l - SURFACED_KNEE) * SURFACED_SHOULDER, l, l <= SURFACED_KNEE);
  base = base * SURFACED_GAIN * shouldered / max(l, 0.0001);
  base = mix(base, player * 0.85, team);
  base = mix(base, 0.5 + paint * 0.7, mirror * 0.85);
  return mix(base, base * 1.3 + 0.02, edge * SURFACED_EDGES);
}

// The same finish's (roughness, metallic).
fn surfaced_material(finish: vec4<f32>, wide: vec4<f32>, burnt: f32) -> vec2<f32> {
  let team = finish.a;
  let mirror = smoothstep(0.35, 0.9, finish.r) * (1.0 - team);
  let edge = saturate((finish.g - wide.g) * 3.0) * (1.0 - team) * (1.0 - mirror) * (1.0 - burnt);
  let gloss = saturate(wide.g * 1.4);
  let rough = mix(mix(mix(0.8, 0.46, gloss), 0.3, edge * 0.8), 0.16, mirror);
  return vec2<f32>(mix(rough, 0.9, burnt), max(mirror * 0.9, edge * 0.75) * (1.0 - burnt));
}

// ---- The surface ----

struct Surface {
  albedo: vec3<f32>,
  normal: vec3<f32>,
  wear: f32,
  glow: vec3<f32>,
  occlusion: f32,
  material: vec2<f32>,
  sheen: f32,
  rim_normal: vec3<f32>,
}

// The fragment's screen derivatives, taken before anything branches.
struct Rates {
  ux: vec2<f32>,
  uy: vec2<f32>,
  wx: vec3<f32>,
  wy: vec3<f32>,
  lx: vec3<f32>,
  ly: vec3<f32>,
  dx: vec4<f32>,
  dy: vec4<f32>,
}

fn rates_of(in: ModelOut) -> Rates {
  return Rates(dpdx(in.uv), dpdy(in.uv), dpdx(in.world), dpdy(in.world), dpdx(in.local), dpdy(in.local),
               dpdx(in.edge_dist), dpdy(in.edge_dist));
}

fn solvane_style() -> bool {
  return frame.ao.w > 0.5;
}

fn model_surface(in: ModelOut, front: bool, r: Rates) -> Surface {
  var n = normalize(in.normal);
  if (!front) {
    n = -n;
  }
  var s = Surface(in.color, n, 0.0, vec3<f32>(0.0), 1.0, in.material, 0.0, n);
  let edge_aa = abs(r.dx) + abs(r.dy);
  let edges = edge_wear(in.edge_dist, in.edge_weight, edge_aa);
  let time = frame.world.x;
  let layer = in.layer & 0xFFFFu;
  let next = in.layer >> 16u;
  let fading = select(0.0, fract(time * 8.0), next != layer);
  let enemy = (in.emissive & EM_ENEMY) != 0u;
  let bank = select(0u, 1u, enemy);
  let l = liveries.banks[bank];
  let has_livery = (in.emissive & EM_LIVERY) != 0u;
  let solvane = solvane_style() && !(has_livery && livery_original(l));
  let moving_tread = (in.emissive & EM_TREAD) != 0u;
  let burnt = f32(in.tint >> 24u) / 255.0;

  if ((in.emissive & EM_SURFACED) != 0u) {
    let at = 3u * layer;
    var words = vec3<u32>(NO_SLOT);
    if (at + 2u < arrayLength(&surface_slots)) {
      words = vec3<u32>(surface_slots[at], surface_slots[at + 1u], surface_slots[at + 2u]);
    }
    if (all(words != vec3<u32>(NO_SLOT))) {
      let paint = surface_texel(words.x, in.uv, r.ux, r.uy);
      let finish = surface_texel(words.y, in.uv, r.ux, r.uy);
      let relief = surface_texel(words.z, in.uv, r.ux, r.uy);
      let player = team_colour((in.tint >> 8u) & 255u, burnt);
      let lit = 1.0 - f32(in.flags >> 24u) / 255.0;
      if (solvane) {
        let sharp = sharpened_paint(words.x, in.uv, r.ux, r.uy);
        let wide = surface_texel(words.y, in.uv, r.ux * 6.0, r.uy * 6.0);
        s.albedo = surfaced_finish(srgb_to_linear(sharp.rgb), finish, wide, player, burnt);
        s.material = surfaced_material(finish, wide, burnt);
      } else {
        var albedo = mix(srgb_to_linear(paint.rgb), player, finish.a);
        let mirror = smoothstep(0.35, 0.9, finish.r) * (1.0 - finish.a);
        albedo = mix(albedo, 0.5 + albedo * 0.7, mirror * 0.85);
        s.albedo = albedo;
        s.material = vec2<f32>(mix(0.82, 0.2, max(finish.g, mirror * 0.8)), mirror * 0.9);
        s.sheen = finish.g * (1.0 - mirror) * (1.0 - burnt);
      }
      s.glow = s.glow + s.albedo * finish.b * lit * 2.5;
      let xy = vec2<f32>(relief.a, relief.g) * 2.0 - 1.0;
      let z = sqrt(max(1.0 - dot(xy, xy), 0.0));
      s.normal = mapped_normal(n, r.wx, r.wy, r.ux, r.uy, vec3<f32>(xy, z) * 0.5 + 0.5);
    }
  } else if (layer != NO_LAYER) {
    let uv = select(in.uv, vec2<f32>(fract(in.uv.x), in.uv.y), moving_tread);
    if ((in.emissive & EM_SKIN) != 0u) {
      if (enemy) {
        s.albedo = textureSampleGrad(enemy_skin_textures, tex_sampler, uv, i32(layer), r.ux, r.uy).rgb;
      } else {
        s.albedo = textureSampleGrad(skin_textures, tex_sampler, uv, i32(layer), r.ux, r.uy).rgb;
      }
    } else if (solvane) {
      var colour = solvane_texel(uv, layer, r.ux, r.uy);
      var finish = finish_texel(uv, layer, r.ux, r.uy);
      if (fading > 0.0) {
        colour = mix(colour, solvane_texel(uv, next, r.ux, r.uy), fading);
        finish = mix(finish, finish_texel(uv, next, r.ux, r.uy), fading);
      }
      s.albedo = colour.rgb;
      s.occlusion = s.occlusion * colour.a;
      s.material = finish.ba;
      s.normal = mapped_normal(n, r.wx, r.wy, r.ux, r.uy, packed_normal(finish.rg));
    } else {
      let crisp = crisp_uv(uv, r.ux, r.uy, classic_size(layer));
      var colour = classic_texel(crisp, layer, r.ux, r.uy).rgb;
      if (fading > 0.0) {
        colour = mix(colour, classic_texel(crisp, next, r.ux, r.uy).rgb, fading);
      }
      s.albedo = colour;
    }
  } else if (moving_tread) {
    let footprint = max(length(r.ux), length(r.uy));
    s.albedo = s.albedo * kit_tread_factor(in.uv, (in.emissive & EM_HUB) != 0u, footprint, in.run_marks);
  }

  var mean = s.albedo;
  if ((in.emissive & EM_PALETTE) != 0u) {
    if (solvane) {
      s.albedo = s.albedo / (1.0 + 0.6 * lum(s.albedo));
    }
    mean = s.albedo;
    let mottle = model_value_noise(in.local * 0.22) * 0.65 + model_value_noise(in.local * 0.9 + 7.1) * 0.35;
    s.albedo = s.albedo * (1.0 + (mottle - 0.5) * select(0.08, 0.16, solvane));
  }

  var worn = 1.0;
  if (has_livery) {
    if (layer != NO_LAYER && (in.emissive & EM_SURFACED) == 0u) {
      mean = texture_average(layer, solvane);
    }
    let footprint = max(length(r.lx), length(r.ly));
    var trim = 0.0;
    if (l.trim.w > 0.5) {
      trim = livery_trim(in.edge_dist, in.edge_weight, edge_aa);
    }
    s.albedo = livery_paint(l, s.albedo, mean, in.local, cross(r.lx, r.ly), footprint, trim);
    s.material = livery_material(l, s.material);
    let bare = livery_chips(l, in.local, in.edge_dist, in.edge_weight, edge_aa);
    s.albedo = mix(s.albedo, vec3<f32>(0.46, 0.45, 0.43) * (0.8 + 0.4 * livery_noise(in.local * 1.7)), bare);
    s.material = mix(s.material, vec2<f32>(0.36, 0.6), bare);
    let dirt = livery_grime(l, in.local, saturate(-edges), saturate(-n.y));
    s.albedo = mix(s.albedo, s.albedo * vec3<f32>(0.45, 0.41, 0.36) + vec3<f32>(0.010, 0.009, 0.007), dirt);
    s.material = vec2<f32>(mix(s.material.x, 0.92, dirt * 0.6), s.material.y * (1.0 - dirt * 0.5));
    worn = min(l.weather.x * 2.0, 1.0);
  }

  s.normal = bevelled(s.normal, r.wx, r.wy, in.edge_dist, r.dx, r.dy, in.edge_weight, select(0.28, 0.5, solvane),
                      select(0.7, 1.1, solvane));

  let tint = in.tint & 255u;
  if (tint > 0u) {
    s.albedo = s.albedo / 0.79 * player_colour(tint - 1u, true);
  }

  s.wear = edges * select(0.38, 1.0, solvane) * worn;
  s.albedo = s.albedo * (1.0 + 0.36 * max(s.wear, 0.0)) + 0.018 * max(s.wear, 0.0);
  s.albedo = s.albedo * (1.0 + 0.55 * min(s.wear, 0.0));

  if (in.damage > 0.02) {
    let hurt = battle_damage(in.local, in.damage, time);
    s.albedo = mix(s.albedo, s.albedo * 0.28 + vec3<f32>(0.014, 0.011, 0.008), hurt.scorch * 0.88);
    s.wear = s.wear * (1.0 - hurt.scorch);
    s.sheen = s.sheen * (1.0 - hurt.scorch);
    s.glow = s.glow + hurt.glow;
  }
  return s;
}

// ---- Lighting ----

// A Blinn-Phong exponent widened like the roughness by the normal's screen rate.
fn widened_power(power: f32, widen: f32) -> f32 {
  return max(2.0 / (2.0 / (power + 2.0) + widen) - 2.0, 1.0);
}

fn sky_colour_for(r: vec3<f32>) -> vec3<f32> {
  if (beyond_on()) {
    return mix(frame.fog.rgb, frame.sky_zenith.rgb, saturate(r.y * 1.5));
  }
  return frame.fog.rgb;
}

fn model_sky(r: vec3<f32>, rough: f32, ground: vec3<f32>) -> vec3<f32> {
  let ambient = frame.ambient.rgb;
  var sky = ambient * 1.4;
  if (beyond_on()) {
    sky = mix(haze_color(r), frame.sky_zenith.rgb, smoothstep(0.0, 0.6, r.y));
  }
  let blur = rough * 0.6;
  let sharp = mix(ground * 0.8, sky, smoothstep(-0.12 - blur, 0.08 + blur, r.y));
  let dull = mix(ground * 0.8, ambient * 1.3, 0.5 + 0.5 * r.y);
  return mix(sharp, dull, smoothstep(0.25, 0.85, rough));
}

// How much of a cloaked model is drawn.
fn cloak_share(in: ModelOut, n: vec3<f32>, v: vec3<f32>) -> f32 {
  let edge = pow(1.0 - max(dot(n, v), 0.0), 2.0);
  if ((in.flags & FLAG_HOLOGRAM) != 0u) {
    return 0.42 + 0.3 * edge;
  }
  return 0.22 + 0.35 * edge + 0.1 * (sin(in.local.y * 0.35 + frame.world.x * 5.0 + in.world.x * 0.05) * 0.5 + 0.5);
}

fn under_construction(lit: vec3<f32>, in: ModelOut, n: vec3<f32>, v: vec3<f32>, tint: vec3<f32>, scan: f32,
                      fw: vec4<f32>) -> vec3<f32> {
  let above = in.world.y - ground_height(in.world.xz);
  let threshold = 0.02 + 0.95 * (saturate(above / 56.0) * 0.75 + model_value_noise(in.local * 0.09) * 0.25);
  let width = max(fw.w / 56.0 * 0.75 + length(fw.xyz) * 0.09 * 0.25, 0.004);
  let done = smoothstep(threshold - width, threshold + width, in.build);
  let front = 1.0 - smoothstep(0.0, 0.025 + width, abs(in.build - threshold));
  let d = abs(fract(in.local / 6.0 + 0.5) - 0.5);
  let w = max(fw.xyz / 6.0 * 1.2, vec3<f32>(0.0001));
  let lines = 1.0 - smoothstep(vec3<f32>(0.0), w, d);
  let lattice = max(max(lines.x, lines.y), lines.z);
  let rim = pow(1.0 - saturate(abs(dot(n, v))), 3.0);
  let form = lum(lit);
  let hologram = tint * (0.05 + form * 0.35 + rim * 0.55 + lattice * 0.7 + scan * 0.06);
  return mix(hologram, lit, done) + tint * front * 2.2;
}

// The unit vector from a fragment to the eye.
fn towards_eye(world: vec3<f32>) -> vec3<f32> {
  return view_dir(world);
}

// The lit colour of a fragment with its surface; `flags` are the states shown.
fn shade_model(in: ModelOut, s: Surface, flags: u32) -> vec3<f32> {
  let fw = vec4<f32>(fwidth(in.local), fwidth(in.world.y));
  let sn_x = dpdx(s.normal);
  let sn_y = dpdy(s.normal);
  let style = select(0.30, 1.0, solvane_style());
  let wet = frame.rain.x;
  let albedo = s.albedo * (1.0 - 0.18 * wet);
  let v = towards_eye(in.world);
  let t = frame.world.x;
  let n = normalize(s.normal + v * max(0.05 - dot(s.normal, v), 0.0));
  let widen = min(0.5 * (dot(sn_x, sn_x) + dot(sn_y, sn_y)), 0.18);
  let l = frame.sun_dir.xyz;
  let ndl = max(dot(n, l), 0.0);

  let rt = rt_visibility(in.clip);
  var shadow: f32;
  if (rt.traced) {
    shadow = min(min(mix(1.0, rt.sun, frame.screen.w), rt_feature_shadow(in.world, n)), terrain_sunlight(in.world));
  } else {
    shadow = shadow_factor(in.world, n);
  }
  if (frame.clouds.x > 0.0) {
    shadow = shadow * cloud_light(in.world);
  }

  let ambient_in = frame.ambient.rgb;
  let sky = ambient_in * mix(vec3<f32>(1.0), frame.daylight.rgb, 0.6);
  var ground = ambient_in * vec3<f32>(0.75, 0.62, 0.5);
  var ambient = mix(ground, sky, n.y * 0.5 + 0.5);
  if (frame.ground_bounce.a > 0.0) {
    ambient = mix(ambient, sky_and_ground_light(n, ground), frame.ground_bounce.a);
  }
  let lava = lava_light(in.world);
  ambient = ambient + lava_on(lava, n);
  ground = ground + lava;

  let h = normalize(l + v);
  let spec_mask = 0.25 + 0.75 * smoothstep(0.1, 0.6, dot(albedo, vec3<f32>(0.333))) + 0.8 * max(s.wear, 0.0);
  let spec = pow(max(dot(n, h), 0.0), widened_power(48.0, widen)) * 0.55 * spec_mask * (1.0 + 1.5 * wet);

  let surfaced = (in.emissive & EM_SURFACED) != 0u;
  let rim_n = select(n, normalize(s.rim_normal), surfaced);
  let rim = pow(1.0 - max(dot(rim_n, v), 0.0), 4.0) * 0.25;

  let sun = frame.sun_color.rgb * frame.sun_dir.w;
  var pl = point_lights_eval(in.world, n, v, widened_power(32.0, widen));
  pl.diffuse = pl.diffuse * rt.point;
  pl.specular = pl.specular * rt.point;

  var ao = rt.ao * s.occlusion;
  if (frame.ao.z > 0.0) {
    ao = ao * near_ground_occlusion(in.world, in.world.y - ground_height(in.world.xz), 8.0);
  }
  let direct = 0.5 + 0.5 * ao;

  var color = albedo * (ambient * ao + (sun * ndl * shadow * 1.1 + pl.diffuse) * direct) +
              (sun * spec * shadow + pl.specular * spec_mask * 0.5) * direct + ambient * rim * ao;

  let r = reflect(-v, n);
  var sky_colour = ambient * 1.4;
  if (beyond_on()) {
    sky_colour = mix(frame.fog.rgb, frame.sky_zenith.rgb, saturate(r.y * 1.5));
  }
  let env_classic = mix(ground * 0.8, sky_colour, smoothstep(-0.25, 0.2, r.y));
  let fresnel_classic = 0.04 + 0.96 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  color = color + env_classic * spec_mask * fresnel_classic * 0.6 * style * mix(0.5, 1.0, shadow) * ao;

  // Physically based light.
  let lum_a = lum(albedo);
  let top = max(max(albedo.r, albedo.g), albedo.b);
  let chroma = (top - min(min(albedo.r, albedo.g), albedo.b)) / max(top, 0.001);
  let physical = (in.emissive & EM_OWN_FINISH) != 0u || (solvane_style() && (in.layer & 0xFFFFu) != NO_LAYER);
  var metal: f32;
  if (physical) {
    metal = saturate(s.material.y + max(s.wear, 0.0) * 0.35);
  } else {
    metal = saturate(smoothstep(0.2, 0.48, lum_a) * (1.0 - smoothstep(0.08, 0.3, chroma)) + max(s.wear, 0.0) * 0.9);
  }
  let dark = 1.0 - smoothstep(0.02, 0.1, lum_a);
  let rough_in = select(mix(mix(0.5, 0.27, metal), 0.85, dark), s.material.x, physical);
  let rough = clamp(rough_in * (1.0 - 0.45 * wet), 0.08, 1.0);
  let f0 = mix(vec3<f32>(0.04), albedo * 1.15, metal);
  let diffuse = albedo * (1.0 - 0.72 * metal);
  let a2 = min(pow(rough, 4.0) + widen, 1.0);
  let a = sqrt(a2);
  let nh = saturate(dot(n, h));
  let nv = max(dot(n, v), 0.001);
  let vh = saturate(dot(v, h));
  let dd = nh * nh * (a2 - 1.0) + 1.0;
  let d_term = a2 / (PI * dd * dd);
  let k = a / 2.0;
  let vis = 0.25 / ((nv * (1.0 - k) + k) * (ndl * (1.0 - k) + k));
  let f_term = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
  let highlight = min(d_term * vis, 30.0) * f_term * ndl;
  let env_f = f0 + (max(vec3<f32>(1.0 - rough), f0) - f0) * pow(1.0 - nv, 5.0);
  var env = model_sky(r, sqrt(a), ground);
  let mirrored = rt_reflection(in.clip);
  env = mix(env, mirrored.rgb, mirrored.a * (1.0 - smoothstep(0.15, 0.5, rough)));
  let coat = (1.0 - metal) * (1.0 - dark) * 0.08;
  let ca2 = 0.006;
  let cd = nh * nh * (ca2 - 1.0) + 1.0;
  let clear = min(ca2 / (PI * cd * cd), 120.0) * 0.25 * (0.04 + 0.96 * pow(1.0 - vh, 5.0)) * ndl * coat;
  let pbr = diffuse * ambient * ao +
            (sun * (diffuse * ndl * 1.1 + highlight + clear) * shadow + pl.diffuse * diffuse +
             pl.specular * (0.3 + 0.7 * metal)) * direct +
            env * env_f * mix(0.45, 1.0, metal) * ao * mix(0.55, 1.0, shadow) + ambient * rim * ao * 0.6;
  color = mix(color, pbr, style);

  if (s.sheen > 0.0) {
    let glance = pow(saturate(dot(reflect(-l, n), v)), SHEEN_POWER);
    color = color + sun * vec3<f32>(0.6, 0.78, 0.95) * glance * s.sheen * SHEEN * shadow * direct;
  }

  if (wet > 0.0) {
    if (surfaced) {
      let f = normalize(s.rim_normal);
      let rf = reflect(-v, f);
      let film_fresnel = 0.03 + 0.97 * pow(1.0 - max(dot(f, v), 0.0), 5.0);
      let film = mix(ground * 0.8, sky_colour_for(rf), smoothstep(-0.12, 0.08, rf.y));
      color = color + film * film_fresnel * SURFACED_FILM * wet * ao;
    } else {
      let rain_fresnel = 0.03 + 0.97 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
      color = color + sky_colour_for(r) * rain_fresnel * 0.5 * wet * ao;
    }
  }

  color = color + s.glow;

  let hit = f32((flags >> 8u) & 255u) / 255.0;
  if (hit > 0.0) {
    color = color + vec3<f32>(1.0, 0.6, 0.3) * hit * (0.18 + rim * 6.0);
  }

  if ((flags & FLAG_PARALYSED) != 0u) {
    let p = in.local;
    let crawl = sin(p.y * 0.9 + p.x * 0.6 - 7.0 * t) * sin(p.z * 0.8 - p.y * 0.3 + 4.5 * t);
    let kk = 0.3 + 0.7 * crawl * crawl;
    let arc = pow(1.0 - abs(sin(p.x * 0.45 + p.z * 0.35 + sin(p.y * 0.7 + 3.0 * t) * 1.5 + 9.0 * t)), 28.0);
    color = color + vec3<f32>(0.3, 0.62, 1.0) * kk * (0.35 + rim * 6.0) + vec3<f32>(0.55, 0.8, 1.0) * arc * 1.6;
  }

  if ((in.emissive & EM_LIGHT) != 0u) {
    let shines = smoothstep(0.08, 0.45, lum(albedo)) * (1.0 - f32(flags >> 24u) / 255.0);
    color = mix(color, albedo, 0.7 * shines) + albedo * shines * mix(0.35, 0.25, style);
  }

  if ((flags & FLAG_HOLOGRAM) != 0u) {
    let refused = (flags & FLAG_REFUSED) != 0u;
    var tint = select(vec3<f32>(0.2, 1.0, 0.35), vec3<f32>(1.0, 0.15, 0.1), refused);
    if (colour_blind_marks()) {
      tint = select(vec3<f32>(0.25, 0.65, 1.0), vec3<f32>(1.0, 0.5, 0.0), refused);
    }
    let rise = in.local.y * 0.15 - t * 1.5;
    let width = max(fw.y * 0.15, 0.0001);
    let scan = 1.0 - smoothstep(0.04, 0.04 + width * 1.5, abs(fract(rise + 0.5) - 0.5));
    if (in.build > 0.0) {
      color = under_construction(color, in, n, v, tint, scan, fw);
    } else {
      let form = 0.3 + 0.55 * max(dot(n, l), 0.0) + 0.15 * (n.y * 0.5 + 0.5);
      let outline = pow(1.0 - max(dot(n, v), 0.0), 2.5);
      color = tint * (form * 0.75 + outline * 0.9 + scan * 0.45 * saturate(1.0 - width * 4.0)) * 1.3;
    }
  }

  let sea = frame.world.y;
  let water_drawn = frame.water.w > 0.5 && frame.water_extra.y < 0.5;
  let lap = in.world.y - sea;
  if (water_drawn && (flags & 22u) == 0u && lap > -0.6 && lap < 2.5 && ground_height(in.world.xz) < sea - 0.5) {
    let xz = in.world.xz;
    let swell = 0.3 * sin(1.6 * t + dot(xz, vec2<f32>(0.19, 0.13))) +
                0.5 * (model_value_noise(vec3<f32>(xz * 0.3, t * 0.45)) - 0.5);
    let rise = lap - swell;
    color = color * (1.0 - 0.3 * (1.0 - smoothstep(0.0, 2.0, rise)));
    let gaps = model_value_noise(vec3<f32>(xz * 0.45, t * 0.5));
    let fleck = model_value_noise(vec3<f32>(xz * 1.4 + 7.0, t * 1.1));
    let width = mix(0.08, 0.35, smoothstep(0.3, 0.8, gaps));
    let line = (1.0 - smoothstep(width * 0.4, width + fw.w, abs(rise - 0.05))) * min(1.0, 0.5 / (fw.w + 0.1)) *
               smoothstep(0.45, 0.75, gaps) * mix(0.35, 1.0, fleck);
    let foam = vec3<f32>(0.84, 0.87, 0.89) * (ambient * ao + sun * saturate(l.y) * mix(0.35, 1.0, shadow));
    color = mix(color, foam, line * 0.55 * min(frame.water.y, 1.0));
  }

  let submarine = (flags & FLAG_SUBMARINE) != 0u;
  var below = sea - in.world.y;
  if (submarine) {
    below = max(below, SUBMERGED);
  }
  if (water_drawn && below > 0.0) {
    var murk = max((1.0 - exp(-0.045 * below)) * 0.66, 0.2 * (1.0 - exp(-0.8 * below)));
    if (submarine) {
      murk = (1.0 - exp(-0.085 * below)) * 0.9;
    }
    let deep = frame.water_color.rgb * ambient * 0.7;
    color = mix(color, deep, murk);
  }

  if ((flags & FLAG_SELECTED) != 0u) {
    color = color + vec3<f32>(0.12, 0.16, 0.12) * (select(0.5, 0.15, surfaced) + rim * 4.0);
  }

  if ((flags & FLAG_REMEMBERED) != 0u) {
    let grey = lum(color);
    color = mix(color, grey * vec3<f32>(0.8, 0.94, 1.14), 0.4) * 0.92;
    color = color * (1.0 - 0.07 * (0.5 + 0.5 * sin(in.world.y * 0.8 - t * 1.2)));
  }

  if ((flags & FLAG_CLOAKED) != 0u) {
    let edge = pow(1.0 - max(dot(n, v), 0.0), 2.0);
    color = mix(color * 0.5, vec3<f32>(0.55, 0.8, 1.2), 0.35 + 0.4 * edge);
  }

  return apply_fog(color, in.world);
}

// The lit normal's facing, as shade_model bends it (for the cloak share).
fn facing_normal(s: Surface, v: vec3<f32>) -> vec3<f32> {
  return normalize(s.normal + v * max(0.05 - dot(s.normal, v), 0.0));
}

// ---- Fragment entries ----

@fragment
fn fs_main(in: ModelOut, @builtin(front_facing) front: bool) -> Covered {
  let r = rates_of(in);
  let s = model_surface(in, front, r);
  let color = shade_model(in, s, in.flags);
  if ((in.flags & FLAG_ABOVE_GROUND) != 0u && in.world.y < 0.0) {
    discard;
  }
  let px = vec2<u32>(in.clip.xy);
  var mask = 0xFFFFFFFFu;
  if ((in.flags & FLAG_CLOAKED) != 0u) {
    let v = towards_eye(in.world);
    mask = mask & handover_mask(px, cloak_share(in, facing_normal(s, v), v), SCENE_SAMPLES);
  }
  if ((in.flags & FLAG_REMEMBERED) != 0u) {
    mask = mask & handover_mask(px, 0.86, SCENE_SAMPLES);
  }
  if (mask == 0u) {
    discard;
  }
  return Covered(vec4<f32>(color, 1.0), mask);
}

@fragment
fn fs_backs() -> @location(0) vec4<f32> {
  return vec4<f32>(8.0, 0.0, 8.0, 1.0);
}

@fragment
fn fs_reflection(in: ModelOut, @builtin(front_facing) front: bool) -> @location(0) vec4<f32> {
  let r = rates_of(in);
  let s = model_surface(in, front, r);
  let color = shade_model(in, s, in.flags & ~FLAG_SELECTED);
  if (!seen_in_water(in.world)) {
    discard;
  }
  if ((in.flags & FLAG_CLOAKED) != 0u) {
    let v = towards_eye(in.world);
    if (handover_mask(vec2<u32>(in.clip.xy), cloak_share(in, facing_normal(s, v), v), 1u) == 0u) {
      discard;
    }
  }
  return vec4<f32>(color, 1.0);
}
