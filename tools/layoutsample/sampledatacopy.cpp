#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "tools/layoutsample/samplelayouts.h"

namespace LayoutSample {

bool PutSampleData(const std::string& outputFolder) {
  const char* built = std::getenv(kBuiltSampleDataVariable);
  if (built != nullptr && *built != '\0' && std::filesystem::is_directory(built)) {
    std::error_code error;
    std::filesystem::copy(built, outputFolder,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          error);
    if (!error) return true;
  }
  return WriteSampleData(outputFolder);
}

std::string BuiltSamplePackage(const std::string& path, const std::function<std::string()>& build) {
  const char* built = std::getenv(kBuiltSampleDataVariable);
  if (built != nullptr && *built != '\0') {
    std::ifstream file(std::filesystem::path(built) / path, std::ios::binary);
    if (file) {
      std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      if (!file.bad() && !bytes.empty()) return bytes;
    }
  }
  return build();
}

}  // namespace LayoutSample
