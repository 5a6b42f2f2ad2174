#include "common/source/module/commonlayout/picturestore.h"

#include <string>

#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "engine/renderer/devicetexture.h"

namespace CommonLayout {

PictureStore::PictureStore(float budgetMiB) : budgetMiB_(budgetMiB) {}

PictureStore::~PictureStore() = default;

PictureStore::Picture PictureStore::Load(StatusImageKind kind, const Database::SpecId& id,
                                         int evictionClass) {
  if (registry_ == nullptr) registry_ = std::make_unique<LayoutAnime::LayoutTexture>(budgetMiB_);
  const std::string path = GetStatusImagePath(kind, id);
  const std::string name = GetStatusImageName(kind, id);
  const std::string key = LayoutAnime::DictionaryKey(path.substr(path.rfind('/') + 1));
  // Looked up without marking it used, so that asking each frame does not
  // keep a picture from being evicted.
  if (!registry_->HasDictionary(key)) registry_->AddTxd(path.c_str(), evictionClass, false);
  const std::pair<dav::Texture*, float> found = registry_->GetTexture(name.c_str(), key);
  if (found.first == nullptr) return {};
  return {registry_->FindTextureRef(name.c_str(), nullptr, key), found.second};
}

void PictureStore::Update(float dt) {
  if (registry_ != nullptr) registry_->Update(dt);
}

void PictureStore::Release() { registry_.reset(); }

}  // namespace CommonLayout
