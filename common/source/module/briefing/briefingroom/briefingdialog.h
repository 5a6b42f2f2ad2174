#pragma once
// The pop-up screens of the management menu: the dialog (screen 34, a
// question with decide and cancel or a one-button notice), the production
// confirmation (screen 25) and the sort tab (screen 41). Each calls its
// answer callback once and ends; its opener then becomes active again.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "common/source/module/briefing/briefingroom/briefingroomtask.h"
#include "common/source/module/briefing/briefingroom/briefingsorttab.h"
#include "common/source/module/database/specid.h"

namespace Military {
struct Character;
}

namespace CommonLayout {
class InformationMessage;
class StatusBase;
}  // namespace CommonLayout
namespace LayoutAnime {
class LayAniPackage;
}

namespace BriefingRoom {

// Answers: 1 the first (decide) button, 2 the second (cancel) button.
using DialogAnswer = std::function<void(int32_t answer)>;

// The text of a layout text id ("d00186") with each "%s" replaced in turn
// by the next value. The values go in literally and the table's text is
// never used as a printf format; a "%s" beyond the values is dropped.
std::string FormatLayText(const char* id, std::initializer_list<std::string> values);

// A master name as a value for the texts above (empty for a missing name).
inline std::string NameOf(const char* name) { return name != nullptr ? name : ""; }

// Drawn with layout "BriefingDialog" of the package "BriefingTop": the
// text "Message" and the folder "CancelButton" (shown for a question).
// Decide or a first-button click on "Btn1" answers 1; cancel, the
// pointer's second button or a click on "Btn2" answers 2 (a notice
// answers 1 to all of them). The folder "PickupPanel" ("PickupName" and
// the NEW mark "PickupNew") shows the unit a question is about, when its
// opener names one; every other dialog hides it.
class BriefingDialog final : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "BriefingDialog";
  // The kind of the pickup: a machine spec.
  static constexpr int32_t kPickupMachine = 1;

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
  // Before the dialog starts: the unit the pickup panel shows (its name,
  // and the NEW mark when `isNew`), the panel placed at (x, y) in the
  // dialog's box. Only a machine (kPickupMachine) has a pickup; another
  // kind, or a spec missing from the table, leaves the panel hidden.
  void SetPickupUnit(const Database::SpecId& id, int32_t kind, bool isNew, float x, float y);
  // Before the dialog starts: its box ("Panel") stands at (x, y) on the
  // screen instead of the layout's own place, which comes back when the
  // dialog ends (the layout is shared by every dialog). The dialog itself.
  BriefingDialog* SetPosition(float x, float y);

 private:
  BriefingDialog(std::string text, bool question, DialogAnswer answer);
  // Active, started and not yet answered.
  bool Answerable() const;
  void Decide();
  void Decline();
  void Answer(int32_t answer);

  // Fills and shows "PickupPanel", or hides it without a pickup.
  void ShowPickup(LayoutAnime::LayAniPackage* package) const;

  std::string text_;
  std::string shown_;
  bool question_;
  bool answered_ = false;
  DialogAnswer answer_;
  struct Pickup {
    std::string name;
    bool isNew = false;
    float x = 0.0f;
    float y = 0.0f;
  };
  std::optional<Pickup> pickup_;
  struct Place {
    float x = 0.0f;
    float y = 0.0f;
  };
  std::optional<Place> position_;
  // The box's own place while this dialog has moved it.
  std::optional<Place> movedFrom_;
};

// Drawn with layout "Product_BuyPanel": "ItemName", "Cost", "Capital"
// and the folder "IsNew". Decide or a first-button click on "Btn1"
// answers 1 (buy); cancel, the pointer's second button or a first-button
// click on "Btn2" answers 2.
class BriefingProductDialog final : public BriefingRoomTaskHandler {
 public:
  static constexpr const char* kLayoutName = "Product_BuyPanel";

  BriefingProductDialog(std::string name, int32_t cost, bool isNew, DialogAnswer answer);
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override {}
  void End() override;

 private:
  // Active, started and not yet answered.
  bool Answerable() const;
  void Answer(int32_t answer);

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
// line. The character form shows a character of the pool as it is (the
// player's own character with its saved growth) instead of a scratch one.
// It ends when the status screen has closed.
class BriefingStatusPanel final : public BriefingRoomTaskHandler {
 public:
  BriefingStatusPanel(const Database::SpecId& spec, int32_t priority, int32_t flag,
                      CommonLayout::InformationMessage* line = nullptr);
  BriefingStatusPanel(Military::Character* character, int32_t priority,
                      CommonLayout::InformationMessage* line);
  ~BriefingStatusPanel() override;
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  CommonLayout::StatusBase* GetScreen() const { return screen_.get(); }

 private:
  class LineSink;
  Database::SpecId spec_;
  Military::Character* character_ = nullptr;
  int32_t priority_;
  CommonLayout::InformationMessage* line_;
  bool ended_ = false;
  std::unique_ptr<LineSink> sink_;
  std::unique_ptr<CommonLayout::StatusBase> screen_;
};

}  // namespace BriefingRoom
