#include "common/source/module/commonlayout/characterabilitylist.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"

namespace CommonLayout {
namespace {

using LayoutAnime::LayoutNodeBase;
using LayoutAnime::LayoutNodeButton;
using LayoutAnime::LayoutNodeLoop;
using LayoutAnime::LayoutNodeSwitch;
using LayoutAnime::LayoutNodeText;

constexpr int kLinearCurve = 0;
using Input::kAccelerate;
using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
using Input::kUp;
constexpr uint32_t kPreviousStocked = 0x400;
constexpr uint32_t kNextStocked = 0x800;
using Input::kSecondPointer;
constexpr float kTextureBudgetMiB = 200.0f;
constexpr float kMarqueeSpeed = 100.0f;
constexpr float kListAnimeStart = 0.0833f;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

}  // namespace

CharacterAbilityList::CharacterAbilityList(int32_t priority, InformationMessage* information,
                                           int backgroundFlag)
    : priority_(priority + 50), backgroundFlag_(backgroundFlag), information_(information) {
  fades_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  textures_ = std::make_unique<LayoutAnime::LayoutTexture>(kTextureBudgetMiB);
  placeholder_ = Database::GetMessageText(kPlaceholderId);
}

CharacterAbilityList::~CharacterAbilityList() = default;

void CharacterAbilityList::SetText(const char* node, const char* text) {
  if (LayoutNodeText* t = package_->FindNodeOfClass<LayoutNodeText>(kLayoutName, node))
    t->SetTextString(text != nullptr ? text : "", true);
}

LayoutNodeButton* CharacterAbilityList::ReturnButton() const {
  if (package_ == nullptr) return nullptr;
  // The "return" external's own "Button"; a layout that places the button
  // directly holds it under the same name.
  if (auto* external =
          package_->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kLayoutName, "return")) {
    if (LayoutAnime::LayAniPackage* sub = external->GetPackage())
      return sub->FindNodeOfClass<LayoutNodeButton>(external->GetExternalName(), "Button");
  }
  return package_->FindNodeOfClass<LayoutNodeButton>(kLayoutName, "Button");
}

LayoutNodeButton* CharacterAbilityList::PageButton(const char* external, const char* layout) const {
  if (package_ == nullptr) return nullptr;
  if (auto* node =
          package_->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kLayoutName, external)) {
    if (LayoutAnime::LayAniPackage* sub = node->GetPackage())
      return sub->FindNodeOfClass<LayoutNodeButton>(layout, "Button");
  }
  return nullptr;
}

void CharacterAbilityList::PlayExternalLoop(const char* external) {
  auto* node = package_->FindNodeOfClass<LayoutAnime::LayoutNodeExternal>(kLayoutName, external);
  if (node == nullptr || node->GetPackage() == nullptr) return;
  LayoutAnime::LayAniPackage* sub = node->GetPackage();
  sub->SetFollowsHost(false);
  sub->PlayAnime(0, true, nullptr, false, true, 0.0f, 1.0f);
}

void CharacterAbilityList::Setup() {
  fades_->CreateGroup(0, 0.0f);
  fades_->AddInterpolation(0, kLinearCurve, 0.0f, kFadeSeconds, false);
  fades_->StartIPO(0, 0.0f, false);
  fades_->CreateGroup(1, 0.0f);
  fades_->AddInterpolation(1, kLinearCurve, 0.0f, kFadeSeconds, false);
  fades_->StartIPO(1, 1.0f, false);  // already complete

  package_ = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
  if (package_ == nullptr) return;
  package_->SetVisible(true, kLayoutName);
  if (LayoutNodeBase* root = package_->FindNode(kLayoutName, "Root"))
    root->SetPriority(priority_ + 5, true);
  package_->SetLoop(true, kLayoutName);
  package_->StartAnime(-1, kLayoutName, 1.0f, false);
  if (LayoutNodeBase* change = package_->FindNode(kLayoutName, "ChangeList"))
    change->SetVisible(false, true);

  if (auto* rows = package_->FindNodeOfClass<LayoutNodeLoop>(kLayoutName, "AbilityLoopY"))
    rows->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* loop) { FillRow(loop); });
  if (auto* row = package_->FindNodeOfClass<LayoutNodeButton>(kLayoutName, "AbilityBtn")) {
    row->SetAutoState(false);
    row->SetClickCallback(
        [this](LayoutNodeButton* button, unsigned int mask) { OnAbilityButton(button, mask); });
    row->SetCursorEnterCallback([this](LayoutNodeButton*) {
      if (auto* rows = package_->FindNodeOfClass<LayoutNodeLoop>(kLayoutName, "AbilityLoopY"))
        hovered_ = rows->GetCurrentIndex();
      PlaySound("sa00140.hqa");
    });
    row->SetCursorLeaveCallback([this](LayoutNodeButton*) { hovered_ = -1; });
    row->SetHitTestEnabled(false);
  }

  PlayExternalLoop("AbilityCursor");
  PlayExternalLoop("NEW");
  PlayExternalLoop("L2");
  PlayExternalLoop("R2");
  for (auto* page : {PageButton("L2", "list_cursor_L"), PageButton("R2", "list_cursor_R")}) {
    if (page == nullptr) continue;
    page->SetAutoState(true);
    page->SetClickCallback([this](LayoutNodeButton* button, unsigned int mask) {
      if (mask == 1) OnPageButton(button);
    });
    page->SetHitTestEnabled(false);
  }

  if (auto* toggle = package_->FindNodeOfClass<LayoutAnime::LayoutNodeToggleButton>(kLayoutName,
                                                                                    "GroupMenuTgl"))
    toggle->SetButtonState(0);
  if (LayoutNodeButton* back = ReturnButton()) {
    back->SetAutoState(true);
    back->SetClickCallback(
        [this](LayoutNodeButton* button, unsigned int mask) { OnReturnButton(button, mask); });
    back->SetHitTestEnabled(false);
  }
  if (auto* background = package_->FindNodeOfClass<LayoutNodeSwitch>(kLayoutName, "SWBG"))
    background->SetSwitchIndex(backgroundFlag_ != 0 ? 1 : 0, true);

  Refresh();
  RefreshDetail(-1);
  if (LayoutNodeBase* bromide = package_->FindNode(kLayoutName, "bromide"))
    bromide->SetVisible(!entries_.empty(), true);
  package_->PlayAnime(1, true, kLayoutName, false, false, kListAnimeStart, 1.0f);
}

void CharacterAbilityList::Refresh() {
  entries_.clear();
  for (const Entry& entry : Briefing::BBAbilityStockList::ListStock())
    if (entry.id != 0) entries_.push_back(entry);
  if (package_ == nullptr) return;
  const int count = GetCount();
  if (auto* rows = package_->FindNodeOfClass<LayoutNodeLoop>(kLayoutName, "AbilityLoopY"))
    rows->SetLoopCount(std::min(count, kVisibleRows), true);
  if (auto* rect =
          package_->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(kLayoutName, "ScrollBar")) {
    scrollBar_ = std::make_unique<CommonScrollBar>(
        rect->GetPriority() + priority_ + 50, rect->GetPosition().x, rect->GetPosition().y, count,
        kVisibleRows, rect->GetSize().height, 12.0f, 1.0f);
    scrollBar_->dirty = true;
    rect->SetVisible(false, true);
  }
}

void CharacterAbilityList::FillRow(LayoutAnime::LayoutNodeFolder* loop) {
  const int row = static_cast<LayoutNodeLoop*>(loop)->GetCurrentIndex();
  const int index = top_ + row;
  if (index < 0 || index >= GetCount()) return;
  const bool isCursor = row == cursor_;
  if (LayoutNodeBase* mark = package_->FindNode(kLayoutName, "AbilityCursor"))
    mark->SetVisible(isCursor, true);
  if (auto* button = package_->FindNodeOfClass<LayoutNodeButton>(kLayoutName, "AbilityBtn"))
    button->SetButtonState(isCursor || row == hovered_ ? 2 : 0);
  const Entry& entry = entries_[static_cast<size_t>(index)];
  const Database::AbilityEffectSpec ability = Database::FindAbilityEffect(entry.id);
  if (!ability) return;
  SetText("AbilityName", ability.GetName());
  if (auto* name = package_->FindNodeOfClass<LayoutNodeSwitch>(kLayoutName, "NameSwitch"))
    name->SetSwitchIndex(isCursor ? 0 : 1, true);
  if (auto* stock = package_->FindNodeOfClass<LayoutNodeText>(kLayoutName, "AbilityStock")) {
    stock->SetTextString(Language::ToFullWidthNumber(entry.count, 2, false, false), true);
    const LayoutAnime::Color4 white{1.0f, 1.0f, 1.0f, 1.0f};
    const LayoutAnime::Color4 red{1.0f, 0.0f, 0.0f, 1.0f};
    stock->SetColor(entry.count != 0 ? white : red, true);
  }
  if (LayoutNodeBase* mark = package_->FindNode(kLayoutName, "NEW"))
    mark->SetVisible(entry.isNew != 0, true);
}

void CharacterAbilityList::RefreshDetail(int previous) {
  if (package_ == nullptr) return;
  auto* info = package_->FindNodeOfClass<LayoutNodeSwitch>(kLayoutName, "AbilityInfoSwitch");
  if (entries_.empty()) {
    SetText("TargetName", placeholder_.c_str());
    SetText("AbilityInfoName", "");
    SetText("AbilityNameScr", "");
    SetMarquees();
  }
  if (info != nullptr) info->SetSwitchIndex(1, true);
  const int index = GetCursorIndex();
  if (index < 0 || index >= GetCount()) return;
  if (info != nullptr) info->SetSwitchIndex(0, true);
  const Database::AbilityEffectSpec ability =
      Database::FindAbilityEffect(entries_[static_cast<size_t>(index)].id);
  if (ability) {
    SetText("TargetName", ability.GetName());
    SetText("AbilityNameScr", ability.GetName());
    SetMarquees();
    SetText("AbilityInfo", ability.GetDescription().GetText());
    SetText("AbilityInfoName", ability.GetName());
  }
  if (previous >= 0 && previous != index) previous_ = previous;
}

void CharacterAbilityList::SetMarquees() {
  if (package_ == nullptr) return;
  auto make = [this](const char* name, std::unique_ptr<ScrollText>* marquee) {
    LayoutNodeText* node = package_->FindNodeOfClass<LayoutNodeText>(kLayoutName, name);
    if (node != nullptr) node->SetPositionX(0.0f, true);
    *marquee = std::make_unique<ScrollText>(node, kMarqueeSpeed, false);
    (*marquee)->Setup(0.0f);
    (*marquee)->Reset();
  };
  make("TargetName", &targetMarquee_);
  make("AbilityNameScr", &nameMarquee_);
}

void CharacterAbilityList::SetButtonsEnabled(bool enabled) {
  buttonsEnabled_ = enabled;
  if (package_ == nullptr) return;
  for (LayoutNodeButton* button :
       {ReturnButton(), package_->FindNodeOfClass<LayoutNodeButton>(kLayoutName, "AbilityBtn"),
        PageButton("L2", "list_cursor_L"), PageButton("R2", "list_cursor_R")})
    if (button != nullptr) button->SetHitTestEnabled(enabled);
}

void CharacterAbilityList::OnReturnButton(LayoutNodeButton* /*button*/, uint32_t mask) {
  if (mask != 1) return;
  state_ = kClosing;
  fades_->StartIPO(0, 0.0f, true);
  SetButtonsEnabled(false);
  PlaySound("sa00040.hqa");
}

void CharacterAbilityList::OnAbilityButton(LayoutNodeButton* /*button*/, uint32_t mask) {
  if (mask != 1 || hovered_ < 0) return;
  const int previous = GetCursorIndex();
  cursor_ = hovered_;
  PlaySound("sa00010.hqa");
  RefreshDetail(previous);
}

void CharacterAbilityList::Close() {
  state_ = kClosing;
  fades_->StartIPO(0, 0.0f, true);
  SetButtonsEnabled(false);
}

void CharacterAbilityList::UpdateInformation() {
  if (information_ != nullptr) information_->SetMessageId(kInformationId);
}

bool CharacterAbilityList::MoveRows(const Input::ButtonState& buttons) {
  const int before = GetCursorIndex();
  const bool held = (buttons.held & kAccelerate) != 0;
  const int step =
      BriefingTask::MoveCursorIndexScroll(buttons, kUp, kDown, &cursor_, &top_, GetCount(),
                                          kVisibleRows, true, true, held, "sa00080.hqa");
  if (step == 0) return false;
  RefreshDetail(before);
  return true;
}

void CharacterAbilityList::HandleInput(const Input::ButtonState* buttons,
                                       const Input::MouseState* mouse) {
  if (buttons != nullptr && buttons->IsTriggered(kConfirm)) return;
  if ((buttons != nullptr && buttons->IsTriggered(kCancel)) ||
      (mouse != nullptr && (mouse->triggered & kSecondPointer) != 0)) {
    OnReturnButton(ReturnButton(), 1);
    return;
  }
  if (buttons == nullptr) return;
  if (MoveRows(*buttons)) return;
  if (entries_.empty()) return;
  const int direction = buttons->IsTriggered(kPreviousStocked) ? -1
                        : buttons->IsTriggered(kNextStocked)   ? 1
                                                               : 0;
  if (direction == 0) return;
  const int count = GetCount();
  // One step with wrapping, then on past abilities none of which are left
  // in stock (at most once round the list).
  BriefingTask::StepIndexValueScroll(direction, &cursor_, &top_, count, kVisibleRows, true,
                                     "sa00080.hqa");
  for (int tries = 0; tries < count && entries_[static_cast<size_t>(GetCursorIndex())].count < 1;
       ++tries)
    BriefingTask::StepIndexValueScroll(direction, &cursor_, &top_, count, kVisibleRows, true,
                                       nullptr);
  RefreshDetail(-1);
}

bool CharacterAbilityList::Update(const TaskUpdateParam* param) {
  if (fades_ == nullptr || textures_ == nullptr) return false;
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  fades_->Update(dt);
  switch (state_) {
    case kSetup:
      Setup();
      if (package_ == nullptr) return false;
      state_ = kFadingIn;
      break;
    case kFadingIn:
      if (fades_->IsEnd(0)) {
        SetButtonsEnabled(true);
        state_ = kInput;
      }
      break;
    case kInput:
      HandleInput(param != nullptr ? param->buttons : nullptr,
                  param != nullptr ? param->mouse : nullptr);
      break;
    case kClosing:
      if (fades_->IsEnd(0)) state_ = kFinished;
      break;
    case kFinished:
    default:
      return false;
  }
  if (package_ == nullptr) return false;

  UpdateInformation();
  const float alpha = fades_->CalcIPO(0, 0, 0.0f, 1.0f) * fades_->CalcIPO(1, 0, 0.0f, 1.0f);
  if (LayoutNodeBase* root = package_->FindNode(kLayoutName, "Root")) root->SetAlpha(alpha, true);
  if (scrollBar_ != nullptr) {
    scrollBar_->alpha = alpha;
    scrollBar_->Update(top_, dt);
    scrollBar_->dirty = true;
    LayoutNodeButton* back = ReturnButton();
    LayoutNodeButton* row = package_->FindNodeOfClass<LayoutNodeButton>(kLayoutName, "AbilityBtn");
    if ((back != nullptr && back->IsHitTestEnabled()) ||
        (row != nullptr && row->IsHitTestEnabled())) {
      // Pointer scrolling moves the window; the cursor keeps its entry
      // while that stays inside it.
      const int newTop = scrollBar_->CheckInput().resultTop;
      cursor_ = std::clamp(cursor_ + top_ - newTop, 0, kVisibleRows - 1);
      if (newTop != top_) {
        top_ = newTop;
        RefreshDetail(-1);
      }
    }
  }
  if (targetMarquee_ != nullptr) targetMarquee_->Update(dt);
  if (nameMarquee_ != nullptr) nameMarquee_->Update(dt);
  textures_->Update(dt);
  return true;
}

void CharacterAbilityList::Draw() {
  if (package_ != nullptr) package_->Draw();
  if (scrollBar_ != nullptr) scrollBar_->Draw();
}

}  // namespace CommonLayout
