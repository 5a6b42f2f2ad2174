#include "common/source/module/battle/scene/nodekind.h"

#include <array>

#include "common/source/module/battle/scene/proto/SceneManager.pb.h"

namespace Scene {
namespace {

using google::protobuf::MessageLite;

// One row: the kind message MSG of value TYPE in PARENT (whose own kind
// value is PARENT_TYPE, 0 for BaseNode) under FIELD.
#define KIND(TYPE, MSG, PARENT, PARENT_TYPE, FIELD, PLAYER)                       \
  NodeKind {                                                                      \
    TYPE, #MSG, PARENT_TYPE, #FIELD, PLAYER,                                      \
        [](const MessageLite& parent) -> const MessageLite* {                     \
          const auto& holder = static_cast<const SceneEditorPb::PARENT&>(parent); \
          return holder.has_##FIELD() ? &holder.FIELD() : nullptr;                \
        },                                                                        \
        [](MessageLite* parent) -> MessageLite* {                                 \
          return static_cast<SceneEditorPb::PARENT*>(parent)->mutable_##FIELD();  \
        }                                                                         \
  }

const std::array<NodeKind, kLastNodeType> kKinds = {{
    KIND(1, RootNode, BaseNode, 0, root_node, "Scene::SceneRoot"),
    KIND(2, CompositionBaseNode, BaseNode, 0, composition_base_node, nullptr),
    KIND(3, CompositionNode, CompositionBaseNode, 2, composition_node, "Scene::SceneComposition"),
    KIND(4, Composition2DNode, CompositionBaseNode, 2, composition_2d_node,
         "Scene::SceneComposition2d"),
    KIND(5, EffectBaseNode, FileHolder, 93, effect_base_node, nullptr),
    KIND(6, EffectNode, EffectBaseNode, 5, effect_node, "Scene::SceneEffect"),
    KIND(7, Effect2DNode, EffectBaseNode, 5, effect_2d_node, "Scene::SceneEffect2d"),
    KIND(8, NullNode, CompositionNode, 3, null_node, "Scene::SceneNull"),
    KIND(9, NullCameraNode, NullNode, 8, null_camera_node, "Scene::SceneNullCamera"),
    KIND(10, NullLightNode, NullNode, 8, null_light_node, "Scene::SceneNullLight"),
    KIND(11, CameraNode, BaseNode, 0, camera_node, "Scene::SceneCamera"),
    KIND(12, CameraManagerNode, BaseNode, 0, camera_manager_node, "Scene::SceneCameraManager"),
    KIND(13, LightNode, BaseNode, 0, light_node, nullptr),
    KIND(14, ModelNode, FileHolder, 93, model_node, "Scene::SceneModel"),
    KIND(15, AttachModelNode, ModelNode, 14, attach_model_node, "Scene::SceneAttachModel"),
    KIND(16, RectBaseNode, BaseNode, 0, rect_base_node, nullptr),
    KIND(17, RectNode, RectBaseNode, 16, rect_node, "Scene::SceneRect"),
    KIND(18, Rect2DNode, RectBaseNode, 16, rect_2d_node, "Scene::SceneRect2d"),
    KIND(19, Rect2DStyleNode, RectNode, 17, rect_2d_style_node, "Scene::SceneRect2dStyle"),
    KIND(20, SsaBaseNode, DirectoryHolder, 92, ssa_base_node, nullptr),
    KIND(21, SsaNode, SsaBaseNode, 20, ssa_node, "Scene::SceneSsa"),
    KIND(22, Ssa2DNode, SsaBaseNode, 20, ssa_2d_node, "Scene::SceneSsa2d"),
    KIND(23, SsaBillboardNode, SsaBaseNode, 20, ssa_billboard_node, "Scene::SceneSsaBillboard"),
    KIND(24, SraBaseNode, FileHolder, 93, sra_base_node, nullptr),
    KIND(25, SraNode, SraBaseNode, 24, sra_node, "Scene::SceneSra"),
    KIND(26, SpriteNode, TextureHolder, 94, sprite_node, "Scene::SceneSprite"),
    KIND(27, Sprite2DNode, TextureHolder, 94, sprite_2d_node, "Scene::SceneSprite2d"),
    KIND(28, BillboardNode, TextureHolder, 94, billboard_node, "Scene::SceneBillboard"),
    KIND(29, SrmBaseNode, FileHolder, 93, srm_base_node, nullptr),
    KIND(30, SrmNode, SrmBaseNode, 29, srm_node, "Scene::SceneSrm"),
    KIND(31, Srm2DNode, SrmBaseNode, 29, srm_2d_node, "Scene::SceneSrm2d"),
    KIND(32, Srm2DStyleNode, SrmBaseNode, 29, srm_2d_style_node, "Scene::SceneSrm2dStyle"),
    KIND(33, SeNode, WaveHolder, 99, se_node, "Scene::SceneSe"),
    KIND(34, SwitchingSeNode, SeNode, 33, switching_se_node, "Scene::SceneSwitchingSe"),
    KIND(35, VoiceNode, WaveHolder, 99, voice_node, nullptr),
    KIND(36, EditVoiceNode, VoiceNode, 35, edit_voice_node, "Scene::SceneEditVoice"),
    KIND(37, IdAssignVoiceNode, VoiceNode, 35, id_assign_voice_node, "Scene::SceneIdAssignVoice"),
    KIND(38, FreeVoiceNode, VoiceNode, 35, free_voice_node, "Scene::SceneFreeVoice"),
    KIND(39, RelayVoiceBaseNode, WaveHolder, 99, relay_voice_base_node, nullptr),
    KIND(40, RelayVoiceNode, RelayVoiceBaseNode, 39, relay_voice_node, "Scene::SceneRelayVoice"),
    KIND(41, CombinationVoiceNode, RelayVoiceBaseNode, 39, combination_voice_node,
         "Scene::SceneCombinationVoice"),
    KIND(42, CrossCutinVoiceNode, VoiceNode, 35, cross_cutin_voice_node,
         "Scene::SceneCrossCutinVoice"),
    KIND(43, ResultVoiceNode, VoiceNode, 35, result_voice_node, "Scene::SceneResultVoice"),
    KIND(44, ExternalNode, FileHolder, 93, external_node, "Scene::SceneExternal"),
    KIND(45, OffscreenExternalNode, ExternalNode, 44, offscreen_external_node, nullptr),
    KIND(46, Offscreen2DNode, OffscreenExternalNode, 45, offscreen_2d_node,
         "Scene::SceneOffscreen2d"),
    KIND(47, Offscreen3DNode, OffscreenExternalNode, 45, offscreen_3d_node,
         "Scene::SceneOffscreen3d"),
    KIND(48, WeakExternalNode, ExternalNode, 44, weak_external_node, nullptr),
    KIND(49, BgNode, CompositionNode, 3, bg_node, "Scene::SceneBg"),
    KIND(50, BgExternalNode, ExternalNode, 44, bg_external_node, "Scene::SceneBgExternal"),
    KIND(51, TriageNode, BaseNode, 0, triage_node, nullptr),
    KIND(52, VisibleTriageNode, TriageNode, 51, visible_triage_node, "Scene::SceneVisibleTriage"),
    KIND(53, MotionTriageNode, TriageNode, 51, motion_triage_node, "Scene::SceneMotionTriage"),
    KIND(54, ColorCorrectionTriageNode, TriageNode, 51, color_correction_triage_node,
         "Scene::SceneColorCorrectionTriage"),
    KIND(55, FogTriageNode, TriageNode, 51, fog_triage_node, "Scene::SceneFogTriage"),
    KIND(56, VolumeTriageNode, TriageNode, 51, volume_triage_node, "Scene::SceneVolumeTriage"),
    KIND(57, GaussianBlurNode, PostEffectNode, 95, gaussian_blur_node, "Scene::SceneGaussianBlur"),
    KIND(58, MotionBlurNode, PostEffectNode, 95, motion_blur_node, "Scene::SceneMotionBlur"),
    KIND(59, ConcentratedBlurNode, PostEffectNode, 95, concentrated_blur_node,
         "Scene::SceneConcentratedBlur"),
    KIND(60, WindBlurNode, PostEffectNode, 95, wind_blur_node, "Scene::SceneWindBlur"),
    KIND(61, LayerColorCorrectionNode, PostEffectNode, 95, layer_color_correction_node,
         "Scene::SceneLayerColorCorrection"),
    KIND(62, BloomNode, GaussianBlurNode, 57, bloom_node, "Scene::SceneBloom"),
    KIND(63, HeatHazeOptionNode, PostEffectNode, 95, heat_haze_option_node,
         "Scene::SceneHeatHazeOption"),
    KIND(64, VignettingNode, PostEffectNode, 95, vignetting_node, "Scene::SceneVignetting"),
    KIND(65, FilterNode, BaseNode, 0, filter_node, "Scene::SceneFilter"),
    KIND(66, BulletActionNode, SwitchingEffectNode, 68, bullet_action_node,
         "Scene::SceneBulletAction"),
    KIND(67, BulletTriggerNode, BaseNode, 0, bullet_trigger_node, "Scene::SceneBulletTrigger"),
    KIND(68, SwitchingEffectNode, EffectNode, 6, switching_effect_node,
         "Scene::SceneSwitchingEffect"),
    KIND(69, TriEffectNode, TriEffectSourceNode, 101, tri_effect_node, "Scene::SceneTriEffect"),
    KIND(70, NormalBurnerSourceNode, BurnerSourceNode, 104, normal_burner_source_node,
         "Scene::SceneNormalBurnerSource"),
    KIND(71, NormalBurnerTriggerNode, BurnerTriggerNode, 103, normal_burner_trigger_node,
         "Scene::SceneNormalBurnerTrigger"),
    KIND(72, AccelBurnerSourceNode, BurnerSourceNode, 104, accel_burner_source_node,
         "Scene::SceneAccelBurnerSource"),
    KIND(73, AccelBurnerTriggerNode, BurnerTriggerNode, 103, accel_burner_trigger_node,
         "Scene::SceneAccelBurnerTrigger"),
    KIND(74, PrismveilCurtainNode, SwitchingEffectNode, 68, prismveil_curtain_node,
         "Scene::ScenePrismveilCurtain"),
    KIND(75, MSActionSceneNode, ActionSceneNode, 100, ms_action_scene_node,
         "Scene::SceneMsActionScene"),
    KIND(76, WSActionSceneNode, ActionSceneNode, 100, ws_action_scene_node,
         "Scene::SceneWsActionScene"),
    KIND(77, GeneralCutinNode, SingleCutinBaseNode, 107, general_cutin_node,
         "Scene::SceneGeneralCutin"),
    KIND(78, CrossCutinNode, CrossCutinBaseNode, 108, cross_cutin_node, "Scene::SceneCrossCutin"),
    KIND(79, CharaCutinNode, SingleCutinBaseNode, 107, chara_cutin_node, "Scene::SceneCharaCutin"),
    KIND(80, GeneralCharaSsaNode, Ssa2DNode, 22, general_chara_ssa_node,
         "Scene::SceneGeneralCharaSsa"),
    KIND(81, CockpitNode, Sprite2DNode, 27, cockpit_node, "Scene::SceneCockpit"),
    KIND(82, CockpitBgNode, Sprite2DNode, 27, cockpit_bg_node, "Scene::SceneCockpitBg"),
    KIND(83, EndChapterNode, BaseNode, 0, end_chapter_node, "Scene::SceneEndChapter"),
    KIND(84, ResultChapterNode, EndChapterNode, 83, result_chapter_node,
         "Scene::SceneResultChapter"),
    KIND(85, AutoShadowNode, SpriteNode, 26, auto_shadow_node, "Scene::SceneAutoShadow"),
    KIND(86, UITriggerNode, BaseNode, 0, ui_trigger_node, "Scene::SceneUiTrigger"),
    KIND(87, HitTriggerNode, BaseNode, 0, hit_trigger_node, "Scene::SceneHitTrigger"),
    KIND(88, CutinTriggerNode, CutinTriggerBaseNode, 105, cutin_trigger_node,
         "Scene::SceneCutinTrigger"),
    KIND(89, SpecialCutinTriggerNode, CutinTriggerBaseNode, 105, special_cutin_trigger_node,
         "Scene::SceneSpecialCutinTrigger"),
    KIND(90, StopInTriggerNode, StopTriggerBaseNode, 106, stop_in_trigger_node,
         "Scene::SceneStopInTrigger"),
    KIND(91, StopOutTriggerNode, StopTriggerBaseNode, 106, stop_out_trigger_node,
         "Scene::SceneStopOutTrigger"),
    KIND(92, DirectoryHolder, BaseNode, 0, directory_holder, nullptr),
    KIND(93, FileHolder, BaseNode, 0, file_holder, nullptr),
    KIND(94, TextureHolder, FileHolder, 93, texture_holder, nullptr),
    KIND(95, PostEffectNode, BaseNode, 0, post_effect_node, nullptr),
    KIND(96, ScreenEffectNode, BaseNode, 0, screen_effect_node, nullptr),
    KIND(97, FadeNode, ScreenEffectNode, 96, fade_node, "Scene::SceneFade"),
    KIND(98, LetterBoxNode, ScreenEffectNode, 96, letter_box_node, "Scene::SceneLetterBox"),
    KIND(99, WaveHolder, FileHolder, 93, wave_holder, nullptr),
    KIND(100, ActionSceneNode, WeakExternalNode, 48, action_scene_node, nullptr),
    KIND(101, TriEffectSourceNode, EffectNode, 6, tri_effect_source_node, nullptr),
    KIND(102, TriEffectTriggerNode, BaseNode, 0, tri_effect_trigger_node, nullptr),
    KIND(103, BurnerTriggerNode, TriEffectTriggerNode, 102, burner_trigger_node, nullptr),
    KIND(104, BurnerSourceNode, TriEffectSourceNode, 101, burner_source_node, nullptr),
    KIND(105, CutinTriggerBaseNode, BaseNode, 0, cutin_trigger_base_node, nullptr),
    KIND(106, StopTriggerBaseNode, BaseNode, 0, stop_trigger_base_node, nullptr),
    KIND(107, SingleCutinBaseNode, Offscreen2DNode, 46, single_cutin_base_node, nullptr),
    KIND(108, CrossCutinBaseNode, ExternalNode, 44, cross_cutin_base_node, nullptr),
    KIND(109, OverglowNode, PostEffectNode, 95, overglow_node, "Scene::SceneOverglow"),
}};

#undef KIND

}  // namespace

const NodeKind* FindNodeKind(int32_t type) {
  if (type < 1 || type > kLastNodeType) return nullptr;
  return &kKinds[static_cast<size_t>(type - 1)];
}

bool IsBuiltNodeType(int32_t type) {
  const NodeKind* kind = FindNodeKind(type);
  return kind != nullptr && kind->playerClass != nullptr;
}

std::vector<const NodeKind*> KindChain(int32_t type) {
  std::vector<const NodeKind*> chain;
  // A chain is at most a handful of kinds long; the bound guards the walk.
  for (const NodeKind* kind = FindNodeKind(type); kind != nullptr && chain.size() <= kLastNodeType;
       kind = FindNodeKind(kind->parentType)) {
    chain.insert(chain.begin(), kind);
  }
  return chain;
}

const MessageLite* FindKindMessage(const SceneEditorPb::BaseNode& node, int32_t type) {
  const std::vector<const NodeKind*> chain = KindChain(type);
  if (chain.empty()) return nullptr;
  const MessageLite* message = &node;
  for (const NodeKind* kind : chain) {
    message = kind->find(*message);
    if (message == nullptr) return nullptr;
  }
  return message;
}

MessageLite* CreateKindMessage(SceneEditorPb::BaseNode* node, int32_t type) {
  const std::vector<const NodeKind*> chain = KindChain(type);
  if (chain.empty()) return nullptr;
  MessageLite* message = node;
  for (const NodeKind* kind : chain) message = kind->create(message);
  return message;
}

}  // namespace Scene
