#include "common/source/module/config/config.h"

#include <algorithm>
#include <string>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/config/configkeyboard.h"
#include "common/source/module/config/configrows.h"
#include "common/source/module/config/configslider.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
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
using Input::kFirstPointer;
constexpr uint8_t kFlagCancel = 0x2;
constexpr uint8_t kFlagDefaults = 0x10;
constexpr float kTextureBudgetMiB = 50.0f;
constexpr float kScrollBarThumb = 36.0f;
constexpr float kInformationSpeed = 100.0f;
// The labels of the reset and the zoom slider's confirmation buttons.
constexpr int32_t kResetText = 301501;
constexpr int32_t kOkText = 301502;
// A choice button's number: page × 1000 + visible row × 10 + choice.
constexpr int32_t kPageUnit = 1000;
constexpr int32_t kRowUnit = 10;
constexpr int32_t kMaxChoiceButtons = 4;
constexpr int32_t kVolumeSegments = 10;
constexpr int32_t kVolumeRows = 3;

constexpr const char* kCursorSound = "sa00140.hqa";
constexpr const char* kChangeSound = "sa00130.hqa";
constexpr const char* kPageSound = "sa00150.hqa";
constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";

// A list of the layout: its loop and the prefix of its row's nodes; the
// rows it shows start at `firstRow` of its page. Choice lists show a
// button per choice; arrow lists show the value between two arrows; the
// sound list shows the volume with minus and plus.
enum ListKind { kChoices, kArrows, kVolumes, kNameOnly };
struct RowList {
  int32_t page;
  const char* loop;
  const char* prefix;
  int32_t firstRow;
  bool scrolls;  // follows the page's top row
  ListKind kind;
  // Arrow rows: the value's node prefix and the arrow buttons (the PC list
  // has them on its resolution row only).
  const char* arrows;
  const char* left;
  const char* right;
};
constexpr RowList kLists[] = {
    {kBasic, "BasicLoop", "Basic", 0, true, kChoices, nullptr, nullptr, nullptr},
    {kController, "ControllerLoop", "Controller", 0, false, kChoices, nullptr, nullptr, nullptr},
    {kController, "SearchUnitLoop", "SearchUnit", 2, false, kArrows, "SearchUnit",
     "SearchUnitLeftButton", "SearchUnitRightButton"},
    {kController, "ShortcutLoop", "Shortcut", 4, false, kArrows, "Shortcut", "ShortcutLeftButton",
     "ShortcutRightButton"},
    {kSound, "SoundLoop", "Sound", 0, false, kVolumes, nullptr, nullptr, nullptr},
    {kSound, "EditBgmLoop", "EditBgm", 3, false, kChoices, nullptr, nullptr, nullptr},
    {kDisplay, "DisplayLoop", "Display", 0, false, kNameOnly, nullptr, nullptr, nullptr},
    {kPc, "PCSettingLoop", "PC", 1, true, kChoices, "Resolution", "ResolutionLeftButton",
     "ResolutionRightButton"},
};
constexpr int32_t kListCount = static_cast<int32_t>(std::size(kLists));

const ConfigParameter& Live() { return SystemBuffer::GetConfigParameter(); }

int32_t Step(const Input::ButtonState& buttons) {
  if (buttons.repeat & Input::kLeft) return -1;
  if (buttons.repeat & Input::kRight) return 1;
  return 0;
}

// The row of a page that shows its value between arrows instead of a
// button per choice.
bool HasArrows(int32_t page, int32_t row) {
  return (page == kController && row >= 2) || (page == kPc && row == ConfigRows::kResolutionRow);
}

// Choice buttons a row shows (0: the row shows its value otherwise).
int32_t ChoiceButtons(int32_t page, int32_t row) {
  if (HasArrows(page, row) || page == kDisplay || (page == kSound && row < 3)) return 0;
  return std::min(ConfigRows::ChoiceCount(page, row), kMaxChoiceButtons);
}

std::string PathOf(const std::string& prefix, const char* node) { return prefix + node; }

// Hovering moves the cursor only while the pointer moves: a pointer at
// rest over a row (whose loop enters it again every frame) leaves the
// keys in charge.
bool PointerMoved() {
  const LayoutAnime::PointerInputState& pointer = LayoutAnime::GetPointerInputState();
  return pointer.current.x != pointer.previous[0] || pointer.current.y != pointer.previous[1];
}

}  // namespace

Config::Config()
    : entry_(SystemBuffer::GetConfigParameter()),
      slider_(std::make_unique<ConfigSlider>()),
      keyboard_(std::make_unique<ConfigKeyboard>()),
      textures_(std::make_unique<LayoutAnime::LayoutTexture>(kTextureBudgetMiB)) {
  ReadPages();
}

Config::~Config() = default;

void Config::Start() {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  textures_->AddTxd(kUnitPicturePath, 1, false);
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
  if (background_) background_->SetAlpha(alpha);
}

void Config::SetNodeVisible(const char* name, bool visible) {
  if (LayoutAnime::LayAniPackage* package = Package())
    package->GetNodeBase(kLayout, name)->SetVisible(visible, false);
}

void Config::ReadPages() {
  const ConfigParameter& live = SystemBuffer::GetConfigParameter();
  for (int32_t page = 0; page < ConfigRows::kPageCount; ++page)
    choice_[page] = ConfigRows::StoredChoice(live, page, cursor_[page]);
  cameraScale_ = 3.0f - static_cast<float>(ConfigRows::CameraPercent(live)) / 50.0f;
}

int32_t Config::DrawnRow(int32_t list) const { return drawnRows_[list]; }

void Config::Request(PointerRequest::Kind kind, int32_t page, int32_t row, int32_t choice) {
  requests_.push_back({kind, page, row, choice});
}

void Config::SetUpLayout() {
  LayoutAnime::LayAniPackage* package = Package();
  package->SetVisible(true, kLayout);
  package->SetAnime(0, kLayout, 0.0f, true, true, 1.0f, false);
  SetPriority(priority_);
  SetNodeVisible("IsMap", mapMode_);
  SetNodeVisible("ConfigCamera", false);
  // The options may hide the information lines everywhere, here too.
  const bool information =
      SystemBuffer::GetConfigParameter().Get(ConfigParameter::kHideInformationLine) == 0;
  SetNodeVisible("IsVisibleInformation", information);
  if (information) {
    LayoutAnime::LayoutNodeText* line = package->GetNodeText(kLayout, "InformationText");
    line->SetText(Database::GetMessageText(kInformationText), false);
    information_ =
        std::make_unique<CommonLayout::ScrollScriptStringLoop>(line, kInformationSpeed, false);
    information_->Setup(0.0f);
    information_->Reset();
  }
  if (!mapMode_) {
    background_ = std::make_unique<CommonLayout::TopBGAnime>(priority_ + kBackgroundOffset);
    background_->Update();
  }
  package->GetNodeText(kLayout, "ResetText")->SetStringId(kResetText, false);
  package->GetNodeText(kLayout, "CameraOKText")->SetStringId(kOkText, false);
  scrollBar_ =
      std::make_unique<CommonLayout::CommonScrollBar>(package->FindSubPackage("scrollBar"));
  scrollBar_->SetRange(ConfigRows::RowCount(page_) - ConfigRows::FirstRow(page_),
                       ConfigRows::kVisibleRows, kScrollBarLength, kScrollBarThumb, 1.0f);
  SetRootAlpha(0.0f);
  BindLists(package);
  BindPointer(package);
  Redraw();
}

void Config::BindLists(LayoutAnime::LayAniPackage* package) {
  // The value a row shows: the cursor row's choice, else the stored one.
  auto shown = [this](int32_t page, int32_t row) {
    return page == page_ && row == cursor_[page_] ? choice_[page_]
                                                  : ConfigRows::StoredChoice(Live(), page, row);
  };
  for (int32_t index = 0; index < kListCount; ++index) {
    const RowList& list = kLists[index];
    const std::string prefix = list.prefix;
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, list.loop);
    LayoutAnime::LayoutNodeText* name =
        package->GetNodeText(kLayout, PathOf(prefix, "ItemName").c_str());
    LayoutAnime::LayoutNodeButton* rowButton =
        package->GetNodeButton(kLayout, PathOf(prefix, "RowButton").c_str());
    loop->SetItemCallback([this, index, &list, loop, name, rowButton, package,
                           shown](LayoutAnime::LayoutNodeFolder*) {
      const int32_t visible = loop->GetCurrentIndex();
      const int32_t row = list.firstRow + (list.scrolls ? top_[list.page] : 0) + visible;
      drawnRows_[index] = row;
      name->SetStringId(ConfigRows::NameId(list.page, row), false);
      rowButton->SetButtonNumber(list.page * kPageUnit + visible * kRowUnit);
      rowButton->SetButtonState(list.page == page_ && row == cursor_[page_] ? 2 : 0);
      if (list.kind == kChoices)
        package->GetNodeLoop(kLayout, (std::string(list.prefix) + "ChoiceLoop").c_str())
            ->SetLoopCount(ChoiceButtons(list.page, row), false);
      if (list.arrows != nullptr) {
        const std::string arrows = list.arrows;
        const bool here = HasArrows(list.page, row);
        if (list.page == kPc)
          package->GetNodeBase(kLayout, "IsResolution")->SetVisible(here, false);
        if (here) {
          const int32_t value = shown(list.page, row);
          LayoutAnime::LayoutNodeText* text =
              package->GetNodeText(kLayout, PathOf(arrows, "Text").c_str());
          if (const int32_t label = ConfigRows::ChoiceLabelId(list.page, row, value)) {
            text->SetStringId(label, false);
          } else {
            text->SetStringId(0, false);
            text->SetText(ConfigRows::ResolutionText(value), false);
          }
          package->GetNodeBase(kLayout, ("IsVisible" + arrows + "ChoiceMark").c_str())
              ->SetVisible(value != ConfigRows::StoredChoice(Live(), list.page, row), false);
        }
      }
      if (list.kind == kVolumes) {
        LayoutAnime::LayoutNodeText* text = package->GetNodeText(kLayout, "SoundText");
        text->SetStringId(0, false);
        text->SetText(std::to_string(shown(list.page, row)).c_str(), false);
      }
    });
    rowButton->SetCursorEnterCallback([this, index, &list](LayoutAnime::LayoutNodeButton*) {
      if (PointerMoved()) Request(PointerRequest::kHoverRow, list.page, DrawnRow(index), 0);
    });
    rowButton->SetClickCallback(
        [this, index, &list](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == kFirstPointer)
            Request(PointerRequest::kDecideRow, list.page, DrawnRow(index), 0);
        });
    if (list.kind == kChoices) {
      LayoutAnime::LayoutNodeLoop* choices =
          package->GetNodeLoop(kLayout, PathOf(prefix, "ChoiceLoop").c_str());
      LayoutAnime::LayoutNodeButton* button =
          package->GetNodeButton(kLayout, PathOf(prefix, "ChoiceButton").c_str());
      LayoutAnime::LayoutNodeText* label =
          package->GetNodeText(kLayout, PathOf(prefix, "ChoiceText").c_str());
      LayoutAnime::LayoutNodeBase* mark =
          package->GetNodeBase(kLayout, PathOf(prefix, "ChoiceMark").c_str());
      choices->SetItemCallback([this, index, &list, loop, choices, button, label, mark,
                                shown](LayoutAnime::LayoutNodeFolder*) {
        const int32_t row = DrawnRow(index);
        const int32_t choice = choices->GetCurrentIndex();
        button->SetButtonNumber(list.page * kPageUnit + loop->GetCurrentIndex() * kRowUnit +
                                choice);
        const bool cursorRow = list.page == page_ && row == cursor_[page_];
        button->SetButtonState(cursorRow && choice == shown(list.page, row) ? 2 : 0);
        if (const int32_t id = ConfigRows::ChoiceLabelId(list.page, row, choice)) {
          label->SetStringId(id, false);
        } else {
          // The controller's layouts are numbered.
          label->SetStringId(0, false);
          label->SetText(std::to_string(choice + 1).c_str(), false);
        }
        mark->SetVisible(choice == ConfigRows::StoredChoice(Live(), list.page, row), false);
      });
      button->SetClickCallback(
          [this, &list](LayoutAnime::LayoutNodeButton* clicked, unsigned int mask) {
            if (mask != kFirstPointer) return;
            const int32_t number = clicked->GetButtonNumber();
            if (number / kPageUnit != list.page) return;
            const int32_t visible = number % kPageUnit / kRowUnit;
            const int32_t row = list.firstRow + (list.scrolls ? top_[list.page] : 0) + visible;
            Request(PointerRequest::kChoice, list.page, row, number % kRowUnit);
          });
    }
    if (list.left != nullptr) {
      for (const auto& [node, step] : {std::pair{list.left, -1}, std::pair{list.right, 1}}) {
        package->GetNodeButton(kLayout, node)
            ->SetClickCallback([this, index, &list, step = step](LayoutAnime::LayoutNodeButton*,
                                                                 unsigned int mask) {
              if (mask == kFirstPointer)
                Request(PointerRequest::kStep, list.page, DrawnRow(index), step);
            });
      }
    }
    if (list.kind == kVolumes) {
      for (const auto& [node, step] :
           {std::pair{"SoundMinusButton", -1}, std::pair{"SoundPlusButton", 1}}) {
        package->GetNodeButton(kLayout, node)
            ->SetClickCallback(
                [this, index, step = step](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
                  if (mask == kFirstPointer)
                    Request(PointerRequest::kStep, kSound, DrawnRow(index), step);
                });
      }
    }
  }
  // The volume gauge: three rows of ten segments; a segment shows while
  // its number is below the row's volume.
  LayoutAnime::LayoutNodeLoop* gauges = package->GetNodeLoop(kLayout, "GaugeLoop");
  LayoutAnime::LayoutNodeLoop* segments = package->GetNodeLoop(kLayout, "VolumeLoop");
  LayoutAnime::LayoutNodeBase* enabled = package->GetNodeBase(kLayout, "IsEnable");
  LayoutAnime::LayoutNodeButton* segment = package->GetNodeButton(kLayout, "VolumeButton");
  gauges->SetLoopCount(kVolumeRows, false);
  segments->SetLoopCount(kVolumeSegments, false);
  gauges->SetItemCallback(
      [this, gauges](LayoutAnime::LayoutNodeFolder*) { gaugeRow_ = gauges->GetCurrentIndex(); });
  segments->SetItemCallback([this, segments, enabled](LayoutAnime::LayoutNodeFolder*) {
    const int32_t volume = page_ == kSound && cursor_[kSound] == gaugeRow_
                               ? choice_[kSound]
                               : ConfigRows::StoredChoice(Live(), kSound, gaugeRow_);
    enabled->SetVisible(segments->GetCurrentIndex() < volume, false);
  });
  segment->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
    if (PointerMoved()) Request(PointerRequest::kHoverRow, kSound, gaugeRow_, 0);
  });
  segment->SetClickCallback([this, segments](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer)
      Request(PointerRequest::kVolume, kSound, gaugeRow_, segments->GetCurrentIndex() + 1);
  });
}

void Config::BindPointer(LayoutAnime::LayAniPackage* package) {
  // The return and close buttons act as cancel, the reset button as the
  // restore-defaults button.
  for (const char* name : {"return_button", "Xmark_button"}) {
    LayoutAnime::LayoutNodeButton* close = package->GetNodeButton(kLayout, name);
    close->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer) inputFlags_ |= kFlagCancel;
    });
    close->SetAutoState(true);
  }
  LayoutAnime::LayoutNodeButton* reset = package->GetNodeButton(kLayout, "ResetButton");
  reset->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer) inputFlags_ |= kFlagDefaults;
  });
  reset->SetAutoState(true);
  for (const auto& [name, step] : {std::pair{"list_cursor_L", -1}, std::pair{"list_cursor_R", 1}}) {
    LayoutAnime::LayoutNodeButton* arrow = package->GetNodeButton(kLayout, name);
    arrow->SetClickCallback([this, step = step](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer) Request(PointerRequest::kPageStep, page_, 0, step);
    });
    arrow->SetAutoState(true);
  }
  LayoutAnime::LayoutNodeButton* ok = package->GetNodeButton(kLayout, "CameraOKButton");
  ok->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer)
      Request(PointerRequest::kCameraOk, kBasic, ConfigRows::kCameraRow, 1);
  });
  ok->SetAutoState(true);
  // The page tabs: a click switches to the page, hovering highlights it.
  LayoutAnime::LayoutNodeLoop* tabs = package->GetNodeLoop(kLayout, "CategoryLoop");
  LayoutAnime::LayoutNodeButton* tab = package->GetNodeButton(kLayout, "CategoryButton");
  LayoutAnime::LayoutNodeText* label = package->GetNodeText(kLayout, "CategoryText");
  tab->SetClickCallback([this, tabs](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask == kFirstPointer) Request(PointerRequest::kPage, page_, 0, tabs->GetCurrentIndex());
  });
  tab->SetCursorEnterCallback(
      [this, tabs](LayoutAnime::LayoutNodeButton*) { hoveredTab_ = tabs->GetCurrentIndex(); });
  tab->SetCursorLeaveCallback([this, tabs](LayoutAnime::LayoutNodeButton*) {
    if (hoveredTab_ == tabs->GetCurrentIndex()) hoveredTab_ = -1;
  });
  tabs->SetLoopCount(ConfigRows::kPageCount, false);
  tabs->SetItemInterval(300.0f, 0.0f);
  tabs->SetItemCallback([this, tabs, tab, label](LayoutAnime::LayoutNodeFolder*) {
    const int32_t page = tabs->GetCurrentIndex();
    label->SetStringId(ConfigRows::PageLabelId(page), false);
    tab->SetButtonState(page == page_ || page == hoveredTab_ ? 2 : 0);
  });
}

void Config::Redraw() {
  LayoutAnime::LayAniPackage* package = Package();
  if (package == nullptr) return;
  package->GetNodeSwitch(kLayout, "ListSwitch")->SetSwitchIndex(page_, false);
  const int32_t row = cursor_[page_];
  package->GetNodeText(kLayout, "DetailItemName")
      ->SetStringId(ConfigRows::NameId(page_, row), false);
  package->GetNodeText(kLayout, "DetailText")
      ->SetStringId(ConfigRows::DescriptionId(page_, row, choice_[page_]), false);
  const int32_t percent = ConfigRows::CameraPercent(SystemBuffer::GetConfigParameter());
  package->GetNodeText(kLayout, "CameraValue")->SetText(std::to_string(percent).c_str(), false);
  LayoutAnime::LayoutNodeFillRect* gauge = package->GetNodeFillRect(kLayout, "CameraGauge");
  gauge->SetSize(static_cast<float>(percent) * kCameraGaugeLength / 100.0f, gauge->GetSize().height,
                 false);
  package->GetNodeBase(kLayout, "CameraSettingSprite")->SetScale(cameraScale_, cameraScale_);
}

void Config::Update(const TaskUpdateParam& param) {
  const bool sliderMoved = slider_->Update();
  textures_->Update(param.deltaTime);
  if (information_) information_->Update(param.deltaTime);
  if (background_) background_->Update();
  if (scrollBar_) scrollBar_->Update(top_[page_], param.deltaTime);
  if (LayoutAnime::LayAniPackage* package = Package()) {
    // The unit picture, in the display page's preview and the camera's.
    const auto [picture, fade] = textures_->GetTexture(kUnitPictureName);
    if (picture != nullptr) {
      for (const char* name : {"UnitTex", "CameraSettingSprite"})
        package->GetNodeSprite(kLayout, name)->SetTexture(picture, fade, false);
    }
  }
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
      if (page_ == kDisplay && sliderMoved) {
        TakeScreenLevel();
        break;
      }
      HandlePage(param);
      break;
    case kCameraSlider: {
      Input::ButtonState camera = buttons;
      const bool rightClick = param.mouse != nullptr && (param.mouse->triggered & kRightClick) != 0;
      if ((inputFlags_ & kFlagCancel) != 0 || rightClick) camera.triggered |= Input::kCancel;
      for (const PointerRequest& request : requests_)
        if (request.kind == PointerRequest::kCameraOk) camera.triggered |= Input::kConfirm;
      if (sliderMoved) {
        PlaySe(kChangeSound);
        ConfigRows::WriteCameraPercent(&SystemBuffer::GetConfigParameter(), slider_->GetValue());
        cameraScale_ = 3.0f - static_cast<float>(slider_->GetValue()) / 50.0f;
        Redraw();
      }
      UpdateCameraSlider(camera);
      break;
    }
    case kKeyPage:
      if ((inputFlags_ & kFlagCancel) != 0) keyboard_->RequestCancel();
      if ((inputFlags_ & kFlagDefaults) != 0) keyboard_->RequestDefaults();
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
        if (page_ == kDisplay)
          slider_->Open(SystemBuffer::GetConfigParameter().Get(ConfigParameter::kScreenLevel),
                        ConfigRows::kSliderMax, priority_ + 1, kDisplaySliderX, kDisplaySliderY,
                        false);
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
      // Over the background animation the menu fades to black.
      if (background_) blackAlpha_ = 1.0f - alpha;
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
  // While a question is open the reset and page arrows do nothing.
  if (LayoutAnime::LayAniPackage* package = Package()) {
    const bool asking = dialog_ != nullptr || keyboard_->GetDialog() != nullptr;
    for (const char* name : {"ResetButton", "list_cursor_L", "list_cursor_R"})
      package->GetNodeButton(kLayout, name)->SetButtonEnabled(!asking);
  }
  // What the pointer asked for is taken in this frame or dropped.
  inputFlags_ = 0;
  requests_.clear();
}

bool Config::HandlePointer() {
  bool handled = false;
  for (const PointerRequest& request : requests_) {
    if (state_ != kPageInput) break;
    switch (request.kind) {
      case PointerRequest::kPage:
        if (request.choice != page_ && request.choice >= 0 &&
            request.choice < ConfigRows::kPageCount) {
          PlaySe(kPageSound);
          SwitchPage(request.choice);
        }
        handled = true;
        continue;
      case PointerRequest::kPageStep:
        PlaySe(kPageSound);
        SwitchPage((page_ + ConfigRows::kPageCount + request.choice) % ConfigRows::kPageCount);
        handled = true;
        continue;
      default:
        break;
    }
    if (request.page != page_ || request.row < ConfigRows::FirstRow(page_) ||
        request.row >= ConfigRows::RowCount(page_)) {
      continue;
    }
    // Hovering leaves the keys their frame.
    handled = handled || request.kind != PointerRequest::kHoverRow;
    switch (request.kind) {
      case PointerRequest::kHoverRow:
        if (request.row != cursor_[page_]) {
          PlaceCursor(request.row);
          Redraw();
        }
        break;
      case PointerRequest::kChoice:
        if (request.row == cursor_[page_] && request.choice == choice_[page_]) {
          PlaySe(kDecideSound);
          Decide();
        } else if (request.choice < ConfigRows::ChoiceCount(page_, request.row)) {
          if (request.row != cursor_[page_]) PlaceCursor(request.row);
          choice_[page_] = request.choice;
          PlaySe(kChangeSound);
          Redraw();
        }
        break;
      case PointerRequest::kDecideRow:
        // The name of the cursor row decides the value shown (the volumes
        // and the brightness are written as they change).
        if (request.row != cursor_[page_]) break;
        if ((page_ == kSound && request.row < 3) || page_ == kDisplay) break;
        PlaySe(kDecideSound);
        Decide();
        break;
      case PointerRequest::kStep:
        if (request.row != cursor_[page_]) PlaceCursor(request.row);
        StepValue(request.choice);
        break;
      case PointerRequest::kVolume:
        if (request.row != cursor_[page_]) PlaceCursor(request.row);
        SetVolume(request.row, request.choice);
        break;
      default:
        break;
    }
  }
  return handled;
}

void Config::HandlePage(const TaskUpdateParam& param) {
  const Input::ButtonState none{};
  const Input::ButtonState& buttons = param.buttons != nullptr ? *param.buttons : none;
  // The bar's top was the list's at the start of the frame: what it moved
  // comes before the buttons move the list themselves.
  HandleScrollBar();
  if (!HandlePointer()) {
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
  }
  if (state_ != kPageInput) return;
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

void Config::HandleScrollBar() {
  if (!scrollBar_ || (page_ != kBasic && page_ != kPc)) return;
  const int32_t top = scrollBar_->CheckInput().resultTop;
  if (top == top_[page_]) return;
  top_[page_] = top;
  // The cursor stays inside the window the bar moved.
  const int32_t first = ConfigRows::FirstRow(page_);
  const int32_t last =
      std::min(first + top + ConfigRows::kVisibleRows, ConfigRows::RowCount(page_));
  const int32_t row = std::clamp(cursor_[page_], first + top, last - 1);
  if (row != cursor_[page_]) {
    PlaceCursor(row);
  }
  Redraw();
}

void Config::SwitchPage(int32_t page) {
  if (page_ == kDisplay) slider_->Close();
  page_ = page;
  hoveredTab_ = -1;
  choice_[page_] =
      ConfigRows::StoredChoice(SystemBuffer::GetConfigParameter(), page_, cursor_[page_]);
  if (page_ == kDisplay) {
    slider_->Open(SystemBuffer::GetConfigParameter().Get(ConfigParameter::kScreenLevel),
                  ConfigRows::kSliderMax, priority_ + 1, kDisplaySliderX, kDisplaySliderY, false);
  }
  if (scrollBar_)
    scrollBar_->SetRange(ConfigRows::RowCount(page_) - ConfigRows::FirstRow(page_),
                         ConfigRows::kVisibleRows, kScrollBarLength, kScrollBarThumb, 1.0f);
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

// The pointer puts the cursor on a row it points at: the row shows its
// stored value.
void Config::PlaceCursor(int32_t row) {
  cursor_[page_] = row;
  choice_[page_] = ConfigRows::StoredChoice(SystemBuffer::GetConfigParameter(), page_, row);
  PlaySe(kCursorSound);
}

void Config::HandleRows(const Input::ButtonState& buttons) {
  if (buttons.repeat & (Input::kUp | Input::kDown)) {
    MoveCursor((buttons.repeat & Input::kUp) != 0 ? -1 : 1);
    Redraw();
    return;
  }
  if (const int32_t step = Step(buttons)) {
    StepValue(step);
    return;
  }
  if (buttons.IsTriggered(Input::kConfirm)) {
    PlaySe(kDecideSound);
    Decide();
  }
}

// Left or right on the cursor row: the next value shown; the volumes are
// written and applied at once.
void Config::StepValue(int32_t step) {
  const int32_t row = cursor_[page_];
  if (page_ == kDisplay) return;
  if (page_ == kSound && row < 3) {
    SetVolume(row, ConfigRows::StepChoice(page_, row, choice_[page_], step));
    return;
  }
  choice_[page_] = ConfigRows::StepChoice(page_, row, choice_[page_], step);
  PlaySe(kChangeSound);
  Redraw();
}

void Config::SetVolume(int32_t row, int32_t volume) {
  volume = std::clamp(volume, 0, ConfigRows::kVolumeMax);
  if (volume == ConfigRows::StoredChoice(SystemBuffer::GetConfigParameter(), kSound, row) &&
      volume == choice_[kSound]) {
    return;
  }
  choice_[kSound] = volume;
  PlaySe(kChangeSound);
  ConfigRows::WriteChoice(&SystemBuffer::GetConfigParameter(), kSound, row, volume);
  ApplyOptions();
  // A new voice volume silences the voices playing at the old one, and
  // the sample voice lets the player hear the new one.
  if (ConfigRows::ByteOf(kSound, row) == ConfigParameter::kVoiceVolume) {
    Sound::Specific::GetVoice().StopAll();
    Sound::Specific::GetVoice().PlayFile(kSampleVoicePath);
  }
  Redraw();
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
  if (const int32_t step = Step(buttons)) {
    StepValue(step);
    return;
  }
  // The music-table switches are written on decide.
  if (row >= 3 && buttons.IsTriggered(Input::kConfirm)) {
    PlaySe(kDecideSound);
    Decide();
  }
}

void Config::HandleDisplay(const Input::ButtonState& buttons) {
  int32_t step = Step(buttons);
  if (step == 0) return;
  if (buttons.held & kFast) step *= kFastStep;
  if (slider_->Step(step)) TakeScreenLevel();
}

void Config::TakeScreenLevel() {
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
  if (background_) background_->Draw();
  if (LayoutAnime::LayAniPackage* package = Package()) package->Draw();
  slider_->Draw();
  if (state_ == kKeyPage) keyboard_->Draw();
  if (dialog_) dialog_->Draw();
  black_.Draw(kBlackPriority, blackAlpha_);
}

void Config::PlaySe(const char* name) const { Sound::Specific::GetSe().Play(name, nullptr); }
