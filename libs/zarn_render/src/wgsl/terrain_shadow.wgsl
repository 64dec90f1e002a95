// The ground map: per texel the ground height, the height at which the light clears the relief
// between the texel and the light (marched towards the light over the drawn heights), the ore
// richness and the sea's nearness.

struct Params {
  size: vec2<u32>,
  cells: vec2<u32>,
  dir: vec2<f32>,
  tan_elevation: f32,
  texel: f32,
  max_height: f32,
  pad0: f32,
  origin: vec2<u32>,
}

@group(0) @binding(0) var<uniform> params: Params;
@group(0) @binding(1) var heightmap: texture_2d<f32>;
@group(0) @binding(2) var heights_sampler: sampler;
@group(0) @binding(3) var ground_map_out: texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(4) var ore_map: texture_2d<f32>;
@group(0) @binding(5) var sea_near_map: texture_2d<f32>;

const MAX_STEPS: i32 = 200;
const STEP_GROWTH: f32 = 0.045;

// The drawn height at world xz, bilinear between the vertices 16 units apart.
fn drawn_height(p: vec2<f32>) -> f32 {
  let uv = (p / 16.0 + 0.5) / vec2<f32>(params.cells);
  return textureSampleLevel(heightmap, heights_sampler, uv, 0.0).r * 255.0;
}

@compute @workgroup_size(8, 8)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
  let id = gid.xy + params.origin;
  if (id.x >= params.size.x || id.y >= params.size.y) {
    return;
  }
  let xz = (vec2<f32>(id) + 0.5) * params.texel;
  let extent = vec2<f32>(params.cells) * 16.0;
  let ground = drawn_height(xz);
  var clear = 0.0;
  var s = params.texel * 0.5;
  for (var i = 0; i < MAX_STEPS; i++) {
    let rise = s * params.tan_elevation;
    if (ground + rise >= params.max_height) {
      break;
    }
    let q = xz + params.dir * s;
    if (q.x < 0.0 || q.y < 0.0 || q.x > extent.x || q.y > extent.y) {
      break;
    }
    clear = max(clear, drawn_height(q) - ground - rise);
    s += max(params.texel * 0.5, s * STEP_GROWTH);
  }
  let uv = xz / extent;
  let ore = textureSampleLevel(ore_map, heights_sampler, uv, 0.0).r;
  let sea = textureSampleLevel(sea_near_map, heights_sampler, uv, 0.0).r;
  textureStore(ground_map_out, vec2<i32>(id), vec4<f32>(ground / 255.0, clear / 255.0, ore, sea));
}
