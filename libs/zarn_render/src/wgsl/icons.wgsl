// Strategic icons: a small shape of a fixed size in pixels round a unit's projected position, filled
// with its colour inside a dark outline, drawn over the finished picture. Stands alone (no shared
// declarations): its only group is its own uniform.

struct IconUniform {
  view_proj: mat4x4<f32>,
  target_size: vec4<f32>,
}

@group(0) @binding(0) var<uniform> icons: IconUniform;

struct IconIn {
  @location(0) pos_size: vec4<f32>,
  @location(1) color: vec4<f32>,
  @location(2) shape: vec4<u32>,
}

struct IconOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) local: vec2<f32>,
  @location(1) @interpolate(flat) color: vec4<f32>,
  @location(2) @interpolate(flat) shape: u32,
  @location(3) @interpolate(flat) half: f32,
}

@vertex
fn vs_icon(@builtin(vertex_index) vi: u32, icon: IconIn) -> IconOut {
  let corner = vec2<f32>(f32(vi & 1u), f32(vi >> 1u)) * 2.0 - 1.0;
  var clip = icons.view_proj * vec4<f32>(icon.pos_size.xyz, 1.0);
  let half = max(icon.pos_size.w * 0.5, 1.0);
  let reach = half + 2.5;
  if (clip.w <= 0.0) {
    clip = vec4<f32>(2.0, 2.0, 0.0, 1.0);
  } else {
    clip.x = clip.x + corner.x * reach * 2.0 / icons.target_size.x * clip.w;
    clip.y = clip.y + corner.y * reach * 2.0 / icons.target_size.y * clip.w;
    clip.z = 0.0;
  }
  var out: IconOut;
  out.clip = clip;
  out.local = corner * reach / half;
  out.color = icon.color;
  out.shape = icon.shape.x;
  out.half = half;
  return out;
}

fn icon_box(p: vec2<f32>, half_size: f32) -> f32 {
  let q = abs(p) - vec2<f32>(half_size);
  return length(max(q, vec2<f32>(0.0))) + min(max(q.x, q.y), 0.0);
}

// An equilateral triangle pointing up, of half-side r, centred at the origin.
fn icon_triangle(p_in: vec2<f32>, r: f32) -> f32 {
  let k = sqrt(3.0);
  var p = vec2<f32>(abs(p_in.x) - r, p_in.y + r / k);
  if (p.x + k * p.y > 0.0) {
    p = vec2<f32>(p.x - k * p.y, -k * p.x - p.y) / 2.0;
  }
  p.x = p.x - clamp(p.x, -2.0 * r, 0.0);
  return -length(p) * sign(p.y);
}

// A regular hexagon at distance r from its sides.
fn icon_hexagon(p_in: vec2<f32>, r: f32) -> f32 {
  let k = vec3<f32>(-0.866025404, 0.5, 0.577350269);
  var p = abs(p_in);
  p = p - 2.0 * min(dot(k.xy, p), 0.0) * k.xy;
  p = p - vec2<f32>(clamp(p.x, -k.z * r, k.z * r), r);
  return length(p) * sign(p.y);
}

// A five-pointed star pointing up, of outer radius r and inner radius rf x r.
fn icon_star(p_in: vec2<f32>, r: f32, rf: f32) -> f32 {
  let k1 = vec2<f32>(0.809016994375, -0.587785252292);
  let k2 = vec2<f32>(-k1.x, k1.y);
  var p = vec2<f32>(abs(p_in.x), p_in.y);
  p = p - 2.0 * max(dot(k1, p), 0.0) * k1;
  p = p - 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y = p.y - r;
  let ba = rf * vec2<f32>(-k1.y, k1.x) - vec2<f32>(0.0, 1.0);
  let h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}

// The shape's signed distance at p (1 = half the icon's size, y up), in the same units.
fn icon_distance(shape: u32, p: vec2<f32>) -> f32 {
  switch (shape) {
    case 1u: { return icon_box(p, 0.64) - 0.12; }
    case 2u: { return icon_triangle(p - vec2<f32>(0.0, -0.1), 0.86); }
    case 3u: { return (abs(p.x) + abs(p.y) - 0.94) * 0.7071; }
    case 4u: { return icon_star(p - vec2<f32>(0.0, -0.06), 0.98, 0.46); }
    case 5u: { return icon_hexagon(p, 0.8); }
    case 6u: { return abs(length(p) - 0.84) - 0.1; }
    case 7u: { return min(abs(icon_box(p, 0.6) - 0.1) - 0.13, length(p) - 0.2); }
    case 8u: { return min(abs(length(p) - 0.72) - 0.15, length(p) - 0.2); }
    default: { return length(p) - 0.8; }
  }
}

@fragment
fn fs_icon(in: IconOut) -> @location(0) vec4<f32> {
  let d = icon_distance(in.shape, in.local) * in.half;
  let fill = saturate(0.5 - d);
  let total = saturate(0.5 - (d - 1.5));
  if (total <= 0.0) {
    discard;
  }
  let shade = 1.0 + 0.2 * clamp(in.local.y, -1.0, 1.0);
  let rgb = in.color.rgb * shade * fill + 0.012 * (total - fill);
  return vec4<f32>(rgb, total) * in.color.a;
}
