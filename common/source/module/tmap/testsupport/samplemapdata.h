#pragma once
// Test support: the sample data set's map files in a temporary data folder
// served by the real file layer, with the decompression threads running:
// the master data (the character conversion list and the stage records
// the map reads) with its string tables, the constant scripts, the unit
// pieces and the map's own data (resident tables, packages,
// stages), written by the sample data generator in tools/sampledata, and
// the map layout package of the layout sample tool.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMapTest {

class SampleMapData {
 public:
  // The sample's first stage, which the map plays in these tests.
  static constexpr int32_t kStage = 1011;

  SampleMapData() {
    DecompressionPool::Start();
    const std::string command =
        "cd '" + folder_.Root() + "' && python3 -B -c \"import sys; sys.path.insert(0, '" +
        native::testing::SourceDir() +
        "/tools/sampledata'); import languages, masterdata, pieces, scripts, tmapdata; "
        "languages.build('.'); masterdata.build('.'); scripts.build('.'); tmapdata.build('.'); "
        "pieces.build('.')\"";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    folder_.Write(LayoutSample::kMapLayoutPackagePath, LayoutSample::BuildMapLayoutPackage());
  }
  ~SampleMapData() { DecompressionPool::Stop(); }
  SampleMapData(const SampleMapData&) = delete;
  SampleMapData& operator=(const SampleMapData&) = delete;

  // Takes a file of the data set away ("data/...").
  void Remove(const std::string& name) const { std::filesystem::remove(folder_.Absolute(name)); }
  ScriptTest::DataFolder& Folder() { return folder_; }

 private:
  ScriptTest::DataFolder folder_;
};

}  // namespace TMapTest
