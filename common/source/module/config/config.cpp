#include "common/source/module/config/config.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/config/configkeyboard.h"
#include "common/source/module/config/configrows.h"
#include "common/source/module/config/configslider.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/system/input/input.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"

namespace {

using ConfigRows::kBasic;
using ConfigRows::kController;
using ConfigRows::kDisplay;
using ConfigRows::kPc;
using ConfigRows::kSound;
using SystemBuffer::ConfigParameter;

constexpr const char* kLayout = Config::kPackageName;
constexpr int8_t kAnswerFirst = 1;
constexpr int8_t kAnswerSecond = 2;
constexpr uint32_t kRightClick = 0x2;
constexpr uint32_t kPageLeft = 0x1000;
constexpr uint32_t kPageRight = 0x2000;
constexpr uint32_t kRestoreDefaults = 0x8000;
constexpr uint32_t kFast = 0x200;
constexpr int32_t kFastStep = 5;
constexpr uint32_t kFirstPointer = 0x1;
constexpr uint8_t kFlagCancel = 0x2;
constexpr uint8_t kFlagDefaults = 0x10;

constexpr const char* kCursorSound = "sa00140.hqa";
constexpr const char* kChangeSound = "sa00130.hqa";
constexpr const char* kPageSound = "sa00150.hqa";
constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";

// A list of the layout: its loop and the names of the row's nodes; the
// rows it shows start at `firstRow` of its page.
struct RowList {
  int32_t page;
  const char* loop;
  const char* name;
  const char* choice;
  const char* button;
  int32_t firstRow;
  bool scrolls;  // follows the page's top row
};
constexpr RowList kLists[] = {
    {kBasic, "BasicLoop", "BasicItemName", "BasicChoiceText", "BasicRowButton", 0, true},
    {kController, "ControllerLoop", "ControllerItemName", "ControllerChoiceText",
     "ControllerRowButton", 0, false},
    {kSound, "SoundLoop", "SoundItemName", "SoundChoiceText", "SoundRowButton", 0, false},
    {kSound, "EditBgmLoop", "EditBgmItemName", "EditBgmChoiceText", "EditBgmRowButton", 3, false},
    {kDisplay, "DisplayLoop", "DisplayItemName", "DisplayChoiceText", "DisplayRowButton", 0, false},
    {kPc, "PCSettingLoop", "PCItemName", "PCChoiceText", "PCRowButton", 1, true},
};

int32_t Step(const Input::ButtonState& buttons) {
  if (buttons.repeat & Input::kLeft) return -1;
  if (buttons.repeat & Input::kRight) return 1;
  return 0;
}

}  // namespace

Config::Config()
    : entry_(SystemBuffer::GetConfigParameter()),
      slider_(std::make_unique<ConfigSlider>()),
      keyboard_(std::make_unique<ConfigKeyboard>()),
      black_(std::make_unique<dav::RectDrawer>()) {
  ReadPages();
}

Config::~Config() = default;

void Config::Start() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
}

void Config::End() {
  Sound::Specific::GetVoice().StopAll();
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

LayoutAnime::LayAniPackage* Config::Package() const {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  return manager.IsPackageReady(kPackageName) ? manager.FindPackage(kPackageName) : nullptr;
}

void Config::SetPriority(int32_t priority) {
  priority_ = priority;
  if (LayoutAnime::LayAniPackage* package = Package())
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root"))
      root->SetPriority(priority, false);
}

int32_t Config::GetTop() const { return top_[page_]; }

void Config::SetRootAlpha(float alpha) {
  if (LayoutAnime::LayAniPackage* package = Package())
    if (LayoutAnime::LayoutNodeBase* root = package->FindNode(kLayout, "Root"))
      root->SetAlpha(alpha, false);
  slider_->SetAlpha(alpha);
}

void Config::SetNodeVisible(const char* name, bool visible) {
  if (LayoutAnime::LayAniPackage* package = Package())
    if (LayoutAnime::LayoutNodeBase* node = package->FindNode(kLayout, name))
      node->SetVisible(visible, false);
}

void Config::ReadPages() {
  const ConfigParameter& live = SystemBuffer::GetConfigParameter();
  for (int32_t page = 0; page < ConfigRows::kPageCount; ++page)
    choice_[page] = ConfigRows::StoredChoice(live, page, cursor_[page]);
  cameraScale_ = 3.0f - static_cast<float>(ConfigRows::CameraPercent(live)) / 50.0f;
}

void Config::SetUpLayout() {
  LayoutAnime::LayAniPackage* package = Package();
  package->SetVisible(true, kLayout);
  package->SetAnime(0, kLayout, 0.0f, true, true, 1.0f, false);
  SetPriority(priority_);
  SetRootAlpha(0.0f);
  SetNodeVisible("IsMap", mapMode_);
  SetNodeVisible("ConfigCamera", false);
  // The options may hide the information lines everywhere, here too.
  SetNodeVisible("IsVisibleInformation", SystemBuffer::GetConfigParameter().Get(
                                             ConfigParameter::kHideInformationLine) == 0);
  for (const RowList& list : kLists) {
    auto* loop = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, list.loop);
    if (loop == nullptr) continue;
    loop->SetItemCallback([this, package, &list](LayoutAnime::LayoutNodeFolder* node) {
      const int32_t row =
          list.firstRow + (list.scrolls ? top_[list.page] : 0) + node->AsLoop()->GetCurrentIndex();
      const bool cursor = list.page == page_ && row == cursor_[page_];
      const int32_t choice =
          cursor ? choice_[page_]
                 : ConfigRows::StoredChoice(SystemBuffer::GetConfigParameter(), list.page, row);
      if (auto* name = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, list.name))
        name->SetStringId(ConfigRows::NameId(list.page, row), false);
      if (auto* text =
              package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, list.choice)) {
        const int32_t label = ConfigRows::ChoiceLabelId(list.page, row, choice);
        if (label != 0) {
          text->SetStringId(label, false);
        } else {
          const std::string shown = list.page == kPc && row == ConfigRows::kResolutionRow
                                        ? ConfigRows::ResolutionText(choice)
                                        : std::to_string(choice);
          text->SetStringId(0, false);
          text->SetText(shown.c_str(), false);
        }
      }
      if (auto* button =
              package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayout, list.button))
        button->SetButtonState(cursor ? 2 : 0);
    });
  }
  BindPointer(package);
  Redraw();
}

void Config::BindPointer(LayoutAnime::LayAniPackage* package) {
  auto button = [package](const char* name) {
    return package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayout, name);
  };
  // The return and close buttons act as cancel, the reset button as the
  // restore-defaults button.
  for (const char* name : {"return_button", "Xmark_button"}) {
    if (LayoutAnime::LayoutNodeButton* close = button(name)) {
      close->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointer) inputFlags_ |= kFlagCancel;
      });
      close->SetAutoState(true);
    }
  }
  if (LayoutAnime::LayoutNodeButton* reset = button("ResetButton")) {
    reset->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer) inputFlags_ |= kFlagDefaults;
    });
    reset->SetAutoState(true);
  }
  auto* tabs = package->FindNodeOfClass<LayoutAnime::LayoutNodeLoop>(kLayout, "CategoryLoop");
  if (LayoutAnime::LayoutNodeButton* tab = button("CategoryButton"); tab != nullptr && tabs) {
    tab->SetClickCallback([this, tabs](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer) clickedPage_ = tabs->GetCurrentIndex();
    });
    tabs->SetLoopCount(ConfigRows::kPageCount, false);
    tabs->SetItemCallback([this, package](LayoutAnime::LayoutNodeFolder* node) {
      const int32_t page = node->AsLoop()->GetCurrentIndex();
      if (auto* label =
              package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, "CategoryText"))
        label->SetStringId(ConfigRows::PageLabelId(page), false);
      if (auto* tabButton =
              package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayout, "CategoryButton"))
        tabButton->SetButtonState(page == page_ ? 2 : 0);
    });
  }
}

void Config::Redraw() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  if (auto* pages = package->FindNodeOfClass<LayoutAnime::LayoutNodeSwitch>(kLayout, "ListSwitch"))
    pages->SetSwitchIndex(page_, false);
  const int32_t row = cursor_[page_];
  if (auto* name = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, "DetailItemName"))
    name->SetStringId(ConfigRows::NameId(page_, row), false);
  if (auto* text = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, "DetailText"))
    text->SetStringId(ConfigRows::DescriptionId(page_, row, choice_[page_]), false);
  const int32_t percent = ConfigRows::CameraPercent(SystemBuffer::GetConfigParameter());
  if (auto* value = package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(kLayout, "CameraValue"))
    value->SetText(std::to_string(percent).c_str(), false);
  if (auto* gauge =
          package->FindNodeOfClass<LayoutAnime::LayoutNodeFillRect>(kLayout, "CameraGauge"))
    gauge->SetSize(static_cast<float>(percent) * kCameraGaugeLength / 100.0f,
                   gauge->GetSize().height, false);
  if (LayoutAnime::LayoutNodeBase* preview = package->FindNode(kLayout, "CameraSettingSprite"))
    preview->SetScale(cameraScale_, cameraScale_);
}

void Config::Update(const TaskUpdateParam& param) {
  slider_->Update();
  const Input::ButtonState none{};
  const Input::ButtonState& buttons = param.buttons != nullptr ? *param.buttons : none;
  switch (state_) {
    case kSetUp:
      keyboard_->Update(param, 0);
      if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(kPackageName)) {
        // Nothing to show: the menu closes at once with the options as
        // they were (the package's failure is in the log).
        state_ = kFinished;
        break;
      }
      if (Package() == nullptr || keyboard_->GetState() == ConfigKeyboard::kSetUp ||
          slider_->GetState() == ConfigSlider::kIdle) {
        break;
      }
      SetUpLayout();
      timer_ = 0.0f;
      state_ = kFadeIn;
      break;
    case kFadeIn:
      timer_ += param.deltaTime;
      SetRootAlpha(std::min(1.0f, timer_ / kFadeSeconds));
      if (timer_ >= kFadeSeconds) state_ = kPageInput;
      break;
    case kPageInput:
      HandlePage(param);
      break;
    case kCameraSlider: {
      Input::ButtonState camera = buttons;
      if ((inputFlags_ & kFlagCancel) != 0) camera.triggered |= Input::kCancel;
      UpdateCameraSlider(camera);
      break;
    }
    case kKeyPage:
      if ((inputFlags_ & kFlagCancel) != 0) keyboard_->RequestCancel();
      keyboard_->Update(param, Input::FindPressedKey());
      if (keyboard_->GetState() == ConfigKeyboard::kClosed) {
        SetNodeVisible("ConfigMain", true);
        state_ = kPageInput;
      }
      break;
    case kSaveQuestion: {
      const int8_t answer = UpdateDialog(param);
      if (answer == kAnswerFirst) {
        ApplyOptions();
        save_ = std::make_unique<SaveLoad::SystemDataSave>();
        state_ = kSaving;
      } else if (answer != 0) {
        OpenDialog("d00272");
        state_ = kLeaveQuestion;
      }
      break;
    }
    case kLeaveQuestion: {
      const int8_t answer = UpdateDialog(param);
      if (answer == kAnswerFirst) {
        SystemBuffer::GetConfigParameter() = entry_;
        ApplyOptions();
        StartFadeOut();
      } else if (answer != 0) {
        state_ = kPageInput;
      }
      break;
    }
    case kDefaultsQuestion: {
      const int8_t answer = UpdateDialog(param);
      if (answer == kAnswerFirst) {
        SystemBuffer::GetConfigParameter().Reset();
        ApplyOptions();
        ReadPages();
        Redraw();
      }
      if (answer != 0) state_ = kPageInput;
      break;
    }
    case kSaving:
      if (save_) save_->Update(param);
      if (!save_ || save_->IsFinished()) {
        save_.reset();
        StartFadeOut();
      }
      break;
    case kFadeOut: {
      timer_ += param.deltaTime;
      const float alpha = std::max(0.0f, 1.0f - timer_ / kFadeSeconds);
      SetRootAlpha(alpha);
      if (timer_ >= kFadeSeconds) {
        timer_ = 0.0f;
        blackAlpha_ = fadeBack_ ? 1.0f : 0.0f;
        state_ = fadeBack_ ? kFadeBack : kFinished;
      }
      break;
    }
    case kFadeBack:
      timer_ += param.deltaTime;
      blackAlpha_ = std::max(0.0f, 1.0f - timer_ / kFadeSeconds);
      if (timer_ >= kFadeSeconds) {
        blackAlpha_ = 0.0f;
        state_ = kFinished;
      }
      break;
    default:
      break;
  }
  // What the pointer asked for is taken in this frame or dropped.
  inputFlags_ = 0;
  clickedPage_ = -1;
}

void Config::HandlePage(const TaskUpdateParam& param) {
  const Input::ButtonState none{};
  const Input::ButtonState& buttons = param.buttons != nullptr ? *param.buttons : none;
  switch (page_) {
    case kSound:
      HandleSound(buttons);
      break;
    case kDisplay:
      HandleDisplay(buttons);
      break;
    default:
      HandleRows(buttons);
      break;
  }
  if (state_ != kPageInput) return;
  if (clickedPage_ >= 0 && clickedPage_ < ConfigRows::kPageCount && clickedPage_ != page_) {
    PlaySe(kPageSound);
    SwitchPage(clickedPage_);
    return;
  }
  if (buttons.IsTriggered(kPageLeft) || buttons.IsTriggered(kPageRight)) {
    const int32_t step = buttons.IsTriggered(kPageLeft) ? -1 : 1;
    PlaySe(kPageSound);
    SwitchPage((page_ + ConfigRows::kPageCount + step) % ConfigRows::kPageCount);
    return;
  }
  const bool rightClick = param.mouse != nullptr && (param.mouse->triggered & kRightClick) != 0;
  if (buttons.IsTriggered(Input::kCancel) || rightClick || (inputFlags_ & kFlagCancel) != 0) {
    PlaySe(kCancelSound);
    if (SystemBuffer::GetConfigParameter().IsEqual(&entry_)) {
      StartFadeOut();
    } else {
      OpenDialog("d00271");
      state_ = kSaveQuestion;
    }
    return;
  }
  if (buttons.IsTriggered(kRestoreDefaults) || (inputFlags_ & kFlagDefaults) != 0) {
    PlaySe(kDecideSound);
    OpenDialog("d00270");
    state_ = kDefaultsQuestion;
  }
}

void Config::SwitchPage(int32_t page) {
  if (page_ == kDisplay) slider_->Close();
  page_ = page;
  choice_[page_] =
      ConfigRows::StoredChoice(SystemBuffer::GetConfigParameter(), page_, cursor_[page_]);
  if (page_ == kDisplay) {
    slider_->Open(SystemBuffer::GetConfigParameter().Get(ConfigParameter::kScreenLevel),
                  ConfigRows::kSliderMax, priority_ + 1, kDisplaySliderX, kDisplaySliderY, false);
  }
  Redraw();
}

void Config::MoveCursor(int32_t step) {
  const int32_t first = ConfigRows::FirstRow(page_);
  const int32_t count = ConfigRows::RowCount(page_) - first;
  int32_t& row = cursor_[page_];
  row = first + ((row - first + step) % count + count) % count;
  // The window of 8 rows follows the cursor.
  int32_t& top = top_[page_];
  const int32_t window = ConfigRows::kVisibleRows;
  if (row - first < top) top = row - first;
  if (row - first >= top + window) top = row - first - window + 1;
  choice_[page_] = std::min(choice_[page_], ConfigRows::ChoiceCount(page_, row) - 1);
  PlaySe(kCursorSound);
}

void Config::HandleRows(const Input::ButtonState& buttons) {
  if (buttons.repeat & (Input::kUp | Input::kDown)) {
    MoveCursor((buttons.repeat & Input::kUp) != 0 ? -1 : 1);
    Redraw();
    return;
  }
  if (const int32_t step = Step(buttons)) {
    choice_[page_] = ConfigRows::StepChoice(page_, cursor_[page_], choice_[page_], step);
    PlaySe(kChangeSound);
    Redraw();
    return;
  }
  if (buttons.IsTriggered(Input::kConfirm)) {
    PlaySe(kDecideSound);
    Decide();
  }
}

void Config::Decide() {
  const int32_t row = cursor_[page_];
  if (page_ == kBasic && row == ConfigRows::kCameraRow && choice_[page_] == 1) {
    OpenCameraSlider();
    return;
  }
  ConfigRows::WriteChoice(&SystemBuffer::GetConfigParameter(), page_, row, choice_[page_]);
  if (page_ == kPc || page_ == kSound) ApplyOptions();
  Redraw();
  if (page_ == kController && row >= 4) {
    keyboard_->Open(priority_ + kDialogOffset);
    SetNodeVisible("ConfigMain", false);
    state_ = kKeyPage;
  }
}

void Config::HandleSound(const Input::ButtonState& buttons) {
  if (buttons.repeat & (Input::kUp | Input::kDown)) {
    MoveCursor((buttons.repeat & Input::kUp) != 0 ? -1 : 1);
    choice_[page_] =
        ConfigRows::StoredChoice(SystemBuffer::GetConfigParameter(), page_, cursor_[page_]);
    Redraw();
    return;
  }
  const int32_t row = cursor_[page_];
  const int32_t step = Step(buttons);
  if (row >= 3) {
    // The music-table switches toggle and are written on decide.
    if (step != 0) {
      choice_[page_] = ConfigRows::StepChoice(page_, row, choice_[page_], step);
      PlaySe(kChangeSound);
      Redraw();
    } else if (buttons.IsTriggered(Input::kConfirm)) {
      PlaySe(kDecideSound);
      Decide();
    }
    return;
  }
  if (step == 0) return;
  const int32_t next = ConfigRows::StepChoice(page_, row, choice_[page_], step);
  if (next == choice_[page_]) return;
  choice_[page_] = next;
  PlaySe(kChangeSound);
  ConfigRows::WriteChoice(&SystemBuffer::GetConfigParameter(), page_, row, next);
  // A new voice volume silences the voices playing at the old one.
  if (ConfigRows::ByteOf(page_, row) == ConfigParameter::kVoiceVolume)
    Sound::Specific::GetVoice().StopAll();
  ApplyOptions();
  Redraw();
}

void Config::HandleDisplay(const Input::ButtonState& buttons) {
  int32_t step = Step(buttons);
  if (step == 0) return;
  if (buttons.held & kFast) step *= kFastStep;
  if (!slider_->Step(step)) return;
  PlaySe(kChangeSound);
  SystemBuffer::GetConfigParameter().Set(ConfigParameter::kScreenLevel,
                                         static_cast<uint8_t>(slider_->GetValue()));
  choice_[page_] = slider_->GetValue();
  ApplyOptions();
  Redraw();
}

void Config::OpenCameraSlider() {
  ConfigParameter& live = SystemBuffer::GetConfigParameter();
  SetNodeVisible("ConfigMain", false);
  SetNodeVisible("ConfigCamera", true);
  SetNodeVisible("IsVisibleResetButton", false);
  savedCamera_ = live.Get(ConfigParameter::kCamera);
  const int32_t percent = ConfigRows::CameraPercent(live);
  ConfigRows::WriteCameraPercent(&live, percent);
  slider_->Open(percent, ConfigRows::kSliderMax, priority_ + 1, ConfigSlider::kDefaultX,
                ConfigSlider::kDefaultY, true);
  state_ = kCameraSlider;
}

void Config::UpdateCameraSlider(const Input::ButtonState& buttons) {
  if (int32_t step = Step(buttons)) {
    if (buttons.held & kFast) step *= kFastStep;
    if (slider_->Step(step)) {
      PlaySe(kChangeSound);
      ConfigRows::WriteCameraPercent(&SystemBuffer::GetConfigParameter(), slider_->GetValue());
      cameraScale_ = 3.0f - static_cast<float>(slider_->GetValue()) / 50.0f;
      Redraw();
    }
    return;
  }
  if (buttons.IsTriggered(Input::kConfirm)) {
    PlaySe(kDecideSound);
    ConfigRows::WriteCameraPercent(&SystemBuffer::GetConfigParameter(), slider_->GetValue());
    CloseCameraSlider();
  } else if (buttons.IsTriggered(Input::kCancel)) {
    PlaySe(kCancelSound);
    SystemBuffer::GetConfigParameter().Set(ConfigParameter::kCamera, savedCamera_);
    CloseCameraSlider();
  }
}

void Config::CloseCameraSlider() {
  slider_->Close();
  SetNodeVisible("ConfigMain", true);
  SetNodeVisible("ConfigCamera", false);
  SetNodeVisible("IsVisibleResetButton", true);
  const ConfigParameter& live = SystemBuffer::GetConfigParameter();
  choice_[page_] = ConfigRows::StoredChoice(live, page_, cursor_[page_]);
  cameraScale_ = 3.0f - static_cast<float>(ConfigRows::CameraPercent(live)) / 50.0f;
  state_ = kPageInput;
  Redraw();
}

void Config::OpenDialog(const char* text) {
  dialog_ = std::make_unique<CommonLayout::CommonDialog>(
      priority_ + kDialogOffset, text, kAnswerFirst, Input::kConfirm, kAnswerSecond, Input::kCancel,
      CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
      true, true);
}

int8_t Config::UpdateDialog(const TaskUpdateParam& param) {
  if (!dialog_) return kAnswerSecond;
  const int8_t answer = dialog_->Update(param);
  if (answer != 0) dialog_.reset();
  return answer;
}

void Config::StartFadeOut() {
  if (page_ == kDisplay) slider_->Close();
  timer_ = 0.0f;
  state_ = kFadeOut;
}

void Config::ApplyOptions() const { SystemBuffer::GetConfigParameter().Apply(); }

void Config::Draw() {
  if (state_ < kFadeIn || state_ > kFadeBack) return;
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
  slider_->Draw();
  if (state_ == kKeyPage) keyboard_->Draw();
  if (dialog_) dialog_->Draw();
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (blackAlpha_ <= 0.0f || layer == nullptr || layer->scene == nullptr) return;
  const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  black_->size = {screen.width, screen.height};
  black_->SetPosition(0.0f, 0.0f);
  black_->renderObject.priority = kBlackPriority;
  for (float(&corner)[4] : black_->cornerColors.colors) {
    corner[0] = corner[1] = corner[2] = 0.0f;
    corner[3] = blackAlpha_;
  }
  black_->MarkDirty();
  layer->Draw(black_.get());
}

void Config::PlaySe(const char* name) const { Sound::Specific::GetSe().Play(name, nullptr); }
