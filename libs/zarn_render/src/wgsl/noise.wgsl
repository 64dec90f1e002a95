// Procedural noise shared by the water, terrain, extended ground and sky shaders. No textures or
// bindings. The four corner hashes of a cell are one four-lane operation and octave sums go through
// the single loop of noise_sum or noise_at, so the compilers inline few call sites.

const TAU: f32 = 6.2831853;

// The PCG output permutation (all wrapping u32 arithmetic).
fn hash_u32(x: u32) -> u32 {
  var h = x * 747796405u + 2891336453u;
  h = ((h >> ((h >> 28u) + 4u)) ^ h) * 277803737u;
  return (h >> 22u) ^ h;
}

fn hash_u32x4(x: vec4<u32>) -> vec4<u32> {
  var h = x * 747796405u + 2891336453u;
  h = ((h >> ((h >> vec4<u32>(28u)) + 4u)) ^ h) * 277803737u;
  return (h >> vec4<u32>(22u)) ^ h;
}

// The gradient of a lattice point, each component in -1..1.
fn lattice_gradient(i: vec2<i32>) -> vec2<f32> {
  let h = hash_u32(bitcast<u32>(i.x) ^ hash_u32(bitcast<u32>(i.y) + 0x9E3779B9u));
  return vec2<f32>(f32(h & 0xFFFFu), f32(h >> 16u)) * (2.0 / 65535.0) - 1.0;
}

// 2D gradient noise: x = the value (about -0.75..0.75), yz = its gradient.
fn noise_d(p: vec2<f32>) -> vec3<f32> {
  let cell = floor(p);
  let f = p - cell;
  let i = vec2<i32>(cell);
  // Corners (0, 0), (1, 0), (0, 1), (1, 1) in the four lanes.
  let xs = bitcast<vec4<u32>>(vec4<i32>(i.x, i.x + 1, i.x, i.x + 1));
  let ys = bitcast<vec4<u32>>(vec4<i32>(i.y, i.y, i.y + 1, i.y + 1));
  let h = hash_u32x4(xs ^ hash_u32x4(ys + 0x9E3779B9u));
  let gx = vec4<f32>(h & vec4<u32>(0xFFFFu)) * (2.0 / 65535.0) - 1.0;
  let gy = vec4<f32>(h >> vec4<u32>(16u)) * (2.0 / 65535.0) - 1.0;
  let ga = vec2<f32>(gx.x, gy.x);
  let gb = vec2<f32>(gx.y, gy.y);
  let gc = vec2<f32>(gx.z, gy.z);
  let gd = vec2<f32>(gx.w, gy.w);
  let va = dot(ga, f);
  let vb = dot(gb, f - vec2<f32>(1.0, 0.0));
  let vc = dot(gc, f - vec2<f32>(0.0, 1.0));
  let vd = dot(gd, f - vec2<f32>(1.0, 1.0));
  let u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  let du = 30.0 * f * f * (f * (f - 2.0) + 1.0);
  let k = va - vb - vc + vd;
  let value = va + u.x * (vb - va) + u.y * (vc - va) + u.x * u.y * k;
  let gradient = ga + u.x * (gb - ga) + u.y * (gc - ga) + u.x * u.y * (ga - gb - gc + gd) +
                 du * (u.yx * k + vec2<f32>(vb, vc) - va);
  return vec3<f32>(value, gradient);
}

fn noise(p: vec2<f32>) -> f32 {
  return noise_d(p).x;
}

// start + the weighted noise of the first `count` points (at most 8), in order.
fn noise_sum(points: array<vec2<f32>, 8>, weights: array<f32, 8>, count: u32, start: f32) -> f32 {
  var at = points;
  var weight = weights;
  var sum = start;
  for (var k = 0u; k < min(count, 8u); k = k + 1u) {
    sum = sum + weight[k] * noise(at[k]);
  }
  return sum;
}

// The noise of the first `count` points (at most 4); lanes past count stay 0.
fn noise_at(points: array<vec2<f32>, 4>, count: u32) -> vec4<f32> {
  var at = points;
  var values = vec4<f32>(0.0);
  for (var k = 0u; k < min(count, 4u); k = k + 1u) {
    values[k] = noise(at[k]);
  }
  return values;
}
