// Heat haze: soft columns of hot air written only into the scene target's alpha, which the
// composite turns into a drifting distortion. A column reaches from half a radius below its source
// to 2.4 radii above.

const HEAT_CORNERS = array<vec2<f32>, 6>(vec2<f32>(-1.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                         vec2<f32>(-1.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, 1.0));

struct HeatIn {
  @location(0) pos_radius: vec4<f32>,
  @location(1) params: vec4<f32>,
}

struct HeatOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) local: vec2<f32>,
  @location(1) @interpolate(flat) amount: f32,
}

@vertex
fn vs_heat(@builtin(vertex_index) vi: u32, source: HeatIn) -> HeatOut {
  let corner = HEAT_CORNERS[vi % 6u];
  let y = mix(-0.5, 2.4, corner.y);
  let right = normalize(frame.billboard_right.xyz);
  let up = normalize(frame.billboard_up.xyz);
  let at = source.pos_radius.xyz;
  let radius = source.pos_radius.w;
  let world = at + (right * corner.x + up * y) * radius;
  var clip = frame.view_proj * vec4<f32>(world, 1.0);
  let eye = frame.camera_pos.xyz;
  let anchor = frame.view_proj * vec4<f32>(at + normalize(eye - at) * radius * 0.5, 1.0);
  clip.z = anchor.z / anchor.w * clip.w;
  var out: HeatOut;
  out.clip = clip;
  out.local = vec2<f32>(corner.x, y);
  out.amount = source.params.x * frame.heat.x * min(1.0, 900.0 / max(distance(eye, at), 1.0));
  return out;
}

@fragment
fn fs_heat(in: HeatOut) -> @location(0) vec4<f32> {
  let width = mix(1.0, 0.6, saturate(in.local.y / 2.4));
  let across = 1.0 - smoothstep(0.3, 1.0, abs(in.local.x) / width);
  let along = smoothstep(-0.5, 0.35, in.local.y) * (1.0 - smoothstep(1.0, 2.4, in.local.y));
  return vec4<f32>(0.0, 0.0, 0.0, in.amount * across * along);
}
