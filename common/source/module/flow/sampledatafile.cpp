#include "common/source/module/flow/sampledatafile.h"

#include <filesystem>

#include "common/source/system/file/file.h"

std::vector<uint8_t> ReadSampleDataFile(const char* path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  uint32_t size = 0;
  uint8_t* buffer = File::LoadWholeFileSync(path, &size);
  if (!buffer) return {};
  std::vector<uint8_t> bytes(buffer, buffer + size);
  File::FreeBuffer(buffer);
  return bytes;
}
