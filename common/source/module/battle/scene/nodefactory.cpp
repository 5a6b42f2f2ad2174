#include "common/source/module/battle/scene/nodefactory.h"

#include <new>

#include "common/source/module/battle/scene/nodekind.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenebullet.h"
#include "common/source/module/battle/scene/sceneburner.h"
#include "common/source/module/battle/scene/scenecamera.h"
#include "common/source/module/battle/scene/scenecutin.h"
#include "common/source/module/battle/scene/sceneeffect.h"
#include "common/source/module/battle/scene/sceneexternal.h"
#include "common/source/module/battle/scene/scenemodel.h"
#include "common/source/module/battle/scene/scenemovie.h"
#include "common/source/module/battle/scene/sceneposteffect.h"
#include "common/source/module/battle/scene/sceneresource.h"
#include "common/source/module/battle/scene/scenescreeneffect.h"
#include "common/source/module/battle/scene/scenesequence.h"
#include "common/source/module/battle/scene/scenesound.h"
#include "common/source/module/battle/scene/scenesprite.h"
#include "common/source/module/battle/scene/scenessa.h"
#include "common/source/module/battle/scene/scenetrigger.h"
#include "common/source/module/battle/scene/scenevoice.h"
#include "common/source/module/battle/scene/triage.h"

namespace Scene {

SceneNodeContainer* CreateNode(SceneEditorPb::BaseNode& node, SceneManager* manager) {
  const int32_t kind = node.type();
  if (!IsBuiltNodeType(kind)) return nullptr;
  switch (kind) {
    case SceneEditorPb::NODE_TYPE_ROOT_NODE:
      return new (std::nothrow) SceneRoot(node, manager);
    case SceneEditorPb::NODE_TYPE_COMPOSITION_NODE:
      return new (std::nothrow) SceneComposition(node, manager);
    case SceneEditorPb::NODE_TYPE_COMPOSITION_2D_NODE:
      return new (std::nothrow) SceneComposition2d(node, manager);
    case SceneEditorPb::NODE_TYPE_BG_NODE:
      return new (std::nothrow) SceneBg(node, manager);
    case SceneEditorPb::NODE_TYPE_NULL_NODE:
      return new (std::nothrow) SceneNull(node, manager);
    case SceneEditorPb::NODE_TYPE_NULL_CAMERA_NODE:
      return new (std::nothrow) SceneNullCamera(node, manager);
    case SceneEditorPb::NODE_TYPE_NULL_LIGHT_NODE:
      return new (std::nothrow) SceneNullLight(node, manager);
    case SceneEditorPb::NODE_TYPE_CAMERA_NODE:
      return new (std::nothrow) SceneCamera(node, manager);
    case SceneEditorPb::NODE_TYPE_CAMERA_MANAGER_NODE:
      return new (std::nothrow) SceneCameraManager(node, manager);
    case SceneEditorPb::NODE_TYPE_MODEL_NODE:
      return new (std::nothrow) SceneModel(node, manager);
    case SceneEditorPb::NODE_TYPE_ATTACH_MODEL_NODE:
      return new (std::nothrow) SceneAttachModel(node, manager);
    case SceneEditorPb::NODE_TYPE_EFFECT_NODE:
      return new (std::nothrow) SceneEffect(node, manager);
    case SceneEditorPb::NODE_TYPE_EFFECT_2D_NODE:
      return new (std::nothrow) SceneEffect2d(node, manager);
    case SceneEditorPb::NODE_TYPE_SWITCHING_EFFECT_NODE:
      return new (std::nothrow) SceneSwitchingEffect(node, manager);
    case SceneEditorPb::NODE_TYPE_PRISMVEIL_CURTAIN_NODE:
      return new (std::nothrow) ScenePrismveilCurtain(node, manager);
    case SceneEditorPb::NODE_TYPE_TRI_EFFECT_NODE:
      return new (std::nothrow) SceneTriEffect(node, manager);
    case SceneEditorPb::NODE_TYPE_NORMAL_BURNER_SOURCE_NODE:
      return new (std::nothrow) SceneNormalBurnerSource(node, manager);
    case SceneEditorPb::NODE_TYPE_ACCEL_BURNER_SOURCE_NODE:
      return new (std::nothrow) SceneAccelBurnerSource(node, manager);
    case SceneEditorPb::NODE_TYPE_NORMAL_BURNER_TRIGGER_NODE:
      return new (std::nothrow) SceneNormalBurnerTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_ACCEL_BURNER_TRIGGER_NODE:
      return new (std::nothrow) SceneAccelBurnerTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_BULLET_ACTION_NODE:
      return new (std::nothrow) SceneBulletAction(node, manager);
    case SceneEditorPb::NODE_TYPE_BULLET_TRIGGER_NODE:
      return new (std::nothrow) SceneBulletTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_HIT_TRIGGER_NODE:
      return new (std::nothrow) SceneHitTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_EXTERNAL_NODE:
      return new (std::nothrow) SceneExternal(node, manager);
    case SceneEditorPb::NODE_TYPE_OFFSCREEN_2D_NODE:
      return new (std::nothrow) SceneOffscreen2d(node, manager);
    case SceneEditorPb::NODE_TYPE_OFFSCREEN_3D_NODE:
      return new (std::nothrow) SceneOffscreen3d(node, manager);
    case SceneEditorPb::NODE_TYPE_BG_EXTERNAL_NODE:
      return new (std::nothrow) SceneBgExternal(node, manager);
    case SceneEditorPb::NODE_TYPE_MS_ACTION_SCENE_NODE:
      return new (std::nothrow) SceneMsActionScene(node, manager);
    case SceneEditorPb::NODE_TYPE_WS_ACTION_SCENE_NODE:
      return new (std::nothrow) SceneWsActionScene(node, manager);
    case SceneEditorPb::NODE_TYPE_END_CHAPTER_NODE:
      return new (std::nothrow) SceneEndChapter(node, manager);
    case SceneEditorPb::NODE_TYPE_RESULT_CHAPTER_NODE:
      return new (std::nothrow) SceneResultChapter(node, manager);
    case SceneEditorPb::NODE_TYPE_UI_TRIGGER_NODE:
      return new (std::nothrow) SceneUiTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_STOP_IN_TRIGGER_NODE:
      return new (std::nothrow) SceneStopInTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_STOP_OUT_TRIGGER_NODE:
      return new (std::nothrow) SceneStopOutTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_CUTIN_TRIGGER_NODE:
      return new (std::nothrow) SceneCutinTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_SPECIAL_CUTIN_TRIGGER_NODE:
      return new (std::nothrow) SceneSpecialCutinTrigger(node, manager);
    case SceneEditorPb::NODE_TYPE_CHARA_CUTIN_NODE:
      return new (std::nothrow) SceneCharaCutin(node, manager);
    case SceneEditorPb::NODE_TYPE_GENERAL_CUTIN_NODE:
      return new (std::nothrow) SceneGeneralCutin(node, manager);
    case SceneEditorPb::NODE_TYPE_CROSS_CUTIN_NODE:
      return new (std::nothrow) SceneCrossCutin(node, manager);
    case SceneEditorPb::NODE_TYPE_SSA_NODE:
      return new (std::nothrow) SceneSsa(node, manager);
    case SceneEditorPb::NODE_TYPE_SSA_2D_NODE:
      return new (std::nothrow) SceneSsa2d(node, manager);
    case SceneEditorPb::NODE_TYPE_SSA_BILLBOARD_NODE:
      return new (std::nothrow) SceneSsaBillboard(node, manager);
    case SceneEditorPb::NODE_TYPE_SRA_NODE:
      return new (std::nothrow) SceneSra(node, manager);
    case SceneEditorPb::NODE_TYPE_GAUSSIAN_BLUR_NODE:
      return new (std::nothrow) SceneGaussianBlur(node, manager);
    case SceneEditorPb::NODE_TYPE_BLOOM_NODE:
      return new (std::nothrow) SceneBloom(node, manager);
    case SceneEditorPb::NODE_TYPE_MOTION_BLUR_NODE:
      return new (std::nothrow) SceneMotionBlur(node, manager);
    case SceneEditorPb::NODE_TYPE_CONCENTRATED_BLUR_NODE:
      return new (std::nothrow) SceneConcentratedBlur(node, manager);
    case SceneEditorPb::NODE_TYPE_WIND_BLUR_NODE:
      return new (std::nothrow) SceneWindBlur(node, manager);
    case SceneEditorPb::NODE_TYPE_LAYER_COLOR_CORRECTION_NODE:
      return new (std::nothrow) SceneLayerColorCorrection(node, manager);
    case SceneEditorPb::NODE_TYPE_HEAT_HAZE_OPTION_NODE:
      return new (std::nothrow) SceneHeatHazeOption(node, manager);
    case SceneEditorPb::NODE_TYPE_VIGNETTING_NODE:
      return new (std::nothrow) SceneVignetting(node, manager);
    case SceneEditorPb::NODE_TYPE_OVERGLOW_NODE:
      return new (std::nothrow) SceneOverglow(node, manager);
    case SceneEditorPb::NODE_TYPE_FADE_NODE:
      return new (std::nothrow) SceneFade(node, manager);
    case SceneEditorPb::NODE_TYPE_LETTER_BOX_NODE:
      return new (std::nothrow) SceneLetterBox(node, manager);
    case SceneEditorPb::NODE_TYPE_FILTER_NODE:
      return new (std::nothrow) SceneFilter(node, manager);
    case SceneEditorPb::NODE_TYPE_VISIBLE_TRIAGE_NODE:
      return new (std::nothrow) SceneVisibleTriage(node, manager);
    case SceneEditorPb::NODE_TYPE_MOTION_TRIAGE_NODE:
      return new (std::nothrow) SceneMotionTriage(node, manager);
    case SceneEditorPb::NODE_TYPE_COLOR_CORRECTION_TRIAGE_NODE:
      return new (std::nothrow) SceneColorCorrectionTriage(node, manager);
    case SceneEditorPb::NODE_TYPE_FOG_TRIAGE_NODE:
      return new (std::nothrow) SceneFogTriage(node, manager);
    case SceneEditorPb::NODE_TYPE_VOLUME_TRIAGE_NODE:
      return new (std::nothrow) SceneVolumeTriage(node, manager);
    case SceneEditorPb::NODE_TYPE_SE_NODE:
      return new (std::nothrow) SceneSe(node, manager);
    case SceneEditorPb::NODE_TYPE_SWITCHING_SE_NODE:
      return new (std::nothrow) SceneSwitchingSe(node, manager);
    case SceneEditorPb::NODE_TYPE_EDIT_VOICE_NODE:
      return new (std::nothrow) SceneEditVoice(node, manager);
    case SceneEditorPb::NODE_TYPE_ID_ASSIGN_VOICE_NODE:
      return new (std::nothrow) SceneIdAssignVoice(node, manager);
    case SceneEditorPb::NODE_TYPE_FREE_VOICE_NODE:
      return new (std::nothrow) SceneFreeVoice(node, manager);
    case SceneEditorPb::NODE_TYPE_RESULT_VOICE_NODE:
      return new (std::nothrow) SceneResultVoice(node, manager);
    case SceneEditorPb::NODE_TYPE_CROSS_CUTIN_VOICE_NODE:
      return new (std::nothrow) SceneCrossCutinVoice(node, manager);
    case SceneEditorPb::NODE_TYPE_RELAY_VOICE_NODE:
      return new (std::nothrow) SceneRelayVoice(node, manager);
    case SceneEditorPb::NODE_TYPE_COMBINATION_VOICE_NODE:
      return new (std::nothrow) SceneCombinationVoice(node, manager);
    case SceneEditorPb::NODE_TYPE_SPRITE_NODE:
      return new (std::nothrow) SceneSprite(node, manager);
    case SceneEditorPb::NODE_TYPE_SPRITE_2D_NODE:
      return new (std::nothrow) SceneSprite2d(node, manager);
    case SceneEditorPb::NODE_TYPE_BILLBOARD_NODE:
      return new (std::nothrow) SceneBillboard(node, manager);
    case SceneEditorPb::NODE_TYPE_AUTO_SHADOW_NODE:
      return new (std::nothrow) SceneAutoShadow(node, manager);
    case SceneEditorPb::NODE_TYPE_RECT_NODE:
      return new (std::nothrow) SceneRect(node, manager);
    case SceneEditorPb::NODE_TYPE_RECT_2D_NODE:
      return new (std::nothrow) SceneRect2d(node, manager);
    case SceneEditorPb::NODE_TYPE_RECT_2D_STYLE_NODE:
      return new (std::nothrow) SceneRect2dStyle(node, manager);
    case SceneEditorPb::NODE_TYPE_COCKPIT_NODE:
      return new (std::nothrow) SceneCockpit(node, manager);
    case SceneEditorPb::NODE_TYPE_COCKPIT_BG_NODE:
      return new (std::nothrow) SceneCockpitBg(node, manager);
    case SceneEditorPb::NODE_TYPE_GENERAL_CHARA_SSA_NODE:
      return new (std::nothrow) SceneGeneralCharaSsa(node, manager);
    case SceneEditorPb::NODE_TYPE_SRM_NODE:
      return new (std::nothrow) SceneSrm(node, manager);
    case SceneEditorPb::NODE_TYPE_SRM_2D_NODE:
      return new (std::nothrow) SceneSrm2d(node, manager);
    case SceneEditorPb::NODE_TYPE_SRM_2D_STYLE_NODE:
      return new (std::nothrow) SceneSrm2dStyle(node, manager);
    default:
      // Every other kind keeps its place in the tree with its children
      // until its own class is built.
      return new (std::nothrow) ScenePlainNode(node, manager);
  }
}

}  // namespace Scene
