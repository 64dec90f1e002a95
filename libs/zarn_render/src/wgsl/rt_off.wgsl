// Ray tracing is off: the three ray-tracing functions as constants.

fn rt_visibility(frag: vec4<f32>) -> RtLight {
  return RtLight(false, 1.0, 1.0, 1.0);
}

// The features' shadows are in the shadow map.
fn rt_feature_shadow(world: vec3<f32>, n: vec3<f32>) -> f32 {
  return 1.0;
}

// Nothing traced: the shader's own sky and ground.
fn rt_reflection(frag: vec4<f32>) -> vec4<f32> {
  return vec4<f32>(0.0);
}
