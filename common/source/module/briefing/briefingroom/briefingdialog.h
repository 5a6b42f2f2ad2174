#pragma once
// The pop-up screens of the management menu: the dialog (screen 34, a
// question with decide and cancel or a one-button notice), the production
// confirmation (screen 25) and the sort tab (screen 41). Each calls its
// answer callback once and ends; its opener then becomes active again.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/briefing/briefingroom/briefingsorttab.h"
#include "common/source/module/database/specid.h"

namespace CommonLayout {
class InformationMessage;
class StatusBase;
}  // namespace CommonLayout

namespace BriefingRoom {

// Answers: 1 the first (decide) button, 2 the second (cancel) button.
using DialogAnswer = std::function<void(int32_t answer)>;

// Drawn with layout "BriefingDialog" of the package "BriefingTop": the
// text "Message" and the folder "CancelButton" (shown for a question).
class BriefingDialog final : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "BriefingDialog";

  // A text that is a layout text id ("d00212") shows that message; any
  // other text shows as it is.
  static BriefingDialog* Open(const std::string& text, DialogAnswer answer);
  static BriefingDialog* OpenText(const std::string& text, DialogAnswer answer);

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;

  const std::string& GetShownText() const { return shown_; }
  bool IsQuestion() const { return question_; }

 private:
  BriefingDialog(std::string text, bool question, DialogAnswer answer);
  void Answer(int32_t answer);

  std::string text_;
  std::string shown_;
  bool question_;
  bool answered_ = false;
  DialogAnswer answer_;
};

// Drawn with layout "Product_BuyPanel": "ItemName", "Cost", "Capital"
// and the folder "IsNew".
class BriefingProductDialog final : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "Product_BuyPanel";

  BriefingProductDialog(std::string name, int32_t cost, bool isNew, DialogAnswer answer);
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;

 private:
  std::string name_;
  int32_t cost_;
  bool isNew_;
  bool answered_ = false;
  DialogAnswer answer_;
};

// The sort tab as a screen of the menu.
class BriefingSortTabScreen final : public BriefingRoomTaskHandler {
 public:
  BriefingSortTabScreen(std::vector<BriefingSortTab::Entry> entries, const int32_t* currentKeys,
                        BriefingSortTab::Result result);
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  BriefingSortTab* GetTab() const { return tab_.get(); }

 private:
  std::vector<BriefingSortTab::Entry> entries_;
  int32_t keys_[BriefingSortTab::kMaxKeys] = {};
  BriefingSortTab::Result result_;
  std::unique_ptr<BriefingSortTab> tab_;
};

// The status screen of a spec (screen 33 here, 15 in the gallery): the
// common unit status screen on a scratch machine of a machine spec, or on
// a scratch character of a character spec. Its help ids go to the
// information panel it is given (the gallery's), else to the menu's help
// line. It ends when the status screen has closed.
class BriefingStatusPanel final : public BriefingRoomTaskHandler {
 public:
  BriefingStatusPanel(const Database::SpecId& spec, int32_t priority, int32_t flag,
                      CommonLayout::InformationMessage* line = nullptr);
  ~BriefingStatusPanel() override;
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  CommonLayout::StatusBase* GetScreen() const { return screen_.get(); }

 private:
  class LineSink;
  Database::SpecId spec_;
  int32_t priority_;
  CommonLayout::InformationMessage* line_;
  bool ended_ = false;
  std::unique_ptr<LineSink> sink_;
  std::unique_ptr<CommonLayout::StatusBase> screen_;
};

}  // namespace BriefingRoom
