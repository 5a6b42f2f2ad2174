#include "common/source/module/tmap/core/root/phaseflow.h"

#include <memory>

#include "common/source/module/database/stagelist.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/tmap/com/action/complanning.h"
#include "common/source/module/tmap/com/comcontrol.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/autosavetask.h"
#include "common/source/module/tmap/core/root/mapdialog.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/flow/phasebanner.h"
#include "common/source/module/tmap/playerturn/motion/changetension.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/battleforecast.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/system/sound/sound.h"

namespace TMap {
namespace {

RootTask* PhaseRoot() { return dynamic_cast<RootTask*>(GetRoot()); }

PhaseBanner* MakeBanner(int32_t effectId, int32_t ssaIndex) {
  const RootTask* root = PhaseRoot();
  const std::string name =
      root != nullptr && effectId >= 0
          ? root->GetEffectList().GetEffectName(static_cast<uint32_t>(effectId))
          : std::string();
  return new EffectPhaseBanner(effectId, name, ssaIndex);
}

void PlayPhaseMusic(uint8_t phase) {
  RootTask* root = PhaseRoot();
  if (root == nullptr) return;
  // The music the script chose for the phase, else the stage's own.
  int32_t music = root->GetScriptBuffer().GetPhaseMusic(phase);
  if (music < 0) {
    const int32_t number = GetCurrentStageRecord().stageNumber;
    music = GetStageBgmNo(Database::FindStage(number, true), number, phase, false);
  }
  if (music < 0) return;
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = RootTask::kRestoredMusicFade;
  bgm.Play(music);
  bgm.PopParams();
  root->SetMusicNumber(music);
}

}  // namespace

void InstallPhaseFlow() {
  PhaseFlowFactories factories;
  factories.makeBanner = MakeBanner;
  factories.makeConfirmWindow = [](int32_t actable) -> PhaseConfirmWindow* {
    return new PhaseChangeWindow(actable);
  };
  factories.makeAutoSave = []() -> Task* { return new AutoSaveTask; };
  factories.makeComputerPlayer = [](uint8_t army) -> Task* {
    (void)army;
    return new ComControl(false, std::make_unique<ComPlannerPlanning>());
  };
  factories.readOption = [](int index) -> uint8_t {
    return index >= 0 ? SystemBuffer::GetConfigParameter().Get(static_cast<size_t>(index)) : 0;
  };
  factories.playPhaseMusic = PlayPhaseMusic;
  factories.effectName = [](int32_t effectId) -> std::string {
    const RootTask* root = PhaseRoot();
    return root != nullptr && effectId >= 0
               ? root->GetEffectList().GetEffectName(static_cast<uint32_t>(effectId))
               : std::string();
  };
  factories.makeCursorMove = [](const Unit* unit, float seconds) -> Task* {
    return new MoveCursor(unit, seconds, false, false, false, 0.0f);
  };
  factories.makeTensionChange = &ChangeTension::Make;
  SetPhaseFlowFactories(std::move(factories));
  SelectAttackTarget::SetForecastFactory(&MakePlayerForecast);
}

}  // namespace TMap
