// Sprites: ground decals, paintings lying on the ground, standing billboards, additive effects and
// smoke, drawn as instanced quads from the sprite atlas. Follows common.wgsl and the ray-tracing text.
// One sprite pixel is one world unit. Billboards face the camera through the frame's billboard basis,
// which under the classic projection makes a billboard reproduce the classic 2D sprite exactly;
// decals lie flat at their anchor's height in the classic view and are draped over the ground under
// the perspective camera.

// An entry of the atlas's frame table.
struct SpriteFrame {
  // u min, v min, u max, v max.
  uv: vec4<f32>,
  // Drawn size x, y and the anchor pixel x, y from the picture's top-left corner.
  geom: vec4<f32>,
}

@group(1) @binding(0) var<storage, read> frames: array<SpriteFrame>;
@group(1) @binding(1) var atlas: texture_2d<f32>;
@group(1) @binding(2) var atlas_sampler: sampler;

// The step between neighbouring trees' depth nudges in a wood.
const STANDING_ORDER_STEP: f32 = 0.25;
// How far a classic decal's depth is taken towards the eye.
const CLASSIC_DECAL_LIFT: f32 = 24.0;
// The most samples per axis when a pixel covers several texels.
const FOOTPRINT_TAPS: f32 = 4.0;

struct SpriteIn {
  @location(0) pos: vec3<f32>,
  @location(1) frame_index: u32,
  @location(2) params: vec4<f32>,
  @location(3) tint: vec4<f32>,
}

struct SpriteOut {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) world: vec3<f32>,
  @location(2) params: vec4<f32>,
  @location(3) tint: vec4<f32>,
  @location(4) @interpolate(flat) anchor_y: f32,
  // The sprite's larger drawn side times its scale, in world units.
  @location(5) @interpolate(flat) extent: f32,
  // The frame's uv rectangle.
  @location(6) @interpolate(flat) rect: vec4<f32>,
}

// A quad's corner from the vertex index: two triangles (0,0) (1,0) (1,1) and (0,0) (1,1) (0,1).
fn quad_corner(vi: u32) -> vec2<f32> {
  var corners = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                    vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
  return corners[vi % 6u];
}

// Neighbouring trees are taken nearer by different steps of a 4 x 4 pattern of map cells: far above
// rounding noise, far below the spacing of rows, so which painting covers the other never flickers.
fn standing_order(pos: vec3<f32>) -> f32 {
  let cell = vec2<i32>(floor(pos.xz / 16.0));
  return f32((cell.x & 3) + 4 * (cell.y & 3)) * STANDING_ORDER_STEP;
}

// The clip position of `world` with its depth replaced by that of `at`.
fn with_depth_of(clip: vec4<f32>, at: vec3<f32>) -> vec4<f32> {
  let d = frame.view_proj * vec4<f32>(at, 1.0);
  return vec4<f32>(clip.xy, d.z / d.w * clip.w, clip.w);
}

fn camera_facing(in: SpriteIn, vi: u32, standing: bool) -> SpriteOut {
  let f = frames[in.frame_index];
  let size = f.geom.xy;
  let origin = f.geom.zw;
  let scale = in.params.y;
  let corner = quad_corner(vi);
  // The pixel offset from the anchor, turned in the screen plane.
  let px = (corner * size - origin) * scale;
  let c = cos(in.params.w);
  let s = sin(in.params.w);
  let turned = vec2<f32>(px.x * c - px.y * s, px.x * s + px.y * c);
  let right = frame.billboard_right.xyz;
  let up = frame.billboard_up.xyz;
  // Screen-down pixels go against the up vector.
  var world = in.pos + right * turned.x - up * turned.y;
  if (standing) {
    let sway = (1.0 - in.tint.a) * frame.wind.z;
    if (sway > 0.0) {
      world = world + wind_bend(in.pos, max(origin.y * scale, 1.0), -turned.y) * sway;
    }
  }
  let clip = frame.view_proj * vec4<f32>(world, 1.0);
  // The depth is flattened to the anchor's, nudged towards the eye: what the painting shows below
  // its anchor does not sink into the ground, while terrain and units in front still hide it. A rock
  // reaching far below its anchor takes its depth from the ground nearest the eye; what is painted
  // above the anchor stands off the ground as far towards the eye as an upright of that height would.
  let below = max(size.y - origin.y, 0.0) * scale;
  let ground_down = normalize(vec3<f32>(-up.x, 0.0, -up.z) + vec3<f32>(0.0, 0.0, 0.00001));
  let base = in.pos + ground_down * below;
  let to_cam = normalize(frame.camera_pos.xyz - base);
  let lift = clamp(to_cam.y / max(normalize(up).y, 0.25), 0.0, 4.0);
  let rise = max(-turned.y, 0.0) * length(up) * lift;
  let order = select(0.0, standing_order(in.pos), standing);
  var out: SpriteOut;
  out.position = with_depth_of(clip, base + to_cam * (6.0 + rise + order));
  out.uv = mix(f.uv.xy, f.uv.zw, corner);
  out.world = world;
  out.params = in.params;
  out.tint = in.tint;
  out.anchor_y = in.pos.y;
  out.extent = max(size.x, size.y) * scale;
  out.rect = f.uv;
  return out;
}

@vertex
fn vs_billboard(in: SpriteIn, @builtin(vertex_index) vi: u32) -> SpriteOut {
  return camera_facing(in, vi, true);
}

@vertex
fn vs_effect(in: SpriteIn, @builtin(vertex_index) vi: u32) -> SpriteOut {
  return camera_facing(in, vi, false);
}

// A point `c` (0..1 across the picture) of a sprite lying on the ground, turned by `r` about the
// vertical (texture v runs along (-sin r, cos r)).
fn on_ground(in: SpriteIn, f: SpriteFrame, c: vec2<f32>, r: f32) -> SpriteOut {
  let offset = (c * f.geom.xy - f.geom.zw) * in.params.y;
  let cr = cos(r);
  let sr = sin(r);
  var world = in.pos + vec3<f32>(offset.x * cr - offset.y * sr, 0.0, offset.x * sr + offset.y * cr);
  var out: SpriteOut;
  if (perspective_camera()) {
    // Each corner as high over the ground as the anchor is.
    world.y = world.y + ground_height(world.xz) - ground_height(in.pos.xz);
    out.position = frame.view_proj * vec4<f32>(world, 1.0);
  } else {
    // A flat decal is not cut by ground rising above its anchor's height.
    let clip = frame.view_proj * vec4<f32>(world, 1.0);
    out.position = with_depth_of(clip, world + normalize(frame.camera_pos.xyz - world) * CLASSIC_DECAL_LIFT);
  }
  out.uv = mix(f.uv.xy, f.uv.zw, c);
  out.world = world;
  out.params = in.params;
  out.tint = in.tint;
  out.anchor_y = in.pos.y;
  out.extent = max(f.geom.x, f.geom.y) * in.params.y;
  out.rect = f.uv;
  return out;
}

// Up to 4 x 4 cells of two triangles: one cell in the classic view, one per 24 world units across
// under the perspective camera. Vertices of cells not needed fall on one point and draw nothing.
@vertex
fn vs_decal(in: SpriteIn, @builtin(vertex_index) vi: u32) -> SpriteOut {
  let f = frames[in.frame_index];
  let extent = max(f.geom.x, f.geom.y) * in.params.y;
  var cells = 1u;
  if (perspective_camera()) {
    cells = u32(clamp(ceil(extent / 24.0), 1.0, 4.0));
  }
  let cell = vec2<u32>((vi / 6u) % 4u, vi / 24u);
  if (cell.x >= cells || cell.y >= cells) {
    var none: SpriteOut;
    none.position = vec4<f32>(0.0, 0.0, 0.0, 1.0);
    return none;
  }
  let c = (vec2<f32>(cell) + quad_corner(vi)) / f32(cells);
  return on_ground(in, f, c, in.params.w);
}

// 8 x 8 cells, north up, draped like a decal; no deposit.
@vertex
fn vs_lying(in: SpriteIn, @builtin(vertex_index) vi: u32) -> SpriteOut {
  let f = frames[in.frame_index];
  let cell = vi / 6u;
  let c = (vec2<f32>(f32(cell % 8u), f32(cell / 8u)) + quad_corner(vi)) / 8.0;
  var out = on_ground(in, f, c, 0.0);
  out.tint.a = 1.0;
  return out;
}

// ---- Sampling ----

fn atlas_size() -> vec2<f32> {
  return vec2<f32>(textureDimensions(atlas));
}

struct Footprint {
  texel: vec4<f32>,
  // More than one tap was taken: several texels fall on the pixel.
  shrunk: bool,
}

// The atlas at uv, averaged over the pixel's footprint when several texels fall on it: up to 4 taps
// per axis along the screen derivatives; a tap outside the frame counts as transparent, one inside
// is held half a texel inside it. Colour weighted by alpha, alpha averaged. The taps run over a
// fixed 4 x 4 grid with unused ones weighted out, so control flow stays uniform for the derivatives
// the callers take afterwards.
fn footprint(uv: vec2<f32>, dx: vec2<f32>, dy: vec2<f32>, rect: vec4<f32>) -> Footprint {
  let size = atlas_size();
  let nx = clamp(ceil(length(dx * size) - 0.25), 1.0, FOOTPRINT_TAPS);
  let ny = clamp(ceil(length(dy * size) - 0.25), 1.0, FOOTPRINT_TAPS);
  let plain = textureSampleLevel(atlas, atlas_sampler, uv, 0.0);
  let half_texel = 0.5 / size;
  let lo = rect.xy + half_texel;
  let hi = max(rect.zw - half_texel, lo);
  var rgb = vec3<f32>(0.0);
  var a = 0.0;
  for (var j = 0; j < 4; j = j + 1) {
    for (var i = 0; i < 4; i = i + 1) {
      let tap = vec2<f32>(f32(i), f32(j));
      let at = uv + dx * ((tap.x + 0.5) / nx - 0.5) + dy * ((tap.y + 0.5) / ny - 0.5);
      let used = tap.x < nx && tap.y < ny && all(at >= rect.xy) && all(at <= rect.zw);
      let t = textureSampleLevel(atlas, atlas_sampler, clamp(at, lo, hi), 0.0) * select(0.0, 1.0, used);
      rgb = rgb + t.rgb * t.a;
      a = a + t.a;
    }
  }
  var out: Footprint;
  out.shrunk = nx * ny > 1.0;
  out.texel = select(plain, vec4<f32>(rgb / max(a, 0.0001), a / (nx * ny)), out.shrunk);
  return out;
}

// The larger of the per-pixel texel spans.
fn texel_span(dx: vec2<f32>, dy: vec2<f32>) -> f32 {
  let size = atlas_size();
  return max(length(dx * size), length(dy * size));
}

fn catmull_rom(f: f32) -> vec4<f32> {
  let f2 = f * f;
  let f3 = f2 * f;
  return vec4<f32>(-0.5 * f3 + f2 - 0.5 * f, 1.5 * f3 - 2.5 * f2 + 1.0, -1.5 * f3 + 2.0 * f2 + 0.5 * f,
                   0.5 * f3 - 0.5 * f2);
}

fn b_spline(f: f32) -> vec4<f32> {
  let f2 = f * f;
  let f3 = f2 * f;
  let g = 1.0 - f;
  return vec4<f32>(g * g * g, 3.0 * f3 - 6.0 * f2 + 4.0, -3.0 * f3 + 3.0 * f2 + 3.0 * f + 1.0, f3) / 6.0;
}

// The frame's texels as whole atlas texel coordinates: first and last.
fn rect_texels(rect: vec4<f32>) -> vec4<i32> {
  let size = atlas_size();
  let lo = vec2<i32>(round(rect.xy * size));
  let hi = max(vec2<i32>(round(rect.zw * size)) - vec2<i32>(1), lo);
  return vec4<i32>(lo, hi);
}

// A magnified sprite's colour: a cubic filter over the 4 x 4 texels round uv, held to the frame's
// own texels; sharp Catmull-Rom weights kept to the range of the middle 2 x 2 texels, mixed with a
// soft B-spline; then the palette dither calmed towards the mean's colour at the filtered brightness.
fn hd_cubic(uv: vec2<f32>, rect: vec4<f32>) -> vec3<f32> {
  let size = atlas_size();
  let t = uv * size - 0.5;
  let base = vec2<i32>(floor(t));
  let f = t - floor(t);
  let bounds = rect_texels(rect);
  let sharp_x = catmull_rom(f.x);
  let sharp_y = catmull_rom(f.y);
  let soft_x = b_spline(f.x);
  let soft_y = b_spline(f.y);
  var sharp = vec3<f32>(0.0);
  var soft = vec3<f32>(0.0);
  var mean = vec3<f32>(0.0);
  var lo = vec3<f32>(1e30);
  var hi = vec3<f32>(-1e30);
  for (var j = 0; j < 4; j = j + 1) {
    for (var i = 0; i < 4; i = i + 1) {
      let at = clamp(base + vec2<i32>(i - 1, j - 1), bounds.xy, bounds.zw);
      let c = textureLoad(atlas, at, 0).rgb;
      sharp = sharp + c * sharp_x[i] * sharp_y[j];
      soft = soft + c * soft_x[i] * soft_y[j];
      mean = mean + c;
      if ((i == 1 || i == 2) && (j == 1 || j == 2)) {
        lo = min(lo, c);
        hi = max(hi, c);
      }
    }
  }
  mean = mean / 16.0;
  let c = mix(clamp(sharp, lo, hi), soft, 0.45);
  let calm = max(vec3<f32>(lum(c)) + mean - vec3<f32>(lum(mean)), vec3<f32>(0.0));
  return mix(c, calm, 0.8);
}

// How far a pixel is magnified: 0 at one texel per pixel or less, 1 from three pixels per texel.
fn magnified_by(dx: vec2<f32>, dy: vec2<f32>) -> f32 {
  return smoothstep(0.7, 0.3, texel_span(dx, dy));
}

fn hd_sprite(colour: vec3<f32>, uv: vec2<f32>, rect: vec4<f32>, magnified: f32) -> vec3<f32> {
  if (magnified <= 0.0) {
    return colour;
  }
  return mix(colour, hd_cubic(uv, rect), magnified);
}

// An effect magnified: a B-spline over the premultiplied 4 x 4 texels, held to the frame and the one
// transparent texel round it.
fn hd_effect(uv: vec2<f32>, rect: vec4<f32>) -> vec4<f32> {
  let size = atlas_size();
  let t = uv * size - 0.5;
  let base = vec2<i32>(floor(t));
  let f = t - floor(t);
  let bounds = rect_texels(rect) + vec4<i32>(-1, -1, 1, 1);
  let wx = b_spline(f.x);
  let wy = b_spline(f.y);
  var rgb = vec3<f32>(0.0);
  var a = 0.0;
  for (var j = 0; j < 4; j = j + 1) {
    for (var i = 0; i < 4; i = i + 1) {
      let at = clamp(base + vec2<i32>(i - 1, j - 1), bounds.xy, bounds.zw);
      let c = textureLoad(atlas, at, 0);
      let w = wx[i] * wy[j];
      rgb = rgb + c.rgb * c.a * w;
      a = a + c.a * w;
    }
  }
  return vec4<f32>(rgb / max(a, 0.0001), a);
}

// ---- Lighting ----

fn sun_intensity() -> f32 {
  return frame.sun_dir.w;
}

// A billboard's colour (also its reflection's).
fn billboard_colour(in: SpriteOut, texel: vec3<f32>) -> vec3<f32> {
  var shadow = shadow_factor(in.world, vec3<f32>(0.0, 1.0, 0.0));
  if (frame.clouds.x > 0.0) {
    shadow = shadow * cloud_light(in.world);
  }
  var light = mix(shade_fill() * 1.3, vec3<f32>(1.0), shadow) * sun_intensity() * frame.daylight.rgb + frame.night.rgb +
              point_lighting_omni(in.world) * 0.8 + lava_light(in.world) * 0.6;
  if (frame.ao.z > 0.0) {
    light = light * near_ground_occlusion(in.world, in.world.y - in.anchor_y, 10.0);
  }
  var albedo = world_graded(texel * in.tint.rgb) * (1.0 - 0.15 * frame.rain.x);
  if (frame.night.a > 0.0) {
    albedo = mix(albedo, vec3<f32>(lum(albedo)), 0.5 * frame.night.a);
  }
  return apply_fog(albedo * light, in.world);
}

struct GroundLight {
  // Sun and night light, times the occlusion.
  sun: vec3<f32>,
  ao: f32,
  // Point lights, times the traced term.
  point: vec3<f32>,
}

// Light on the ground at a perspective pixel: shadows traced or from the shadow map, clouds, contact
// occlusion and point lights.
fn ground_light(in: SpriteOut) -> GroundLight {
  let up = vec3<f32>(0.0, 1.0, 0.0);
  let traced = rt_visibility(in.position);
  var shadow = 1.0;
  if (traced.traced) {
    shadow = min(min(mix(1.0, traced.sun, frame.screen.w), rt_feature_shadow(in.world, up)),
                 terrain_sunlight(in.world));
  } else {
    shadow = shadow_factor(in.world, up);
  }
  if (frame.clouds.x > 0.0) {
    shadow = shadow * cloud_light(in.world);
  }
  var out: GroundLight;
  out.sun = mix(shade_fill(), vec3<f32>(1.0), shadow) * sun_intensity() * frame.daylight.rgb + frame.night.rgb;
  out.ao = contact_occlusion(in.world.xz) * traced.ao;
  out.point = point_lighting(in.world, up) * traced.point;
  return out;
}

// ---- Fragments ----

// Standing billboards: the alpha is a distance to the outline, so a pixel-wide ramp across it becomes
// coverage; the samples that a 3D model taking over has claimed are left to it.
@fragment
fn fs_cutout(in: SpriteOut) -> Covered {
  let dx = dpdx(in.uv);
  let dy = dpdy(in.uv);
  let sampled = footprint(in.uv, dx, dy, in.rect);
  let a = sampled.texel.a;
  let ramp = fwidth(a);
  var coverage = clamp((a - 0.5) / max(ramp, 0.0001) + 0.5, 0.0, 1.0);
  if (perspective_camera()) {
    // A painting fades right in front of the eye.
    coverage = coverage * smoothstep(12.0, 46.0, distance(in.world, frame.camera_pos.xyz));
  }
  let count = clamp(SCENE_SAMPLES, 1u, 31u);
  let all_samples = (1u << count) - 1u;
  let px = vec2<u32>(in.position.xy);
  var kept = all_samples & ~handover_mask(px, 1.0 - in.params.z, count);
  if (count > 1u) {
    // The edge's coverage as samples (what alpha to coverage would give, which cannot be combined
    // with a written sample mask): the last `coverage` share of the pixel's samples, nested with
    // the share left to the billboard, so the two masks never exclude each other by rotation.
    kept = kept & all_samples & ~handover_mask(px, 1.0 - coverage, count);
  }
  if (coverage <= 0.0 || kept == 0u) {
    discard;
  }
  var out: Covered;
  out.color = vec4<f32>(billboard_colour(in, sampled.texel.rgb), coverage);
  out.mask = kept;
  return out;
}

// Ground decals, premultiplied.
@fragment
fn fs_decal(in: SpriteOut) -> @location(0) vec4<f32> {
  let dx = dpdx(in.uv);
  let dy = dpdy(in.uv);
  let face = cross(dpdx(in.world), dpdy(in.world));
  let world_dx = dpdx(in.world.xz);
  let world_dy = dpdy(in.world.xz);
  let sampled = footprint(in.uv, dx, dy, in.rect);
  let texel = vec4<f32>(hd_sprite(sampled.texel.rgb, in.uv, in.rect, magnified_by(dx, dy)), sampled.texel.a);
  var a = texel.a * in.params.x;
  let ore = 1.0 - in.tint.a;
  var colour = vec3<f32>(0.0);
  if (perspective_camera()) {
    // What hangs in the air or sinks into the ground fades, and so does a painting seen edge on.
    a = a * (1.0 - smoothstep(2.5, 6.0, abs(in.world.y - ground_height(in.world.xz))));
    let n = normalize(face + vec3<f32>(0.0, 1e-12, 0.0));
    a = a * smoothstep(0.02, 0.12, abs(dot(n, view_dir(in.world))));
    if (a <= 0.004) {
      discard;
    }
    var albedo = texel.rgb * in.tint.rgb;
    if (!sampled.shrunk) {
      // Calm the palette dither with four samples three quarters of a texel away.
      let step = 0.75 / atlas_size();
      var sum = vec4<f32>(0.0);
      for (var k = 0u; k < 4u; k = k + 1u) {
        let offset = vec2<f32>(select(-1.0, 1.0, (k & 1u) != 0u), select(-1.0, 1.0, (k & 2u) != 0u)) * step;
        let t = textureSampleLevel(atlas, atlas_sampler, in.uv + offset, 0.0);
        sum = sum + vec4<f32>(t.rgb * t.a, t.a);
      }
      let calm = sum.rgb / max(sum.a, 0.0001);
      let gain = clamp(lum(texel.rgb) / max(lum(calm), 0.0001), 0.4, 2.0);
      albedo = mix(albedo, calm * in.tint.rgb * gain, 0.7);
    }
    if (in.tint.a < 1.0) {
      // A metal deposit: cooler and darker where bright.
      let l = lum(albedo);
      albedo = mix(albedo, l * vec3<f32>(0.9, 0.95, 1.05), 0.6) * mix(1.0, 0.72, smoothstep(0.25, 0.7, l));
    }
    albedo = world_graded(albedo);
    let light = ground_light(in);
    colour = fog_of_war(albedo * (light.sun * light.ao + light.point), in.world);
    if (ore > 0.0) {
      let spread = max(length(world_dx), length(world_dy));
      let metal = smoothstep(0.08, 0.3, (texel.r + texel.g + texel.b) / 3.0);
      colour = colour + frame.sun_color.rgb * sun_intensity() * terrain_sunlight(in.world) *
                            mix(0.55, 1.0, cloud_light(in.world)) * vec3<f32>(0.9, 0.95, 1.0) *
                            ore_glints(in.world.xz, view_dir(in.world), frame.sun_dir.xyz, spread, frame.world.x, ore) *
                            metal * los_light(in.world);
    }
  } else {
    colour = fog_of_war(world_graded(texel.rgb * in.tint.rgb) *
                            (sun_intensity() * frame.daylight.rgb + frame.night.rgb +
                             point_lighting(in.world, vec3<f32>(0.0, 1.0, 0.0))),
                        in.world);
  }
  colour = mix(colour, fog_color_at(in.world), fog_factor(in.world));
  return vec4<f32>(colour * a, a);
}

// Features painted lying on the ground, premultiplied.
@fragment
fn fs_lying(in: SpriteOut) -> @location(0) vec4<f32> {
  let dx = dpdx(in.uv);
  let dy = dpdy(in.uv);
  let sampled = footprint(in.uv, dx, dy, in.rect);
  let a = sampled.texel.a;
  let ramp = fwidth(a);
  let coverage = clamp((a - 0.5) / max(ramp, 0.0001) + 0.5, 0.0, 1.0) * in.params.x;
  if (coverage <= 0.0) {
    discard;
  }
  let texel = hd_sprite(sampled.texel.rgb, in.uv, in.rect, magnified_by(dx, dy));
  var albedo = world_graded(texel * in.tint.rgb) * (1.0 - 0.15 * frame.rain.x);
  if (frame.night.a > 0.0) {
    albedo = mix(albedo, vec3<f32>(lum(albedo)), 0.5 * frame.night.a);
  }
  let light = ground_light(in);
  let colour = albedo * (light.sun * light.ao + light.point * (0.5 + 0.5 * light.ao));
  return vec4<f32>(apply_fog(colour, in.world) * coverage, coverage);
}

// Explosions, flashes and glows: added light, the blend removing `cover` of what lies behind.
fn additive_colour(in: SpriteOut, dx: vec2<f32>, dy: vec2<f32>) -> vec4<f32> {
  var texel = textureSampleLevel(atlas, atlas_sampler, in.uv, 0.0);
  let magnified = magnified_by(dx, dy);
  if (magnified > 0.0) {
    texel = mix(texel, hd_effect(in.uv, in.rect), magnified);
  }
  var a = texel.a * in.params.x * los_light(in.world);
  if (frame.heat.y > 0.0) {
    // A flash fades where its quad meets the ground.
    let above = in.world.y - ground_height(in.world.xz);
    a = a * smoothstep(0.0, max(frame.heat.y, in.extent * 0.25), above);
  }
  let cover = select(0.0, (1.0 - in.tint.a) * a, perspective_camera());
  return vec4<f32>(texel.rgb * in.tint.rgb * in.params.z * a, cover);
}

@fragment
fn fs_additive(in: SpriteOut) -> @location(0) vec4<f32> {
  return additive_colour(in, dpdx(in.uv), dpdy(in.uv));
}

// Smoke and dust, premultiplied.
fn smoke_colour(in: SpriteOut) -> vec4<f32> {
  let texel = textureSampleLevel(atlas, atlas_sampler, in.uv, 0.0);
  var a = texel.a * in.params.x;
  var sun = frame.sun_color.rgb * sun_intensity() * 0.45;
  if (frame.clouds.x > 0.0) {
    sun = sun * cloud_light(in.world);
  }
  let light = frame.ambient.rgb * 0.8 + sun + point_lighting_omni(in.world) * 0.6 + lava_light(in.world) * 0.6;
  if (frame.heat.y > 0.0) {
    a = a * smoothstep(0.0, frame.heat.y, in.world.y - ground_height(in.world.xz));
  }
  return vec4<f32>(apply_fog(texel.rgb * in.tint.rgb * light * in.params.z, in.world) * a, a);
}

@fragment
fn fs_smoke(in: SpriteOut) -> @location(0) vec4<f32> {
  return smoke_colour(in);
}

// ---- The water reflection (the pass turns the billboard basis over: sprites hang upside down
// from their mirrored anchor) ----

@fragment
fn fs_cutout_reflection(in: SpriteOut) -> @location(0) vec4<f32> {
  let texel = textureSampleLevel(atlas, atlas_sampler, in.uv, 0.0);
  if (texel.a < 0.5 || !seen_in_water(in.world) || handover_dither(vec2<u32>(in.position.xy)) < 1.0 - in.params.z) {
    discard;
  }
  return vec4<f32>(billboard_colour(in, texel.rgb), 1.0);
}

@fragment
fn fs_additive_reflection(in: SpriteOut) -> @location(0) vec4<f32> {
  let dx = dpdx(in.uv);
  let dy = dpdy(in.uv);
  if (!seen_in_water(in.world)) {
    discard;
  }
  return additive_colour(in, dx, dy);
}

@fragment
fn fs_smoke_reflection(in: SpriteOut) -> @location(0) vec4<f32> {
  if (!seen_in_water(in.world)) {
    discard;
  }
  return smoke_colour(in);
}
