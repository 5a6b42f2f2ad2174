#pragma once
// The sample map's data for a test that draws a map root in a real window:
// the map constants and master data start-up reads, the army colours and
// the sample stage in the flags; and the release of all of it (with the
// pools, the campaign buffers, the resident data and the string tables the
// map filled) afterwards, so that the next test finds the state as it was.

#include <gtest/gtest.h>

#include <memory>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/system/language/language.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "native/window.h"

namespace TMapTest {

// Fatal failures stay in the caller's ASSERT_NO_FATAL_FAILURE.
inline void LoadSampleMapScreenData() {
  ASSERT_TRUE(::LoadMapConstants());
  ASSERT_NO_FATAL_FAILURE(LoadMasterData());
  Army::setColorTables(TMap::GetMapConstants().armyColor, TMap::GetMapConstants().masterColor);
  GameFlags::Clear(false);
  GameFlags::SetWord(1, SampleMapData::kStage);
}

inline void ReleaseSampleMapScreenData() {
  TMap::GetCurrentStageRecord().stageNumber = 0;
  GameFlags::Clear(false);
  GameState::releasePools();
  resetBriefingBuffers();
  Database::ReleaseResidentData();
  Briefing::ResetConstants();
  Language::ReleaseAllTables();
  Army::setColorTables(nullptr, nullptr);
  TMap::ResetMapConstants();
}

// A window of `width` x `height` with the drawing device over it at the
// game's design size; false (all of it gone again) without a device.
inline bool OpenScreenWindow(std::unique_ptr<dav::Window>& window, int width, int height,
                             const char* title) {
  window = std::make_unique<dav::Window>(width, height, title);
  if (window->GetHandle() != nullptr &&
      dav::DrawManager::Initialize(window->GetHandle(), {1920.0f, 1080.0f}))
    return true;
  dav::DrawManager::Finalize();
  window.reset();
  return false;
}

// The drawing device goes, then the window, and its closing events are
// taken off the queue.
inline void CloseScreenWindow(std::unique_ptr<dav::Window>& window) {
  if (window == nullptr) return;
  dav::DrawManager::Finalize();
  window.reset();
  while (!native::PumpEvents()) {
  }
}

}  // namespace TMapTest
