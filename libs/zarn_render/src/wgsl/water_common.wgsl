// The procedural water library shared by the water surface and the terrain (surf on painted water,
// foam where ground and water meet): waves, whitecaps, acid scum and foam. Pure functions of the
// world position, time and the pixel's footprint, so the terrain and the water give the same foam;
// every component fades as its wavelength nears the footprint and hands the variance it drops on.
// Needs the noise text and the terrain's shared text before it.

const CAPILLARY: f32 = 0.035;
const CAPILLARY_VAR: f32 = 0.52 * CAPILLARY * CAPILLARY;
const WHITECAP_HEADINGS: u32 = 12u;
const NOISE_VAR: f32 = 0.0324;
const SURF_REACH: f32 = 29.0;

// Direction x, direction z, wavelength, steepness.
const SWELLS = array<vec4<f32>, 6>(vec4<f32>(0.800, 0.600, 173.0, 0.055), vec4<f32>(0.423, 0.906, 117.0, 0.050),
                                   vec4<f32>(0.978, -0.208, 79.0, 0.045), vec4<f32>(0.139, 0.990, 53.0, 0.036),
                                   vec4<f32>(0.906, 0.423, 35.0, 0.032), vec4<f32>(0.629, -0.777, 23.0, 0.028));
// Constant, share of the broad warp, share of the fine bend.
const SWELL_PHASES = array<vec3<f32>, 6>(vec3<f32>(0.0, 1.0, 0.0), vec3<f32>(1.7, -0.8, 0.0),
                                         vec3<f32>(4.1, 0.6, 0.3), vec3<f32>(2.3, -0.5, -0.6),
                                         vec3<f32>(5.9, 0.4, 1.0), vec3<f32>(0.9, -0.3, -0.8));
// Wavelength, steepness, turn cos, turn sin.
const CHOPS = array<vec4<f32>, 5>(vec4<f32>(19.0, 0.085, 0.966, 0.259), vec4<f32>(10.0, 0.060, 0.500, 0.866),
                                  vec4<f32>(5.2, 0.045, -0.259, 0.966), vec4<f32>(2.6, 0.04, 0.848, -0.530),
                                  vec4<f32>(1.15, CAPILLARY, -0.669, 0.743));
// Drift x, drift z, seed.
const CHOP_DRIFTS = array<vec3<f32>, 5>(vec3<f32>(0.21, 0.09, 0.0), vec3<f32>(-0.17, 0.26, 17.3),
                                        vec3<f32>(0.33, -0.15, 41.7), vec3<f32>(-0.4, -0.3, 73.1),
                                        vec3<f32>(0.55, 0.42, 101.9));
// Wavelength, amplitude, turn cos, turn sin.
const FOAM_OCTAVES = array<vec4<f32>, 4>(vec4<f32>(12.0, 1.0, 0.966, 0.259), vec4<f32>(5.7, 0.62, 0.500, 0.866),
                                         vec4<f32>(2.7, 0.40, -0.259, 0.966), vec4<f32>(1.3, 0.26, 0.848, -0.530));
const FOAM_DRIFTS = array<vec3<f32>, 4>(vec3<f32>(0.050, -0.030, 0.0), vec3<f32>(-0.040, 0.060, 7.1),
                                        vec3<f32>(0.070, 0.020, 13.7), vec3<f32>(-0.050, -0.070, 29.3));

struct Waves {
  slope: vec2<f32>,
  lost_var: f32,
  crest: f32,
  gust: f32,
}

struct FoamPixel {
  dx: vec2<f32>,
  dy: vec2<f32>,
  band: f32,
  above: f32,
}

struct FoamNoise {
  v: f32,
  g: vec2<f32>,
  lost: f32,
}

// Rotation by (cos, sin) and its transpose.
fn turn(v: vec2<f32>, r: vec2<f32>) -> vec2<f32> {
  return vec2<f32>(r.x * v.x - r.y * v.y, r.y * v.x + r.x * v.y);
}

fn turn_back(v: vec2<f32>, r: vec2<f32>) -> vec2<f32> {
  return vec2<f32>(r.x * v.x + r.y * v.y, -r.y * v.x + r.x * v.y);
}

// ---- Liquid ----

fn liquid_acid() -> f32 {
  return frame.liquid.x;
}

fn liquid_time(t: f32) -> f32 {
  return t * mix(1.0, 0.6, liquid_acid());
}

fn liquid_hue() -> vec3<f32> {
  let c = frame.water_color.rgb;
  let h = clamp(mix(vec3<f32>(1.0), c / max(luminance(c), 1e-4), 0.85), vec3<f32>(0.15), vec3<f32>(2.0));
  return h / max(luminance(h), 1e-4);
}

// ---- Waves ----

fn wave_band(wavelength: f32, footprint: f32) -> f32 {
  return smoothstep(3.0, 8.0, wavelength / max(footprint, 1e-4));
}

fn add_swell(w: ptr<function, Waves>, xz: vec2<f32>, t: f32, footprint: f32, dir: vec2<f32>, wavelength: f32,
             s0: f32, phase0: f32) {
  let k = TAU / wavelength;
  let omega = sqrt(23.0 * k);
  let b = wave_band(wavelength, footprint);
  var steepness = s0;
  if (b > 0.0) {
    let along = dot(dir, xz) - 0.5 * omega / k * t;
    let across = dir.x * xz.y - dir.y * xz.x;
    let group = noise(vec2<f32>(along / (3.0 * wavelength), across / (1.4 * wavelength)) +
                      vec2<f32>(0.37 * wavelength, 7.7));
    steepness = s0 * (0.3 + 1.4 * smoothstep(-0.25, 0.25, group));
    let phase = dot(dir, xz) * k - omega * t + phase0;
    (*w).slope = (*w).slope + dir * steepness * b * cos(phase);
    (*w).crest = (*w).crest + steepness * b * sin(phase);
  }
  (*w).lost_var = (*w).lost_var + 0.5 * steepness * steepness * (1.0 - b * b);
}

fn add_chop(w: ptr<function, Waves>, xz: vec2<f32>, t: f32, footprint: f32, wavelength: f32, s: f32,
            rot: vec2<f32>, drift: vec2<f32>, seed: f32) {
  let b = wave_band(wavelength, footprint);
  (*w).lost_var = (*w).lost_var + 0.52 * s * s * (1.0 - b * b);
  if (b > 0.0) {
    let q = turn(xz, rot) / wavelength + drift * t + seed;
    let d = noise_d(q);
    (*w).slope = (*w).slope + turn_back(d.yz, rot) * s * b;
    (*w).crest = (*w).crest + s * b * d.x * 3.9;
  }
}

fn wind_gust(xz: vec2<f32>, t: f32) -> f32 {
  let a = noise(xz / 460.0 + vec2<f32>(0.011 * t, 0.004 * t));
  let b = noise(xz / 170.0 + vec2<f32>(3.3 - 0.02 * t, 0.013 * t));
  return 0.45 + saturate(1.5 * (a + 0.5 * b) + 0.5);
}

// Unscaled: callers multiply the slope by the wave strength and lost_var by its square.
fn water_waves(xz: vec2<f32>, t: f32, footprint: f32) -> Waves {
  var w: Waves;
  w.slope = vec2<f32>(0.0);
  w.lost_var = 0.0;
  w.crest = 0.0;
  w.gust = 1.0;
  let warp = 7.0 * noise(xz / 260.0 + vec2<f32>(3.7, 0.006 * t));
  let bend = 9.0 * noise(xz / 85.0 + vec2<f32>(-2.1, 5.3 - 0.01 * t));
  for (var i = 0u; i < 6u; i = i + 1u) {
    let s = SWELLS[i];
    let p = SWELL_PHASES[i];
    add_swell(&w, xz, t, footprint, s.xy, s.z, s.w, p.x + p.y * warp + p.z * bend);
  }
  for (var i = 0u; i < 5u; i = i + 1u) {
    let c = CHOPS[i];
    let d = CHOP_DRIFTS[i];
    add_chop(&w, xz, t, footprint, c.x, c.y, c.zw, d.xy, d.z);
  }
  let gust = wind_gust(xz, t);
  w.slope = w.slope * gust;
  w.lost_var = w.lost_var * gust * gust;
  w.gust = gust;
  return w;
}

// ---- Foam ----

fn foam_noise(xz: vec2<f32>, t: f32, footprint: f32) -> FoamNoise {
  let warp = vec2<f32>(noise(xz / 37.0 + vec2<f32>(0.010 * t + 5.3, -0.013 * t)),
                       noise(xz / 37.0 + vec2<f32>(11.9 - 0.012 * t, 0.009 * t)));
  let q = xz + 6.0 * warp;
  var n: FoamNoise;
  n.v = 0.0;
  n.g = vec2<f32>(0.0);
  n.lost = 0.0;
  for (var i = 0u; i < 4u; i = i + 1u) {
    let o = FOAM_OCTAVES[i];
    let drift = FOAM_DRIFTS[i];
    let b = wave_band(o.x, footprint);
    n.lost = n.lost + o.y * o.y * NOISE_VAR * (1.0 - b * b);
    if (b > 0.0) {
      let d = noise_d(turn(q, o.zw) / o.x + drift.xy * t + drift.z);
      n.v = n.v + o.y * b * d.x;
      n.g = n.g + turn_back(d.yz, o.zw) * o.y * b / o.x;
    }
  }
  let scale = 1.0 / sqrt(NOISE_VAR * 1.6120);
  n.v = n.v * scale;
  n.g = n.g * scale;
  n.lost = n.lost * scale * scale;
  return n;
}

// (density, thickness) of foam where the noise passes the threshold.
fn foam_cover(n: FoamNoise, threshold: f32, px: FoamPixel) -> vec2<f32> {
  let gx = dot(n.g, px.dx);
  let gy = dot(n.g, px.dy);
  let sigma = sqrt(NOISE_VAR + 0.2 * (gx * gx + gy * gy) + n.lost);
  let density = smoothstep(threshold - 1.9 * sigma, threshold + 1.9 * sigma, n.v);
  let thick = smoothstep(threshold, threshold + 1.2 + 1.9 * sigma, n.v);
  return vec2<f32>(density, thick);
}

fn foam_color(shadow: f32, point: vec3<f32>, thick: f32) -> vec3<f32> {
  let body = frame.water_color.rgb;
  let hue = body / max(max(max(body.r, body.g), body.b), 1e-4);
  let froth = mix(mix(vec3<f32>(0.84, 0.87, 0.89), 0.85 * hue, 0.18), vec3<f32>(0.42, 0.46, 0.2), 0.7 * liquid_acid());
  let albedo = froth * mix(0.82, 1.0, thick);
  let sun = frame.sun_color.rgb * frame.sun_color.w * saturate(frame.sun_dir.y) * mix(shade_fill(), vec3<f32>(1.0), shadow);
  return albedo * (0.85 * frame.ambient.rgb + sun + point);
}

// 0 looks like the painted beach, 1 like the painted water.
fn painted_water(c: vec3<f32>) -> f32 {
  return saturate(dot(sqrt(max(c, vec3<f32>(0.0))) - frame.shore_land.rgb, frame.shore_water.rgb - frame.shore_land.rgb) *
                  frame.shore_water.a);
}

fn foam_from_above(v_y: f32) -> f32 {
  return smoothstep(0.55, 0.8, v_y);
}

fn foam_strip(above: f32) -> f32 {
  return mix(3.0, 13.0, above);
}

// ---- Acid scum ----

fn acid_scum(xz: vec2<f32>, t: f32, px: FoamPixel, footprint: f32) -> vec2<f32> {
  let q = xz - 2.5 * frame.drift.xy;
  let warp = 25.0 * vec2<f32>(noise(q / 90.0 + vec2<f32>(1.7, 0.0)), noise(q / 90.0 + vec2<f32>(8.3, 2.9)));
  let a = noise_d((q + warp) / 70.0);
  let b = noise_d((q + warp) / 26.0 + 4.1);
  let c = noise_d((q + warp) / 190.0 + 7.3);
  let v = 0.5 * a.x + 0.3 * b.x + 0.5 * c.x;
  let g = a.yz * 0.5 / 70.0 + b.yz * 0.3 / 26.0 + c.yz * 0.5 / 190.0;
  let slicks = 0.7 * noise(q / 640.0 + vec2<f32>(3.9, -2.2)) + 0.3 * noise(q / 270.0 + vec2<f32>(-6.1, 4.4));
  let threshold = mix(0.05, 0.13, smoothstep(0.7, 0.95, sea_fraction(xz, 4.0))) - 0.55 * slicks;
  let w = 0.045 + 0.05 * smoothstep(0.8, 3.0, max(length(px.dx), length(px.dy))) +
          1.5 * length(vec2<f32>(dot(g, px.dx), dot(g, px.dy)));
  let rafts = smoothstep(threshold - w, threshold + w, v);
  if (rafts <= 0.0) {
    return vec2<f32>(0.0);
  }
  let holes = foam_cover(foam_noise(0.7 * xz - 1.75 * frame.drift.xy, 0.4 * t, footprint), -0.6, px).x;
  let rim = max(1.0 - abs(2.0 * rafts - 1.0), (1.0 - abs(2.0 * holes - 1.0)) * rafts);
  return vec2<f32>(rafts * mix(0.25, 1.0, holes), rim);
}

// (thickness, d/dx, d/dz) of the scum's fine texture.
fn scum_texture(xz: vec2<f32>, t: f32, footprint: f32) -> vec3<f32> {
  let q = xz - 2.5 * frame.drift.xy;
  var out = vec3<f32>(0.0);
  let b1 = wave_band(7.0, footprint);
  if (b1 > 0.0) {
    let d = noise_d(q / 7.0 + vec2<f32>(3.1, -1.7));
    out = out + vec3<f32>(d.x, d.yz / 7.0) * 3.0 * b1;
  }
  let b2 = wave_band(2.4, footprint);
  if (b2 > 0.0) {
    let r = vec2<f32>(0.6, 0.8);
    let d = noise_d(turn(q, r) / 2.4 + vec2<f32>(8.7, 2.2));
    out = out + vec3<f32>(d.x, turn_back(d.yz, r) / 2.4) * 2.0 * b2;
  }
  return out;
}

// ---- Whitecaps ----

fn whitecaps(xz: vec2<f32>, t: f32, px: FoamPixel, wind: vec2<f32>, crest: f32, gust: f32) -> f32 {
  let speed = length(wind);
  let blow = smoothstep(0.35, 1.2, speed);
  if (blow <= 0.0) {
    return 0.0;
  }
  let d = wind / max(speed, 1e-3);
  let a = dot(xz, d);
  let c = dot(xz, vec2<f32>(-d.y, d.x));
  let k = TAU / 38.0;
  let omega = sqrt(23.0 * k);
  let warp = 3.0 * noise(vec2<f32>(c / 70.0, a / 140.0 + 2.0)) + 0.8 * noise(vec2<f32>(c / 23.0 + 5.0, a / 40.0));
  let u = (a * k - omega * t + warp) / TAU - 0.25;
  let s = fract(u);
  let wave = round(u);
  let behind = select(0.0, 1.0 - s, s > 0.5);
  let along = noise_at(array<vec2<f32>, 4>(vec2<f32>(c / 16.0 + 9.0, 3.7 * wave + 0.12 * t),
                                           vec2<f32>(c / 6.5, 1.9 * wave - 0.2 * t),
                                           vec2<f32>(c / 3.7 + 1.3, a / 4.1 - 2.2), vec2<f32>(0.0)), 3u);
  let seg = 0.65 * along.x + 0.35 * along.y;
  let fray = 0.3 * along.z;
  let th = 0.3 - 0.12 * blow + 0.25 * behind;
  let pick = smoothstep(th, th + 0.15, 1.1 * crest * gust * gust + 0.4 * seg + fray);
  if (pick <= 0.0) {
    return 0.0;
  }
  let edge = noise_at(array<vec2<f32>, 4>(vec2<f32>(c / 3.1 + 4.0, 2.3 * wave), vec2<f32>(c / 2.3, 1.7 * wave + 6.0),
                                          vec2<f32>(c / 7.0 + 2.0, 2.9 * wave), vec2<f32>(0.0)), 3u);
  let footprint = max(length(px.dx), length(px.dy));
  let w = max(0.05, 1.5 * footprint / 38.0) * (0.75 + 0.5 * edge.x);
  let sf = fract(s + 0.05 * edge.y + 0.06 * edge.z);
  let front = max(1.0 - smoothstep(0.0, w, sf), smoothstep(1.0 - 0.5 * w, 1.0, sf));
  let trail = exp(-7.0 * behind) * smoothstep(0.5, 0.65, s);
  // The foam stretched along the wind.
  let stretch = vec2<f32>(1.0 / 1.8, 1.0) * 1.2;
  let q = vec2<f32>(a, c) * stretch;
  var mapped: FoamPixel;
  mapped.dx = vec2<f32>(dot(px.dx, d), dot(px.dx, vec2<f32>(-d.y, d.x))) * stretch;
  mapped.dy = vec2<f32>(dot(px.dy, d), dot(px.dy, vec2<f32>(-d.y, d.x))) * stretch;
  mapped.band = px.band;
  mapped.above = px.above;
  let n = foam_noise(q, t, max(length(mapped.dx), length(mapped.dy)));
  let line = foam_cover(n, 1.0 - 2.6 * front, mapped).x * front;
  let lace = smoothstep(-1.2, 1.0, n.v);
  return max(line, trail * (0.2 + 0.8 * lace)) * pick * mix(0.4, 1.0, blow);
}

// The whitecaps laid out along the two fixed headings round the wind's, so they do not swing about
// the map's corner as the wind turns.
fn turning_whitecaps(xz: vec2<f32>, t: f32, px: FoamPixel, wind: vec2<f32>, crest: f32, gust: f32) -> f32 {
  let speed = length(wind);
  if (speed <= 0.35) {
    return 0.0;
  }
  let f = atan2(wind.y, wind.x) / TAU * f32(WHITECAP_HEADINGS);
  let i = floor(f);
  let w = smoothstep(0.25, 0.75, f - i);
  var sum = 0.0;
  for (var k = 0u; k < 2u; k = k + 1u) {
    let weight = select(w, 1.0 - w, k == 0u);
    if (weight > 0.0) {
      let angle = (i + f32(k)) * TAU / f32(WHITECAP_HEADINGS);
      sum = sum + weight * whitecaps(xz, t, px, vec2<f32>(cos(angle), sin(angle)) * speed, crest, gust);
    }
  }
  return sum;
}

// ---- Surf ----

// The art at mip lod through a cubic B-spline of four bilinear taps.
fn art_bspline(px: vec2<f32>, lod: u32) -> vec3<f32> {
  let scale = f32(1u << lod);
  let p = px / scale - 0.5;
  let i = floor(p);
  let f = p - i;
  let f2 = f * f;
  let f3 = f2 * f;
  let w0 = (1.0 - f) * (1.0 - f) * (1.0 - f) / 6.0;
  let w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
  let w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
  let w3 = f3 / 6.0;
  let g0 = w0 + w1;
  let g1 = w2 + w3;
  let h0 = (i - 0.5 + w1 / g0) * scale;
  let h1 = (i + 1.5 + w3 / g1) * scale;
  let a = art_bilinear(vec2<f32>(h0.x, h0.y), lod, 0.0);
  let b = art_bilinear(vec2<f32>(h1.x, h0.y), lod, 0.0);
  let c = art_bilinear(vec2<f32>(h0.x, h1.y), lod, 0.0);
  let d = art_bilinear(vec2<f32>(h1.x, h1.y), lod, 0.0);
  return (a * g0.x + b * g1.x) * g0.y + (c * g0.x + d * g1.x) * g1.y;
}

fn foam_band(d: f32, aa: f32, swell: f32, reach: f32, gap: f32, rag: f32, beach: f32, wash: f32, t: f32) -> f32 {
  let w = max(0.7 * aa, 0.35);
  let wet = smoothstep(mix(-0.2, -2.5 - w, beach), mix(1.2 + w, -0.5 + w, beach), d);
  let width = max(3.8 + 1.2 * swell + 0.9 * rag, 1.0);
  let line = wet * (1.0 - smoothstep(0.5 - w, width + w, d)) * mix(0.15, 1.0, smoothstep(-0.25, 0.15, gap + 0.05));
  let rows_k = smoothstep(3.0, 6.0, 6.0 / max(aa, 1e-3));
  let rows = 0.5 + 0.5 * sin(TAU * (d / 6.0 + 0.18 * t));
  let fringe = wet * (1.0 - smoothstep(-1.0, reach, d)) * (1.0 - 0.6 * rows_k * (1.0 - rows));
  return max(line, wash * fringe);
}

fn foam_beach(rise: f32) -> f32 {
  return smoothstep(0.87, 0.97, 1.0 / sqrt(1.0 + rise * rise));
}

fn foam_runs_up(rise: f32, above: f32) -> f32 {
  return max(foam_beach(rise), above * smoothstep(0.4, 0.6, 1.0 / sqrt(1.0 + rise * rise)));
}

fn shore_cover(line: f32, height_dist: f32, rise: f32, xz: vec2<f32>, px: FoamPixel, swell: f32, reach: f32,
               gap: f32, rag: f32, runs_up: f32, wash: f32, t: f32) -> f32 {
  var trust = 0.0;
  let apart_by = abs(line - height_dist);
  if (frame.shore_land.a > 0.5) {
    let strip = foam_strip(px.above) - 1.0;
    trust = (1.0 - smoothstep(6.0, 14.0, apart_by)) * (1.0 - smoothstep(0.4 * strip, strip, apart_by * rise));
  }
  let agree = trust * (1.0 - smoothstep(2.0, 6.0, apart_by));
  let apart = trust - agree;
  var real = 1.0 - apart * px.above;
  if (frame.shore_land.a > 0.5 && line > 8.0) {
    real = real * (1.0 - smoothstep(8.0, 12.0, line) * smoothstep(0.85, 0.95, sea_fraction(xz, 2.0)));
  }
  let together = foam_band(mix(height_dist, line, agree), px.band, swell, reach, gap, rag, runs_up, wash, t);
  let alone = foam_band(line, px.band, swell, reach, gap, rag, runs_up, wash, t);
  return max(together * real, alone * apart);
}

// (opacity, thickness) of the surf where the ground meets the water.
fn shore_foam(art_px: vec2<f32>, xz: vec2<f32>, height_dist: f32, rise: f32, t: f32, px: FoamPixel,
              footprint: f32) -> vec2<f32> {
  var coarse = height_dist;
  var fine = height_dist;
  var near = 0.0;
  if (frame.shore_land.a > 0.5) {
    let c0 = painted_water(art_sample(art_px, 5.0, 0.0));
    let cx = painted_water(art_sample(art_px + vec2<f32>(16.0, 0.0), 5.0, 0.0));
    let cz = painted_water(art_sample(art_px + vec2<f32>(0.0, 16.0), 5.0, 0.0));
    let soft = clamp(2.0 * length(vec2<f32>(cx - c0, cz - c0)), 0.25, 1.0);
    coarse = (c0 - 0.5) * 32.0 / soft;
    fine = coarse;
    near = 1.0 - smoothstep(3.0, 6.0, abs(coarse));
    if (near > 0.0) {
      let m0 = painted_water(art_sample(art_px, 3.0, 0.0));
      let mx = painted_water(art_sample(art_px + vec2<f32>(4.0, 0.0), 3.0, 0.0));
      let mz = painted_water(art_sample(art_px + vec2<f32>(0.0, 4.0), 3.0, 0.0));
      let soft_fine = clamp(2.0 * length(vec2<f32>(mx - m0, mz - m0)), 0.2, 1.0);
      fine = (painted_water(art_bspline(art_px, 2u)) - 0.62) * 6.0 / soft_fine;
    }
  }
  if (min(min(abs(coarse), abs(fine)), abs(height_dist)) > 15.0) {
    return vec2<f32>(0.0);
  }
  let n = foam_noise(xz, t, footprint);
  let meander = noise(xz / 110.0 + vec2<f32>(0.013 * t, -0.007 * t));
  let breathe = sin(0.9 * t + 9.0 * meander);
  let gap = noise(xz / 45.0 + vec2<f32>(0.0, 0.03 * t));
  let reach = 9.0 + 3.0 * clamp(meander, -0.7, 0.7) + 1.5 * breathe;
  let runs_up = foam_runs_up(rise, px.above);
  let far = smoothstep(0.7, 2.0, footprint);
  let wash = 0.8 * (1.0 - 0.75 * far);
  var cover = 0.0;
  if (near < 1.0) {
    cover = cover + shore_cover(coarse, height_dist, rise, xz, px, breathe, reach, gap, n.v, runs_up, wash, t) *
                        (1.0 - near);
  }
  if (near > 0.0) {
    cover = cover + shore_cover(fine, height_dist, rise, xz, px, breathe, reach, gap, n.v, runs_up, wash, t) * near;
  }
  if (cover <= 0.0) {
    return vec2<f32>(0.0);
  }
  let sparse = mix(1.0, 0.35 + 0.3 * smoothstep(-0.3, 0.3, gap), px.above);
  let f = foam_cover(n, 1.2 - 3.2 * cover * sparse, px);
  let alpha = f.x * mix(0.6, 0.95, f.y) * smoothstep(0.0, 0.4, cover) * mix(1.0, 0.75, px.above);
  return vec2<f32>(alpha * (1.0 - 0.5 * far), f.y);
}

// ---- Caustics ----

const CAUSTIC_W0: f32 = 0.07;
const CAUSTICS_MEAN: f32 = 0.145;
const RAIN_CELL: f32 = 4.5;
const RAIN_REACH: f32 = 3.0;

// F2 - F1 of an animated Voronoi pattern: 0 on the cell borders.
fn voronoi_edge(p: vec2<f32>, t: f32) -> f32 {
  let base = floor(p);
  var d1 = 8.0;
  var d2 = 8.0;
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let c = base + vec2<f32>(f32(i), f32(j));
      let h = lattice_gradient(vec2<i32>(c)) * 0.5 + 0.5;
      let feature = c + 0.5 + 0.4 * sin(TAU * h + t * (0.6 + 0.8 * h.yx));
      let d = length(p - feature);
      if (d < d1) {
        d2 = d1;
        d1 = d;
      } else if (d < d2) {
        d2 = d;
      }
    }
  }
  return d2 - d1;
}

fn caustic_layer(xz: vec2<f32>, t: f32, cell: f32, rot: vec2<f32>, drift: vec2<f32>, seed: f32, speed: f32,
                 width: f32) -> f32 {
  let p = turn(xz, rot) / cell + drift * 0.03 * t + seed;
  let warp = 0.4 * noise_d(0.6 * p + vec2<f32>(0.05 * t, -0.04 * t)).yz;
  let e = voronoi_edge(p + warp, t * speed);
  let line = exp(-e * e / (width * width)) * CAUSTIC_W0 / width;
  let along = noise_d(0.8 * p + vec2<f32>(11.0 + 0.02 * t, -4.0)).x;
  return line * (0.15 + 0.85 * smoothstep(-0.25, 0.25, along));
}

// Zero-mean light on the sea bed: filaments brighter, the cells between them darker.
fn caustics(xz: vec2<f32>, t: f32, footprint: f32, depth: f32) -> f32 {
  let b = 1.0 - smoothstep(0.7, 1.5, footprint);
  if (b <= 0.0) {
    return 0.0;
  }
  let spread = CAUSTIC_W0 + 0.01 * depth;
  let l1 = caustic_layer(xz, t, 24.0, vec2<f32>(0.966, 0.259), vec2<f32>(0.9, 0.4), 0.0, 0.7,
                         max(spread, 1.2 * footprint / 24.0));
  let l2 = caustic_layer(xz, t, 15.0, vec2<f32>(0.5, -0.866), vec2<f32>(-0.6, 0.8), 5.3, -0.55,
                         max(spread, 1.2 * footprint / 15.0));
  return (l1 + 0.75 * l2 - CAUSTICS_MEAN) * b;
}

// ---- Lava ----

struct LavaSample {
  emission: vec3<f32>,
  crust: f32,
  grain: f32,
}

fn lava_heat_color(heat: f32) -> vec3<f32> {
  let h = saturate(heat);
  return mix(mix(frame.water_color.rgb, vec3<f32>(1.0, 0.33, 0.04), smoothstep(0.0, 0.6, h)),
             vec3<f32>(1.0, 0.62, 0.16), smoothstep(0.6, 1.0, h));
}

fn lava_surface(xz: vec2<f32>, t: f32, footprint: f32, shore: f32) -> LavaSample {
  let flow = vec2<f32>(0.92, 0.38);
  let n = noise_at(array<vec2<f32>, 4>(xz / 110.0 + flow * 0.008 * t, xz / 37.0 - flow.yx * 0.015 * t + 5.1,
                                       xz / 13.0 + flow * 0.03 * t + 9.7, vec2<f32>(0.0)), 3u);
  let nf = n.z * wave_band(13.0, footprint);
  let banks = smoothstep(2.0, 16.0, shore);
  let heat = saturate(0.5 + 1.9 * n.x + 0.7 * n.y + 0.4 * nf) * mix(0.35, 1.0, banks);
  let pulse = 0.9 + 0.1 * sin(1.3 * t + 9.0 * n.y);

  let detail = wave_band(38.0, footprint);
  let fine = wave_band(14.0, footprint);
  let warp = 10.0 * noise_d(xz / 53.0 + 2.0).yz;
  let drift = xz + warp - flow * 1.2 * t;
  let crack = max(7.0 * footprint, 0.5);
  let edge = voronoi_edge(drift / 38.0, 0.05 * t);
  let w = min(0.09, crack / 38.0);
  let seam = (1.0 - smoothstep(0.22 * w, w, edge)) * detail;

  let close = wave_band(1.5, footprint);
  var halo = (1.0 - smoothstep(0.0, 2.4, 19.0 * edge)) * close;
  var seam2 = 0.0;
  if (fine > 0.0) {
    let edge2 = voronoi_edge(drift / 14.0 + 3.3, 0.08 * t);
    let w2 = min(0.1, crack / 14.0);
    seam2 = (1.0 - smoothstep(0.3 * w2, w2, edge2)) * fine;
    halo = max(halo, 0.6 * (1.0 - smoothstep(0.0, 1.2, 7.0 * edge2)) * close);
  }

  let cool = max(1.0 - smoothstep(0.2, 0.55, heat), 1.0 - banks);
  let seams = max(seam, 0.55 * seam2) * mix(0.6, 1.0, banks);
  let crust = cool * (1.0 - seams) * mix(0.6, 0.95, detail);

  var grain = 0.0;
  if (close > 0.0) {
    grain = (0.65 * noise(drift / 3.0 + 1.3) + 0.35 * noise(drift / 1.1 + 6.1) * wave_band(1.1, footprint)) * 3.0 *
            close;
  }

  let skin = 1.0 - 0.2 * (1.0 - seam2 / max(fine, 1e-3)) * fine * (1.0 - cool);
  var s: LavaSample;
  s.emission = lava_heat_color(heat) * (0.12 + 0.68 * heat * heat) * pulse * (1.0 - crust) * skin +
               lava_heat_color(0.45) * seams * cool * 1.1 + lava_heat_color(0.2) * halo * halo * crust * 0.45;
  s.crust = crust;
  s.grain = grain;
  return s;
}

// How molten the surface is: the heightmap's wetness, and near the level the painted shore's.
fn lava_melt(art_px: vec2<f32>, depth: f32, footprint: f32) -> f32 {
  let wet = smoothstep(0.0, 2.0, depth);
  if (frame.shore_land.a <= 0.5) {
    return wet;
  }
  let paint = painted_water(art_sample(art_px, clamp(log2(max(footprint, 1e-3)) + 1.0, 1.0, 3.0), 0.0));
  let above = 1.0 - smoothstep(-2.0, 2.0, depth);
  let painted = smoothstep(mix(0.25, 0.45, above), mix(0.6, 0.7, above), paint);
  let near = (1.0 - smoothstep(12.0, 20.0, depth)) * (1.0 - smoothstep(6.0, 12.0, -depth));
  return mix(wet, painted, near);
}

// A glowing line a few screen pixels wide along the painted lava's edge.
fn lava_rim(art_px: vec2<f32>, dx: vec2<f32>, dy: vec2<f32>) -> f32 {
  let footprint = max(length(dx), length(dy));
  let lod = clamp(log2(max(footprint, 1e-3)) + 2.0, 1.0, 2.0);
  let fine = painted_water(art_sample(art_px, lod, 0.0));
  var rim = smoothstep(0.2, 0.5, fine) * (1.0 - smoothstep(0.55, 0.95, fine)) * (1.0 - smoothstep(3.0, 8.0, footprint));
  if (rim > 0.0) {
    let e = exp2(lod);
    let g = vec2<f32>(painted_water(art_sample(art_px + vec2<f32>(e, 0.0), lod, 0.0)),
                      painted_water(art_sample(art_px + vec2<f32>(0.0, e), lod, 0.0))) - fine;
    let per_px = max(abs(dot(g, dx)), abs(dot(g, dy))) / e;
    rim = rim * (1.0 - smoothstep(0.75, 1.75, abs(fine - 0.52) / max(per_px, 1e-4)));
  }
  return rim;
}

// Premultiplied: rgb is added over what lies beneath, a is how much the crust hides.
fn lava_layer(p: vec3<f32>, shore: f32, melt: f32, rim: f32, shadow: f32, footprint: f32, t: f32) -> vec4<f32> {
  let s = lava_surface(p.xz, t, footprint, shore);
  let sun = frame.sun_color.rgb * frame.sun_color.w * saturate(frame.sun_dir.y) * mix(0.5, 1.0, shadow);
  let crust_color = vec3<f32>(0.05, 0.04, 0.035) * max(1.0 + s.grain, 0.25) * (frame.ambient.rgb + sun) +
                    0.04 * frame.water_color.rgb;
  let rgb = (crust_color * s.crust + s.emission) * melt + lava_heat_color(0.7) * rim;
  return vec4<f32>(rgb, 0.9 * s.crust * melt);
}

// The light lava casts on the rock around it.
fn lava_glow(near: f32, around: f32, t: f32) -> vec3<f32> {
  return lava_heat_color(0.35) * (1.2 * near * near + 0.7 * around) * (1.0 + 0.12 * sin(1.7 * t));
}

// ---- Rain rings ----

fn rain_band(footprint: f32) -> f32 {
  return 1.0 - smoothstep(0.2, 0.6, footprint);
}

// The slope of the rings the drops spread on standing water.
fn rain_ripples(xz: vec2<f32>, t: f32, rain: f32, footprint: f32) -> vec2<f32> {
  let band = rain_band(footprint);
  if (rain <= 0.0 || band <= 0.0) {
    return vec2<f32>(0.0);
  }
  let p = xz / RAIN_CELL;
  let base = floor(p);
  var slope = vec2<f32>(0.0);
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let c = base + vec2<f32>(f32(i), f32(j));
      let cell = (bitcast<u32>(c.x) * 73856093u) ^ (bitcast<u32>(c.y) * 19349663u);
      for (var k = 0u; k < 2u; k = k + 1u) {
        let h0 = hash_u32(cell + k * 0x9e3779b9u);
        let life = 0.55 + 0.5 * f32(h0 & 1023u) / 1023.0;
        let cycle = t / life + f32((h0 >> 10u) & 1023u) / 1023.0;
        let drop = floor(cycle);
        let age = cycle - drop;
        let h = hash_u32(h0 ^ (bitcast<u32>(drop) * 2654435761u));
        if (f32(h & 1023u) / 1023.0 > 0.6 * rain) {
          continue;
        }
        let at = c + vec2<f32>(f32((h >> 10u) & 1023u), f32((h >> 20u) & 1023u)) / 1023.0;
        let size = 0.55 + 0.45 * f32(h >> 30u) / 3.0;
        let d = (p - at) * RAIN_CELL;
        let r = length(d);
        let w = mix(0.4, 0.75, age) * sqrt(size);
        let x = (r - RAIN_REACH * size * (0.1 + 0.9 * age)) / w;
        let amp = smoothstep(0.0, 0.12, age) * pow(1.0 - age, 1.5) * size;
        slope = slope + d / max(r, 1e-3) * (-2.0 * x * exp(-x * x) / w * amp);
      }
    }
  }
  return slope * 0.35 * min(1.5 * rain, 1.0) * band;
}

// The slope variance of the rings too fine to show.
fn rain_roughness(rain: f32, footprint: f32) -> f32 {
  let band = rain_band(footprint);
  return 0.02 * min(1.5 * rain, 1.0) * (1.0 - band * band);
}
