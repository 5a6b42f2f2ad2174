#include "tools/effectwriter/sampleeffects.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <utility>

#include "tools/effectwriter/effectwriter.h"
#include "tools/layoutsample/zipwriter.h"

namespace EffectWriter {
namespace {

using dav::math::Vector3;

constexpr int kImageSize = 16;

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// A 16 x 16 DXT1 image: a soft-edged disc of `colour` (RGB565) on clear.
std::string DiscImage(uint16_t colour) {
  std::string out = "DDS ";
  Put32(out, 124);
  Put32(out, 0x1007);  // caps, height, width, pixel format
  Put32(out, kImageSize);
  Put32(out, kImageSize);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 1);
  out.append(44, '\0');
  Put32(out, 32);
  Put32(out, 4);  // four-character code
  out += "DXT1";
  out.append(20, '\0');
  Put32(out, 0x1000);
  out.append(16, '\0');
  const float centre = (kImageSize - 1) / 2.0f;
  for (int by = 0; by < kImageSize; by += 4) {
    for (int bx = 0; bx < kImageSize; bx += 4) {
      // colour0 <= colour1: index 3 is transparent black.
      Put16(out, 0);
      Put16(out, colour);
      for (int y = by; y < by + 4; ++y) {
        uint8_t row = 0;
        for (int x = bx; x < bx + 4; ++x) {
          const float dx = x - centre, dy = y - centre;
          const float d2 = dx * dx + dy * dy;
          const uint8_t index = d2 < 16.0f ? 1 : d2 < 49.0f ? 2 : 3;
          row |= static_cast<uint8_t>(index << (2 * (x - bx)));
        }
        out.push_back(static_cast<char>(row));
      }
    }
  }
  return out;
}

fx::TextureLayer Layer(const std::string& name, int32_t animKind) {
  fx::TextureLayer layer;
  layer.m_texture_name = name;
  layer.m_address_mode = 1;  // clamp
  layer.m_filter = 1;
  layer.m_anim_kind = animKind;
  layer.m_frame_interval = 2;
  layer.m_grid_division = animKind == 1 ? 3 : 0;
  return layer;
}

fx::NodeCoreParameter Core(int32_t life, int32_t count, int32_t duration) {
  fx::NodeCoreParameter p;
  p.m_particle_life = life;
  p.m_finite = 1;
  p.m_emit_count = count;
  p.m_emit_duration = duration;
  p.m_repeat_count = 1;
  p.m_start_scale = {1.0f, 1.0f, 1.0f};
  p.m_uniform_scale = 1;
  p.m_color = {1.0f, 1.0f, 1.0f};
  p.m_alpha = 1.0f;
  p.m_blend_mode = 2;
  return p;
}

// Sparks thrown up from around the effect's place, with a sound cue.
NodeRecord Sparks() {
  NodeRecord sparks;
  sparks.kind = fx::NodeKind::kParticle;
  sparks.core = Core(20, 12, 4);
  sparks.core.m_user_data = "se=SA00010@2";
  sparks.core.m_position_mode = 1;
  sparks.core.m_start_velocity = {0.0f, 0.6f, 0.0f};
  sparks.core.m_velocity_random = {0.4f, 0.2f, 0.4f};
  sparks.core.m_emit_shape = 2;
  sparks.core.m_emit_size = {0.5f, 0.5f, 0.5f};
  sparks.core.m_velocity_along_shape = 1;
  sparks.core.m_alpha_mode = 1;
  sparks.core.m_alpha_curve = LinearCurve(1, {1.0f, 0, 0}, {-0.05f, 0, 0});
  sparks.core.m_texture_setting.m_layer_count = 1;
  sparks.core.m_texture_setting.m_layers.push_back(Layer("spark.dds", 0));
  sparks.parent = 0;
  return sparks;
}

// Sparks thrown up and falling back under gravity, and one flash quad
// where they start (beside them: a drawing node's children do not play),
// with a sound cue and a hit marker.
SampleEffect Spark(const char* rootData = "type=trigger hit=f6") {
  EffectStream s;
  s.records.push_back(RootRecord{30, rootData, 0, 0});
  s.records.push_back(Sparks());
  NodeRecord flash;
  flash.kind = fx::NodeKind::kQuad;
  flash.core = Core(6, 1, 0);
  flash.core.m_scale_mode = 2;
  flash.core.m_scale_curve = LinearCurve(3, {0.5f, 0.5f, 0.5f}, {0.2f, 0.2f, 0.2f});
  flash.core.m_texture_setting.m_layer_count = 1;
  flash.core.m_texture_setting.m_layers.push_back(Layer("flash.dds", 1));
  auto quad = std::make_shared<fx::QuadParameter>();
  quad->singleColour = 1;
  quad->halfSize = {1.0f, 1.0f};
  for (fx::ColourBlock& c : quad->colours) c.colour = {1.0f, 0.9f, 0.6f};
  flash.block = quad;
  flash.parent = 0;
  s.records.push_back(flash);
  auto gravity = std::make_shared<fx::GravityField>();
  gravity->strength = 0.02f;
  gravity->direction = {0.0f, -1.0f, 0.0f};
  s.records.push_back(ForceFieldRecord{gravity, 1});
  return {"data/effect/particle/spark.zip", Encode(s), {"flash.dds", "spark.dds"}, ""};
}

// A looping glow in the legacy layout: a quad node whose grid animation
// cross-fades (the legacy head word), and beside it a model node without
// its block.
SampleEffect Glow() {
  EffectStream s;
  s.legacy = true;
  s.records.push_back(RootRecord{0, "seloop=SA00020 type=always", 0, 1});
  NodeRecord glow;
  glow.kind = fx::NodeKind::kQuad;
  glow.core = Core(40, 2, 20);
  glow.core.m_loop = 1;
  glow.core.m_finite = 0;
  glow.core.m_texture_setting.m_layer_count = 1;
  glow.core.m_texture_setting.m_legacy_cross_fade = 4;
  glow.core.m_texture_setting.m_layers.push_back(Layer("glow.dds", 1));
  auto disc = std::make_shared<fx::QuadParameter>();
  disc->singleColour = 1;
  disc->halfSize = {1.5f, 1.5f};
  for (fx::ColourBlock& c : disc->colours) c.colour = {1.0f, 0.8f, 0.4f};
  glow.block = disc;
  glow.parent = 0;
  s.records.push_back(glow);
  NodeRecord model;
  model.kind = fx::NodeKind::kModel;
  model.core = Core(40, 1, 0);
  model.parent = 0;
  s.records.push_back(model);
  auto slow = std::make_shared<fx::DecelerationField>();
  slow->rate = 0.1f;
  s.records.push_back(ForceFieldRecord{slow, 1});
  return {"data/effect/particle/glow.zip", Encode(s), {"glow.dds"}, ""};
}

// A ribbon trail of two layers (the second one's alpha cuts the first)
// drawn toward a shared goal, and a stripe along the path the rising head
// leaves behind (a band facing the view through points dropped where the
// head was, curved between them).
SampleEffect Trail() {
  EffectStream s;
  s.records.push_back(RootRecord{45, "se=SA00030,SA00040@1-30e6 shock=2@10-20", 5, 0});
  NodeRecord head;
  head.kind = fx::NodeKind::kNull;
  head.core = Core(45, 1, 0);
  head.core.m_position_mode = 2;
  // Rising: the band's width lies across the view, along the screen's x.
  head.core.m_position_curve = LinearCurve(3, {0, 0, 0}, {0.05f, 0.2f, 0.0f});
  head.parent = 0;
  s.records.push_back(head);
  NodeRecord trail;
  trail.kind = fx::NodeKind::kRibbon;
  trail.core = Core(15, 30, 30);
  trail.core.m_position_inherit = 3;
  fx::TextureSetting& t = trail.core.m_texture_setting;
  t.m_combine_mode = 8;
  t.m_layer_count = 2;
  t.m_layers.push_back(Layer("trail.dds", 2));
  t.m_layers.back().m_scroll_u = 0.05f;
  t.m_layers.push_back(Layer("mask.dds", 0));
  auto ribbon = std::make_shared<fx::RibbonParameter>();
  ribbon->startColour.colour = {0.6f, 0.8f, 1.0f};
  ribbon->endColour.colour = {0.2f, 0.3f, 1.0f};
  ribbon->width = 0.3f;
  ribbon->subdivision = 8;
  ribbon->parentTangentScale = 1.0f;
  ribbon->particleTangentScale = 0.5f;
  trail.block = ribbon;
  trail.parent = 1;
  s.records.push_back(trail);
  NodeRecord path;
  path.kind = fx::NodeKind::kStripe;
  path.core = Core(12, 30, 30);
  path.core.m_position_inherit = 1;
  path.core.m_texture_setting.m_layer_count = 1;
  path.core.m_texture_setting.m_layers.push_back(Layer("trail.dds", 0));
  auto stripe = std::make_shared<fx::StripeParameter>();
  stripe->startColour.colour = {1.0f, 0.9f, 0.5f};
  stripe->endColour.colour = {1.0f, 0.4f, 0.1f};
  stripe->width = 0.2f;
  stripe->widthSubMode = 2;
  stripe->subdivision = 3;
  path.block = stripe;
  path.parent = 1;
  s.records.push_back(path);
  auto goal = std::make_shared<fx::GoalField>();
  goal->shared = 1;
  goal->endFraction = 1.0f;
  goal->goal = {3.0f, 0.0f, 0.0f};
  s.records.push_back(ForceFieldRecord{goal, 2});
  return {"data/effect/particle/trail.zip", Encode(s), {"mask.dds", "trail.dds"}, ""};
}

// Debris of the model its battle scene node attaches: eight small copies
// thrown out from a sphere around the effect's place, upward and all
// round, turning to where they fly, among large sparks. Its package is where a battle scene's
// effect node of the file "battle/effects/07/07_01_001_00" finds it.
SampleEffect Debris() {
  EffectStream s;
  s.records.push_back(RootRecord{60, "", 0, 0});
  NodeRecord sparks = Sparks();
  sparks.core.m_start_scale = {6.0f, 6.0f, 6.0f};
  sparks.core.m_start_velocity = {0.0f, 0.3f, 0.0f};
  sparks.core.m_velocity_random = {0.3f, 0.1f, 0.3f};
  s.records.push_back(sparks);
  NodeRecord debris;
  debris.kind = fx::NodeKind::kModel;
  debris.core = Core(50, 8, 0);
  debris.core.m_position_mode = 1;
  debris.core.m_emit_shape = 2;
  // On the sphere's surface, all round, from the top to a little below
  // its middle.
  debris.core.m_emit_size = {36.0f, 36.0f, 36.0f};
  debris.core.m_emit_inner = 1.0f;
  debris.core.m_emit_angle_to = 1.0f;
  debris.core.m_emit_angle2_to = 0.6f;
  debris.core.m_velocity_along_shape = 1;
  debris.core.m_start_velocity = {1.2f, 1.2f, 1.2f};
  debris.core.m_start_scale = {0.2f, 0.2f, 0.2f};
  auto follow = std::make_shared<fx::ModelParameter>();
  follow->value = 0;
  debris.block = follow;
  debris.parent = 0;
  s.records.push_back(debris);
  SampleEffect effect{"data/battle/effects/07/07_01_00.zip", Encode(s), {"spark.dds"}, ""};
  effect.entry = "001.fgv";
  return effect;
}

// The map's explosion (effect 3 of the map's effect list): the sparks as
// a particle effect placed on the map (effect kind 1).
SampleEffect MapExplosion() {
  SampleEffect effect = Spark();
  effect.path = "data/effect/tmap_explode.zip";
  effect.config =
      "-- Sparks thrown up where a unit explodes, in the map's 3-D space.\nEffectType = 1\n";
  return effect;
}

// A 16 x 16 DXT1 image of one opaque colour (RGB565).
std::string SolidImage(uint16_t colour) {
  std::string out = DiscImage(colour);
  // Every block: colour0 = colour1 = the colour, every index 0.
  for (size_t at = 128; at + 8 <= out.size(); at += 8) {
    out[at] = out[at + 2] = static_cast<char>(colour & 0xFF);
    out[at + 1] = out[at + 3] = static_cast<char>(colour >> 8);
    for (size_t i = 4; i < 8; ++i) out[at + i] = 0;
  }
  return out;
}

// One effect of a wipe: a single quad far larger than the screen (the
// wipes draw it at scale 2 to 3.5), `frames` long; the loop effect has no
// end of its own. The wipes stand at the 2-D layer's origin, the screen's
// top-left corner: at scale 2 a half size of 1000 reaches past the far
// corner of the 1920 x 1080 design screen.
std::vector<uint8_t> WipeEffectDefinition(uint32_t frames, bool loop, float halfSize = 1000.0f,
                                          const char* texture = "wipe") {
  EffectStream s;
  s.records.push_back(RootRecord{loop ? 0u : frames, "", 0, 0});
  NodeRecord cover;
  cover.kind = fx::NodeKind::kQuad;
  cover.core = Core(static_cast<int32_t>(frames), 1, 0);
  if (loop) {
    cover.core.m_loop = 1;
    cover.core.m_finite = 0;
  }
  cover.core.m_blend_mode = 0;
  cover.core.m_texture_setting.m_layer_count = 1;
  cover.core.m_texture_setting.m_layers.push_back(Layer(texture, 0));
  auto quad = std::make_shared<fx::QuadParameter>();
  quad->singleColour = 1;
  quad->halfSize = {halfSize, halfSize};
  for (fx::ColourBlock& c : quad->colours) c.colour = {1.0f, 1.0f, 1.0f};
  cover.block = quad;
  cover.parent = 0;
  s.records.push_back(cover);
  return Encode(s);
}

// The sample action scene's bullet (letter a, group 1, number 0, kind 1,
// variation 0): the sparks, with the hit at frame 6 and a shake of half
// strength from frame 8, held 12 frames and decaying over 10.
SampleEffect BulletHit() {
  SampleEffect effect = Spark("type=trigger hit=f6 shock=50@8-20e10");
  effect.path = "data/battle/effects/99_bullet/a01_00_00.zip";
  effect.entry = "001.fgv";
  return effect;
}

// The bomb the sample bullet's family (letter a, group 1, number 0) raises
// on a background of bomb number 1: the bomb table's prefix "23_01_000_"
// and the number 01 name "23_01_000_01.fgv", which the battle's effect
// folders keep as entry "000.fgv" of the package "23_01_01".
SampleEffect BulletBomb() {
  SampleEffect effect = Spark();
  effect.path = "data/battle/effects/23/23_01_01.zip";
  effect.entry = "000.fgv";
  return effect;
}

// A wipe package: its start, loop and end effects over one solid colour
// (RGB565).
WipePackage Wipe(const std::string& path, uint16_t colour) {
  LayoutSample::ZipWriter zip;
  zip.Add("s.fgv", Text(WipeEffectDefinition(12, false)));
  zip.Add("l.fgv", Text(WipeEffectDefinition(30, true)));
  zip.Add("e.fgv", Text(WipeEffectDefinition(12, false)));
  zip.Add("wipe.dds", SolidImage(colour));
  return {path, zip.Finish()};
}

}  // namespace

std::vector<WipePackage> BuildWipePackages() {
  // The counter wipe's army colours (RGB565).
  const struct {
    const char* name;
    uint16_t colour;
  } colours[] = {{"01_blue", 0x201F},   {"02_green", 0x07E4},  {"03_red", 0xF800},
                 {"04_yellow", 0xFFE0}, {"05_orange", 0xFBE0}, {"06_purple", 0x801F}};
  std::vector<WipePackage> packages;
  for (const auto& c : colours) {
    packages.push_back(
        Wipe(std::string("data/battle/bg/wipe/counter/") + c.name + ".zip", c.colour));
  }
  // The map wipes and background-change wipes the sample master data's
  // battle backgrounds name (tools/sampledata/master/masterdata.json).
  const struct {
    const char* name;
    uint16_t colour;
  } backgrounds[] = {{"01_space", 0x0008}, {"02_ground", 0x4A20}};
  for (const auto& b : backgrounds) {
    for (const char* folder : {"map/", "bgchage/"}) {
      packages.push_back(
          Wipe(std::string("data/battle/bg/wipe/") + folder + b.name + ".zip", b.colour));
    }
  }
  return packages;
}

std::vector<WipePackage> BuildHudEffectPackages() {
  // The HUD draws its effects at scale 15 (the over kill's at 30): small
  // quads, 20 frames each, in the effect's colour (RGB565).
  const struct {
    const char* package;
    std::vector<std::pair<const char*, uint16_t>> effects;
  } packages[] = {{"flash", {{"base.fgv", 0xFFFF}, {"blue.fgv", 0x24BF}}},
                  {"critical", {{"critical.fgv", 0xFD20}, {"super_critical.fgv", 0xF800}}},
                  {"overkill", {{"over.fgv", 0xA01F}}}};
  std::vector<WipePackage> out;
  for (const auto& p : packages) {
    LayoutSample::ZipWriter zip;
    for (const auto& [entry, colour] : p.effects) {
      // Each effect its own texture: "<entry without .fgv>.dds".
      const std::string texture = std::string(entry).substr(0, std::string(entry).size() - 4);
      zip.Add(entry, Text(WipeEffectDefinition(20, false, 16.0f, texture.c_str())));
      zip.Add(texture + ".dds", SolidImage(colour));
    }
    out.push_back({std::string("data/battle_ui/effect/") + p.package + ".zip", zip.Finish()});
  }
  return out;
}

std::vector<SampleEffect> BuildSampleEffects() {
  return {Spark(), Glow(), Trail(), MapExplosion(), BulletHit(), Debris(), BulletBomb()};
}

std::string BuildSamplePackage(const SampleEffect& effect) {
  LayoutSample::ZipWriter zip;
  zip.Add(effect.entry, std::string(effect.definition.begin(), effect.definition.end()));
  uint16_t colour = 0xFEA0;
  for (const std::string& name : effect.textureNames) {
    zip.Add(name, DiscImage(colour));
    colour = static_cast<uint16_t>(colour ^ 0x07E0);
  }
  if (!effect.config.empty()) zip.Add("config.luac", effect.config);
  return zip.Finish();
}

bool WriteSampleEffects(const std::string& root) {
  for (const SampleEffect& effect : BuildSampleEffects()) {
    const std::filesystem::path path = std::filesystem::path(root) / effect.path;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string package = BuildSamplePackage(effect);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    if (!out) return false;
  }
  std::vector<WipePackage> screenEffects = BuildWipePackages();
  for (WipePackage& hud : BuildHudEffectPackages()) screenEffects.push_back(std::move(hud));
  for (const WipePackage& wipe : screenEffects) {
    const std::filesystem::path path = std::filesystem::path(root) / wipe.path;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(wipe.package.data(), static_cast<std::streamsize>(wipe.package.size()));
    if (!out) return false;
  }
  return true;
}

}  // namespace EffectWriter
