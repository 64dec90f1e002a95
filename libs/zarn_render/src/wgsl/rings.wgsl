// Rings lying on the ground round units, a constant number of pixels wide whatever the zoom: 96
// sides, each a quad across the ring's middle line, lifted 2.5 units over the ground.

const RING_CORNERS = array<vec2<f32>, 6>(vec2<f32>(0.0, -1.0), vec2<f32>(1.0, -1.0), vec2<f32>(1.0, 1.0),
                                         vec2<f32>(0.0, -1.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
const RING_SIDES: f32 = 96.0;

struct RingIn {
  @location(0) centre: vec4<f32>,
  @location(1) color: vec4<f32>,
  @location(2) shape: vec4<f32>,
}

struct RingOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) across: f32,
  @location(1) @interpolate(flat) color: vec4<f32>,
  @location(2) @interpolate(flat) widths: vec2<f32>,
}

fn ring_point(ring: RingIn, theta: f32) -> vec3<f32> {
  let xz = ring.centre.xz + vec2<f32>(cos(theta), sin(theta)) * ring.centre.w;
  return vec3<f32>(xz.x, max(ground_height(xz), ring.shape.x) + 2.5, xz.y);
}

@vertex
fn vs_ring(@builtin(vertex_index) vi: u32, ring: RingIn) -> RingOut {
  let side = vi / 6u;
  let corner = RING_CORNERS[vi % 6u];
  let theta = (f32(side) + corner.x) / RING_SIDES * 6.2831853;
  let here = frame.view_proj * vec4<f32>(ring_point(ring, theta), 1.0);
  let ahead = frame.view_proj * vec4<f32>(ring_point(ring, theta + 0.01), 1.0);
  let half_view = frame.screen.xy * 0.5;
  var along = ahead.xy / ahead.w * half_view - here.xy / here.w * half_view;
  if (dot(along, along) < 1e-8) {
    along = vec2<f32>(1.0, 0.0);
  }
  let normal = normalize(vec2<f32>(-along.y, along.x));
  let half = ring.shape.z * 0.5 + 1.0;
  var out: RingOut;
  out.clip = here + vec4<f32>(normal * corner.y * half / half_view * here.w, 0.0, 0.0);
  out.across = corner.y * half;
  out.color = ring.color;
  out.widths = ring.shape.yz;
  return out;
}

@fragment
fn fs_ring(in: RingOut) -> @location(0) vec4<f32> {
  let d = abs(in.across);
  let core = clamp(in.widths.x * 0.5 + 0.5 - d, 0.0, 1.0);
  let edge = clamp(in.widths.y * 0.5 + 0.5 - d, 0.0, 1.0) * 0.4;
  let alpha = (core + edge * (1.0 - core)) * in.color.a;
  if (alpha < 0.02) {
    discard;
  }
  return vec4<f32>(in.color.rgb * core * in.color.a, alpha);
}
