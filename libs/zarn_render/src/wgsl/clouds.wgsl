// The cloud layer's shape, shared by the sky, the water's reflections of it and the cloud shadow
// map: band-limited octaves of the shared noise under a slow warp, and the coverage a cloud cover
// makes of them. Needs noise.wgsl; no bindings.

// The widest cloud features (world units).
const CLOUD_FEATURE: f32 = 7000.0;
const CLOUD_WARP_SCALE: f32 = 19000.0;
const CLOUD_WARP: f32 = 5000.0;
const CLOUD_OCTAVES: u32 = 5u;
// Each octave turned and doubled in frequency: rows (1.6, -1.2) and (1.2, 1.6).
const CLOUD_TURN = mat2x2<f32>(1.6, 1.2, -1.2, 1.6);
// Which way the wind carries the clouds.
const CLOUD_FLOW = vec2<f32>(0.8, 0.6);

// `count` octaves (at most 8) of the noise at p, the first `largest` units wide, each turned and
// halved in wavelength and amplitude; an octave fades out as its wavelength nears the footprint
// (world units one pixel or texel covers), so no detail finer than the footprint is resolved.
fn cloud_octaves(p: vec2<f32>, largest: f32, footprint: f32, count: u32) -> f32 {
  var points: array<vec2<f32>, 8>;
  var weights: array<f32, 8>;
  var q = p / largest;
  var wavelength = largest;
  var amplitude = 0.5;
  let n = min(count, 8u);
  for (var k = 0u; k < n; k = k + 1u) {
    points[k] = q;
    weights[k] = amplitude * smoothstep(2.5, 6.0, wavelength / max(footprint, 0.0001));
    q = CLOUD_TURN * q;
    wavelength = wavelength * 0.5;
    amplitude = amplitude * 0.5;
  }
  return noise_sum(points, weights, n, 0.0);
}

// The point of the cloud field above a point of the plane: carried by the wind (`drift` = drift
// speed x time) and moved by the map's offset of the field.
fn cloud_field_point(plane: vec2<f32>, drift: f32, offset: vec2<f32>) -> vec2<f32> {
  return plane - CLOUD_FLOW * drift + offset;
}

// The cloud density at a point of the field: `count` octaves at the point moved by the slow warp.
fn cloud_density(p: vec2<f32>, footprint: f32, count: u32) -> f32 {
  let w = p / CLOUD_WARP_SCALE;
  let warp = noise_at(array<vec2<f32>, 4>(w + vec2<f32>(3.7, 1.9), w + vec2<f32>(-5.2, 8.3), vec2<f32>(0.0),
                                          vec2<f32>(0.0)), 2u);
  return cloud_octaves(p + warp.xy * CLOUD_WARP, CLOUD_FEATURE, footprint, count);
}

// The density above which a cloud cover (0..1) shows cloud.
fn cloud_threshold(cover: f32) -> f32 {
  return mix(0.34, -0.26, cover);
}

// How much of the sky a density covers under a cloud cover, 0..1.
fn cloud_coverage(density: f32, cover: f32) -> f32 {
  let th = cloud_threshold(cover);
  return smoothstep(th - 0.04, th + 0.32, density);
}
