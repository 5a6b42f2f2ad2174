#include "common/source/utility/drawing/layoutanime/layanimanager.h"

#include <cstring>

#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layoutloader.h"
#include "native/log.h"

namespace LayoutAnime {

PointerInputState& GetPointerInputState() {
  static PointerInputState state;
  return state;
}

LayAniManager::LayAniManager() {
  std::memset(GetPointerInputState().previous, 0, sizeof(GetPointerInputState().previous));
  ResetTextureCache();
}

LayAniManager::~LayAniManager() {
  RemoveAllPackages(true);
  textures_.reset();
}

// ---- Adding --------------------------------------------------------------------

void LayAniManager::AddLayoutFile(const char* path, int, LayAniPackage* parent,
                                  bool shareExternals) {
  const std::string name = PackageNameFromPath(path);
  if (FindPackage(name.c_str()) != nullptr) return;
  packages_.push_back(LayAniPackage::CreateFromFile(path != nullptr ? path : "", textures_.get(),
                                                    this, parent, shareExternals, false));
}

void LayAniManager::AddLayout(const uint8_t* zip, size_t size, const char* name) {
  if (FindPackage(name) != nullptr) return;
  if (zip == nullptr) {
    native::Log("error:LayAniManager::AddLayout:zipdataが不正です。{%s}\n",
                name != nullptr ? name : "");
    return;
  }
  packages_.push_back(
      LayAniPackage::CreateFromMemory(zip, size, name, textures_.get(), false, this, false));
}

void LayAniManager::AddResidentLayout(const uint8_t* zip, size_t size, const char* name) {
  if (FindPackage(name) != nullptr) return;
  if (zip == nullptr) {
    native::Log("error:LayAniManager::AddResidentLayout:zipdataが不正です。{%s}\n",
                name != nullptr ? name : "");
    return;
  }
  packages_.push_back(
      LayAniPackage::CreateFromMemory(zip, size, name, textures_.get(), true, this, true));
}

// ---- Finding -------------------------------------------------------------------

LayAniPackage* LayAniManager::FindPackage(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& package : packages_) {
    if (std::strcmp(package->GetName(), name) == 0) return package.get();
  }
  return nullptr;
}

bool LayAniManager::IsPackageReady(const char* name) const {
  const LayAniPackage* package = FindPackage(name);
  return package != nullptr && package->IsReady();
}

bool LayAniManager::IsPackageFailed(const char* name) const {
  const LayAniPackage* package = FindPackage(name);
  return package != nullptr && package->IsFailed();
}

bool LayAniManager::IsPackageUnavailable(const char* name) const {
  const LayAniPackage* package = FindPackage(name);
  return package == nullptr || package->IsFailed();
}

// ---- Removing ------------------------------------------------------------------

void LayAniManager::RemovePackageAt(size_t index, const std::string& dictionary) {
  packages_.erase(packages_.begin() + static_cast<std::ptrdiff_t>(index));
  if (textures_ != nullptr) textures_->RemoveDictionary(dictionary);
}

bool LayAniManager::RemoveLayout(const char* name, bool force) {
  if (name != nullptr) {
    for (size_t i = 0; i < packages_.size(); ++i) {
      if (std::strcmp(packages_[i]->GetName(), name) != 0) continue;
      if (packages_[i]->IsResident() && !force) return false;
      RemovePackageAt(i, DictionaryKey(name));
      return true;
    }
    return false;
  }
  bool removed = false;
  for (size_t i = 0; i < packages_.size();) {
    if (packages_[i]->IsResident()) {
      ++i;
      continue;
    }
    const std::string dictionary = packages_[i]->GetName();
    RemovePackageAt(i, dictionary);
    removed = true;
  }
  return removed;
}

void LayAniManager::RemoveAllPackages(bool all) {
  for (size_t i = 0; i < packages_.size();) {
    if (!all && packages_[i]->IsResident()) {
      ++i;
      continue;
    }
    const std::string dictionary = packages_[i]->GetName();
    RemovePackageAt(i, dictionary);
  }
}

void LayAniManager::ClearNonResident() {
  RemoveAllPackages(false);
  if (textures_ != nullptr) textures_->ClearNameCache();
}

void LayAniManager::Release() {
  RemoveAllPackages(true);
  textures_.reset();
}

void LayAniManager::ResetTextureCache() {
  RemoveAllPackages(true);
  textures_ = std::make_unique<LayoutTexture>(kTextureBudgetMiB);
}

// ---- Frame step ----------------------------------------------------------------

bool LayAniManager::Update(float dt, Input::MouseState mouse) {
  PointerInputState& pointer = GetPointerInputState();
  std::memcpy(pointer.previous, previousPointer_, sizeof(previousPointer_));
  pointer.current = mouse;
  previousPointer_[0] = mouse.x;
  previousPointer_[1] = mouse.y;
  previousPointer_[2] = mouse.wheelPosition;
  return UpdatePackages(dt);
}

bool LayAniManager::UpdateNoInput(float dt) {
  Input::MouseState none;
  std::memset(&none, 0, sizeof(none));
  return Update(dt, none);
}

bool LayAniManager::UpdatePackages(float dt) {
  if (textures_ == nullptr) return false;
  textures_->Update(dt);
  bool loading = false;
  for (const auto& package : packages_) {
    const bool wasReady = package->IsReady();
    const bool result = package->Update(dt);
    if (!wasReady) loading = loading || result;
  }
  return loading;
}

// ---- Paths ---------------------------------------------------------------------

std::string GetLocalizedLayoutPath(const char* path) {
  if (path == nullptr) return {};
  static const char* const kFolders[] = {nullptr,    "tchinese/tw", "tchinese/hk",
                                         "schinese", "korean",      "english"};
  const int language = Language::GetLanguage();
  std::string result(path);
  if (language <= 0 || language >= static_cast<int>(std::size(kFolders))) return result;
  const size_t slash = result.rfind('/');
  if (slash == std::string::npos) {
    // Never a path from the root: the folder goes in front as a relative
    // folder.
    result.insert(0, std::string(kFolders[language]) + "/");
  } else {
    result.insert(slash, std::string("/") + kFolders[language]);
  }
  return result;
}

LayAniManager& GetGlobalManager() {
  static LayAniManager manager;
  return manager;
}

}  // namespace LayoutAnime
