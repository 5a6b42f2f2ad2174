#include "common/source/module/flow/saveloadscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/kpititleplay.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/saveicon.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace SaveLoad {
namespace {

constexpr uint32_t kUp = 0x4;
constexpr uint32_t kDown = 0x10;
constexpr uint32_t kDecide = 0x80;
constexpr uint32_t kCancel = 0x100;
constexpr uint32_t kFirstPointerButton = 0x1;
constexpr uint32_t kSecondPointerButton = 0x2;
constexpr size_t kEmptyByte = 29;
constexpr size_t kMarkedByte = 28;

constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";
constexpr const char* kCursorSound = "sa00140.hqa";
constexpr const char* kRefusedSound = "sa00070.hqa";

// Messages.
constexpr int32_t kRowLabel = 103202;
constexpr int32_t kAutoTurnLabel = 103198;
constexpr int32_t kTurnLabel = 103199;
constexpr int32_t kEvenStageDetail = 103204;
constexpr int32_t kOddStageDetail = 103205;
constexpr int32_t kPlaceholder = 100922;
constexpr int32_t kNormalDetail = 103189;
constexpr int32_t kWarRecordLabel = 104170;
constexpr int32_t kLoadingText = 200900;
constexpr int32_t kSavingText = 200890;
constexpr int32_t kMenuMessages[] = {303820, 303810, 303821, 303811};
// The rows' labels: load data, save data, load map data, save map data.
constexpr int32_t kMenuLabels[] = {103180, 103181, 103182, 103183};
constexpr int32_t kTitleMessage = 303830;
constexpr float kMarqueeSpeed = 100.0f;

void PlaySe(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

LayoutAnime::LayAniPackage* ReadyPackage(const char* name) {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(name);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

void SetText(LayoutAnime::LayAniPackage* package, const char* layout, const char* node,
             const std::string& text) {
  if (LayoutAnime::LayoutNodeText* t = package->GetNodeText(layout, node))
    t->SetText(text.c_str(), false);
}

void SetSwitch(LayoutAnime::LayAniPackage* package, const char* layout, const char* node,
               int index) {
  if (LayoutAnime::LayoutNodeSwitch* s = package->GetNodeSwitch(layout, node))
    s->SetSwitchIndex(index, false);
}

void SetVisible(LayoutAnime::LayAniPackage* package, const char* layout, const char* node,
                bool visible) {
  if (LayoutAnime::LayoutNodeBase* n = package->GetNodeBase(layout, node))
    n->SetVisible(visible, false);
}

void SetButtonState(LayoutAnime::LayAniPackage* package, const char* layout, const char* node,
                    int16_t state) {
  if (LayoutAnime::LayoutNodeButton* b = package->GetNodeButton(layout, node))
    b->SetButtonState(state);
}

// The row cursor loops its own animation, whatever the screen's layout
// plays.
void LoopCursor(LayoutAnime::LayAniPackage* package) {
  if (LayoutAnime::LayAniPackage* cursor = package->FindSubPackage("cursor_anime")) {
    cursor->SetFollowsHost(false);
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
}

int StepOf(const Input::ButtonState* buttons) {
  if (buttons == nullptr) return 0;
  const bool up = (buttons->repeat & kUp) != 0;
  const bool down = (buttons->repeat & kDown) != 0;
  return up == down ? 0 : (up ? -1 : 1);
}

bool Pressed(const TaskUpdateParam& param, uint32_t mask) {
  return param.buttons != nullptr && (param.buttons->triggered & mask) != 0;
}

bool SecondPointer(const TaskUpdateParam& param) {
  return param.mouse != nullptr && (param.mouse->triggered & kSecondPointerButton) != 0;
}

std::string Replace(const char* text, const char* conversion, const std::string& value) {
  std::string out = text != nullptr ? text : "";
  const size_t at = out.find(conversion);
  if (at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

std::string FormatSaveTime(const uint8_t* record, bool japanese) {
  if (record == nullptr) return std::string();
  const int year = record[0] | record[1] << 8;
  char text[48];
  if (japanese) {
    std::snprintf(text, sizeof(text), "%4d/%02d/%02d %02d:%02d", year, record[2], record[3],
                  record[4], record[5]);
  } else {
    std::snprintf(text, sizeof(text), "%02d/%02d/%4d %02d:%02d", record[3], record[2], year,
                  record[4], record[5]);
  }
  return text;
}

std::string FormatMessageNumber(const char* text, int32_t value) {
  return Replace(text, "%d", std::to_string(value));
}

std::string FormatMessageText(const char* text, const char* value) {
  return Replace(text, "%s", value != nullptr ? value : "");
}

// ---- Overlay ---------------------------------------------------------------------

void SaveLoadDialog::Apply(float alpha) {
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kDialogPackage)) {
    if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kDialogPackage, "Root"))
      root->SetAlpha(std::clamp(alpha, 0.0f, 1.0f), false);
  }
}

void SaveLoadDialog::Update(float dt) {
  if (state_ == kNotSetUp) {
    LayoutAnime::LayAniPackage* package = ReadyPackage(kDialogPackage);
    if (package == nullptr) return;
    if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kDialogPackage, "Root")) {
      root->SetAlpha(0.0f, false);
      root->SetPriority(100000, false);
    }
    package->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
    state_ = kHidden;
    return;
  }
  elapsed_ += dt;
  if (state_ == kFadingIn) {
    Apply(elapsed_ / kFadeSeconds);
    if (elapsed_ >= kFadeSeconds) state_ = kShown;
  } else if (state_ == kFadingOut) {
    Apply(1.0f - elapsed_ / kFadeSeconds);
    if (elapsed_ >= kFadeSeconds) state_ = kHidden;
  }
}

void SaveLoadDialog::Open(bool loading) {
  if (state_ == kNotSetUp) Update(0.0f);
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kDialogPackage)) {
    SetSwitch(package, kDialogPackage, "IsDataLoad", loading ? 0 : 1);
    SetText(package, kDialogPackage, "Text",
            Database::GetMessageText(loading ? kLoadingText : kSavingText));
  }
  state_ = kFadingIn;
  elapsed_ = 0.0f;
}

void SaveLoadDialog::Close() {
  if (state_ == kFadingIn || state_ == kShown) {
    state_ = kFadingOut;
    elapsed_ = 0.0f;
  }
}

void SaveLoadDialog::Draw() {
  if (state_ <= kHidden) return;
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kDialogPackage)) package->Draw();
}

// ---- Slot list -------------------------------------------------------------------

SaveLoadList::SaveLoadList() {
  const char* format = Database::GetMessageText(kRowLabel);
  for (size_t i = 0; i < rowLabels_.size(); ++i)
    rowLabels_[i] = FormatMessageNumber(format, static_cast<int32_t>(i + 1));
}

SaveLoadList::~SaveLoadList() {
  task_.reset();
  ReleaseIcon();
  if (softResetTaken_) Game::SetSoftResetEnabled(true);
}

void SaveLoadList::ReleaseIcon() {
  if (capturedIcon_) SaveIcon::Release();
  capturedIcon_ = false;
}

int SaveLoadList::SlotOfRow(int row) const { return IsMapData() ? row + 1 : 0; }

const uint8_t* SaveLoadList::GetRecord(int slot) const {
  if (slot < 0 || slot >= kSlotCount || !hasRecord_[static_cast<size_t>(slot)]) return nullptr;
  return records_[static_cast<size_t>(slot)].data();
}

bool SaveLoadList::IsSlotEmpty(int slot) const {
  const uint8_t* record = GetRecord(slot);
  return record == nullptr || record[kEmptyByte] != 0 || record[kMarkedByte] != 0;
}

void SaveLoadList::SetUp(LayoutAnime::LayAniPackage* package) {
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kListPackage, "Root"))
    root->SetAlpha(0.0f, false);
  if (LayoutAnime::LayoutNodeLoop* labels = package->GetNodeLoop(kListPackage, "DataTextLoop")) {
    labels->SetItemCallback([this, package, labels](LayoutAnime::LayoutNodeFolder*) {
      const int row = labels->GetCurrentIndex();
      if (row >= 0 && row < static_cast<int>(rowLabels_.size()))
        SetText(package, kListPackage, "DataListNumText", rowLabels_[static_cast<size_t>(row)]);
    });
  }
  if (LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(kListPackage, "ListLoop")) {
    rows->SetItemCallback([this, package, rows](LayoutAnime::LayoutNodeFolder*) {
      FillRow(package, rows->GetCurrentIndex());
    });
    if (LayoutAnime::LayoutNodeButton* button =
            package->GetNodeButton(kListPackage, "ListButton")) {
      button->SetPressCallback([this, rows](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask != kFirstPointerButton || state_ != kWaiting) return;
        const int row = rows->GetCurrentIndex();
        if (row < 0 || row >= (IsMapData() ? kMapRows : 1)) return;
        cursorRow_ = row;
        selectedSlot_ = SlotOfRow(row);
        Refresh();
        PlaySe(kCursorSound);
      });
      button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointerButton) flags_ |= kDecideRequested;
      });
    }
  }
  if (LayoutAnime::LayoutNodeButton* ok = package->GetNodeButton(kListPackage, "OKButton")) {
    ok->SetAutoState(true);
    ok->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointerButton) flags_ |= kDecideRequested;
    });
  }
  // The close button: the "Button" of the embedded package's layout of the
  // same name (a lookup names its layout).
  if (LayoutAnime::LayAniPackage* close = package->FindSubPackage("Xmark_button")) {
    if (LayoutAnime::LayoutNodeButton* button = close->GetNodeButton("Xmark_button", "Button")) {
      button->SetAutoState(true);
      button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointerButton) flags_ |= kCancelRequested;
      });
    }
  }
  LoopCursor(package);
  state_ = kClosed;
}

void SaveLoadList::FillRow(LayoutAnime::LayAniPackage* package, int row) {
  if (row < 0 || row >= kMapRows) return;
  const int slot = SlotOfRow(row);
  if (LayoutAnime::LayoutNodeBase* offset = package->GetNodeBase(kListPackage, "LoopOffset"))
    offset->SetPositionX(row == 0 ? -32.0f : 0.0f, false);
  SetText(package, kListPackage, "ListTurnText", turnLabels_[static_cast<size_t>(slot)]);
  SetSwitch(package, kListPackage, "DataTextSwitch", !IsSlotEmpty(slot) ? 0 : (IsLoad() ? 1 : 2));
  SetButtonState(package, kListPackage, "ListButton",
                 row == cursorRow_ ? LayoutAnime::LayoutNodeButton::kFocused
                                   : LayoutAnime::LayoutNodeButton::kNormal);
}

void SaveLoadList::Open(bool mapData, bool loadMode, int32_t priority, bool skipInformation) {
  if (state_ == kSetUp) {
    if (LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage)) SetUp(package);
  }
  if (!softResetTaken_) {
    Game::SetSoftResetEnabled(false);
    softResetTaken_ = true;
  }
  flags_ = static_cast<uint8_t>((mapData ? kMapData : 0) | (loadMode ? kLoadMode : 0) |
                                (skipInformation ? kSkipInformation : 0));
  if (!mapData) cursorRow_ = 0;
  selectedSlot_ = SlotOfRow(cursorRow_);
  priority_ = priority;
  elapsed_ = 0.0f;
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage)) {
    if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kListPackage, "Root")) {
      root->SetPriority(priority, false);
      root->SetAlpha(0.0f, false);
    }
    SetSwitch(package, kListPackage, "IsMapData", mapData ? 0 : 1);
    SetSwitch(package, kListPackage, "QuickLoadSwitch", loadMode ? 0 : 1);
    SetSwitch(package, kListPackage, "IsLoadSwitch", loadMode ? 0 : 1);
    SetVisible(package, kListPackage, "IsVisibleTrialText", false);
    if (LayoutAnime::LayoutNodeBase* list =
            package->GetNodeBase(kListPackage, "AnimationListFolder")) {
      list->SetVisible(mapData, false);
      list->SetPositionX(-352.0f, false);
    }
    if (LayoutAnime::LayoutNodeBase* content =
            package->GetNodeBase(kListPackage, "AnimationContentFolder"))
      content->SetPositionX(1552.0f, false);
    if (LayoutAnime::LayoutNodeSprite* icon = package->GetNodeSprite(kListPackage, "SaveDataIcon"))
      icon->SetTexture(dav::TexturePtr(), 1.0f, false);
    SetVisible(package, kListPackage, "IsVisibleOK", !mapData);
  }
  // A map save's icon is the screen as it is before the list shows:
  // captured now, unless the owner captured it at its own save point.
  if (mapData && !loadMode && !capturedIcon_ && SaveIcon::Find() == nullptr) {
    SaveIcon::Get()->Capture();
    capturedIcon_ = true;
  }
  if (skipInformation) {
    state_ = kSkipToTask;
  } else {
    information_ = std::make_unique<LoadInformationHeader>();
    state_ = kReadingInformation;
  }
}

void SaveLoadList::TakeInformation() {
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const uint8_t* record = information_->GetHeader(slot);
    hasRecord_[static_cast<size_t>(slot)] = record != nullptr;
    if (record != nullptr)
      std::memcpy(records_[static_cast<size_t>(slot)].data(), record, records_[0].size());
  }
  for (int slot = 1; slot < kSlotCount; ++slot) {
    const uint8_t* record = GetRecord(slot);
    turnLabels_[static_cast<size_t>(slot)] = FormatMessageNumber(
        Database::GetMessageText(slot == 1 ? kAutoTurnLabel : kTurnLabel),
        record != nullptr && record[kEmptyByte] == 0 ? static_cast<int32_t>(Read32(record + 12))
                                                     : 1);
  }
  if (IsMapData()) {
    // The most recent save among the slots that can be chosen.
    int slot = IsLoad() ? 1 : 2;
    for (int later = slot + 1; later < kSlotCount; ++later) {
      if (!IsSlotEmpty(later) &&
          (IsSlotEmpty(slot) || IsSaveInfoOlder(GetRecord(slot), GetRecord(later))))
        slot = later;
    }
    selectedSlot_ = slot;
    cursorRow_ = slot - 1;
  }
}

void SaveLoadList::Refresh() {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage);
  if (package == nullptr) return;
  const char* layout = kListPackage;
  SetSwitch(package, layout, "IsAutoData", IsMapData() && cursorRow_ == 0 ? 0 : 1);
  if (IsMapData() && cursorRow_ >= 1)
    SetText(package, layout, "DataNumText", rowLabels_[static_cast<size_t>(cursorRow_ - 1)]);
  const bool empty = IsSlotEmpty(selectedSlot_);
  SetSwitch(package, layout, "IsNoData", empty ? 0 : 1);
  if (!empty) {
    const uint8_t* record = GetRecord(selectedSlot_);
    SetText(package, layout, "TimeText",
            FormatSaveTime(record, Language::GetLanguage() == Language::kJapanese));
    std::string detail;
    if (IsMapData()) {
      const int32_t saved = static_cast<int32_t>(Read32(record + 8));
      const Database::Stage stage = Database::FindStage(saved / 10 * 10, false);
      detail = stage ? FormatMessageText(Database::GetMessageText(saved % 2 == 0 ? kEvenStageDetail
                                                                                 : kOddStageDetail),
                                         stage.GetTitle())
                     : std::string(Database::GetMessageText(kPlaceholder));
    } else {
      detail = Database::GetMessageText(kNormalDetail);
    }
    SetText(package, layout, "DetailText", detail);
    char total[32];
    std::snprintf(total, sizeof(total), "%4d:%02d:%02d", record[20] | record[21] << 8, record[22],
                  record[23]);
    SetText(package, layout, "TotalTimeText", total);
    SetText(package, layout, "TotalTurnText",
            FormatMessageNumber(Database::GetMessageText(kWarRecordLabel),
                                static_cast<int32_t>(Read32(record + 16))));
  }
  const dav::TexturePtr icon =
      information_ != nullptr && !empty ? information_->GetIcon(selectedSlot_) : nullptr;
  SetSwitch(package, layout, "IsVisibleIcon", icon == nullptr ? 1 : 0);
  if (LayoutAnime::LayoutNodeSprite* sprite = package->GetNodeSprite(layout, "SaveDataIcon"))
    sprite->SetTexture(icon, 1.0f, false);
  if (LayoutAnime::LayoutNodeButton* ok = package->GetNodeButton(layout, "OKButton")) {
    const bool usable = !IsLoad() || !empty;
    ok->SetButtonEnabled(usable);
  }
}

void SaveLoadList::ApplyFade(float alpha) {
  alpha = std::clamp(alpha, 0.0f, 1.0f);
  LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage);
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kListPackage, "Root"))
    root->SetAlpha(alpha, false);
  if (LayoutAnime::LayoutNodeBase* list = package->GetNodeBase(kListPackage, "AnimationListFolder"))
    list->SetPositionX(148.0f - (1.0f - alpha) * 500.0f, false);
  if (LayoutAnime::LayoutNodeBase* content =
          package->GetNodeBase(kListPackage, "AnimationContentFolder"))
    content->SetPositionX(1052.0f + (1.0f - alpha) * 500.0f, false);
}

void SaveLoadList::StartTask() {
  if (IsLoad()) {
    task_ = std::make_unique<MainDataLoad>(selectedSlot_);
  } else {
    Kpi::SendTitlePlay(0);
    task_ = std::make_unique<MainDataSave>(selectedSlot_);
  }
  overlay_.Open(IsLoad());
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage)) package->StopAnime(nullptr);
  state_ = kTaskRunning;
}

void SaveLoadList::Decide() {
  flags_ &= static_cast<uint8_t>(~kDecideRequested);
  const bool empty = IsSlotEmpty(selectedSlot_);
  if (IsLoad()) {
    if (empty) {
      PlaySe(kRefusedSound);
      return;
    }
  } else {
    if (IsMapData() && cursorRow_ == 0) {  // the auto data is never saved into here
      PlaySe(kRefusedSound);
      return;
    }
    if (!empty) {
      dialog_ = std::make_unique<CommonLayout::CommonDialog>(
          kDialogPriority, "d00970", 1, kDecide, 2, kCancel,
          CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
          true, true);
      state_ = kOverwriteQuestion;
      PlaySe(kDecideSound);
      return;
    }
  }
  StartTask();
  PlaySe(kDecideSound);
}

void SaveLoadList::HandleInput(const TaskUpdateParam& param) {
  const int rows = IsMapData() ? kMapRows : 1;
  const int step = StepOf(param.buttons);
  if (step != 0) {
    cursorRow_ = (cursorRow_ + rows + step) % rows;
    const int slot = SlotOfRow(cursorRow_);
    if (slot != selectedSlot_) {
      selectedSlot_ = slot;
      Refresh();
      PlaySe(kCursorSound);
    }
  }
  if (Pressed(param, kDecide) || (flags_ & kDecideRequested)) {
    Decide();
  } else if (Pressed(param, kCancel) || SecondPointer(param) || (flags_ & kCancelRequested)) {
    flags_ &= static_cast<uint8_t>(~kCancelRequested);
    PlaySe(kCancelSound);
    state_ = kFadingOut;
    elapsed_ = 0.0f;
  }
}

void SaveLoadList::Update(const TaskUpdateParam& param) {
  const float dt = param.deltaTime;
  if (state_ == kSetUp) {
    if (LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage)) SetUp(package);
    return;
  }
  overlay_.Update(dt);
  switch (state_) {
    case kReadingInformation:
      information_->Update(param);
      if (information_->IsFinished()) {
        TakeInformation();
        Refresh();
        state_ = kFadingIn;
        elapsed_ = 0.0f;
      }
      break;
    case kFadingIn:
      elapsed_ += dt;
      ApplyFade(elapsed_ / kFadeSeconds);
      if (elapsed_ >= kFadeSeconds) state_ = kWaiting;
      break;
    case kWaiting:
      HandleInput(param);
      break;
    case kOverwriteQuestion: {
      const int8_t answer = dialog_ != nullptr ? dialog_->Update(param) : 2;
      if (answer == 1) {
        dialog_.reset();
        StartTask();
      } else if (answer != 0) {
        dialog_.reset();
        if (LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage))
          package->StartAnime(0, nullptr, 1.0f, false);
        state_ = kWaiting;
      }
      break;
    }
    case kSkipToTask:
      StartTask();
      break;
    case kTaskRunning:
      task_->Update(param);
      if (task_->IsFinished()) {
        const bool succeeded = task_->IsSucceeded();
        flags_ =
            static_cast<uint8_t>(succeeded ? flags_ | kLoadSucceeded : flags_ & ~kLoadSucceeded);
        if (succeeded && !IsLoad()) Kpi::SendTitlePlay(1);
        task_.reset();
        overlay_.Close();
        if (LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage))
          package->StartAnime(0, nullptr, 1.0f, false);
        if (flags_ & kSkipInformation) {
          CloseList();
        } else {
          state_ = kFadingOut;
          elapsed_ = 0.0f;
        }
      }
      break;
    case kFadingOut:
      elapsed_ += dt;
      ApplyFade(1.0f - elapsed_ / kFadeSeconds);
      if (elapsed_ >= kFadeSeconds) CloseList();
      break;
    default:
      break;
  }
}

void SaveLoadList::CloseList() {
  state_ = kClosed;
  ReleaseIcon();
  if (softResetTaken_) Game::SetSoftResetEnabled(true);
  softResetTaken_ = false;
}

void SaveLoadList::Draw() {
  if (state_ >= kFadingIn) {
    if (LayoutAnime::LayAniPackage* package = ReadyPackage(kListPackage)) package->Draw();
  }
  if (dialog_ != nullptr) dialog_->Draw();
  overlay_.Draw();
  if (task_ != nullptr) task_->Draw();
}

// ---- Menu ------------------------------------------------------------------------

SaveLoadLayout::SaveLoadLayout(bool mapData, int32_t directMode, bool savingAllowed)
    : mapData_(mapData), directMode_(directMode) {
  if (mapData) {
    disabled_[0] = 1;
    disabled_[1] = savingAllowed ? -1 : 3;
    rowCount_ = 4;
  } else {
    disabled_[0] = 3;
    disabled_[1] = savingAllowed ? -1 : 1;
    rowCount_ = 5;
  }
  if (directMode == 0)
    background_ = std::make_unique<CommonLayout::TopBGAnime>(kBackgroundPriority);
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  for (const char* path : {kMenuPackagePath, kListPackagePath, kDialogPackagePath})
    manager.AddLayoutFile(path);
}

SaveLoadLayout::~SaveLoadLayout() {
  dialog_.reset();
  marquee_.reset();
  background_.reset();
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  for (const char* name : {kMenuPackage, kListPackage, kDialogPackage})
    manager.RemoveLayout(name, false);
}

void SaveLoadLayout::ApplyAlpha(float alpha) {
  if (background_ != nullptr) background_->SetAlpha(std::clamp(alpha, 0.0f, 1.0f));
  if (LayoutAnime::LayAniPackage* package = ReadyPackage(kMenuPackage)) {
    if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kMenuPackage, "Root"))
      root->SetAlpha(std::clamp(alpha, 0.0f, 1.0f), false);
  }
}

void SaveLoadLayout::ShowMessage() {
  LayoutAnime::LayAniPackage* package = ReadyPackage(kMenuPackage);
  if (package == nullptr) return;
  const int32_t id = cursor_ >= 0 && cursor_ < 4 ? kMenuMessages[cursor_] : kTitleMessage;
  SetText(package, kMenuPackage, "MessageText", Database::GetMessageText(id));
  if (marquee_ != nullptr) {
    marquee_->Setup(0.0f);
    marquee_->Reset();
  }
}

void SaveLoadLayout::SetUp(LayoutAnime::LayAniPackage* package) {
  const char* layout = kMenuPackage;
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(layout, "Root")) {
    root->SetPriority(priority, false);
    root->SetAlpha(0.0f, false);
  }
  SetVisible(package, layout, "IsVisibleMenu", directMode_ == 0);
  if (LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop(layout, "MenuLoop")) {
    rows->SetLoopCount(4, false);
    rows->SetItemCallback([this, package, rows](LayoutAnime::LayoutNodeFolder*) {
      const int row = rows->GetCurrentIndex();
      if (LayoutAnime::LayoutNodeBase* offset = package->GetNodeBase(kMenuPackage, "MenuOffset"))
        offset->SetPositionX(row > 1 ? 48.0f : 0.0f, false);
      const bool selected = row == cursor_;
      SetButtonState(package, kMenuPackage, "MenuButton",
                     IsRowDisabled(row) ? (selected ? 3 : 1) : (selected ? 2 : 0));
      // The rows share one label node.
      if (LayoutAnime::LayoutNodeText* label = package->GetNodeText(kMenuPackage, "MenuText")) {
        if (row >= 0 && row < static_cast<int>(std::size(kMenuLabels)))
          label->SetStringId(kMenuLabels[row], false);
      }
    });
    if (LayoutAnime::LayoutNodeButton* button = package->GetNodeButton(layout, "MenuButton")) {
      button->SetPressCallback([this, rows](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask != kFirstPointerButton) return;
        cursor_ = rows->GetCurrentIndex();
        ShowMessage();
        PlaySe(kCursorSound);
      });
      button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointerButton && state_ == kWaiting) decide_ = true;
      });
    }
  }
  SetVisible(package, layout, "TitleLoop", !mapData_);
  if (LayoutAnime::LayoutNodeLoop* titleRow = package->GetNodeLoop(layout, "TitleLoop")) {
    titleRow->SetItemCallback([this, package](LayoutAnime::LayoutNodeFolder*) {
      SetButtonState(package, kMenuPackage, "TitleButton", cursor_ == kTitleRow ? 2 : 0);
    });
  }
  if (LayoutAnime::LayoutNodeButton* title = package->GetNodeButton(layout, "TitleButton")) {
    title->SetButtonState(cursor_ == kTitleRow ? 2 : 0);
    title->SetPressCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != kFirstPointerButton) return;
      cursor_ = kTitleRow;
      ShowMessage();
      PlaySe(kCursorSound);
    });
    title->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointerButton && state_ == kWaiting) decide_ = true;
    });
  }
  SetVisible(package, layout, "TrialLoop", false);
  SetText(package, layout, "CapitalText",
          Language::ToFullWidthNumber(Briefing::GetCapital(), 0, false, false));
  const bool information = SystemBuffer::GetConfigParameter().Get(
                               SystemBuffer::ConfigParameter::kHideInformationLine) == 0 &&
                           !skip;
  SetVisible(package, layout, "IsVisibleInformationMessage", information);
  if (information) {
    marquee_ = std::make_unique<CommonLayout::ScrollScriptStringLoop>(
        package->GetNodeText(layout, "MessageText"), kMarqueeSpeed, false);
  }
  LoopCursor(package);
  if (LayoutAnime::LayAniPackage* close = package->FindSubPackage("return_button")) {
    if (LayoutAnime::LayoutNodeButton* button = close->GetNodeButton("return_button", "Button")) {
      button->SetAutoState(true);
      button->SetReleaseCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
        if (mask == kFirstPointerButton) cancel_ = true;
      });
    }
  }
  if (directMode_ == 1 || directMode_ == 2) {
    const bool load = directMode_ == 1;
    list_.Open(mapData_, load, priority + 1000, skip);
    cursor_ = (mapData_ ? 2 : 0) + (load ? 0 : 1);
    state_ = kListOpen;
  } else {
    state_ = kFadingIn;
    elapsed_ = 0.0f;
  }
  ShowMessage();
}

void SaveLoadLayout::HandleInput(const TaskUpdateParam& param) {
  const int step = StepOf(param.buttons);
  if (step != 0) {
    cursor_ = (cursor_ + rowCount_ + step) % rowCount_;
    ShowMessage();
    PlaySe(kCursorSound);
  }
  if (Pressed(param, kDecide) || decide_) {
    decide_ = false;
    if (cursor_ == kTitleRow) {
      dialog_ = std::make_unique<CommonLayout::CommonDialog>(
          SaveLoadList::kDialogPriority, "d00140", 1, kDecide, 2, kCancel,
          CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
          true, true);
      state_ = kTitleQuestion;
      PlaySe(kDecideSound);
    } else if (IsRowDisabled(cursor_)) {
      PlaySe(kRefusedSound);
    } else {
      list_.Open(cursor_ > 1, cursor_ % 2 == 0, priority + 1000, false);
      if (LayoutAnime::LayAniPackage* package = ReadyPackage(kMenuPackage))
        SetVisible(package, kMenuPackage, "return", false);
      state_ = kListOpen;
      PlaySe(kDecideSound);
    }
  } else if (Pressed(param, kCancel) || SecondPointer(param) || cancel_) {
    cancel_ = false;
    PlaySe(kCancelSound);
    state_ = kFadingOut;
    elapsed_ = 0.0f;
  }
}

void SaveLoadLayout::Update(const TaskUpdateParam& param) {
  const float dt = param.deltaTime;
  if (marquee_ != nullptr) marquee_->Update(dt);
  if (background_ != nullptr && state_ != kSetUp) background_->Update();
  switch (state_) {
    case kSetUp: {
      // A package that can never load closes the screen: its owner goes on.
      for (const char* name : {kMenuPackage, kListPackage, kDialogPackage}) {
        if (LayoutAnime::GetGlobalManager().IsPackageUnavailable(name)) {
          native::Log("[SaveLoad::SaveLoadLayout] the layout \"%s\" cannot load: closed\n", name);
          state_ = kFinished;
          return;
        }
      }
      LayoutAnime::LayAniPackage* menu = ReadyPackage(kMenuPackage);
      if (menu == nullptr || ReadyPackage(kListPackage) == nullptr ||
          ReadyPackage(kDialogPackage) == nullptr)
        break;
      list_.Update(param);  // the list's own set-up
      SetUp(menu);
      break;
    }
    case kFadingIn:
      elapsed_ += dt;
      ApplyAlpha(elapsed_ / kFadeSeconds);
      if (elapsed_ >= kFadeSeconds) state_ = kWaiting;
      break;
    case kWaiting:
      HandleInput(param);
      break;
    case kTitleQuestion: {
      const int8_t answer = dialog_ != nullptr ? dialog_->Update(param) : 2;
      if (answer == 1) {
        dialog_.reset();
        Scene::SetSceneResultCode(Scene::kResultTitle);
        Kpi::SendTitlePlay(0);
        state_ = kFadingOut;
        elapsed_ = 0.0f;
      } else if (answer != 0) {
        dialog_.reset();
        state_ = kWaiting;
      }
      break;
    }
    case kListOpen:
      list_.Update(param);
      if (list_.GetState() == SaveLoadList::kClosed) {
        if (directMode_ != 0) {
          state_ = kFinished;
        } else if (list_.IsLoadSucceeded() && cursor_ % 2 == 0) {
          state_ = kFadingOut;
          elapsed_ = 0.0f;
        } else {
          if (LayoutAnime::LayAniPackage* package = ReadyPackage(kMenuPackage))
            SetVisible(package, kMenuPackage, "return", true);
          state_ = kWaiting;
        }
      }
      break;
    case kFadingOut:
      elapsed_ += dt;
      ApplyAlpha(1.0f - elapsed_ / kFadeSeconds);
      cover_ = std::clamp(elapsed_ / kFadeSeconds, 0.0f, 1.0f);
      if (elapsed_ >= kFadeSeconds) {
        state_ = kUncovering;
        elapsed_ = 0.0f;
      }
      break;
    case kUncovering:
      elapsed_ += dt;
      cover_ = std::clamp(1.0f - elapsed_ / kFadeSeconds, 0.0f, 1.0f);
      if (elapsed_ >= kFadeSeconds) state_ = kFinished;
      break;
    default:
      break;
  }
}

void SaveLoadLayout::Draw() {
  if (state_ != kSetUp && state_ != kFinished) {
    if (LayoutAnime::LayAniPackage* package = ReadyPackage(kMenuPackage)) package->Draw();
  }
  if (state_ == kListOpen) list_.Draw();
  if (dialog_ != nullptr) dialog_->Draw();
  if (background_ != nullptr && state_ != kSetUp && state_ != kFinished) background_->Draw();
  DrawCover();
}

void SaveLoadLayout::DrawCover() { coverRect_.Draw(kCoverPriority, cover_); }

}  // namespace SaveLoad
