#include "common/source/module/editbgm/editbgmpictures.h"

#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/lereader.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "engine/renderer/devicetexture.h"

namespace EditBGM {
namespace {

// A few pictures at a time: one character and a screenful of logos.
constexpr float kBudgetMiB = 16.0f;
// The pictures may be evicted over the budget.
constexpr int kEvictable = 1;

}  // namespace

EditBGMPictures::EditBGMPictures() : store_(kBudgetMiB) {}

EditBGMPictures::~EditBGMPictures() = default;

EditBGMPictures::Picture EditBGMPictures::LoadCharaImage(const Database::SpecId& pictureId) {
  if (pictureId.IsNone()) return {};
  return store_.Load(CommonLayout::kCharaStatusPicture, pictureId, kEvictable);
}

EditBGMPictures::Picture EditBGMPictures::LoadSeriesLogo(const Database::SpecId& seriesId) {
  if (seriesId.series == 0) return {};
  return store_.Load(CommonLayout::kSmallSeriesLogo, Database::SpecId{seriesId.series, 0},
                     kEvictable);
}

void EditBGMPictures::Update(float dt) { store_.Update(dt); }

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
