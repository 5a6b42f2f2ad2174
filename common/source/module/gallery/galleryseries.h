#pragma once
// The gallery's series screen (screen 4) on the layout "GallerySeries":
// the series of the master data that have something to show, four rows at
// a time with each series' completion rate, and for the chosen series the
// four categories (units, warships, characters, series profile) with
// their registered and total counts. A category opens the unit, warship
// or character list of that series (screens 5, 6, 7) or its profile
// (screen 8). The list is built
// once per opening of the screen, from the profile records of the base
// game or, in content-pack mode, of the content packs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/misctables.h"
#include "common/source/module/gallery/gallerylist.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace Gallery {

struct GallerySeriesEntry {
  Database::Series series;
  uint32_t registeredTotal = 0;
  uint32_t entryTotal = 0;
  uint32_t registered[3] = {0, 0, 0};
  uint32_t total[3] = {0, 0, 0};
  std::vector<GalleryListEntry> entries[3];

  std::string GetCode() const;
  // registered total x 100 / entry total, truncated; 0 without entries.
  int GetCompletionRate() const;
};

// The series the screen lists, in master-data order.
std::vector<GallerySeriesEntry> BuildSeriesEntries(bool contentPacks);

class GallerySeries final : public GalleryTaskHandler {
 public:
  static constexpr const char* kLayoutName = "GallerySeries";
  static constexpr int kVisibleRows = 4;
  static constexpr int kCategories = 4;
  static constexpr int32_t kInformation = 303550;
  static constexpr float kBeltFadeSeconds = 0.2f;

  enum State : int32_t {
    kStateOpening = 0,
    kStateReady = 5,
    kStateSeries = 10,
    kStateCategory = 20,
    kStateSequenceRun = 100,
    kStateLeaving = 900,
    kStateEnd = -1,
  };

  explicit GallerySeries(bool contentPacks);
  ~GallerySeries() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetState() const { return state_; }
  const std::vector<GallerySeriesEntry>& GetSeries() const { return series_; }
  const GallerySeriesEntry* GetSelected() const;
  int GetCategoryCursor() const { return categoryCursor_; }
  int16_t GetOpenedId() const { return opened_; }
  // The texts the rate shows: the selected series' and the overall one.
  const std::string& GetRateText() const { return rateText_; }
  // Whether category c of the selected series can be chosen.
  bool IsCategoryAllowed(int c) const;

 private:
  void Refresh();
  // The selected series' large logo, its dictionary registered on first
  // use (the own-character series' by language).
  void ShowLargeLogo();
  void SetInput(bool enabled);
  void EnterCategories();
  void Choose();
  bool OpenSequence(BriefingTask::BriefingTaskParam& param);
  void DrawSeriesRow(int row);
  void DrawCategoryRow(int row);

  bool contentPacks_;
  int32_t state_ = kStateOpening;
  int16_t opened_ = -1;
  int cursor_ = 0;
  int top_ = 0;
  int hover_ = -1;
  bool inCategories_ = false;
  int categoryCursor_ = 0;
  int categoryHover_ = -1;
  bool inputShown_ = false;
  std::string rateText_;
  std::vector<GallerySeriesEntry> series_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  // The belt's alpha while the series profile opens.
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> beltFade_;
};

}  // namespace Gallery
