#pragma once
// Test support: the resident files of the start-up load written into a
// test data folder (the table images are in tablebytes.h).

#include <map>
#include <string>

#include "common/source/module/database/testsupport/tablebytes.h"
#include "common/source/system/script/testsupport/datafolder.h"

namespace DatabaseTest {

// Writes the seven resident files of the start-up load: every table empty
// unless `tables` gives its image.
inline void WriteResidentFiles(const ScriptTest::DataFolder& folder,
                               const std::map<Database::Table, std::string>& tables = {}) {
  for (const auto& [path, bytes] : ResidentFiles(tables)) folder.Write(path, bytes);
}

}  // namespace DatabaseTest
