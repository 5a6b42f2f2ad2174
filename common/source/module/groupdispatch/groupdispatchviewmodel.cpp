#include "common/source/module/groupdispatch/groupdispatchviewmodel.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/lereader.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/groupdispatch/capturelist.h"
#include "common/source/module/groupdispatch/chipservice.h"
#include "common/source/module/groupdispatch/cursorstep.h"
#include "common/source/module/groupdispatch/dialogservice.h"
#include "common/source/module/groupdispatch/dispatchmodel.h"
#include "common/source/module/groupdispatch/dispatchrecord.h"
#include "common/source/module/groupdispatch/dispatchreport.h"
#include "common/source/module/groupdispatch/dispatchrules.h"
#include "common/source/module/groupdispatch/groupdispatchdialog.h"
#include "common/source/module/groupdispatch/layouthelpers.h"
#include "common/source/module/groupdispatch/observers.h"
#include "common/source/module/groupdispatch/resultform.h"
#include "common/source/module/groupdispatch/savedataservice.h"
#include "common/source/module/groupdispatch/scrollitems.h"
#include "common/source/module/groupdispatch/settingforms.h"
#include "common/source/module/groupdispatch/whatsnewform.h"
#include "common/source/module/telemetry/kpisendpoints.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/network/statsandachievements.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/drawer/primitivedrawers.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace GroupDispatch {
namespace {

constexpr const char* kDecide = "sa00010.hqa";
constexpr const char* kBack = "sa00040.hqa";
constexpr const char* kRefused = "sa00070.hqa";
constexpr const char* kPage = "sa00080.hqa";
constexpr const char* kMove = "sa00140.hqa";
constexpr uint32_t kRecallButton = Input::kReset;  // 0x8000
// The success rate while no group is chosen.
constexpr std::string_view kNoRate = "－－％";
constexpr int32_t kDialogPriority = 20000;
constexpr int32_t kSavePriority = 31000;
constexpr int32_t kHelpPriority = 30000;
constexpr int32_t kCutInPriority = 29900;

void PlaySound(const char* name) { Sound::Specific::GetSe().Play(name, nullptr); }

const char* Layout(int32_t id) { return GroupDispatchViewModel::kLayoutNames[id]; }

}  // namespace

GroupDispatchViewModel::GroupDispatchViewModel(std::optional<int32_t> startGroup)
    : model_(std::make_shared<GroupDispatchModel>(startGroup)),
      dialogs_(std::make_shared<SystemDialogService>()),
      confirm_(std::make_shared<GroupDispatchConfirmDialog>()),
      caution_(std::make_shared<GroupDispatchCautionDialog>()),
      reconnect_(std::make_shared<GroupDispatchCautionDialog>()),
      itemDialog_(std::make_shared<GroupDispatchItemDialog>()),
      groupSetting_(std::make_unique<GroupDispatchGroupSettingForm>()),
      itemSetting_(std::make_unique<GroupDispatchItemSettingForm>()),
      save_(std::make_unique<SaveDataService>()),
      help_(std::make_unique<CommonLayout::InformationMessage>()),
      topBackground_(std::make_unique<CommonLayout::TopBGAnime>(0)),
      missionItem_(std::make_unique<MissionItem>()),
      groupItem_(std::make_unique<GroupSettingItem>()),
      situationItem_(std::make_unique<SituationItem>()),
      coverRect_(std::make_unique<dav::RectDrawer>()),
      resultForm_(std::make_unique<GroupDispatchResultForm>()),
      whatsNew_(std::make_unique<GroupDispatchWhatsNewForm>()) {
  LayoutAnime::GetGlobalManager().AddLayoutFile(kPackagePath, 1, nullptr, true);
  help_->SetPriority(kHelpPriority);
  help_->SetMessageId(CommonLayout::InformationMessage::kClear);
  confirm_->SetPriority(kDialogPriority);
  caution_->SetPriority(kDialogPriority);
  reconnect_->SetPriority(kDialogPriority);
  // The cover starts black; the panels start hidden.
  screenFade_.SetValue(1.0f);
}

GroupDispatchViewModel::~GroupDispatchViewModel() {
  // What points into the package goes before it.
  captureList_.reset();
  nameText_.reset();
  missionItem_->Attach(nullptr);
  groupItem_->Attach(nullptr);
  situationItem_->Attach(nullptr);
  LayoutAnime::GetGlobalManager().RemoveLayout(kPackageName, false);
}

void GroupDispatchViewModel::Start() {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  savedCrossfade_ = bgm.IsCrossfade();
  savedCrossfadeTime_ = bgm.CrossfadeTime();
  savedMusic_ = bgm.CurrentTrack();
  bgm.SetCrossfade(true, kCrossfadeSeconds);
  dialogs_->Initialize();
}

void GroupDispatchViewModel::End() {
  dialogs_->Finalize();
  save_->Stop();
  Sound::Specific::GetBgm().SetCrossfade(savedCrossfade_, savedCrossfadeTime_);
}

bool GroupDispatchViewModel::TakeEditRequest() {
  const bool request = editRequest_;
  editRequest_ = false;
  return request;
}

void GroupDispatchViewModel::RefreshAfterEdit() {
  ShowHelp(-1);
  topBackground_->SetVisible(true);
  model_->NotifyGroupChanged();
  groupItem_->SetGroup(model_->GetGroup(), true);
  groupSetting_->RefreshGroup();
  screenFade_.StartFadeOut();
  EnterState(state_);
  busy_ = true;
  PostStep([this](std::optional<bool>) {
    groupItem_->SetGroup(model_->GetGroup(), true);
    groupSetting_->RefreshGroup();
    organisePending_ = false;
  });
}

LayoutAnime::LayAniPackage* GroupDispatchViewModel::GetPackage() const {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
  return package != nullptr && package->IsReady() ? package : nullptr;
}

LayoutAnime::LayAniObject* GroupDispatchViewModel::GetLayout(int32_t id) {
  if (id < 0 || id >= 5) return nullptr;
  if (layouts_[id] != nullptr) return layouts_[id];
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return nullptr;
  layouts_[id] = package->FindLayout(Layout(id));
  return layouts_[id];
}

// ---- States and queues -----------------------------------------------------------

void GroupDispatchViewModel::SetState(int32_t state) {
  previousState_ = state_;
  state_ = state;
  pendingState_.reset();
  statePending_ = false;
  EnterState(state);
}

void GroupDispatchViewModel::RequestState(int32_t state) {
  statePending_ = true;
  pendingState_ = state;
  ShowHelp(-1);
}

void GroupDispatchViewModel::ApplyPendingState() {
  previousState_ = state_;
  state_ = pendingState_.value_or(state_);
  pendingState_.reset();
  statePending_ = false;
  EnterState(state_);
}

void GroupDispatchViewModel::EnterState(int32_t state) {
  switch (state) {
    case kMissionList:
      ShowHelp(kHelpMissionList);
      break;
    case kDispatchSetting:
      ShowHelp(kHelpSetting[std::clamp(settingCursor_, 0, 2)]);
      break;
    case kSituationList:
      ShowHelp(kHelpSituation);
      break;
    case kReturnReport:
      ShowHelp(kHelpReturnReport);
      break;
    case kCaptureList:
      ShowHelp(kHelpCaptureList);
      break;
    default:
      ShowHelp(-1);
      break;
  }
}

void GroupDispatchViewModel::ShowHelp(int32_t id) {
  helpId_ = id;
  help_->SetMessageId(id >= 0 ? id : CommonLayout::InformationMessage::kClear);
}

void GroupDispatchViewModel::PostStep(Step step, std::optional<bool> argument) {
  steps_.push_back({std::move(step), argument});
}

void GroupDispatchViewModel::PostAction(std::function<void()> action) {
  actions_.push_back(std::move(action));
}

void GroupDispatchViewModel::ReverseSteps() { std::reverse(steps_.begin(), steps_.end()); }

// ---- Animations and fades ----------------------------------------------------------

void GroupDispatchViewModel::PlayAnime(int32_t layout, int32_t animation, bool reverse) {
  busy_ = true;
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  package->SetAnime(animation, Layout(layout), 0.0f, true, false, 1.0f, reverse);
}

void GroupDispatchViewModel::SetAnimeFrame(int32_t layout, int32_t animation, bool atEnd) {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  package->SetAnime(animation, Layout(layout), atEnd ? 1.0e6f : 0.0f, false, false, 1.0f, false);
}

void GroupDispatchViewModel::ShowLayout(int32_t layout, bool visible) {
  if (LayoutAnime::LayAniPackage* package = GetPackage())
    package->SetVisible(visible, Layout(layout));
}

bool GroupDispatchViewModel::IsLayoutPlaying(int32_t layout) const {
  LayoutAnime::LayAniPackage* package = GetPackage();
  return package != nullptr && package->IsAnimePlaying(Layout(layout));
}

void GroupDispatchViewModel::FadeScreen(bool toBlack) {
  busy_ = true;
  if (toBlack) {
    screenFade_.StartFadeIn();
  } else {
    screenFade_.StartFadeOut();
  }
}

void GroupDispatchViewModel::FadePanels(bool in) {
  busy_ = true;
  for (Design::Fader* fader : {&mainFade_, &headerFade_}) {
    if (in) {
      fader->StartFadeIn();
    } else {
      fader->StartFadeOut();
    }
  }
}

void GroupDispatchViewModel::UpdateBusy(float dt) {
  screenFade_.Update(dt);
  mainFade_.Update(dt);
  headerFade_.Update(dt);
  if (screenFade_.IsIdle() && mainFade_.IsIdle() && headerFade_.IsIdle() &&
      !IsLayoutPlaying(kTop) && !IsLayoutPlaying(kSituation) && save_->GetState() == 0 &&
      !IsLayoutPlaying(kStart) && !IsLayoutPlaying(kReturned))
    busy_ = false;
}

// ---- Update ------------------------------------------------------------------------

bool GroupDispatchViewModel::UpdateStartup() {
  if (initialised_) return false;
  if (state_ == kCreated) {
    SetState(kInitialising);
    return true;
  }
  GetItemObserver().Refresh();
  initialised_ = true;
  dialogs_->Register("confirm", confirm_);
  dialogs_->Register("caution", caution_);
  dialogs_->Register("reconnect", reconnect_);
  dialogs_->Register("item", itemDialog_);
  save_->SetDialogService(dialogs_);
  save_->SetLayoutPriority(kSavePriority);
  SetState(kOpening);
  return true;
}

bool GroupDispatchViewModel::UpdateLoading(float dt) {
  if (bound_) return false;
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kPackageName);
  if (package == nullptr || package->IsFailed()) {
    // Nothing of the scene can show without its package: it leaves at once
    // instead of waiting on a black screen.
    native::Log("## GroupDispatch::GroupDispatchViewModel::Update - %s could not be loaded\n",
                kPackagePath);
    loadFailed_ = true;
    SetState(kLeft);
    return true;
  }
  const bool dialogsLoading = dialogs_->UpdateLoading(dt);
  const bool saveLoading = save_->UpdateLoading(dt);
  const bool formLoading = resultForm_->UpdateLoading(dt);
  const bool newsLoading = whatsNew_->UpdateLoading(dt);
  const bool itemsLoading = itemSetting_->UpdateLoading(dt);
  const bool groupsLoading = groupSetting_->UpdateLoading(dt);
  if (!package->IsReady() || dialogsLoading || saveLoading || formLoading || newsLoading ||
      itemsLoading || groupsLoading || !GetChipService().IsReady())
    return true;
  Bind();
  bound_ = true;
  return false;
}

void GroupDispatchViewModel::Bind() {
  LayoutAnime::LayAniPackage* package = GetPackage();
  package->SetInputEnable(true, true, Layout(kTop));
  for (int32_t id = 0; id < 5; ++id) {
    package->SetVisible(id != kStart && id != kReturned, Layout(id));
    // Nothing plays until a step asks for it.
    package->SetAnime(0, Layout(id), 0.0f, false, false, 1.0f, false);
  }
  SetAnimeFrame(kTop, 1, false);
  if (auto* loop = package->GetNodeLoop(Layout(kTop), "mission_list")) {
    loop->SetLoopCount(kMissionRows, true);
    // A row past the list's end hides its contents, not the loop: the loop
    // is drawn only while it is visible, so hiding it from one repetition
    // would keep every row of the list from being drawn again.
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int row = node->AsLoop()->GetCurrentIndex();
      const int index = topRow_ + row;
      const bool present =
          index >= 0 && index < static_cast<int>(missions_.size()) && mainFade_.GetValue() > 0.0f;
      if (present) {
        missionItem_->SetMission(missions_[static_cast<size_t>(index)].first,
                                 missions_[static_cast<size_t>(index)].second,
                                 index == selectedIndex_);
      }
      if (LayoutAnime::LayAniPackage* p = GetPackage()) {
        if (auto* item = p->GetNodeBase(Layout(kTop), "mission_item"))
          item->SetVisible(present, false);
        if (auto* cursor = p->GetNodeBase(Layout(kTop), "mission_item_cursor"))
          cursor->SetVisible(present && index == selectedIndex_, false);
      }
    });
  }
  missionItem_->Attach(package->GetNodeExternal(Layout(kTop), "mission_item"));
  // One row button serves every repetition of the list: its callbacks run
  // while the loop draws a row, so the loop's current index names the row.
  if (LayoutAnime::LayoutNodeButton* row = missionItem_->GetButton()) {
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(Layout(kTop), "mission_list");
    auto rowIndex = [this, loop]() -> int32_t {
      if (loop == nullptr) return -1;
      const int32_t index = topRow_ + loop->GetCurrentIndex();
      return index >= 0 && index < static_cast<int32_t>(missions_.size()) ? index : -1;
    };
    row->SetCursorEnterCallback([this, rowIndex](LayoutAnime::LayoutNodeButton*) {
      if (!IsInteractive() || state_ != kMissionList) return;
      const int32_t index = rowIndex();
      if (index < 0 || index == selectedIndex_) return;
      SelectMission(index);
      PlaySound(kMove);
    });
    row->SetClickCallback([this, rowIndex](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask != Input::kFirstPointer || !IsInteractive() || state_ != kMissionList) return;
      const int32_t index = rowIndex();
      if (index < 0) return;
      if (index != selectedIndex_) SelectMission(index);
      ChooseMission();
    });
  }
  groupItem_->Attach(package->GetNodeExternal(Layout(kTop), "group_item"));
  situationItem_->Attach(package->GetNodeExternal(Layout(kSituation), "situation_item"));
  if (auto* loop = package->GetNodeLoop(Layout(kSituation), "list_loop")) {
    loop->SetLoopCount(kSituationRows, true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int row = node->AsLoop()->GetCurrentIndex();
      const bool present = row >= 0 && row < static_cast<int>(situationRows_.size()) &&
                           situationRows_[static_cast<size_t>(row)].has_value();
      situationItem_->SetGroup(present ? situationRows_[static_cast<size_t>(row)] : std::nullopt);
      if (LayoutAnime::LayAniPackage* p = GetPackage()) {
        // A row without a dispatched group shows nothing but the cursor
        // (its name masks alone would read as empty plates).
        if (auto* item = p->GetNodeBase(Layout(kSituation), "situation_item"))
          item->SetVisible(present, false);
        if (auto* cursor = p->GetNodeBase(Layout(kSituation), "cursor"))
          cursor->SetVisible(row == situationCursor_, false);
        // Its recall and item use only beside a group; the item use
        // looks enabled only while the group is still out and the time
        // is known, and both show the cursor's row.
        if (auto* command = p->GetNodeBase(Layout(kSituation), "command_01"))
          command->SetVisible(present, false);
        if (auto* command = p->GetNodeBase(Layout(kSituation), "command_02"))
          command->SetVisible(present, false);
        const bool usable =
            present &&
            GetStateObserver().GetState(*situationRows_[static_cast<size_t>(row)]) == kOut &&
            GetStateObserver().GetNow().has_value();
        SetButtonState(
            p->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(Layout(kSituation), "abort_button"),
            row == situationCursor_, true);
        SetButtonState(p->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(Layout(kSituation),
                                                                         "use_item_button"),
                       row == situationCursor_, usable);
      }
    });
  }
  for (int32_t id : {kStart, kReturned}) {
    if (auto* root = package->GetNodeBase(Layout(id), "Root"))
      root->SetPriority(kCutInPriority, false);
  }
  if (auto* text = package->GetNodeText(Layout(kTop), "mission_detail01_name_text"))
    nameText_ = std::make_unique<CommonLayout::ScrollText>(text, 100.0f, false);
  // Pointer input: the header's return button, the detail toggle and the
  // dispatch setting's buttons; the situation screen's return report.
  // A button with a cursor place also takes the cursor when pointed at.
  auto bind = [package](int32_t layout, const char* name, std::function<void()> action,
                        std::function<void()> pointed = {}) {
    auto* button = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(Layout(layout), name);
    if (button == nullptr) return;
    button->SetAutoState(true);
    button->SetClickCallback(
        [action = std::move(action)](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
          if (mask == Input::kFirstPointer) action();
        });
    if (pointed) {
      button->SetCursorEnterCallback(
          [pointed = std::move(pointed)](LayoutAnime::LayoutNodeButton*) { pointed(); });
    }
  };
  // The dispatch setting's three places, by pointer: pointing moves the
  // cursor there, a click decides there as the decide key does.
  auto pointSetting = [this](int32_t cursor) {
    if (IsInteractive() && state_ == kDispatchSetting) MoveSettingCursor(cursor);
  };
  auto decideSetting = [this](int32_t cursor) {
    if (!IsInteractive() || state_ != kDispatchSetting) return;
    MoveSettingCursor(cursor);
    DecideSetting();
  };
  if (LayoutAnime::LayoutNodeButton* group = groupItem_->GetGroupButton()) {
    group->SetAutoState(true);
    group->SetCursorEnterCallback(
        [pointSetting](LayoutAnime::LayoutNodeButton*) { pointSetting(0); });
    group->SetClickCallback([decideSetting](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == Input::kFirstPointer) decideSetting(0);
    });
  }
  // The dispatched groups' rows: pointing at a row moves the cursor to
  // it, a click decides on it as the decide key does. One button serves
  // the loop's rows: the loop's current index names the row.
  if (auto* row = situationItem_->GetButton()) {
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(Layout(kSituation), "list_loop");
    auto rowIndex = [loop]() -> int32_t {
      const int32_t index = loop != nullptr ? loop->GetCurrentIndex() : -1;
      return index >= 0 && index < kSituationRows ? index : -1;
    };
    row->SetAutoState(true);
    row->SetCursorEnterCallback([this, rowIndex](LayoutAnime::LayoutNodeButton*) {
      const int32_t index = rowIndex();
      if (index >= 0 && IsInteractive() && state_ == kSituationList) MoveSituationCursor(index);
    });
    row->SetClickCallback([this, rowIndex](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      const int32_t index = rowIndex();
      if (mask != Input::kFirstPointer || index < 0 || !IsInteractive() || state_ != kSituationList)
        return;
      MoveSituationCursor(index);
      DecideSituationRow();
    });
  }
  // A row's recall: the cursor goes to the row and its group is asked
  // for as the recall key does.
  if (auto* recall = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(Layout(kSituation),
                                                                             "abort_button")) {
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(Layout(kSituation), "list_loop");
    recall->SetAutoState(true);
    recall->SetClickCallback([this, loop](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      const int32_t index = loop != nullptr ? loop->GetCurrentIndex() : -1;
      if (mask != Input::kFirstPointer || index < 0 || index >= kSituationRows ||
          !IsInteractive() || state_ != kSituationList)
        return;
      MoveSituationCursor(index);
      Recall();
    });
  }
  // A row's item use: the cursor goes to the row, which then decides as
  // its decide key does (the item setting form for a group still out).
  if (auto* use = package->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(Layout(kSituation),
                                                                          "use_item_button")) {
    LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(Layout(kSituation), "list_loop");
    use->SetAutoState(true);
    use->SetClickCallback([this, loop](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      const int32_t index = loop != nullptr ? loop->GetCurrentIndex() : -1;
      if (mask != Input::kFirstPointer || index < 0 || index >= kSituationRows ||
          !IsInteractive() || state_ != kSituationList)
        return;
      MoveSituationCursor(index);
      DecideSituationRow();
    });
  }
  bind(kTop, "return_button", [this] {
    if (!IsInteractive()) return;
    if (state_ == kMissionList) LeaveScene();
    if (state_ == kDispatchSetting) BackToList();
    if (state_ == kSituationList) CloseSituation();
  });
  bind(kTop, "mission_detail_button", [this] {
    if (IsInteractive() && (state_ == kMissionList || state_ == kDispatchSetting)) ToggleDetail();
  });
  bind(kTop, "group_menu_situation_button", [this] {
    if (IsInteractive() && state_ == kMissionList) OpenSituation();
  });
  bind(kTop, "group_menu_whatsnew_button", [this] {
    if (IsInteractive() && state_ == kMissionList) OpenWhatsNew();
  });
  if (auto* news = package->GetNodeBase(Layout(kTop), "whatsnew_container"))
    news->SetVisible(whatsNew_->HasNews(), true);
  // The help line follows the news page: its own line while it is open,
  // the mission list's again once it has closed.
  whatsNew_->GetOpenedEvent().Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs) { ShowHelp(kHelpWhatsNew); }));
  whatsNew_->GetClosingEvent().Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs) { ShowHelp(-1); }));
  whatsNew_->GetClosedEvent().Add(System::CreateLambdaHandler(
      [this](void*, System::EventArgs) { ShowHelp(kHelpMissionList); }));
  // The setting forms: the group row shows the model's group again once
  // the group form has closed; items chosen for a group that is out are
  // confirmed by the item dialog.
  groupSetting_->GetOrganiseEvent().Add(
      System::CreateLambdaHandler([this](void*, System::EventArgs) { RequestOrganise(); }));
  groupSetting_->GetClosedEvent().Add(System::CreateLambdaHandler(
      [this](void*, System::EventArgs) { groupItem_->SetGroup(model_->GetGroup(), true); }));
  itemSetting_->GetClosedEvent().Add(System::CreateLambdaHandler([this](void*, System::EventArgs) {
    if (itemSetting_->IsForGroup() && itemSetting_->GetResult() == Design::kResultDecide)
      PostAction([this] { ConfirmItemsOnGroup(); });
  }));
  bind(
      kTop, "setting_item_button", [decideSetting] { decideSetting(1); },
      [pointSetting] { pointSetting(1); });
  bind(
      kTop, "setting_start_button", [decideSetting] { decideSetting(2); },
      [pointSetting] { pointSetting(2); });
  bind(kSituation, "situation_back_button", [this] {
    if (IsInteractive() && state_ == kSituationList) CloseSituation();
  });
  bind(kSituation, "return_report_button", [this] {
    if (!IsInteractive() || state_ != kSituationList) return;
    if (!GetStateObserver().HasReturned()) {
      PlaySound(kRefused);
      return;
    }
    PlaySound(kDecide);
    BeginReturnReport();
  });
  RefreshAvailability(GetStateObserver().GetNow());
  RestoreSelection();
  screenFade_.SetDurations(kFadeSeconds);
  mainFade_.SetDurations(kFadeSeconds);
  headerFade_.SetDurations(kFadeSeconds);
  screenFade_.SetValue(1.0f);
  mainFade_.SetValue(0.0f);
  headerFade_.SetValue(0.0f);
}

bool GroupDispatchViewModel::IsAnyFormOrDialogOpen() const { return dialogs_->IsBusy(); }

bool GroupDispatchViewModel::IsInteractive() const {
  return bound_ && !busy_ && !statePending_ && save_->GetState() == 0 && !IsAnyFormOrDialogOpen() &&
         !whatsNew_->IsShown() && !groupSetting_->IsShown() && !itemSetting_->IsShown() &&
         steps_.empty();
}

void GroupDispatchViewModel::CheckReconnect() {
  const bool watched = state_ == kReturnQuestion || (state_ >= kMissionList && state_ <= 16);
  if (!watched || busy_ || statePending_) return;
  if (save_->GetState() != 0 && !save_->IsCautionShown()) return;
  if (dialogs_->IsCurrent("reconnect") || dialogs_->IsQueued("reconnect")) return;
  if (GetNetworkObserver().IsOnline()) return;
  OpenCaution("reconnect", kCautionReconnect, [this](int32_t result) {
    if (result != Design::kResultCancel) return;
    leaving_ = true;
    screenFade_.StartFadeIn();
  });
}

bool GroupDispatchViewModel::Update(const TaskUpdateParam& param) {
  const float dt = param.deltaTime;
  if (leaving_) {
    screenFade_.Update(dt);
    if (screenFade_.IsIdle() && state_ != kLeft) SetState(kLeft);
    return false;
  }
  if (state_ == kLeft) return false;
  dialogs_->Update(param);
  if (UpdateStartup()) return true;
  GetStateObserver().Refresh();
  if (UpdateLoading(dt)) return true;
  topBackground_->Update();
  // The cut-ins run faster while the accelerate button is held, and a
  // decide or a click jumps to their end.
  for (int32_t id : {kStart, kReturned}) {
    if (!IsLayoutPlaying(id)) continue;
    LayoutAnime::LayAniPackage* package = GetPackage();
    const bool skip = (param.buttons != nullptr && (param.buttons->triggered & Input::kConfirm)) ||
                      (param.mouse != nullptr && (param.mouse->triggered & Input::kFirstPointer));
    if (skip) {
      package->StopAnime(Layout(id));
    } else {
      const bool fast = param.buttons != nullptr && (param.buttons->held & Input::kAccelerate);
      package->SetSpeed(fast ? 3.0f : 1.0f, Layout(id));
    }
  }
  save_->Update(param);
  save_->Process(param);
  resultForm_->Update(param);
  help_->Update(dt);
  CheckReconnect();
  if (dialogs_->IsBusy()) return false;
  if (!actions_.empty()) {
    std::function<void()> action = std::move(actions_.front());
    actions_.pop_front();
    action();
    return false;
  }
  if (busy_) {
    UpdateBusy(dt);
    return false;
  }
  if (save_->GetState() != 0) return false;
  if (!steps_.empty()) {
    QueuedStep step = std::move(steps_.front());
    steps_.pop_front();
    step.step(step.argument);
    return false;
  }
  if (statePending_) ApplyPendingState();
  missionItem_->UpdateTexts(dt);
  situationItem_->UpdateTexts(dt);
  if (nameText_ != nullptr) nameText_->Update(dt);
  // The forms take no input while a dialog is open (the service is busy
  // then, and nothing above runs), and the group form none while the
  // management menu is asked for.
  itemSetting_->Update(param);
  if (editRequest_ || organisePending_) {
    TaskUpdateParam still = param;
    still.buttons = nullptr;
    still.mouse = nullptr;
    groupSetting_->Update(still);
  } else {
    groupSetting_->Update(param);
  }
  whatsNew_->Update(param);
  if (whatsNew_->IsShown() || groupSetting_->IsShown() || itemSetting_->IsShown()) return false;
  RunState(param);
  return false;
}

void GroupDispatchViewModel::RunState(const TaskUpdateParam& param) {
  switch (state_) {
    case kCreated:
      SetState(kInitialising);
      break;
    case kOpening:
      PostStep([this](std::optional<bool>) {
        if (screenFade_.GetValue() >= 1.0f) FadeScreen(false);
      });
      RequestState(kContentCheck);
      break;
    case kContentCheck:
      RequestState(kReturnCheck);
      break;
    case kReturnCheck:
      if (!GetStateObserver().HasReturned()) {
        RequestState(kEnterMain);
        break;
      }
      PostStep([this](std::optional<bool>) {
        SetState(kReturnQuestion);
        OpenConfirm(kConfirmKindReturns, std::nullopt, [this](int32_t result) {
          if (result == Design::kResultDecide) BeginReturnReport();
        });
      });
      break;
    case kReturnQuestion:
      SetState(kEnterMain);
      break;
    case kEnterMain:
      RequestState(kMissionList);
      PostStep([this](std::optional<bool>) {
        if (!detailOpen_) return;
        detailOpen_ = false;
        PlayAnime(kTop, 2, true);
      });
      PostStep([this](std::optional<bool>) {
        SetAnimeFrame(kTop, 1, false);
        if (screenFade_.GetValue() >= 1.0f) FadeScreen(false);
      });
      PostStep([this](std::optional<bool>) { FadePanels(true); });
      PostStep([this](std::optional<bool>) { PlayAnime(kTop, 1, false); });
      break;
    case kMissionList:
      UpdateMissionList(param);
      break;
    case kDispatchSetting:
      UpdateDispatchSetting(param);
      break;
    case kSituationList:
      UpdateSituation(param);
      break;
    case kReturnReport:
      RunReturnReport();
      break;
    case kCaptureOpening:
      OpenCaptureList(param);
      break;
    case kCaptureList:
      UpdateCaptureList(param);
      break;
    case kApplyResults:
      ApplyResults();
      break;
    case kLeaving:
      leaving_ = true;
      screenFade_.StartFadeIn();
      break;
    default:
      break;
  }
}

// ---- Mission list ------------------------------------------------------------------

void GroupDispatchViewModel::RebuildMissions(bool keepSelection) {
  const std::optional<uint16_t> previous = selectedMission_;
  const int32_t previousTop = topRow_;
  missions_ = BuildMissionRows(tab_);
  topRow_ = 0;
  SelectMission(missions_.empty() ? -1 : 0);
  if (!keepSelection || !previous.has_value()) return;
  for (size_t i = 0; i < missions_.size(); ++i) {
    if (missions_[i].first.GetId() != *previous) continue;
    topRow_ = std::clamp<int32_t>(
        previousTop, 0,
        std::max<int32_t>(0, static_cast<int32_t>(missions_.size()) - kMissionRows));
    SelectMission(static_cast<int32_t>(i));
  }
}

void GroupDispatchViewModel::SelectMission(int32_t index) {
  selectedIndex_ = index;
  if (index < 0 || index >= static_cast<int32_t>(missions_.size())) {
    selectedIndex_ = -1;
    selectedMission_.reset();
    return;
  }
  // Keep the selection on the visible rows.
  if (index < topRow_) topRow_ = index;
  if (index >= topRow_ + kMissionRows) topRow_ = index - kMissionRows + 1;
  const Database::GroupSendingMission& mission = missions_[static_cast<size_t>(index)].first;
  selectedMission_ = mission.GetId();
  // Set in every animation: the detail is shown by animations 2 and 3, not
  // by the list's animation that is current while the list is bound.
  if (LayoutAnime::LayAniPackage* package = GetPackage()) {
    if (auto* text = package->GetNodeText(Layout(kTop), "mission_detail01_name_text"))
      text->SetText(mission.GetName(), true);
    if (auto* text = package->GetNodeText(Layout(kTop), "mission_detail02_text_text"))
      text->SetText(mission.GetText(), true);
    if (auto* text = package->GetNodeText(Layout(kTop), "mission_detail01_time_time"))
      text->SetTextString(FormatDuration(int64_t{GetMissionMinutes(mission)} * 60), true);
    if (auto* text = package->GetNodeText(Layout(kTop), "mission_detail04_exp_number"))
      text->SetTextString(
          Language::ToFullWidthNumber(int64_t{Database::ReadS16(mission.Data(), 80)} * 100), true);
    if (auto* text = package->GetNodeText(Layout(kTop), "mission_detail04_cap_number"))
      text->SetTextString(Language::ToFullWidthNumber(int64_t{mission.GetMoneyBase()} * 100), true);
  }
  if (nameText_ != nullptr) nameText_->Reset();
}

void GroupDispatchViewModel::MoveMission(int32_t delta, bool freshPress) {
  const int32_t count = static_cast<int32_t>(missions_.size());
  if (count == 0) return;
  int32_t next = selectedIndex_ + delta;
  if (next < 0 || next >= count) {
    if (!freshPress) return;
    next = next < 0 ? count - 1 : 0;
  }
  if (next == selectedIndex_) return;
  SelectMission(next);
  PlaySound(kMove);
}

void GroupDispatchViewModel::RememberSelection() {
  ClearNewFlags();
  RememberedSelection& remembered = GetRememberedSelection();
  remembered.mission = selectedMission_;
  remembered.topRow = topRow_;
}

void GroupDispatchViewModel::RestoreSelection() {
  const RememberedSelection& remembered = GetRememberedSelection();
  if (remembered.mission.has_value() && HasDownloadTab()) {
    const Database::GroupSendingMission mission =
        Database::FindGroupSendingMission(*remembered.mission);
    if (mission && mission.GetContentPack() != 0 &&
        Briefing::OperationsStatusBuffer::GetState(*remembered.mission) == 2)
      tab_ = 1;
  }
  selectedMission_ = remembered.mission;
  topRow_ = remembered.topRow;
  RebuildMissions(true);
}

void GroupDispatchViewModel::UpdateMissionList(const TaskUpdateParam& param) {
  if (!IsInteractive() || param.buttons == nullptr) return;
  const Input::ButtonState& b = *param.buttons;
  const bool rightClick =
      param.mouse != nullptr && (param.mouse->triggered & Input::kSecondPointer) != 0;
  const uint32_t moves = (b.held & Input::kAccelerate) ? b.held : b.repeat;
  if (moves & Input::kUp) {
    MoveMission(-1, (b.triggered & Input::kUp) != 0);
    return;
  }
  if (moves & Input::kDown) {
    MoveMission(1, (b.triggered & Input::kDown) != 0);
    return;
  }
  const uint32_t pressed = b.triggered;
  if (pressed & Input::kStart) {
    OpenSituation();
  } else if (pressed & Input::kCallFunction) {
    OpenWhatsNew();
  } else if (pressed & Input::kShowDetail) {
    ToggleDetail();
  } else if (pressed & Input::kConfirm) {
    ChooseMission();
  } else if ((pressed & Input::kCancel) || rightClick) {
    LeaveScene();
  } else if (pressed & Input::kSwitch) {
    SwitchTab();
  }
}

void GroupDispatchViewModel::ToggleDetail() {
  detailOpen_ = !detailOpen_;
  PlayAnime(kTop, 2, !detailOpen_);
  PlaySound(kPage);
}

void GroupDispatchViewModel::ChooseMission() {
  if (!selectedMission_.has_value()) {
    PlaySound(kRefused);
    return;
  }
  if (FindGroupOnMission(*selectedMission_).has_value()) {
    PlaySound(kRefused);
    return;
  }
  if (IsDispatchLimitReached()) {
    OpenCaution("caution", kCautionLimit, nullptr);
    return;
  }
  model_->SetMission(selectedMission_);
  groupItem_->SetGroup(model_->GetGroup(), true);
  PlaySound(kDecide);
  RequestState(kDispatchSetting);
  PostStep([this](std::optional<bool>) {
    if (detailOpen_) return;
    detailOpen_ = true;
    PlayAnime(kTop, 2, false);
  });
  PostStep([this](std::optional<bool>) { PlayAnime(kTop, 3, false); });
}

void GroupDispatchViewModel::LeaveScene() {
  RequestState(kLeft);
  if (state_ == kMissionList) {
    PostStep([this](std::optional<bool>) {
      if (!detailOpen_) return;
      detailOpen_ = false;
      PlayAnime(kTop, 2, true);
    });
    PostStep([this](std::optional<bool>) { PlayAnime(kTop, 1, true); });
  }
  PostStep([this](std::optional<bool>) { FadeScreen(true); });
  PostStep([this](std::optional<bool>) { RememberSelection(); });
  PlaySound(kBack);
}

void GroupDispatchViewModel::SwitchTab() {
  if (!HasDownloadTab()) return;
  const int32_t next = 1 - tab_;
  PlaySound(kDecide);
  RequestState(kEnterMain);
  PostStep([this](std::optional<bool>) { FadeScreen(true); });
  PostStep([this, next](std::optional<bool>) {
    tab_ = next;
    model_->Reset();
    settingCursor_ = 0;
    RefreshAvailability(GetStateObserver().GetNow());
    RebuildMissions(false);
    topBackground_->Restart();
  });
}

// ---- Dispatch setting --------------------------------------------------------------

void GroupDispatchViewModel::UpdateDispatchSetting(const TaskUpdateParam& param) {
  if (!IsInteractive() || param.buttons == nullptr) return;
  const Input::ButtonState& b = *param.buttons;
  const bool rightClick =
      param.mouse != nullptr && (param.mouse->triggered & Input::kSecondPointer) != 0;
  int cursor = settingCursor_;
  if (StepCursorUpDown(b, &cursor, 2)) {
    MoveSettingCursor(cursor);
    return;
  }
  const uint32_t pressed = b.triggered;
  if (pressed & Input::kConfirm) {
    DecideSetting();
  } else if (pressed & Input::kStart) {
    RequestStart(settingCursor_ == 2);
  } else if (pressed & kRecallButton) {
    if (model_->GetGroup().has_value()) {
      model_->SetGroup(std::nullopt);
      groupItem_->SetGroup(std::nullopt, true);
      PlaySound(kDecide);
    }
  } else if ((pressed & Input::kCancel) || rightClick) {
    BackToList();
  }
}

void GroupDispatchViewModel::MoveSettingCursor(int32_t cursor) {
  if (cursor == settingCursor_) return;
  settingCursor_ = cursor;
  groupItem_->SetGroup(model_->GetGroup(), true);
  ShowHelp(kHelpSetting[std::clamp(cursor, 0, 2)]);
  PlaySound(kMove);
}

void GroupDispatchViewModel::DecideSetting() {
  switch (settingCursor_) {
    case 0:
      if (groupSetting_->Open(model_)) PlaySound(kDecide);
      break;
    case 1:
      if (itemSetting_->Open(model_, false)) PlaySound(kDecide);
      break;
    default:
      RequestStart(true);
      break;
  }
}

void GroupDispatchViewModel::BackToList() {
  RequestState(kMissionList);
  PostStep([this](std::optional<bool>) { SetAnimeFrame(kTop, 2, true); });
  PostStep([this](std::optional<bool>) { PlayAnime(kTop, 3, true); });
  ReverseSteps();
  model_->ClearItems();
  PlaySound(kBack);
}

void GroupDispatchViewModel::RunDateChangedCaution(int32_t kind) {
  OpenCaution("caution", kind, [this](int32_t) {
    // The list of the new day: the tab switch sequence with the same tab.
    RequestState(kEnterMain);
    PostStep([this](std::optional<bool>) { FadeScreen(true); });
    PostStep([this](std::optional<bool>) {
      model_->Reset();
      settingCursor_ = 0;
      RefreshAvailability(GetStateObserver().GetNow());
      RebuildMissions(false);
      topBackground_->Restart();
    });
  });
}

void GroupDispatchViewModel::RequestStart(bool fromStartButton) {
  if (!model_->CanStart() || IsDispatchLimitReached()) {
    if (fromStartButton) PlaySound(kRefused);
    return;
  }
  const std::optional<int64_t> now = GetStateObserver().GetNow();
  if (now.has_value() && DateChanged(*now)) {
    RunDateChangedCaution(kCautionDateChanged);
    return;
  }
  PlaySound(kDecide);
  OpenConfirm(kConfirmKindStart, std::nullopt, [this](int32_t result) {
    if (result != Design::kResultDecide) return;
    // The mid-map save is given up first; only then are the time and the
    // mission checked, so that an agreed deletion happens even when the
    // dispatch is refused afterwards.
    save_->BeginWithKind(
        [this] {
          ContinueStart();
          return false;
        },
        kCautionDispatchSave, false);
  });
}

void GroupDispatchViewModel::ContinueStart() {
  const std::optional<int64_t> now = GetCurrentTime();
  if (!now.has_value()) {
    native::Log("%s", kNoTimeMessage);
    PlaySound(kRefused);
    return;
  }
  if (DateChanged(*now)) {
    PostAction([this] { RunDateChangedCaution(kCautionDateChanged); });
    return;
  }
  const Database::GroupSendingMission mission = model_->GetMissionRecord();
  if (const auto closing = PackedDateTimeToSeconds(GetClosingDateTime(mission));
      closing.has_value() && *now >= *closing) {
    PostAction([this] { RunDateChangedCaution(kCautionClosed); });
    return;
  }
  PostDeparture();
}

void GroupDispatchViewModel::PostDeparture() {
  PostStep([this](std::optional<bool>) { FadePanels(false); });
  PostStep([this](std::optional<bool>) {
    PlayJingle(kDepartureJingle);
    if (!GetNetworkObserver().IsOnline()) {
      PlaySound(kRefused);
      return;
    }
    ShowLayout(kStart, true);
    PlayAnime(kStart, 0, false);
    Depart();
  });
  PostStep([this](std::optional<bool>) {
    ShowLayout(kStart, false);
    PlayMusic(savedMusic_);
  });
  PostStep([this](std::optional<bool>) {
    model_->Reset();
    settingCursor_ = 0;
    groupItem_->SetGroup(std::nullopt, true);
  });
  RequestState(kEnterMain);
}

void GroupDispatchViewModel::Depart() {
  const std::optional<int64_t> now = GetCurrentTime();
  if (!now.has_value() || !model_->CanStart() || IsDispatchLimitReached()) return;
  const int32_t items = model_->GetItemTotal();
  if (items > 0 && !GetItemObserver().Consume(items)) return;
  StartDispatch(*model_, *now);
  Kpi::SendItemConsumed(model_->GetMissionId().value_or(0), items);
  ClearNewFlags();
  save_->SaveMain();
}

// ---- Dispatched groups -------------------------------------------------------------

void GroupDispatchViewModel::OpenWhatsNew() {
  if (!whatsNew_->HasNews()) return;
  ShowHelp(-1);
  PlaySound(kDecide);
  whatsNew_->Open();
}

void GroupDispatchViewModel::OpenSituation() {
  FillSituation();
  situationCursor_ = 0;
  RequestState(kSituationList);
  PostStep([this](std::optional<bool> back) { FadePanels(back.value_or(false)); }, false);
  PostStep([this](std::optional<bool> back) { PlayAnime(kSituation, 0, back.value_or(false)); },
           false);
  PlaySound(kDecide);
}

void GroupDispatchViewModel::FillSituation() {
  situationRows_.assign(kSituationRows, std::nullopt);
  size_t row = 0;
  for (int32_t group = 0; group < 4 && row < situationRows_.size(); ++group) {
    if (IsGroupDispatched(group)) situationRows_[row++] = group;
  }
}

void GroupDispatchViewModel::MoveSituationCursor(int32_t cursor) {
  if (cursor == situationCursor_) return;
  situationCursor_ = cursor;
  PlaySound(kMove);
}

void GroupDispatchViewModel::UpdateSituation(const TaskUpdateParam& param) {
  if (!IsInteractive() || param.buttons == nullptr) return;
  const Input::ButtonState& b = *param.buttons;
  const bool rightClick =
      param.mouse != nullptr && (param.mouse->triggered & Input::kSecondPointer) != 0;
  int cursor = situationCursor_;
  if (StepCursorUpDown(b, &cursor, kSituationRows)) {
    MoveSituationCursor(cursor);
    return;
  }
  const uint32_t pressed = b.triggered;
  if (pressed & kRecallButton) {
    Recall();
  } else if (((pressed & Input::kConfirm) && situationCursor_ == kSituationRows) ||
             (pressed & Input::kStart)) {
    if (GetStateObserver().HasReturned()) {
      PlaySound(kDecide);
      BeginReturnReport();
    } else if ((pressed & Input::kConfirm) || situationCursor_ == kSituationRows) {
      PlaySound(kRefused);
    }
  } else if (pressed & Input::kConfirm) {
    DecideSituationRow();
  } else if ((pressed & Input::kCancel) || rightClick) {
    CloseSituation();
  }
}

void GroupDispatchViewModel::DecideSituationRow() {
  const std::optional<int32_t> group = situationCursor_ >= 0 && situationCursor_ < kSituationRows
                                           ? situationRows_[static_cast<size_t>(situationCursor_)]
                                           : std::nullopt;
  if (!group.has_value() || GetStateObserver().GetState(*group) != kOut ||
      !GetStateObserver().GetNow().has_value()) {
    PlaySound(kRefused);
    return;
  }
  dispatchedModel_ = std::make_shared<GroupDispatchModel>(*group);
  if (itemSetting_->Open(dispatchedModel_, true)) PlaySound(kDecide);
}

void GroupDispatchViewModel::ConfirmItemsOnGroup() {
  if (dispatchedModel_ == nullptr || !dispatchedModel_->GetGroup().has_value()) return;
  const int32_t group = *dispatchedModel_->GetGroup();
  const int32_t count = dispatchedModel_->GetItemTotal();
  const int32_t stock = GetItemObserver().GetStock();
  itemDialog_->SetItemCount(count);
  itemDialog_->SetCountBefore(stock);
  itemDialog_->SetCountAfter(stock - count);
  itemDialog_->GetClosedEvent().Add(
      System::CreateLambdaHandler([this, group, count](void*, System::EventArgs) {
        if (itemDialog_->GetResult() != Design::kResultDecide) return;
        save_->BeginWithKind([this, group, count] { return UseItemsOnGroup(group, count); },
                             kCautionItemSave, true);
      }));
  dialogs_->Open("item");
}

bool GroupDispatchViewModel::UseItemsOnGroup(int32_t group, int32_t count) {
  if (!GetNetworkObserver().IsOnline()) {
    PlaySound(kRefused);
    return false;
  }
  if (!UseItemsOnDispatch(group, count)) return false;
  FillSituation();
  return true;
}

void GroupDispatchViewModel::RequestOrganise() {
  organisePending_ = true;
  PostStep([this](std::optional<bool>) { FadeScreen(true); });
  PostStep([this](std::optional<bool>) { editRequest_ = true; });
}

void GroupDispatchViewModel::Recall() {
  if (situationCursor_ < 0 || situationCursor_ >= kSituationRows) return;
  const std::optional<int32_t> group = situationRows_[static_cast<size_t>(situationCursor_)];
  if (!group.has_value() || !IsGroupDispatched(*group)) return;
  const int32_t kind =
      GetDispatchItemsUsed(*group) > 0 ? kConfirmKindRecallWithItems : kConfirmKindRecall;
  PlaySound(kDecide);
  OpenConfirm(kind, group, [this, g = *group](int32_t result) {
    if (result != Design::kResultDecide) return;
    save_->BeginWithKind(
        [this, g] {
          ClearDispatchIfActive(g);
          FillSituation();
          return true;
        },
        kCautionRecallSave, true);
  });
}

void GroupDispatchViewModel::CloseSituation() {
  RequestState(previousState_ == kSituationList ? kMissionList : previousState_);
  PostStep([this](std::optional<bool> back) { FadePanels(back.value_or(false)); }, true);
  PostStep([this](std::optional<bool> back) { PlayAnime(kSituation, 0, back.value_or(false)); },
           true);
  ReverseSteps();
  PlaySound(kBack);
}

// ---- Returns and results -----------------------------------------------------------

void GroupDispatchViewModel::BeginReturnReport() {
  // A mid-map save is given up first; nothing is saved until the results
  // have been applied.
  save_->BeginWithKind(
      [this] {
        PostReturnReport();
        return false;
      },
      kCautionReturnSave, false);
}

void GroupDispatchViewModel::PostReturnReport() {
  RequestState(kReturnReport);
  PostStep([this](std::optional<bool>) {
    busy_ = true;
    headerFade_.StartFadeOut();
  });
  PostStep([this](std::optional<bool>) {
    PlayJingle(kReturnJingle);
    if (!GetNetworkObserver().IsOnline()) {
      // Nothing is reported: the groups stay returned for the next visit.
      RequestState(kEnterMain);
      PlaySound(kRefused);
      return;
    }
    returnedCount_ = GetStateObserver().CountReturned();
    returnedGroup_ = GetStateObserver().FindInState(DispatchState::kReturned);
    Network::StatsAndAchievements::Unlock(kReturnAchievement);
    ShowLayout(kReturned, true);
    PlayAnime(kReturned, 0, false);
    if (LayoutAnime::LayAniPackage* package = GetPackage()) {
      const char* layout = Layout(kReturned);
      const std::string count = Language::ToFullWidthNumber(*returnedCount_);
      for (const char* name : {"returned_num", "returned_num_effect"}) {
        if (auto* node = package->GetNodeText(layout, name)) node->SetTextString(count, false);
      }
      if (auto* node = package->GetNodeBase(layout, "returned_number_container"))
        node->SetVisible(*returnedCount_ > 1, false);
    }
  });
  PostStep([this](std::optional<bool>) {
    ShowLayout(kReturned, false);
    PlayMusic(kReturnMusic);
  });
}

void GroupDispatchViewModel::RunReturnReport() {
  // One report at a time: the next group waits until the player has paged
  // through the form.
  if (resultForm_->IsShown()) return;
  const IStateObserver& state = GetStateObserver();
  auto reported = [this](int32_t group) {
    return std::any_of(reports_.begin(), reports_.end(),
                       [group](const auto& r) { return r->GetGroup() == group; });
  };
  std::optional<int32_t> next;
  if (returnedGroup_.has_value() && state.GetState(*returnedGroup_) == DispatchState::kReturned &&
      !reported(*returnedGroup_)) {
    next = returnedGroup_;
  } else {
    for (int32_t g = 0; g < kGroupCount && !next.has_value(); ++g) {
      if (state.GetState(g) == DispatchState::kReturned && !reported(g)) next = g;
    }
  }
  if (!next.has_value()) {
    BuildCaptures();
    const int32_t stored = Briefing::BBCaptureList::CountByKind(0);
    const bool overflow =
        static_cast<int64_t>(captures_->size()) + stored > Briefing::BBCaptureList::GetCapacity();
    RequestState(overflow ? kCaptureOpening : kApplyResults);
    return;
  }
  const int32_t g = *next;
  const Database::GroupSendingMission mission = GetDispatchMission(g);
  const int64_t full = mission ? mission.GetReference() : 0;
  const int64_t accumulated = GetAccumulatedPoints(mission);
  // The evaluation sees only the status entry's points, never a division
  // by a mission without full points.
  auto report = std::make_unique<DispatchReport>(
      g, mission, GetAchievementPercent(std::max<int64_t>(0, accumulated), full));
  report->Evaluate(GetDispatchSeed(g), DispatchReport::kFullEvaluation);
  if (report->HasMission()) selectedMission_ = mission.GetId();
  native::Log(
      "## GroupDispatchViewModel::RunReturnReport - group %d: rate %.2f, capital %d, "
      "experience %d, points %d\n",
      g, report->GetFinalRate(), report->GetCapital(), report->GetExperience(),
      report->GetPoints());
  // The points of the reports already made for the same mission count as
  // reached before this one.
  int64_t earlier = 0;
  for (const auto& made : reports_)
    if (made->HasMission() && report->HasMission() &&
        made->GetMission().GetId() == report->GetMission().GetId())
      earlier += made->GetPoints();
  reports_.push_back(std::move(report));
  if (resultForm_->GetLayout() == nullptr) {
    // Without its layout the results are still applied; the report only
    // goes unseen.
    if (!resultFormMissing_)
      native::Log("## GroupDispatchViewModel::RunReturnReport - %s could not be loaded\n",
                  MakeLayoutPath(GroupDispatchResultForm::kLayoutName).c_str());
    resultFormMissing_ = true;
    return;
  }
  resultForm_->ShowResult(g, reports_.back().get(), std::max<int64_t>(0, accumulated) + earlier);
}

std::vector<RewardItem> GroupDispatchViewModel::CollectRewards() const {
  std::vector<RewardItem> rewards;
  std::vector<std::pair<uint16_t, int64_t>> totals;  // per mission: the running points
  for (const auto& report : reports_) {
    const Database::GroupSendingMission& mission = report->GetMission();
    if (!report->HasMission() || !IsCumulativeMission(mission)) continue;
    auto it = std::find_if(totals.begin(), totals.end(),
                           [&](const auto& t) { return t.first == mission.GetId(); });
    if (it == totals.end()) {
      totals.emplace_back(mission.GetId(), GetAccumulatedPoints(mission));
      it = totals.end() - 1;
    }
    const int64_t from = it->second;
    const int64_t to = from + report->GetPoints();
    for (RewardItem& reward : GetNewlyReachedRewards(mission, from, to))
      rewards.push_back(std::move(reward));
    it->second = to;
  }
  return rewards;
}

void GroupDispatchViewModel::BuildCaptures() {
  captures_ = std::make_shared<std::vector<BriefingBuffer::BBCaptureID>>();
  auto add = [this](const Database::SpecId& id) {
    BriefingBuffer::BBCaptureID entry;
    entry.id = id;
    entry.isNew = 1;
    captures_->push_back(entry);
  };
  for (const RewardItem& reward : CollectRewards()) {
    if (reward.GetKind() == RewardItem::kMachine) add(reward.GetSpecId());
    if (reward.GetKind() == RewardItem::kOptionPart)
      add(Database::SpecId{0, reward.GetAbilityId()});
  }
  for (const auto& report : reports_) {
    for (const Database::SpecId& id : report->GetMachines()) add(id);
    for (uint16_t part : report->GetOptionParts()) add(Database::SpecId{0, part});
  }
}

void GroupDispatchViewModel::OpenCaptureList(const TaskUpdateParam& param) {
  captureList_ = std::make_unique<GroupDispatchCaptureList>(kCapturePriority, help_.get());
  captureList_->SetCaptures(captures_);
  SetState(kCaptureList);
  UpdateCaptureList(param);
}

void GroupDispatchViewModel::UpdateCaptureList(const TaskUpdateParam& param) {
  if (captureList_ != nullptr && captureList_->Update(&param)) return;
  captureList_.reset();
  SetState(kApplyResults);
}

void GroupDispatchViewModel::ApplyResults() {
  // 1. Captured units and option parts the player kept.
  if (captures_ != nullptr) {
    for (const BriefingBuffer::BBCaptureID& entry : *captures_) {
      if (entry.id.IsNone()) continue;
      Briefing::BBCaptureList::AddListDirect(entry.id);
      Briefing::ProfileListUnits::AddList(entry.id);
    }
  }
  // 2. The rewards newly reached on cumulative missions.
  for (const RewardItem& reward : CollectRewards()) {
    switch (reward.GetKind()) {
      case RewardItem::kCharacter:
        // The scout list is not kept by this build: the reward is named
        // and nothing is added.
        native::Log("%s %s : %s\n", Database::formatSpecId(reward.GetSpecId()).c_str(),
                    reward.GetName().c_str(), kNotScoutable);
        break;
      case RewardItem::kAbility:
        Briefing::BBAbilityStockList::AddAbilityNum(reward.GetAbilityId(), 1);
        break;
      case RewardItem::kItems:
        GetItemObserver().AddItems(reward.GetValue());
        break;
      case RewardItem::kMusic:
        Briefing::BBDlcBGMList::AddDlcBGMNum(reward.GetValue());
        break;
      default:
        break;  // machines and option parts were captures
    }
  }
  // 3. Each report: experience, capital, abilities, items, achievement,
  // the mission's counters, and the group comes home.
  const int64_t refresh = GetLastRefreshTime();
  for (const auto& report : reports_) {
    const int32_t g = report->GetGroup();
    const int32_t e = report->GetExperience();
    if (const Military::Group* group = GetPlayerGroup(g); group != nullptr && e > 0) {
      auto gainCharacter = [e](Military::Character* c) {
        if (c != nullptr) c->addExp(c->adjustExpGain(e), nullptr, true);
      };
      if (!group->isRaid()) {
        if (Military::Member* ship = group->getWarship(); ship != nullptr && ship->isCrewed()) {
          for (int slot = 0; slot < Military::kCrewSlots; ++slot)
            gainCharacter(ship->getCharacter(slot));
        }
        if (Military::Member* master = group->getMaster(); master != nullptr && master->isCrewed())
          gainCharacter(master->getCharacter(0));
      }
      for (int slot = 0; slot < group->getTeamCount() * Military::kTeamSlots; ++slot) {
        Military::Member* member = group->getTeamMember(slot, true);
        if (member == nullptr || !member->isCrewed()) continue;
        if (Military::Machine* machine = member->getMachine()) machine->addExperience(e);
        gainCharacter(member->getCharacter(0));
      }
    }
    Briefing::SetCapital(static_cast<int32_t>(
        std::min<int64_t>(INT32_MAX, int64_t{Briefing::GetCapital()} + report->GetCapital())));
    for (uint16_t ability : report->GetAbilities())
      Briefing::BBAbilityStockList::AddAbilityNum(ability, 1);
    if (report->GetItemCount() > 0) GetItemObserver().AddItems(report->GetItemCount());
    const Database::GroupSendingMission& mission = report->GetMission();
    if (report->HasMission()) {
      AddAchievementPoints(mission, report->GetPoints());
      const uint16_t id = mission.GetId();
      const std::optional<bool> sameDay = SameUtcDate(GetDispatchStartTime(g), refresh);
      if (sameDay.value_or(false))
        Briefing::OperationsStatusBuffer::SetFirstCounter(
            id, Briefing::OperationsStatusBuffer::GetFirstCounter(id) + 1);
      Briefing::OperationsStatusBuffer::SetSecondCounter(
          id, Briefing::OperationsStatusBuffer::GetSecondCounter(id) + 1);
      bool cleared = true;
      if (IsWeekdayMission(mission) || IsDailyMission(mission))
        cleared = sameDay.value_or(true);
      else if (IsCumulativeMission(mission))
        cleared = IsMissionCompleted(mission);
      if (cleared) Briefing::OperationsStatusBuffer::SetCleared(id, 1);
    }
    ClearDispatch(g);
  }
  // 4, 5. Captures released; telemetry of each mission run.
  captures_.reset();
  for (const auto& report : reports_) {
    if (!report->HasMission()) continue;
    const uint16_t id = report->GetMission().GetId();
    Kpi::SendDispatchCountValue(id, Briefing::OperationsStatusBuffer::GetSecondCounter(id));
  }
  // 6. The war record counts the finished dispatches.
  BriefingBuffer::GetUserWarRecord().AddDispatchCount(static_cast<int32_t>(reports_.size()));
  reports_.clear();
  returnedGroup_.reset();
  returnedCount_.reset();
  // 7. Saved; the list follows the new day's availability.
  save_->SaveMain();
  RequestState(kEnterMain);
  PostStep([this](std::optional<bool>) { AfterResults(); });
}

void GroupDispatchViewModel::AfterResults() {
  RefreshAvailability(GetStateObserver().GetNow());
  RebuildMissions(true);
  headerFade_.StartFadeIn();
  busy_ = true;
  PlayMusic(savedMusic_);
}

// ---- Dialogs, music, drawing -------------------------------------------------------

void GroupDispatchViewModel::OpenCaution(const char* name, int32_t kind,
                                         std::function<void(int32_t)> onClosed) {
  GroupDispatchCautionDialog* dialog =
      dynamic_cast<GroupDispatchCautionDialog*>(dialogs_->Find(name));
  if (dialog == nullptr) return;
  dialog->SetKind(kind);
  if (onClosed) {
    dialog->GetClosedEvent().Add(System::CreateLambdaHandler(
        [dialog, onClosed = std::move(onClosed)](void*, System::EventArgs) {
          onClosed(dialog->GetResult());
        }));
  }
  dialogs_->Open(name);
}

void GroupDispatchViewModel::OpenConfirm(int32_t kind, std::optional<int32_t> group,
                                         std::function<void(int32_t)> onClosed) {
  // A question about no group shows no row left from an earlier one.
  confirm_->SetGroup(group);
  confirm_->SetKind(kind);
  confirm_->GetClosedEvent().Add(
      System::CreateLambdaHandler([this, onClosed = std::move(onClosed)](void*, System::EventArgs) {
        onClosed(confirm_->GetResult());
      }));
  dialogs_->Open("confirm");
}

void GroupDispatchViewModel::PlayJingle(const char* name) {
  char path[256];
  std::snprintf(path, sizeof(path), "%sjingle/%s%s", "data/sound/", name, ".hqa");
  Sound::Specific::GetBgm().PlayFile(path);
}

void GroupDispatchViewModel::PlayMusic(int number) {
  if (number >= 0) Sound::Specific::GetBgm().Play(number);
}

void GroupDispatchViewModel::UpdateNodes() {
  LayoutAnime::LayAniPackage* package = GetPackage();
  if (package == nullptr) return;
  const char* top = Layout(kTop);
  if (auto* main = package->GetNodeBase(top, "main")) main->SetAlpha(mainFade_.GetValue(), false);
  for (const char* name : {"heading", "capital", "return"}) {
    if (auto* node = package->GetNodeBase(top, name)) node->SetAlpha(headerFade_.GetValue(), false);
  }
  auto setText = [package](const char* layout, const char* name, const std::string& text) {
    if (auto* node = package->GetNodeText(layout, name)) node->SetTextString(text, false);
  };
  setText(top, "dispatch_num", FormatFraction(GetFreeDispatchSlots(), kDispatchLimit));
  setText(top, "number_of_items", Language::ToFullWidthNumber(GetItemObserver().GetStock()));
  setText(top, "Text_CAP_num", Language::ToFullWidthNumber(Briefing::GetCapital()));
  // Without a mission there is no time to show (the model's duration is
  // then the largest value), and without a group no rate: dashes, not a
  // 999-hour time or a 0 % that reads like a hopeless dispatch.
  setText(top, "setting_content_time_number",
          FormatRemaining(model_->GetMissionRecord() ? std::optional<int64_t>(model_->GetDuration())
                                                     : std::nullopt));
  setText(top, "setting_content_execution_number",
          model_->GetGroupRecord() != nullptr ? FormatPercent(model_->GetRate(), false)
                                              : std::string(kNoRate));
  setText(top, "setting_item_number", Language::ToFullWidthNumber(model_->GetItemTotal()));
  const char* cursors[3] = {"setting_group_cursor", "setting_item_cursor", "setting_start_cursor"};
  for (int32_t i = 0; i < 3; ++i) {
    if (auto* node = package->GetNodeBase(top, cursors[i]))
      node->SetVisible(state_ == kDispatchSetting && settingCursor_ == i, false);
  }
  setText(Layout(kSituation), "dispatch_num",
          FormatFraction(GetFreeDispatchSlots(), kDispatchLimit));
  if (auto* node = package->GetNodeBase(Layout(kSituation), "return_cursor"))
    node->SetVisible(situationCursor_ == kSituationRows, false);
}

void GroupDispatchViewModel::Draw() {
  if (bound_) {
    topBackground_->Draw();
    dialogs_->Draw();
    if (LayoutAnime::LayAniPackage* package = GetPackage()) {
      UpdateNodes();
      package->Draw();
    }
    save_->Draw();
    help_->Draw();
    if (captureList_ != nullptr) captureList_->Draw();
    resultForm_->Draw();
    groupSetting_->Draw();
    itemSetting_->Draw();
    whatsNew_->Draw();
  }
  const float alpha = screenFade_.GetValue();
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (alpha <= 0.0f || layer == nullptr || layer->scene == nullptr) return;
  const dav::math::Size2 screen = dav::DrawManager::GetScreenSize();
  coverRect_->size = {screen.width, screen.height};
  coverRect_->SetPosition(0.0f, 0.0f);
  for (float(&corner)[4] : coverRect_->cornerColors.colors) {
    corner[0] = corner[1] = corner[2] = 0.0f;
    corner[3] = alpha;
  }
  coverRect_->MarkDirty();
  layer->Draw(coverRect_.get());
}

}  // namespace GroupDispatch
