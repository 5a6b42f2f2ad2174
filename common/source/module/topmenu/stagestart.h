#pragma once
// The stage start (screen 11 of the top menu): the chosen stage with its
// number, title, picture and the terrain aptitudes it calls for; the
// difficulty level (Up/Down or the difficulty buttons), the bonus for that
// level, the power-up characters whose abilities can be won there
// (Left/Right) and the obtainable units (Left1/Right1, once the stage has
// been cleared). Confirm starts the stage: GameFlags words 82, 1 and 2
// (started, stage, level) are written, the new-acquisition marks are
// cleared, the menu fades out white and the task ends with the result
// that plays the opening stage talk and then the tactical map. Cancel
// returns to the stage select. Layouts "StageStart" and "StageAbiHolder".
//
// Before the start the map-save removal screen (TopMenuSaveRemove, screen
// 13) deals with a tactical-map save that the start would replace: with
// one it asks whether the save may be deleted and deletes it on yes. It
// sets whether the stage may start. SetConfirmationFactory replaces the
// screen (tests); null brings the removal screen back.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/resource/poweruplist.h"
#include "common/source/module/topmenu/topmenutask.h"

namespace LayoutAnime {
class LayAniPackage;
}
namespace CommonLayout {
class ScrollText;
}

namespace TopMenu {

// The fill of an obtainable unit's get gauge (0..1). Kind 1 (won by
// points): the points stored for the unit over its get-gauge maximum,
// full when the maximum is 0 or below the points or when the unit is
// already owned; kind 2 (handed over): full when owned, else empty.
float GetGaugeFill(const Database::MachineSpec& spec, uint8_t kind);
// Shows a unit row's get gauge ("get_gauge", "SWGaugeMax", "GetGauge"
// against "GetGaugeSize") of the layout; a kind 1 gauge shows once the
// stage is cleared, a kind 2 gauge once the unit is owned too.
void ShowGetGauge(LayoutAnime::LayAniPackage* package, const char* layout,
                  const Database::MachineSpec& spec, uint8_t kind, bool cleared);

class TopMenuStageStart final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kLayoutName = "StageStart";
  static constexpr const char* kHolderLayout = "StageAbiHolder";
  static constexpr int32_t kLevelNames[4] = {100101, 100099, 100098, 100097};
  static constexpr int32_t kAptitudeNames[5] = {100290, 100300, 100310, 100320, 100330};
  static constexpr int32_t kMaskedName = 103370;
  static constexpr int kVisibleUnits = 8;
  enum ButtonId : int { kUnitLeft = 11, kUnitRight = 12, kHolderLeft = 13, kHolderRight = 14 };
  enum State : int32_t {
    kIntro = 0,
    kInput = 20,
    kConfirm = 900,
    kConfirmWait = 905,
    kFadeOut = 910,
    kLeaveScene = 920,
    kBack = -1,
    kEnded = -2,
  };
  // GameFlags words written here.
  static constexpr int kStageWord = 1;
  static constexpr int kLevelWord = 2;
  static constexpr int kAllClearBonusWord = 80;
  static constexpr int kStartedWord = 82;

  // Makes the map-save confirmation screen; it sets *confirmed to 1 when
  // the stage may start.
  using ConfirmationFactory = std::function<BriefingTask::BriefingTaskHandler*(uint8_t* confirmed)>;
  static void SetConfirmationFactory(ConfirmationFactory factory);

  TopMenuStageStart(int stageIndex, const Database::Stage& stage);
  ~TopMenuStageStart() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;

  // The level's bonus (base plus the level's word).
  int32_t GetBonus() const;
  // Rebuilds the power-ups of the stage and level; with reset the holder
  // index goes to the middle entry, else it is kept and brought back into
  // the new entries.
  void BuildPowerUps(bool reset);
  // The display position of each power-up entry: entry 0 in the middle.
  static std::vector<int> HolderOrder(int count, int* centre);
  // Changes the level (0..level count - 1): bonus and power-ups follow.
  void SetLevel(int level);
  void OnPageButton(int id, unsigned int mask);
  // Pointer on a unit row or a holder and their clicks.
  void OnUnitEnter(int row);
  void OnUnitLeave() { hoveredUnit_ = -1; }
  void OnUnitClick(unsigned int mask);
  void OnHolderEnter(int holder);
  void OnHolderLeave() { hoveredHolder_ = -1; }
  void OnHolderClick(unsigned int mask);
  // The power-up entries the left, centre and right holders show (-1:
  // none).
  const int* GetHolderEntries() const { return holders_; }
  bool IsDifficultyActive() const { return difficultyActive_; }

  int32_t GetState() const { return state_; }
  int GetLevel() const { return level_; }
  int GetLevelCount() const { return levelCount_; }
  int GetHolderIndex() const { return holderIndex_; }
  int GetUnitCursor() const { return unitCursor_; }
  int GetUnitScroll() const { return unitScroll_; }
  bool IsCleared() const { return cleared_; }
  // The entry the centre holder shows; -1 without power-ups.
  int GetCentreEntry() const;
  const std::vector<TMap::PowerUpRecord>& GetPowerUps() const { return powerUps_; }
  const std::vector<std::pair<Database::MachineSpec, uint8_t>>& GetUnits() const { return units_; }

 private:
  void BindLayout();
  void BindRows();
  void OnUnitItem(int repetition);
  void UpdateHolders();
  void BuildUnitList();
  void RefreshPowerUpPanel();
  void UpdateView();
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  void StartStage();
  void Back();
  void SetButtonsEnabled(bool on);
  std::string CharacterName(const TMap::PowerUpRecord& record) const;

  int32_t state_ = kIntro;
  int stageIndex_;
  Database::Stage stage_;
  bool cleared_ = false;
  int level_ = 0;
  int hoveredLevel_ = -1;
  int levelCount_ = 3;
  int unitCursor_ = 0;
  int unitScroll_ = 0;
  int holderIndex_ = 0;
  std::vector<int> holderOrder_;
  uint8_t startConfirmed_ = 0;
  bool difficultyActive_ = true;
  int hoveredUnit_ = -1;
  int hoveredHolder_ = -1;
  int holders_[3] = {0, 0, 0};
  int shown_[3] = {0, 0, 0};
  int pending_[3] = {0, 0, 0};
  std::unique_ptr<CommonLayout::ScrollText> charaName_;
  std::unique_ptr<CommonLayout::ScrollText> unitName_;
  std::vector<TMap::PowerUpRecord> powerUps_;
  std::vector<std::pair<Database::MachineSpec, uint8_t>> units_;
};

}  // namespace TopMenu
