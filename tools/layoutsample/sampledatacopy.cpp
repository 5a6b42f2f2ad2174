#include <cstdlib>
#include <filesystem>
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

}  // namespace LayoutSample
