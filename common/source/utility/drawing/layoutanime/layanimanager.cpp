#include "common/source/utility/drawing/layoutanime/layanimanager.h"

#include <algorithm>

namespace LayoutAnime {
namespace {
Input::MouseState& PointerState() {
  static Input::MouseState state = [] {
    Input::MouseState s;
    Input::ClearMouseState(s);
    return s;
  }();
  return state;
}
}  // namespace

void LayAniManager::Update(float dt, Input::MouseState mouse) {
  PointerState() = mouse;
  for (auto& package : packages_) package->Update(dt);
}

void LayAniManager::ClearNonResident() {
  packages_.erase(
      std::remove_if(packages_.begin(), packages_.end(),
                     [](const std::unique_ptr<LayAniPackage>& p) { return !p->IsResident(); }),
      packages_.end());
  textureNames_.clear();
}

void LayAniManager::Release() {
  packages_.clear();
  textureNames_.clear();
}

LayAniPackage* LayAniManager::AddPackage(std::unique_ptr<LayAniPackage> package) {
  packages_.push_back(std::move(package));
  return packages_.back().get();
}

bool LayAniManager::RemovePackage(const std::string& name) {
  const size_t before = packages_.size();
  packages_.erase(
      std::remove_if(packages_.begin(), packages_.end(),
                     [&](const std::unique_ptr<LayAniPackage>& p) { return p->GetName() == name; }),
      packages_.end());
  return packages_.size() != before;
}

LayAniPackage* LayAniManager::FindPackage(const std::string& name) const {
  for (const auto& package : packages_)
    if (package->GetName() == name) return package.get();
  return nullptr;
}

const Input::MouseState& LayAniManager::GetPointerState() { return PointerState(); }

LayAniManager& GetGlobalManager() {
  static LayAniManager manager;
  return manager;
}

}  // namespace LayoutAnime
