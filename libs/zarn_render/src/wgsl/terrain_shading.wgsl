// The terrain's shading helpers: the painted colour a ground point shows (on the map, on the strip the
// picture never painted and beyond the map), the high-definition surfaces made from the art's dither,
// the ore beds' stones, rain on the ground, the wall measures and the walls' rock, the wet sky, and
// the map overlay with its height ramp. Follows terrain_detail.wgsl.

struct HdGround {
  color: vec3<f32>,
  grad: vec2<f32>,
  energy: f32,
}

struct Walls {
  painted: f32,
  stretched: f32,
  steep: f32,
  wall: f32,
  rise: f32,
  normal: vec3<f32>,
}

struct Rock {
  color: vec3<f32>,
  normal: vec3<f32>,
}

const ORE_STONE: f32 = 5.0;

// The picture at mip `lod` through the cubic B-spline of the 4 x 4 texels around.
fn art_soft(px: vec2<f32>, lod: u32) -> vec3<f32> {
  return art_bspline(px, lod);
}

// How much a painted colour looks like the painted sea (0 without the shoreline colours).
fn painted_sea_likeness(c: vec3<f32>) -> f32 {
  if (frame.shore_land.a <= 0.0) {
    return 0.0;
  }
  let s = sqrt(max(c, vec3<f32>(0.0)));
  let land = frame.shore_land.rgb;
  let sea = frame.shore_water.rgb;
  let axis = sea - land;
  let tt = saturate(dot(s - land, axis) / max(dot(axis, axis), 1e-6));
  let off = distance(s, land + axis * tt);
  let along = smoothstep(0.35, 0.7, tt) * (1.0 - smoothstep(0.05, 0.1, off));
  let k = dot(s, sea) / max(dot(sea, sea), 1e-6);
  let hue = normalize(sea + 0.00001);
  let apart = distance(s / max(length(s), 1e-4), hue);
  let chroma = smoothstep(0.2, 0.35, distance(hue, vec3<f32>(0.57735)));
  let deeper = smoothstep(0.3, 0.45, k) * (1.0 - smoothstep(1.0, 1.15, k)) * (1.0 - smoothstep(0.17, 0.26, apart)) * chroma;
  return max(along, deeper);
}

// The painted colour at art pixel a (the art shown, beyond the map the far land's, the sea's).
fn ground_albedo(a: vec2<f32>, lod: f32, sharp: f32, xz: vec2<f32>, beyond: f32, height: f32, shown: ShownArt,
                 depth: f32) -> vec3<f32> {
  if (!beyond_on()) {
    return art_sample(a, lod, sharp);
  }
  let seam = seam_calm(xz, beyond) * 0.7;
  let size = picture_size();
  var c = vec3<f32>(0.0);
  if (beyond <= 0.0 && all(a >= vec2<f32>(0.0)) && all(a <= size)) {
    c = art_sample(a, lod, sharp);
    if (seam > 0.0) {
      c = mix(c, art_soft(a, 1u), seam);
    }
  } else {
    if (shown.far < 1.0) {
      c = shown_color(art_sample(shown.px, max(lod, shown.blur), sharp * (1.0 - saturate(shown.blur))), shown);
      if (seam > 0.0) {
        c = mix(c, shown_color(art_soft(shown.px, 1u), shown), seam);
      }
    }
    if (FAR_LAND && shown.far > 0.0) {
      var wet = 0.0;
      if (frame.world.y > 0.0) {
        wet = smoothstep(0.5, 6.0, depth);
      }
      var far = far_sea_color(xz, beyond);
      if (wet < 1.0) {
        let contrast = select(1.0, 0.25, detail_weight(METAL) >= 1.5);
        far = mix(far_color(xz, beyond, exp2(lod), contrast), far, wet);
      }
      c = mix(c, far, shown.far);
    }
  }
  let sea = frame.world.y;
  var under = 0.0;
  if (sea > 0.0) {
    var wet = smoothstep(0.5, 6.0, depth);
    var dry = smoothstep(-0.5, 0.5, -depth);
    if (frame.water.w <= 0.5 || frame.water_extra.y > 0.5) {
      wet = min(wet, smoothstep(0.5, 6.0, sea - height));
      dry = max(dry, smoothstep(sea - 0.5, sea + 0.5, height));
    }
    if (frame.shore_land.a > 0.0 && frame.beyond_shore.a > 0.0) {
      var sea_like = painted_sea_likeness(c);
      let outline = painted_water(c) * dry;
      if (beyond > 0.0 && outline > sea_like) {
        let flats = (1.0 - smoothstep(sea - 0.2, sea + 0.2, height)) * (1.0 - shown.far);
        sea_like = mix(sea_like, outline, max(1.0 - smoothstep(2.0, 8.0, -shore_distance(xz)), flats));
      }
      c = mix(c, frame.beyond_shore.rgb, sea_like * dry);
    }
    if (frame.beyond_sea.a > 0.0) {
      c = mix(c, frame.beyond_sea.rgb, (1.0 - painted_water(c)) * wet);
    }
    under = wet;
  }
  if (beyond > 0.0) {
    if (shown.far < 1.0) {
      c = c * (1.0 + (noise(xz / 2600.0) + 0.5 * noise(xz / 1100.0 + vec2<f32>(7.1, 3.3))) * 0.3 *
                         smoothstep(0.0, 1800.0, beyond) * (1.0 - shown.far));
    }
    let desaturate = mix(1.0, 0.9, smoothstep(0.0, 800.0, beyond)) * mix(1.0, 0.92, smoothstep(800.0, 5000.0, beyond));
    let dim = mix(1.0, 0.9, smoothstep(0.0, 500.0, beyond)) * mix(1.0, 0.92, smoothstep(500.0, 4000.0, beyond));
    // The land only; the sea runs on unbroken.
    c = mix(vec3<f32>(luminance(c)), c, mix(desaturate, 1.0, under)) * mix(dim, 1.0, under);
  }
  return max(c, vec3<f32>(0.0));
}

// The art's dither smoothed into a surface up close.
fn hd_ground(px: vec2<f32>) -> HdGround {
  let p = px - 0.5;
  let base = floor(p);
  let f = p - base;
  let first = vec2<i32>(base) - vec2<i32>(1);
  let block = art_block(first, 3, 0u);
  let f2 = f * f;
  let f3 = f2 * f;
  let g = 1.0 - f;
  // Catmull-Rom, B-spline and B-spline derivative weights per axis (x in .x, y in .y).
  var cr = array<vec2<f32>, 4>((-f3 + 2.0 * f2 - f) * 0.5, (3.0 * f3 - 5.0 * f2 + 2.0) * 0.5,
                               (-3.0 * f3 + 4.0 * f2 + f) * 0.5, (f3 - f2) * 0.5);
  var bs = array<vec2<f32>, 4>(g * g * g / 6.0, (3.0 * f3 - 6.0 * f2 + 4.0) / 6.0,
                               (-3.0 * f3 + 3.0 * f2 + 3.0 * f + 1.0) / 6.0, f3 / 6.0);
  var db = array<vec2<f32>, 4>(-g * g * 0.5, (3.0 * f2 - 4.0 * f) * 0.5, (-3.0 * f2 + 2.0 * f + 1.0) * 0.5, f2 * 0.5);
  var sharp = vec3<f32>(0.0);
  var soft = vec3<f32>(0.0);
  var grad = vec2<f32>(0.0);
  var lo = vec3<f32>(1e9);
  var hi = vec3<f32>(-1e9);
  var sum_l = 0.0;
  var sum_l2 = 0.0;
  for (var j = 0; j < 4; j = j + 1) {
    for (var i = 0; i < 4; i = i + 1) {
      let texel = art_block_texel(block, first + vec2<i32>(i, j));
      sharp = sharp + texel * cr[i].x * cr[j].y;
      soft = soft + texel * bs[i].x * bs[j].y;
      let l = sqrt(max(luminance(texel), 0.0));
      grad = grad + l * vec2<f32>(db[i].x * bs[j].y, bs[i].x * db[j].y);
      sum_l = sum_l + l;
      sum_l2 = sum_l2 + l * l;
      if (i >= 1 && i <= 2 && j >= 1 && j <= 2) {
        lo = min(lo, texel);
        hi = max(hi, texel);
      }
    }
  }
  let mean = sum_l / 16.0;
  return HdGround(mix(clamp(sharp, lo, hi), soft, 0.25), grad, sqrt(max(sum_l2 / 16.0 - mean * mean, 0.0)));
}

// Fine brightness noise over the art (x) and its slope (yz), fading before it is finer than a pixel.
fn micro_detail(a: vec2<f32>, rho: f32) -> vec3<f32> {
  var frequencies = array<f32, 4>(1.1, 2.3, 4.7, 9.8);
  var sum = vec3<f32>(0.0);
  for (var k = 0u; k < 4u; k = k + 1u) {
    let f = frequencies[k];
    let w = 1.0 - smoothstep(0.3 / f * 1.1, 0.45 / f * 1.1, rho);
    if (w > 0.0) {
      let n = noise_d(a * f + vec2<f32>(17.3, 5.1) * f32(k));
      sum = sum + vec3<f32>(n.x, n.yz * f) * w / f32(k + 1u);
    }
  }
  return sum * 2.5;
}

// Stones of an ore bed at p (in stones): (height, slope x, slope z, the stone's own value).
fn ore_stones(p: vec2<f32>) -> vec4<f32> {
  let c = floor(p);
  var f1 = 1e9;
  var f2 = 1e9;
  var point = vec2<f32>(0.0);
  var own = 0.0;
  for (var j = -1; j <= 1; j = j + 1) {
    for (var i = -1; i <= 1; i = i + 1) {
      let cell = c + vec2<f32>(f32(i), f32(j));
      let ci = bitcast<vec2<u32>>(vec2<i32>(cell));
      let h = hash_u32(ci.x ^ hash_u32(ci.y + 0x51ED27u));
      let at = cell + 0.1 + 0.8 * vec2<f32>(f32(h & 0xFFFu), f32((h >> 12u) & 0xFFFu)) / 4095.0;
      let d = distance(p, at);
      if (d < f1) {
        f2 = f1;
        f1 = d;
        point = at;
        own = f32(h >> 24u) / 255.0;
      } else if (d < f2) {
        f2 = d;
      }
    }
  }
  let size = 0.3 + 0.4 * fract(7.3 * own);
  let height = smoothstep(0.0, 0.2, f2 - f1) * (1.0 - smoothstep(size - 0.15, size, f1)) * step(0.25, own);
  let slope = (p - point) / max(f1, 0.001) * smoothstep(0.05, size, f1) * height;
  return vec4<f32>(height, slope, own);
}

// Where rain pools on the ground: (puddle, margin). `up` is the normal's y, `low` how hollow.
fn rain_soak(xz: vec2<f32>, up: f32, wet: f32, low: f32, around: vec3<f32>) -> vec2<f32> {
  let flat_k = 1.0 - smoothstep(0.005, 0.025, 1.0 - up);
  let zero = vec2<f32>(0.0);
  let blotch = noise_sum(array<vec2<f32>, 8>(xz / 70.0, xz / 23.0 + vec2<f32>(3.1, 7.3), zero, zero, zero, zero, zero, zero),
                         array<f32, 8>(0.55, 0.45, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0), 2u, 0.0);
  let grass = smoothstep(0.02, 0.1, around.g - max(around.r, around.b));
  let pool = 0.5 * blotch + 0.5 + 1.6 * low + 0.35 * (wet - 1.0);
  let gate = flat_k * smoothstep(0.35, 0.85, wet) * (1.0 - 0.8 * grass);
  let puddle = smoothstep(0.6, 0.68, pool) * gate;
  return vec2<f32>(puddle, smoothstep(0.5, 0.6, pool) * gate * (1.0 - puddle));
}

// ---- Walls ----

// How the classic camera saw a face of gradient gs (mirrored_y: -1 where the art beyond the map
// runs backwards): how squarely painted, stretched, steep, a wall, its rise over a cell and the
// normal of the smoothed heights.
fn wall_measures(gs: vec2<f32>, mirrored_y: f32) -> Walls {
  let inv = 1.0 / sqrt(1.0 + dot(gs, gs));
  var w: Walls;
  w.painted = (1.0 - 0.5 * gs.y * mirrored_y) * inv;
  w.stretched = 1.0 - smoothstep(0.22, 0.45, w.painted);
  w.steep = 1.0 - smoothstep(0.38, 0.6, inv);
  w.wall = max(w.stretched, w.steep);
  w.rise = 16.0 * length(gs);
  w.normal = vec3<f32>(-gs.x, 1.0, -gs.y) * inv;
  return w;
}

fn no_walls() -> Walls {
  return Walls(1.0, 0.0, 0.0, 0.0, 0.0, vec3<f32>(0.0, 1.0, 0.0));
}

fn hash01(b: i32) -> f32 {
  return f32(hash_u32(bitcast<u32>(b))) / 4294967295.0;
}

fn pulse_integral(x: f32, a: f32, b: f32) -> f32 {
  return floor(x) * b + clamp(fract(x) - a, 0.0, b);
}

// A pulse train (1 over [a, a + b) of every unit) averaged over a pixel w wide.
fn pulse_filtered(x: f32, a: f32, b: f32, w: f32) -> f32 {
  return (pulse_integral(x + w / 2.0, a, b) - pulse_integral(x - w / 2.0, a, b)) / w;
}

// Rock beds on a wall: (shade, ledge tilt, joints).
fn bedding(world: vec3<f32>, dwx: vec3<f32>, dwy: vec3<f32>, footprint: f32) -> vec3<f32> {
  let w1 = noise_d(world.xz * 0.006);
  let w2 = noise_d(world.xz * 0.03 + vec2<f32>(7.1, 3.3));
  let s = (world.y + 5.0 * w1.x + 0.8 * w2.x) * 0.16;
  let depth = s + 0.12 * sin(2.3 * s);
  let ds = 1.0 + 0.276 * cos(2.3 * s);
  let grad = vec3<f32>(0.03 * w1.y + 0.024 * w2.y, 1.0, 0.03 * w1.z + 0.024 * w2.z) * 0.16 * ds;
  let rate = max(abs(dot(grad, dwx)), abs(dot(grad, dwy)));
  let bed = floor(depth);
  let bed_k = 1.0 - smoothstep(0.2, 0.5, rate);
  var shade = 1.0 + (hash01(i32(bed)) - 0.5) * 0.26 * bed_k;
  // Formations of about four beds.
  let d2 = 0.25 * depth + 0.37;
  let f2 = floor(d2);
  let form = mix(hash01(i32(f2) + 999), hash01(i32(f2) + 1000), smoothstep(0.0, 0.2 + 0.25 * rate, fract(d2)));
  shade = shade * (1.0 + (form - 0.5) * 0.3 * (1.0 - smoothstep(0.25, 0.7, 0.25 * rate)));
  // Ledges.
  let lip_k = 1.0 - smoothstep(0.12, 0.35, rate);
  let w = max(rate, 0.05);
  let recess = pulse_filtered(depth, 0.8, 0.2, w);
  shade = shade * (1.0 - 0.3 * mix(0.2, recess, lip_k));
  let tilt = (pulse_filtered(depth, 0.0, 0.08, w) - 0.5 * recess) * 0.5 * lip_k;
  // Joints through alternate beds.
  let joints = (1.0 - smoothstep(0.0, 0.06, abs(noise(world.xz * 0.07 + vec2<f32>(3.1, 1.7) * bed)))) *
               step(0.5, fract(0.618 * bed)) * (1.0 - smoothstep(0.8, 2.0, footprint));
  return vec3<f32>(shade, tilt, joints);
}

// The rock of a wall of material m over the colour `base`.
fn wall_surface(world: vec3<f32>, n: vec3<f32>, base: vec3<f32>, m: u32, f: ArtFilter, hd: f32, solvane: f32,
                strata: f32, plates: bool) -> Rock {
  var color = base;
  var normal = n;
  if (hd > 0.0) {
    // The material projected along fixed axes, never stretched.
    let za = (n.z * n.z) * (n.z * n.z);
    let xb = (n.x * n.x) * (n.x * n.x);
    let total = max(za + xb, 1e-4);
    var weights = array<f32, 2>(za / total, xb / total);
    var points = array<vec2<f32>, 2>(world.xy, world.zy);
    var dxs = array<vec2<f32>, 2>(f.dwx.xy, f.dwx.zy);
    var dys = array<vec2<f32>, 2>(f.dwy.xy, f.dwy.zy);
    var d = vec4<f32>(0.0);
    var bend = vec3<f32>(0.0);
    for (var k = 0u; k < 2u; k = k + 1u) {
      let dd = material_detail(m, points[k], dxs[k], dys[k]);
      d = d + dd * weights[k];
      bend = bend + select(vec3<f32>(dd.y, dd.z, 0.0), vec3<f32>(0.0, dd.z, dd.y), k == 1u) * weights[k];
    }
    var grains = MATERIAL_GRAIN;
    color = color * (1.0 + d.x * grains[m] * mix(0.16, 0.76, solvane) * hd) * (1.0 - max(d.w, 0.0) * 0.15 * solvane * hd);
    let lit = clamp(frame.sun_color.a / 0.35, 0.0, 2.0);
    normal = normalize(normal - bend * lit * mix(0.45, 0.88, solvane) * hd);
  }
  if (plates) {
    let up = max(abs(f.dwx.y), abs(f.dwy.y));
    let along = select(world.x, world.z, abs(n.z) > abs(n.x));
    let across = max(length(f.dwx.xz), length(f.dwy.xz));
    let row = pulse_filtered(world.y / 12.0, 0.0, 0.05, max(up / 12.0, 0.02));
    let seam = pulse_filtered(along / 32.0, 0.0, 0.02, max(across / 32.0, 0.01));
    let streak = 0.5 * noise(vec2<f32>(0.15 * along, 0.01 * world.y)) + 0.5;
    color = color * (1.0 - 0.45 * max(row, seam)) * mix(1.0, 0.82, streak);
  } else if (strata > 0.0) {
    let b = bedding(world, f.dwx, f.dwy, f.footprint);
    color = color * mix(1.0, b.x * (1.0 - 0.35 * b.z), strata);
    normal = normalize(normal + vec3<f32>(0.0, b.y * strata, 0.0));
  }
  return Rock(color, normal);
}

// ---- Light helpers and overlays ----

// The sky a wet surface mirrors along r.
fn wet_sky(r: vec3<f32>) -> vec3<f32> {
  if (beyond_on()) {
    return mix(haze_color(r), frame.sky_zenith.rgb, smoothstep(0.0, 0.7, r.y));
  }
  return frame.fog.rgb;
}

// How level the view over p is: 0 on the classic camera.
fn low_view(p: vec3<f32>) -> f32 {
  if (!perspective_camera()) {
    return 0.0;
  }
  return 1.0 - smoothstep(0.3, 0.6, abs(view_dir(p).y));
}

// The height ramp over `lit` at height y, with fw the height's change over the pixel: bands of
// colour by height, contour lines every 16 units, heavier every 64, none at 0 nor over level ground.
fn height_ramp(lit: vec3<f32>, y: f32, fw: f32, footprint: f32) -> vec3<f32> {
  let lo = frame.world.y - 32.0;
  let tt = saturate((y - lo) / 200.0);
  let deep = mix(0.55, 1.0, saturate(y / max(lo, 1.0)));
  let ramp = deep * mix(mix(vec3<f32>(0.05, 0.25, 0.55), vec3<f32>(0.2, 0.6, 0.25), smoothstep(0.0, 0.35, tt)),
                        mix(vec3<f32>(0.75, 0.6, 0.25), vec3<f32>(0.95), smoothstep(0.65, 1.0, tt)), smoothstep(0.3, 0.7, tt));
  let rate = max(fw, 0.001);
  let sloped = smoothstep(0.001, 0.01, fw / max(footprint, 0.001));
  let minor = (1.0 - smoothstep(0.0, 1.2 * rate, abs(y - 16.0 * round(y / 16.0)))) * sloped * step(0.5, round(y / 16.0));
  let major = (1.0 - smoothstep(0.0, 1.6 * rate, abs(y - 64.0 * round(y / 64.0)))) * sloped * step(0.5, round(y / 64.0));
  let c = mix(lit, ramp * (0.35 + 0.65 * luminance(lit) / max(luminance(lit), 0.05)), 0.6);
  return mix(c, vec3<f32>(0.02), 0.35 * minor + 0.5 * major);
}

fn map_overlay_color(lit: vec3<f32>, world: vec3<f32>, footprint: f32, fw: f32) -> vec3<f32> {
  if (frame.detail.z >= 1.5) {
    return height_ramp(lit, world.y, fw, footprint);
  }
  let overlay = textureSampleLevel(map_overlay, linear_clamp, world.xz / (vec2<f32>(max(params.cells, vec2<u32>(1u))) * 16.0), 0.0);
  return mix(lit, overlay.rgb, overlay.a);
}
