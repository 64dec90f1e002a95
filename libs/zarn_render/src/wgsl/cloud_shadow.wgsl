// The cloud shadow map: per texel, how much cloud lies between the plane y = 0 and the sun. The map
// covers the area round the camera's focus with a compressed mapping, fine near its centre and
// reaching the horizon at its edges. Needs fullscreen.wgsl, noise.wgsl and clouds.wgsl.

struct CloudShadowParams {
  // xy the map's centre (world xz), z the mapping's scale K, w texels per side.
  map: vec4<f32>,
  // xy the offset from the plane to the cloud layer along the sun, z the drift, w unused.
  layer: vec4<f32>,
  // x the cloud cover, yz the map's offset of the cloud field, w unused.
  cover: vec4<f32>,
}

@group(0) @binding(0) var<uniform> params: CloudShadowParams;

// A cloud's penumbra alone is some 50 units wide: no finer detail is worth resolving.
const CLOUD_SHADOW_FOOTPRINT: f32 = 100.0;

@fragment
fn fs_cloud_shadow(in: VsOut) -> @location(0) vec4<f32> {
  let t = in.uv * 2.0 - 1.0;
  let k = params.map.z;
  let rest = max(1.0 - abs(t), vec2<f32>(0.0001));
  let d = k * t / rest;
  let per_texel = k / (rest * rest) * 2.0 / params.map.w;
  let footprint = max(max(per_texel.x, per_texel.y), CLOUD_SHADOW_FOOTPRINT);
  let p = cloud_field_point(params.map.xy + d + params.layer.xy, params.layer.z, params.cover.yz);
  let coverage = cloud_coverage(cloud_density(p, footprint, CLOUD_OCTAVES), saturate(params.cover.x));
  return vec4<f32>(coverage, 0.0, 0.0, 1.0);
}
