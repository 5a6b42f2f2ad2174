#pragma once
// The new-acquisition notice of the top menu (screen 5). Units, warships,
// characters, option parts and dispatch items obtained since the last
// visit (stage clears, quest rewards, the completion bonus) wait in the
// campaign's three lists of pending acquisitions. The notice registers
// them for good (profile and product lists, the dispatch item stock),
// empties the lists and shows them, one page per category, with a picture
// and the details of the item under the cursor:
//   page 0 units (help code 3900), 1 warships (3910), 2 characters (3920),
//   3 option parts (3930), 5 dispatch items (3931), 6 the rewards of
//   quests that grant more than one reward (3934).
// Rewards of a quest whose content pack is delivered directly (pack kind
// 2) are also queued for the capture list (PendingDirectAcquisitions),
// which the top screen delivers.
//
// Layout: package "GetInformation" ("data/layout/topmenu/
// GetInformation.zip"), layout "GetInformation".

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/module/topmenu/topmenutask.h"

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace TopMenu {

// Capture ids waiting to be delivered straight into the capture list: a
// machine spec id, or an option part (first word 0, the part id as second
// word). The notice appends; the top screen delivers and empties.
std::vector<Database::SpecId>& PendingDirectAcquisitions();
// True for a capture id the capture list can hold (an option part, or a
// machine that has a spec): one it did not take waits for room.
bool IsStorableCapture(const Database::SpecId& id);
// Hands every pending capture id to the capture list (and its profile)
// when the capture list (of its configured capacity) has room for all of
// them; false, with nothing changed, when it has not (the player then
// chooses what to keep). An id the list does not take for want of room
// stays pending (false); one it refuses as invalid is dropped with the
// list's diagnostic.
bool DeliverDirectAcquisitions();

class NewGetInfo final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kPackagePath = "data/layout/topmenu/GetInformation.zip";
  static constexpr const char* kPackageName = "GetInformation";
  static constexpr const char* kLayoutName = "GetInformation";
  static constexpr int kPageCount = 7;
  static constexpr int kVisibleRows = 9;
  static constexpr int32_t kHelpCodes[kPageCount] = {3900, 3910, 3920, 3930, -1, 3931, 3934};
  // Progress words: the notice was shown (set by the switch) and the
  // collection changed (bit 0, set here).
  static constexpr int kCollectionChangedWord = 151;

  enum Kind : uint8_t {
    kUnit = 0,
    kWarship = 1,
    kCharacter = 2,
    kOptionPart = 3,
    kItems = 5,
  };
  enum Page : int32_t {
    kUnitPage = 0,
    kWarshipPage = 1,
    kCharacterPage = 2,
    kOptionPartPage = 3,
    kItemPage = 5,
    kQuestRewardPage = 6,
  };
  enum State : int32_t {
    kSetUp = 0,
    kFadeIn = 1,
    kOpening = 2,
    kInput = 3,
    kPageOut = 4,
    kPageIn = 5,
    kEnded = -1,
  };

  // One line of the notice.
  struct Entry {
    uint8_t kind = kUnit;
    int32_t sourceKind = 0;
    int32_t sourceValue = 0;
    Database::SpecId specId;
    uint16_t item = 0;     // option part id or item amount
    uint16_t sortKey = 0;  // content-pack number, 0 for the base game
  };
  using Pages = std::array<std::vector<Entry>, kPageCount>;

  // Runs the quest evaluation until it grants nothing more; then whether
  // a unit, warship or character, an option part or dispatch items wait.
  static bool HasNewAcquisitions();
  // Registers every pending acquisition, sorts it onto its page
  // (appending to `pages`) and empties the pending lists. True when an
  // entered unit, warship, character or option part belongs to the base
  // game.
  static bool TakePendingAcquisitions(Pages* pages);

  NewGetInfo();
  ~NewGetInfo() override;

  // Queues the package and adds the missing music entries.
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  // Removes the package; a changed collection sets bit 0 of word 151.
  void End() override;

  int32_t GetState() const { return state_; }
  int GetCursor() const { return cursor_; }
  int GetTopRow() const { return top_; }
  int32_t GetPage() const { return page_; }
  const std::vector<int32_t>& GetPageList() const { return pageList_; }
  const std::vector<Entry>& GetShownEntries() const { return shown_; }
  const Pages& GetPages() const { return pages_; }
  bool IsConditionOpen() const { return (input_ & kConditionOpen) != 0; }
  float GetConditionAlpha() const { return conditionAlpha_; }
  bool HasCollectionChanged() const { return collectionChanged_; }
  // The marquee of the cursor row's name (0) or quest name (1), null while
  // none runs.
  const CommonLayout::ScrollText* GetMarquee(int index) const {
    return marquees_[static_cast<size_t>(index)].scroll.get();
  }

  // The button callbacks (left pointer button only, in input only).
  void OnOk(uint32_t mask);
  void OnReturn(uint32_t mask);
  void OnCloseMark(uint32_t mask);
  void OnIcon(uint32_t mask);

 private:
  enum InputFlag : uint8_t {
    kConditionOpen = 1 << 0,
    kQuestReward = 1 << 1,
    kOkClicked = 1 << 2,
    kReturnClicked = 1 << 4,
    kCloseClicked = 1 << 5,
    kIconClicked = 1 << 6,
  };

  void SetUp();
  void BindButtons();
  void ShowPage();
  void UpdateDetail();
  void FillRow(int repetition);
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  void MoveCursor(int step);
  void SlideList(float t);
  void UpdateCondition(float dt);
  void UpdatePicture();
  int PagePosition() const;
  void SetHelpCode(int32_t code) const;

  // A marquee over one of the row texts: the rows share their text node,
  // so every row puts it back at rest and the cursor row takes the place
  // and alpha the marquee gave it.
  struct Marquee {
    const char* node = nullptr;
    float restX = 0.0f;
    float restY = 0.0f;
    float restAlpha = 1.0f;
    float x = 0.0f;
    float alpha = 1.0f;
    std::unique_ptr<CommonLayout::ScrollText> scroll;
  };
  void PlaceMarquee(Marquee* marquee, bool cursorRow, const std::string& text);
  void UpdateMarquees(float dt);

  int32_t state_ = kSetUp;
  bool collectionChanged_ = false;
  float pageTimer_ = 0.0f;
  int cursor_ = 0;
  int top_ = 0;
  std::array<int32_t, kPageCount> counts_{};
  int32_t page_ = 0;
  int32_t nextPage_ = 0;
  std::vector<int32_t> pageList_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  std::array<Marquee, 2> marquees_;
  uint8_t input_ = 0;
  float conditionAlpha_ = 0.0f;
  std::vector<Entry> shown_;
  Pages pages_;
  bool built_ = false;
};

}  // namespace TopMenu
