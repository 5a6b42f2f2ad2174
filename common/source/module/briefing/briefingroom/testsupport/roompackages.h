#pragma once
// Test support: the briefing room's screen packages in a test's data
// folder, read from the set the build wrote for the tests where it can
// be (LayoutSample::BuiltSamplePackage).

#include <string>

#include "common/source/system/script/testsupport/datafolder.h"
#include "tools/layoutsample/samplelayouts.h"

namespace BriefingTest {

// One package at `path`, as the build wrote it or from `build`.
inline void PutRoomPackage(const ScriptTest::DataFolder& folder, const char* path,
                           std::string (*build)()) {
  folder.Write(path, LayoutSample::BuiltSamplePackage(path, build));
}

// The room's top, its production list and the room's own package, which
// every room screen opens over.
inline void PutRoomPackages(const ScriptTest::DataFolder& folder) {
  PutRoomPackage(folder, LayoutSample::kBriefingTopPackagePath,
                 LayoutSample::BuildBriefingTopPackage);
  PutRoomPackage(folder, LayoutSample::kProductPackagePath, LayoutSample::BuildProductPackage);
  PutRoomPackage(folder, LayoutSample::kBriefingRoomPackagePath,
                 LayoutSample::BuildBriefingRoomPackage);
}

}  // namespace BriefingTest
