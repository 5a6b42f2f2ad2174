#pragma once
// Test set-up shared by the map's scene-switch tests: the program's scene
// switch with only the map's scene registered, telemetry consented but
// sending to an address that never answers (events stay in the offline
// bank, emptied here), and the army table, game pools and flags fresh;
// and the undoing of it once the scenes have ended.

#include <gtest/gtest.h>

#include "common/source/module/database/army.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/language/language.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace TMapTest {

// Call as ASSERT_NO_FATAL_FAILURE(PrepareMapScenes()).
inline void PrepareMapScenes() {
  for (int i = Scene::kFirst; i <= Scene::kLast; ++i) Scene::SetFactory(i, nullptr);
  TMap::RootTask::RegisterScene();
  Kpi::Settings settings;
  settings.baseUrl = "https://telemetry.invalid/000000/api/";
  Kpi::SetSettings(settings);
  Agreement::GetSystemParameter().SetAnalyticsConsent(true);
  Kpi::Initialize();
  Kpi::GetOfflineDataBank().Clear();
  Army::initTable();
  ASSERT_TRUE(GameState::initPools());
  GameFlags::Clear(false);
}

// After the scene switch has ended: no scene registered, telemetry and its
// consent back to their defaults, no pending save or load, and the flags,
// pools, application flags, layout textures and text tables released.
inline void ReleaseMapScenes() {
  for (int i = Scene::kFirst; i <= Scene::kLast; ++i) Scene::SetFactory(i, nullptr);
  Kpi::SetSettings(Kpi::Settings{});
  Kpi::ResetServiceState();
  Kpi::GetOfflineDataBank().Clear();
  Agreement::GetSystemParameter().Reset();
  SaveLoad::TakePendingSaveLoadRequest();
  GameFlags::Clear(false);
  GameState::releasePools();
  Game::ResetAppFlagsForTest();
  LayoutAnime::GetGlobalManager().ResetTextureCache();
  Language::ReleaseAllTables();
}

}  // namespace TMapTest
