#pragma once
// The common information panels on the tactical map, each a map task that
// owns its panel, hands it the frame's input, draws it and ends once the
// panel is done: the quest list (type 144, the map form of the quest
// list), the war records (type 139), the captured units (type 134) and the
// stocked abilities (type 15). Both show their help lines on the
// map's help line (type 53) when it runs. The quest list's class also owns
// the map's quest check. A panel whose layout cannot be
// had ends its task with one diagnostic line. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"

namespace CommonLayout {
class CaptureList;
class CharacterAbilityList;
class InformationMessage;
class MapQuestList;
class WarRecordsPanel;
}  // namespace CommonLayout

namespace TMap {

// The system commands that open the panels (the quest list's command data
// 1 asks for its stage mode), and the quest list's map source.
inline constexpr uint16_t kSystemCaptureList = 10;
inline constexpr uint16_t kSystemAbilityList = 12;
void InstallInformationPanelTasks();
// The map's help line while the map runs (the windows over the map show
// their help there), else null.
CommonLayout::InformationMessage* MapHelpLine();

class QuestList final : public Task {
 public:
  static constexpr uint16_t kTypeId = 144;
  static constexpr int32_t kPriority = 3000;

  // `stageMode` lists only the current stage's quests; the two values
  // are kept for the creator. The panel's layout comes from the map's
  // layout package.
  QuestList(bool stageMode, uint16_t value, int32_t priority, uint16_t value2);
  ~QuestList() override;

  // The quests of the running map's stage and its layouts, for the panel
  // (installed by the map's start-up).
  static void InstallMapSource();

  const CommonLayout::MapQuestList* GetPanel() const { return panel_.get(); }
  bool IsStageMode() const;
  // Asks the panel to close (it fades out and the task ends); false while
  // the panel is not up yet (see QuestListBase::RequestClose).
  bool RequestClose();

  // The map's quest check: evaluates the campaign's open quests once,
  // plays the banner of each quest achieved now on the announce window
  // (type 0; without it nothing is shown) and notes it in the running
  // map's restoration buffer, and notes each quest opened now as updated
  // (BriefingRestorationBuffer::AddAchievedQuest, AddUpdatedQuest). True
  // when a quest was achieved or opened: callers repeat the check until it
  // answers false.
  static bool CheckQuestProgress();

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  // Keeps the line while the sort tab is open, else the list's own.
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

 private:
  std::unique_ptr<CommonLayout::MapQuestList> panel_;
};

class WarRecordsPanel final : public Task {
 public:
  static constexpr uint16_t kTypeId = 139;
  static constexpr int32_t kPriority = 3010;
  static constexpr int32_t kHelpLine = 4661;

  WarRecordsPanel();
  ~WarRecordsPanel() override;

  // The panel exists from Initialize on; before, a draw shows nothing.
  const CommonLayout::WarRecordsPanel* GetPanel() const { return panel_.get(); }

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

 private:
  std::unique_ptr<CommonLayout::WarRecordsPanel> panel_;
};

// The captured units of the campaign, on the resident "ListCapture"
// package. Its panel shows its own help lines.
class CaptureList final : public Task {
 public:
  static constexpr uint16_t kTypeId = 134;
  static constexpr int32_t kPriority = 3700;

  CaptureList();
  ~CaptureList() override;

  CommonLayout::CaptureList* GetPanel() const { return panel_.get(); }
  // Asks the panel to close once it takes input; false without a panel.
  bool RequestClose();

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

 private:
  std::unique_ptr<CommonLayout::CaptureList> panel_;
};

// The abilities held in stock, on the resident "AbilityList" package. Its
// panel shows its own help line.
class CharacterAbilityList final : public Task {
 public:
  static constexpr uint16_t kTypeId = 15;
  static constexpr int32_t kPriority = 3000;

  CharacterAbilityList();
  ~CharacterAbilityList() override;

  const CommonLayout::CharacterAbilityList* GetPanel() const { return panel_.get(); }
  // Closes the panel while it is opening or taking input; false without a
  // panel, before its set-up or once it closes.
  bool RequestClose();

  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

 private:
  std::unique_ptr<CommonLayout::CharacterAbilityList> panel_;
};

}  // namespace TMap
