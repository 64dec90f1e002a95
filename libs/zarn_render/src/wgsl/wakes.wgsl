// The wakes drawn into the water's wake map: every texel of a hull's ribbon works out the bow-wave
// arms, the white water at the bow, the churn down the middle and the slick from where it lies on
// the ribbon. Output: red, green the wave slope; blue the slick; alpha the foam.

struct WakeOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) xz: vec2<f32>,
  @location(1) side: vec2<f32>,
  @location(2) lsas: vec4<f32>,
  @location(3) shape: vec4<f32>,
  @location(4) travelled: f32,
}

@vertex
fn vs_wake(@location(0) a: vec4<f32>, @location(1) b: vec4<f32>, @location(2) c: vec4<f32>) -> WakeOut {
  var out: WakeOut;
  out.clip = frame.view_proj * vec4<f32>(a.x, frame.world.y, a.y, 1.0);
  out.xz = a.xy;
  out.side = a.zw;
  out.lsas = b;
  out.shape = vec4<f32>(abs(b.x), c.y, c.z, c.w);
  out.travelled = c.x;
  return out;
}

fn crest(x: f32, w: f32) -> f32 {
  return exp(-x * x / (w * w));
}

fn crest_d(x: f32, w: f32) -> f32 {
  return -2.0 * x / (w * w) * exp(-x * x / (w * w));
}

@fragment
fn fs_wake(in: WakeOut) -> @location(0) vec4<f32> {
  let l = in.lsas.x;
  let s = in.lsas.y;
  let age = max(in.lsas.z, 0.0);
  let speed = in.lsas.w;
  let reach = in.shape.x;
  let lh = in.shape.y;
  let beam = in.shape.z;
  let hover = in.shape.w > 0.5;
  let across = abs(l);
  let texel = max(length(dpdx(in.xz)), length(dpdy(in.xz)));
  let lm = max(lh, 1.0);
  let go = smoothstep(5.0, 40.0, speed);
  let size = clamp(beam / 10.0, 0.6, 2.5);
  let side_sign = select(-1.0, 1.0, l >= 0.0);

  // Arms.
  var hull_side = beam * clamp(s / max(0.3 * lh, 1.0), 0.0, 1.0);
  if (hover) {
    hull_side = beam * sqrt(clamp(s / max(0.5 * lh, 1.0), 0.0, 1.0));
  }
  let spread = age * speed * 0.354;
  let w0 = (1.6 + 0.08 * spread) * size;
  let w = max(w0, 1.5 * texel);
  let thin = w0 / w;
  let d = across - sqrt(hull_side * hull_side + spread * spread) - 0.5 * w;
  let behind_bow = smoothstep(-w, w, s);

  // Echelon.
  let echelon = smoothstep(0.3, 0.9, s / lm);
  let period = max(0.35 * lh, 8.0);
  let jitter = noise(vec2<f32>(s / (2.7 * period), side_sign * 5.3 + 1.1));
  let u = fract(s / period + 0.6 * jitter) - 0.5;
  let dashed = echelon * smoothstep(4.0 * texel, 8.0 * texel, period);
  let e = d - u * period * 0.6 * dashed;
  let dash = (1.0 - 0.85 * dashed * smoothstep(0.2, 0.5, abs(u))) *
             (1.0 + 0.9 * dashed * noise(vec2<f32>(s / period + 0.5, side_sign * 3.7)));

  // Arm foam.
  let breaking = (1.0 + 0.8 * (1.0 - smoothstep(0.1, 0.6, s / lm))) * exp(-s / (1.3 * lm)) * exp(-age / 2.5);
  let fast = smoothstep(0.6, 1.8, speed / lm);
  let flecks = (0.18 + 0.4 * fast) * exp(-age / (2.0 + 1.5 * fast)) * crest(e, w) * dash;
  var foam = go * behind_bow * thin * (breaking * crest(d, w) + flecks) * select(0.9, 0.45, hover);

  // Arm waves.
  let amp = 0.45 * go * behind_bow * exp(-age / 3.0 - s / (5.0 * lm)) * select(1.0, 0.45, hover) * min(size, 1.6) *
            thin * dash;
  let g = 2.2 * w;
  let dh = crest_d(e, w) - 0.55 * crest_d(e + g, w) + 0.25 * crest_d(e + 2.0 * g, w);
  let slope = in.side * side_sign * amp * w * dh;

  // Bow.
  let cushion = max(0.9 * size + 0.15 * beam, 1.5 * texel);
  foam = foam + go * crest(length(vec2<f32>(1.6 * s, l)), cushion) * select(1.0, 0.7, hover);
  if (hover) {
    let x = clamp(s / lm, 0.0, 1.0);
    let skirt = beam * sqrt(clamp(4.0 * x * (1.0 - x), 0.0, 1.0));
    foam = foam + go * 0.7 * crest(across - skirt - 0.5 * w, w) * smoothstep(-w, w, s) *
                      (1.0 - smoothstep(lh - w, lh + w, s));
  }

  // Churn.
  let past_stern = s - lh;
  let churned = max(age - lh / max(speed, 1.0), 0.0);
  let width = beam * min(select(0.65, 1.1, hover) + 0.07 * churned, 1.8);
  let starts = smoothstep(-0.3 * beam, 0.5 * beam, past_stern);
  let core = (1.0 - smoothstep(0.4 * width, width, across)) * starts;
  let streaks = clamp(0.75 + 0.6 * noise(vec2<f32>(l / max(0.9 * size, 2.0 * texel), in.travelled / 30.0 + 3.7)),
                      0.35, 1.2);
  let white = exp(-churned / select(2.0, 1.5, hover));
  foam = foam + go * core * (0.8 * white + 0.22 * exp(-churned / 6.0)) * streaks;
  let slick = 0.6 * smoothstep(0.05, 0.4, go) * (1.0 - smoothstep(0.6 * width, 1.2 * width, across)) * starts *
              exp(-churned / 16.0);

  // Fade.
  let k = (1.0 - smoothstep(0.8 * reach, reach, across)) * (1.0 - smoothstep(0.65 * 14.0, 14.0, age));
  return vec4<f32>(slope * k, slick * k, foam * k);
}
