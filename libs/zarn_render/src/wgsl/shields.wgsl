// Shields: glassy ellipsoids in their owner's colour (32 sides round, 16 bands down), with ripples
// where the latest four hits struck and a flash as they collapse and come back.

const SHIELD_CORNERS = array<vec2<f32>, 6>(vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 0.0), vec2<f32>(1.0, 1.0),
                                           vec2<f32>(0.0, 0.0), vec2<f32>(1.0, 1.0), vec2<f32>(0.0, 1.0));
const SHIELD_PI: f32 = 3.14159265;

struct ShieldIn {
  @location(0) centre: vec4<f32>,
  @location(1) shape: vec4<f32>,
  @location(2) color: vec4<f32>,
  @location(3) hit0: vec4<f32>,
  @location(4) hit1: vec4<f32>,
  @location(5) hit2: vec4<f32>,
  @location(6) hit3: vec4<f32>,
}

struct ShieldOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) round: vec3<f32>,
  @location(3) @interpolate(flat) shape: vec4<f32>,
  @location(4) @interpolate(flat) color: vec4<f32>,
  @location(5) @interpolate(flat) hit0: vec4<f32>,
  @location(6) @interpolate(flat) hit1: vec4<f32>,
  @location(7) @interpolate(flat) hit2: vec4<f32>,
  @location(8) @interpolate(flat) hit3: vec4<f32>,
}

@vertex
fn vs_shield(@builtin(vertex_index) vi: u32, shield: ShieldIn) -> ShieldOut {
  let quad = vi / 6u;
  let corner = SHIELD_CORNERS[vi % 6u];
  let around = (f32(quad % 32u) + corner.x) / 32.0 * 2.0 * SHIELD_PI;
  let down = (f32(quad / 32u) + corner.y) / 16.0 * SHIELD_PI;
  let round = vec3<f32>(sin(down) * cos(around), cos(down), sin(down) * sin(around));
  let size = vec3<f32>(shield.centre.w, shield.shape.x, shield.centre.w);
  let world = shield.centre.xyz + round * size;
  var out: ShieldOut;
  out.clip = frame.view_proj * vec4<f32>(world, 1.0);
  out.world = world;
  out.normal = round / max(size, vec3<f32>(1.0));
  out.round = round;
  out.shape = shield.shape;
  out.color = shield.color;
  out.hit0 = shield.hit0;
  out.hit1 = shield.hit1;
  out.hit2 = shield.hit2;
  out.hit3 = shield.hit3;
  return out;
}

// The ripple of one hit at a point of the round shape.
fn shield_ripple(round: vec3<f32>, hit: vec4<f32>) -> f32 {
  let age = hit.w;
  if (age < 0.0 || age >= 0.9) {
    return 0.0;
  }
  let d = acos(clamp(dot(normalize(round), normalize(hit.xyz)), -1.0, 1.0));
  let fade = 1.0 - age / 0.9;
  let front = age * 0.9;
  let ring = exp(-pow((d - front) / 0.06, 2.0)) * fade * fade * 0.8;
  let glare = exp(-pow(d / 0.12, 2.0)) * max(0.0, 1.0 - age * 2.5);
  return ring + glare * 2.0;
}

@fragment
fn fs_shield(in: ShieldOut, @builtin(front_facing) front_face: bool) -> @location(0) vec4<f32> {
  let n = normalize(in.normal);
  let v = view_dir(in.world);
  let facing = abs(dot(n, v));
  let rim = pow(1.0 - facing, 3.0);
  let side = select(0.55, 1.0, front_face);
  let bands = 0.5 + 0.5 * sin(in.round.y * 22.0 - frame.world.x * 1.7 + atan2(in.round.z, in.round.x) * 3.0);
  var glow = (0.10 + 0.90 * rim) * (0.85 + 0.15 * bands);
  if (in.shape.w > 0.5) {
    glow = rim * 0.6;
  }
  let ripples = shield_ripple(in.round, in.hit0) + shield_ripple(in.round, in.hit1) +
                shield_ripple(in.round, in.hit2) + shield_ripple(in.round, in.hit3);
  let flash = in.shape.y;
  let strength = 0.55 + 0.45 * clamp(in.shape.z, 0.0, 1.0);
  let base = in.color.a * glow * strength * side;
  let amount = base + ripples * 0.45 + flash * (0.35 + 0.65 * rim);
  let light = in.color.rgb * (1.0 + ripples * 2.5 + flash * 3.0) + (ripples * 0.25 + flash * 0.4);
  let alpha = clamp(amount, 0.0, 1.0);
  if (alpha < 0.003) {
    discard;
  }
  return vec4<f32>(light * alpha, alpha * 0.55);
}
