#pragma once
// Test support: the sample data set's map files in a temporary data folder
// served by the real file layer, with the decompression threads running:
// the master data (the character conversion list and the stage records
// the map reads) with its string tables, the constant scripts, the unit
// pieces, the battle tables and the map's own data (resident tables,
// packages, stages), written by the sample data generator in tools/sampledata, the
// map layout package of the layout sample tool and the phase banner
// effects, the sortie markers' package, the tracking map weapon's camera
// package and the sample map weapons' own effects of the model sample
// tool, and the battle's wipe packages
// of the effect writer. The user's data folder (saves) is a temporary one for the object's life.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagestart.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/window/conditionwindow.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/effectwriter/sampleeffects.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/mapbackground.h"
#include "tools/modelsample/phasebanner.h"
#include "tools/modelsample/sampleexs.h"

namespace TMapTest {

// The stage's opening talk read as a player reads it: a page that is
// fully shown is finished, as Confirm would. Tests whose frames leave the
// layout packages alone step them while the talk waits for its layout (the
// game steps them every frame). True while a talk window is up.
inline bool ReadStageTalk(const TMap::RootTask& root) {
  auto* talk = dynamic_cast<TMap::TalkWindow*>(root.FindTask(TMap::TalkWindow::kTypeId));
  if (talk == nullptr) return false;
  if (talk->GetWindowState() == TMap::TalkWindow::kLoading)
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
  if (talk->GetWindowState() == TMap::TalkWindow::kPageShown) talk->FinishPage();
  return true;
}

// The stage start's victory conditions read as a player reads them: the
// window, once open, is closed as decide closes it (tests whose frames
// leave the layout packages alone step them while it waits for its
// layout). True while it is up.
inline bool ReadStageConditions(const TMap::RootTask& root) {
  auto* window =
      dynamic_cast<TMap::VictoryCondition*>(root.FindTask(TMap::VictoryCondition::kTypeId));
  if (window == nullptr) return false;
  if (window->GetWindowState() == TMap::ConditionWindow::kWaiting)
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
  if (window->GetWindowState() == TMap::ConditionWindow::kOpen) window->End();
  return true;
}

// The player's phase is under way: the opening talk has been read (see
// ReadStageTalk; each call reads a page that waits), so have the stage
// start's conditions (ReadStageConditions), no opening movie plays
// (the stage's opening waits for it, and the map takes no input under it),
// the map has entered phase 0 and the phase change with its auto-save is
// over, so the first input state holds the focus.
inline bool IsPlayerPhaseUnderWay(const TMap::RootTask& root) {
  if (ReadStageTalk(root)) return false;
  if (ReadStageConditions(root)) return false;
  if (root.FindTask(TMap::TaskType::kMoviePlayer) != nullptr) return false;
  const TMap::Task* first = root.FindTask(TMap::TaskType::kFirstCommandOperation);
  return first != nullptr && root.GetFocusTask() == first && root.GetPhase() == 0 &&
         !root.ExistsAnyTask(
             {TMap::TaskType::kPhaseChange, TMap::TaskType::kAutoSave, TMap::StageStart::kTypeId});
}

// The generated files, made once per test program in a folder of their
// own (removed when the program ends): the generator takes seconds, tens
// of them on a loaded machine, and every data set is the same.
class GeneratedSampleFiles {
 public:
  // The folder holding the files ("data/..."), or empty when the
  // generator failed.
  static const std::string& Root() {
    static GeneratedSampleFiles files;
    return files.root_;
  }

 private:
  GeneratedSampleFiles() {
    temp_.MakeFolder("data");
    std::string generated;
    if (!native::testing::GenerateSampleData(
            temp_.Path(),
            "import battlescenes, battletables, languages, masterdata, menuimages, models, "
            "pieces, scripts, tmapdata; languages.build('.'); masterdata.build('.'); "
            "scripts.build('.'); tmapdata.build('.'); pieces.build('.'); battletables.build('.'); "
            "models.build('.'); battlescenes.build('.'); menuimages.build_raid_pictures('.')",
            &generated)) {
      ADD_FAILURE() << generated;
      return;
    }
    // The layout packages as the build wrote them for the tests, where it
    // did (building the map's own takes a good part of a map test
    // program's start under the sanitizers).
    temp_.WriteFile(LayoutSample::kMapLayoutPackagePath,
                    LayoutSample::BuiltSamplePackage(LayoutSample::kMapLayoutPackagePath,
                                                     LayoutSample::BuildMapLayoutPackage));
    // The talk window's strip of buttons and its page cursor.
    for (const char* external : {LayoutSample::kTalkWindowButtonLayoutName, "talkCursor"})
      PutExternal(external, [external] { return LayoutSample::BuildExternalPackage(external); });
    for (int which = 0; which < 4; ++which) {
      temp_.WriteFile(std::string(ModelSample::kPhaseBannerFolder) + "/" +
                          ModelSample::kPhaseBannerNames[which] + ".zip",
                      ModelSample::BuildPhaseBannerPackage(which));
    }
    for (int which = 0; which < 2; ++which) {
      temp_.WriteFile(std::string(ModelSample::kPhaseBannerFolder) + "/" +
                          ModelSample::kStageStartBannerNames[which] + ".zip",
                      ModelSample::BuildStageStartBannerPackage(which));
    }
    temp_.WriteFile(ModelSample::kMapBackgroundPath, ModelSample::BuildMapBackgroundPackage());
    temp_.WriteFile(ModelSample::kFloatingObjectPath, ModelSample::BuildFloatingObjectPackage());
    temp_.WriteFile(ModelSample::kTrackingEffectPath, ModelSample::BuildTrackingEffectPackage());
    for (const char* path : ModelSample::kMapWeaponEffectPaths)
      temp_.WriteFile(path, ModelSample::BuildTrackingEffectPackage());
    // The sortie markers' package, which the stage's standing effects
    // (the cursor's map-weapon looks, the enemy warship's selection) play.
    temp_.WriteFile(
        ModelSample::kSortieMarkerEffectPath,
        ModelSample::BuildLoopingEffectPackage(ModelSample::kSortieMarkerEffectAnimations));
    // The battle's wipe packages and the HUD's effect packages.
    for (const EffectWriter::WipePackage& wipe : EffectWriter::BuildWipePackages()) {
      temp_.WriteFile(wipe.path, wipe.package);
    }
    for (const EffectWriter::WipePackage& hud : EffectWriter::BuildHudEffectPackages()) {
      temp_.WriteFile(hud.path, hud.package);
    }
    // The battle HUD's package with its HP bar and damage digits.
    temp_.WriteFile(LayoutSample::kBattleUiPackagePath,
                    LayoutSample::BuiltSamplePackage(LayoutSample::kBattleUiPackagePath,
                                                     LayoutSample::BuildBattleUiPackage));
    PutExternal(LayoutSample::kBattleHpBarLayoutName, LayoutSample::BuildBattleHpBarPackage);
    PutExternal(LayoutSample::kBattleDamageDigitLayoutName,
                LayoutSample::BuildBattleDamageDigitPackage);
    // The battles' effects: the bullets' hit effects, which time the
    // scenes' hit reports, their bombs, and the action scenes' debris.
    for (const EffectWriter::SampleEffect& effect : EffectWriter::BuildSampleEffects()) {
      if (std::string(effect.path).rfind("data/battle/effects/", 0) == 0)
        temp_.WriteFile(effect.path, EffectWriter::BuildSamplePackage(effect));
    }
    root_ = temp_.Path();
  }
  // An embedded package ("data/layout/external/<name>.zip"), as the build
  // wrote it or from `build`.
  void PutExternal(const std::string& name, const std::function<std::string()>& build) {
    const std::string path = "data/layout/external/" + name + ".zip";
    temp_.WriteFile(path, LayoutSample::BuiltSamplePackage(path, build));
  }

  dav::filesystem::test::TempFolder temp_;
  std::string root_;
};

class SampleMapData {
 public:
  // The sample's first stage, which the map plays in these tests.
  static constexpr int32_t kStage = 1011;

  // A data set of its own: a copy of the generated files.
  SampleMapData() {
    DecompressionPool::Start();
    const std::string& generated = GeneratedSampleFiles::Root();
    if (generated.empty()) {
      ADD_FAILURE() << "no sample data";
      return;
    }
    std::error_code error;
    std::filesystem::copy(generated, folder_.Root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error) ADD_FAILURE() << "copying the sample data: " << error.message();
  }
  ~SampleMapData() { DecompressionPool::Stop(); }
  SampleMapData(const SampleMapData&) = delete;
  SampleMapData& operator=(const SampleMapData&) = delete;

  // Takes a file of the data set away ("data/...").
  void Remove(const std::string& name) const { std::filesystem::remove(folder_.Absolute(name)); }
  ScriptTest::DataFolder& Folder() { return folder_; }

 private:
  testsupport::TempDataHome home_;
  ScriptTest::DataFolder folder_;
};

}  // namespace TMapTest
