// The composite: heat haze, sharpening, colour fringe, exposure, bloom, saturation, the cinematic
// grade, tone mapping, the photo looks and the vignette; the intro room and space have looks of their
// own. Reads the scene ("hdr" or the depth of field's image) and bloom level 0.

struct PostParams {
  grade: vec4<f32>,
  info: vec4<f32>,
  heat: vec4<f32>,
  look: vec4<f32>,
  photo: vec4<f32>,
  photo_tone: vec4<f32>,
  shadows: vec4<f32>,
  highlights: vec4<f32>,
}

@group(0) @binding(0) var<uniform> post: PostParams;
@group(0) @binding(1) var scene_texture: texture_2d<f32>;
@group(0) @binding(2) var bloom_texture: texture_2d<f32>;
@group(0) @binding(3) var post_sampler: sampler;

const LUMA: vec3<f32> = vec3<f32>(0.2126, 0.7152, 0.0722);

fn luma(c: vec3<f32>) -> f32 {
  return dot(c, LUMA);
}

fn scene_at(uv: vec2<f32>) -> vec4<f32> {
  return textureSampleLevel(scene_texture, post_sampler, uv, 0.0);
}

fn bloom_at(uv: vec2<f32>) -> vec3<f32> {
  return textureSampleLevel(bloom_texture, post_sampler, uv, 0.0).rgb;
}

// The grain and dither hash of a pixel and a frame number: 0..1.
fn pixel_hash(pixel: vec2<u32>, n: u32) -> f32 {
  var h = vec3<u32>(pixel, n) * 1664525u + 1013904223u;
  h.x = h.x + h.y * h.z;
  h.y = h.y + h.z * h.x;
  h.z = h.z + h.x * h.y;
  h = h ^ (h >> vec3<u32>(16u));
  h.x = h.x + h.y * h.z;
  return f32(h.x & 0xffffu) / 65535.0;
}

// The scene enlarged with a Catmull-Rom filter from five bilinear lookups, kept within the four
// texels around the position so it never rings past them.
fn scene_enlarged(uv: vec2<f32>) -> vec4<f32> {
  let texel = post.info.xy;
  let size = vec2<i32>(textureDimensions(scene_texture));
  let p = uv / texel;
  let centre = floor(p - 0.5) + 0.5;
  let f = p - centre;
  let w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
  let w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
  let w2 = f * (0.5 + f * (2.0 - 1.5 * f));
  let w3 = f * f * (-0.5 + 0.5 * f);
  let w12 = w1 + w2;
  let at0 = (centre - 1.0) * texel;
  let at12 = (centre + w2 / w12) * texel;
  let at3 = (centre + 2.0) * texel;
  let c_a = scene_at(vec2<f32>(at12.x, at0.y)).rgb * (w12.x * w0.y);
  let c_b = scene_at(vec2<f32>(at0.x, at12.y)).rgb * (w0.x * w12.y);
  let c_c = scene_at(vec2<f32>(at12.x, at12.y)).rgb * (w12.x * w12.y);
  let c_d = scene_at(vec2<f32>(at3.x, at12.y)).rgb * (w3.x * w12.y);
  let c_e = scene_at(vec2<f32>(at12.x, at3.y)).rgb * (w12.x * w3.y);
  let total = w12.x * w0.y + w0.x * w12.y + w12.x * w12.y + w3.x * w12.y + w12.x * w3.y;
  let filtered = (c_a + c_b + c_c + c_d + c_e) / total;
  let corner = vec2<i32>(centre - 0.5);
  let last = size - 1;
  let t00 = textureLoad(scene_texture, clamp(corner, vec2<i32>(0), last), 0);
  let t10 = textureLoad(scene_texture, clamp(corner + vec2<i32>(1, 0), vec2<i32>(0), last), 0);
  let t01 = textureLoad(scene_texture, clamp(corner + vec2<i32>(0, 1), vec2<i32>(0), last), 0);
  let t11 = textureLoad(scene_texture, clamp(corner + vec2<i32>(1, 1), vec2<i32>(0), last), 0);
  let lo = min(min(t00.rgb, t10.rgb), min(t01.rgb, t11.rgb));
  let hi = max(max(t00.rgb, t10.rgb), max(t01.rgb, t11.rgb));
  let alpha = mix(mix(t00.a, t10.a, f.x), mix(t01.a, t11.a, f.x), f.y);
  return vec4<f32>(clamp(filtered, lo, hi), alpha);
}

fn shoulder(x: vec3<f32>) -> vec3<f32> {
  return select(0.8 + 0.2 * (1.0 - exp(-(x - 0.8) / 0.2)), x, x <= vec3<f32>(0.8));
}

fn tone_map(colour: vec3<f32>, film: f32) -> vec3<f32> {
  let peak = max(colour.r, max(colour.g, colour.b));
  if (peak <= 0.8) {
    return colour;
  }
  let mapped = shoulder(vec3<f32>(peak)).x;
  let classic = mix(colour * mapped / peak, vec3<f32>(mapped), 0.6 * clamp((peak - 1.0) / 6.0, 0.0, 1.0));
  if (film <= 0.0) {
    return classic;
  }
  return mix(classic, shoulder(colour), min(film, 1.0) * smoothstep(0.8, 2.5, peak));
}

fn cinematic_grade(colour: vec3<f32>, k: f32) -> vec3<f32> {
  let l = max(luma(colour), 0.00001);
  let expanded = 0.18 * pow(l / 0.18, 1.0 + 0.12 * k);
  var c = colour * (mix(expanded, l, smoothstep(0.3, 0.9, l)) / l);
  let top = max(c.r, max(c.g, c.b));
  let bottom = min(c.r, min(c.g, c.b));
  let sat = (top - bottom) / max(top, 0.0001);
  let l2 = luma(c);
  c = mix(vec3<f32>(l2), c, 1.0 + 0.3 * k * (1.0 - sat));
  let tone = mix(vec3<f32>(0.955, 0.995, 1.065), vec3<f32>(1.02, 0.995, 0.935), smoothstep(0.02, 0.45, l2));
  return max(c * mix(vec3<f32>(1.0), tone, 0.55 * k), vec3<f32>(0.0));
}

// The thermal sight's colour ramp over 0..1: six stops evenly spaced.
fn thermal_ramp(heat: f32) -> vec3<f32> {
  var stops = array<vec3<f32>, 6>(
    vec3<f32>(0.02, 0.02, 0.09), vec3<f32>(0.20, 0.04, 0.50), vec3<f32>(0.70, 0.06, 0.45),
    vec3<f32>(0.97, 0.33, 0.06), vec3<f32>(1.00, 0.80, 0.16), vec3<f32>(1.00, 1.00, 0.92));
  let t = clamp(heat, 0.0, 1.0) * 5.0;
  let i = min(u32(t), 4u);
  return mix(stops[i], stops[i + 1u], t - f32(i));
}

fn photo_look(colour: vec3<f32>, marker: f32, pixel: vec2<u32>) -> vec3<f32> {
  var g = pow(clamp(colour, vec3<f32>(0.0), vec3<f32>(1.0)), vec3<f32>(1.0 / 2.2));
  let special = post.photo_tone.z;
  if (special > 1.5) {
    let l = clamp(pow(luma(g), 0.85) * 1.1, 0.0, 1.0);
    let s = sin(f32(pixel.y) * 1.5707963);
    let scan = 1.0 - 0.16 * s * s;
    g = (vec3<f32>(0.3, 1.0, 0.38) * l + vec3<f32>(0.35, 0.0, 0.3) * l * l * l + vec3<f32>(0.0, 0.02, 0.0)) * scan;
  } else if (special > 0.5) {
    var heat = pow(luma(g), 1.7) + 0.6 * clamp(marker - 1.0, 0.0, 1.0);
    if (marker < 0.0) {
      heat = 0.1 * luma(g);
    }
    g = thermal_ramp(heat);
  } else {
    g = mix(vec3<f32>(post.photo_tone.y), vec3<f32>(1.0), g);
    g = (g - 0.5) * post.photo.x + 0.5;
    g = mix(g, vec3<f32>(luma(g)), post.photo_tone.x);
    let w = post.photo.y;
    g = g * vec3<f32>(1.0 + 0.14 * w, 1.0 + 0.02 * w, 1.0 - 0.14 * w);
    let l = luma(g);
    g = g + (post.shadows.rgb - luma(post.shadows.rgb)) * (1.0 - smoothstep(0.0, 0.75, l)) * post.shadows.a;
    g = g + (post.highlights.rgb - luma(post.highlights.rgb)) * smoothstep(0.25, 1.0, l) * post.highlights.a;
  }
  let n = pixel_hash(pixel, u32(post.info.z * 60.0)) - 0.5;
  g = g + n * post.photo.z * 0.2 * (1.0 - abs(luma(g) - 0.5));
  return pow(clamp(g, vec3<f32>(0.0), vec3<f32>(1.0)), vec3<f32>(2.2));
}

// How far a position is towards the picture's corners, with the picture's aspect: 1 at a corner.
fn corner_distance(d: vec2<f32>) -> f32 {
  let aspect = post.info.y / post.info.x;
  return length(d * vec2<f32>(aspect, 1.0)) / length(vec2<f32>(aspect * 0.5, 0.5));
}

fn room_look(scene: vec4<f32>, uv: vec2<f32>) -> vec4<f32> {
  let d = uv - 0.5;
  let shift = d * dot(d, d) * 0.005;
  var c = vec3<f32>(scene_at(uv + shift).r, scene.g, scene_at(uv - shift).b);
  c = c * post.grade.x + bloom_at(uv) * post.grade.y;
  c = max(mix(vec3<f32>(luma(c)), c, post.grade.w), vec3<f32>(0.0));
  let toe = pow(c, vec3<f32>(post.heat.z));
  c = toe / (toe + post.heat.w);
  let lit = smoothstep(0.04, 0.55, luma(c));
  c = c * mix(vec3<f32>(0.9, 0.97, 1.1), vec3<f32>(1.04, 1.0, 0.95), lit);
  c = c * (1.0 - (0.34 + post.grade.z) * smoothstep(0.3, 1.05, corner_distance(d)));
  let n = pixel_hash(vec2<u32>(floor(uv / post.info.xy)), u32(post.info.z * 60.0)) - 0.5;
  c = c * (1.0 + 0.16 * n) + 0.0015 * n;
  return vec4<f32>(max(c, vec3<f32>(0.0)), 1.0);
}

// The space curve: x^a / (x^(a d) B + C) with its white point at 24 and middle grey 0.18 to 0.22.
fn space_curve(x: vec3<f32>) -> vec3<f32> {
  let a = 1.25;
  let d = 0.975;
  let white = 24.0;
  let grey_in = 0.18;
  let grey_out = 0.22;
  let wad = pow(white, a * d);
  let gad = pow(grey_in, a * d);
  let b = (-pow(grey_in, a) + pow(white, a) * grey_out) / ((wad - gad) * grey_out);
  let c = (wad * pow(grey_in, a) - pow(white, a) * gad * grey_out) / ((wad - gad) * grey_out);
  let v = max(x, vec3<f32>(0.0));
  return pow(v, vec3<f32>(a)) / (pow(v, vec3<f32>(a * d)) * b + c);
}

fn srgb_encode(x: vec3<f32>) -> vec3<f32> {
  return select(1.055 * pow(x, vec3<f32>(1.0 / 2.4)) - 0.055, 12.92 * x, x <= vec3<f32>(0.0031308));
}

fn srgb_decode(t: vec3<f32>) -> vec3<f32> {
  return select(pow((t + 0.055) / 1.055, vec3<f32>(2.4)), t / 12.92, t <= vec3<f32>(0.04045));
}

fn space_look(scene: vec4<f32>, uv: vec2<f32>, pixel: vec2<u32>) -> vec4<f32> {
  var c = scene.rgb * post.grade.x + bloom_at(uv) * post.grade.y;
  let peak = max(max(c.r, max(c.g, c.b)), 0.000001);
  let curved_peak = space_curve(vec3<f32>(peak)).x;
  c = mix(c * curved_peak / peak, space_curve(c), smoothstep(0.35, 1.0, curved_peak));
  c = c * (1.0 - post.grade.z * smoothstep(0.45, 1.1, corner_distance(uv - 0.5)));
  c = clamp(c, vec3<f32>(0.0), vec3<f32>(1.0));
  let n = u32(post.info.z * 60.0 + 0.5);
  let noise = (pixel_hash(pixel, n) + pixel_hash(pixel, n + 7919u) - 1.0) * post.look.y / 255.0;
  let encoded = clamp(srgb_encode(c) * post.look.z + noise, vec3<f32>(0.0), vec3<f32>(1.0));
  return vec4<f32>(srgb_decode(encoded), 1.0);
}

@fragment
fn fs_composite(in: VsOut) -> @location(0) vec4<f32> {
  let uv = in.uv;
  let texel = post.info.xy;
  let pixel = vec2<u32>(in.position.xy);
  var scene: vec4<f32>;
  if (post.look.w > 0.5) {
    scene = scene_enlarged(uv);
  } else {
    scene = scene_at(uv);
  }
  if (post.heat.z > 0.5) {
    return room_look(scene, uv);
  }
  if (post.look.x > 0.5) {
    return space_look(scene, uv, pixel);
  }
  var c = scene.rgb;

  // Heat haze: hot air in front of geometry bends what is behind it.
  if (post.heat.x > 0.0) {
    let heat = clamp(scene.a - 1.0, 0.0, 2.0);
    if (heat >= 0.003) {
      let px = uv / texel;
      let t = post.info.z;
      let p = px / 42.0 + vec2<f32>(0.0, 1.3 * t);
      let q = px / 17.0 + vec2<f32>(5.2, 2.9 * t);
      var points = array<vec2<f32>, 4>(p, q + vec2<f32>(3.7, 1.1), p + vec2<f32>(11.3, 7.9),
                                       q + vec2<f32>(-4.1, 9.6));
      let n = noise_at(points, 4u);
      let offset = vec2<f32>(n.x + 0.45 * n.y, n.z + 0.45 * n.w) * heat * post.heat.x * texel;
      let s = scene_at(uv + offset);
      c = mix(c, s.rgb, saturate(s.a));
    }
  }

  // Sharpening, kept within the neighbourhood's range.
  if (post.heat.y > 0.0) {
    let up = scene_at(uv - vec2<f32>(0.0, texel.y)).rgb;
    let down = scene_at(uv + vec2<f32>(0.0, texel.y)).rgb;
    let right = scene_at(uv + vec2<f32>(texel.x, 0.0)).rgb;
    let left = scene_at(uv - vec2<f32>(texel.x, 0.0)).rgb;
    let mean = (up + down + right + left) * 0.25;
    let lo = min(min(min(up, down), min(right, left)), c);
    let hi = max(max(max(up, down), max(right, left)), c);
    let edge = (luma(hi) - luma(lo)) / max(luma(hi), 0.05);
    let amount = post.heat.y * (1.0 - smoothstep(0.08, 0.6, edge));
    c = clamp(c + (c - mean) * amount, lo, hi);
  }

  // Colour fringe of the photo look.
  if (post.photo.w > 0.0) {
    let d = uv - 0.5;
    let shift = d * abs(d) * 0.028 * post.photo.w;
    c = vec3<f32>(scene_at(uv + shift).r, c.g, scene_at(uv - shift).b);
  }

  c = c * post.grade.x + bloom_at(uv) * post.grade.y;
  c = max(mix(vec3<f32>(luma(c)), c, post.grade.w), vec3<f32>(0.0));
  if (post.info.w > 0.0) {
    c = cinematic_grade(c, post.info.w);
  }
  c = tone_map(c, post.info.w);
  if (post.photo_tone.w > 0.5) {
    c = photo_look(c, scene.a, pixel);
  }
  c = c * (1.0 - post.grade.z * smoothstep(0.35, 0.85, distance(uv, vec2<f32>(0.5))));
  return vec4<f32>(c, 1.0);
}
