#pragma once
// The stage flow chart (screen 7 of the top menu): every stage of the
// campaign that has a stage-clear record, one column per series (series
// key order) and one cell per stage (stage table order), opened or not,
// with its picture, number, new mark and clear mark. A window of 5
// columns and 7 rows scrolls over the chart; the rows scroll together.
// Beside it a detail panel describes the cursor stage: its name, the
// terrain aptitudes it calls for, its clear status per level and either
// its obtainable units (with their get gauges) or its power-up characters
// and their abilities per level.
//
// The series select and the stage select open it with the address of a
// stage id: on entry the stage to put the cursor on, on leaving the
// chosen stage or -1 for cancel. A chosen stage is also handed to the top
// screen as its jump stage. Layout "StageFlow" of the package "topmenu".
//
// A series none of whose stages has a stage-clear record would give an
// empty column; such columns are left out, so the cursor never lands on a
// column without cells.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/tmap/core/resource/poweruplist.h"
#include "common/source/module/topmenu/topmenutask.h"

namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {
class CommonScrollBar;
class ScrollText;
}  // namespace CommonLayout

namespace TopMenu {

// One cell of the chart.
struct StageFlowEntry {
  uint32_t seriesKey = 0;
  int32_t stageId = 0;
  std::string title;
  // The stage has a stage-clear record (always true for a listed cell).
  bool hasClear = false;
  // Bit i of the stage's aptitude byte, one flag per aptitude.
  uint8_t aptitude[5] = {};
};
using StageFlowColumn = std::vector<StageFlowEntry>;

// The chart from the stage table: stage 999010 never, 990010 only once the
// completion word is not 0; a stage only with its stage-clear record; a
// series only with its series record and at least one such stage.
std::vector<StageFlowColumn> BuildStageFlowColumns(uint32_t completionWord);

// Places item `index` of `count` in a window of `visible`: the window's
// origin and the cursor within it, the item as near the window's left or
// top as the end of the list allows.
void PlaceInWindow(int index, int count, int visible, int* cursor, int* scroll);

class TopMenuStageFlow final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kLayoutName = "StageFlow";
  static constexpr int kVisibleColumns = 5;
  static constexpr int kVisibleRows = 7;
  static constexpr int kVisibleUnits = 9;
  static constexpr int kVisibleCharacters = 7;
  static constexpr int32_t kUnknownText = 100922;
  static constexpr int32_t kMaskedText = 103370;
  static constexpr int kAbilityRowHeight = 52;
  enum ButtonId : int {
    kSeriesLeft = 11,
    kSeriesRight = 12,
    kDetailLeft = 13,
    kDetailRight = 14,
    kDetailType = 15,
    kAbilityButton = 21,
  };
  enum State : int32_t { kIntro = 0, kInput = 20, kLeave = -1, kEnded = -2 };

  // `result`: the stage to start on, and where the choice is left; null
  // for none.
  explicit TopMenuStageFlow(int32_t* result);
  ~TopMenuStageFlow() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;

  // Choosing the cursor stage (refused for a closed one).
  void Choose();
  // Leaving without a choice.
  void OnReturn();
  void OnPageButton(int id, unsigned int mask);
  // Pointer on a chart cell (window positions) and its click.
  void OnCellEnter(int column, int row);
  void OnCellLeave();
  void OnCellClick(unsigned int mask);
  // Pointer on a detail row and its click.
  void OnDetailEnter(int row);
  void OnDetailLeave();
  void OnDetailClick(unsigned int mask);

  int32_t GetState() const { return state_; }
  int GetLevelCount() const { return levelCount_; }
  bool IsPowerUpView() const { return detailType_; }
  int GetColumnCursor() const { return columnCursor_; }
  int GetColumnScroll() const { return columnScroll_; }
  int GetRowCursor() const { return rowCursor_; }
  int GetRowScroll() const { return rowScroll_; }
  int GetDetailCursor() const { return detailCursor_; }
  int GetDetailScroll() const { return detailScroll_; }
  const std::vector<StageFlowColumn>& GetColumns() const { return columns_; }
  // The cell under the cursor; null when the chart is empty.
  const StageFlowEntry* GetCursorEntry() const;
  const std::vector<std::pair<Database::MachineSpec, uint8_t>>& GetUnits() const { return units_; }
  // The power-ups of the cursor stage at a level.
  const std::vector<TMap::PowerUpRecord>& GetPowerUps(int level) const;

 private:
  void BindLayout();
  void BindLoops();
  void RegisterChartPictures();
  void PlaceCursor();
  void HandleInput(const BriefingTask::BriefingTaskParam& param);
  void ClampRow();
  void SelectStage();
  void RefreshDetail();
  void SetButtonsEnabled(bool on);
  void UpdateDetailPicture();
  void UpdateScrollBar(float dt);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  int CurrentColumnSize() const;
  bool IsCursorOpened() const;
  bool IsCursorCleared() const;
  bool CanPageDetail() const;
  int DetailCount() const;
  int DetailVisible() const;
  bool IsCharacterShown(const TMap::PowerUpRecord& record) const;
  int MenuAnime() const;
  void SetMarquee(std::unique_ptr<CommonLayout::ScrollText>* marquee, const char* node,
                  const std::string& text);
  void OnColumnItem(int repetition);
  void OnCellItem(int repetition);
  void OnUnitItem(int repetition);
  void OnCharacterItem(int repetition);
  void OnPowerUpItem(int repetition);

  int32_t state_ = kIntro;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> fade_;
  int32_t* result_;
  int levelCount_ = 3;
  bool detailType_ = false;
  int columnCursor_ = 0;
  int rowCursor_ = 0;
  int columnScroll_ = 0;
  int rowScroll_ = 0;
  int hoveredColumn_ = -1;
  int hoveredRow_ = -1;
  int detailCursor_ = 0;
  int detailScroll_ = 0;
  int hoveredDetail_ = -1;
  std::string unknownText_;
  std::string maskedText_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  std::unique_ptr<CommonLayout::ScrollText> stageName_;
  std::unique_ptr<CommonLayout::ScrollText> detailName_;
  std::vector<std::vector<TMap::PowerUpRecord>> powerUps_;
  std::vector<std::pair<Database::MachineSpec, uint8_t>> units_;
  std::vector<StageFlowColumn> columns_;
};

}  // namespace TopMenu
