// Contact occlusion: each occluder's soft footprint, a mask from the atlas or a rounded box,
// multiplied into the occlusion map (which starts at 1).

struct Params {
  corner: vec2<f32>,
  inv_size: f32,
  unused: f32,
}

@group(0) @binding(0) var<uniform> params: Params;
@group(0) @binding(1) var footprint_masks: texture_2d<f32>;
@group(0) @binding(2) var mask_sampler: sampler;

struct Occluder {
  @location(0) centre: vec2<f32>,
  @location(1) axis: vec2<f32>,
  @location(2) half_extent: vec2<f32>,
  @location(3) shape: vec2<f32>,
  @location(4) mask: vec4<f32>,
}

struct Footprint {
  @builtin(position) position: vec4<f32>,
  @location(0) local: vec2<f32>,
  @location(1) @interpolate(flat) half_extent: vec2<f32>,
  @location(2) @interpolate(flat) shape: vec2<f32>,
  @location(3) @interpolate(flat) mask: vec4<f32>,
}

const CORNERS = array<vec2<f32>, 6>(vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, -1.0), vec2<f32>(1.0, 1.0),
                                    vec2<f32>(-1.0, -1.0), vec2<f32>(1.0, 1.0), vec2<f32>(-1.0, 1.0));
// A rounded box reaches this many falloff widths past its half extents.
const REACH: f32 = 1.6;
const MASK_TEXELS: f32 = 32.0;

@vertex
fn vs_occluder(@builtin(vertex_index) vi: u32, o: Occluder) -> Footprint {
  var extent = o.half_extent;
  if (o.mask.z <= 0.0) {
    extent = extent + vec2<f32>(REACH * o.shape.x);
  }
  let local = CORNERS[vi] * extent;
  let world = o.centre + o.axis * local.x + vec2<f32>(-o.axis.y, o.axis.x) * local.y;
  let uv = (world - params.corner) * params.inv_size;
  var out: Footprint;
  out.position = vec4<f32>(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y, 0.0, 1.0);
  out.local = local;
  out.half_extent = o.half_extent;
  out.shape = o.shape;
  out.mask = o.mask;
  return out;
}

@fragment
fn fs_occluder(in: Footprint) -> @location(0) vec4<f32> {
  let strength = in.shape.y;
  var occlusion: f32;
  if (in.mask.z > 0.0) {
    let uv = clamp(in.local / in.half_extent * 0.5 + 0.5, vec2<f32>(0.0), vec2<f32>(1.0));
    let half_texel = in.mask.zw / MASK_TEXELS * 0.5;
    let at = clamp(in.mask.xy + uv * in.mask.zw, in.mask.xy + half_texel, in.mask.xy + in.mask.zw - half_texel);
    occlusion = strength * textureSampleLevel(footprint_masks, mask_sampler, at, 0.0).r;
  } else {
    let w = in.shape.x;
    let rr = 0.5 * min(in.half_extent.x, in.half_extent.y);
    let q = abs(in.local) - (in.half_extent - vec2<f32>(rr));
    let sd = length(max(q, vec2<f32>(0.0))) + min(max(q.x, q.y), 0.0) - rr;
    occlusion = strength * (1.0 - smoothstep(-0.25 * w, REACH * w, sd));
  }
  return vec4<f32>(1.0 - occlusion, 0.0, 0.0, 1.0);
}
