// World text: glyphs and emblems lying on the ground or standing free in the air, one quad per
// instance (a 6 x 6 grid of cells when draped over the relief). Group 1: the glyph distance-field
// atlas, the picture atlas and their sampler; group 2 (the over pass only): the scene's depth.

@group(1) @binding(0) var glyphs: texture_2d<f32>;
@group(1) @binding(1) var pictures: texture_2d<f32>;
@group(1) @binding(2) var atlas_sampler: sampler;
@group(2) @binding(0) var scene_depth: texture_depth_multisampled_2d;

const GRID: u32 = 6u;
const SPREAD: f32 = 8.0;
const STYLE_PAINT: f32 = 0.0;
const STYLE_LIGHT: f32 = 1.0;
const STYLE_LATTICE: f32 = 2.0;
const STYLE_PICTURE: f32 = 3.0;
const STYLE_CLOTH: f32 = 4.0;
const OVER: f32 = 0.62;
const OVER_NEAR: f32 = 34.0;
const OVER_FAR: f32 = 60.0;
const STANDING_FROM: f32 = 2.0;
const STANDING_FULL: f32 = 4.5;

const TEXT_CORNERS = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                         vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));

struct GlyphIn {
  @location(0) centre: vec4<f32>,
  @location(1) right: vec4<f32>,
  @location(2) up: vec4<f32>,
  @location(3) uv: vec4<f32>,
  @location(4) color: vec4<f32>,
  @location(5) state: vec4<f32>,
  @location(6) glow: vec4<f32>,
  @location(7) wave: vec4<f32>,
}

struct TextOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) local: vec2<f32>,
  @location(2) world: vec3<f32>,
  @location(3) @interpolate(flat) style: f32,
  @location(4) @interpolate(flat) color: vec4<f32>,
  @location(5) @interpolate(flat) state: vec4<f32>,
  @location(6) @interpolate(flat) glow: vec4<f32>,
  @location(7) @interpolate(flat) texel: f32,
}

@vertex
fn vs_text(@builtin(vertex_index) vi: u32, g: GlyphIn) -> TextOut {
  var out: TextOut;
  out.style = g.centre.w;
  out.color = g.color;
  out.state = g.state;
  out.glow = g.glow;
  out.texel = g.up.w;
  let cell = vi / 6u;
  let drape = g.right.w > 0.5;
  if (!drape && cell > 0u) {
    out.clip = vec4<f32>(0.0, 0.0, 0.0, 1.0);
    return out;
  }
  let corner = TEXT_CORNERS[vi % 6u];
  var local = corner;
  if (drape) {
    local = (vec2<f32>(f32(cell % GRID), f32(cell / GRID)) + corner) / f32(GRID);
  }
  let across = local * 2.0 - 1.0;
  var world = g.centre.xyz + g.right.xyz * across.x + g.up.xyz * across.y;
  if (drape) {
    world.y = max(ground_height(world.xz), frame.world.y) + g.centre.y;
  } else if (g.wave.x != 0.0) {
    let normal = normalize(cross(g.right.xyz, g.up.xyz));
    let phase = local.x * g.wave.y - frame.world.x * g.wave.z + g.wave.w;
    let sway = sin(phase) * g.wave.x * smoothstep(0.0, 0.35, local.x);
    world = world + normal * sway + vec3<f32>(0.0, 1.0, 0.0) * sin(phase * 0.7 + 1.3) * g.wave.x * 0.18 * local.x;
  }
  out.clip = frame.view_proj * vec4<f32>(world, 1.0);
  out.uv = mix(g.uv.xy, g.uv.zw, vec2<f32>(local.x, 1.0 - local.y));
  out.local = local;
  out.world = world;
  return out;
}

// The Hermite step by its formula, also for a falling edge (e0 above e1).
fn text_step(e0: f32, e1: f32, x: f32) -> f32 {
  let t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

fn text_hash(p: vec2<f32>) -> f32 {
  var q = fract(p * vec2<f32>(0.1031, 0.1030));
  q = q + dot(q, q.yx + 33.33);
  return fract((q.x + q.y) * q.x);
}

fn text_noise(p: vec2<f32>) -> f32 {
  let i = floor(p);
  let f = p - i;
  let w = f * f * (3.0 - 2.0 * f);
  let a = text_hash(i);
  let b = text_hash(i + vec2<f32>(1.0, 0.0));
  let c = text_hash(i + vec2<f32>(0.0, 1.0));
  let d = text_hash(i + vec2<f32>(1.0, 1.0));
  return mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// The colour of what glows at a heat (0 cold, 1 white hot), in HDR.
fn ember(heat: f32) -> vec3<f32> {
  let h = max(heat, 0.0);
  let c = vec3<f32>(smoothstep(0.0, 0.22, h) * 1.7, smoothstep(0.18, 0.7, h) * 1.15, smoothstep(0.62, 1.15, h) * 0.95);
  return c * (0.2 + h * 3.2) * smoothstep(0.0, 0.05, h);
}

fn ground_normal(p: vec2<f32>) -> vec3<f32> {
  let e = 6.0;
  let dx = ground_height(p + vec2<f32>(e, 0.0)) - ground_height(p - vec2<f32>(e, 0.0));
  let dz = ground_height(p + vec2<f32>(0.0, e)) - ground_height(p - vec2<f32>(0.0, e));
  return normalize(vec3<f32>(-dx, 2.0 * e, -dz));
}

// The light on a point of the ground with normal n, no less than `least`.
fn surface_light(frag: vec4<f32>, world: vec3<f32>, n: vec3<f32>, least: f32) -> vec3<f32> {
  let traced = rt_visibility(frag);
  var shadow = 1.0;
  if (traced.traced) {
    shadow = min(min(mix(1.0, traced.sun, frame.screen.w), rt_feature_shadow(world, n)), terrain_sunlight(world));
  } else {
    shadow = shadow_factor(world, n);
  }
  if (frame.clouds.x > 0.0) {
    shadow = shadow * cloud_light(world);
  }
  let sun = mix(shade_fill(), vec3<f32>(1.0), shadow) * frame.sun_dir.w * frame.daylight.rgb;
  let ao = contact_occlusion(world.xz) * traced.ao;
  let light = (sun + frame.night.rgb) * ao + point_lighting(world, n) * traced.point;
  return max(light, vec3<f32>(least));
}

fn hazed(c: vec3<f32>, p: vec3<f32>) -> vec3<f32> {
  return mix(c, fog_color_at(p), fog_factor(p));
}

// What the atlases and derivatives give a fragment, taken before any branch.
struct GlyphSamples {
  field: f32,
  picture: vec4<f32>,
  soft: f32,
  face: vec3<f32>,
}

fn glyph_samples(in: TextOut) -> GlyphSamples {
  var s: GlyphSamples;
  s.field = textureSample(glyphs, atlas_sampler, in.uv).r;
  s.picture = textureSample(pictures, atlas_sampler, in.uv);
  let inside = (s.field - 0.5) * 2.0 * SPREAD;
  s.soft = max(fwidth(inside), 0.001);
  s.face = normalize(cross(dpdx(in.world), dpdy(in.world)));
  return s;
}

// A glyph's look, premultiplied.
fn glyph_look(in: TextOut, s: GlyphSamples, front_face: bool) -> vec4<f32> {
  let inside = (s.field - 0.5) * 2.0 * SPREAD;
  let cover = clamp(inside / s.soft * 0.5 + 0.5, 0.0, 1.0);
  let heat = in.state.x;
  let reveal = in.state.y;
  let age = in.state.z;
  let seed = in.state.w;
  let colour = in.color.rgb;
  let style = in.style;
  let world = in.world;
  var n = select(-s.face, s.face, front_face);
  if (style == STYLE_PAINT || style == STYLE_LATTICE || style == STYLE_PICTURE) {
    n = ground_normal(world.xz);
  }
  let moving = reveal >= 0.001 && reveal <= 0.999;
  let front = reveal * 1.25 - 0.12;
  let shown = text_step(front, front - 0.12, in.local.x);
  let scan = select(0.0, exp(-abs(in.local.x - front) * 14.0), moving);
  let green = vec3<f32>(0.25, 1.0, 0.55);
  let up = in.local.y;
  let grid = abs(fract((world.x + world.z) / 7.0 + age * 0.15) - 0.5) * 2.0;
  let crossing = abs(fract((world.x - world.z) / 7.0) - 0.5) * 2.0;
  let wires = max(smoothstep(0.82, 0.95, grid), smoothstep(0.82, 0.95, crossing));
  let front_line = select(0.0, exp(-abs(up - reveal) * 18.0), moving);
  let lattice_built = text_step(reveal, reveal - 0.05, up);

  var body = vec3<f32>(0.0);
  var emit = vec3<f32>(0.0);
  var alpha = 0.0;
  var halo = 0.0;
  if (style == STYLE_PAINT) {
    let wear = mix(0.8, 1.0, text_noise(world.xz * 0.45 + seed * 17.0));
    let albedo = world_graded(colour * wear);
    let light = surface_light(in.clip, world, n, in.glow.a);
    let rim = exp(-max(inside, 0.0) * 0.35);
    let crack = smoothstep(0.35, 0.8, text_noise(world.xz * 0.22 + seed * 31.0 + age * 0.15));
    let heated = ember(heat) * (0.4 + 0.6 * crack + rim) * 0.8;
    body = albedo * light + in.glow.rgb + heated * cover;
    alpha = cover * shown;
    halo = (1.0 - smoothstep(0.0, 6.8, -inside)) * (1.0 - cover) * 0.6 * shown;
    emit = vec3<f32>(1.0, 0.95, 0.8) * scan * cover * 2.4;
  } else if (style == STYLE_LIGHT) {
    let line = exp(-abs(inside) * 0.8);
    let fill = cover * 0.75;
    let glow_out = exp(-max(-inside, 0.0) * 0.35) * (1.0 - smoothstep(4.0, 8.0, -inside)) * (1.0 - cover) * 0.5;
    let lines = 0.82 + 0.18 * sin(world.z * 0.9 - age * 6.0);
    emit = colour * (line * 2.2 + fill + glow_out) * lines * shown +
           vec3<f32>(1.0, 0.97, 0.85) * scan * (cover + line) * 3.0;
    halo = (1.0 - smoothstep(0.0, 7.2, -inside)) * 0.42 * shown;
  } else if (style == STYLE_LATTICE) {
    let albedo = world_graded(colour);
    let light = surface_light(in.clip, world, n, in.glow.a);
    let rim = exp(-abs(inside) * 0.7);
    body = mix(green * (wires * 0.9 + rim * 1.4) * 0.8, albedo * light + in.glow.rgb, lattice_built);
    emit = green * front_line * cover * 3.2;
    alpha = cover * mix(clamp(wires * 0.55 + rim * 0.8, 0.0, 1.0), 1.0, lattice_built);
    halo = (1.0 - smoothstep(0.0, 6.8, -inside)) * (1.0 - cover) * 0.5;
  } else if (style == STYLE_PICTURE) {
    let light = surface_light(in.clip, world, n, in.glow.a);
    let solid = (world_graded(s.picture.rgb) * light + in.glow.rgb) * (1.0 + heat * 0.8);
    let built = select(lattice_built, 1.0, reveal >= 0.999);
    body = mix(green * (wires * 0.9 + 0.3) * 0.8, solid, built);
    alpha = s.picture.a * mix(clamp(wires * 0.55 + 0.2, 0.0, 1.0), 1.0, built);
    emit = ember(heat) * s.picture.a * 0.5 + green * front_line * s.picture.a * 3.2;
  } else {
    let light = surface_light(in.clip, world, n, in.glow.a);
    body = world_graded(colour) * light * select(0.78, 1.0, front_face) + in.glow.rgb;
    alpha = cover;
  }
  let shaded = hazed(body, world);
  emit = emit * (1.0 - fog_factor(world) * 0.5);
  let o = clamp(in.color.a, 0.0, 1.0);
  let body_alpha = alpha * o;
  let halo_alpha = halo * o;
  let total = clamp(body_alpha + (1.0 - body_alpha) * halo_alpha, 0.0, 1.0);
  if (style == STYLE_LIGHT) {
    return vec4<f32>(emit * o, halo_alpha);
  }
  return vec4<f32>(shaded * body_alpha + emit * body_alpha, total);
}

fn negligible(c: vec4<f32>) -> bool {
  return c.a < 0.003 && max(max(c.r, c.g), c.b) < 0.003;
}

@fragment
fn fs_text(in: TextOut, @builtin(front_facing) front_face: bool) -> @location(0) vec4<f32> {
  let s = glyph_samples(in);
  let look = glyph_look(in, s, front_face);
  if (negligible(look)) {
    discard;
  }
  return look;
}

// How much of the glyph the over pass draws at this pixel: what is in front stands on the letter's
// own ground, not too far above the letter.
fn over_share(frag: vec4<f32>, glyph_y: f32) -> f32 {
  let px = vec2<i32>(frag.xy);
  var z = 1.0;
  for (var s = 0u; s < SCENE_SAMPLES; s = s + 1u) {
    z = min(z, textureLoad(scene_depth, px, i32(s)));
  }
  let ndc = vec2<f32>(frag.x / frame.screen.x * 2.0 - 1.0, 1.0 - frag.y / frame.screen.y * 2.0);
  let h = frame.inv_view_proj * vec4<f32>(ndc, z, 1.0);
  let p = h.xyz / h.w;
  let standing = p.y - max(ground_height(p.xz), frame.world.y);
  let above = p.y - glyph_y;
  return smoothstep(STANDING_FROM, STANDING_FULL, standing) * (1.0 - smoothstep(OVER_NEAR, OVER_FAR, above));
}

@fragment
fn fs_text_over(in: TextOut, @builtin(front_facing) front_face: bool) -> @location(0) vec4<f32> {
  let s = glyph_samples(in);
  let look = glyph_look(in, s, front_face) * OVER * over_share(in.clip, in.world.y);
  if (negligible(look)) {
    discard;
  }
  return look;
}
