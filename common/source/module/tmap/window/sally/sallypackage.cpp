#include "common/source/module/tmap/window/sally/sallypackage.h"

#include <utility>

#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "native/log.h"

namespace TMap {

SallyLayoutPackage::SallyLayoutPackage(std::string name) : name_(std::move(name)) {}

SallyLayoutPackage::~SallyLayoutPackage() { Release(); }

void SallyLayoutPackage::Fail(const char* why) {
  if (status_ == kUnavailable) return;
  status_ = kUnavailable;
  native::Log("[TMapPlayerSally] %s (%s.zip, %s)\n", why, name_.c_str(), kPackagePath);
}

void SallyLayoutPackage::Request() {
  if (requested_) return;
  requested_ = true;
  released_ = false;
  if (LayoutAnime::GetGlobalManager().FindPackage(name_.c_str()) != nullptr) return;
  if (ResourceManager* manager = FindResourceManager(GetRoot())) {
    pkd_ = manager->LoadPkd(kPackagePath, false);
  }
}

SallyLayoutPackage::Status SallyLayoutPackage::Poll() {
  if (status_ == kUnavailable) return status_;
  if (!requested_) Request();
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  if (layouts.FindPackage(name_.c_str()) == nullptr) {
    if (pkd_ == nullptr || pkd_->IsFailed()) {
      Fail("出撃レイアウトパッケージを読み込めません。");
      return status_;
    }
    if (!pkd_->IsReady()) return status_;
    uint32_t size = 0;
    const uint8_t* zip = pkd_->FindEntry((name_ + ".zip").c_str(), &size);
    if (zip == nullptr) {
      Fail("出撃レイアウトパッケージに指定のレイアウトがありません。");
      return status_;
    }
    layouts.AddLayout(zip, size, name_.c_str());
  }
  if (layouts.IsPackageReady(name_.c_str())) {
    status_ = kReady;
  } else if (layouts.IsPackageUnavailable(name_.c_str())) {
    Fail("出撃レイアウトの読み込みに失敗しました。");
  } else {
    status_ = kLoading;
  }
  return status_;
}

LayoutAnime::LayAniPackage* SallyLayoutPackage::GetPackage() const {
  if (released_ || status_ != kReady) return nullptr;
  LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
  return layouts.IsPackageReady(name_.c_str()) ? layouts.FindPackage(name_.c_str()) : nullptr;
}

void SallyLayoutPackage::Release() {
  if (released_) return;
  released_ = true;
  if (requested_) LayoutAnime::GetGlobalManager().RemoveLayout(name_.c_str(), false);
  // The image the layout read stays with the resource manager's loader
  // while the placement operation still holds it; this hold only goes.
  pkd_.reset();
}

void ShowSpecChip(LayoutAnime::LayAniPackage* package, const char* layout, const char* node,
                  const Database::SpecId* id) {
  auto* chip = package != nullptr ? package->GetNodeSprite(layout, node) : nullptr;
  if (chip == nullptr) return;
  chip->SetVisible(id != nullptr, true);
  if (id != nullptr)
    chip->SetTextureRef(Drawing::TextureCache::Get(Database::formatSpecId(*id)), true);
}

}  // namespace TMap
