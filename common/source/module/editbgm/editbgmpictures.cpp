#include "common/source/module/editbgm/editbgmpictures.h"

#include <string>

#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/lereader.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "engine/renderer/devicetexture.h"

namespace EditBGM {
namespace {

constexpr CommonLayout::StatusImageKind kCharaStatus = 1;
constexpr CommonLayout::StatusImageKind kSmallSeriesLogo = 11;
// A few pictures at a time: one character and a screenful of logos.
constexpr float kBudgetMiB = 16.0f;
// The pictures may be evicted over the budget.
constexpr int kEvictable = 1;

}  // namespace

EditBGMPictures::EditBGMPictures()
    : registry_(std::make_unique<LayoutAnime::LayoutTexture>(kBudgetMiB)) {}

EditBGMPictures::~EditBGMPictures() = default;

EditBGMPictures::Picture EditBGMPictures::LoadCharaImage(const Database::SpecId& pictureId) {
  if (pictureId.IsNone()) return {};
  return Load(kCharaStatus, pictureId);
}

EditBGMPictures::Picture EditBGMPictures::LoadSeriesLogo(const Database::SpecId& seriesId) {
  if (seriesId.series == 0) return {};
  return Load(kSmallSeriesLogo, Database::SpecId{seriesId.series, 0});
}

EditBGMPictures::Picture EditBGMPictures::Load(uint32_t kind, const Database::SpecId& id) {
  const std::string path = CommonLayout::GetStatusImagePath(kind, id);
  const std::string name = CommonLayout::GetStatusImageName(kind, id);
  const std::string key = LayoutAnime::DictionaryKey(path.substr(path.rfind('/') + 1));
  // Registered once; a dictionary that failed stays registered, empty,
  // so that it is neither read nor reported again.
  if (!registry_->HasDictionary(key)) registry_->AddTxd(path.c_str(), kEvictable, false);
  const std::pair<dav::Texture*, float> found = registry_->GetTexture(name.c_str(), key);
  if (found.first == nullptr) return {};
  return {registry_->FindTextureRef(name.c_str(), nullptr, key), found.second};
}

void EditBGMPictures::Update(float dt) { registry_->Update(dt); }

Database::SpecId TrackSeries(const Database::MyCharaPart& entry) {
  const uint8_t* record = entry.Data();
  return record != nullptr ? Database::SpecId{Database::ReadU32(record, 4), 0} : Database::SpecId{};
}

void ShowPicture(LayoutAnime::LayoutNodeSprite* sprite, const EditBGMPictures::Picture& picture) {
  if (sprite == nullptr) return;
  sprite->SetTexture(picture.first, picture.second, true);
  sprite->SetVisible(picture.first != nullptr, true);
}

}  // namespace EditBGM
