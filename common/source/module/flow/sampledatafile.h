#pragma once
// Reading the sample views' data files whole.

#include <cstdint>
#include <vector>

// The whole file, or an empty vector when it is not there.
std::vector<uint8_t> ReadSampleDataFile(const char* path);
