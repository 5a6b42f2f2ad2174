// The end of the map mode beyond its tasks: what the stage loaded for its
// texts, and the hand-over to a closing stage talk.

#include "common/source/module/commonlayout/nowloading.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/mapendservices.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/event/scoutcharactermessage.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/deferredsetup.h"
#include "engine/renderer/drawmanager.h"

namespace TMap {

namespace {

// The tables the stage's texts and voices come from; a closing stage talk
// still reads them.
constexpr const char* kStageTextTables[] = {
    "TMapStringTable",       "TMapStringTable2",  "VoiceTable",
    "VoiceTable2",           "ScoutMessageTable", "StageCommentStringTable",
    "StageCommentVoiceTable"};
// Flag of a stage record: a closing stage talk follows the stage.
constexpr int kClosingTalkFlag = 0;
// The closing talk's stage number is the record's plus this.
constexpr int32_t kClosingTalkOffset = 3;

}  // namespace

void RootTask::FinishMapMode() {
  // The map plays a variant of its stage (the record's id plus 1 or 2):
  // its record is the one its number rounds down to, as the clear's.
  const Database::Stage record = Database::FindStage(GetCurrentStageRecord().stageNumber, true);
  const bool closingTalk = record && record.HasFlag(kClosingTalkFlag);
  if (!closingTalk) {
    for (const char* table : kStageTextTables) Language::UnloadTable(table);
  }
  Database::ReleaseCharacterConversionList();
  ScoutCharacterMessage::Clear();
  // The map's render objects go back to the heap at the end of the frame;
  // the music crossfades and voices duck the other sounds again, with the
  // times and level they had.
  dav::DrawManager::RequestPoolRelease();
  // The next mode's first frames find what they draw made.
  dav::RequestDeferredSetup();
  Sound::SetBgmCrossfade(true, -1.0f);
  Sound::SetDucking(Sound::kDuckingVoice, -1.0f, -1.0f);
  // Colour filters the map's presentation set on the 2-D and 3-D layers
  // do not outlive it.
  for (dav::Layer* layer :
       {dav::DrawManager::Get2dLayer().layer, dav::DrawManager::Get3dLayers().defaultLayer}) {
    if (layer != nullptr) layer->colorAdjust = dav::ColorCorrectionParameter{};
  }
  RunEndStep("map windows' lists", [] { MapEndServices::Get().ClearWindowLists(); });
  if (exitKind_ == kExitStageClear && closingTalk) {
    GameFlags::SetWord(GameFlags::kClosingTalkStageWord,
                       static_cast<uint32_t>(record.GetId() + kClosingTalkOffset));
    Scene::SetSceneResultCode(Scene::kResultClosingTalk);
  }
  CommonLayout::NowLoading::Hide();
}

}  // namespace TMap
