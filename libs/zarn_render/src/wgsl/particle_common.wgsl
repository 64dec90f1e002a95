// Shared particle declarations: the particle record, the frame's particle parameters, the kind and
// flag constants and the functions the simulation, the sort and the drawing share. No bindings.

// One particle (64 bytes). data: x the birth and death diameters (two f16), y gravity and drag (two
// f16), z colour and opacity (four unorm bytes), w kind (bits 0-3), flags (4-7), seed (8-15) and
// brightness (f16 in 16-31). look: x the end colour (four unorm bytes), y LOOK_END_COLOR or 0.
struct Particle {
  pos: vec3<f32>,
  age: f32,
  vel: vec3<f32>,
  life: f32,
  data: vec4<u32>,
  look: vec4<u32>,
}

// The frame's parameters. step: time step, clock, liquid height (-1000000 without), ground fade
// height. counts: capacity, particles to emit, bursts, seed. state: x the simulated list. wind: xy
// the wind along world x and z, z reduce flashes.
struct ParticleParams {
  step: vec4<f32>,
  counts: vec4<u32>,
  state: vec4<u32>,
  wind: vec4<f32>,
}

const KIND_SPARK: u32 = 0u;
const KIND_EMBER: u32 = 1u;
const KIND_GLOW: u32 = 2u;
const KIND_FIRE: u32 = 3u;
const KIND_DUST: u32 = 4u;
const KIND_SMOKE: u32 = 5u;
const KIND_DIRT: u32 = 6u;
const KIND_SPRAY: u32 = 7u;
const KIND_FIREBALL: u32 = 8u;
const KIND_RAIN: u32 = 9u;

// Particle flags (data.w bits 4-7).
const FLAG_COLLIDE: u32 = 1u;
const FLAG_RESTING: u32 = 2u;
const FLAG_COLD: u32 = 4u;
const FLAG_SPECK: u32 = 8u;
// Burst flags (info.z >> 8).
const EMIT_GROUND_COLOR: u32 = 2u;
const EMIT_END_COLOR: u32 = 16u;
const LOOK_END_COLOR: u32 = 1u;

fn particle_kind(p: Particle) -> u32 {
  return p.data.w & 15u;
}

fn particle_flags(p: Particle) -> u32 {
  return (p.data.w >> 4u) & 15u;
}

fn particle_seed(p: Particle) -> u32 {
  return (p.data.w >> 8u) & 255u;
}

fn particle_brightness(p: Particle) -> f32 {
  return unpack2x16float(p.data.w >> 16u).x;
}

// The colour and opacity at life share t, the end colour mixed in when the particle has one.
fn particle_tint(p: Particle, t: f32) -> vec4<f32> {
  var c = unpack4x8unorm(p.data.z);
  if ((p.look.y & LOOK_END_COLOR) != 0u) {
    c = vec4<f32>(mix(c.rgb, unpack4x8unorm(p.look.x).rgb, t), c.a);
  }
  return c;
}

fn kind_additive(kind: u32) -> bool {
  return kind <= KIND_FIRE || kind == KIND_FIREBALL || kind == KIND_RAIN;
}

// A fixed random number in 0..1 of a particle's seed and a salt.
fn particle_random(seed: u32, salt: u32) -> f32 {
  var h = ((seed + 1u) * 0x9E3779B1u) ^ (salt * 0x85EBCA77u);
  h = h ^ (h >> 15u);
  h = h * 0x2C1B3C6Du;
  h = h ^ (h >> 12u);
  return f32(h & 0xFFFFu) / 65535.0;
}
