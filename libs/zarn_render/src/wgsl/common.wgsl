// Shared declarations prepended to every shader module that shades world positions: the frame
// uniform, the frame bind group (group 0), the shared records and constants, and the functions for
// shadows, point lights, ground, occlusion, fog of war, haze, lava, wind, sample handover and the
// colour grade.
// Followed by the ray-tracing text (rt_on.wgsl or rt_off.wgsl) and the module's own text.

// The frame uniform: camera, light, weather, water, sky, fog of war and quality switches.
struct Frame {
  view_proj: mat4x4<f32>,
  shadow_view_proj: mat4x4<f32>,
  camera_pos: vec4<f32>,
  sun_dir: vec4<f32>,
  sun_color: vec4<f32>,
  ambient: vec4<f32>,
  world: vec4<f32>,
  screen: vec4<f32>,
  fog: vec4<f32>,
  billboard_right: vec4<f32>,
  billboard_up: vec4<f32>,
  water_color: vec4<f32>,
  water: vec4<f32>,
  water_extra: vec4<f32>,
  shore_water: vec4<f32>,
  shore_land: vec4<f32>,
  light_grid_origin: vec4<f32>,
  light_grid_dims: vec4<u32>,
  los: vec4<f32>,
  sky_zenith: vec4<f32>,
  sky: vec4<f32>,
  ground_beyond: vec4<f32>,
  beyond_sea: vec4<f32>,
  beyond_shore: vec4<f32>,
  inv_view_proj: mat4x4<f32>,
  ao: vec4<f32>,
  ao_map: vec4<f32>,
  clouds: vec4<f32>,
  heat: vec4<f32>,
  ground_bounce: vec4<f32>,
  detail: vec4<f32>,
  daylight: vec4<f32>,
  night: vec4<f32>,
  celestial: vec4<f32>,
  terrain_shadow: vec4<f32>,
  wind: vec4<f32>,
  rain: vec4<f32>,
  shadow_soft: vec4<f32>,
  rt: vec4<f32>,
  liquid: vec4<f32>,
  world_grade: array<vec4<f32>, 3>,
  drift: vec4<f32>,
}

// One point light: position and radius (negated when it casts no shadow); colour and 1 / radius².
struct PointLightGpu {
  pos_radius: vec4<f32>,
  color: vec4<f32>,
}

// What the ray tracer found for a fragment (traced false: nothing, the rest 1).
struct RtLight {
  traced: bool,
  sun: f32,
  ao: f32,
  point: f32,
}

// The summed point-light terms.
struct PointLit {
  diffuse: vec3<f32>,
  specular: vec3<f32>,
}

// A scene fragment that chooses which samples of its pixel it covers.
struct Covered {
  @location(0) color: vec4<f32>,
  @builtin(sample_mask) mask: u32,
}

@group(0) @binding(0) var<uniform> frame: Frame;
@group(0) @binding(1) var shadow_map: texture_depth_2d;
@group(0) @binding(2) var shadow_sampler: sampler_comparison;
@group(0) @binding(3) var<storage, read> point_lights: array<PointLightGpu>;
@group(0) @binding(4) var<storage, read> light_grid: array<u32>;
// The viewer's sight, a texel to a vision cell: r in sight, g explored, b in radar or sonar range.
@group(0) @binding(5) var los_tex: texture_2d<f32>;
// Linear and clamped; also samples bindings 7 to 9.
@group(0) @binding(6) var los_sampler: sampler;
// Contact occlusion of the ground around the view, 1 = open ground.
@group(0) @binding(7) var occlusion_map: texture_2d<f32>;
// Cloud cover along the sun over the ground.
@group(0) @binding(8) var cloud_map: texture_2d<f32>;
// r = ground height / 255, g = height at which the light clears the relief / 255, a = lava nearness.
@group(0) @binding(9) var ground_map: texture_2d<f32>;

// The scene pass's sample count, on the pipelines whose fragments pick their samples.
override SCENE_SAMPLES: u32 = 1u;

const FOG_EXPLORED: f32 = 0.5;
const FOG_UNEXPLORED: f32 = 0.2;
const GUST_SIZE: f32 = 420.0;
const GUST_CARRY: f32 = 200.0;

// Sixteen points on a golden-angle spiral spread evenly over the unit disc.
const SHADOW_DISC = array<vec2<f32>, 16>(
  vec2<f32>(0.177, 0.000), vec2<f32>(-0.226, 0.207), vec2<f32>(0.035, -0.394), vec2<f32>(0.285, 0.371),
  vec2<f32>(-0.522, -0.092), vec2<f32>(0.495, -0.315), vec2<f32>(-0.165, 0.616), vec2<f32>(-0.316, -0.608),
  vec2<f32>(0.685, 0.250), vec2<f32>(-0.712, 0.294), vec2<f32>(0.343, -0.734), vec2<f32>(0.254, 0.809),
  vec2<f32>(-0.765, -0.443), vec2<f32>(0.897, -0.197), vec2<f32>(-0.548, 0.779), vec2<f32>(-0.126, -0.976));

const HANDOVER_DITHER = array<u32, 16>(0u, 8u, 2u, 10u, 12u, 4u, 14u, 6u, 3u, 11u, 1u, 9u, 15u, 7u, 13u, 5u);

fn lum(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

fn perspective_camera() -> bool {
  return frame.camera_pos.w >= 0.5;
}

// The sky and the ground beyond the map are drawn.
fn beyond_on() -> bool {
  return frame.sky.w > 0.5;
}

// ---- Sun shadow map ----

// About ten world units of the shadow map's depth.
fn shadow_bias() -> f32 {
  return 9.6 / max(frame.shadow_soft.z, 6400.0);
}

// Shadows fade out over the map's outer tenth (clip is in the map's -1..1 coordinates).
fn shadow_edge_keep(clip: vec2<f32>) -> f32 {
  return 1.0 - smoothstep(0.9, 1.0, max(abs(clip.x), abs(clip.y)));
}

// The soft filter at uv against the compared depth `compare` (the point's depth less the bias): the
// casters found round the point set the penumbra's width, from 1 to 9 texels.
fn soft_shadow(uv: vec2<f32>, depth: f32, compare: f32) -> f32 {
  let size = textureDimensions(shadow_map);
  let texel = 1.0 / vec2<f32>(size);
  let own = textureSampleCompareLevel(shadow_map, shadow_sampler, uv, compare);
  var blockers = 0u;
  var blocker_depth = 0.0;
  for (var k = 0u; k < 16u; k = k + 2u) {
    let at = clamp(uv + SHADOW_DISC[k] * frame.shadow_soft.y * texel, vec2<f32>(0.0), vec2<f32>(1.0));
    let texel_at = min(vec2<u32>(at * vec2<f32>(size)), size - vec2<u32>(1u));
    let d = textureLoad(shadow_map, texel_at, 0);
    if (d < compare) {
      blockers = blockers + 1u;
      blocker_depth = blocker_depth + d;
    }
  }
  if (blockers == 0u || blockers == 8u) {
    return own;
  }
  let mean = blocker_depth / f32(blockers);
  let radius = clamp((depth - mean) * frame.shadow_soft.z * frame.shadow_soft.x / max(frame.shadow_soft.w, 0.001),
                     1.0, 9.0);
  var sum = 0.0;
  for (var k = 0u; k < 16u; k = k + 1u) {
    sum = sum + textureSampleCompareLevel(shadow_map, shadow_sampler, uv + SHADOW_DISC[k] * radius * texel, compare);
  }
  return mix(own, sum / 16.0, saturate(f32(blockers) / 2.0));
}

// The shadow of models and relief at a world point with normal n: 1 lit, 0 fully shadowed.
fn shadow_factor(world: vec3<f32>, n: vec3<f32>) -> f32 {
  let relief = terrain_sunlight(world);
  if (frame.screen.w <= 0.0) {
    return relief;
  }
  let clip = frame.shadow_view_proj * vec4<f32>(world + 1.5 * n, 1.0);
  let ndc = clip.xyz / clip.w;
  let uv = vec2<f32>(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
  if (any(uv < vec2<f32>(0.0)) || any(uv > vec2<f32>(1.0)) || ndc.z > 1.0) {
    return relief;
  }
  let strength = frame.screen.w * shadow_edge_keep(ndc.xy);
  let compare = ndc.z - shadow_bias();
  var filtered = 0.0;
  if (frame.shadow_soft.x > 0.0) {
    filtered = soft_shadow(uv, ndc.z, compare);
  } else {
    let texel = 1.0 / vec2<f32>(textureDimensions(shadow_map));
    for (var j = -1; j <= 1; j = j + 1) {
      for (var i = -1; i <= 1; i = i + 1) {
        let at = uv + vec2<f32>(f32(i), f32(j)) * texel;
        filtered = filtered + textureSampleCompareLevel(shadow_map, shadow_sampler, at, compare);
      }
    }
    filtered = filtered / 9.0;
  }
  return min(mix(1.0, filtered, strength), relief);
}

// ---- Point lights ----

// The light grid's cell at a world point: (index of its first list entry, how many lights it lists);
// no lights outside the grid, on its far edge or when the frame has none.
fn light_cell(xz: vec2<f32>) -> vec2<u32> {
  let dims = frame.light_grid_dims;
  if (dims.z == 0u) {
    return vec2<u32>(0u);
  }
  let cell = floor((xz - frame.light_grid_origin.xy) * frame.light_grid_origin.z);
  if (any(cell < vec2<f32>(0.0)) || any(cell >= vec2<f32>(dims.xy))) {
    return vec2<u32>(0u);
  }
  let c = vec2<u32>(cell);
  let header = light_grid[c.y * dims.x + c.x];
  return vec2<u32>(header & 0xffffu, header >> 16u);
}

// A light's share at the squared distance x2 in units of its radius: w² / (1 + 6 x²) with
// w = 1 - x², 1 at the light and 0 with zero slope at the radius.
fn light_falloff(x2: f32) -> f32 {
  if (x2 >= 1.0) {
    return 0.0;
  }
  let w = saturate(1.0 - x2);
  return w * w / (1.0 + 6.0 * x2);
}

// The point lights reaching a world point. With a normal (|n|² above 0.25) the diffuse term is
// wrapped, so ground at a low light's height still receives some; without one (billboards, smoke,
// foam) it is the radiance alone. v is the unit vector towards the viewer; a shininess above 0 adds
// the specular term.
fn point_lights_eval(world: vec3<f32>, n: vec3<f32>, v: vec3<f32>, shininess: f32) -> PointLit {
  var lit = PointLit(vec3<f32>(0.0), vec3<f32>(0.0));
  let cell = light_cell(world.xz);
  let has_normal = dot(n, n) > 0.25;
  let nn = select(vec3<f32>(0.0), normalize(n), has_normal);
  for (var k = 0u; k < cell.y; k = k + 1u) {
    let light = point_lights[light_grid[cell.x + k]];
    let to_light = light.pos_radius.xyz - world;
    let d2 = dot(to_light, to_light);
    let x2 = d2 * light.color.w;
    if (x2 >= 1.0) {
      continue;
    }
    let radiance = light.color.rgb * light_falloff(x2);
    if (!has_normal) {
      lit.diffuse = lit.diffuse + radiance;
      continue;
    }
    let l = to_light * inverseSqrt(max(d2, 1e-12));
    let n_dot_l = dot(nn, l);
    lit.diffuse = lit.diffuse + radiance * saturate(0.65 * n_dot_l + 0.35);
    if (shininess > 0.0) {
      let halfway = l + v;
      let h = halfway * inverseSqrt(max(dot(halfway, halfway), 1e-12));
      lit.specular = lit.specular + radiance * pow(saturate(dot(nn, h)), shininess) * saturate(4.0 * n_dot_l);
    }
  }
  return lit;
}

// The point lights' diffuse light on a surface with normal n.
fn point_lighting(world: vec3<f32>, n: vec3<f32>) -> vec3<f32> {
  return point_lights_eval(world, n, vec3<f32>(0.0), 0.0).diffuse;
}

// The point lights' light without a surface orientation.
fn point_lighting_omni(world: vec3<f32>) -> vec3<f32> {
  return point_lights_eval(world, vec3<f32>(0.0), vec3<f32>(0.0), 0.0).diffuse;
}

// ---- Ground and occlusion ----

fn ground_height(xz: vec2<f32>) -> f32 {
  return textureSampleLevel(ground_map, los_sampler, xz * frame.terrain_shadow.yz, 0.0).r * 255.0;
}

// For the mirror pass (camera_pos is the eye mirrored below the water): whether the water shows p.
fn seen_in_water(p: vec3<f32>) -> bool {
  let sea = frame.world.y;
  if (p.y < sea) {
    return false;
  }
  let eye = frame.camera_pos.xyz;
  let xz = mix(p.xz, eye.xz, (p.y - sea) / max(p.y - eye.y, 0.001));
  if (any(xz < vec2<f32>(0.0)) || any(xz > frame.world.zw)) {
    return true;
  }
  return ground_height(xz) < sea + 1.5;
}

fn contact_occlusion(xz: vec2<f32>) -> f32 {
  if (frame.ao.y <= 0.0) {
    return 1.0;
  }
  let uv = (xz - frame.ao_map.xy) * frame.ao_map.z;
  let border = min(min(uv.x, uv.y), min(1.0 - uv.x, 1.0 - uv.y));
  if (border <= 0.0) {
    return 1.0;
  }
  let open_ground = textureSampleLevel(occlusion_map, los_sampler, uv, 0.0).r;
  return mix(1.0, open_ground, smoothstep(0.0, 0.02, border));
}

fn near_ground_occlusion(world: vec3<f32>, above: f32, reach: f32) -> f32 {
  if (frame.ao.z <= 0.0 || frame.ao.y <= 0.0) {
    return 1.0;
  }
  let near = 1.0 - smoothstep(0.0, reach, above);
  if (near <= 0.0) {
    return 1.0;
  }
  return mix(1.0, contact_occlusion(world.xz), near * frame.ao.z);
}

fn cloud_light(world: vec3<f32>) -> f32 {
  if (frame.clouds.x <= 0.0) {
    return 1.0;
  }
  let sun = frame.sun_dir.xyz;
  // Where the sun ray through the point crosses y = 0.
  let g = world.xz - sun.xz / max(sun.y, 0.1) * world.y;
  let d = g - frame.clouds.zw;
  let uv = 0.5 + 0.5 * d / (abs(d) + frame.clouds.y);
  return 1.0 - frame.clouds.x * textureSampleLevel(cloud_map, los_sampler, uv, 0.0).r;
}

// Light that gets past the relief. A point outside the map looks along the light for where the ray
// enters the map and asks the ground there.
fn terrain_sunlight(p: vec3<f32>) -> f32 {
  let strength = frame.terrain_shadow.x;
  if (strength <= 0.0) {
    return 1.0;
  }
  let per_unit = frame.terrain_shadow.yz;
  var uv = p.xz * per_unit;
  var height = p.y;
  let inside = all(uv >= vec2<f32>(0.0)) && all(uv <= vec2<f32>(1.0));
  if (!inside) {
    let light = frame.sun_dir.xyz;
    let across = length(light.xz);
    if (across < 0.001) {
      return 1.0;
    }
    let dir = light.xz / across;
    let safe_dir = select(dir, vec2<f32>(0.000001), abs(dir) < vec2<f32>(0.000001));
    let to_low = -p.xz / safe_dir;
    let to_high = (1.0 / per_unit - p.xz) / safe_dir;
    let near = min(to_low, to_high);
    let far = max(to_low, to_high);
    let enter = max(max(near.x, near.y), 0.0);
    let leave = min(far.x, far.y);
    if (leave <= enter) {
      return 1.0;
    }
    let t = min(enter + 4.0, leave);
    uv = clamp((p.xz + dir * t) * per_unit, vec2<f32>(0.0), vec2<f32>(1.0));
    height = height + t * max(light.y / across, 0.03);
  }
  let g = textureSampleLevel(ground_map, los_sampler, uv, 0.0);
  var above = height - g.r * 255.0;
  if (inside) {
    above = max(above, 0.0);
  }
  let clear = g.g * 255.0;
  return mix(1.0, smoothstep(-2.5, -0.5, above - clear), strength);
}

// ---- Wind, dither and sample handover ----

// The gust hashes of four lattice points at once, each 0..1.
fn gust_hash4(x: vec4<i32>, y: vec4<i32>) -> vec4<f32> {
  var h = (bitcast<vec4<u32>>(x) * 73856093u) ^ (bitcast<vec4<u32>>(y) * 19349663u);
  h = (h ^ (h >> vec4<u32>(16u))) * 0x45d9f3bu;
  h = h ^ (h >> vec4<u32>(16u));
  return vec4<f32>(h & vec4<u32>(0xffffu)) / 65535.0;
}

fn gust_hash(c: vec2<i32>) -> f32 {
  return gust_hash4(vec4<i32>(c.x), vec4<i32>(c.y)).x;
}

// Smooth value noise over the integer lattice, 0..1.
fn gust_noise(p: vec2<f32>) -> f32 {
  let cell = floor(p);
  let f = p - cell;
  let c = vec2<i32>(cell);
  let h = gust_hash4(vec4<i32>(c.x, c.x + 1, c.x, c.x + 1), vec4<i32>(c.y, c.y, c.y + 1, c.y + 1));
  let w = f * f * (3.0 - 2.0 * f);
  return mix(mix(h.x, h.y, w.x), mix(h.z, h.w, w.x), w.y);
}

// The offset of a point `up` units above a plant's root when the plant is `top` units tall.
fn wind_bend(root: vec3<f32>, top: f32, up: f32) -> vec3<f32> {
  let h = clamp(up / top, 0.0, 1.2);
  let w = frame.wind.xy;
  let strength = length(w);
  let dir = w / max(strength, 0.0001);
  let t = frame.world.x;
  let phase = fract(sin(dot(root.xz, vec2<f32>(12.9898, 78.233))) * 43758.5453) * 6.2832;
  let gust = smoothstep(0.2, 0.8, gust_noise((root.xz - frame.drift.xy * GUST_CARRY) / GUST_SIZE));
  let flutter = 0.6 * sin(t * (1.9 + 0.08 * phase) + phase) + 0.25 * sin(4.7 * t + 2.3 * phase);
  let lean = strength * (0.35 + 0.75 * gust);
  let shake = flutter * (0.2 + 0.5 * strength);
  let across = vec2<f32>(-dir.y, dir.x) * sin(1.3 * t + 1.7 * phase) * 0.25 * shake;
  let d = (dir * (lean + shake) + across) * top * 0.06 * h * h;
  return vec3<f32>(d.x, -0.3 * dot(d, d) / top, d.y);
}

// The 4 x 4 ordered dither at a pixel, (value + 0.5) / 16.
fn handover_dither(px: vec2<u32>) -> f32 {
  return (f32(HANDOVER_DITHER[(px.x & 3u) + 4u * (px.y & 3u)]) + 0.5) / 16.0;
}

// The samples (of n) that a drawing with this share covers; a drawing with the complement of the
// mask covers the rest, so a pixel handed over between two drawings resolves to a blend.
fn handover_mask(px: vec2<u32>, share: f32, n: u32) -> u32 {
  let count = clamp(n, 1u, 31u);
  let all_samples = (1u << count) - 1u;
  let k = min(u32(floor(saturate(share) * f32(count) + handover_dither(px))), count);
  let first = (1u << k) - 1u;
  let r = (3u * px.x + 5u * px.y) % count;
  let rotated = (first << r) | (first >> (count - r));
  return rotated & all_samples;
}

// ---- Fog of war ----

fn fog_texel(uv: vec2<f32>) -> vec3<f32> {
  return textureSampleLevel(los_tex, los_sampler, uv, 0.0).rgb;
}

// In sight 1, explored one half, never seen one fifth.
fn fog_brightness(s: vec3<f32>) -> f32 {
  return mix(mix(FOG_UNEXPLORED, FOG_EXPLORED, max(s.y, s.x)), 1.0, s.x);
}

// The state whose brightness is the map's mean brightness.
fn fog_mean_state() -> vec3<f32> {
  let m = frame.ground_beyond.y;
  return vec3<f32>(saturate((m - 0.5) / 0.5), saturate((m - 0.2) / 0.3), 0.0);
}

fn fog_state(p: vec3<f32>, soft: bool) -> vec3<f32> {
  let uv = p.xz * frame.los.xy;
  var s = fog_texel(uv);
  if (soft) {
    let edge = s * (1.0 - s);
    let between = 4.0 * max(max(edge.x, edge.y), edge.z);
    if (between > 0.02) {
      let q = p.xz / 170.0 - frame.drift.xy * 0.03;
      let wobble = vec2<f32>(gust_noise(q) - 0.5, gust_noise(q + vec2<f32>(7.3, 3.9)) - 0.5);
      s = fog_texel(uv + wobble * 44.0 * between * frame.los.xy);
    }
    s = smoothstep(vec3<f32>(0.06), vec3<f32>(0.94), s);
  }
  if (beyond_on()) {
    let off_square = max(max(-uv, uv - 1.0), vec2<f32>(0.0));
    let outside = length(off_square) / max(max(frame.los.x, frame.los.y), 1e-12);
    s = mix(s, fog_mean_state(), smoothstep(0.0, 320.0, outside));
  }
  return s;
}

fn los_light(p: vec3<f32>) -> f32 {
  if (frame.los.z <= 0.0) {
    return 1.0;
  }
  return fog_brightness(fog_state(p, false));
}

// What the fog of war leaves of a colour at p. What is in sight is never tinted.
fn fog_of_war(colour: vec3<f32>, p: vec3<f32>) -> vec3<f32> {
  if (frame.los.z <= 0.0) {
    return colour;
  }
  let s = fog_state(p, true);
  if (s.x >= 0.999) {
    return colour;
  }
  if (!perspective_camera()) {
    return colour * fog_brightness(s);
  }
  let known = max(s.y, s.x);
  let radar = s.z;
  let drift = frame.drift.xy;
  let mist = 0.65 * gust_noise(p.xz / 260.0 - drift * 0.05) +
             0.35 * gust_noise(p.xz / 83.0 + drift * 0.08 + vec2<f32>(11.7, 2.3)) - 0.5;
  let drained = mix(colour, lum(colour) * vec3<f32>(0.92, 0.98, 1.1), mix(0.9, 0.72, known));
  var shrouded = drained * mix(0.27, 0.6, known) * (1.0 + mist * mix(0.34, 0.14, known));
  let sweep = 0.5 + 0.5 * sin(0.31 * p.z + 0.06 * p.x - 2.0 * frame.world.x);
  let rim = 1.0 - smoothstep(0.0, 0.2, abs(radar - 0.5));
  shrouded = shrouded * mix(1.0, 1.1 + 0.06 * sweep, radar * 0.5);
  shrouded = shrouded + 0.5 * rim * 0.05 * (0.4 + lum(colour));
  return mix(shrouded, colour, s.x);
}

// ---- Haze, sky light and distance fog ----

fn view_dir(p: vec3<f32>) -> vec3<f32> {
  if (!perspective_camera()) {
    // The orthographic view along -(0, 2, 1).
    return vec3<f32>(0.0, 0.894427, 0.447214);
  }
  return normalize(frame.camera_pos.xyz - p);
}

fn sun_glow(dir: vec3<f32>) -> vec3<f32> {
  let s = saturate(dot(dir, frame.sun_dir.xyz));
  return frame.sun_color.rgb * frame.sun_dir.w * (0.45 * pow(s, 300.0) + 0.12 * pow(s, 24.0) + 0.04 * pow(s, 4.0));
}

fn dusk_glow(dir: vec3<f32>) -> vec3<f32> {
  let d = frame.daylight.a;
  if (d <= 0.0) {
    return vec3<f32>(0.0);
  }
  let flat_dir = dir.xz / max(length(dir.xz), 0.0001);
  let flat_sun = frame.celestial.xz / max(length(frame.celestial.xz), 0.0001);
  let side = 0.5 + 0.5 * dot(flat_dir, flat_sun);
  let low = exp(-6.0 * max(dir.y, 0.0));
  return vec3<f32>(1.0, 0.42, 0.18) * d * low * (0.08 + 0.9 * side * side * side);
}

// The sky at and below the horizon.
fn haze_color(dir: vec3<f32>) -> vec3<f32> {
  return frame.fog.rgb + sun_glow(dir) + dusk_glow(dir);
}

fn fog_factor(p: vec3<f32>) -> f32 {
  if (!perspective_camera()) {
    return 0.0;
  }
  let d = distance(p, frame.camera_pos.xyz);
  var f = 0.0;
  if (frame.fog.a > 0.0) {
    // Haze starts just beyond the view's focus.
    f = clamp(1.0 - exp(-max(d - frame.los.w, 0.0) * frame.fog.a), 0.0, 0.85);
  }
  if (beyond_on()) {
    // All has faded before the far plane.
    f = max(f, smoothstep(0.45 * frame.sky.z, 0.97 * frame.sky.z, d));
  }
  return f;
}

fn fog_color_at(p: vec3<f32>) -> vec3<f32> {
  if (beyond_on()) {
    return haze_color(normalize(p - frame.camera_pos.xyz));
  }
  return frame.fog.rgb;
}

fn apply_fog(colour: vec3<f32>, p: vec3<f32>) -> vec3<f32> {
  return mix(fog_of_war(colour, p), fog_color_at(p), fog_factor(p));
}

// What the light shade keeps as a share of the direct light.
fn shade_fill() -> vec3<f32> {
  if (!beyond_on()) {
    return vec3<f32>(0.55);
  }
  let sky = frame.sky_zenith.rgb;
  let fill = 0.46 * (1.0 - 0.5 * frame.celestial.w);
  let sky_lum = lum(sky);
  if (sky_lum <= 0.0001) {
    return vec3<f32>(fill);
  }
  return fill * mix(vec3<f32>(1.0), clamp(sky / sky_lum, vec3<f32>(0.55), vec3<f32>(1.7)), 0.4);
}

fn sky_and_ground_light(n: vec3<f32>, plain_ground: vec3<f32>) -> vec3<f32> {
  var sky = frame.ambient.rgb;
  if (beyond_on()) {
    let dome = mix(frame.fog.rgb, frame.sky_zenith.rgb, 0.5);
    sky = dome * lum(frame.ambient.rgb) / max(lum(dome), 0.001);
  }
  let bounce = frame.ground_bounce.rgb;
  let ground = bounce * clamp(lum(plain_ground) / max(lum(bounce), 0.001), 0.6, 1.4);
  return mix(ground, sky, 0.5 * n.y + 0.5);
}

// ---- Lava worlds ----

fn lava_light(world: vec3<f32>) -> vec3<f32> {
  if (frame.water_extra.y < 0.5 || !perspective_camera() || frame.terrain_shadow.y <= 0.0) {
    return vec3<f32>(0.0);
  }
  let near = textureSampleLevel(ground_map, los_sampler, world.xz * frame.terrain_shadow.yz, 0.0).a;
  if (near <= 0.004) {
    return vec3<f32>(0.0);
  }
  let above = max(world.y - frame.world.y, 0.0) / 96.0;
  let pulse = 0.92 + 0.08 * sin(1.7 * frame.world.x);
  return vec3<f32>(1.25, 0.3, 0.045) * near * sqrt(near) * pulse / (1.0 + above * above);
}

fn lava_on(lava: vec3<f32>, n: vec3<f32>) -> vec3<f32> {
  return lava * mix(0.2, 1.0, saturate(0.5 - 0.5 * n.y));
}

fn melt_glow(world: vec3<f32>, n: vec3<f32>, up: f32) -> vec3<f32> {
  if (frame.heat.z <= 0.0 || !perspective_camera() || frame.terrain_shadow.y <= 0.0) {
    return vec3<f32>(0.0);
  }
  var toward = vec2<f32>(0.0);
  for (var k = 0; k < 6; k = k + 1) {
    let angle = f32(k) * 1.0472;
    let d = vec2<f32>(cos(angle), sin(angle));
    let at = (world.xz + d * 160.0) * frame.terrain_shadow.yz;
    toward = toward + d * textureSampleLevel(ground_map, los_sampler, at, 0.0).a;
  }
  let reach = length(toward);
  let near = reach / 3.0;
  let low = mix(0.45, 1.0, 1.0 / (1.0 + up * up / 3600.0)) * mix(0.5, 1.0, saturate(frame.sun_dir.w));
  let below = saturate(0.55 - 0.45 * n.y) * low;
  let facing = saturate(0.7 * dot(n.xz, toward / max(reach, 0.0001)) + 0.3) * saturate(0.8 - 0.6 * n.y);
  let above = max(world.y - frame.world.y, 0.0) / 160.0;
  return vec3<f32>(1.0, 0.42, 0.16) * frame.heat.z * (below + 1.5 * near * facing / (1.0 + above * above));
}

// ---- Colour grade and ore ----

// The world's colour grade.
fn world_grade(c: vec3<f32>) -> vec3<f32> {
  let g = frame.world_grade[0];
  let l = max(lum(c), 0.000001);
  let stops = log2(l * g.x / g.w);
  let spread = stops + (g.y - 1.0) * 2.0 * tanh(stops / 2.0);
  let graded = g.w * exp2(spread);
  var v = graded;
  if (graded > l) {
    let room = max(0.8 - l, 0.0);
    v = l + room * (1.0 - exp(-(graded - l) / max(room, 0.0001)));
  }
  var o = c * v / l;
  let top = max(max(o.r, o.g), o.b);
  let sat = (top - min(min(o.r, o.g), o.b)) / max(top, 0.00001);
  o = max(mix(vec3<f32>(lum(o)), o, 1.0 + (g.z - 1.0) * (1.0 - sat) * (1.0 - frame.night.a)), vec3<f32>(0.0));
  let tint = mix(frame.world_grade[1].rgb, frame.world_grade[2].rgb, smoothstep(-2.0, 2.0, stops));
  return o * mix(vec3<f32>(1.0), tint, frame.world_grade[1].w);
}

// The colour graded with the engine's own art style and a grade; unchanged otherwise.
fn world_graded(c: vec3<f32>) -> vec3<f32> {
  let style = saturate(frame.ao.w);
  if (style <= 0.0 || frame.world_grade[2].w <= 0.5) {
    return c;
  }
  return mix(c, world_grade(c), style);
}

// Metal crystals glinting in an ore deposit: cells of 3 units, the own cell and its three nearest.
fn ore_glints(xz: vec2<f32>, v: vec3<f32>, l: vec3<f32>, footprint: f32, t: f32, ore: f32) -> f32 {
  let p = xz / 3.0;
  let half_dir = normalize(l + v);
  let even = pow(saturate(half_dir.y), 6.0) * 0.12 * ore;
  let fine = 1.0 - smoothstep(0.27, 0.4, footprint / 3.0);
  if (fine <= 0.0) {
    return even;
  }
  let r = max(0.12, 1.75 * footprint / 3.0);
  let own = floor(p);
  let toward = select(vec2<f32>(-1.0), vec2<f32>(1.0), p - own >= vec2<f32>(0.5));
  var flashes = 0.0;
  for (var k = 0u; k < 4u; k = k + 1u) {
    let cell = own + toward * vec2<f32>(f32(k & 1u), f32(k >> 1u));
    let ci = bitcast<vec2<u32>>(vec2<i32>(cell));
    var h = (ci.x * 73856093u) ^ (ci.y * 19349663u) ^ 0x9e3779b9u;
    h = (h ^ (h >> 16u)) * 0x7feb352du;
    h = (h ^ (h >> 15u)) * 0x846ca68bu;
    h = h ^ (h >> 16u);
    let r1 = f32(h & 0xffu) / 255.0;
    let r2 = f32((h >> 8u) & 0xffu) / 255.0;
    let r3 = f32((h >> 16u) & 0xffu) / 255.0;
    let r4 = f32(h >> 24u) / 255.0;
    if (fract(7.13 * r1 + 3.7 * r2) > ore / 2.0) {
      continue;
    }
    let d = length(p - (cell + 0.3 + 0.4 * vec2<f32>(r1, r2))) / r;
    let q = saturate(1.0 - d * d);
    let spot = q * q * (0.12 / r) * (0.12 / r);
    let tilt = vec2<f32>(r3, r4) * 2.0 - 1.0 + 0.25 * vec2<f32>(sin(0.7 * t + 6.3 * r1), cos(0.9 * t + 6.3 * r2));
    let facet = normalize(vec3<f32>(0.6 * tilt.x, 1.0, 0.6 * tilt.y));
    flashes = flashes + spot * pow(saturate(dot(facet, half_dir)), 50.0) * 10.0;
  }
  return mix(even, flashes, fine);
}
