#include "common/source/module/briefing/briefingroom/briefingdialog.h"

#include <string>
#include <utility>

#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace BriefingRoom {
namespace {

// Priority of the pop-ups' layouts over the screens'.
constexpr int32_t kPopupPriority = 2000;

void ShowLayout(LayoutAnime::LayAniPackage* package, const char* layout, bool visible) {
  if (package == nullptr) return;
  package->SetVisible(visible, layout);
  if (visible) package->GetNodeBase(layout, "Root")->SetPriority(kPopupPriority, true);
}

}  // namespace

std::string FormatLayText(const char* id, std::initializer_list<std::string> values) {
  const std::string format = Database::GetLayStringById(id);
  std::string text;
  const std::string* next = values.begin();
  size_t from = 0;
  for (size_t at = format.find("%s"); at != std::string::npos; at = format.find("%s", from)) {
    text.append(format, from, at - from);
    if (next != values.end()) text += *next++;
    from = at + 2;
  }
  text.append(format, from, std::string::npos);
  return text;
}

// ---- BriefingDialog -----------------------------------------------------------------

BriefingDialog::BriefingDialog(std::string text, bool question, DialogAnswer answer)
    : text_(std::move(text)), question_(question), answer_(std::move(answer)) {}

BriefingDialog* BriefingDialog::Open(const std::string& text, DialogAnswer answer) {
  return new BriefingDialog(text, true, std::move(answer));
}

BriefingDialog* BriefingDialog::OpenText(const std::string& text, DialogAnswer answer) {
  return new BriefingDialog(text, false, std::move(answer));
}

void BriefingDialog::Start() {
  // A layout text id names its message; anything else (an already
  // formatted message) is shown literally.
  shown_ =
      Database::IsLayStringId(text_.c_str()) ? Database::GetLayStringById(text_.c_str()) : text_;
  LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage);
  ShowLayout(package, kLayoutName, true);
  if (package == nullptr) return;
  package->GetNodeText(kLayoutName, "Message")->SetTextString(shown_, true);
  package->GetNodeBase(kLayoutName, "CancelButton")->SetVisible(question_, true);
  if (position_.has_value()) {
    LayoutAnime::LayoutNodeBase* panel = package->GetNodeBase(kLayoutName, "Panel");
    const LayoutAnime::Vec2 own = panel->GetPosition();
    movedFrom_ = Place{own.x, own.y};
    panel->SetPosition(position_->x, position_->y, true);
  }
  ShowPickup(package);
  // The layout is shared by every dialog: each binds the buttons to itself
  // and lets go of them when it ends.
  for (const auto& [name, decide] : {std::pair{"Btn1", true}, std::pair{"Btn2", false}}) {
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayoutName, name);
    button->SetHitTestEnabled(decide || question_);
    button->SetClickCallback(
        [this, decide = decide](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == 1 && Answerable()) decide ? Decide() : Decline();
        });
  }
}

void BriefingDialog::SetPickupUnit(const Database::SpecId& id, int32_t kind, bool isNew, float x,
                                   float y) {
  pickup_.reset();
  if (kind != kPickupMachine) return;
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  if (!spec) return;
  pickup_ = Pickup{spec.GetName() != nullptr ? spec.GetName() : "", isNew, x, y};
}

BriefingDialog* BriefingDialog::SetPosition(float x, float y) {
  position_ = Place{x, y};
  return this;
}

void BriefingDialog::ShowPickup(LayoutAnime::LayAniPackage* package) const {
  LayoutAnime::LayoutNodeBase* panel = package->GetNodeBase(kLayoutName, "PickupPanel");
  panel->SetVisible(pickup_.has_value(), true);
  if (!pickup_.has_value()) return;
  panel->SetPosition(pickup_->x, pickup_->y, true);
  package->GetNodeText(kLayoutName, "PickupName")->SetTextString(pickup_->name, true);
  package->GetNodeBase(kLayoutName, "PickupNew")->SetVisible(pickup_->isNew, true);
}

void BriefingDialog::End() {
  LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kTopPackage);
  if (package != nullptr) {
    for (const char* name : {"Btn1", "Btn2"})
      package->GetNodeButton(kLayoutName, name)->SetClickCallback(nullptr);
    if (movedFrom_.has_value())
      package->GetNodeBase(kLayoutName, "Panel")->SetPosition(movedFrom_->x, movedFrom_->y, true);
    movedFrom_.reset();
  }
  ShowLayout(package, kLayoutName, false);
}

bool BriefingDialog::Answerable() const { return !answered_ && IsActive() && !IsStarting(); }

void BriefingDialog::Decide() {
  PlaySe("sa00010.hqa");
  Answer(1);
}

void BriefingDialog::Decline() {
  PlaySe("sa00040.hqa");
  Answer(question_ ? 2 : 1);
}

void BriefingDialog::Update(BriefingTask::BriefingTaskParam* param) {
  if (!Answerable()) return;
  if (param->buttons.IsTriggered(Input::kConfirm))
    Decide();
  else if (param->buttons.IsTriggered(Input::kCancel) || (param->mouse.triggered & 2u) != 0)
    Decline();
}

void BriefingDialog::Answer(int32_t answer) {
  answered_ = true;
  DialogAnswer callback = std::move(answer_);
  EndTask(kSelf, -1);
  if (callback) callback(answer);
}

// ---- BriefingProductDialog ----------------------------------------------------------

BriefingProductDialog::BriefingProductDialog(std::string name, int32_t cost, bool isNew,
                                             DialogAnswer answer)
    : name_(std::move(name)), cost_(cost), isNew_(isNew), answer_(std::move(answer)) {}

void BriefingProductDialog::Start() {
  LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kProductPackage);
  ShowLayout(package, kLayoutName, true);
  if (package == nullptr) return;
  package->GetNodeText(kLayoutName, "ItemName")->SetTextString(name_, true);
  package->GetNodeText(kLayoutName, "Cost")
      ->SetTextString(Language::ToFullWidthNumber(cost_), true);
  package->GetNodeText(kLayoutName, "Capital")
      ->SetTextString(Language::ToFullWidthNumber(GetCapital()), true);
  package->GetNodeBase(kLayoutName, "IsNew")->SetVisible(isNew_, true);
  // The first pointer button on "Btn1" buys, on "Btn2" declines; the
  // buttons stay bound to this dialog until it ends.
  for (const auto& [name, answer] : {std::pair{"Btn1", 1}, std::pair{"Btn2", 2}}) {
    LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(kLayoutName, name);
    button->SetAutoState(true);
    button->SetClickCallback(
        [this, answer = answer](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == 1 && Answerable()) Answer(answer);
        });
  }
}

void BriefingProductDialog::End() {
  LayoutAnime::LayAniPackage* package = Package(BriefingRoomTask::kProductPackage);
  if (package != nullptr)
    for (const char* name : {"Btn1", "Btn2"})
      package->GetNodeButton(kLayoutName, name)->SetClickCallback(nullptr);
  ShowLayout(package, kLayoutName, false);
}

bool BriefingProductDialog::Answerable() const { return !answered_ && IsActive() && !IsStarting(); }

void BriefingProductDialog::Update(BriefingTask::BriefingTaskParam* param) {
  if (!Answerable()) return;
  if (param->buttons.IsTriggered(Input::kConfirm))
    Answer(1);
  else if (param->buttons.IsTriggered(Input::kCancel) || (param->mouse.triggered & 2u) != 0)
    Answer(2);
}

// The decide sound is the buyer's: it plays once the purchase has gone
// through (a refused purchase plays the refusal instead).
void BriefingProductDialog::Answer(int32_t answer) {
  if (answer == 2) PlaySe("sa00040.hqa");
  answered_ = true;
  DialogAnswer callback = std::move(answer_);
  EndTask(kSelf, -1);
  if (callback) callback(answer);
}

// ---- BriefingSortTabScreen ----------------------------------------------------------

BriefingSortTabScreen::BriefingSortTabScreen(std::vector<BriefingSortTab::Entry> entries,
                                             const int32_t* currentKeys,
                                             BriefingSortTab::Result result)
    : entries_(std::move(entries)), result_(std::move(result)) {
  if (currentKeys != nullptr)
    for (int i = 0; i < BriefingSortTab::kMaxKeys; ++i) keys_[i] = currentKeys[i];
}

void BriefingSortTabScreen::Start() {
  tab_ = std::make_unique<BriefingSortTab>(
      entries_, keys_, 2, 1000,
      [this](const int32_t* keys, int32_t count) {
        EndTask(kSelf, -1);
        if (result_) result_(keys, count);
      },
      [this](int32_t id) { ShowHelpMessage(id); });
}

void BriefingSortTabScreen::Update(BriefingTask::BriefingTaskParam* param) {
  if (tab_ == nullptr || tab_->IsFinished()) return;
  tab_->Update(BriefingTask::FrameParam(param));
}

void BriefingSortTabScreen::Draw() {
  if (tab_ != nullptr) tab_->Draw();
}

// ---- BriefingStatusPanel ------------------------------------------------------------

class BriefingStatusPanel::LineSink final : public CommonLayout::InformationSink {
 public:
  LineSink(BriefingStatusPanel* owner, CommonLayout::InformationMessage* line)
      : owner_(owner), line_(line) {}
  int32_t SetMessageId(int32_t id) override {
    if (id == shown_) return id;
    shown_ = id;
    using Line = CommonLayout::InformationMessage;
    if (line_ != nullptr)
      line_->SetMessageId(id > Line::kMessageBase ? id - Line::kMessageBase : id);
    else
      owner_->ShowHelpMessage(id);
    return id;
  }

 private:
  BriefingStatusPanel* owner_;
  CommonLayout::InformationMessage* line_;
  int32_t shown_ = -1;
};

BriefingStatusPanel::BriefingStatusPanel(const Database::SpecId& spec, int32_t priority, int32_t,
                                         CommonLayout::InformationMessage* line)
    : spec_(spec), priority_(priority), line_(line) {}

BriefingStatusPanel::BriefingStatusPanel(Military::Character* character, int32_t priority,
                                         CommonLayout::InformationMessage* line)
    : character_(character), priority_(priority), line_(line) {}

BriefingStatusPanel::~BriefingStatusPanel() {
  if (screen_ != nullptr) screen_->Close();
}

void BriefingStatusPanel::Start() {
  sink_ = std::make_unique<LineSink>(this, line_);
  screen_ = std::make_unique<CommonLayout::StatusBase>();
  if (character_ != nullptr) {
    screen_->Open(nullptr, character_, sink_.get(), priority_, true,
                  CommonLayout::StatusBaseMode::kBriefing);
    return;
  }
  const bool character = spec_.GetKind() == 'C';
  screen_->OpenBySpec(character ? Database::SpecId() : spec_,
                      character ? spec_ : Database::SpecId(), sink_.get(), priority_,
                      CommonLayout::StatusBaseMode::kBriefing);
}

void BriefingStatusPanel::Update(BriefingTask::BriefingTaskParam* param) {
  if (ended_ || screen_ == nullptr) return;
  screen_->Update(param->buttons, param->mouse, param->deltaTime);
  if (screen_->GetState() == CommonLayout::StatusBase::kEnded) {
    ended_ = true;
    screen_->Close();
    EndTask(kSelf, -1);
  }
}

void BriefingStatusPanel::Draw() {
  if (screen_ != nullptr && !ended_) screen_->Draw();
}

}  // namespace BriefingRoom
