// The water surface: the sea-level plane over the map's wet chunks and the ground beyond the map,
// shaded per fragment as a premultiplied layer over the finished opaque scene (water, acid and
// lava), and the lava heat stages that add the haze's strength to the scene's alpha.

@group(2) @binding(0) var mirror_color: texture_2d<f32>;
@group(2) @binding(1) var mirror_reach: texture_2d<f32>;
@group(2) @binding(2) var mirror_sampler: sampler;
@group(3) @binding(0) var scene_depth: texture_depth_multisampled_2d;
@group(3) @binding(1) var scene_copy: texture_2d<f32>;
@group(3) @binding(2) var wake_map: texture_2d<f32>;

const MIRROR_REACH: f32 = 400.0;
const MIRROR_WAVES: f32 = 0.25;
const MIRROR_SMOOTH: f32 = 12.0;
const REFRACT: f32 = 0.35;
const REFRACT_MAX: f32 = 5.0;
const COLLAR: f32 = 2.2;
const SURF_STAND: f32 = 1.2;

const WATER_CORNERS = array<vec2<u32>, 6>(vec2<u32>(0u, 0u), vec2<u32>(1u, 0u), vec2<u32>(1u, 1u), vec2<u32>(0u, 0u),
                                          vec2<u32>(1u, 1u), vec2<u32>(0u, 1u));

struct WaterOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) world: vec3<f32>,
  @location(1) ground: f32,
}

@vertex
fn vs_water(@builtin(vertex_index) vi: u32, @location(0) chunk: vec2<u32>) -> WaterOut {
  let cell = min((chunk + WATER_CORNERS[vi % 6u]) * params.chunk_cells, params.cells);
  var out: WaterOut;
  out.world = vec3<f32>(f32(cell.x) * 16.0, frame.world.y, f32(cell.y) * 16.0);
  out.clip = frame.view_proj * vec4<f32>(out.world, 1.0);
  out.ground = 0.0;
  return out;
}

@vertex
fn vs_water_outer(@location(0) point: vec2<f32>) -> WaterOut {
  var out: WaterOut;
  out.world = vec3<f32>(point.x, frame.world.y, point.y);
  out.clip = frame.view_proj * vec4<f32>(out.world, 1.0);
  out.ground = skirt_vertex_height(point);
  return out;
}

fn luma(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.2126, 0.7152, 0.0722));
}

// The water column under the skirt's fragment, and how far it has turned into the far coast.
fn outer_depth(p: vec3<f32>, ground: f32) -> vec2<f32> {
  let d = beyond_distance(p.xz);
  let far = beyond_coast_mix(d);
  var depth = frame.world.y - ground;
  if (far > 0.0) {
    depth = mix(depth, beyond_water_depth(p.xz, d), far);
  }
  return vec2<f32>(depth, far);
}

fn clip_of(q: vec4<f32>) -> vec4<f32> {
  return frame.view_proj * q;
}

fn uv_of(c: vec4<f32>) -> vec2<f32> {
  return c.xy / c.w * vec2<f32>(0.5, -0.5) + 0.5;
}

fn scene_depth_at(px: vec2<i32>, s: u32) -> f32 {
  return textureLoad(scene_depth, px, i32(s));
}

// The world point of a depth at a pixel.
fn world_of(px: vec2<f32>, depth: f32) -> vec3<f32> {
  let ndc = vec2<f32>(px.x / frame.screen.x * 2.0 - 1.0, 1.0 - px.y / frame.screen.y * 2.0);
  let w = frame.inv_view_proj * vec4<f32>(ndc, depth, 1.0);
  return w.xyz / w.w;
}

// What lies under the water at the pixel: the first depth sample, or when it is nearer than the
// fragment the farthest of all samples.
fn under_point(frag: vec4<f32>) -> vec3<f32> {
  let px = vec2<i32>(frag.xy);
  var d = scene_depth_at(px, 0u);
  if (d < frag.z) {
    for (var s = 1u; s < SCENE_SAMPLES; s = s + 1u) {
      d = max(d, scene_depth_at(px, s));
    }
  }
  return world_of(frag.xy, d);
}

fn on_map(xz: vec2<f32>) -> bool {
  return all(xz >= vec2<f32>(0.0)) && all(xz <= frame.world.zw);
}

// The sky seen along a reflected direction.
fn sky_radiance(r: vec3<f32>) -> vec3<f32> {
  if (beyond_on()) {
    return sky_gradient(r);
  }
  let horizon = 1.1 * frame.fog.rgb;
  let zenith = frame.ambient.rgb * vec3<f32>(0.62, 0.85, 1.35);
  var sky = mix(horizon, zenith, sqrt(saturate(r.y))) * frame.sun_color.w;
  let s = saturate(dot(r, frame.sun_dir.xyz));
  sky = sky + frame.sun_color.rgb * frame.sun_color.w * (2.0 * pow(s, 64.0) + 0.25 * pow(s, 8.0));
  return sky;
}

fn ggx(n: vec3<f32>, v: vec3<f32>, l: vec3<f32>, a2: f32) -> f32 {
  let h = normalize(l + v);
  let nh = saturate(dot(n, h));
  let nl = saturate(dot(n, l));
  let nv = max(dot(n, v), 1e-3);
  let q = nh * nh * (a2 - 1.0) + 1.0;
  let d = a2 / (3.14159265 * q * q);
  let vis = 0.5 / max(nl * sqrt(nv * nv * (1.0 - a2) + a2) + nv * sqrt(nl * nl * (1.0 - a2) + a2), 1e-4);
  let f = 0.02 + 0.98 * pow(1.0 - saturate(dot(v, h)), 5.0);
  return d * vis * f * nl;
}

struct MirrorLookup {
  uv: vec2<f32>,
  smear: vec2<f32>,
}

fn bent_ray(v: vec3<f32>, bend: vec2<f32>) -> vec4<f32> {
  let nb = normalize(vec3<f32>(-bend.x * MIRROR_WAVES, 1.0, -bend.y * MIRROR_WAVES));
  let r = reflect(-v, nb);
  return frame.view_proj * vec4<f32>(r.x, -r.y, r.z, 0.0);
}

fn mirror_lookup(p: vec3<f32>, v: vec3<f32>, bend: vec2<f32>, spread: f32) -> MirrorLookup {
  let ray = bent_ray(v, bend);
  let texels = f32(textureDimensions(mirror_reach).x) * 2.0 / max(frame.screen.x, 1.0);
  let level = clamp(log2(MIRROR_SMOOTH * texels) - 1.0, 0.0, 4.0);
  let cp = clip_of(vec4<f32>(p, 1.0));
  let first = textureSampleLevel(mirror_reach, mirror_sampler, uv_of(cp), level).r;
  let guess = uv_of(cp + ray * first);
  let ndc = vec2<f32>(guess.x * 2.0 - 1.0, 1.0 - guess.y * 2.0);
  let far = frame.inv_view_proj * vec4<f32>(ndc, 1.0, 1.0);
  let eye = frame.camera_pos.xyz;
  let dir = normalize(far.xyz / far.w - eye);
  let reach_there = textureSampleLevel(mirror_reach, mirror_sampler, guess, level).r;
  let hit = eye + dir * ((frame.world.y - eye.y) / min(dir.y, -1e-4) + reach_there);
  let image = vec3<f32>(hit.x, 2.0 * frame.world.y - hit.y, hit.z);
  let second = distance(p, image);
  let tt = min(first, second);
  var out: MirrorLookup;
  out.uv = uv_of(cp + ray * tt);
  let toward = v.xz / max(length(v.xz), 1e-4);
  out.smear = uv_of(cp + bent_ray(v, bend + toward * spread) * tt) - out.uv;
  return out;
}

// `g` lengthened to at least `least`; `zero` in place of a zero vector.
fn at_least(g: vec2<f32>, least: f32, zero: vec2<f32>) -> vec2<f32> {
  let l = length(g);
  if (l <= 0.0) {
    return zero;
  }
  return g * max(least / l, 1.0);
}

fn mirrored_world(uv: vec2<f32>, gx0: vec2<f32>, gy0: vec2<f32>, smear: vec2<f32>) -> vec4<f32> {
  let texel = 1.0 / vec2<f32>(textureDimensions(mirror_color));
  let least = 1.25 * texel.x;
  var gx = gx0;
  var gy = gy0;
  if (abs(dot(gx, smear)) >= abs(dot(gy, smear))) {
    gx = gx + smear * select(-1.0, 1.0, dot(gx, smear) >= 0.0);
  } else {
    gy = gy + smear * select(-1.0, 1.0, dot(gy, smear) >= 0.0);
  }
  gx = at_least(gx, least, vec2<f32>(least, 0.0));
  gy = at_least(gy, least, vec2<f32>(0.0, least));
  let outside = length(max(max(-uv, uv - 1.0), vec2<f32>(0.0)));
  return textureSampleGrad(mirror_color, mirror_sampler, uv, gx, gy) * (1.0 - smoothstep(0.0, 0.03, outside));
}

// The change of colour the slope bends the under-water scene by.
fn refracted(frag: vec4<f32>, under: vec3<f32>, slope: vec2<f32>, below: f32) -> vec3<f32> {
  let here = textureLoad(scene_copy, vec2<i32>(frag.xy), 0).rgb;
  let shift = clamp(slope * below * REFRACT, vec2<f32>(-REFRACT_MAX), vec2<f32>(REFRACT_MAX)) *
              smoothstep(0.0, 10.0, below) * frame.water_extra.x;
  let c = clip_of(vec4<f32>(under.x + shift.x, under.y, under.z + shift.y, 1.0));
  let uv = uv_of(c);
  let q = clamp(vec2<i32>(uv * frame.screen.xy), vec2<i32>(0), vec2<i32>(frame.screen.xy) - 1);
  let there = world_of(vec2<f32>(q) + 0.5, scene_depth_at(q, 0u));
  if (there.y > frame.world.y - 0.05) {
    return vec3<f32>(0.0);
  }
  return textureSampleLevel(scene_copy, linear_clamp, uv, 0.0).rgb - here;
}

fn edge_fade(p: vec3<f32>, v: vec3<f32>, depth: f32) -> f32 {
  if (beyond_on()) {
    return 1.0;
  }
  let size = frame.world.zw;
  let dm = min(min(p.x, p.z), min(size.x - p.x, size.y - p.z));
  let bed = p.xz - v.xz * depth / max(v.y, 0.2);
  let bed_y = p.y - depth;
  return smoothstep(0.0, 40.0, dm) * art_edge_fade(vec2<f32>(bed.x, bed.y - 0.5 * bed_y));
}

fn water_fog(rgb: vec3<f32>, a: f32, p: vec3<f32>) -> vec3<f32> {
  var f = fog_factor(p);
  if (beyond_on()) {
    f = beyond_fog(p, beyond_distance(p.xz));
  }
  return mix(fog_of_war(rgb, p), fog_color_at(p) * a, f);
}

fn lava_fragment(p: vec3<f32>, depth: f32, far: f32, dxz: vec2<f32>, dyz: vec2<f32>) -> vec4<f32> {
  let t = frame.world.x;
  let footprint = max(length(dxz), length(dyz));
  var shore = 5.0 * depth;
  if (far < 1.0) {
    shore = mix(shore_distance(p.xz), 5.0 * depth, far);
  }
  var rim = 0.0;
  var melt = smoothstep(0.0, 2.0, depth);
  if (frame.shore_land.a > 0.5 && far < 1.0) {
    let art = surface_art_px(p.xz, p.y);
    rim = lava_rim(art, dxz, dyz) * (1.0 - far);
    melt = mix(lava_melt(art, depth, footprint), melt, max(far, smoothstep(0.0, 16.0, beyond_distance(p.xz))));
  }
  let shadow = shadow_factor(p, vec3<f32>(0.0, 1.0, 0.0)) * cloud_light(p);
  let layer = lava_layer(p, shore, melt, rim, shadow, footprint, t);
  let v = normalize(frame.camera_pos.xyz - p);
  let fade = edge_fade(p, v, depth);
  let rgb = layer.rgb * fade;
  let a = layer.a * fade;
  return vec4<f32>(water_fog(rgb, a, p), a);
}

fn water_surface(p: vec3<f32>, depth: f32, far: f32, frag: vec4<f32>) -> vec4<f32> {
  let t = frame.world.x;
  let sea = frame.world.y;
  let dxz = dpdx(p.xz);
  let dyz = dpdy(p.xz);
  let footprint = max(length(dxz), length(dyz));
  if (frame.water_extra.y > 0.5) {
    if (depth <= 0.0) {
      discard;
    }
    return lava_fragment(p, depth, far, dxz, dyz);
  }
  var shore = max(depth, 0.0) * 5.0;
  var waterline = shore;
  if (far < 1.0) {
    waterline = shore_distance(p.xz);
    shore = mix(max(waterline, 0.0), shore, far);
  }
  let w = water_waves(p.xz, liquid_time(t), footprint);
  let strength = frame.water.x;
  let calm = mix(0.35, 1.0, smoothstep(0.0, 14.0, shore));
  let wake = textureSampleLevel(wake_map, linear_clamp, frag.xy / frame.screen.xy, 0.0) * smoothstep(0.5, 4.0, depth);
  let still = 1.0 - saturate(wake.b);
  let rain = frame.rain.y;
  let swell = w.slope * strength * calm * still + wake.rg;
  let slope = swell + rain_ripples(p.xz, t, rain, footprint);
  let n = normalize(vec3<f32>(-slope.x, 1.0, -slope.y));
  let v = normalize(frame.camera_pos.xyz - p);

  let under = under_point(frag);
  let below = max(sea - under.y, 0.0);
  var object = 0.0;
  if (on_map(under.xz)) {
    object = smoothstep(0.75, 1.5, under.y - mesh_height(under.xz)) * (1.0 - smoothstep(1.5, 3.0, footprint));
  }
  let grow = max(abs(dpdx(below)) / max(length(dxz), 1e-4), abs(dpdy(below)) / max(length(dyz), 1e-4));
  var to_contact = 1e9;
  if (grow < 12.0) {
    to_contact = below / max(grow, 0.05);
  }
  let dnx = dpdx(n);
  let dny = dpdy(n);
  let pixel_var = min(0.5 * (dot(dnx, dnx) + dot(dny, dny)), 0.1);
  let reflection_on = frame.water_extra.z > 0.5;
  let spread = sqrt(w.lost_var * strength * strength * calm * calm * still * still + 0.008 * rain) * 0.7;
  let look = mirror_lookup(p, v, clamp(swell, vec2<f32>(-1.4), vec2<f32>(1.4)), spread);
  let guv_x = dpdx(look.uv);
  let guv_y = dpdy(look.uv);
  var world = vec4<f32>(0.0);
  if (reflection_on) {
    world = mirrored_world(look.uv, guv_x, guv_y, look.smear);
  }
  if (depth <= 0.0) {
    discard;
  }

  let a2 = ((0.0012 - CAPILLARY_VAR) + w.lost_var * strength * strength * still * still) *
               mix(1.0, 0.45, saturate(wake.b)) + pixel_var + rain_roughness(rain, footprint);
  let sun_rad = frame.sun_color.rgb * frame.sun_color.w;
  var shadow = terrain_sunlight(p);
  if (far < 1.0) {
    shadow = shadow_factor(p, vec3<f32>(0.0, 1.0, 0.0));
  }
  shadow = shadow * cloud_light(p);
  let lit = point_lights_eval(p, n, v, 180.0);

  // The body.
  let rd = refract(-v, vec3<f32>(0.0, 1.0, 0.0), 0.75);
  let down = max(-rd.y, 0.3);
  var travel = depth / down;
  if (far < 0.5) {
    for (var i = 0u; i < 3u; i = i + 1u) {
      let bed = ground_smooth(p.xz + rd.xz * travel);
      travel = mix(travel, max(sea - bed, 0.0) / down, 0.6);
    }
  }
  travel = mix(travel, min(travel, distance(under, p)), object * (1.0 - smoothstep(4.0, 10.0, below)));
  var body_alpha = (1.0 - exp(-travel * frame.water_color.a)) * frame.water.z;

  var shade_n = n;
  if (wake.b > 0.0) {
    let ws = -w.slope * strength * calm;
    shade_n = normalize(vec3<f32>(ws.x, 1.0, ws.y));
  }
  let sun_dir = frame.sun_dir.xyz;
  let wave_shade = saturate(1.0 + 3.0 * (dot(shade_n, sun_dir) - sun_dir.y));
  let scatter = frame.ambient.rgb * 0.8 + sun_rad * saturate(sun_dir.y) * mix(0.45, 1.0, shadow) * wave_shade;
  var body = frame.water_color.rgb * (scatter + lit.diffuse * 0.6);

  let acid = liquid_acid();
  let hue = liquid_hue();
  let ndv = saturate(dot(n, v));
  let fresnel = (0.02 + 0.98 * pow(1.0 - ndv, select(5.0, 4.0, beyond_on()))) * mix(1.0, 0.7, acid);
  body = body + hue * (scatter * 0.05 * min(4.0 * fresnel, 1.0) + 0.004) * acid;

  if (beyond_on()) {
    let smooth_depth = mix(max(sea - ground_smooth(p.xz), 0.0), depth, far);
    let shallow = (1.0 - smoothstep(1.5, 26.0, smooth_depth)) * (1.0 - far);
    let cyan = smoothstep(0.0, 0.3, hue.g - hue.r);
    let own = mix(hue, vec3<f32>(0.21, 1.17, 1.17), 0.6 * cyan) * 0.47;
    let tint = mix(own, mix(0.42 * hue, vec3<f32>(0.24, 0.5, 0.1), 0.4), acid);
    let lagoon = tint * (frame.ambient.rgb * 0.6 + sun_rad * saturate(sun_dir.y) * mix(0.5, 1.0, shadow));
    body = mix(body, lagoon, 0.65 * shallow);
    let deep = smoothstep(16.0, 70.0, smooth_depth) * (1.0 - acid);
    body = mix(body, max(mix(vec3<f32>(luma(body)), body, 1.35) * 0.9, vec3<f32>(0.0)), 0.6 * deep);
  }

  let bubbles = saturate(1.4 * wake.a) * 0.6;
  if (bubbles > 0.0) {
    body = mix(body, mix(2.2 * body, 0.4 * foam_color(shadow, lit.diffuse, 0.0), 0.35), bubbles);
    body_alpha = mix(body_alpha, max(body_alpha, 0.8), bubbles);
  }

  let sky_plain = sky_radiance(reflect(-v, n));
  let sky = mix(sky_plain, luma(sky_plain) * hue, 0.45 * acid);
  let glitter = sun_rad * min(ggx(n, v, sun_dir, a2) * 1.8 * shadow, 6.0);
  let sparkle = lit.specular * 0.35;

  // Foam.
  let foam_strength = frame.water.y;
  var foam = 0.0;
  var foam_thick = 0.0;
  var surf_face = 0.0;
  if (foam_strength > 0.0 && far < 1.0 && waterline < SURF_REACH) {
    let bed_slope = ground_gradient(p.xz);
    let rise = max(length(bed_slope), 0.03);
    let seaward = -bed_slope / rise;
    let band = length(vec2<f32>(dot(seaward, dxz), dot(seaward, dyz)));
    let above = foam_from_above(v.y);
    var px: FoamPixel;
    px.dx = dxz;
    px.dy = dyz;
    px.band = max(band, 0.25 * footprint);
    px.above = above;
    let f = shore_foam(surface_art_px(p.xz, sea), p.xz, waterline, rise, t, px, footprint);
    let carried = mix(smoothstep(0.0, 1.5, depth / rise), 1.0, foam_runs_up(rise, above));
    foam = f.x * carried * foam_strength * (1.0 - far);
    foam_thick = f.y;
  }
  let low = 1.0 - smoothstep(0.12, 0.3, v.y);
  if (beyond_on() && foam_strength > 0.0 && far < 1.0 && low > 0.0 && waterline > 0.0 && waterline < 30.0) {
    let g = vec2<f32>(shore_distance(p.xz + vec2<f32>(2.0, 0.0)) - waterline,
                      shore_distance(p.xz + vec2<f32>(0.0, 2.0)) - waterline) * 0.5;
    let toward = normalize(v.xz + vec2<f32>(1e-6, 0.0));
    let glen = length(g);
    let facing = dot(g, toward) / max(glen, 1e-3) * smoothstep(0.3, 0.6, glen);
    if (facing > 0.05) {
      let at = p.xz - g / max(glen * glen, 1e-3) * waterline;
      let sets = 0.7 + 0.3 * sin(0.9 * t + dot(at, vec2<f32>(0.031, 0.047)));
      let clumps = smoothstep(-0.25, 0.25, noise(at / 13.0 + vec2<f32>(0.04 * t, 2.7)) +
                                               0.6 * noise(at / 5.1 + vec2<f32>(-0.07 * t, 8.1)));
      let ragged = 0.7 + 0.6 * noise(at / 1.9 + vec2<f32>(0.3 * t, 4.4));
      let pixel = min(length(dxz), length(dyz));
      let height = max(SURF_STAND, 5.0 * pixel) * sets * clumps * ragged;
      let tan_e = v.y / max(length(v.xz), 1e-3);
      let hide = max(height / max(tan_e, 0.01), 1e-3);
      let h = 1.0 - waterline / facing / hide;
      let aa = length(vec2<f32>(dot(g, dxz), dot(g, dyz))) / facing / hide;
      let crest = smoothstep(0.3 - aa, 0.3 + aa, h);
      let face = smoothstep(-aa, aa, h) * (1.0 - crest);
      let wall = low * min(foam_strength, 1.0) * smoothstep(0.05, 0.2, facing) * (1.0 - far);
      foam = max(foam, 0.95 * crest * wall);
      foam_thick = max(foam_thick, crest * wall);
      surf_face = face * wall;
    }
  }
  if (foam_strength > 0.0 && object > 0.0 && to_contact < COLLAR) {
    let froth = foam_noise(1.5 * p.xz, t, 1.5 * footprint);
    let reach = COLLAR * (0.8 + 0.2 * sin(1.3 * t + dot(p.xz, vec2<f32>(0.11, 0.07))));
    let cover = (1.0 - smoothstep(0.0, reach, to_contact)) * (1.0 - smoothstep(2.0, 4.0, below)) * object;
    let patches = smoothstep(-0.25, 0.3, noise(p.xz / 7.0 + vec2<f32>(0.07 * t, -0.05 * t)));
    var px: FoamPixel;
    px.dx = 1.5 * dxz;
    px.dy = 1.5 * dyz;
    px.band = 0.0;
    px.above = 0.0;
    let f = foam_cover(froth, 1.3 - 2.3 * cover * mix(0.55, 1.0, patches), px);
    let collar = f.x * smoothstep(0.0, 0.35, cover) * mix(0.5, 0.85, f.y) * min(foam_strength, 1.0);
    foam = max(foam, collar);
    foam_thick = max(foam_thick, f.y * cover);
  }
  if (foam_strength > 0.0 && wake.a > 0.04) {
    let nn = foam_noise(1.3 * p.xz, t, 1.3 * footprint);
    var px: FoamPixel;
    px.dx = 1.3 * dxz;
    px.dy = 1.3 * dyz;
    px.band = 0.0;
    px.above = 0.0;
    let f = foam_cover(nn, 2.2 - 3.6 * saturate(wake.a), px);
    let trail = f.x * smoothstep(0.0, 0.25, wake.a) * mix(0.55, 0.92, f.y) * min(foam_strength, 1.0);
    foam = max(foam, trail);
    foam_thick = max(foam_thick, f.y * saturate(wake.a));
  }
  if (beyond_on() && foam_strength > 0.0) {
    let near = 1.0 - smoothstep(0.6, 1.4, footprint);
    let open = mix(smoothstep(0.6, 0.92, sea_fraction(p.xz, 5.0)), 1.0, far);
    let offshore = smoothstep(8.0, 30.0, depth) * mix(smoothstep(16.0, 31.0, waterline), 1.0, far);
    let k = near * open * offshore * smoothstep(0.2, 0.8, strength) * still;
    if (k > 0.0) {
      var px: FoamPixel;
      px.dx = dxz;
      px.dy = dyz;
      px.band = 0.0;
      px.above = 0.0;
      let caps = turning_whitecaps(p.xz, t, px, frame.wind.xy, w.crest, w.gust) * k;
      foam_thick = max(foam_thick, caps);
      foam = max(foam, 0.75 * caps);
    }
  }

  // Compose.
  let contact = 1.0 - object * (1.0 - smoothstep(0.0, 0.6, below));
  let edge = smoothstep(0.0, 10.0, shore) * contact;
  var rgb = body * body_alpha;
  var a = body_alpha;
  if (reflection_on) {
    let mirrored = mix(world.rgb, luma(world.rgb) * hue, 0.21 * acid);
    let world_reflectance = fresnel + (1.0 - fresnel) * frame.water_extra.w;
    let reflectance = mix(fresnel, world_reflectance, world.a);
    rgb = rgb * (1.0 - reflectance) + sky * fresnel * (1.0 - world.a) + mirrored * world_reflectance;
    a = a + (1.0 - a) * reflectance;
  } else {
    rgb = rgb * (1.0 - fresnel) + sky * fresnel;
    a = a + (1.0 - a) * fresnel;
  }

  var scum = 0.0;
  if (acid > 0.0 && beyond_on()) {
    var px: FoamPixel;
    px.dx = dxz;
    px.dy = dyz;
    px.band = 0.0;
    px.above = 0.0;
    let film = acid_scum(p.xz, t, px, footprint);
    let tex = scum_texture(p.xz, t, footprint);
    let thick = saturate(0.5 + 0.45 * tex.x + 0.35 * film.y);
    scum = film.x * mix(0.4, 0.62, thick) * acid * mix(1.0, 0.7, smoothstep(0.8, 2.5, footprint));
    let ns = normalize(vec3<f32>(-slope.x - 0.5 * tex.y, 1.0, -slope.y - 0.5 * tex.z));
    let sun = sun_rad * saturate(dot(ns, sun_dir)) * mix(shade_fill(), vec3<f32>(1.0), shadow);
    let albedo = mix(0.12 * hue, vec3<f32>(0.2, 0.22, 0.05), 0.5) * mix(0.7, 1.3, thick);
    let sheen = sky * (0.04 + 0.5 * pow(1.0 - saturate(dot(ns, v)), 5.0)) * 0.5;
    let scum_color = albedo * (0.85 * frame.ambient.rgb + sun + lit.diffuse) + sheen;
    rgb = rgb * (1.0 - scum) + scum_color * scum;
    a = a + (1.0 - a) * scum;
  }

  rgb = (rgb + (glitter + sparkle) * (1.0 - scum)) * edge;
  a = a * edge;
  rgb = mix(rgb, body, 0.45 * surf_face);
  a = mix(a, 1.0, 0.45 * surf_face);
  rgb = rgb * (1.0 - foam) + foam_color(shadow, lit.diffuse, foam_thick) * foam;
  a = a + (1.0 - a) * foam;

  let fade = edge_fade(p, v, depth);
  rgb = rgb * fade;
  a = a * fade;
  rgb = water_fog(rgb, a, p);
  if (frame.water_extra.x > 0.0) {
    rgb = rgb + refracted(frag, under, slope, below) * (1.0 - a) * fade;
  }
  return vec4<f32>(rgb, a);
}

@fragment
fn fs_water(in: WaterOut) -> @location(0) vec4<f32> {
  let depth = frame.world.y - mesh_height(in.world.xz);
  return water_surface(in.world, depth, 0.0, in.clip);
}

@fragment
fn fs_water_outer(in: WaterOut) -> @location(0) vec4<f32> {
  let d = outer_depth(in.world, in.ground);
  return water_surface(in.world, d.x, d.y, in.clip);
}

fn heat_alpha(p: vec3<f32>, depth: f32) -> vec4<f32> {
  if (depth <= 0.0) {
    discard;
  }
  let a = frame.heat.x * 0.6 * smoothstep(0.0, 8.0, depth) *
          min(1.0, 800.0 / max(distance(frame.camera_pos.xyz, p), 1.0));
  return vec4<f32>(0.0, 0.0, 0.0, a);
}

@fragment
fn fs_heat_water(in: WaterOut) -> @location(0) vec4<f32> {
  return heat_alpha(in.world, frame.world.y - mesh_height(in.world.xz));
}

@fragment
fn fs_heat_outer(in: WaterOut) -> @location(0) vec4<f32> {
  return heat_alpha(in.world, outer_depth(in.world, in.ground).x);
}
