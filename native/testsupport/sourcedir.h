#pragma once
// The source folder of the tree the tests were built from, for tests that
// read committed files (sample-data sources, tools).

#include <string>

const char* TavisTestSourceDir();

namespace native::testing {

inline std::string SourceDir() { return TavisTestSourceDir(); }

}  // namespace native::testing
