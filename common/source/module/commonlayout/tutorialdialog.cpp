#include "common/source/module/commonlayout/tutorialdialog.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace CommonLayout {
namespace {

using Input::kAccelerate;
using Input::kCancel;
using Input::kConfirm;
using Input::kDown;
using Input::kFirstPointer;
using Input::kLeft1;
using Input::kRight1;
using Input::kSecondPointer;
using Input::kUp;

constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";
constexpr const char* kCursorSound = "sa00140.hqa";

// A text of more lines than this needs the tall box.
constexpr int kShortBoxLines = 5;
// Line spacing of the page text without and with a picture.
constexpr float kLineSpacing = 80.0f;
constexpr float kLineSpacingWithImage = 40.0f;
constexpr float kListFadeSeconds = 0.2f;
constexpr float kScrollBarLength = 744.0f;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

LayoutAnime::LayAniPackage* ReadyPackage(const char* name) {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(name);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

LayoutAnime::LayoutNodeBase* Node(LayoutAnime::LayAniPackage* package, const char* layout,
                                  const char* name) {
  return package != nullptr ? package->GetNodeBase(layout, name) : nullptr;
}

int LineCount(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  return 1 + static_cast<int>(std::count(text, text + std::char_traits<char>::length(text), '\n'));
}

}  // namespace

// ---- Dialog ---------------------------------------------------------------------

TutorialDialog::TutorialDialog(int32_t priority, int32_t firstId) : priority_(priority) {
  if (firstId != 0) pages_.push_back(firstId);
}

void TutorialDialog::LoadLayout() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kTutorialDialogPath);
}

void TutorialDialog::UnloadLayout() {
  LayoutAnime::GetGlobalManager().RemoveLayout(kTutorialDialogPackage, false);
}

int TutorialDialog::PictureOf(int32_t id) {
  switch (id) {
    case 600226:
      return 0;
    case 600228:
      return 1;
    case 600232:
      return 2;
    case 600234:
      return 3;
    default:
      return -1;
  }
}

void TutorialDialog::SetFade(float d) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialDialogPackage);
  const char* layout = kTutorialDialogPackage;
  if (LayoutAnime::LayoutNodeBase* fade = Node(package, layout, "FadeFolder"))
    fade->SetAlpha(d, false);
  if (LayoutAnime::LayoutNodeBase* bg = Node(package, layout, "bg")) bg->SetAlpha(0.65f * d, false);
  if (LayoutAnime::LayoutNodeBase* cursor = Node(package, layout, "IsVisibleCursor"))
    cursor->SetAlpha(d, false);
}

void TutorialDialog::SetUp(LayoutAnime::LayAniPackage* package) {
  const char* layout = kTutorialDialogPackage;
  package->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  if (LayoutAnime::LayoutNodeBase* root = Node(package, layout, "Root"))
    root->SetPriority(priority_, false);
  SetFade(0.0f);
  if (LayoutAnime::LayoutNodeBase* cursor = Node(package, layout, "IsVisibleCursor"))
    cursor->SetVisible(false, false);
  if (LayoutAnime::LayoutNodeBase* dialog = Node(package, layout, "Dialog"))
    dialog->SetScale(0.0f, 0.1f);
  const struct {
    const char* name;
    int step;
  } pagers[] = {{"L1Button", -1}, {"R1Button", 1}};
  for (const auto& pager : pagers) {
    if (LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(layout, pager.name)) {
      const int step = pager.step;
      button->SetClickCallback([this, step](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask != kFirstPointer || state_ != kShown || pages_.empty()) return;
        StepPage(step);
        PlaySe(kCursorSound);
      });
    }
  }
  if (LayoutAnime::LayoutNodeButton* ok = package->GetNodeButton(layout, "OKButton")) {
    ok->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer) okClicked_ = true;
    });
  }
  if (pages_.size() == 1) {
    page_ = 0;
    ShowPage();
    state_ = kOpening;
    timer_ = 0.0f;
  } else {
    state_ = kIdle;
  }
}

void TutorialDialog::ShowPage() {
  if (page_ < 0 || static_cast<size_t>(page_) >= pages_.size()) return;
  const int32_t id = pages_[static_cast<size_t>(page_)];
  const Database::Tutorial tutorial = Database::FindTutorial(id);
  const int picture = PictureOf(id);
  const char* text = tutorial ? tutorial.GetText() : "";
  if (text == nullptr) text = "";
  const char* title = tutorial ? tutorial.GetTitle() : "";
  if (title == nullptr) title = "";
  tall_ =
      pages_.size() > 1 || (*text != '\0' && (picture >= 0 || LineCount(text) > kShortBoxLines));
  LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialDialogPackage);
  if (package != nullptr) {
    const char* layout = kTutorialDialogPackage;
    if (LayoutAnime::LayoutNodeSwitch* image = package->GetNodeSwitch(layout, "IsVisibleImage"))
      image->SetSwitchIndex(picture >= 0 ? 0 : 1, false);
    if (picture >= 0) {
      if (LayoutAnime::LayoutNodeSwitch* which = package->GetNodeSwitch(layout, "ImageSwitch"))
        which->SetSwitchIndex(picture, false);
    }
    LayoutAnime::LayoutNodeText* body =
        package->GetNodeText(layout, picture >= 0 ? "DialogTextWithImage" : "DialogText");
    if (body != nullptr) {
      body->SetText(text, false);
      // The text beside a picture runs in a narrower column, closer set.
      body->SetLineSpacing(picture >= 0 ? kLineSpacingWithImage : kLineSpacing, false);
    }
    if (LayoutAnime::LayoutNodeSwitch* box = package->GetNodeSwitch(layout, "DialogSwitch"))
      box->SetSwitchIndex(tall_ ? 0 : 1, false);
    if (LayoutAnime::LayoutNodeBase* ok = Node(package, layout, "OK"))
      ok->SetPositionY(tall_ ? 529.0f : 471.0f, false);
    if (LayoutAnime::LayoutNodeBase* textNode = Node(package, layout, "DialogText"))
      textNode->SetPositionY(tall_ ? 151.0f : 133.0f, false);
    if (LayoutAnime::LayoutNodeText* header =
            package->GetNodeText(layout, picture >= 0 ? "HeaderTextWithImage" : "HeaderText")) {
      header->SetText(title, false);
      header->SetPositionY(tall_ ? 85.0f : 151.0f, false);
    }
  }
  Tutorials::SetSeen(id, true);
}

void TutorialDialog::StepPage(int step) {
  const int count = static_cast<int>(pages_.size());
  if (count == 0) return;
  const int page = ((page_ + step) % count + count) % count;
  if (page == page_) return;
  page_ = page;
  if (listPanel_ != nullptr) listPanel_->MoveCursor(step);
  ShowPage();
}

void TutorialDialog::Open(int index) {
  if (state_ <= kSetUp || index < 0 || static_cast<size_t>(index) >= pages_.size()) return;
  page_ = index;
  if (LayoutAnime::LayoutNodeBase* cursor =
          Node(ReadyPackage(kTutorialDialogPackage), kTutorialDialogPackage, "IsVisibleCursor"))
    cursor->SetVisible(pages_.size() >= 2, false);
  ShowPage();
  state_ = kOpening;
  timer_ = 0.0f;
}

void TutorialDialog::OpenTutorial(int32_t id) {
  pages_.assign(1, id);
  Open(0);
}

bool TutorialDialog::ShowNext() {
  if (page_ < 0 || static_cast<size_t>(page_) >= pages_.size()) return false;
  const Database::Tutorial current = Database::FindTutorial(pages_[static_cast<size_t>(page_)]);
  if (!current || current.GetNextId() == 0 || !Database::FindTutorial(current.GetNextId()))
    return false;
  pages_.assign(1, current.GetNextId());
  page_ = 0;
  ShowPage();
  return true;
}

void TutorialDialog::Update(const TaskUpdateParam& param) {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialDialogPackage);
  const char* layout = kTutorialDialogPackage;
  LayoutAnime::LayoutNodeBase* dialog = Node(package, layout, "Dialog");
  switch (state_) {
    case kSetUp:
      if (package != nullptr) SetUp(package);
      break;
    case kOpening: {
      timer_ += param.deltaTime;
      const float t = timer_;
      if (t < 0.15f) {
        if (dialog != nullptr) dialog->SetScale(t / 0.15f, 0.1f);
      } else if (t < 0.3f) {
        if (dialog != nullptr) dialog->SetScale(1.0f, (t - 0.15f) / 0.15f);
      } else {
        const float d = (t - 0.3f) / 0.2f;
        if (dialog != nullptr) dialog->SetScale(1.0f, 1.0f);
        SetFade(std::min(d, 1.0f));
        if (d > 1.0f) {
          timer_ = 0.0f;
          state_ = kShown;
          if (listPanel_ == nullptr) PlaySe(kOpenSound);
        }
      }
      break;
    }
    case kShown: {
      int steps = 0;
      if (param.buttons != nullptr) {
        const uint32_t pressed = param.buttons->triggered;
        if (pressed & kLeft1) --steps;
        if (pressed & kRight1) ++steps;
        if (pressed & kUp) --steps;
        if (pressed & kDown) ++steps;
      }
      const int before = page_;
      if (steps != 0) StepPage(steps);
      if (page_ != before) break;
      const bool decide = param.buttons != nullptr && (param.buttons->triggered & kConfirm);
      const bool rightClick = param.mouse != nullptr && (param.mouse->triggered & kSecondPointer);
      if (decide || rightClick || okClicked_) {
        okClicked_ = false;
        if (listPanel_ == nullptr && ShowNext()) {
          PlaySe(kDecideSound);
        } else {
          PlaySe(kCancelSound);
          state_ = kClosing;
          timer_ = 0.0f;
        }
      }
      break;
    }
    case kClosing: {
      timer_ += param.deltaTime;
      const float t = timer_;
      if (t < 0.2f) {
        SetFade(1.0f - t / 0.2f);
      } else if (t < 0.35f) {
        SetFade(0.0f);
        if (dialog != nullptr) dialog->SetScale(1.0f, (1.0f - (t - 0.2f) / 0.15f) * 0.9f + 0.1f);
      } else {
        const float x = 1.0f - (t - 0.35f) / 0.15f;
        if (dialog != nullptr) dialog->SetScale(std::max(x, 0.0f), 0.1f);
        if (x <= 0.0f) {
          timer_ = 0.0f;
          state_ = pages_.size() == 1 ? kFinished : kIdle;
        }
      }
      break;
    }
    default:
      break;
  }
}

void TutorialDialog::Draw() {
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialDialogPackage)) package->Draw();
}

// ---- List ------------------------------------------------------------------------

TutorialListPanel::TutorialListPanel(int32_t priority, InformationMessage* information)
    : priority_(priority), information_(information) {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kTutorialListPath);
  if (information_ != nullptr) information_->SetMessageId(kInformationId);
  dialog_ = std::make_unique<TutorialDialog>(priority + 1000);
  dialog_->SetListPanel(this);
  TutorialDialog::LoadLayout();
}

TutorialListPanel::~TutorialListPanel() { Close(); }

bool TutorialListPanel::RequestClose() {
  if (state_ != kWaiting) return false;
  state_ = kFadingOut;
  timer_ = 0.0f;
  return true;
}

void TutorialListPanel::Close() {
  if (closed_) return;
  closed_ = true;
  LayoutAnime::GetGlobalManager().RemoveLayout(kTutorialListPackage, false);
  TutorialDialog::UnloadLayout();
  dialog_.reset();
  entries_.clear();
  scrollBar_.reset();
}

void TutorialListPanel::SetAlpha(float alpha) {
  if (LayoutAnime::LayoutNodeBase* root =
          Node(ReadyPackage(kTutorialListPackage), kTutorialListPackage, "Root"))
    root->SetAlpha(std::clamp(alpha, 0.0f, 1.0f), false);
}

void TutorialListPanel::FillRow(LayoutAnime::LayAniPackage* package, int row) {
  const int index = top_ + row;
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return;
  const char* layout = kTutorialListPackage;
  if (LayoutAnime::LayoutNodeText* number = package->GetNodeText(layout, "NumberText"))
    number->SetText(Language::ToFullWidthNumber(index + 1, 3, true, false).c_str(), false);
  if (LayoutAnime::LayoutNodeText* content = package->GetNodeText(layout, "ContentText")) {
    const char* title = Database::FindTutorial(entries_[static_cast<size_t>(index)].id).GetTitle();
    content->SetText(title != nullptr ? title : "", false);
  }
  if (LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(layout, "ListButton"))
    button->SetButtonState(row == cursor_ ? LayoutAnime::LayoutNodeButton::kFocused
                                          : LayoutAnime::LayoutNodeButton::kNormal);
}

void TutorialListPanel::SetUp(LayoutAnime::LayAniPackage* package) {
  const char* layout = kTutorialListPackage;
  entries_.clear();
  const int count = Database::GetTutorialCount();
  for (int i = 0; i < count && i < Tutorials::kFlaggedCount; ++i) {
    const Database::Tutorial tutorial = Database::GetTutorial(i);
    if (!Tutorials::IsAvailable(tutorial.GetId())) continue;
    entries_.push_back({tutorial.GetId(), i, true, Tutorials::IsSeen(tutorial.GetId())});
  }
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return Database::GetTutorial(a.index).GetSortNumber() <
           Database::GetTutorial(b.index).GetSortNumber();
  });
  std::vector<int32_t> pages;
  for (const Entry& entry : entries_) pages.push_back(entry.id);
  dialog_->SetPages(pages);
  if (LayoutAnime::LayoutNodeBase* root = Node(package, layout, "Root")) {
    root->SetPriority(priority_, false);
    root->SetAlpha(0.0f, false);
  }
  const int rows = std::min(static_cast<int>(entries_.size()), kVisibleRows);
  if (LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(layout, "ListLoop")) {
    loop->SetLoopCount(rows, false);
    loop->SetItemCallback([this, package, loop](LayoutAnime::LayoutNodeFolder*) {
      FillRow(package, loop->GetCurrentIndex());
    });
    if (LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(layout, "ListButton")) {
      button->SetCursorEnterCallback(
          [this, loop](LayoutAnime::LayoutNodeButton*) { hoveredRow_ = loop->GetCurrentIndex(); });
      button->SetClickCallback([this, loop](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask != kFirstPointer || state_ != kWaiting) return;
        cursor_ = loop->GetCurrentIndex();
        decideRequested_ = true;
      });
    }
  }
  if (LayoutAnime::LayoutNodeBase* bg = Node(package, layout, "IsVisibleBg"))
    bg->SetVisible(showBackground, false);
  if (LayoutAnime::LayAniPackage* back = package->FindSubPackage("return_button")) {
    if (LayoutAnime::LayoutNodeButton* button = back->GetNodeButton("return_button", "Button")) {
      button->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointer) cancelRequested_ = true;
      });
    }
  }
  float x = 0.0f, y = 0.0f;
  if (LayoutAnime::LayoutNodeBase* bar = Node(package, layout, "scrollBar")) {
    x = bar->GetPosition().x;
    y = bar->GetPosition().y;
  }
  scrollBar_ =
      std::make_unique<CommonScrollBar>(priority_ + 1, x, y, static_cast<int32_t>(entries_.size()),
                                        kVisibleRows, kScrollBarLength, 12.0f, 1.0f);
  state_ = kFadingIn;
  timer_ = 0.0f;
}

void TutorialListPanel::MoveCursor(int step) {
  const int count = static_cast<int>(entries_.size());
  if (count == 0 || step == 0) return;
  const int visible = std::min(count, kVisibleRows);
  const int index = ((top_ + cursor_ + step) % count + count) % count;
  if (index < top_) {
    top_ = index;
  } else if (index >= top_ + visible) {
    top_ = index - visible + 1;
  }
  cursor_ = index - top_;
}

void TutorialListPanel::Update(const TaskUpdateParam& param) {
  if (closed_) return;
  const float dt = param.deltaTime;
  switch (state_) {
    case kSetUp: {
      dialog_->Update(param);
      LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialListPackage);
      if (package != nullptr && dialog_->GetState() != TutorialDialog::kSetUp) {
        SetUp(package);
        break;
      }
      // A list that can never show would hold its owner's input for good.
      LayoutAnime::LayAniManager& layouts = LayoutAnime::GetGlobalManager();
      for (const char* needed : {kTutorialListPackage, kTutorialDialogPackage}) {
        if (!layouts.IsPackageUnavailable(needed)) continue;
        native::Log("## TutorialListPanel: the layout %s cannot be had; the list closes\n", needed);
        state_ = kFinished;
        break;
      }
      break;
    }
    case kFadingIn:
      timer_ += dt;
      SetAlpha(timer_ / kListFadeSeconds);
      if (timer_ >= kListFadeSeconds) state_ = kWaiting;
      break;
    case kWaiting: {
      const Input::ButtonState* buttons = param.buttons;
      int step = 0;
      if (buttons != nullptr) {
        const int size = (buttons->held & kAccelerate) ? 5 : 1;
        if (buttons->repeat & kUp) step = -size;
        if (buttons->repeat & kDown) step = size;
      }
      if (step != 0 && !entries_.empty()) {
        const int count = static_cast<int>(entries_.size());
        const int index = top_ + cursor_;
        // A larger step stops at the ends; a single step wraps.
        int target = index + step;
        if (target < 0) target = index == 0 ? count - 1 : 0;
        if (target >= count) target = index == count - 1 ? 0 : count - 1;
        MoveCursor(target - index);
        PlaySe(kCursorSound);
      }
      const bool decide =
          (buttons != nullptr && (buttons->triggered & kConfirm)) || decideRequested_;
      const bool cancel = (buttons != nullptr && (buttons->triggered & kCancel)) ||
                          (param.mouse != nullptr && (param.mouse->triggered & kSecondPointer)) ||
                          cancelRequested_;
      decideRequested_ = false;
      cancelRequested_ = false;
      if (decide && !entries_.empty()) {
        PlaySe(kDecideSound);
        dialog_->Open(top_ + cursor_);
        if (LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialListPackage))
          package->SetInputEnable(false, true, nullptr);
        state_ = kDialogShown;
      } else if (cancel) {
        PlaySe(kCancelSound);
        state_ = kFadingOut;
        timer_ = 0.0f;
      } else if (scrollBar_ != nullptr) {
        const int32_t top = scrollBar_->CheckInput().resultTop;
        if (top != top_) {
          const int index = top_ + cursor_;
          top_ = top;
          cursor_ = std::clamp(index - top_, 0, kVisibleRows - 1);
          PlaySe(kCursorSound);
        }
      }
      break;
    }
    case kFadingOut:
      timer_ += dt;
      SetAlpha(1.0f - timer_ / kListFadeSeconds);
      if (timer_ >= kListFadeSeconds) state_ = kFinished;
      break;
    case kDialogShown:
      dialog_->Update(param);
      if (dialog_->GetState() == TutorialDialog::kIdle ||
          dialog_->GetState() == TutorialDialog::kFinished) {
        if (LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialListPackage))
          package->SetInputEnable(true, true, nullptr);
        state_ = kWaiting;
      }
      break;
    default:
      break;
  }
  if (scrollBar_ != nullptr) scrollBar_->Update(top_, dt);
}

void TutorialListPanel::Draw() {
  if (closed_) return;
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kTutorialListPackage)) package->Draw();
  if (scrollBar_ != nullptr && state_ != kSetUp) scrollBar_->Draw();
  if (state_ == kDialogShown && dialog_ != nullptr) dialog_->Draw();
}

}  // namespace CommonLayout
