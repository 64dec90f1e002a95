// The terrain's own text: the two vertex stages (the map's chunks, drawn from the heightmap without a
// vertex buffer of their own, and the extended ground's skirt points) and the fragment stages. The
// fragment shows the ground's colour: the map picture's art at the pixel, and beyond the map the
// mirrored art mixed into the far land's colours and the haze.

struct VsOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world: vec3<f32>,
  @location(1) art_px: vec2<f32>,
  @location(2) normal: vec3<f32>,
  @location(3) beyond: f32,
  @location(4) life_a: vec4<f32>,
  @location(5) life_b: vec4<f32>,
}

// Corner offsets of a cell's six vertices, for the two splits (both wind the same way).
const CORNERS = array<vec2<i32>, 6>(vec2<i32>(0, 0), vec2<i32>(1, 1), vec2<i32>(1, 0), vec2<i32>(0, 0),
                                    vec2<i32>(0, 1), vec2<i32>(1, 1));
const CORNERS_FLIPPED = array<vec2<i32>, 6>(vec2<i32>(0, 0), vec2<i32>(0, 1), vec2<i32>(1, 0), vec2<i32>(1, 0),
                                            vec2<i32>(0, 1), vec2<i32>(1, 1));

@vertex
fn vs_main(@builtin(vertex_index) vi: u32, @location(0) chunk: vec2<u32>) -> VsOut {
  let n = max(params.chunk_cells, 1u);
  let q = vi / 6u;
  let origin = vec2<i32>(chunk * n + vec2<u32>(q % n, q / n));
  let flipped = split_flipped(height_at(origin), height_at(origin + vec2<i32>(1, 0)),
                              height_at(origin + vec2<i32>(0, 1)), height_at(origin + vec2<i32>(1, 1)));
  var corners = CORNERS;
  if (flipped) {
    corners = CORNERS_FLIPPED;
  }
  let cell = min(origin + corners[vi % 6u], vec2<i32>(params.cells));
  let h = height_at(cell);
  var out: VsOut;
  out.world = vec3<f32>(16.0 * f32(cell.x), h, 16.0 * f32(cell.y));
  out.clip = frame.view_proj * vec4<f32>(out.world, 1.0);
  if (frame.liquid.y > 0.5) {
    let last = max(vec2<i32>(params.cells) - 1, vec2<i32>(0));
    if (textureLoad(heightmap, clamp(origin, vec2<i32>(0), last), 0).g > VOID_MARK) {
      // A void cell: moved outside the view so the sky shows through.
      out.clip = vec4<f32>(0.0, 0.0, -2.0, 1.0);
    }
  }
  out.art_px = vec2<f32>(out.world.x, out.world.z - h * 0.5);
  out.normal = vertex_normal(cell);
  out.beyond = 0.0;
  out.life_a = vec4<f32>(0.0);
  out.life_b = vec4<f32>(0.0);
  return out;
}

@vertex
fn vs_skirt(@location(0) point: vec2<f32>) -> VsOut {
  let v = skirt_vertex(point);
  var out: VsOut;
  out.world = vec3<f32>(point.x, v.height, point.y);
  out.clip = frame.view_proj * vec4<f32>(out.world, 1.0);
  out.art_px = vec2<f32>(point.x, point.y - v.height * 0.5);
  out.normal = v.normal;
  out.beyond = v.beyond;
  out.life_a = vec4<f32>(0.0);
  out.life_b = vec4<f32>(0.0);
  return out;
}

// The ground's colour at the fragment.
fn ground_color(in: VsOut, f: ArtFilter) -> vec3<f32> {
  let shown = shown_art(in.art_px, in.world.xz, in.beyond);
  var c = vec3<f32>(0.0);
  if (shown.far < 1.0) {
    c = shown_color(art_sample(shown.px, min(f.lod + shown.blur, 12.0), f.sharp), shown);
  }
  if (FAR_LAND && shown.far > 0.0) {
    c = mix(c, far_color(in.world.xz, in.beyond, f.footprint, 1.0), shown.far);
  }
  if (FAR_LAND && in.beyond > 0.0) {
    c = mix(c, fog_color_at(in.world), beyond_fog(in.world, in.beyond));
  }
  return c;
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let f = art_filter(in.art_px, in.world);
  return vec4<f32>(ground_color(in, f), 1.0);
}

@fragment
fn fs_reflection(in: VsOut) -> @location(0) vec4<f32> {
  let f = art_filter(in.art_px, in.world);
  if (!seen_in_water(in.world)) {
    discard;
  }
  return vec4<f32>(ground_color(in, f), 1.0);
}
