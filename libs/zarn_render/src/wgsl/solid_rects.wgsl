// Solid rectangles of the stand-in interface painter: four vertices a rectangle (a strip), corners
// in clip space, one colour.

struct Rect {
  @location(0) corners: vec4<f32>,  // x0, y0, x1, y1 in clip space
  @location(1) colour: vec4<f32>,
};

struct Shaded {
  @builtin(position) position: vec4<f32>,
  @location(0) colour: vec4<f32>,
};

@vertex
fn vs_rect(@builtin(vertex_index) index: u32, rect: Rect) -> Shaded {
  let x = select(rect.corners.x, rect.corners.z, (index & 1u) != 0u);
  let y = select(rect.corners.y, rect.corners.w, (index & 2u) != 0u);
  var out: Shaded;
  out.position = vec4<f32>(x, y, 0.0, 1.0);
  out.colour = rect.colour;
  return out;
}

@fragment
fn fs_rect(in: Shaded) -> @location(0) vec4<f32> {
  return in.colour;
}
