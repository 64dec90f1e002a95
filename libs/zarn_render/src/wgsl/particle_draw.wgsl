// Drawing the particles: four vertices a particle pulled from the particle list (no instancing), a
// camera-facing quad shaped by its kind (streaks, droplets, billows, clods, glows, fireballs, rain).
// Light, fog of war, haze and the height above the ground are worked out per vertex; the fragments
// only shape and blend. Follows common.wgsl, the ray-tracing text, noise.wgsl and
// particle_common.wgsl; group 0 is the frame.

@group(1) @binding(0) var<uniform> params: ParticleParams;
@group(1) @binding(1) var<storage, read> particles: array<Particle>;
@group(1) @binding(2) var billows: texture_2d<f32>;
@group(1) @binding(3) var billow_sampler: sampler;
@group(1) @binding(4) var<storage, read> draw_order: array<u32>;
@group(1) @binding(5) var<storage, read> draw_counts: array<u32, 16>;

const STREAK_SECONDS: f32 = 0.07;
const STREAK_MAX: f32 = 40.0;
const DROPLET_SECONDS: f32 = 0.045;
const CLOD_SECONDS: f32 = 0.02;
const RAIN_LONGEST_PIXELS: f32 = 56.0;
const RAIN_WIDEST_PIXELS: f32 = 1.4;
const RAIN_NEAR: vec2<f32> = vec2<f32>(24.0, 80.0);
const MIN_PIXELS: f32 = 1.75;
const SPECK_SHARE: f32 = 0.0042;
const SOOT: vec3<f32> = vec3<f32>(0.12, 0.11, 0.1);

const LOOK_GLOW: f32 = 0.0;
const LOOK_STREAK: f32 = 1.0;
const LOOK_BILLOW: f32 = 2.0;
const LOOK_CLOD: f32 = 3.0;
const LOOK_DROPLET: f32 = 4.0;
const LOOK_FIREBALL: f32 = 5.0;
const LOOK_RAIN: f32 = 6.0;

struct ParticleOut {
  @builtin(position) clip: vec4<f32>,
  @location(0) uv: vec2<f32>,
  @location(1) color: vec4<f32>,
  @location(2) haze: vec3<f32>,
  @location(3) above: f32,
  @location(4) @interpolate(flat) look: vec4<f32>,
  @location(5) world: vec3<f32>,
  @location(6) soot: vec3<f32>,
}

fn incandescence(heat: f32) -> vec3<f32> {
  let h = clamp(heat, 0.0, 1.0) * 4.0;
  let white = vec3<f32>(1.0, 0.9, 0.72) * 2.0;
  let yellow = vec3<f32>(1.0, 0.62, 0.16) * 1.4;
  let orange = vec3<f32>(1.0, 0.3, 0.04);
  let red = vec3<f32>(0.62, 0.05, 0.01) * 0.6;
  if (h > 3.0) {
    return mix(yellow, white, h - 3.0);
  }
  if (h > 2.0) {
    return mix(orange, yellow, h - 2.0);
  }
  if (h > 1.0) {
    return mix(red, orange, h - 1.0);
  }
  return red * h;
}

fn size_variation(kind: u32, seed: u32) -> f32 {
  let r = particle_random(seed, 1u);
  switch (kind) {
    case 6u: { return mix(0.35, 1.45, r * r); }
    case 0u, 7u: { return mix(0.5, 1.3, r); }
    case 1u: { return mix(0.6, 1.4, r); }
    case 2u: { return 1.0; }
    default: { return mix(0.85, 1.15, r); }
  }
}

// The light falling on a billow: sky, sun, point lights and lava.
fn billow_light(world: vec3<f32>) -> vec3<f32> {
  return frame.ambient.rgb * 0.8 + frame.sun_color.rgb * frame.sun_dir.w * 0.45 * cloud_light(world) +
         point_lighting_omni(world) * 0.6 + lava_light(world) * 0.6;
}

fn hidden() -> ParticleOut {
  var out: ParticleOut;
  out.clip = vec4<f32>(0.0, 0.0, -1.0, 1.0);
  return out;
}

fn particle_vertex(p: Particle, corner_index: u32) -> ParticleOut {
  let clip_centre = frame.view_proj * vec4<f32>(p.pos, 1.0);
  if (!(p.age >= 0.0) || clip_centre.w <= 0.001) {
    return hidden();
  }
  var corner = vec2<f32>(-1.0, -1.0);
  if ((corner_index & 1u) != 0u) {
    corner.x = 1.0;
  }
  if ((corner_index & 2u) != 0u) {
    corner.y = 1.0;
  }
  let kind = particle_kind(p);
  let flags = particle_flags(p);
  let seed = particle_seed(p);
  let brightness = particle_brightness(p);
  let perspective = perspective_camera();

  // 2. Size and tint.
  let t = clamp(p.age / max(p.life, 0.000001), 0.0, 1.0);
  var growth = t;
  if (kind == KIND_FIREBALL) {
    growth = 1.0 - pow(1.0 - t, 2.2);
  }
  let diameters = unpack2x16float(p.data.x);
  var size = max(mix(diameters.x, diameters.y, growth), 0.01) * size_variation(kind, seed);
  let tint = particle_tint(p, t);
  let eye = view_dir(p.pos);

  // 3. Basis and pixels per world unit.
  let right = normalize(frame.billboard_right.xyz);
  var up = frame.billboard_up.xyz;
  if (perspective) {
    up = normalize(up);
  }
  let clip_right = frame.view_proj * vec4<f32>(p.pos + right, 1.0);
  let step_px = (clip_right.xy / clip_right.w - clip_centre.xy / clip_centre.w) * frame.screen.xy;
  let ppu = max(0.5 * length(step_px), 0.000001);

  // 4. Too thin to draw, rain width, specks.
  var fade = 1.0;
  var thinnest = MIN_PIXELS;
  if (kind == KIND_RAIN) {
    thinnest = 1.0;
  }
  if (size * ppu < thinnest) {
    let k = size * ppu / thinnest;
    fade = k * k;
    size = thinnest / ppu;
  } else if (kind == KIND_RAIN) {
    size = min(size, RAIN_WIDEST_PIXELS / ppu);
  } else if ((flags & FLAG_SPECK) != 0u) {
    let widest = max(SPECK_SHARE * frame.screen.y, thinnest);
    let k = widest / (size * ppu);
    if (k < 1.0) {
      size = widest / ppu;
      fade = 0.6 + 0.4 * k;
    }
  }

  // 5. Streaks, droplets, clods and rain.
  var across = right;
  var along = up;
  var half = vec2<f32>(0.5 * size, 0.5 * size);
  var centre = p.pos;
  var look = LOOK_GLOW;
  var streak = false;
  var seconds = 0.0;
  var longest = 0.0;
  if (kind == KIND_SPARK) {
    streak = true;
    look = LOOK_STREAK;
    seconds = STREAK_SECONDS;
    longest = STREAK_MAX;
  } else if (kind == KIND_SPRAY) {
    streak = true;
    look = LOOK_DROPLET;
    seconds = DROPLET_SECONDS;
    longest = 14.0;
    half.x = half.x * 0.6;
  } else if (kind == KIND_DIRT) {
    streak = true;
    look = LOOK_CLOD;
    seconds = CLOD_SECONDS;
    longest = 2.0 * size;
  } else if (kind == KIND_RAIN) {
    streak = true;
    look = LOOK_RAIN;
    seconds = DROPLET_SECONDS;
    longest = RAIN_LONGEST_PIXELS / ppu;
    if (perspective) {
      fade = fade * smoothstep(RAIN_NEAR.x, RAIN_NEAR.y, distance(p.pos, frame.camera_pos.xyz));
    }
  }
  if (streak) {
    let v = p.vel - eye * dot(p.vel, eye);
    let speed = length(v);
    let len = min(speed * seconds, longest);
    if (kind == KIND_RAIN) {
      fade = fade * smoothstep(1.0, 5.0, len / size);
    }
    if (speed > 0.001) {
      along = v / speed;
      across = normalize(cross(along, eye));
    }
    half.y = half.y + 0.5 * len;
    centre = centre - along * 0.5 * len;
    fade = fade * mix(1.0, size / (size + len), 0.5);
  }

  // 6. Billows.
  let resting = (flags & FLAG_RESTING) != 0u;
  let billow = kind == KIND_FIRE || kind == KIND_DUST || kind == KIND_SMOKE || kind == KIND_FIREBALL ||
               (kind == KIND_DIRT && length(p.vel) < 1.0);
  if (billow) {
    if (kind == KIND_FIREBALL) {
      look = LOOK_FIREBALL;
    } else if (!(kind == KIND_DIRT && resting)) {
      look = LOOK_BILLOW;
    }
    across = right;
    along = up;
    half = vec2<f32>(0.5 * size, 0.5 * size);
    centre = p.pos;
    if (kind == KIND_DUST || kind == KIND_SMOKE) {
      centre.y = centre.y + 0.35 * size;
    }
    var spin = select(-0.3, 0.3, (seed & 1u) == 0u);
    if (kind == KIND_FIREBALL) {
      spin = spin * 0.25;
    }
    let angle = f32(seed) * 0.0246 + p.age * spin;
    let c = cos(angle);
    let s = sin(angle);
    across = right * c + up * s;
    along = up * c - right * s;
  }

  // 7. The corner, at the depth of its head nudged towards the eye.
  let world = centre + across * corner.x * half.x + along * corner.y * half.y;
  var clip = frame.view_proj * vec4<f32>(world, 1.0);
  var head = centre;
  if (streak && !billow) {
    head = p.pos;
  }
  let nudged = frame.view_proj * vec4<f32>(head + eye * min(0.6 * size, 6.0), 1.0);
  clip.z = nudged.z / nudged.w * clip.w;

  // 8. Colour by kind.
  let seen = los_light(world);
  let hazed = fog_factor(world);
  var color = vec4<f32>(0.0);
  var haze = vec3<f32>(0.0);
  var soot = vec3<f32>(0.0);
  var fade_height = 0.0;
  var light = vec3<f32>(0.0);
  let cold = (flags & FLAG_COLD) != 0u;
  switch (kind) {
    case 0u: {
      if (cold) {
        let c = mix(vec3<f32>(1.0), tint.rgb, smoothstep(0.0, 0.25, t));
        light = c * brightness * (1.0 - t) * (1.0 - smoothstep(0.85, 1.0, t));
      } else {
        let heat = (0.8 - 0.7 * pow(t, 0.8)) * mix(0.82, 1.08, particle_random(seed, 2u)) +
                   0.2 * max(1.0 - 12.0 * t, 0.0);
        light = incandescence(heat) * tint.rgb * brightness * (1.0 - smoothstep(0.85, 1.0, t));
      }
    }
    case 1u: {
      let flicker = 0.72 + 0.28 * sin(params.step.y * (6.0 + f32(seed & 7u)) + f32(seed));
      let heat = (0.62 - 0.5 * t) * flicker;
      light = incandescence(heat) * tint.rgb * brightness * smoothstep(0.0, 0.05, t);
    }
    case 2u: {
      light = tint.rgb * brightness * (1.0 - t) * (1.0 - t);
      fade_height = 0.5 * size;
    }
    case 3u: {
      light = incandescence(0.68 - 0.45 * t) * tint.rgb * brightness * smoothstep(0.0, 0.08, t) * (1.0 - t);
      fade_height = 0.5 * size;
    }
    case 9u: {
      let sky = mix(frame.fog.rgb, frame.ambient.rgb * 1.5, 0.5) * mix(0.55, 1.3, particle_random(seed, 4u));
      light = sky * tint.rgb * brightness * (1.0 - smoothstep(0.85, 1.0, t));
    }
    case 8u: {
      color = vec4<f32>(tint.rgb * brightness * seen * (1.0 - hazed), fade);
      soot = SOOT * billow_light(world) * seen * (1.0 - hazed);
      haze = fog_color_at(world) * hazed;
      fade_height = 0.35 * size;
    }
    default: {
      var lit = billow_light(world);
      var albedo = tint.rgb;
      var a = tint.a;
      if (kind == KIND_DUST || kind == KIND_SMOKE) {
        a = tint.a * smoothstep(0.0, 0.1, t) * pow(1.0 - t, 1.3);
        fade_height = max(params.step.w, 0.0);
      } else if (kind == KIND_DIRT) {
        albedo = albedo * mix(0.72, 1.15, particle_random(seed, 3u));
        a = tint.a * (1.0 - smoothstep(0.7, 1.0, t));
      } else {
        a = tint.a * (1.0 - t);
        lit = lit * 1.15 + 0.08;
      }
      color = vec4<f32>(albedo * lit * seen * (1.0 - hazed), a * fade);
      haze = fog_color_at(world) * hazed;
    }
  }
  if (kind_additive(kind) && kind != KIND_FIREBALL) {
    color = vec4<f32>(light * fade * seen * (1.0 - hazed), 0.0);
    if (kind == KIND_FIRE && perspective) {
      color.a = 0.75 * smoothstep(0.0, 0.08, t) * (1.0 - t) * fade * (1.0 - hazed);
    }
  }

  // 10. Height above the ground and the look.
  var out: ParticleOut;
  out.clip = clip;
  out.uv = corner;
  out.color = color;
  out.haze = haze;
  out.above = 0.0;
  if (fade_height > 0.0) {
    out.above = world.y - ground_height(world.xz);
  }
  var shape = f32(seed & 3u);
  if (kind == KIND_FIREBALL) {
    shape = f32(seed);
  }
  out.look = vec4<f32>(look, shape, fade_height, t);
  out.world = world;
  out.soot = soot;
  return out;
}

@vertex
fn vs_particle_additive(@builtin(vertex_index) v: u32) -> ParticleOut {
  var slot = v >> 2u;
  if (draw_counts[5] > 0u) {
    slot = draw_order[slot];
  }
  return particle_vertex(particles[slot], v & 3u);
}

@vertex
fn vs_particle_alpha(@builtin(vertex_index) v: u32) -> ParticleOut {
  let slot = draw_order[params.counts.x - 1u - (v >> 2u)];
  return particle_vertex(particles[slot], v & 3u);
}

// ---- Fireballs ----

const FIREBALL_TURN: mat2x2<f32> = mat2x2<f32>(0.8, -0.6, 0.6, 0.8);

fn fireball_fbm(start: vec2<f32>, octaves: u32) -> f32 {
  var q = start;
  var amplitude = 0.5;
  var sum = 0.0;
  for (var k = 0u; k < octaves; k = k + 1u) {
    sum = sum + amplitude * noise(q);
    q = FIREBALL_TURN * q * 2.03 + vec2<f32>(1.7, 9.2);
    amplitude = amplitude * 0.5;
  }
  return sum;
}

fn fireball_turbulence(start: vec2<f32>, octaves: u32) -> f32 {
  var q = start;
  var amplitude = 0.5;
  var sum = 0.0;
  for (var k = 0u; k < octaves; k = k + 1u) {
    sum = sum + amplitude * 2.0 * abs(noise(q));
    q = FIREBALL_TURN * q * 2.03 + vec2<f32>(1.7, 9.2);
    amplitude = amplitude * 0.5;
  }
  return sum;
}

fn fire_ramp(heat: f32) -> vec3<f32> {
  let h = clamp(heat, 0.0, 1.0);
  let dark = vec3<f32>(0.15, 0.018, 0.003);
  let orange = vec3<f32>(1.05, 0.24, 0.02);
  let amber = vec3<f32>(1.35, 0.6, 0.08);
  let pale = vec3<f32>(1.7, 1.2, 0.5);
  if (h < 0.2) {
    return dark * h / 0.2;
  }
  if (h < 0.45) {
    return mix(dark, orange, (h - 0.2) / 0.25);
  }
  if (h < 0.7) {
    return mix(orange, amber, (h - 0.45) / 0.25);
  }
  return mix(amber, pale, (h - 0.7) / 0.3);
}

// A fireball's look at quad point uv: rgb its glow, w its gas (how much shows); the soot share in
// the second value.
struct FireballLook {
  glow: vec3<f32>,
  gas: f32,
  soot: f32,
}

fn fireball_look(uv: vec2<f32>, seed: f32, t: f32, pixels: f32) -> FireballLook {
  var look = FireballLook(vec3<f32>(0.0), 0.0, 0.0);
  let r = length(uv);
  let q = uv * 1.3 + vec2<f32>(seed * 1.731, seed * 0.917);
  let lobes = fireball_fbm(q * 1.1 + vec2<f32>(0.25 * t, -0.35 * t), 3u);
  let reach = 0.6 + 0.3 * sqrt(t);
  let d = r + lobes * (0.42 + 0.25 * t);
  let outline = 1.0 - smoothstep(reach - (0.12 + 0.2 * t), reach, d);
  if (outline <= 0.0) {
    return look;
  }
  let warp = vec2<f32>(noise(0.8 * q + vec2<f32>(0.0, 0.9 * t)), noise(0.8 * q + vec2<f32>(5.2, -0.6 * t)));
  let octaves = 3u + u32(floor(clamp(log2(pixels / 160.0), 0.0, 2.0)));
  let b = smoothstep(0.0, 1.0, clamp(fireball_turbulence(1.25 * q + 0.9 * warp + vec2<f32>(0.0, 1.2 * t), octaves),
                                     0.0, 1.0));
  let erode = smoothstep(0.55, 1.0, t) * 0.55;
  let body = outline * smoothstep(erode - 0.15, erode + 0.15, b + 0.15);
  let peak = 1.0 - smoothstep(0.0, 0.72, t);
  let hot = 1.0 - smoothstep(0.0, reach, d * (1.0 + 1.2 * t));
  let heat = body * (0.15 + peak) * (0.45 + 0.65 * hot) * (0.6 + 0.55 * b);
  look.glow = fire_ramp(heat);
  look.gas = body * (0.85 + 0.15 * b) * (1.0 - smoothstep(0.6, 1.0, t)) * mix(1.0, 0.75, t);
  look.soot = 1.0 - smoothstep(0.15, 0.45, heat);
  return look;
}

// ---- Fragments ----

fn ground_fade(in: ParticleOut) -> f32 {
  if (in.look.z <= 0.0) {
    return 1.0;
  }
  return smoothstep(0.0, in.look.z, in.above);
}

fn billow_uv(uv: vec2<f32>, shape: u32) -> vec2<f32> {
  return (uv * 0.5 + 0.5 + vec2<f32>(f32(shape & 1u), f32(shape >> 1u))) * 0.5;
}

// x the coverage of the quad point, y the billow density there.
fn coverage(in: ParticleOut) -> vec2<f32> {
  let look = in.look.x;
  let shape = u32(in.look.y) & 3u;
  let d2 = dot(in.uv, in.uv);
  // Derivatives in uniform control flow, for the billow and clod samples.
  let billow_at = billow_uv(in.uv, shape);
  let clod_at = billow_uv(in.uv * 0.92, shape);
  let billow = textureSampleGrad(billows, billow_sampler, billow_at, dpdx(billow_at), dpdy(billow_at)).r;
  let clod = textureSampleGrad(billows, billow_sampler, clod_at, dpdx(clod_at), dpdy(clod_at)).r;
  let clod_edge = max(fwidth(clod), 0.04);
  let g = clamp(1.0 - d2, 0.0, 1.0);
  if (look == LOOK_BILLOW) {
    return vec2<f32>(min(billow * billow * g * 1.3, 1.0), billow);
  }
  if (look == LOOK_CLOD) {
    return vec2<f32>(smoothstep(0.34 - clod_edge, 0.34 + clod_edge, clod * clamp(1.3 - d2, 0.0, 1.0)), clod);
  }
  if (look == LOOK_RAIN) {
    let a = in.uv.y * 0.5 + 0.5;
    return vec2<f32>(clamp(1.0 - in.uv.x * in.uv.x, 0.0, 1.0) * smoothstep(0.0, 0.4, a) *
                         (1.0 - smoothstep(0.75, 1.0, a)), 0.0);
  }
  if (look == LOOK_STREAK || look == LOOK_DROPLET) {
    return vec2<f32>(g * g * mix(0.35, 1.0, clamp(in.uv.y * 0.5 + 0.5, 0.0, 1.0)), 0.0);
  }
  return vec2<f32>(g * g, 0.0);
}

fn additive_colour(in: ParticleOut) -> vec4<f32> {
  let pixels = 2.0 / max(max(length(dpdx(in.uv)), length(dpdy(in.uv))), 0.000001);
  let cover = coverage(in);
  var out = vec4<f32>(0.0);
  if (in.look.x == LOOK_FIREBALL) {
    let fire = fireball_look(in.uv, in.look.y, in.look.w, pixels);
    let k = fire.gas * ground_fade(in) * in.color.a;
    out = vec4<f32>((fire.glow * in.color.rgb + fire.soot * in.soot + in.haze) * k, k);
  } else {
    let k = cover.x * ground_fade(in);
    out = in.color * k;
  }
  if (all(out <= vec4<f32>(0.0))) {
    discard;
  }
  if (params.wind.z > 0.5) {
    out = vec4<f32>(out.rgb * 0.2, out.a);
  }
  return out;
}

fn alpha_colour(in: ParticleOut) -> vec4<f32> {
  let cover = coverage(in);
  let a = in.color.a * cover.x * ground_fade(in);
  if (a <= 0.002) {
    discard;
  }
  var c = in.color.rgb;
  if (in.look.x == LOOK_BILLOW) {
    c = c * mix(1.15, 0.7, cover.y);
  } else if (in.look.x == LOOK_CLOD) {
    c = c * mix(0.62, 1.18, clamp((cover.y - 0.3) * 2.5, 0.0, 1.0));
  }
  return vec4<f32>((c + in.haze) * a, a);
}

@fragment
fn fs_particle_additive(in: ParticleOut) -> @location(0) vec4<f32> {
  return additive_colour(in);
}

@fragment
fn fs_particle_alpha(in: ParticleOut) -> @location(0) vec4<f32> {
  return alpha_colour(in);
}

@fragment
fn fs_particle_additive_reflection(in: ParticleOut) -> @location(0) vec4<f32> {
  let out = additive_colour(in);
  if (in.look.x == LOOK_RAIN || !seen_in_water(in.world)) {
    discard;
  }
  return out;
}

@fragment
fn fs_particle_alpha_reflection(in: ParticleOut) -> @location(0) vec4<f32> {
  let out = alpha_colour(in);
  if (!seen_in_water(in.world)) {
    discard;
  }
  return out;
}
