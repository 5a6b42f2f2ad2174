#pragma once
// Test support: the sample data generator's tables written into a test's
// own data folder (string tables, constant scripts, master data and the
// map's data, by tools/sampledata), and the master data the map reads
// loaded from them: the briefing constants, the resident data, the army
// table, the game pools and a fresh campaign block.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"

namespace TMapTest {

// The master data the working folder holds, as the game's start-up loads
// it: the briefing constants, the resident tables, the army table, the
// owner pools and the briefing buffers. Call as
// ASSERT_NO_FATAL_FAILURE(LoadMasterData()).
inline void LoadMasterData() {
  ASSERT_TRUE(BriefingConstants());
  ASSERT_TRUE(Database::loadResidentData());
  Army::initTable();
  ASSERT_TRUE(GameState::initPools());
  allocateBriefingBuffers();
  resetBriefingBuffers();
}

// `root`: the test's data folder, the working folder the file layer
// serves. Call as ASSERT_NO_FATAL_FAILURE(LoadSampleMasterData(root)).
inline void LoadSampleMasterData(const std::string& root) {
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      root,
      "import languages, masterdata, scripts, tmapdata; languages.build('.'); "
      "scripts.build('.'); masterdata.build('.'); tmapdata.build('.')",
      &generated))
      << generated;
  ASSERT_NO_FATAL_FAILURE(LoadMasterData());
}

// Gives back what LoadSampleMasterData loaded.
inline void ReleaseSampleMasterData() {
  GameState::releasePools();
  resetBriefingBuffers();
  Database::ReleaseResidentData();
  Briefing::ResetConstants();
}

}  // namespace TMapTest
