// Beams: laser beams and tracer lines as ribbons facing the camera, with a hot core, one quad per
// instance.

const BEAM_CORNERS = array<vec2<f32>, 6>(vec2<f32>(0.0, -1.0), vec2<f32>(1.0, -1.0), vec2<f32>(1.0, 1.0),
                                         vec2<f32>(0.0, -1.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));

struct BeamIn {
  @location(0) a: vec4<f32>,
  @location(1) b: vec4<f32>,
  @location(2) color: vec4<f32>,
  @location(3) shape: vec4<f32>,
}

struct BeamOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) across: f32,
  @location(1) @interpolate(flat) color: vec4<f32>,
  @location(2) @interpolate(flat) core: f32,
  @location(3) world: vec3<f32>,
  @location(4) along: f32,
  @location(5) @interpolate(flat) length: f32,
  @location(6) @interpolate(flat) shape: vec4<f32>,
}

@vertex
fn vs_beam(@builtin(vertex_index) vi: u32, beam: BeamIn) -> BeamOut {
  let corner = BEAM_CORNERS[vi % 6u];
  let p = mix(beam.a.xyz, beam.b.xyz, corner.x);
  let dir = beam.b.xyz - beam.a.xyz;
  let to_camera = normalize(frame.camera_pos.xyz - p);
  var side = cross(dir, to_camera);
  if (length(side) < 0.0001) {
    side = vec3<f32>(1.0, 0.0, 0.0);
  }
  side = normalize(side);
  let world = p + side * corner.y * beam.a.w * 0.5;
  var out: BeamOut;
  out.clip = frame.view_proj * vec4<f32>(world, 1.0);
  out.across = corner.y;
  out.color = beam.color;
  out.core = beam.b.w;
  out.world = world;
  out.along = corner.x;
  out.length = length(dir);
  out.shape = beam.shape;
  return out;
}

fn beam_color(in: BeamOut) -> vec4<f32> {
  var half = 1.0;
  var fade = 1.0;
  if (in.shape.x > 0.0) {
    let k = 1.0 - saturate(in.along * in.length / in.shape.x);
    half = sqrt(max(1.0 - k * k, 0.0));
  }
  if (in.shape.y > 0.0) {
    let k = saturate((1.0 - in.along) / in.shape.y);
    fade = k * k * (3.0 - 2.0 * k);
    half = half * mix(0.35, 1.0, k);
  }
  let d = abs(in.across) / max(half, 0.001);
  if (d >= 1.0) {
    return vec4<f32>(0.0);
  }
  let glow = (1.0 - d) * (1.0 - d) * fade;
  let t = saturate(d / max(in.core, 1e-6));
  let core = (1.0 - t * t * (3.0 - 2.0 * t)) * fade;
  let alpha = in.color.a;
  let c = in.color.rgb * glow + vec3<f32>(1.0) * core * 2.5 * alpha;
  return vec4<f32>(c * alpha * los_light(in.world), saturate(max(glow, core)) * in.shape.z * alpha);
}

@fragment
fn fs_beam(in: BeamOut) -> @location(0) vec4<f32> {
  return beam_color(in);
}

@fragment
fn fs_beam_reflection(in: BeamOut) -> @location(0) vec4<f32> {
  if (!seen_in_water(in.world)) {
    discard;
  }
  return beam_color(in);
}
