// Depth of field: per-pixel distances from the scene depth, the largest blur of each 16 x 16 tile,
// then a gather that blurs each pixel by its own confusion and lets nearer, wider blurs of its tile
// neighbourhood spill over it. Pixels that no blur reaches are copied unchanged.

struct DofUniform {
  params: vec4<f32>,
  clip: vec4<f32>,
}

@group(0) @binding(0) var<uniform> dof: DofUniform;
@group(0) @binding(1) var dof_depth: texture_depth_multisampled_2d;
@group(0) @binding(2) var dof_distances: texture_2d<f32>;
@group(0) @binding(3) var dof_colour: texture_2d<f32>;
@group(0) @binding(4) var dof_tiles: texture_2d<f32>;

const DOF_TILE: i32 = 16;
const GOLDEN_ANGLE: f32 = 2.39996323;
const PI: f32 = 3.14159265;

// The blur radius in pixels of a point at `distance` seen at picture position `uv`.
fn confusion(distance: f32, uv: vec2<f32>) -> f32 {
  let mode = dof.params.x;
  let focus = dof.params.y;
  let radius = dof.params.z;
  let band = dof.params.w;
  if (mode > 2.5) {
    return radius;
  }
  if (mode > 1.5) {
    return radius * smoothstep(band, band + 0.32, abs(uv.y - focus));
  }
  return radius * saturate((abs(distance - focus) / max(distance, 1.0) - band) / (0.4 + 1.5 * band));
}

fn pixel_uv(pixel: vec2<i32>, size: vec2<i32>) -> vec2<f32> {
  return (vec2<f32>(pixel) + 0.5) / vec2<f32>(size);
}

@fragment
fn fs_distance(in: VsOut) -> @location(0) vec4<f32> {
  let z = textureLoad(dof_depth, vec2<i32>(in.position.xy), 0);
  var distance: f32;
  if (dof.clip.z > 0.5) {
    distance = dof.clip.x + dof.clip.y * z;
  } else {
    let near = dof.clip.x;
    let far = dof.clip.y;
    distance = near * far / max(far - z * (far - near), 0.000001);
  }
  return vec4<f32>(distance, 0.0, 0.0, 1.0);
}

@fragment
fn fs_tiles(in: VsOut) -> @location(0) vec4<f32> {
  let size = vec2<i32>(textureDimensions(dof_distances));
  let first = vec2<i32>(in.position.xy) * DOF_TILE;
  var largest = 0.0;
  for (var y = 0; y < DOF_TILE; y = y + 1) {
    for (var x = 0; x < DOF_TILE; x = x + 1) {
      let pixel = min(first + vec2<i32>(x, y), size - 1);
      let distance = textureLoad(dof_distances, pixel, 0).r;
      largest = max(largest, confusion(distance, pixel_uv(pixel, size)));
    }
  }
  return vec4<f32>(largest, 0.0, 0.0, 1.0);
}

@fragment
fn fs_dof(in: VsOut) -> @location(0) vec4<f32> {
  let size = vec2<i32>(textureDimensions(dof_colour));
  let tile_count = vec2<i32>(textureDimensions(dof_tiles));
  let pixel = vec2<i32>(in.position.xy);
  let own_colour = textureLoad(dof_colour, pixel, 0);
  let own_distance = textureLoad(dof_distances, pixel, 0).r;
  let c0 = confusion(own_distance, pixel_uv(pixel, size));
  let reach_tiles = i32(dof.clip.w);
  let tile = pixel / DOF_TILE;
  var reach = c0;
  for (var ty = max(tile.y - reach_tiles, 0); ty <= min(tile.y + reach_tiles, tile_count.y - 1); ty = ty + 1) {
    for (var tx = max(tile.x - reach_tiles, 0); tx <= min(tile.x + reach_tiles, tile_count.x - 1); tx = tx + 1) {
      reach = max(reach, textureLoad(dof_tiles, vec2<i32>(tx, ty), 0).r);
    }
  }
  if (reach < 0.5) {
    return own_colour;
  }
  var sum = own_colour.rgb;
  var weight = 1.0;
  var own = 0.0;
  if (c0 >= 0.5) {
    own = c0;
  }
  let centre = in.position.xy;
  let last = size - 1;
  var rings = 0u;
  if (own > 0.0) {
    rings = 48u;
  }
  var spill = 0u;
  if (reach > own + 1.0) {
    spill = 32u;
  }
  // One loop over both sets of taps, so the compilers see one tap body.
  for (var n = 0u; n < rings + spill; n = n + 1u) {
    var r: f32;
    var angle: f32;
    var tap_weight: f32;
    if (n < rings) {
      let i = f32(n);
      r = sqrt((i + 0.5) / 48.0) * own;
      angle = i * GOLDEN_ANGLE;
      tap_weight = PI * own * own / 48.0;
    } else {
      let i = f32(n - rings);
      r = sqrt(own * own + (i + 0.5) / 32.0 * (reach * reach - own * own));
      angle = i * GOLDEN_ANGLE + 1.3;
      tap_weight = PI * (reach * reach - own * own) / 32.0;
    }
    let at = clamp(vec2<i32>(centre + r * vec2<f32>(cos(angle), sin(angle))), vec2<i32>(0), last);
    let c = textureLoad(dof_colour, at, 0).rgb;
    let d = textureLoad(dof_distances, at, 0).r;
    let cs = confusion(d, pixel_uv(at, size));
    var tap_reach = min(cs, c0);
    if (d < own_distance) {
      tap_reach = cs;
    }
    let m = saturate(tap_reach - r + 1.0);
    sum = sum + mix(sum / weight, c, m) * tap_weight;
    weight = weight + tap_weight;
  }
  return vec4<f32>(sum / weight, own_colour.a);
}
