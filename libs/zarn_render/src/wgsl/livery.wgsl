// Liveries: procedural paint laid over a unit's own, fixed to each piece of the model (computed in
// the piece's own space). The uniform's layout and the functions that turn a point on a piece into
// livery paint. Opens the unit module (and the ray-tracing module, which paints with livery_paint
// alone); it declares no binding of its own.

// One side's livery; every field a vec4 of f32 (144 bytes).
struct Livery {
  // rgb linear; w 1 when the livery has that colour.
  colours: array<vec4<f32>, 3>,
  // rgb the trim colour along convex edges; w 1 when the livery has trim.
  trim: vec4<f32>,
  // The colours as they blend seen from afar.
  average: vec4<f32>,
  // x pattern number, y frequency (1 / scale), z sharpness 0..1, w number of colours 1..3.
  pattern: vec4<f32>,
  // xyz where in the noise the livery's seed puts it.
  offset: vec4<f32>,
  // x coverage of the paint below, y how much of its light and dark shows, z roughness, w metallic.
  finish: vec4<f32>,
  // x wear, y grime, z 1 over the classic paint, w fade.
  weather: vec4<f32>,
}

// The own side's bank first, then the enemy side's (288 bytes).
struct Liveries {
  banks: array<Livery, 2>,
}

// A pattern's unit in model units at scale 1.
const LIVERY_PERIOD: f32 = 16.0;
const LIVERY_STAR_K1: vec2<f32> = vec2<f32>(0.809016994375, -0.587785252292);
const LIVERY_STAR_K2: vec2<f32> = vec2<f32>(-0.809016994375, -0.587785252292);
const LIVERY_STAR_SIDE: vec2<f32> = vec2<f32>(0.587785252292, 0.809016994375);

fn livery_luma(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

// ---- Noise ----

fn livery_cell_hash(c: vec3<i32>) -> u32 {
  let u = bitcast<vec3<u32>>(c);
  var h = (u.x * 0x8da6b343u) ^ (u.y * 0xd8163841u) ^ (u.z * 0xcb1ab31fu);
  h = (h ^ (h >> 16u)) * 0x7feb352du;
  h = (h ^ (h >> 15u)) * 0x846ca68bu;
  return h ^ (h >> 16u);
}

// 0..1.
fn livery_hash_value(h: u32) -> f32 {
  return f32(h >> 8u) / 16777216.0;
}

// A point in the unit cube.
fn livery_cell_point(h: u32) -> vec3<f32> {
  return vec3<f32>(f32(h & 1023u), f32((h >> 10u) & 1023u), f32((h >> 20u) & 1023u)) / 1023.0;
}

// Gradient noise, about 0..1 (mostly 0.3..0.7).
fn livery_noise(p: vec3<f32>) -> f32 {
  let cell = floor(p);
  let f = p - cell;
  let c = vec3<i32>(cell);
  let u = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
  var v: array<f32, 8>;
  for (var k = 0u; k < 8u; k = k + 1u) {
    let o = vec3<u32>(k & 1u, (k >> 1u) & 1u, (k >> 2u) & 1u);
    let g = livery_cell_point(livery_cell_hash(c + vec3<i32>(o))) * 2.0 - 1.0;
    v[k] = dot(g, f - vec3<f32>(o));
  }
  let y0 = mix(mix(v[0], v[1], u.x), mix(v[2], v[3], u.x), u.y);
  let y1 = mix(mix(v[4], v[5], u.x), mix(v[6], v[7], u.x), u.y);
  return mix(y0, y1, u.z) * 0.9 + 0.5;
}

fn livery_field(p: vec3<f32>) -> f32 {
  let n = livery_noise(p) * 0.57 + livery_noise(p * 2.07 + vec3<f32>(17.3, 3.1, 9.7)) * 0.29 +
          livery_noise(p * 4.13 + vec3<f32>(5.9, 23.1, 1.3)) * 0.14;
  return (n - 0.5) * 2.4 + 0.5;
}

// One of the livery's colours chosen by h (0..1).
fn livery_pick(l: Livery, h: f32) -> vec3<f32> {
  let count = l.pattern.w;
  if (count < 1.5) {
    return l.colours[0].rgb;
  }
  if (count < 2.5) {
    return select(l.colours[1].rgb, l.colours[0].rgb, h < 0.58);
  }
  if (h < 0.45) {
    return l.colours[0].rgb;
  }
  return select(l.colours[2].rgb, l.colours[1].rgb, h < 0.78);
}

// The point on the face's plane (xy) and the plane's index (z).
fn livery_plane(p: vec3<f32>, normal: vec3<f32>) -> vec3<f32> {
  let a = abs(normal);
  if (a.x >= a.y && a.x >= a.z) {
    return vec3<f32>(p.z, p.y, 1.0);
  }
  if (a.y >= a.z) {
    return vec3<f32>(p.x, p.z, 2.0);
  }
  return vec3<f32>(p.x, p.y, 0.0);
}

// ---- Patterns ----

fn livery_blotch(l: Livery, p: vec3<f32>, soft: f32) -> vec3<f32> {
  let warp = vec3<f32>(livery_noise(p * 0.7 + vec3<f32>(3.7, 1.1, 8.3)),
                       livery_noise(p * 0.7 + vec3<f32>(9.1, 4.7, 2.9)),
                       livery_noise(p * 0.7 + vec3<f32>(6.3, 7.9, 5.1))) - 0.5;
  let q = p * 1.6 + warp * 1.4;
  let a = smoothstep(0.5 - soft, 0.5 + soft, livery_field(q));
  let b = smoothstep(0.66 - soft, 0.66 + soft, livery_field(q * 1.3 + vec3<f32>(41.0, 7.0, 19.0)));
  let colour = mix(l.colours[0].rgb, l.colours[1].rgb, a * l.colours[1].w);
  return mix(colour, l.colours[2].rgb, b * l.colours[2].w);
}

fn livery_splinter(l: Livery, p: vec3<f32>, soft: f32) -> vec3<f32> {
  let q = vec3<f32>(p.x * 0.8 + p.z * 0.45, p.y * 1.7 + p.x * 0.3, p.z * 0.8 - p.x * 0.45) * 1.5;
  let home = vec3<i32>(floor(q));
  var nearest = 1e30;
  var second = 1e30;
  var nearest_cell = home;
  var second_cell = home;
  for (var k = 0; k < 27; k = k + 1) {
    let cell = home + vec3<i32>(k % 3 - 1, (k / 3) % 3 - 1, k / 9 - 1);
    let feature = vec3<f32>(cell) + 0.15 + livery_cell_point(livery_cell_hash(cell)) * 0.7;
    let d = dot(q - feature, q - feature);
    if (d < nearest) {
      second = nearest;
      second_cell = nearest_cell;
      nearest = d;
      nearest_cell = cell;
    } else if (d < second) {
      second = d;
      second_cell = cell;
    }
  }
  let edge = (sqrt(second) - sqrt(nearest)) * 0.5;
  let near = livery_pick(l, livery_hash_value(livery_cell_hash(nearest_cell)));
  let far = livery_pick(l, livery_hash_value(livery_cell_hash(second_cell)));
  return mix(mix(far, near, 0.5), near, smoothstep(0.0, soft * 0.6 + 0.0001, edge));
}

fn livery_digital(l: Livery, p: vec3<f32>, aa: f32) -> vec3<f32> {
  let size = 0.12;
  let hard = livery_blotch(l, (floor(p / size) + 0.5) * size, 0.0001);
  let smooth_colour = livery_blotch(l, p, 0.02 + aa * 2.0);
  return mix(hard, smooth_colour, smoothstep(0.25, 0.5, aa / size));
}

fn livery_stripes(l: Livery, p: vec3<f32>, soft: f32) -> vec3<f32> {
  let bend = (livery_field(p * vec3<f32>(0.45, 0.9, 0.45) + vec3<f32>(2.3, 5.1, 7.7)) - 0.5) * 1.3;
  let d = p.z * 1.3 + p.x * 0.25 + bend;
  let along = vec3<f32>(p.x * 0.8, p.y * 0.8, d * 2.0);
  let width = 0.34 + 0.5 * (livery_noise(along + vec3<f32>(11.0, 3.0, 5.0)) - 0.5);
  let s = abs(fract(d) - 0.5) * 2.0;
  let band = 1.0 - smoothstep(width - soft, width + soft, s);
  let colour = mix(l.colours[0].rgb, l.colours[1].rgb, band * l.colours[1].w);
  let thin = 1.0 - smoothstep(width * 0.35 - soft, width * 0.35 + soft, abs(fract(d + 0.5) - 0.5) * 2.0);
  return mix(colour, l.colours[2].rgb, thin * l.colours[2].w);
}

fn livery_hex(l: Livery, p: vec3<f32>, normal: vec3<f32>, aa: f32) -> vec3<f32> {
  let plane = livery_plane(p, normal);
  let uv = plane.xy * 2.4;
  let r = vec2<f32>(1.0, 1.7320508);
  let h = r * 0.5;
  let ga = uv - r * floor(uv / r) - h;
  let gb = uv - h - r * floor((uv - h) / r) - h;
  let g = select(gb, ga, dot(ga, ga) < dot(gb, gb));
  let centre = uv - g;
  let q = abs(g);
  let edge = 0.5 - max(dot(q, vec2<f32>(0.5, 0.8660254)), q.x);
  let id = vec3<i32>(vec2<i32>(round(centre * 2.0)), i32(plane.z));
  let gap = 1.0 - smoothstep(0.03, 0.03 + aa * 2.4 + 0.02, edge);
  return livery_pick(l, livery_hash_value(livery_cell_hash(id))) *
         (1.0 - 0.55 * gap * (1.0 - smoothstep(0.08, 0.2, aa)));
}

fn livery_festive(l: Livery, p: vec3<f32>, aa: f32) -> vec3<f32> {
  let q = p * 1.28;
  let phase = sin(q.x * 1.7 + q.y * 0.6 + q.z * 1.1);
  let e = mix(0.5, 0.05, l.pattern.z) + aa * 3.0;
  let colour = mix(l.colours[0].rgb, l.colours[1].rgb, smoothstep(-e, e, phase) * l.colours[1].w);
  let uv = fract(vec2<f32>(q.x + q.z * 0.35, q.y + q.z * 0.65)) - 0.5;
  let line = min(min(abs(uv.x), abs(uv.y)), min(abs(uv.x - uv.y), abs(uv.x + uv.y)) * 0.7071);
  let footprint = aa * 1.28;
  let width = max(footprint * 0.6, 0.008);
  let snow = (1.0 - smoothstep(0.018 - width, 0.018 + width, line)) *
             (1.0 - smoothstep(0.21 - width, 0.21 + width, length(uv))) * (1.0 - smoothstep(0.12, 0.35, footprint));
  return mix(colour, l.colours[2].rgb, snow * 0.88 * l.colours[2].w);
}

// Colour i of the livery, wrapping round its count (also for negative i).
fn livery_band_colour(l: Livery, i: i32, count: i32) -> vec3<f32> {
  let k = i - count * i32(floor(f32(i) / f32(count)));
  return l.colours[clamp(k, 0, 2)].rgb;
}

fn livery_tricolour(l: Livery, p: vec3<f32>, soft: f32) -> vec3<f32> {
  let count = max(i32(round(l.pattern.w)), 1);
  let t = fract(p.z * 0.7) * f32(count);
  let band_f = floor(t);
  let band = i32(band_f);
  let u = t - band_f;
  let w = soft * f32(count) * 0.7 + 0.0001;
  let colour = mix(livery_band_colour(l, band, count), livery_band_colour(l, band + 1, count),
                   smoothstep(1.0 - w, 1.0 + w, u));
  return mix(livery_band_colour(l, band - 1, count), colour, smoothstep(-w, w, u));
}

fn livery_union(l: Livery, p: vec3<f32>, normal: vec3<f32>, soft: f32) -> vec3<f32> {
  let g = fract(livery_plane(p, normal).xy * 0.9) - 0.5;
  let upright = min(abs(g.x), abs(g.y));
  let diagonal = min(abs(g.x - g.y), abs(g.x + g.y)) * 0.70710678;
  let broad = 1.0 - smoothstep(-soft, soft, min(upright - 0.1, diagonal - 0.065));
  let narrow = 1.0 - smoothstep(-soft, soft, min(upright - 0.045, diagonal - 0.025));
  let colour = mix(l.colours[0].rgb, l.colours[1].rgb, broad * l.colours[1].w);
  return mix(colour, l.colours[2].rgb, narrow * l.colours[2].w);
}

// Signed distance to a five-pointed star of outer radius r (negative inside).
fn livery_star_distance(q: vec2<f32>, r: f32, inner: f32) -> f32 {
  var p = vec2<f32>(abs(q.x), q.y);
  let k1 = dot(p, LIVERY_STAR_K1);
  if (k1 > 0.0) {
    p = p - 2.0 * k1 * LIVERY_STAR_K1;
  }
  let k2 = dot(p, LIVERY_STAR_K2);
  if (k2 > 0.0) {
    p = p - 2.0 * k2 * LIVERY_STAR_K2;
  }
  p = vec2<f32>(abs(p.x), p.y - r);
  let ba = inner * LIVERY_STAR_SIDE - vec2<f32>(0.0, 1.0);
  let t = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * t) * sign(p.y * ba.x - p.x * ba.y);
}

fn livery_stars(l: Livery, p: vec3<f32>, normal: vec3<f32>, soft: f32) -> vec3<f32> {
  let at = livery_plane(p, normal).xy * 1.8;
  let row = floor(at.y);
  let g = fract(vec2<f32>(at.x + row * 0.5, at.y)) - 0.5;
  let odd = row - 2.0 * floor(row * 0.5) > 0.5;
  if (l.pattern.w > 2.5 && odd) {
    let band = 1.0 - smoothstep(0.2 - soft, 0.2 + soft, abs(g.y));
    return mix(l.colours[1].rgb, l.colours[2].rgb, band);
  }
  let star = 1.0 - smoothstep(-soft, soft, livery_star_distance(g, 0.3, 0.42));
  return mix(l.colours[0].rgb, l.colours[1].rgb, star * l.colours[1].w);
}

// The pattern's colour at p (the pattern's space); aa is a pixel's size there. Patterns finer than a
// pixel blend into their average.
fn livery_pattern_colour(l: Livery, p: vec3<f32>, normal: vec3<f32>, aa: f32) -> vec3<f32> {
  let soft = mix(0.16, 0.006, l.pattern.z) + aa * 1.5;
  var colour = l.colours[0].rgb;
  switch (i32(round(l.pattern.x))) {
    case 1: { colour = livery_blotch(l, p, soft); }
    case 2: { colour = livery_splinter(l, p, soft); }
    case 3: { colour = livery_digital(l, p, aa); }
    case 4: { colour = livery_stripes(l, p, soft); }
    case 5: { colour = livery_hex(l, p, normal, aa); }
    case 6: { colour = livery_festive(l, p, aa); }
    case 7: { colour = livery_tricolour(l, p, soft); }
    case 8: { colour = livery_union(l, p, normal, soft); }
    case 9: { colour = livery_stars(l, p, normal, soft); }
    default: {}
  }
  return mix(colour, l.average.rgb, smoothstep(0.2, 0.6, aa));
}

// A faded colour: dusty, chalky and lighter; a fade of 0 leaves it as it is.
fn livery_faded(l: Livery, c: vec3<f32>, local: vec3<f32>) -> vec3<f32> {
  let f = l.weather.w * (0.75 + 0.5 * livery_noise(local * 0.11 + vec3<f32>(3.7, 8.1, 1.9)));
  if (f <= 0.0) {
    return c;
  }
  let dust = livery_luma(c) * vec3<f32>(1.06, 1.0, 0.88);
  return mix(c, dust, saturate(f * 0.85)) * (1.0 + 0.3 * f) + vec3<f32>(0.012, 0.011, 0.008) * f;
}

// The livery laid over a face's paint `albedo` (linear) whose texture averages `mean`, at `local`
// (model units in the piece) on a face with `normal` (in the piece), a pixel spanning `footprint`
// model units, `trim` 0..1 of the trim colour.
fn livery_paint(l: Livery, albedo: vec3<f32>, mean: vec3<f32>, local: vec3<f32>, normal: vec3<f32>,
                footprint: f32, trim: f32) -> vec3<f32> {
  let frequency = l.pattern.y / LIVERY_PERIOD;
  let a = max(livery_luma(mean), 0.004);
  let grain = clamp(livery_luma(albedo) / a, 0.0, 2.5);
  let shade = pow(clamp(a / 0.16, 0.2, 3.0), 0.3) * mix(1.0, grain, l.finish.y);
  let pattern = livery_pattern_colour(l, local * frequency + l.offset.xyz, normal, footprint * frequency);
  let colour = mix(pattern, l.trim.rgb, trim * l.trim.w);
  let painted = mix(albedo, colour * shade, l.finish.x);
  return livery_faded(l, painted, local);
}

// Roughness and metallic under the livery: faded paint is chalky.
fn livery_material(l: Livery, m: vec2<f32>) -> vec2<f32> {
  let covered = mix(m, l.finish.zw, l.finish.x);
  return vec2<f32>(mix(covered.x, 0.92, saturate(l.weather.w * 0.8)), covered.y);
}

// The face shows the classic paint as the classic game drew it under the livery.
fn livery_original(l: Livery) -> bool {
  return l.weather.z > 0.5;
}

// How much trim a point gets from its face's four edges (distances d, sharpness w, screen rates aa):
// only along convex edges, fading where thinner than a pixel.
fn livery_trim(d: vec4<f32>, w: vec4<f32>, aa: vec4<f32>) -> f32 {
  let visible = saturate(0.42 / max(aa * 1.5, vec4<f32>(0.0001)) - 0.5);
  let band = (1.0 - smoothstep(0.42 - aa - 0.0001, 0.42 + aa + 0.0001, d)) * visible *
             select(vec4<f32>(0.0), vec4<f32>(1.0), w >= vec4<f32>(0.3));
  return max(max(band.x, band.y), max(band.z, band.w));
}

// Paint worn through to the metal, 0..1: ragged chips along the convex edges and scratches.
fn livery_chips(l: Livery, local: vec3<f32>, d: vec4<f32>, w: vec4<f32>, aa: vec4<f32>) -> f32 {
  let chips = saturate(l.weather.x * 2.0 - 1.0);
  if (chips <= 0.0) {
    return 0.0;
  }
  let reach = 0.5 + 1.6 * chips;
  let visible = saturate(reach / max(aa * 1.5, vec4<f32>(0.0001)) - 0.5);
  let near = (1.0 - smoothstep(vec4<f32>(0.0), reach + aa, d)) * visible * saturate(w * 2.0);
  let edge = max(max(near.x, near.y), max(near.z, near.w));
  let ragged = livery_noise(local * 0.6) * 0.6 + livery_noise(local * 2.1 + vec3<f32>(4.1, 9.3, 2.7)) * 0.4;
  let stretches = smoothstep(0.42, 0.62, livery_noise(local * 0.3 + vec3<f32>(9.0, 2.0, 5.0)));
  let flaked = smoothstep(0.46, 0.54, edge * mix(0.35, 1.0, stretches) - (1.0 - chips) * 0.85 - (ragged - 0.5) * 0.6);
  let scratch = smoothstep(0.86, 0.9, livery_noise(local * vec3<f32>(0.35, 3.1, 0.35) + vec3<f32>(7.7, 1.3, 3.9))) *
                chips * 0.6;
  return saturate(flaked + scratch);
}

// Dirt, 0..1: in creases (`crease` 0..1), in patches and streaks, and on faces turned down (`down`).
fn livery_grime(l: Livery, local: vec3<f32>, crease: f32, down: f32) -> f32 {
  if (l.weather.y <= 0.0) {
    return 0.0;
  }
  let patches = livery_noise(local * 0.09 + vec3<f32>(5.3, 1.7, 2.9)) * 0.6 +
                livery_noise(local * 0.31 + vec3<f32>(8.1, 2.2, 6.4)) * 0.4;
  let streaks = livery_noise(vec3<f32>(local.x * 0.7, local.y * 0.06, local.z * 0.7) + vec3<f32>(13.0, 4.0, 9.0));
  let dirt = crease * 0.9 + smoothstep(0.5, 0.75, patches) * 0.55 + smoothstep(0.58, 0.75, streaks) * 0.35 + down * 0.35;
  return saturate(dirt * l.weather.y * 1.3);
}
