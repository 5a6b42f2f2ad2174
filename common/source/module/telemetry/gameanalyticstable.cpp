#include "common/source/module/telemetry/gameanalyticstable.h"

#include "common/source/system/language/language.h"
#include "native/log.h"

namespace Agreement {
namespace {

constexpr const char* kFolder = "data/qa_melo/game_analytics/";
constexpr const char* kFileName = "game_analytics_message.tbl";

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

void GameAnalyticsTable::SetData(Script::DataBuffer image) {
  strings_.ClearData();
  image_.Reset();
  if (image.Empty()) {
    native::Log("## GameAnalyticsTable::SetData - nullptr data\n");
    return;
  }
  if (image.Size() < kHeaderSize) {
    native::Log("## GameAnalyticsTable::SetData - size error (%zu < %zu)\n", image.Size(),
                kHeaderSize);
    return;
  }
  const uint32_t signature = ReadU32(image.Data());
  if (signature != kSignature) {
    native::Log("## GameAnalyticsTable::SetData - signature error (0x%08X != 0x%08X)\n", signature,
                kSignature);
    return;
  }
  const uint32_t version = ReadU32(image.Data() + 4);
  if (version != kVersion) {
    native::Log("## GameAnalyticsTable::SetData - version error (%x != %x)\n", version, kVersion);
    return;
  }
  image_ = std::move(image);
  strings_.setTable(image_.Data() + kHeaderSize, image_.Size() - kHeaderSize);
}

const char* GameAnalyticsTable::Text(size_t field) const {
  if (image_.Empty()) return "";
  const uint32_t index = ReadU32(image_.Data() + field);
  if (index >= static_cast<uint32_t>(strings_.GetCount())) return "";
  const char* text = strings_.GetString(static_cast<int>(index));
  return text ? text : "";
}

std::string GameAnalyticsTable::PathFor(int language) {
  return std::string(kFolder) + Language::GetFolderName(language) + kFileName;
}

std::unique_ptr<GameAnalyticsTable> GameAnalyticsTable::Load() {
  Script::DataBuffer image;
  Script::ReadDataFile(PathFor(Language::GetLanguage()).c_str(), &image);
  auto table = std::make_unique<GameAnalyticsTable>();
  table->SetData(std::move(image));
  return table;
}

}  // namespace Agreement
