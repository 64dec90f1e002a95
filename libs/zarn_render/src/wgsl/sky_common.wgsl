// The sky model shared by the sky pass and the water's reflections: the clear sky's gradient
// (`sky_gradient`, space's backdrop in space), the sun's or at night the moon's disc and the
// drifting cloud layer on its curved shell. Needs common.wgsl, noise.wgsl and clouds.wgsl.

// The cloud shell's height above the eye and the planet's radius under it (world units).
const SKY_CLOUD_HEIGHT: f32 = 5000.0;
const SKY_PLANET_RADIUS: f32 = 120000.0;
// Distance over which the clouds sink into the haze.
const SKY_CLOUD_HAZE: f32 = 70000.0;
const SKY_DISC_GAIN: f32 = 14.0;
const SKY_MOON_COLOUR = vec3<f32>(1.0, 0.97, 0.9);
// Space: below this steepness (-ray.y) the view meets the planet.
const SPACE_PLANET_EDGE: f32 = 0.62;

fn sky_in_space() -> bool {
  return frame.liquid.y > 0.5;
}

// Three octaves of value noise over a direction, 0..1.
fn space_veil(ray: vec3<f32>, scale: f32, shift: vec2<f32>) -> f32 {
  let p = (ray.xz + ray.y * vec2<f32>(0.71, -0.43)) * scale + shift;
  return (4.0 * gust_noise(p) + 2.0 * gust_noise(p * 2.03 + 17.1) + gust_noise(p * 4.11 - 5.3)) / 7.0;
}

// Space's backdrop: near black, a galaxy band round a great circle, two nebula veils and a planet
// filling the view below, lit on the side of the sun, banded, with a thin bright rim.
fn space_backdrop(ray: vec3<f32>) -> vec3<f32> {
  var colour = vec3<f32>(0.002, 0.002, 0.004);
  let pole = normalize(vec3<f32>(0.35, 0.55, 0.76));
  let across = dot(ray, pole) / 0.22;
  let band = exp(-across * across);
  let core = saturate(0.5 + 0.5 * dot(ray, normalize(vec3<f32>(-0.6, 0.3, 0.5))));
  colour = colour + vec3<f32>(0.05, 0.045, 0.04) * band * (0.25 + 0.75 * core * core) *
                        (0.6 + 0.8 * space_veil(ray, 9.0, vec2<f32>(2.0, 5.0)));
  let violet = smoothstep(0.45, 0.8, space_veil(ray, 2.5, vec2<f32>(11.0, 3.0)));
  let teal = smoothstep(0.5, 0.85, space_veil(ray, 3.1, vec2<f32>(-7.0, 13.0)));
  colour = colour + vec3<f32>(0.045, 0.012, 0.06) * violet + vec3<f32>(0.008, 0.035, 0.04) * teal;
  let down = -ray.y;
  if (down > SPACE_PLANET_EDGE) {
    // A unit-distance sphere straight below whose edge is seen at that steepness.
    let radius = sqrt(1.0 - SPACE_PLANET_EDGE * SPACE_PLANET_EDGE);
    let centre = vec3<f32>(0.0, -1.0, 0.0);
    let b = down;
    let t = b - sqrt(max(b * b - (1.0 - radius * radius), 0.0));
    let n = normalize(ray * t - centre);
    let light = saturate(dot(n, normalize(frame.celestial.xyz)) * 0.9 + 0.1);
    let bands = 0.5 + 0.5 * sin(n.z * 22.0 + 3.0 * gust_noise(n.xz * 6.0));
    let ground = mix(vec3<f32>(0.16, 0.1, 0.06), vec3<f32>(0.42, 0.33, 0.22), bands);
    let rim = vec3<f32>(0.1, 0.16, 0.26) * exp(-(down - SPACE_PLANET_EDGE) * 60.0);
    colour = ground * light * 0.5 + rim;
  }
  return colour;
}

// The clear sky along `ray` without clouds: the haze rising to the zenith colour with the sun's and
// the dusk's glows (below the horizon the haze goes on); in space the backdrop and the sun's glow.
fn sky_gradient(ray: vec3<f32>) -> vec3<f32> {
  if (sky_in_space()) {
    return space_backdrop(ray) + sun_glow(ray);
  }
  let up = 1.0 - exp(-4.0 * max(ray.y, 0.0));
  return mix(frame.fog.rgb, frame.sky_zenith.rgb, up) + sun_glow(ray) + dusk_glow(ray);
}

// The disc of the light in force along `ray` (`pixel` radians across a pixel): limb-darkened,
// sinking into the horizon; at night the moon, pale with grey seas. None once the whole disc is
// below the horizon.
fn sky_disc(ray: vec3<f32>, pixel: f32) -> vec3<f32> {
  let r = frame.sky.x;
  let sun = frame.sun_dir.xyz;
  if (r <= 0.0 || dot(ray, sun) <= 0.0 || sun.y < -r) {
    return vec3<f32>(0.0);
  }
  let a = length(cross(ray, sun));
  let edge = max(pixel, 0.02 * r);
  let inside = 1.0 - smoothstep(r - edge, r + edge, a);
  if (inside <= 0.0) {
    return vec3<f32>(0.0);
  }
  let q = saturate(a / r);
  let limb = 0.55 + 0.45 * sqrt(1.0 - q * q);
  let sinking = smoothstep(-r, r, ray.y);
  var colour = frame.sun_color.rgb;
  let darkness = frame.night.a;
  if (darkness > 0.0) {
    let side = select(vec3<f32>(1.0, 0.0, 0.0), normalize(cross(vec3<f32>(0.0, 1.0, 0.0), sun)), abs(sun.y) < 0.999);
    let up = cross(sun, side);
    let local = vec2<f32>(dot(ray, side), dot(ray, up)) / r;
    let seas = 0.78 + 0.22 * smoothstep(-0.2, 0.4, noise(local * 2.3 + vec2<f32>(3.1, 1.7)));
    colour = mix(colour, SKY_MOON_COLOUR * seas, darkness);
  }
  return colour * frame.sun_dir.w * SKY_DISC_GAIN * inside * limb * sinking;
}

// Where `ray` from the eye meets the cloud shell: xy the drifting point of the cloud field, z the
// distance along the ray.
fn sky_cloud_layer(ray: vec3<f32>) -> vec3<f32> {
  let s = max(ray.y, 0.0);
  let r = SKY_PLANET_RADIUS;
  let h = SKY_CLOUD_HEIGHT;
  let distance_along = -r * s + sqrt(r * r * s * s + h * (2.0 * r + h));
  let plane = frame.camera_pos.xz + ray.xz * distance_along;
  return vec3<f32>(cloud_field_point(plane, frame.sky.y * frame.world.x, frame.ground_beyond.zw), distance_along);
}

// The clouds along `ray` at the layer point `layer` (from sky_cloud_layer), `footprint` world units
// per pixel there: rgb their colour, a their coverage (0 without cloud cover or below the horizon).
fn sky_clouds(ray: vec3<f32>, layer: vec3<f32>, footprint: f32) -> vec4<f32> {
  let cover = frame.sky_zenith.a;
  if (cover <= 0.0 || ray.y <= 0.0) {
    return vec4<f32>(0.0);
  }
  let density = cloud_density(layer.xy, footprint, CLOUD_OCTAVES);
  let coverage = cloud_coverage(density, cover) * smoothstep(0.0, 0.1, ray.y) *
                 (1.0 - 0.4 * smoothstep(0.6, 1.0, ray.y));
  if (coverage < 0.002) {
    return vec4<f32>(0.0);
  }
  let sun = frame.sun_dir.xyz;
  let toward = sun.xz / max(length(sun.xz), 0.0001);
  let towards = cloud_density(layer.xy + toward * 0.08 * CLOUD_FEATURE, footprint, 2u);
  let lit = saturate(0.6 - (towards - density) * 2.2);
  let thickness = saturate((density - cloud_threshold(cover)) * 1.8);
  let skylight = mix(frame.fog.rgb, frame.sky_zenith.rgb, 0.4);
  let sunlight = frame.sun_color.rgb * frame.sun_dir.w * saturate(sun.y * 2.5 + 0.1);
  var colour = skylight * mix(0.95, 0.55, thickness) + sunlight * (0.22 + 0.62 * lit);
  colour = colour + frame.sun_color.rgb * frame.sun_dir.w * pow(saturate(dot(ray, sun)), 10.0) * (1.0 - thickness) * 1.2;
  colour = mix(colour, haze_color(ray), 1.0 - exp(-layer.z / SKY_CLOUD_HAZE));
  return vec4<f32>(colour, coverage);
}
