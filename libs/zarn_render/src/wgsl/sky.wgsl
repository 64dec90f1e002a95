// The sky pass: one triangle on the far plane fills every pixel where nothing was drawn with the
// sky: the gradient, the disc, stars in the dark or without air, the clouds and, with the void, a
// sea of dark clouds under the map. Alpha -16 marks sky pixels for the heat haze and the
// post-processing. Needs common.wgsl, noise.wgsl, clouds.wgsl and sky_common.wgsl.

const STAR_CELLS: f32 = 260.0;
// A star's radius in pixels.
const STAR_RADIUS: f32 = 0.7;
const VOID_DEPTH: f32 = 160.0;
const VOID_FAR: f32 = 360000.0;
const VOID_FEATURE: f32 = 1600.0;
const VOID_SWIRL_SCALE: f32 = 9000.0;
const VOID_SWIRL: f32 = 1200.0;
const VOID_FLOW: f32 = 5.0;
const SKY_MARKER: f32 = -16.0;

struct SkyOut {
  @builtin(position) position: vec4<f32>,
  @location(0) ndc: vec2<f32>,
}

@vertex
fn vs_sky(@builtin(vertex_index) vi: u32) -> SkyOut {
  let p = vec2<f32>(f32((vi << 1u) & 2u), f32(vi & 2u));
  var out: SkyOut;
  out.ndc = 2.0 * p - 1.0;
  // On the far plane: with a less-or-equal test only where nothing was drawn.
  out.position = vec4<f32>(out.ndc, 1.0, 1.0);
  return out;
}

fn sky_ray(ndc: vec2<f32>) -> vec3<f32> {
  let near = frame.inv_view_proj * vec4<f32>(ndc, 0.0, 1.0);
  let far = frame.inv_view_proj * vec4<f32>(ndc, 1.0, 1.0);
  return normalize(far.xyz / far.w - near.xyz / near.w);
}

// The stars of cube face `face` (uv in its -1..1 square, beyond it near its edges), each
// `radius_cells` cells in radius.
fn face_stars(face: u32, uv: vec2<f32>, radius_cells: f32) -> vec3<f32> {
  let g = (uv * 0.5 + 0.5) * STAR_CELLS;
  let own = floor(g);
  var light = vec3<f32>(0.0);
  let seed = hash_u32(face * 0x9E3779B9u + 0x68E31DA4u);
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let cell = own + vec2<f32>(f32(i), f32(j));
      if (any(cell < vec2<f32>(0.0)) || any(cell >= vec2<f32>(STAR_CELLS))) {
        continue;
      }
      let c = vec2<u32>(cell);
      let h = hash_u32(c.x ^ hash_u32(c.y + seed));
      if ((h & 7u) > 1u) {
        continue;
      }
      let h2 = hash_u32(h);
      let centre = cell + 0.25 + 0.5 * vec2<f32>(f32((h >> 8u) & 0xffu), f32((h >> 16u) & 0xffu)) / 255.0;
      let d = length(g - centre) / radius_cells;
      if (d >= 1.0) {
        continue;
      }
      let brightness = pow(f32(h >> 24u) / 255.0, 6.0) * 5.0 + 0.25;
      let twinkle = 0.75 + 0.25 * sin(frame.world.x * (1.5 + f32(h2 & 0xfu)) + f32((h2 >> 4u) & 0x3ffu));
      let tint = mix(vec3<f32>(0.75, 0.82, 1.0), vec3<f32>(1.0, 0.9, 0.78), f32((h2 >> 14u) & 0xfu) / 15.0);
      let shape = (1.0 - d * d) * (1.0 - d * d);
      light = light + tint * brightness * twinkle * shape;
    }
  }
  return light;
}

// The star field along `ray`: a cube-mapped grid of cells, the neighbouring faces' stars included
// near a face's edges; faded out where many stars would crowd into one pixel.
fn sky_stars(ray: vec3<f32>, pixel: f32) -> vec3<f32> {
  let space = sky_in_space();
  let strength = max(frame.night.a, frame.celestial.w);
  if (strength <= 0.0 || (!space && ray.y <= 0.02) || (space && -ray.y > SPACE_PLANET_EDGE)) {
    return vec3<f32>(0.0);
  }
  var light = vec3<f32>(0.0);
  let margin = 1.0 + 4.0 / STAR_CELLS;
  for (var axis = 0u; axis < 3u; axis = axis + 1u) {
    let along = ray[axis];
    let m = abs(along);
    if (m < 0.001) {
      continue;
    }
    let across = select(select(ray.xy, ray.xz, axis == 1u), ray.yz, axis == 0u) / m;
    if (max(abs(across.x), abs(across.y)) > margin) {
      continue;
    }
    let face = axis * 2u + select(0u, 1u, along < 0.0);
    let radius_cells = STAR_RADIUS * pixel * STAR_CELLS * 0.5 / (m * m);
    let fade = 1.0 - smoothstep(1.0, 1.25, radius_cells);
    if (fade > 0.0) {
      light = light + face_stars(face, across, max(radius_cells, 0.05)) * fade;
    }
  }
  var keep = strength;
  if (!space) {
    keep = keep * smoothstep(0.02, 0.25, ray.y);
  }
  return light * keep;
}

// Where `ray` meets the void's plane under the sea: xy the point, z the distance (rays at or above
// the horizon are taken at the farthest distance).
fn void_point(ray: vec3<f32>) -> vec3<f32> {
  let eye = frame.camera_pos.xyz;
  let height = eye.y - (frame.world.y - VOID_DEPTH);
  var t = VOID_FAR;
  if (ray.y < 0.0 && height > 0.0) {
    t = min(height / -ray.y, VOID_FAR);
  }
  return vec3<f32>(eye.xz + ray.xz * t, t);
}

fn void_billows(p: vec2<f32>, footprint: f32) -> f32 {
  let w = p / VOID_SWIRL_SCALE;
  let swirl = noise_at(array<vec2<f32>, 4>(w + vec2<f32>(1.3, 7.7), w + vec2<f32>(6.1, -2.9), vec2<f32>(0.0),
                                           vec2<f32>(0.0)), 2u);
  return cloud_octaves(p + swirl.xy * VOID_SWIRL, VOID_FEATURE, footprint, 5u);
}

// The sea of dark clouds at `at` (from void_point), `footprint` world units per pixel there.
fn sky_void(at: vec3<f32>, footprint: f32) -> vec3<f32> {
  let flow = CLOUD_FLOW * VOID_FLOW * frame.world.x;
  let p = at.xy - flow;
  let billows = void_billows(p, footprint);
  let murk = void_billows((at.xy - flow * 0.2) * 0.45, footprint * 0.45);
  let density = saturate(0.5 + billows * 1.7 + murk * 0.8);
  let sun = frame.sun_dir.xyz;
  let toward = sun.xz / max(length(sun.xz), 0.0001);
  let lit = saturate(0.5 + (billows - void_billows(p + toward * 0.08 * VOID_FEATURE, footprint)) * 4.0);
  let dark = frame.fog.rgb * 0.004 + vec3<f32>(0.0015, 0.0018, 0.0024);
  let skylight = mix(frame.fog.rgb, frame.sky_zenith.rgb, 0.5) + frame.night.rgb;
  let sunlight = frame.sun_color.rgb * frame.sun_dir.w * saturate(sun.y * 1.5 + 0.1);
  var colour = dark + (sunlight * (0.003 + 0.014 * lit) + skylight * 0.011) * smoothstep(0.3, 0.95, density);
  let outside = length(max(max(-at.xy, at.xy - frame.world.zw), vec2<f32>(0.0)));
  colour = colour * mix(0.35, 1.0, smoothstep(0.0, 900.0, outside));
  if (frame.water_extra.y >= 0.5) {
    colour = colour + vec3<f32>(0.02, 0.005, 0.0012) * (1.0 - smoothstep(0.2, 0.7, density));
  }
  let haze = dark * 1.5 + skylight * 0.004;
  let sunk = 1.0 - exp(-max(at.z - frame.los.w, 0.0) * max(2.0 * frame.fog.a, 1.0 / 15000.0));
  return mix(colour, haze, sunk);
}

@fragment
fn fs_sky(in: SkyOut) -> @location(0) vec4<f32> {
  let ray = sky_ray(in.ndc);
  // Screen derivatives first, while every pixel of the quad takes the same path.
  let pixel = max(length(dpdx(ray)), length(dpdy(ray)));
  let cloud_at = sky_cloud_layer(ray);
  let cloud_footprint = max(length(dpdx(cloud_at.xy)), length(dpdy(cloud_at.xy)));
  let void_at = void_point(ray);
  let void_footprint = max(length(dpdx(void_at.xy)), length(dpdy(void_at.xy)));

  var colour = sky_gradient(ray) + sky_disc(ray, pixel) + sky_stars(ray, pixel);
  let clouds = sky_clouds(ray, cloud_at, cloud_footprint);
  colour = colour * (1.0 - clouds.a) + clouds.rgb * clouds.a;
  if (frame.liquid.z > 0.5) {
    colour = mix(colour, sky_void(void_at, void_footprint), 1.0 - smoothstep(-0.015, 0.08, ray.y));
  }
  return vec4<f32>(colour, SKY_MARKER);
}
