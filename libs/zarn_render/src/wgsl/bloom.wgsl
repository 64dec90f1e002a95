// Bloom: a chain of half-size-and-smaller levels. The first down pass keeps what is brighter than
// the threshold (with a soft knee) and weighs bright groups down so lone hot pixels do not flicker;
// the later down passes blur as they shrink; the up passes add each level's tent-filtered blur into
// the level above.

struct BloomParams {
  texel: vec4<f32>,
}

@group(0) @binding(0) var<uniform> bloom: BloomParams;
@group(0) @binding(1) var bloom_source: texture_2d<f32>;
@group(0) @binding(2) var bloom_sampler: sampler;

fn bloom_tap(uv: vec2<f32>, offset: vec2<f32>) -> vec3<f32> {
  return textureSampleLevel(bloom_source, bloom_sampler, uv + offset * bloom.texel.xy, 0.0).rgb;
}

fn bloom_luma(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

@fragment
fn fs_bloom_down(in: VsOut) -> @location(0) vec4<f32> {
  let uv = in.uv;
  let a = bloom_tap(uv, vec2<f32>(-2.0, -2.0));
  let b = bloom_tap(uv, vec2<f32>(0.0, -2.0));
  let c = bloom_tap(uv, vec2<f32>(2.0, -2.0));
  let d = bloom_tap(uv, vec2<f32>(-2.0, 0.0));
  let e = bloom_tap(uv, vec2<f32>(0.0, 0.0));
  let f = bloom_tap(uv, vec2<f32>(2.0, 0.0));
  let g = bloom_tap(uv, vec2<f32>(-2.0, 2.0));
  let h = bloom_tap(uv, vec2<f32>(0.0, 2.0));
  let i = bloom_tap(uv, vec2<f32>(2.0, 2.0));
  let j = bloom_tap(uv, vec2<f32>(-1.0, -1.0));
  let k = bloom_tap(uv, vec2<f32>(1.0, -1.0));
  let l = bloom_tap(uv, vec2<f32>(-1.0, 1.0));
  let m = bloom_tap(uv, vec2<f32>(1.0, 1.0));
  let threshold = bloom.texel.z;
  if (threshold <= 0.0) {
    let colour = 0.125 * e + 0.03125 * (a + c + g + i) + 0.0625 * (b + d + f + h) + 0.125 * (j + k + l + m);
    return vec4<f32>(colour, 1.0);
  }
  let g0 = (j + k + l + m) * 0.25;
  let g1 = (a + b + d + e) * 0.25;
  let g2 = (b + c + e + f) * 0.25;
  let g3 = (d + e + g + h) * 0.25;
  let g4 = (e + f + h + i) * 0.25;
  let w0 = 0.5 / (1.0 + bloom_luma(g0));
  let w1 = 0.125 / (1.0 + bloom_luma(g1));
  let w2 = 0.125 / (1.0 + bloom_luma(g2));
  let w3 = 0.125 / (1.0 + bloom_luma(g3));
  let w4 = 0.125 / (1.0 + bloom_luma(g4));
  let colour = (g0 * w0 + g1 * w1 + g2 * w2 + g3 * w3 + g4 * w4) / (w0 + w1 + w2 + w3 + w4);
  let peak = max(colour.r, max(colour.g, colour.b));
  let knee = threshold * 0.5;
  let soft = clamp(peak - threshold + knee, 0.0, 2.0 * knee);
  let keep = max(max(soft * soft / (4.0 * knee + 0.0001), peak - threshold) / max(peak, 0.0001), 0.0);
  return vec4<f32>(colour * keep, 1.0);
}

@fragment
fn fs_bloom_up(in: VsOut) -> @location(0) vec4<f32> {
  let uv = in.uv;
  var sum = bloom_tap(uv, vec2<f32>(0.0, 0.0)) * 4.0;
  sum = sum + (bloom_tap(uv, vec2<f32>(-1.0, 0.0)) + bloom_tap(uv, vec2<f32>(1.0, 0.0)) +
               bloom_tap(uv, vec2<f32>(0.0, -1.0)) + bloom_tap(uv, vec2<f32>(0.0, 1.0))) * 2.0;
  sum = sum + bloom_tap(uv, vec2<f32>(-1.0, -1.0)) + bloom_tap(uv, vec2<f32>(1.0, -1.0)) +
        bloom_tap(uv, vec2<f32>(-1.0, 1.0)) + bloom_tap(uv, vec2<f32>(1.0, 1.0));
  return vec4<f32>(sum / 16.0, 1.0);
}
