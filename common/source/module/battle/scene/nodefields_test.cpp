// Node data of the effect, screen, cut-in, sound and flow kinds, from hand
// written bytes: each field sits in its kind message under its own number
// with its own wire type, enum values outside their range are kept but read
// as absent, and the node writes back the bytes it was read from.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "common/source/module/battle/scene/nodekind.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/timeline.h"

namespace Scene {
namespace {

namespace pb = SceneEditorPb;

std::string Varint(uint64_t value) {
  std::string out;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
  return out;
}
std::string Int(int number, int64_t value) {
  return Varint(static_cast<uint64_t>(number) << 3) + Varint(static_cast<uint64_t>(value));
}
std::string Nested(int number, const std::string& body) {
  return Varint(static_cast<uint64_t>(number) << 3 | 2) + Varint(body.size()) + body;
}
std::string Real(int number, float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);  // little-endian host, as the wire
  return Varint(static_cast<uint64_t>(number) << 3 | 5) + std::string(bytes, 4);
}
// A timeline with one constant key.
std::string Constant(int number, float value) {
  return Nested(number, Nested(1, Real(1, 0) + Nested(2, Real(1, value))));
}
std::string ConstantBool(int number, bool value) {
  return Nested(number, Nested(1, Real(1, 0) + Int(2, value ? 1 : 0)));
}
// A vector or colour timeline with one constant key (row 0 of its matrix).
std::string ConstantVec(int number, float x, float y, float z = 0) {
  return Nested(number,
                Nested(1, Real(1, 0) + Nested(2, Nested(1, Real(1, x) + Real(2, y) + Real(3, z)))));
}

template <typename Message>
const Message& As(const google::protobuf::MessageLite* message) {
  return *static_cast<const Message*>(message);
}

TEST(NodeFieldsTest, KindDataParsesFromItsTagsAndWritesBack) {
  using Check = std::function<void(const google::protobuf::MessageLite*)>;
  const struct {
    int32_t kind;  // the kind message that holds the fields
    std::string fields;
    Check check;
  } cases[] = {
      {pb::NODE_TYPE_EFFECT_BASE_NODE, Nested(1000, "lamp") + Constant(1300, 80),
       [](auto* m) {
         EXPECT_EQ(As<pb::EffectBaseNode>(m).follow_node_name(), "lamp");
         EXPECT_EQ(Evaluate(As<pb::EffectBaseNode>(m).se_volume_percent(), 3), 80);
       }},
      {pb::NODE_TYPE_SWITCHING_EFFECT_NODE, Int(1000, 23) + Int(1250, 4) + Int(1500, 7),
       [](auto* m) {
         EXPECT_EQ(As<pb::SwitchingEffectNode>(m).effect_group(), 23);
         EXPECT_EQ(As<pb::SwitchingEffectNode>(m).unit_effect_slot(), 4);
         EXPECT_EQ(As<pb::SwitchingEffectNode>(m).effect_variation(), 7);
       }},
      {pb::NODE_TYPE_BULLET_ACTION_NODE, Int(1000, 1) + Int(1100, 5) + Int(1200, 12),
       [](auto* m) {
         EXPECT_EQ(As<pb::BulletActionNode>(m).load_from_unit(), 1);
         EXPECT_EQ(As<pb::BulletActionNode>(m).letter_index(), 5);
         EXPECT_EQ(As<pb::BulletActionNode>(m).bullet_group(), 12);
       }},
      {pb::NODE_TYPE_BULLET_ACTION_NODE, Int(1000, 2) + Int(1100, 6),
       [](auto* m) {
         EXPECT_FALSE(As<pb::BulletActionNode>(m).has_load_from_unit());
         EXPECT_FALSE(As<pb::BulletActionNode>(m).has_letter_index());
       }},
      {pb::NODE_TYPE_TRI_EFFECT_SOURCE_NODE, Nested(1100, "end.eff"),
       [](auto* m) { EXPECT_EQ(As<pb::TriEffectSourceNode>(m).end_effect_path(), "end.eff"); }},
      {pb::NODE_TYPE_TRI_EFFECT_TRIGGER_NODE, Int(1100, 1),
       [](auto* m) {
         EXPECT_FALSE(As<pb::TriEffectTriggerNode>(m).play_start_effect());
         EXPECT_TRUE(As<pb::TriEffectTriggerNode>(m).play_end_effect());
       }},
      {pb::NODE_TYPE_FILTER_NODE, Int(1000, 0xFFFFFFFF),
       [](auto* m) { EXPECT_EQ(As<pb::FilterNode>(m).filter_number(), 0xFFFFFFFFu); }},
      {pb::NODE_TYPE_VIGNETTING_NODE, Int(1300, 5) + Constant(1400, 0.5f),
       [](auto* m) {
         EXPECT_EQ(As<pb::VignettingNode>(m).blend_variant(), 5);
         EXPECT_EQ(Evaluate(As<pb::VignettingNode>(m).smoothness(), 0), 0.5f);
       }},
      {pb::NODE_TYPE_VIGNETTING_NODE, Int(1300, 6),
       [](auto* m) { EXPECT_FALSE(As<pb::VignettingNode>(m).has_blend_variant()); }},
      {pb::NODE_TYPE_LETTER_BOX_NODE, Constant(1100, 0.125f),
       [](auto* m) {
         EXPECT_EQ(Evaluate(As<pb::LetterBoxNode>(m).bottom_bar_height(), 9), 0.125f);
         EXPECT_FALSE(As<pb::LetterBoxNode>(m).has_top_bar_height());
       }},
      {pb::NODE_TYPE_CUTIN_TRIGGER_BASE_NODE, Int(1000, 3),
       [](auto* m) { EXPECT_FALSE(As<pb::CutinTriggerBaseNode>(m).has_trigger_mode()); }},
      {pb::NODE_TYPE_CUTIN_TRIGGER_NODE, Int(1000, 1),
       [](auto* m) { EXPECT_EQ(As<pb::CutinTriggerNode>(m).cutin_slot(), 1); }},
      {pb::NODE_TYPE_SPECIAL_CUTIN_TRIGGER_NODE, Int(1010, 1),
       [](auto* m) {
         EXPECT_FALSE(As<pb::SpecialCutinTriggerNode>(m).play_first_slot());
         EXPECT_TRUE(As<pb::SpecialCutinTriggerNode>(m).hide_children_on_special());
       }},
      {pb::NODE_TYPE_SE_NODE, Nested(1100, "se_hit") + Int(1200, 1),
       [](auto* m) {
         EXPECT_EQ(As<pb::SeNode>(m).cue_name(), "se_hit");
         EXPECT_TRUE(As<pb::SeNode>(m).cue_loop());
       }},
      {pb::NODE_TYPE_SWITCHING_SE_NODE, Int(1000, -1),
       [](auto* m) { EXPECT_EQ(As<pb::SwitchingSeNode>(m).se_slot(), -1); }},
      {pb::NODE_TYPE_VOICE_NODE,
       Nested(1000, "G1300U00100") + Nested(1100, "B1200") + Int(1300, 2) + Int(1400, 3),
       [](auto* m) {
         EXPECT_EQ(As<pb::VoiceNode>(m).voice_chara(), "G1300U00100");
         EXPECT_EQ(As<pb::VoiceNode>(m).voice_code(), "B1200");
         EXPECT_EQ(As<pb::VoiceNode>(m).random_limit(), pb::RANDOM_LIMIT_LARGE);
         EXPECT_FALSE(As<pb::VoiceNode>(m).has_draw_space());
       }},
      {pb::NODE_TYPE_RELAY_VOICE_BASE_NODE, Int(1000, 45) + Real(1100, 1.5f),
       [](auto* m) {
         EXPECT_EQ(As<pb::RelayVoiceBaseNode>(m).first_line_frame(), 45);
         EXPECT_EQ(As<pb::RelayVoiceBaseNode>(m).line_gap(), 1.5f);
       }},
      {pb::NODE_TYPE_RELAY_VOICE_NODE, Int(1500, 5),
       [](auto* m) { EXPECT_FALSE(As<pb::RelayVoiceNode>(m).has_relay_kind()); }},
      {pb::NODE_TYPE_COMBINATION_VOICE_NODE, Int(1000, 1) + Int(1100, 4) + Int(2000, 64),
       [](auto* m) {
         EXPECT_EQ(As<pb::CombinationVoiceNode>(m).last_unit(), 4);
         EXPECT_EQ(As<pb::CombinationVoiceNode>(m).line_letter(), pb::LINE_LETTER_K);
       }},
      {pb::NODE_TYPE_COMBINATION_VOICE_NODE, Int(2000, 3),
       [](auto* m) { EXPECT_FALSE(As<pb::CombinationVoiceNode>(m).has_line_letter()); }},
      {pb::NODE_TYPE_UI_TRIGGER_NODE, Int(1000, 5),
       [](auto* m) {
         EXPECT_EQ(As<pb::UITriggerNode>(m).ui_trigger_kind(), pb::UI_TRIGGER_KIND_SLIDE_OUT);
       }},
      {pb::NODE_TYPE_UI_TRIGGER_NODE, Int(1000, 6),
       [](auto* m) { EXPECT_FALSE(As<pb::UITriggerNode>(m).has_ui_trigger_kind()); }},
      {pb::NODE_TYPE_VOLUME_TRIAGE_NODE, Constant(1000, 0.25f),
       [](auto* m) { EXPECT_EQ(Evaluate(As<pb::VolumeTriageNode>(m).volume_factor(), 2), 0.25f); }},

      // Every other field of these kinds, each under its own number with
      // its own wire type.
      {pb::NODE_TYPE_EFFECT_BASE_NODE, ConstantBool(1100, true) + Constant(1200, 1.5f),
       [](auto* m) {
         EXPECT_TRUE(Evaluate(As<pb::EffectBaseNode>(m).heat_haze_enabled(), 4));
         EXPECT_EQ(Evaluate(As<pb::EffectBaseNode>(m).heat_haze_scale(), 4), 1.5f);
         EXPECT_FALSE(As<pb::EffectBaseNode>(m).has_se_volume_percent());
       }},
      {pb::NODE_TYPE_SWITCHING_EFFECT_NODE, Int(1300, 12) + Int(1400, 5),
       [](auto* m) {
         EXPECT_EQ(As<pb::SwitchingEffectNode>(m).effect_number(), 12);
         EXPECT_EQ(As<pb::SwitchingEffectNode>(m).effect_type(), 5);
         EXPECT_FALSE(As<pb::SwitchingEffectNode>(m).has_effect_group());
       }},
      {pb::NODE_TYPE_BULLET_ACTION_NODE, Int(1000, 0) + Int(1300, 202),
       [](auto* m) {
         EXPECT_TRUE(As<pb::BulletActionNode>(m).has_load_from_unit());
         EXPECT_EQ(As<pb::BulletActionNode>(m).bullet_type(), 202);
       }},
      {pb::NODE_TYPE_TRI_EFFECT_SOURCE_NODE, Nested(1000, "start.eff"),
       [](auto* m) {
         EXPECT_EQ(As<pb::TriEffectSourceNode>(m).start_effect_path(), "start.eff");
         EXPECT_FALSE(As<pb::TriEffectSourceNode>(m).has_end_effect_path());
       }},
      {pb::NODE_TYPE_TRI_EFFECT_NODE, Int(1000, 1) + Int(1100, 0),
       [](auto* m) {
         EXPECT_TRUE(As<pb::TriEffectNode>(m).flag_1000());
         EXPECT_TRUE(As<pb::TriEffectNode>(m).has_flag_1100());
         EXPECT_FALSE(As<pb::TriEffectNode>(m).flag_1100());
       }},
      {pb::NODE_TYPE_BURNER_SOURCE_NODE, Int(1100, 1),
       [](auto* m) {
         EXPECT_FALSE(As<pb::BurnerSourceNode>(m).has_flag_1000());
         EXPECT_TRUE(As<pb::BurnerSourceNode>(m).flag_1100());
       }},
      {pb::NODE_TYPE_TRI_EFFECT_TRIGGER_NODE, Int(1000, 1),
       [](auto* m) {
         EXPECT_TRUE(As<pb::TriEffectTriggerNode>(m).play_start_effect());
         EXPECT_FALSE(As<pb::TriEffectTriggerNode>(m).has_play_end_effect());
       }},
      {pb::NODE_TYPE_BULLET_TRIGGER_NODE, Int(1000, 1),
       [](auto* m) { EXPECT_TRUE(As<pb::BulletTriggerNode>(m).with_bomb_effect()); }},
      {pb::NODE_TYPE_GAUSSIAN_BLUR_NODE, Constant(1000, 2.5f),
       [](auto* m) { EXPECT_EQ(Evaluate(As<pb::GaussianBlurNode>(m).blur_strength(), 1), 2.5f); }},
      {pb::NODE_TYPE_BLOOM_NODE, Constant(1000, 0.75f),
       [](auto* m) { EXPECT_EQ(Evaluate(As<pb::BloomNode>(m).bloom_strength(), 1), 0.75f); }},
      {pb::NODE_TYPE_MOTION_BLUR_NODE, Constant(1000, 0.3f),
       [](auto* m) { EXPECT_EQ(Evaluate(As<pb::MotionBlurNode>(m).blur_strength(), 1), 0.3f); }},
      {pb::NODE_TYPE_CONCENTRATED_BLUR_NODE, Constant(1000, 0.2f) + ConstantVec(1100, 0.5f, 0.25f),
       [](auto* m) {
         EXPECT_EQ(Evaluate(As<pb::ConcentratedBlurNode>(m).blur_strength(), 1), 0.2f);
         EXPECT_EQ(Evaluate(As<pb::ConcentratedBlurNode>(m).focus_point(), 1), (Vec2{0.5f, 0.25f}));
       }},
      {pb::NODE_TYPE_WIND_BLUR_NODE,
       Constant(1000, 0.1f) + Constant(1100, 0.2f) + Constant(1200, 45),
       [](auto* m) {
         EXPECT_EQ(Evaluate(As<pb::WindBlurNode>(m).smear_weight(), 1), 0.1f);
         EXPECT_EQ(Evaluate(As<pb::WindBlurNode>(m).first_pass_amount(), 1), 0.2f);
         EXPECT_EQ(Evaluate(As<pb::WindBlurNode>(m).direction(), 1), 45.0f);
       }},
      {pb::NODE_TYPE_HEAT_HAZE_OPTION_NODE, Constant(1000, 3) + Constant(1100, 50),
       [](auto* m) {
         EXPECT_EQ(Evaluate(As<pb::HeatHazeOptionNode>(m).haze_option(), 1), 3);
         EXPECT_EQ(Evaluate(As<pb::HeatHazeOptionNode>(m).haze_amount_percent(), 1), 50.0f);
       }},
      {pb::NODE_TYPE_VIGNETTING_NODE,
       ConstantVec(1000, 0.5f, 0.4f) + ConstantVec(1100, 0.3f, 0.2f) +
           ConstantVec(1200, 1, 0, 0.5f),
       [](auto* m) {
         EXPECT_EQ(Evaluate(As<pb::VignettingNode>(m).center(), 1), (Vec2{0.5f, 0.4f}));
         EXPECT_EQ(Evaluate(As<pb::VignettingNode>(m).radius(), 1), (Vec2{0.3f, 0.2f}));
         EXPECT_EQ(Evaluate(As<pb::VignettingNode>(m).color(), 1), (Color3{1, 0, 0.5f}));
       }},
      {pb::NODE_TYPE_OVERGLOW_NODE,
       Constant(1000, 1.25f) + Constant(1100, 4) + ConstantVec(1200, 1, 0.5f, 0) +
           ConstantVec(1300, 0, 0.25f, 1),
       [](auto* m) {
         EXPECT_EQ(Evaluate(As<pb::OverglowNode>(m).glow_strength(), 1), 1.25f);
         EXPECT_EQ(Evaluate(As<pb::OverglowNode>(m).glow_level(), 1), 4);
         EXPECT_EQ(Evaluate(As<pb::OverglowNode>(m).first_color(), 1), (Color3{1, 0.5f, 0}));
         EXPECT_EQ(Evaluate(As<pb::OverglowNode>(m).second_color(), 1), (Color3{0, 0.25f, 1}));
       }},
      {pb::NODE_TYPE_LETTER_BOX_NODE, Constant(1000, 40),
       [](auto* m) {
         EXPECT_EQ(Evaluate(As<pb::LetterBoxNode>(m).top_bar_height(), 9), 40.0f);
         EXPECT_FALSE(As<pb::LetterBoxNode>(m).has_bottom_bar_height());
       }},
      {pb::NODE_TYPE_CUTIN_TRIGGER_BASE_NODE, Int(1000, 2),
       [](auto* m) {
         EXPECT_EQ(As<pb::CutinTriggerBaseNode>(m).trigger_mode(), pb::CUTIN_TRIGGER_MODE_2);
       }},
      // A slot of 2 is no slot: kept, and the trigger reads slot 0.
      {pb::NODE_TYPE_CUTIN_TRIGGER_NODE, Int(1000, 2),
       [](auto* m) {
         EXPECT_FALSE(As<pb::CutinTriggerNode>(m).has_cutin_slot());
         EXPECT_EQ(As<pb::CutinTriggerNode>(m).cutin_slot(), pb::CUTIN_SLOT_FIRST);
       }},
      {pb::NODE_TYPE_SPECIAL_CUTIN_TRIGGER_NODE, Int(1000, 1),
       [](auto* m) {
         EXPECT_TRUE(As<pb::SpecialCutinTriggerNode>(m).play_first_slot());
         EXPECT_FALSE(As<pb::SpecialCutinTriggerNode>(m).has_hide_children_on_special());
       }},
      {pb::NODE_TYPE_SE_NODE, Int(1000, 1),
       [](auto* m) {
         EXPECT_EQ(As<pb::SeNode>(m).se_option(), pb::SE_OPTION_1);
         EXPECT_FALSE(As<pb::SeNode>(m).has_cue_name());
       }},
      {pb::NODE_TYPE_SE_NODE, Int(1000, 2),
       [](auto* m) { EXPECT_FALSE(As<pb::SeNode>(m).has_se_option()); }},
      {pb::NODE_TYPE_VOICE_NODE, Int(1200, 1) + Int(1400, 2) + Int(1300, 3),
       [](auto* m) {
         EXPECT_EQ(As<pb::VoiceNode>(m).voice_option(), pb::VOICE_OPTION_1);
         EXPECT_EQ(As<pb::VoiceNode>(m).draw_space(), pb::DRAW_SPACE_3D_ALTERNATE);
         EXPECT_FALSE(As<pb::VoiceNode>(m).has_random_limit()) << "3 is out of range";
       }},
      {pb::NODE_TYPE_RELAY_VOICE_BASE_NODE, Int(1000, -30) + Int(1400, 1),
       [](auto* m) {
         EXPECT_EQ(As<pb::RelayVoiceBaseNode>(m).first_line_frame(), -30);
         EXPECT_EQ(As<pb::RelayVoiceBaseNode>(m).draw_space(), pb::DRAW_SPACE_2D);
       }},
      {pb::NODE_TYPE_RELAY_VOICE_NODE, Int(1500, 4),
       [](auto* m) { EXPECT_EQ(As<pb::RelayVoiceNode>(m).relay_kind(), pb::RELAY_KIND_4); }},
      {pb::NODE_TYPE_COMBINATION_VOICE_NODE, Int(1000, 2) + Int(2000, 128),
       [](auto* m) {
         EXPECT_EQ(As<pb::CombinationVoiceNode>(m).first_unit(), 2);
         EXPECT_FALSE(As<pb::CombinationVoiceNode>(m).has_line_letter()) << "128 is no letter";
       }},
      {pb::NODE_TYPE_VISIBLE_TRIAGE_NODE, ConstantBool(1000, true),
       [](auto* m) { EXPECT_TRUE(Evaluate(As<pb::VisibleTriageNode>(m).visible(), 7)); }},
  };
  for (const auto& c : cases) {
    // The fields inside their kind chain, outermost kind first, after the
    // node's type (1100).
    std::string kinds = c.fields;
    const std::vector<const NodeKind*> chain = KindChain(c.kind);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) kinds = Nested((*it)->type, kinds);
    const std::string bytes = kinds + Int(1100, c.kind);
    pb::BaseNode node;
    ASSERT_TRUE(node.ParseFromString(bytes)) << c.kind;
    const google::protobuf::MessageLite* message = FindKindMessage(node, c.kind);
    ASSERT_NE(message, nullptr) << c.kind;
    SCOPED_TRACE(c.kind);
    c.check(message);
    EXPECT_EQ(node.SerializeAsString(), bytes) << "written back in number order";
  }
}

}  // namespace
}  // namespace Scene
