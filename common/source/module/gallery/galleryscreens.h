#pragma once
// The gallery's shell screens: the background with the information line
// (screen 1), the section belt (screen 2), the menu (screen 3) and the
// three screens the menu opens straight away: the staff roll (11), the
// tutorials (10) and the war records (12).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/source/module/gallery/gallerytask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {
class InformationMessage;
class TopBGAnime;
class TutorialListPanel;
class WarRecordsPanel;
}  // namespace CommonLayout

namespace Credit {
class CreditTask;
}

namespace Gallery {

// Screen 1: the information line over the animated common background.
class GalleryBG final : public GalleryTaskHandler {
 public:
  static constexpr int32_t kBackgroundPriority = -20;

  GalleryBG();
  ~GalleryBG() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void OnSuspend() override;
  void OnResume() override;

  CommonLayout::InformationMessage* GetInformation() const { return information_.get(); }
  void SetShowInformation(bool show) { showInformation_ = show; }
  bool IsShowingInformation() const { return showInformation_; }
  CommonLayout::TopBGAnime* GetBackground() const { return background_.get(); }

 private:
  std::unique_ptr<CommonLayout::InformationMessage> information_;
  bool showInformation_ = true;
  std::unique_ptr<CommonLayout::TopBGAnime> background_;
};

// Screen 2: the strip naming the current section; the other screens pick
// its animation (PlayBeltAnime).
class GalleryBelt final : public GalleryTaskHandler {
 public:
  static constexpr const char* kLayoutName = "GalleryBelt";

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void OnSuspend() override;
  void OnResume() override;

  void SetAlpha(float alpha) { alpha_ = alpha; }

 private:
  float alpha_ = 1.0f;
};

// Screen 3: the gallery's menu on the layout "GalleryTop".
class GalleryMenu final : public GalleryTaskHandler {
 public:
  static constexpr const char* kLayoutName = "GalleryTop";
  static constexpr const char* kCursorSound = "sa00140.hqa";
  static constexpr const char* kDecideSound = "sa00010.hqa";
  static constexpr const char* kCancelSound = "sa00040.hqa";
  static constexpr const char* kRefusedSound = "sa00070.hqa";

  // The entries: label (message id), information line, and what opens.
  enum Entry : int32_t {
    kEntrySeries = 0,
    kEntrySeriesPacks = 1,
    kEntryMovies = 2,
    kEntryTutorials = 3,
    kEntryWarRecords = 4,
    kEntryStaffRoll = 5,
  };
  struct EntryInfo {
    Entry entry;
    int32_t label;
    int32_t information;
  };
  static constexpr EntryInfo kEntries[] = {
      {kEntrySeries, 102310, 303601},     {kEntrySeriesPacks, 106906, 303602},
      {kEntryMovies, 106907, 303741},     {kEntryTutorials, 104134, 303770},
      {kEntryWarRecords, 104130, 303750}, {kEntryStaffRoll, 106950, 303800},
  };

  enum State : int32_t {
    kStateFadeWait = 0,
    kStateShow = 5,
    kStateInputWait = 10,
    kStateOpenWait = 20,
    kStateOpened = 100,
    kStateStaffRoll = 110,
    kStateLeaving = 900,
    kStateClose = -1,
  };

  GalleryMenu();
  ~GalleryMenu() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  // Whether some profile record belongs to a content pack (the second
  // series entry is listed then).
  static bool HasContentPackProfiles();

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  int GetHover() const { return hover_; }
  const std::vector<EntryInfo>& GetEntries() const { return entries_; }
  int16_t GetOpenedId() const { return opened_; }

 private:
  void BindReturn();
  void Select();
  void Open();
  void ShowEntryInformation(int index);
  bool StaffRollSelectable() const;
  void SetInput(bool enabled);

  int32_t state_ = kStateFadeWait;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> ipo_;
  bool contentPacks_ = false;
  int16_t opened_ = -1;
  int cursor_ = 0;
  int hover_ = -1;
  bool inputShown_ = true;
  std::vector<EntryInfo> entries_;
};

// Screen 11: the staff roll over a clear screen; the music that played
// before it plays again afterwards.
class GalleryCredit final : public GalleryTaskHandler {
 public:
  static constexpr int32_t kRollPriority = 1024;

  GalleryCredit();
  ~GalleryCredit() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  Credit::CreditTask* GetRoll() const { return roll_.get(); }
  int GetKeptMusic() const { return keptMusic_; }

 private:
  int keptMusic_ = -1;
  std::unique_ptr<Credit::CreditTask> roll_;
};

// Screen 10: the common tutorial list without its own background.
class GalleryTutorial final : public GalleryTaskHandler {
 public:
  static constexpr int32_t kInformationId = 303780;

  GalleryTutorial();
  ~GalleryTutorial() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  CommonLayout::TutorialListPanel* GetPanel() const { return panel_.get(); }

 private:
  std::unique_ptr<CommonLayout::TutorialListPanel> panel_;
};

// Screen 12: the common war records without their own background.
class GalleryWarRecords final : public GalleryTaskHandler {
 public:
  static constexpr int32_t kInformationId = 303760;

  GalleryWarRecords();
  ~GalleryWarRecords() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  CommonLayout::WarRecordsPanel* GetPanel() const { return panel_.get(); }

 private:
  std::unique_ptr<CommonLayout::WarRecordsPanel> panel_;
};

}  // namespace Gallery
