#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

#include <memory>

#include "common/source/system/file/file.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/log.h"

namespace CommonDataManager {
namespace {

// The package image as loaded; its layouts are read from it by the layout
// engine's package loader.
class PackageImage : public LayoutAnime::LayAniPackage {
 public:
  PackageImage(uint8_t* data, uint32_t size)
      : LayAniPackage(kCommonLayoutName, true), data_(data), size_(size) {}
  ~PackageImage() override { File::FreeBuffer(data_); }
  const uint8_t* GetData() const { return data_; }
  uint32_t GetSize() const { return size_; }

 private:
  uint8_t* data_;
  uint32_t size_;
};

bool g_loaded = false;

}  // namespace

bool Initialize() {
  const bool table = Language::LoadTable("messagestring");
  uint32_t size = 0;
  uint8_t* data = File::LoadWholeFileSync(kCommonLayoutPath, &size);
  if (data == nullptr) {
    native::Log("## CommonDataManager::Initialize - 共通レイアウトを読み込めません(%s)\n",
                kCommonLayoutPath);
    return false;
  }
  LayoutAnime::GetGlobalManager().AddPackage(std::make_unique<PackageImage>(data, size));
  g_loaded = true;
  return table;
}

void Release() {
  if (!g_loaded) return;
  g_loaded = false;
  LayoutAnime::GetGlobalManager().RemovePackage(kCommonLayoutName);
}

}  // namespace CommonDataManager
