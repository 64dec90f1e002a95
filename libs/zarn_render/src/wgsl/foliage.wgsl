// Foliage: the library's models placed per instance (stretched, turned, set on their foot, bent by
// the wind, sheared on slopes), coloured as the paintings they stand in for, lit like the units,
// burnt and charred, snowed on, and handed over sample by sample between painting, levels and model.
// Follows common.wgsl and the ray-tracing text.

const FIRST_OPAQUE: u32 = 7u;
const LEAF_LIGHT: f32 = 0.95;
const BARK_LIGHT: f32 = 1.2;
const ROCK_LAYER: u32 = 9u;
const ROCK_TILE: f32 = 44.0;
const CRYSTAL_LAYER: u32 = 11u;
const CRYSTAL_TILE: f32 = 24.0;
const GLOW_THROUGH: f32 = 0.3;
const HULL_LAYER: u32 = 13u;
const HULL_TILE: f32 = 40.0;
const METAL_LAYER: u32 = 14u;
const METAL_TILE: f32 = 36.0;
const TRIM_LAYER: u32 = 16u;
const TRIM_TILE: f32 = 24.0;
const SNOW_LAYER: u32 = 17u;
const SNOW_TILE: f32 = 40.0;
const FESTIVE_LAYER: u32 = 18u;
const FESTIVE_GLOW: f32 = 1.3;
const FESTIVE_NIGHT: f32 = 2.6;
const TWINKLE_PERIOD: f32 = 1.6;
const SNOW_ON_LEAVES: vec3<f32> = vec3<f32>(0.78, 0.82, 0.89);
const TWIGS_LAYER: u32 = 5u;
const LEAF_TEXELS: f32 = 512.0;
const TWIG_STROKE: f32 = 6.0;
const LAST_LAYER: u32 = 18u;
const CHAR_COLOUR: vec3<f32> = vec3<f32>(0.03, 0.027, 0.025);

@group(1) @binding(0) var layers: texture_2d_array<f32>;
@group(1) @binding(1) var layer_sampler: sampler;
@group(1) @binding(2) var<uniform> layer_means: array<vec4<f32>, 19>;
@group(1) @binding(3) var<uniform> sight: vec4<f32>;

struct FoliageIn {
  @location(0) position: vec3<f32>,
  @location(1) normal: vec4<f32>,
  @location(2) uv: vec2<f32>,
  @location(3) colour: vec4<f32>,
  @location(4) layer: u32,
  @location(5) i_pos: vec3<f32>,
  @location(6) i_yaw: f32,
  @location(7) i_scale: vec3<f32>,
  @location(8) i_fade: f32,
  @location(9) i_leaf: vec4<f32>,
  @location(10) i_bark: vec4<f32>,
  @location(11) i_extra: vec4<f32>,
  @location(12) i_light: vec4<f32>,
  @location(13) i_lod_range: vec2<f32>,
  @location(14) i_snow: f32,
}

struct FoliageOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) uv: vec2<f32>,
  @location(3) @interpolate(flat) layer: u32,
  @location(4) ao: f32,
  @location(5) tint: vec4<f32>,
  @location(6) @interpolate(flat) glow: f32,
  @location(7) @interpolate(flat) fade: f32,
  @location(8) @interpolate(flat) foot: f32,
  @location(9) gloss: f32,
  @location(10) emit: f32,
  @location(11) @interpolate(flat) light: vec3<f32>,
  @location(12) @interpolate(flat) lod_range: vec2<f32>,
  @location(13) @interpolate(flat) aux: f32,
}

struct ShadowOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) @interpolate(flat) layer: u32,
  @location(2) @interpolate(flat) fade: f32,
  @location(3) @interpolate(flat) lod_range: vec2<f32>,
}

struct Placed {
  world: vec3<f32>,
  n: vec3<f32>,
}

fn layer_mean(layer: u32) -> vec3<f32> {
  return layer_means[min(layer, LAST_LAYER)].rgb;
}

// ---- Placing a vertex ----

fn place(v: FoliageIn) -> Placed {
  let c = cos(v.i_yaw);
  let s = sin(v.i_yaw);
  let local = v.position * v.i_scale;
  var world = v.i_pos + vec3<f32>(local.x * c + local.z * s, local.y, -local.x * s + local.z * c);
  if (v.i_extra.y > 0.0) {
    world.y += (ground_height(world.xz) - ground_height(v.i_pos.xz)) * v.i_extra.y;
  }
  let m = v.normal.xyz / v.i_scale;
  var n = normalize(vec3<f32>(m.x * c + m.z * s, m.y, -m.x * s + m.z * c));
  let slope = v.i_extra.zw;
  if (slope.x != 0.0 || slope.y != 0.0) {
    world.y += dot(world.xz - v.i_pos.xz, slope);
    n = normalize(vec3<f32>(n.x - slope.x * n.y, n.y, n.z - slope.y * n.y));
  }
  let sway = frame.wind.z;
  if (sway > 0.0 && v.colour.g > 0.0) {
    let top = max(v.i_extra.x, 1.0);
    world += wind_bend(v.i_pos, top, top * sqrt(v.colour.g)) * sway;
    let strength = length(frame.wind.xy);
    let t = frame.world.x;
    let a = v.colour.a;
    let phase = a * 6.2831853 + dot(v.i_pos.xz, vec2<f32>(0.071, 0.053));
    let flutter = select(v.colour.b, 0.0, v.layer == FESTIVE_LAYER);
    world += n * sin(t * (3.5 + a * 2.5) + phase) * flutter * (0.25 + 0.7 * strength) * sway;
  }
  return Placed(world, n);
}

@vertex
fn vs_main(v: FoliageIn) -> FoliageOut {
  let placed = place(v);
  var out: FoliageOut;
  out.clip = frame.view_proj * vec4<f32>(placed.world, 1.0);
  out.world = placed.world;
  out.normal = placed.n;
  out.uv = v.uv;
  out.layer = v.layer;
  out.ao = v.colour.r;
  let leaf = v.layer < FIRST_OPAQUE;
  var colour = select(v.i_bark.rgb * BARK_LIGHT, v.i_leaf.rgb * LEAF_LIGHT, leaf);
  if (v.layer == CRYSTAL_LAYER) {
    colour = v.i_leaf.rgb;
  } else if (v.layer == TRIM_LAYER) {
    colour = v.i_leaf.rgb * 1.2;
  } else if (v.layer == SNOW_LAYER || v.layer == FESTIVE_LAYER) {
    colour = layer_mean(v.layer);
  }
  colour = world_graded(colour);
  if (v.layer == ROCK_LAYER && frame.ground_bounce.a > 0.0) {
    // Rock painted near black is drawn at least half as light as the map's ground on average.
    let lit = frame.sun_color.rgb * frame.sun_dir.w * max(frame.sun_dir.y, 0.0) + frame.ambient.rgb;
    let average = world_graded(frame.ground_bounce.rgb / max(lit, vec3<f32>(0.001)));
    let want = 0.5 * lum(average) * frame.ground_bounce.a * (1.0 - v.i_leaf.a) * (1.0 - v.i_light.a);
    colour *= clamp(want / max(lum(colour), 0.0001), 1.0, 3.0);
  }
  out.tint = vec4<f32>(colour / max(layer_mean(v.layer), vec3<f32>(0.002)), v.i_leaf.a);
  let festive_light = v.layer == FESTIVE_LAYER && v.colour.a > 0.0;
  out.gloss = select(v.colour.b, 0.0, leaf || festive_light);
  out.emit = select(v.colour.a, 0.0, leaf);
  out.aux = select(select(0.0, v.colour.b, festive_light), v.i_snow, leaf);
  out.glow = v.i_bark.a;
  out.fade = v.i_fade;
  out.foot = v.i_pos.y;
  out.light = v.i_light.rgb;
  out.lod_range = v.i_lod_range;
  return out;
}

@vertex
fn vs_shadow(v: FoliageIn) -> ShadowOut {
  var out: ShadowOut;
  out.uv = v.uv;
  out.layer = v.layer;
  out.fade = v.i_fade;
  out.lod_range = v.i_lod_range;
  if (v.i_fade <= 0.0) {
    // Not faded in at all: the painting's own shadow shows alone.
    out.clip = vec4<f32>(0.0, 0.0, -2.0, 1.0);
    return out;
  }
  out.clip = frame.shadow_view_proj * vec4<f32>(place(v).world, 1.0);
  return out;
}

// ---- Handover between painting, levels and model ----

fn shadow_faded_out(px: vec2<u32>, fade: f32, range: vec2<f32>) -> bool {
  if (fade >= 1.0 && range.x == 0.0 && range.y >= 1.0) {
    return false;
  }
  let d = handover_dither(px);
  return d < fade * range.x || d >= fade * range.y;
}

// The samples this level owns of the model's share, as many of them as the fragment's coverage asks.
// The coverage goes into the mask at every sample count: the GPU layer refuses alpha to coverage on
// a pipeline whose fragments write their own sample mask.
fn detail_mask(px: vec2<u32>, fade: f32, range: vec2<f32>, coverage: f32) -> u32 {
  let start = fade * range.x;
  let end = start + (fade * range.y - start) * coverage;
  if (start <= 0.0) {
    if (end >= 1.0) {
      return (1u << SCENE_SAMPLES) - 1u;
    }
    return handover_mask(px, end, SCENE_SAMPLES);
  }
  return handover_mask(px, end, SCENE_SAMPLES) & ~handover_mask(px, start, SCENE_SAMPLES);
}

// What stands right in front of the eye, or between it and a followed unit, gives way.
fn near_fade(world: vec3<f32>) -> f32 {
  if (frame.camera_pos.w < 0.5) {
    return 1.0;
  }
  let eye = frame.camera_pos.xyz;
  var keep = smoothstep(14.0, 22.0, distance(world, eye));
  if (sight.w > 0.0) {
    let line = sight.xyz - eye;
    let t = clamp(dot(world - eye, line) / max(dot(line, line), 0.0001), 0.0, 1.0);
    let d = distance(world, eye + line * t);
    keep *= 1.0 - (1.0 - smoothstep(sight.w * 0.55, sight.w, d)) * (1.0 - smoothstep(0.8, 0.97, t));
  }
  return keep;
}

// ---- Fire and char ----

fn fire_hash(p: vec3<i32>) -> f32 {
  let u = bitcast<vec3<u32>>(p);
  var h = (u.x * 73856093u) ^ (u.y * 19349663u) ^ (u.z * 83492791u);
  h = (h ^ (h >> 13u)) * 0x5bd1e995u;
  h = h ^ (h >> 15u);
  return f32(h & 0xFFFFu) / 65535.0;
}

fn fire_noise(p: vec3<f32>) -> f32 {
  let cell = floor(p);
  let f = p - cell;
  let c = vec3<i32>(cell);
  let w = f * f * (3.0 - 2.0 * f);
  let x00 = mix(fire_hash(c), fire_hash(c + vec3<i32>(1, 0, 0)), w.x);
  let x10 = mix(fire_hash(c + vec3<i32>(0, 1, 0)), fire_hash(c + vec3<i32>(1, 1, 0)), w.x);
  let x01 = mix(fire_hash(c + vec3<i32>(0, 0, 1)), fire_hash(c + vec3<i32>(1, 0, 1)), w.x);
  let x11 = mix(fire_hash(c + vec3<i32>(0, 1, 1)), fire_hash(c + vec3<i32>(1, 1, 1)), w.x);
  return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}

struct Burn {
  char_amount: f32,
  flame: f32,
  embers: f32,
}

// A glow of 0.5 is a tree catching fire, 1 a tree burning out (its front beyond every noise value).
fn burn(world: vec3<f32>, glow: f32) -> Burn {
  let t = frame.world.x;
  let gone = saturate(glow * 2.0 - 1.0);
  let n = fire_noise(world * 0.07 + vec3<f32>(0.0, -t * 0.35, 0.0)) * 0.7 +
          fire_noise(world * 0.19 - vec3<f32>(0.0, t * 0.8, 0.0)) * 0.3;
  let front = mix(0.3, 1.1, gone);
  let char_amount = 1.0 - smoothstep(front - 0.1, front + 0.06, n);
  let flame = 1.0 - smoothstep(0.0, 0.07, abs(n - front));
  let speck = fire_noise(world * 0.45 + vec3<f32>(0.0, -t * 1.4, 0.0));
  let embers = char_amount * smoothstep(0.62, 0.9, speck) * (1.0 - 0.7 * gone);
  return Burn(char_amount, flame, embers);
}

fn charred(c: vec3<f32>, amount: f32) -> vec3<f32> {
  return mix(c, CHAR_COLOUR, amount);
}

fn how_charred(world: vec3<f32>, glow: f32, tint_a: f32) -> f32 {
  if (glow > 0.0) {
    return burn(world, glow).char_amount * 0.95;
  }
  return tint_a;
}

// ---- Snow and festive lights ----

fn snowed(c: vec3<f32>, world: vec3<f32>, aux: f32, across: vec3<f32>) -> vec3<f32> {
  if (aux <= 0.0) {
    return c;
  }
  var face = across / max(length(across), 1e-12);
  if (dot(face, view_dir(world)) < 0.0) {
    face = -face;
  }
  let clump = fire_noise(world * 0.42) * 0.7 + fire_noise(world * 1.3) * 0.3;
  let k = aux * smoothstep(0.3, 0.75, face.y) * smoothstep(0.62 - 0.45 * aux, 0.78 - 0.45 * aux, clump);
  return mix(c, SNOW_ON_LEAVES, saturate(k));
}

fn twinkle(p: f32) -> f32 {
  if (p <= 0.0) {
    return 1.0;
  }
  let rate = 1.0 + f32(u32(floor(p * 1000.0)) % 2u);
  let s = 0.5 + 0.5 * cos(6.2831853 * (frame.world.x / TWINKLE_PERIOD * rate + p));
  return 0.22 + 0.78 * smoothstep(0.25, 0.75, s);
}

// ---- Lighting ----

fn foliage_ambient(n: vec3<f32>, bounce: bool) -> vec3<f32> {
  let sky = frame.ambient.rgb * mix(vec3<f32>(1.0), frame.daylight.rgb, 0.6);
  let ground = frame.ambient.rgb * vec3<f32>(0.75, 0.62, 0.5);
  var ambient = mix(ground, sky, n.y * 0.5 + 0.5);
  if (bounce && frame.ground_bounce.a > 0.0) {
    ambient = mix(ambient, sky_and_ground_light(n, ground), frame.ground_bounce.a);
  }
  return ambient;
}

fn foliage_ao(world: vec3<f32>, vertex_ao: f32, foot: f32) -> f32 {
  if (frame.ao.z > 0.0) {
    return vertex_ao * near_ground_occlusion(world, world.y - foot, 10.0);
  }
  return vertex_ao;
}

fn sun_shadow(world: vec3<f32>, n: vec3<f32>) -> f32 {
  var shadow = shadow_factor(world, n);
  if (frame.clouds.x > 0.0) {
    shadow *= cloud_light(world);
  }
  return shadow;
}

fn mirrored_sky(n: vec3<f32>, v: vec3<f32>) -> vec3<f32> {
  if (frame.sky.w > 0.5) {
    return mix(frame.fog.rgb, frame.sky_zenith.rgb, saturate(reflect(-v, n).y * 1.5));
  }
  return frame.ambient.rgb * 1.4;
}

fn largest(c: vec3<f32>) -> f32 {
  return max(c.r, max(c.g, c.b));
}

// A surface point's surroundings as the lighting takes them.
struct Surface {
  world: vec3<f32>,
  n: vec3<f32>,
  ao: f32,
  foot: f32,
  gloss: f32,
  glow: f32,
}

fn shade_glowing(albedo_in: vec3<f32>, s: Surface, leaf: bool, glow_colour: vec3<f32>) -> vec3<f32> {
  let style = saturate(frame.ao.w);
  let l = frame.sun_dir.xyz;
  let v = view_dir(s.world);
  var shadow = sun_shadow(s.world, s.n);
  var direct = max(dot(s.n, l), 0.0);
  var albedo = albedo_in * (1.0 - 0.15 * frame.rain.x);
  if (leaf) {
    let wrap = mix(0.7, 0.45, style);
    direct = saturate((dot(s.n, l) + wrap) / (1.0 + wrap)) + pow(saturate(dot(-v, l)), 4.0) * mix(0.08, 0.3, style);
    shadow = mix(0.3, 1.0, shadow);
    albedo = mix(albedo, mix(vec3<f32>(lum(albedo)), albedo, 0.94), style);
  }
  if (frame.night.a > 0.0) {
    albedo = mix(albedo, vec3<f32>(lum(albedo)), 0.5 * frame.night.a);
  }
  let ambient = foliage_ambient(s.n, true);
  let ao = foliage_ao(s.world, s.ao, s.foot);
  let sun = frame.sun_color.rgb * frame.sun_dir.w;
  var colour = albedo * (ambient * ao + sun * direct * shadow * mix(0.5, 1.0, ao) * 1.1 + point_lighting(s.world, s.n) +
                         lava_on(lava_light(s.world), s.n) + frame.night.rgb * ao);
  if (!leaf) {
    colour += albedo * melt_glow(s.world, s.n, s.world.y - s.foot) * ao;
  }
  if (s.gloss > 0.0) {
    let h = normalize(l + v);
    let fresnel = 0.04 + 0.96 * pow(1.0 - saturate(dot(s.n, v)), 5.0);
    colour += (sun * min(pow(saturate(dot(s.n, h)), 90.0) * 2.5, 0.6) * shadow +
               mirrored_sky(s.n, v) * fresnel * 0.8 * ao) * s.gloss * mix(0.3, 1.0, style);
  }
  if (s.glow > 0.0) {
    let t = frame.world.x;
    let w = s.world;
    let flicker = 0.55 + 0.45 * sin(t * 9.0 + w.y * 0.4 + w.x * 0.23) * sin(t * 5.3 + w.z * 0.31);
    let b = burn(w, s.glow);
    colour += (vec3<f32>(2.6, 0.95, 0.22) * b.flame + vec3<f32>(2.2, 0.6, 0.1) * b.embers) * flicker;
  }
  return apply_fog(colour + glow_colour, s.world);
}

fn shade(albedo: vec3<f32>, s: Surface, leaf: bool) -> vec3<f32> {
  return shade_glowing(albedo, s, leaf, vec3<f32>(0.0));
}

// Glassy and dark in its body, the sky at its rims, light through it in its body's hue, a glint
// along its striations, and an energy node's gems glowing.
fn crystal(body_in: vec3<f32>, stria: f32, s: Surface, emit: f32, light: vec3<f32>) -> vec3<f32> {
  let style = saturate(frame.ao.w);
  let l = frame.sun_dir.xyz;
  let v = view_dir(s.world);
  let n = s.n;
  let shadow = sun_shadow(s.world, n);
  let across = normalize(cross(n, vec3<f32>(0.0, 1.0, 0.0)) + vec3<f32>(0.0001, 0.0, 0.0));
  let nb = normalize(n + across * (stria - 0.5) * 0.18);
  let fresnel = 0.05 + 0.95 * pow(1.0 - max(dot(nb, v), 0.001), 5.0);
  let body = body_in * (1.0 - 0.15 * frame.rain.x);
  let ambient = foliage_ambient(n, false);
  let ao = foliage_ao(s.world, s.ao, s.foot);
  let sun = frame.sun_color.rgb * frame.sun_dir.w;
  var colour = body * (ambient * ao + sun * max(dot(nb, l), 0.0) * shadow * 0.8 + point_lighting(s.world, nb) +
                       lava_on(lava_light(s.world), nb) + frame.night.rgb * ao);
  let hue = body / max(lum(body), 0.0001) * lum(light);
  let through = sun * shadow * (0.25 * saturate((dot(nb, l) + 0.6) / 1.6) + 0.6 * pow(saturate(dot(-v, l)), 3.0)) +
                ambient * 0.35;
  colour += hue * through * mix(0.35, 1.0, smoothstep(0.6, 1.0, s.ao)) * (0.75 + 0.25 * stria) * s.gloss *
            (1.0 - fresnel) * mix(0.5, 1.0, style);
  colour += mirrored_sky(nb, v) * fresnel * ao * mix(0.35, 0.9, s.gloss);
  let h = normalize(l + v);
  let fh = 0.05 + 0.95 * pow(1.0 - saturate(dot(h, v)), 5.0);
  let light_hue = light / max(largest(light), 0.001);
  colour += sun * shadow * min(pow(saturate(dot(nb, h)), 160.0) * 3.0 * fh, 0.7) * mix(vec3<f32>(1.0), light_hue, 0.2);
  if (emit > 0.0) {
    let pulse = 0.85 + 0.15 * sin(frame.world.x * 1.7 + s.world.x * 0.05 + s.world.z * 0.03);
    let glow = light_hue * 1.6 * pulse;
    let gem = smoothstep(0.8, 1.0, emit);
    let facet = 0.7 + 0.6 * saturate(dot(n, v));
    colour = mix(colour + glow * light_hue * GLOW_THROUGH * frame.night.a * emit, glow * facet, gem);
  }
  return apply_fog(colour, s.world);
}

fn layer_tile(layer: u32) -> f32 {
  switch layer {
    case 9u: { return ROCK_TILE; }
    case 11u: { return CRYSTAL_TILE; }
    case 13u: { return HULL_TILE; }
    case 14u: { return METAL_TILE; }
    case 16u: { return TRIM_TILE; }
    case 17u: { return SNOW_TILE; }
    default: { return 0.0; }
  }
}

struct Gradients {
  world_x: vec3<f32>,
  world_y: vec3<f32>,
  uv_x: vec2<f32>,
  uv_y: vec2<f32>,
}

fn gradients(in: FoliageOut) -> Gradients {
  return Gradients(dpdx(in.world), dpdy(in.world), dpdx(in.uv), dpdy(in.uv));
}

// Solid layers laid on along the world's axes, or by their texture coordinates.
fn opaque_texel(in: FoliageOut, n: vec3<f32>, g: Gradients) -> vec3<f32> {
  let tile = layer_tile(in.layer);
  if (tile > 0.0) {
    var w = pow(abs(n), vec3<f32>(4.0));
    w = w / max(w.x + w.y + w.z, 1e-6);
    let p = in.world / tile;
    let dx = g.world_x / tile;
    let dy = g.world_y / tile;
    return textureSampleGrad(layers, layer_sampler, p.zy, in.layer, dx.zy, dy.zy).rgb * w.x +
           textureSampleGrad(layers, layer_sampler, p.xz, in.layer, dx.xz, dy.xz).rgb * w.y +
           textureSampleGrad(layers, layer_sampler, p.xy, in.layer, dx.xy, dy.xy).rgb * w.z;
  }
  return textureSampleGrad(layers, layer_sampler, in.uv, in.layer, g.uv_x, g.uv_y).rgb;
}

fn surface_of(in: FoliageOut, n: vec3<f32>, gloss: f32) -> Surface {
  return Surface(in.world, n, in.ao, in.foot, gloss, in.glow);
}

fn opaque_colour(in: FoliageOut, g: Gradients) -> vec3<f32> {
  let n = normalize(in.normal);
  let texel = opaque_texel(in, n, g);
  if (in.layer == CRYSTAL_LAYER) {
    let stria = saturate(0.5 + (lum(texel) / max(lum(layer_mean(CRYSTAL_LAYER)), 0.001) - 1.0) * 2.5);
    return crystal(texel * in.tint.rgb, stria, surface_of(in, n, in.gloss), in.emit, in.light);
  }
  let albedo = charred(texel * in.tint.rgb, how_charred(in.world, in.glow, in.tint.a));
  var glow = vec3<f32>(0.0);
  if (in.layer == FESTIVE_LAYER && in.emit > 0.0) {
    glow = texel * in.tint.rgb * in.emit * twinkle(in.aux) * (FESTIVE_GLOW + FESTIVE_NIGHT * frame.night.a);
  }
  return shade_glowing(albedo, surface_of(in, n, in.gloss), false, glow);
}

fn leaf_colour(in: FoliageOut, texel: vec3<f32>, across: vec3<f32>) -> vec3<f32> {
  let albedo = snowed(charred(texel * in.tint.rgb, how_charred(in.world, in.glow, in.tint.a)), in.world, in.aux, across);
  return shade(albedo, surface_of(in, normalize(in.normal), 0.0), true);
}

fn pixel_of(clip: vec4<f32>) -> vec2<u32> {
  return vec2<u32>(max(clip.xy, vec2<f32>(0.0)));
}

// ---- Fragment entries ----

@fragment
fn fs_opaque(in: FoliageOut) -> Covered {
  let g = gradients(in);
  let coverage = near_fade(in.world);
  let mask = detail_mask(pixel_of(in.clip), in.fade, in.lod_range, coverage);
  if (mask == 0u) {
    discard;
  }
  var out: Covered;
  out.color = vec4<f32>(opaque_colour(in, g), coverage);
  out.mask = mask;
  return out;
}

@fragment
fn fs_cutout(in: FoliageOut) -> Covered {
  let g = gradients(in);
  let texel = textureSampleGrad(layers, layer_sampler, in.uv, in.layer, g.uv_x, g.uv_y);
  let texels = max(length(g.uv_x), length(g.uv_y)) * LEAF_TEXELS;
  let across = cross(g.world_x, g.world_y);
  let alpha_width = fwidth(texel.a);
  let sharp = clamp((texel.a - 0.5) / max(alpha_width, 0.0001) + 0.5, 0.0, 1.0);
  var soft = 0.0;
  if (in.layer == TWIGS_LAYER && SCENE_SAMPLES > 1u) {
    // Strokes thinner than a pixel show as their mean coverage.
    soft = smoothstep(0.6, 1.5, texels / TWIG_STROKE);
  }
  let facing = abs(dot(across, view_dir(in.world))) / max(length(across), 1e-12);
  let coverage = mix(sharp, saturate(texel.a), soft) * smoothstep(0.02, 0.1, facing) * near_fade(in.world);
  let mask = detail_mask(pixel_of(in.clip), in.fade, in.lod_range, coverage);
  if (coverage < 0.04 || mask == 0u) {
    discard;
  }
  var out: Covered;
  out.color = vec4<f32>(leaf_colour(in, texel.rgb, across), coverage);
  out.mask = mask;
  return out;
}

@fragment
fn fs_cutout_reflection(in: FoliageOut) -> @location(0) vec4<f32> {
  let g = gradients(in);
  let across = cross(g.world_x, g.world_y);
  if (!seen_in_water(in.world) || shadow_faded_out(pixel_of(in.clip), in.fade, in.lod_range)) {
    discard;
  }
  let texel = textureSampleGrad(layers, layer_sampler, in.uv, in.layer, g.uv_x, g.uv_y);
  if (texel.a < 0.5) {
    discard;
  }
  return vec4<f32>(leaf_colour(in, texel.rgb, across), 1.0);
}

@fragment
fn fs_opaque_reflection(in: FoliageOut) -> @location(0) vec4<f32> {
  let g = gradients(in);
  if (!seen_in_water(in.world) || shadow_faded_out(pixel_of(in.clip), in.fade, in.lod_range)) {
    discard;
  }
  return vec4<f32>(opaque_colour(in, g), 1.0);
}

@fragment
fn fs_shadow_opaque(in: ShadowOut) {
  if (shadow_faded_out(pixel_of(in.clip), in.fade, in.lod_range)) {
    discard;
  }
}

@fragment
fn fs_shadow_cutout(in: ShadowOut) {
  let alpha = textureSample(layers, layer_sampler, in.uv, in.layer).a;
  if (shadow_faded_out(pixel_of(in.clip), in.fade, in.lod_range) || alpha < 0.5) {
    discard;
  }
}
