#include "common/source/module/briefing/briefingroom/briefingunitpictures.h"

#include <string>

#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"

namespace BriefingRoom {
namespace {

// The budget of the pictures a screen keeps (a few units at a time) and
// the eviction class they go under.
constexpr float kUnitPictureBudgetMiB = 16.0f;
constexpr int kUnitPictureClass = 2;

}  // namespace

UnitPictures::UnitPictures() = default;
UnitPictures::~UnitPictures() = default;

UnitPictures::Picture UnitPictures::Load(Kind kind, const Database::SpecId& id) {
  if (id.IsNone()) return {};
  if (registry_ == nullptr)
    registry_ = std::make_unique<LayoutAnime::LayoutTexture>(kUnitPictureBudgetMiB);
  const std::string text = Database::formatSpecId(id);
  const std::string name = text + (kind == kStatus ? "_status" : "_m");
  const std::string path =
      (kind == kStatus ? "data/images/unit_status/" : "data/images/unit_orga/m/") + name + ".txd";
  const std::string key = LayoutAnime::DictionaryKey(name);
  if (!registry_->HasDictionary(key)) registry_->AddTxd(path.c_str(), kUnitPictureClass, false);
  const std::pair<dav::Texture*, float> found = registry_->GetTexture(name.c_str(), key);
  if (found.first == nullptr) return {};
  return {registry_->FindTextureRef(name.c_str(), nullptr, key), found.second};
}

void UnitPictures::Update(float dt) {
  if (registry_ != nullptr) registry_->Update(dt);
}

void UnitPictures::Show(LayoutAnime::LayoutNodeSprite* sprite, Kind kind,
                        const Database::SpecId& id, float alpha) {
  if (sprite == nullptr) return;
  const Picture picture = Load(kind, id);
  sprite->SetVisible(picture.first != nullptr, true);
  if (picture.first != nullptr) sprite->SetTexture(picture.first, picture.second * alpha, true);
}

}  // namespace BriefingRoom
