#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

#include <cstring>
#include <memory>

#include "common/source/system/file/file.h"
#include "common/source/system/file/pkd.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace CommonDataManager {
namespace {

struct ResidentLayout {
  const char* entry;
  const char* layout;
};

constexpr ResidentLayout kResidentLayouts[] = {
    {"command.zip", "command"},
    {"commandLong.zip", "commandLong"},
    {"scrollBar.zip", "scrollBar"},
    {"dialog.zip", "dialog"},
    {"detailedStatus.zip", "detailedStatus"},
    {"rightDetailedStatus.zip", "rightDetailedStatus"},
    {"statusBase.zip", "statusBase"},
    {"characterDetailedStatus.zip", "characterDetailedStatus"},
    {"nowloading.zip", "nowloading"},
    {"transformExchange.zip", "transformExchange"},
    {"information_message.zip", "information_message"},
    {"unitLevelup.zip", "unitLevelup"},
    {"unitLevelupEffect.zip", "unitLevelupEffect"},
    {"AbilityList.zip", "AbilityList"},
    {"TopBGAnime.zip", "TopBGAnime"},
    {"DevelopBase.zip", "DevelopBase"},
    {"Profile.zip", "Profile"},
    {"CaptureList.zip", "ListCapture"},
    {"Sort.zip", "Sort"},
    {"questList.zip", "questList"},
    {"caption.zip", "subtitle"},
};

// Neither registered nor copied.
constexpr const char* kSkippedEntry = "guidance.zip";

uint8_t* g_image = nullptr;
std::vector<std::unique_ptr<DataEntry>> g_commonPackages;

}  // namespace

const char* GetResidentLayoutName(const char* entryName) {
  if (entryName == nullptr) return nullptr;
  for (const ResidentLayout& row : kResidentLayouts) {
    if (std::strcmp(row.entry, entryName) == 0) return row.layout;
  }
  return nullptr;
}

bool Initialize() {
  const bool table = Language::LoadTable("messagestring");
  if (g_image != nullptr) return table;  // loaded once for the run
  uint32_t size = 0;
  uint8_t* image = File::LoadWholeFileSync(kCommonLayoutPath, &size);
  if (image == nullptr) {
    native::Log("[CommonDataManager] ファイル読み込み失敗\n");
    return false;
  }
  if (!Pkd::Decode::CheckHeader(image, size)) {
    native::Log("[CommonDataManager] PKD ファイルではありません。\n");
    File::FreeBuffer(image);
    return false;
  }
  g_image = image;
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  const int count = Pkd::Decode::GetCount(image, size);
  for (int i = 0; i < count; ++i) {
    const char* name = Pkd::Decode::GetName(image, size, i);
    uint32_t entrySize = 0;
    const uint8_t* data = Pkd::Decode::GetData(image, size, i, &entrySize);
    if (name == nullptr || data == nullptr) continue;
    if (const char* layout = GetResidentLayoutName(name)) {
      manager.AddResidentLayout(data, entrySize, layout);
    } else if (std::strcmp(name, kSkippedEntry) != 0 && std::strstr(name, ".zip") != nullptr) {
      auto entry = std::make_unique<DataEntry>();
      entry->data.assign(data, data + entrySize);
      entry->name = name;
      g_commonPackages.push_back(std::move(entry));
    }
  }
  return table;
}

void Release() {
  while (!g_commonPackages.empty()) g_commonPackages.pop_back();
  File::FreeBufferAndClear(&g_image);
}

const DataEntry* FindCommonZipData(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& entry : g_commonPackages) {
    if (entry->name == name) return entry.get();
  }
  return nullptr;
}

}  // namespace CommonDataManager
