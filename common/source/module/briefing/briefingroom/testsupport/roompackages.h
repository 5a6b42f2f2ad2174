#pragma once
// Test support: the briefing room's screen packages in a test's data
// folder, read from the set the build wrote for the tests where it can
// be (LayoutSample::PutBuiltSamplePackage).

#include "common/source/system/script/testsupport/datafolder.h"
#include "tools/layoutsample/samplelayouts.h"

namespace BriefingTest {

// The room's top, its production list and the room's own package, which
// every room screen opens over.
inline void PutRoomPackages(const ScriptTest::DataFolder& folder) {
  LayoutSample::PutBuiltSamplePackage(folder, LayoutSample::kBriefingTopPackagePath,
                                      LayoutSample::BuildBriefingTopPackage);
  LayoutSample::PutBuiltSamplePackage(folder, LayoutSample::kProductPackagePath,
                                      LayoutSample::BuildProductPackage);
  LayoutSample::PutBuiltSamplePackage(folder, LayoutSample::kBriefingRoomPackagePath,
                                      LayoutSample::BuildBriefingRoomPackage);
}

}  // namespace BriefingTest
