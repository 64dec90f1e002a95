// Ray tracing is on: the traced result, the traced reflections and the features' own shadow map,
// and the three ray-tracing functions reading them. Needs no ray queries itself.

// Per pixel: r = sun (or moon) light reaching the front-most surface, g = ambient occlusion,
// b = light of the brightest point light, a = the pixel's depth.
@group(0) @binding(10) var rt_result: texture_2d<f32>;
// What the mirror ray from each pixel met: rgb lit, a = 1 where it met something.
@group(0) @binding(11) var rt_reflections: texture_2d<f32>;
@group(0) @binding(12) var feature_shadow_map: texture_depth_2d;

// Depth (0..1) to distance from the eye, with this frame's near and far planes.
fn rt_linear_depth(z: f32) -> f32 {
  let n = frame.rt.y;
  let f = frame.rt.z;
  return n * f / max(f - z * (f - n), 0.000001);
}

// The pixel whose traced result belongs to this fragment: its own when the depths agree, else the
// nearest in depth of its eight neighbours (row by row from the one above, left to right, the first
// winning a tie), else (-1, -1): a silhouette edge with nothing traced for it.
fn rt_pixel(frag: vec4<f32>) -> vec2<i32> {
  let last = vec2<i32>(textureDimensions(rt_result)) - 1;
  let pix = clamp(vec2<i32>(floor(frag.xy)), vec2<i32>(0), last);
  let here = rt_linear_depth(frag.z);
  if (abs(here - rt_linear_depth(textureLoad(rt_result, pix, 0).a)) <= 0.3 + 0.002 * here) {
    return pix;
  }
  var best = vec2<i32>(-1, -1);
  var best_difference = 0.3 + 0.01 * here;
  for (var dy = -1; dy <= 1; dy = dy + 1) {
    for (var dx = -1; dx <= 1; dx = dx + 1) {
      let q = clamp(pix + vec2<i32>(dx, dy), vec2<i32>(0), last);
      if (all(q == pix)) {
        continue;
      }
      let difference = abs(here - rt_linear_depth(textureLoad(rt_result, q, 0).a));
      if (difference < best_difference) {
        best = q;
        best_difference = difference;
      }
    }
  }
  return best;
}

fn rt_visibility(frag: vec4<f32>) -> RtLight {
  if (frame.rt.x <= 0.0) {
    return RtLight(false, 1.0, 1.0, 1.0);
  }
  let pix = rt_pixel(frag);
  if (pix.x < 0) {
    return RtLight(false, 1.0, 1.0, 1.0);
  }
  let traced = textureLoad(rt_result, pix, 0);
  return RtLight(true, traced.r, traced.g, traced.b);
}

fn rt_reflection(frag: vec4<f32>) -> vec4<f32> {
  if (frame.rt.x <= 0.0) {
    return vec4<f32>(0.0);
  }
  let pix = rt_pixel(frag);
  if (pix.x < 0) {
    return vec4<f32>(0.0);
  }
  return textureLoad(rt_reflections, pix, 0);
}

// The trees' and rocks' own shadow at a point, 16 comparison samples over a disc of 2.5 texels.
fn rt_feature_shadow(world: vec3<f32>, n: vec3<f32>) -> f32 {
  if (frame.rt.x <= 0.0 || frame.screen.w <= 0.0) {
    return 1.0;
  }
  let clip = frame.shadow_view_proj * vec4<f32>(world + 1.5 * n, 1.0);
  let ndc = clip.xyz / clip.w;
  let uv = vec2<f32>(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y);
  if (any(uv < vec2<f32>(0.0)) || any(uv > vec2<f32>(1.0)) || ndc.z > 1.0) {
    return 1.0;
  }
  let texel = 1.0 / vec2<f32>(textureDimensions(feature_shadow_map));
  let compared = ndc.z - shadow_bias();
  var sum = 0.0;
  for (var i = 0u; i < 16u; i = i + 1u) {
    sum = sum + textureSampleCompareLevel(feature_shadow_map, shadow_sampler, uv + SHADOW_DISC[i] * 2.5 * texel,
                                          compared);
  }
  return mix(1.0, sum / 16.0, frame.screen.w * shadow_edge_keep(ndc.xy));
}
