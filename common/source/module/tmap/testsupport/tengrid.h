#pragma once
// Map constants with cells of 10 world units, for the tests of cell and
// screen geometry.

#include <gtest/gtest.h>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace TMapTest {

// Writes "GridSize = 10" as the map constants into `folder` and loads them
// afresh. Call as ASSERT_NO_FATAL_FAILURE(LoadTenUnitGrid(&folder)); the
// folder has to stay while the test runs.
inline void LoadTenUnitGrid(ScriptTest::DataFolder* folder) {
  folder->Write(TMap::kMapConstantPath, "GridSize = 10");
  TMap::ResetMapConstants();
  ASSERT_TRUE(::LoadMapConstants());
}

}  // namespace TMapTest
