// The terrain's own text: the two vertex stages (the map's chunks, drawn from the heightmap without a
// vertex buffer of their own, and the extended ground's skirt points) and the fragment stages, which
// shade the ground: the painted art made into a surface colour (water over the bed, swash, rain,
// detail materials, high-definition surfaces, the world's broad look, shores, walls, ore beds and the
// grade), then lit (relief, shadows, sky, point lights, occlusion, gloss, wet sheen, foam, lava glow),
// with the map overlay and the fog over it.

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
  let life = life_fields(out.world.xz);
  out.life_a = life.a;
  out.life_b = life.b;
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


// The surface a ground fragment shows, before its light.
struct GroundSurface {
  albedo: vec3<f32>,
  painted: vec3<f32>,
  n: vec3<f32>,
  relief_n: vec3<f32>,
  beyond: f32,
  depth: f32,
  water_depth: f32,
  murk: f32,
  caustic: f32,
  foam: vec2<f32>,
  mat_k: f32,
  detail: vec4<f32>,
  roughness: f32,
  kept: f32,
  metal: f32,
  ice: f32,
  wet: f32,
  puddle: f32,
  shore_wet: f32,
  wall_k: f32,
  wall: f32,
  dry_melt: f32,
  ore_k: f32,
  detail_k: f32,
  far: f32,
  at: vec2<f32>,
  px: vec2<f32>,
}

// The albedo half of the ground's colour: what the fragment shows and its normals.
fn ground_surface(in: VsOut, f: ArtFilter, reflection: bool) -> GroundSurface {
  var g: GroundSurface;
  let xz = in.world.xz;
  let height = in.world.y;
  let solvane = saturate(frame.ao.w);
  let finish = select(saturate(frame.detail.x), 0.0, reflection);
  let t = frame.world.x;
  let sea = frame.world.y;
  let depth = sea - height;
  let above = height - sea;
  let water_on = frame.water.w > 0.5;
  let lava = frame.water_extra.y > 0.5;
  let water_fx = frame.water.w * frame.water_extra.x * (1.0 - smoothstep(16.0, 64.0, in.beyond));
  let eye = view_dir(in.world);
  let footprint = f.footprint;
  var lod = f.lod;
  var sharp = f.sharp;
  g.depth = depth;
  g.murk = 0.0;
  g.caustic = 0.0;
  g.foam = vec2<f32>(0.0);

  // Water over the bed.
  if (water_fx > 0.0 && depth > 0.0) {
    g.murk = smoothstep(0.0, 14.0, depth) * water_fx;
    let blur = min(log2(max(depth / 16.0, 0.001)), lod + select(0.6, 1.2, beyond_on()));
    lod = max(lod, mix(lod, blur, water_fx));
    sharp = sharp * (1.0 - g.murk);
    let band = smoothstep(0.5, 3.0, depth) * exp(-depth / 10.0) * (1.0 - smoothstep(14.0, 26.0, depth));
    if (band > 0.0) {
      g.caustic = caustics(xz, liquid_time(t), footprint, depth) * band * water_fx;
    }
  }

  // Swash foam, the low bank and the beach read the waterline.
  let seam_w = min(max(abs(f.dwx.y), abs(f.dwy.y)), 2.0);
  let near_map = in.beyond < 64.0;
  let swash = water_on && frame.water.y > 0.0 && depth <= seam_w && depth > -13.0 && near_map && !reflection;
  let bank = water_on && !lava && frame.shore_land.a > 0.0 && near_map && above > 0.0 && above < 8.0;
  let beach = beyond_on() && water_on && !lava && near_map && above > -0.5 && above < 3.0;
  var waterline = 0.0;
  var slope = vec2<f32>(0.0);
  if (swash || bank || beach) {
    waterline = shore_distance(xz);
  }
  if (swash || beach) {
    slope = ground_gradient(xz);
  }
  if (swash) {
    let rise = max(length(slope), 0.03);
    let from_above = foam_from_above(eye.y);
    let strip = foam_strip(from_above);
    let lies = foam_runs_up(rise, from_above) * smoothstep(-strip, -strip + 1.5, depth);
    if (lies > 0.0 && waterline > -SURF_REACH) {
      let seaward = -slope / rise;
      let band = length(vec2<f32>(dot(seaward, f.dwx.xz), dot(seaward, f.dwy.xz)));
      var px: FoamPixel;
      px.dx = f.dwx.xz;
      px.dy = f.dwy.xz;
      px.band = max(band, 0.25 * footprint);
      px.above = from_above;
      let fo = shore_foam(in.art_px, xz, waterline, rise, t, px, footprint);
      g.foam = vec2<f32>(fo.x * frame.water.y * lies * (1.0 - smoothstep(16.0, 64.0, in.beyond)), fo.y);
    }
  }

  // The art shown.
  var beyond = 0.0;
  if (FAR_LAND && in.beyond > 0.0) {
    beyond = beyond_distance(xz);
  }
  g.beyond = beyond;
  let shown = shown_art(in.art_px, xz, beyond);
  g.far = shown.far;
  g.at = shown.at;
  g.px = shown.px;
  var detail_k = 1.0;
  if (!beyond_on()) {
    detail_k = art_edge_fade(in.art_px);
  } else if (beyond > 0.0) {
    detail_k = (1.0 - smoothstep(0.25, 1.0, shown.blur)) * (1.0 - shown.far);
  }
  g.detail_k = detail_k;
  var water_depth = depth;
  if (FAR_LAND && beyond > 0.0 && sea > 0.0) {
    water_depth = beyond_ground_depth(xz, height, beyond, shown);
  }
  g.water_depth = water_depth;
  var albedo = ground_albedo(in.art_px, lod, sharp, xz, beyond, height, shown, water_depth);

  // The far land's own surface.
  var far_k = 0.0;
  var far_surf = FarSurface(1.0, vec2<f32>(0.0));
  if (shown.far > 0.0) {
    far_k = shown.far;
    if (sea > 0.0 && water_on) {
      far_k = far_k * (1.0 - smoothstep(0.5, 6.0, water_depth));
    }
    if (far_k > 0.0) {
      far_surf = far_surface(xz, f.dwx.xz, f.dwy.xz);
      albedo = albedo * mix(1.0, far_surf.shade, far_k);
    }
  }

  // Lava melting dry banks.
  g.dry_melt = 0.0;
  if (water_on && lava && frame.shore_land.a > 0.0 && beyond <= 0.0 && depth > -12.0 && depth <= 0.0) {
    g.dry_melt = lava_melt(in.art_px, depth, footprint);
  }

  let painted = albedo;
  g.painted = painted;
  if (frame.night.a > 0.0) {
    albedo = mix(albedo, vec3<f32>(luminance(albedo)), 0.5 * frame.night.a);
  }

  // Rain.
  var wet = frame.rain.x * (1.0 - smoothstep(64.0, 400.0, in.beyond));
  if (water_on) {
    wet = wet * (1.0 - smoothstep(0.0, 0.5, depth));
  }
  g.wet = wet;
  g.puddle = 0.0;
  if (wet > 0.0) {
    let around = shown_color(art_sample(shown.px, lod + 2.0, 0.0), shown);
    let soak = rain_soak(xz, normalize(in.normal).y, wet, 1.0 - terrain_occlusion(xz, in.beyond), around);
    g.puddle = soak.x;
    albedo = albedo * mix(1.0, 0.68, wet) * mix(1.0, 0.55, soak.x) * mix(1.0, 0.8, soak.y);
    albedo = max(mix(vec3<f32>(luminance(albedo)), albedo, 1.0 + 0.3 * wet * (1.0 - soak.x)), vec3<f32>(0.0));
  }

  // Walls and the normal.
  var walls = no_walls();
  var n = normalize(in.normal);
  if (beyond_on()) {
    var gs = vec2<f32>(0.0);
    if (beyond <= 0.0) {
      gs = smooth_gradient(xz);
    } else if (shown.far < 1.0) {
      gs = mip_gradient(shown.at, beyond_lod(beyond)) * shown.mirrored * (1.0 - shown.far);
    }
    walls = wall_measures(gs, shown.mirrored.y);
    n = normalize(mix(n, walls.normal, max(walls.stretched, walls.steep)));
  }
  if (far_k > 0.0) {
    n = normalize(n + vec3<f32>(-far_surf.slope.x, 0.0, -far_surf.slope.y) * far_k);
  }
  g.wall = walls.wall;

  // The detail material's share.
  let least = f.rho / max(f.aniso, 1.0);
  var mat_k = finish * (1.0 - smoothstep(mix(0.35, 0.55, solvane), mix(1.0, 2.25, solvane), least)) *
              (1.0 - smoothstep(6.0, 8.0, f.aniso)) * max(detail_k, shown.far) * (1.0 - walls.wall) * (1.0 - g.murk) *
              (1.0 - g.dry_melt);
  let grain_style = max(solvane, 0.65 * (1.0 - smoothstep(0.15, 0.5, f.rho)));
  var mat_check = vec4<f32>(0.0);
  var detail = vec4<f32>(0.0);
  var grain = 0.0;
  var smooth_k = 0.0;
  var tint = vec3<f32>(1.0);
  var life = still_ground();
  g.roughness = 0.9;
  g.kept = 0.0;
  g.metal = 0.0;
  g.ice = 0.0;
  if (mat_k > 0.0) {
    var seen = painted;
    if (shown.far < 1.0) {
      seen = mix(shown_color(art_soft(shown.px, 3u), shown), painted, shown.far);
    }
    let gm = ground_material(seen, 1.0 - n.y);
    if (detail_world.flags.y > 0.5) {
      var checks = MATERIAL_CHECK;
      mat_check = vec4<f32>(checks[gm.a], gm.sure * mat_k);
    }
    mat_k = mat_k * gm.sure;
    if (mat_k > 0.0) {
      var which = array<u32, 2>(gm.a, gm.b);
      var shares = array<f32, 2>(1.0, gm.mix_b);
      for (var k = 0u; k < 2u; k = k + 1u) {
        if (k == 0u || gm.mix_b > 0.02) {
          detail = mix(detail, material_detail(which[k], xz, f.dwx.xz, f.dwy.xz), shares[k]);
        }
      }
      var tiles = MATERIAL_TILE;
      var grains = MATERIAL_GRAIN;
      var smooths = MATERIAL_SMOOTH;
      var tints = MATERIAL_TINT;
      var roughs = MATERIAL_ROUGHNESS;
      let tile_a = tiles[gm.a];
      g.kept = 1.0 - smoothstep(tile_a / 48.0, tile_a / 10.0, max(length(f.dwx.xz), length(f.dwy.xz)));
      grain = mix(grains[gm.a], grains[gm.b], gm.mix_b);
      smooth_k = mix(smooths[gm.a], smooths[gm.b], gm.mix_b);
      tint = mix(tints[gm.a], tints[gm.b], gm.mix_b);
      g.roughness = mix(roughs[gm.a], roughs[gm.b], gm.mix_b);
      g.metal = mix(select(0.0, 0.8, gm.a == METAL), select(0.0, 0.8, gm.b == METAL), gm.mix_b);
      g.ice = mix(select(0.0, 1.0, gm.a == ICE), select(0.0, 1.0, gm.b == ICE), gm.mix_b);
      if (frame.rain.z > 0.0 && mat_k > 0.02) {
        life = ground_life(xz, LifeFields(in.life_a, in.life_b), footprint, seen, gm);
      }
    }
  }
  g.mat_k = mat_k;
  g.detail = detail;

  // High-definition surfaces.
  let hd = finish * (1.0 - smoothstep(0.3, 1.2, f.rho)) * detail_k * (1.0 - g.murk);
  var relief_n = n;
  var soft2 = vec3<f32>(0.0);
  var have_soft2 = false;
  if (hd > 0.0) {
    let h = hd_ground(shown.px);
    let close = 1.0 - smoothstep(0.12, 0.5, f.rho);
    let grazing = smoothstep(1.3, 2.8, f.aniso);
    var seam = 0.0;
    if (beyond_on()) {
      seam = seam_calm(xz, beyond);
    }
    let calmed = max(max(close, grazing), seam);
    var color = shown_color(h.color, shown);
    if (calmed > 0.0) {
      soft2 = art_soft(shown.px, 2u);
      have_soft2 = true;
      let wide = shown_color(soft2, shown);
      let calm = wide * clamp(luminance(h.color) / max(luminance(wide), 0.001), 0.4, 2.0);
      color = mix(color, mix(calm, wide, mix(0.12, 0.42, solvane) + 0.5 * grazing), calmed);
    }
    let micro = micro_detail(in.art_px, f.rho) * h.energy * (1.0 + 1.3 * close) * (1.0 - 0.6 * grazing) *
                (1.0 - 0.75 * mat_k) * mix(0.3, 0.55, grain_style);
    albedo = mix(albedo, color * (1.0 + 0.9 * micro.x), hd);
    let linework = 1.0 - 0.5 * smoothstep(0.08, 0.2, h.energy);
    let relief = mix(0.75, 1.5, solvane) * linework * hd * clamp(frame.sun_color.a / 0.35, 0.0, 2.0) * (1.0 - 0.5 * mat_k) *
                 (1.0 - walls.wall);
    let s = h.grad * shown.flip * shown.keep * (1.0 - seam) + micro.yz * 0.15;
    relief_n = normalize(n + vec3<f32>(-s.x, 0.0, -s.y) * relief);
  }

  // The material's finish and the ground in the wind.
  let lit_k = clamp(frame.sun_color.a / 0.35, 0.0, 2.0);
  if (mat_k > 0.0) {
    var calm = painted;
    if (shown.far < 1.0) {
      if (!have_soft2) {
        soft2 = art_soft(shown.px, 2u);
      }
      calm = mix(shown_color(soft2, shown), painted, shown.far);
    }
    let calm_l = max(luminance(calm), 0.001);
    let l = mix(luminance(albedo), calm_l, mat_k * smooth_k * mix(0.15, 1.0, solvane));
    albedo = mix(albedo, calm / calm_l * l, mat_k * mix(0.12, 0.85, solvane));
    let physical = mix(vec3<f32>(luminance(albedo)), albedo, 0.87) * tint;
    let preserved = physical * luminance(albedo) / max(luminance(physical), 0.001);
    albedo = mix(albedo, preserved, solvane * mat_k * 0.72);
    albedo = albedo * (1.0 + detail.x * grain * mat_k * mix(0.16, 0.76, grain_style));
    albedo = albedo * (1.0 - max(detail.w, 0.0) * solvane * mat_k * 0.15);
    relief_n = relief_n + vec3<f32>(-detail.y, 0.0, -detail.z) * mat_k * lit_k * mix(0.45, 0.88, grain_style);
    let moving = frame.rain.z * (1.0 - frame.celestial.w) * mix(0.55, 1.0, solvane) * mat_k;
    albedo = albedo * mix(1.0, life.shade, moving);
    albedo = mix(albedo, albedo * life.tone, life.cover * moving);
    relief_n = relief_n + vec3<f32>(-life.tilt.x, 0.0, -life.tilt.y) * moving * lit_k;
  }

  // The world's broad look.
  if (solvane > 0.0) {
    var plain = 1.0;
    if (reflection) {
      plain = 0.0;
    } else if (beyond < 64.0) {
      plain = mix(plain_ground(shown.px), 1.0, smoothstep(0.0, 64.0, beyond));
    }
    let open = solvane * plain * smoothstep(0.55, 0.8, n.y) * (1.0 - smoothstep(0.0, 3.0, depth)) *
               (1.0 - smoothstep(1500.0, 4000.0, beyond));
    if (open > 0.0) {
      albedo = mix(albedo, macro_ground(albedo, xz, footprint, beyond), open);
    }
    albedo = mix(albedo, vec3<f32>(luminance(albedo)), solvane * detail_world.look[4].x);
  }

  // A low bank seen level.
  g.shore_wet = 0.0;
  if (bank) {
    let bank_k = low_view(in.world) * (1.0 - smoothstep(5.0, 8.0, above)) * (1.0 - smoothstep(16.0, 64.0, in.beyond));
    if (bank_k > 0.0) {
      let soft = art_soft(shown.px, 1u);
      let grain_b = clamp(luminance(albedo) / max(luminance(soft), 0.001), 0.75, 1.25);
      let sand = frame.shore_land.rgb * frame.shore_land.rgb;
      albedo = mix(albedo, sand * grain_b, painted_sea_likeness(soft) * bank_k);
      let by_water = 1.0 - smoothstep(8.0, 24.0, -waterline);
      g.shore_wet = (1.0 - smoothstep(0.0, 2.5, above)) * by_water * bank_k;
      albedo = albedo * mix(1.0, 0.6, g.shore_wet);
    }
  }

  // A wet beach.
  if (beach) {
    let inland = -waterline;
    let reach = 8.0 + 5.0 * noise(xz / 23.0 + vec2<f32>(4.3, 1.1));
    let sea_like = select(0.0, painted_sea_likeness(painted), frame.shore_land.a > 0.0);
    let soaked = (1.0 - smoothstep(0.4 * reach, reach, inland)) * (1.0 - smoothstep(1.5, 3.0, above)) *
                 foam_beach(length(slope)) * (1.0 - sea_like);
    albedo = albedo * mix(1.0, 0.64, soaked);
    g.shore_wet = max(g.shore_wet, soaked);
  }

  // The check view.
  if (mat_check.a > 0.0) {
    albedo = mix(vec3<f32>(luminance(albedo)), mat_check.rgb, mat_check.a);
  }

  // Walls.
  g.wall_k = 0.0;
  if (walls.wall > 0.0) {
    let m = wall_material();
    var tints = MATERIAL_TINT;
    let tint_m = tints[m];
    let wide = shown_color(art_sample(shown.px, 4.5 + shown.blur, 0.0), shown);
    let region = shown_color(art_sample(shown.px, 8.0, 0.0), shown);
    let keep = detail_world.flags.z;
    var base = mix(vec3<f32>(luminance(wide)), wide, keep) * tint_m;
    let average = frame.ground_bounce.rgb /
                  max(frame.sun_color.rgb * frame.sun_dir.w * max(frame.sun_dir.y, 0.0) + frame.ambient.rgb, vec3<f32>(0.001));
    let want = detail_world.flags.w * max(luminance(region), luminance(average) * frame.ground_bounce.a);
    base = base * clamp(want / max(luminance(base), 0.001), 1.0, 2.2);
    let hue = mix(vec3<f32>(1.0), average / max(luminance(average), 1e-4), saturate((keep - 0.4) / 0.6) * frame.ground_bounce.a);
    base = mix(tint_m * hue * want, base, smoothstep(0.35, 0.8, luminance(base) / max(want, 0.001)));
    let own = smoothstep(0.55, 0.8, walls.painted);
    if (own > 0.0) {
      // A face the classic art did paint keeps its painted detail without its shade.
      let kept_paint = clamp(luminance(art_sample(shown.px, lod, 0.0)) / max(luminance(art_soft(shown.px, 3u)), 0.001), 0.6, 1.5);
      base = base * mix(1.0, kept_paint, 0.7 * own);
    }
    let strata = (1.0 - smoothstep(0.5, 0.72, n.y)) * smoothstep(20.0, 60.0, walls.rise) * (1.0 - smoothstep(0.25, 1.0, shown.blur));
    let rock = wall_surface(in.world, n, base, m, f, finish * detail_k, solvane, strata, detail_world.flags.x > 0.5);
    g.wall_k = max(walls.stretched * mix(0.8, 1.0, solvane), walls.steep * mix(0.35, 1.0, solvane)) * (1.0 - g.murk);
    albedo = mix(albedo, rock.color, g.wall_k);
    relief_n = normalize(mix(relief_n, rock.normal, g.wall_k));
  }

  // The far side of the shore the classic camera never saw.
  if (water_on && frame.shore_land.a > 0.0 && depth < -1.0 && beyond <= 0.0) {
    let nrm = normalize(in.normal);
    let unseen = 1.0 - smoothstep(0.7, 0.95, nrm.y + 0.5 * nrm.z);
    let sea_light = max(luminance(frame.shore_water.rgb * frame.shore_water.rgb), 0.0001);
    let rimmed = select(unseen, 0.0, lava);
    var near = -1.0;
    var rim = (1.0 - smoothstep(0.35, 0.7, luminance(painted) / sea_light)) * rimmed;
    if (rim > 0.0) {
      near = smoothstep(0.1, 0.4, sea_fraction(xz, 3.0));
      rim = rim * near;
    }
    let wrong = unseen * max(painted_sea_likeness(painted), rim) * (1.0 - smoothstep(-4.0, -1.0, depth));
    if (wrong > 0.0) {
      let stand = art_sample(in.art_px + vec2<f32>(0.0, (height - sea) * 0.5), max(lod, 2.0), 0.0);
      let sand = frame.shore_land.rgb * frame.shore_land.rgb;
      let tone = clamp(luminance(albedo) / max(luminance(painted), 0.001), 0.5, 1.6);
      var stand_rim = (1.0 - smoothstep(0.35, 0.7, luminance(stand) / sea_light)) * rimmed;
      if (stand_rim > 0.0) {
        if (near < 0.0) {
          near = smoothstep(0.1, 0.4, sea_fraction(xz, 3.0));
        }
        stand_rim = stand_rim * near;
      }
      albedo = mix(albedo, mix(stand, sand, max(painted_sea_likeness(stand), stand_rim)) * tone, wrong);
    }
  }

  // Deep ground painted as land.
  if (water_on && beyond_on() && !lava && frame.beyond_sea.a > 0.0 && beyond <= 0.0 && depth > 12.0) {
    albedo = mix(albedo, frame.beyond_sea.rgb, (1.0 - painted_water(painted)) * smoothstep(12.0, 30.0, depth));
  }

  // Ore beds.
  g.ore_k = 0.0;
  if (perspective_camera() && beyond <= 0.0) {
    let cover = ore_cover(xz);
    if (cover > 0.001) {
      let dome = 0.25 * (ore_cover(xz + vec2<f32>(6.0, 6.0)) + ore_cover(xz + vec2<f32>(-6.0, 6.0)) +
                         ore_cover(xz + vec2<f32>(6.0, -6.0)) + ore_cover(xz + vec2<f32>(-6.0, -6.0)));
      let shape = mix(dome, cover, 0.4);
      let zero = vec2<f32>(0.0);
      let ragged = 0.9 * noise_sum(array<vec2<f32>, 8>(xz / 13.0, xz / 5.0 + 17.3, zero, zero, zero, zero, zero, zero),
                                   array<f32, 8>(0.65, 0.35, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0), 2u, 0.0);
      let st = ore_stones(xz / ORE_STONE);
      let seen = 1.0 - smoothstep(0.3, 0.7, footprint / ORE_STONE);
      let lump = mix(0.4, st.x, seen);
      let ore_k = smoothstep(0.36, 0.52, shape + ragged + 0.3 * (lump - 0.4)) * (1.0 - 0.5 * smoothstep(0.0, 24.0, depth));
      let rubble = mix(albedo, vec3<f32>(luminance(albedo)), 0.5) * 0.5;
      let bed_l = max(mix(0.11, luminance(albedo), 0.35), 1.4 * luminance(rubble));
      var bed = mix(rubble, vec3<f32>(0.9, 0.95, 1.03) * bed_l * mix(1.0, 0.75 + 0.5 * st.w, seen), lump);
      if (finish > 0.0) {
        let gravel = material_detail(GRAVEL, xz, f.dwx.xz, f.dwy.xz);
        bed = bed * (1.0 + 0.45 * gravel.x * finish);
        relief_n = relief_n + vec3<f32>(-gravel.y, 0.0, -gravel.z) * ore_k * finish;
      }
      relief_n = relief_n + vec3<f32>(st.y, 0.0, st.z) * 0.6 * ore_k * seen;
      let q = mat2x2<f32>(vec2<f32>(0.8, 0.6), vec2<f32>(-0.6, 0.8)) * xz;
      let v = noise_at(array<vec2<f32>, 4>(q / vec2<f32>(4.0, 12.0), q / 19.0 + 5.1, zero, zero), 2u);
      let vein = smoothstep(0.9, 0.97, 1.0 - abs(v.x)) * smoothstep(0.05, 0.3, v.y) * smoothstep(0.7, 0.95, shape);
      bed = mix(bed, vec3<f32>(0.85, 0.92, 1.0) * bed_l * 1.6, vein * lump);
      albedo = albedo * (1.0 - 0.2 * smoothstep(0.2, 0.36, shape + ragged) * (1.0 - ore_k));
      albedo = mix(albedo, bed, ore_k);
      g.metal = max(g.metal, 0.6 * ore_k * lump);
      g.roughness = mix(g.roughness, 0.45, ore_k * lump);
      g.ore_k = ore_k;
    }
  }

  g.albedo = world_graded(albedo);
  g.n = n;
  g.relief_n = normalize(relief_n);
  return g;
}

// The ore cover of the ground map at xz.
fn ore_cover(xz: vec2<f32>) -> f32 {
  return textureSampleLevel(ground_map, los_sampler, xz * frame.terrain_shadow.yz, 0.0).b;
}

// The ground's colour at the fragment: its surface lit, with the overlays and the fog. `fw` is the
// height's change over the pixel.
fn ground_color(in: VsOut, f: ArtFilter, reflection: bool, fw: f32) -> vec3<f32> {
  let g = ground_surface(in, f, reflection);
  let xz = in.world.xz;
  let albedo = g.albedo;
  let n = g.n;
  let relief_n = g.relief_n;
  let solvane = saturate(frame.ao.w);
  let t = frame.world.x;
  let footprint = f.footprint;
  let water_on = frame.water.w > 0.5;
  let lava = frame.water_extra.y > 0.5;
  let eye = view_dir(in.world);
  let l = frame.sun_dir.xyz;

  // Relief toward and away from the sun.
  let ndl = max(dot(relief_n, l), 0.0);
  let flat_ndl = max(l.y, 0.2);
  let relight = min(1.0 + frame.sun_color.a * (ndl - flat_ndl) / flat_ndl * (1.0 - 0.8 * g.murk), 1.7);

  // Shadow.
  let rt = rt_visibility(in.clip);
  let near_map = in.beyond < 96.0;
  var shadow = 1.0;
  if (rt.traced) {
    shadow = min(mix(1.0, rt.sun, frame.screen.w), terrain_sunlight(in.world));
    if (near_map) {
      shadow = min(shadow, rt_feature_shadow(in.world, n));
    }
  } else if (near_map) {
    shadow = shadow_factor(in.world, n);
  } else {
    shadow = terrain_sunlight(in.world);
  }
  if (frame.clouds.x > 0.0) {
    shadow = shadow * cloud_light(in.world);
  }
  shadow = mix(shadow, 1.0, 0.6 * g.murk);

  let shaded = mix(1.0, shadow, smoothstep(0.0, 0.05, dot(n, l)));
  var relit = max(relight, 0.35);
  if (relit < 1.0) {
    // Shade painted near black is not darkened much more.
    relit = mix(1.0, relit, mix(0.4, 1.0, smoothstep(0.004, 0.035, luminance(albedo))));
  }
  var sun = relit * mix(shade_fill(), vec3<f32>(1.0), shaded);
  if (g.wall_k > 0.0) {
    let fill = shade_fill();
    let sky_view = 0.5 + 0.5 * relief_n.y;
    let ground = frame.ground_bounce.rgb / max(frame.sun_color.rgb * frame.sun_dir.w * max(l.y, 0.0) + frame.ambient.rgb,
                                               vec3<f32>(0.001));
    let wall_light = (1.0 - fill) * min(ndl / flat_ndl, 1.7) * shadow + fill * sky_view +
                     ground * (0.5 - 0.5 * relief_n.y) * frame.ground_bounce.w;
    sun = mix(sun, wall_light, g.wall_k);
  }
  sun = sun * frame.sun_dir.w;
  let caustic_k = g.caustic * 0.9 * shadow * saturate(1.5 * l.y);
  let albedo_sun = max(albedo + mix(albedo, vec3<f32>(luminance(albedo)), 0.4) * caustic_k, vec3<f32>(0.0));
  let point = point_lighting(in.world, relief_n) * rt.point;
  let sunlit = sun * frame.daylight.rgb;
  var lit = albedo_sun * sunlit + albedo * (frame.night.rgb + point);

  // Occlusion.
  var ao = contact_occlusion(xz) * rt.ao;
  if (frame.ao.x > 0.0) {
    let painted_light = smoothstep(0.012, 0.12, luminance(albedo));
    var relief_ao = terrain_occlusion(xz, 0.0);
    if (g.beyond > 0.0) {
      relief_ao = mix(1.0, terrain_occlusion(g.at, 0.0), g.detail_k);
    }
    ao = ao * mix(1.0, relief_ao, frame.ao.x * mix(0.3, 1.0, painted_light) * (1.0 - 0.5 * g.wall_k));
  }
  if (ao < 1.0) {
    lit = (albedo_sun * sunlit + albedo * frame.night.rgb) * ao + albedo * point * (0.5 + 0.5 * ao);
  }

  // A restrained gloss of the material.
  let spec_n = normalize(relief_n + eye * max(0.08 - dot(relief_n, eye), 0.0));
  let nv = max(dot(spec_n, eye), 0.001);
  if (perspective_camera() && solvane * g.mat_k > 0.0 && g.depth <= 0.5) {
    let h = normalize(eye + l);
    let rough = clamp(g.roughness + 0.25 * (1.0 - g.kept) + 0.1 * abs(g.detail.x), 0.26, 1.0);
    let exponent = mix(72.0, 5.0, rough * rough);
    let f0 = mix(vec3<f32>(0.025), clamp(albedo, vec3<f32>(0.05), vec3<f32>(0.55)), g.metal);
    let kg = rough * rough / 2.0;
    let g1 = nv / (nv * (1.0 - kg) + kg);
    let f_rough = f0 + (max(vec3<f32>(1.0 - rough), f0) - f0) * pow(1.0 - nv, 5.0);
    let nvp = max(dot(n, eye), 0.001);
    let f_plain = (f0 + (1.0 - f0) * pow(1.0 - nvp, 5.0)) * nvp / (nvp * (1.0 - kg) + kg);
    let env_f = mix(f_plain, f_rough * g1, saturate(g.metal / 0.8));
    let environment = wet_sky(reflect(-eye, spec_n));
    let lobe = pow(saturate(dot(spec_n, h)), exponent) * (exponent + 2.0) / 30.0 * saturate(dot(spec_n, l)) * g1;
    let sheen = env_f * environment * ao * (0.08 + 0.22 * g.metal + 0.08 * g.ice) +
                f_rough * frame.sun_color.rgb * frame.sun_dir.w * shadow * lobe * (1.0 - 0.5 * rough);
    lit = lit * (1.0 - 0.08 * g.metal * g.mat_k) + sheen * solvane * g.mat_k;
  }

  // Ore glints.
  if (g.ore_k > 0.0) {
    let glints = ore_glints(xz, eye, l, footprint, t, g.ore_k);
    let sheen = (0.04 + 0.5 * pow(1.0 - saturate(dot(spec_n, eye)), 5.0)) * g.ore_k * 0.35;
    lit = lit + frame.sun_color.rgb * frame.sun_dir.w * shadow * vec3<f32>(0.9, 0.95, 1.0) * glints +
          wet_sky(reflect(-eye, spec_n)) * sheen * ao;
  }

  // Awash beyond the map.
  var puddle = g.puddle;
  var awash = 0.0;
  if (water_on && !lava && g.beyond > 0.0) {
    let standing = smoothstep(0.5, 2.0, g.water_depth) * (1.0 - smoothstep(-0.25, 0.25, g.depth));
    let flats = smoothstep(-0.5, 0.0, -g.water_depth) * smoothstep(0.0, 0.25, g.depth) *
                (1.0 - smoothstep(0.02, 0.06, eye.y)) * (1.0 - g.far);
    awash = max(standing, flats);
    puddle = max(puddle, awash);
  }

  // Wet gleam.
  let gleam = max(max(g.wet, 0.3 * g.shore_wet), awash);
  if (gleam > 0.0) {
    let rip = rain_ripples(xz, t, frame.rain.y, footprint);
    let alpha2 = 0.00125 + rain_roughness(frame.rain.y, footprint) * puddle;
    let sharpness = 0.5 / alpha2;
    let film = normalize(mix(spec_n, n, 0.75 * smoothstep(0.0, 0.6, gleam)));
    let nn = normalize(mix(film, normalize(vec3<f32>(-rip.x, 1.0, -rip.y)), puddle));
    let r = reflect(-eye, nn);
    let f0 = mix(0.02, 0.05, puddle);
    let wet_rough = mix(0.55, 0.0, puddle);
    let kg = wet_rough * wet_rough / 2.0;
    let masking = nv / (nv * (1.0 - kg) + kg);
    let fres = (f0 + (max(1.0 - wet_rough, f0) - f0) * pow(1.0 - nv, 5.0)) * masking;
    let gloss = mix(0.45 * gleam, 1.0, puddle);
    let glint = frame.sun_color.rgb * frame.sun_dir.w * pow(saturate(dot(r, l)), sharpness) * 5.0 * (sharpness + 1.0) / 401.0 *
                shadow * puddle * (1.0 - 0.85 * frame.rain.y);
    let mirrored = point_lights_eval(in.world, nn, eye, mix(30.0, min(400.0, 2.0 / alpha2), puddle)).specular *
                   mix(0.6, 3.0, puddle) * gleam;
    let traced = rt_reflection(in.clip + vec4<f32>(rip * 6.0 * puddle, 0.0, 0.0));
    let sky = mix(wet_sky(r), traced.rgb, traced.a * mix(0.2, 1.0, puddle));
    lit = mix(lit, sky, saturate(fres * gloss)) + glint + mirrored;
  }

  // Foam.
  if (g.foam.x > 0.0) {
    lit = mix(lit, foam_color(shadow, point, g.foam.y) * mix(1.0, ao, 0.8), g.foam.x);
  }

  // Lava's glow on the rock round it.
  if (water_on && lava && frame.shore_land.a > 0.0 && g.depth > -80.0 && g.depth < 1.0) {
    var near = painted_water(art_sample(g.px, 5.5, 0.0));
    var around = painted_water(art_sample(g.px, 7.0, 0.0));
    if (FAR_LAND && g.beyond > 0.0) {
      let w = beyond_wet_from(beyond_ground_from(g.at, xz, g.beyond, g.far, false).y, xz, g.beyond);
      let k = beyond_coast_mix(g.beyond);
      near = mix(near, smoothstep(0.2, 0.6, w), k);
      around = mix(around, w, k);
    }
    lit = lit + albedo * lava_glow(near, around * smoothstep(-80.0, -24.0, g.depth), t) * (1.0 - g.dry_melt);
  }

  // The lava's melt layer over a dry bank.
  let melt = g.dry_melt * (1.0 - g.wall);
  if (melt > 0.0) {
    let on = xz + eye.xz * g.depth / max(eye.y, 0.05);
    let at = vec3<f32>(on.x, frame.world.y, on.y);
    let rim = lava_rim(in.art_px, f.dwx.xz - vec2<f32>(0.0, 0.5 * f.dwx.y), f.dwy.xz - vec2<f32>(0.0, 0.5 * f.dwy.y));
    let layer = lava_layer(at, shore_distance(at.xz), melt, rim * (1.0 - g.wall), shadow, footprint, t);
    lit = lit * (1.0 - layer.a) + layer.rgb;
  }

  // The map overlay.
  if (frame.detail.z > 0.5) {
    if (g.beyond <= 0.0) {
      lit = map_overlay_color(lit, in.world, footprint, fw);
    } else {
      lit = mix(lit, vec3<f32>(0.4 * luminance(lit)), 0.75);
    }
  }

  // The classic view's edge fades out.
  if (!beyond_on()) {
    lit = mix(frame.fog.rgb * 0.08, lit, art_edge_fade(in.art_px));
  }

  // Fog.
  if (FAR_LAND && in.beyond > 0.0) {
    return mix(fog_of_war(lit, in.world), fog_color_at(in.world), beyond_fog(in.world, in.beyond));
  }
  return apply_fog(lit, in.world);
}

@fragment
fn fs_main(in: VsOut) -> @location(0) vec4<f32> {
  let f = art_filter(in.art_px, in.world);
  let fw = fwidth(in.world.y);
  return vec4<f32>(ground_color(in, f, false, fw), 1.0);
}

@fragment
fn fs_reflection(in: VsOut) -> @location(0) vec4<f32> {
  let f = art_filter(in.art_px, in.world);
  let fw = fwidth(in.world.y);
  if (!seen_in_water(in.world)) {
    discard;
  }
  return vec4<f32>(ground_color(in, f, true, fw), 1.0);
}
