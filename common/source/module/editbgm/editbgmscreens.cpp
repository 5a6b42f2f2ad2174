#include "common/source/module/editbgm/editbgmscreens.h"

#include <bit>
#include <utility>

#include "common/source/module/briefing/briefingcommon/tutorialwindow.h"
#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/editbgm/editbgmbattle.h"
#include "common/source/module/editbgm/editbgmlibrary.h"
#include "common/source/module/editbgm/editbgmreplace.h"
#include "common/source/module/editbgm/editbgmuser.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/kpisend/kpiorganization.h"
#include "common/source/module/telemetry/kpisendpoints.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace EditBGM {
namespace {

constexpr int32_t kFadeGroup = 0;
constexpr float kFadeSeconds = 0.2f;

// A fade group of one 0.2 s interpolation, started already visible from
// the scene switch and fading in from the map.
std::unique_ptr<BriefingTask::BriefingIPOGroupManager> MakeFade(bool fromMap) {
  auto ipo = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  ipo->CreateGroup(kFadeGroup, 0.0f);
  ipo->AddInterpolation(kFadeGroup, BriefingTask::kCurveLinear, 0.0f, kFadeSeconds, false);
  ipo->StartIPO(kFadeGroup, fromMap ? 0.0f : 1.0f, false);
  return ipo;
}

// The reset button's look while the menu takes no input, and its own.
constexpr LayoutAnime::Color4 kColorDisabled{105.0f / 255.0f, 105.0f / 255.0f, 105.0f / 255.0f,
                                             1.0f};
constexpr LayoutAnime::Color4 kColorWhite{1.0f, 1.0f, 1.0f, 1.0f};

void SetRootAlpha(LayoutAnime::LayAniPackage* package, const char* layout, float alpha) {
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(layout, "Root"))
    root->SetAlpha(alpha, false);
}

}  // namespace

// ---- EditBGMBG --------------------------------------------------------------------------

EditBGMBG::EditBGMBG(CommonLayout::InformationMessage* borrowed) : information_(borrowed) {}
EditBGMBG::~EditBGMBG() = default;

void EditBGMBG::Start() {
  if (information_ == nullptr) {
    own_ = std::make_unique<CommonLayout::InformationMessage>();
    information_ = own_.get();
  }
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  const bool fromMap = Task()->IsFromMap();
  ipo_ = MakeFade(fromMap);
  package_->SetVisible(true, kLayoutName);
  package_->SetAnime(0, kLayoutName, 0.0f, true, false, 1.0f, false);
  if (LayoutAnime::LayoutNodeSwitch* variant = package_->GetNodeSwitch(kLayoutName, "Switch_bg"))
    variant->SetSwitchIndex(fromMap ? 0 : 1, false);
  if (!fromMap) {
    background_ = std::make_unique<CommonLayout::TopBGAnime>(kBackgroundPriority);
    background_->Start();
  }
}

void EditBGMBG::Update(BriefingTask::BriefingTaskParam* param) {
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  if (ipo_ != nullptr) {
    ipo_->Update(dt);
    SetRootAlpha(package_, kLayoutName, ipo_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f));
  }
  if (own_ != nullptr) own_->Update(dt);
  if (background_ != nullptr) background_->Update();
}

void EditBGMBG::Draw() {
  if (own_ != nullptr) own_->Draw();
  if (background_ != nullptr) background_->Draw();
}

void EditBGMBG::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void EditBGMBG::OnResume() {
  if (package_ != nullptr) package_->SetVisible(true, kLayoutName);
}

void EditBGMBG::FadeOut() {
  if (ipo_ != nullptr && Task()->IsFromMap()) ipo_->StartIPO(kFadeGroup, 0.0f, true);
}

void EditBGMBG::SetInformation(int32_t id) {
  if (information_ == nullptr) return;
  using Line = CommonLayout::InformationMessage;
  if (id >= 0) {
    information_->SetMessageId(id > Line::kMessageBase ? id - Line::kMessageBase : id);
    return;
  }
  information_->SetMessageId(Line::kClear);
  if (id < Line::kKeep) information_->SetMessageId(Line::kHide);
}

// ---- EditBGMMenu ------------------------------------------------------------------------

EditBGMMenu::EditBGMMenu() = default;
EditBGMMenu::~EditBGMMenu() = default;

EditBGMMenu::Node EditBGMMenu::BuildTree() {
  auto leaf = [](int32_t value, int32_t text, int32_t help) {
    Node node;
    node.value = value;
    node.text = text;
    node.help = help;
    return node;
  };
  Node root = leaf(9, 0, -1);
  root.children.push_back(leaf(0, 109422, 305600));
  Node replace = leaf(1, 109401, 305606);
  replace.children = {leaf(3, 109420, 305608), leaf(4, 109408, 305608), leaf(5, 109424, 305608)};
  root.children.push_back(replace);
  Node own = leaf(2, 109415, 305612);
  own.children = {leaf(6, 109418, 305613), leaf(7, 109427, 305621), leaf(8, 109428, 305622)};
  root.children.push_back(own);
  return root;
}

int16_t EditBGMMenu::ScreenForValue(int32_t value) {
  switch (value) {
    case 0:
      return kScreenBattle;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
      return static_cast<int16_t>(value + 1);
    default:
      return -1;
  }
}

const EditBGMMenu::Node& EditBGMMenu::Selected() const {
  const Node& main = tree_.children[static_cast<size_t>(tree_.selected)];
  if (level_ == 0 || main.children.empty()) return main;
  return main.children[static_cast<size_t>(main.selected)];
}

void EditBGMMenu::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  ipo_ = MakeFade(Task()->IsFromMap());
  tree_ = BuildTree();
  for (const char* name : {"cursor_anime", "backlog_voice"})
    if (LayoutAnime::LayAniPackage* sub = package_->FindSubPackage(name))
      sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  BindReturn();
  package_->SetVisible(true, kLayoutName);
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "MainMenu")) {
    loop->SetLoopCount(static_cast<int>(tree_.children.size()), true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int i = node->AsLoop()->GetCurrentIndex();
      if (i < 0 || i >= static_cast<int>(tree_.children.size())) return;
      const Node& item = tree_.children[static_cast<size_t>(i)];
      const bool on = i == tree_.selected || i == tree_.hovered;
      if (auto* panel = package_->GetNodeButton(kLayoutName, "MainMPanel"))
        panel->SetButtonState(on ? 2 : 0);
      if (auto* marker = package_->GetNodeBase(kLayoutName, "MainMarker"))
        marker->SetVisible(i == tree_.selected && level_ == 0, false);
      if (auto* text = package_->GetNodeText(kLayoutName, "MainText"))
        text->SetStringId(item.text, false);
      if (auto* arrow = package_->GetNodeBase(kLayoutName, "MainArrow"))
        arrow->SetVisible(!item.children.empty(), false);
    });
  }
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "MidLoop")) {
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const Node& main = tree_.children[static_cast<size_t>(tree_.selected)];
      const int i = node->AsLoop()->GetCurrentIndex();
      if (i < 0 || i >= static_cast<int>(main.children.size())) return;
      const bool on = i == main.selected || i == main.hovered;
      if (auto* panel = package_->GetNodeButton(kLayoutName, "MidMPanel"))
        panel->SetButtonState(on ? 2 : 0);
      if (auto* marker = package_->GetNodeBase(kLayoutName, "MidMarker"))
        marker->SetVisible(i == main.selected && level_ == 1, false);
      if (auto* text = package_->GetNodeText(kLayoutName, "MidText"))
        text->SetStringId(main.children[static_cast<size_t>(i)].text, false);
    });
  }
  for (const char* name : {"MainMPanel", "MidMPanel"})
    if (auto* panel = package_->GetNodeButton(kLayoutName, name)) panel->SetAutoState(false);
  BindPointer();
  if (auto* reset =
          package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, "BtnInit")) {
    reset->SetAutoState(true);
    reset->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int m) {
      if (state_ == kStateInput && (m & Input::kFirstPointer) != 0) OpenResetQuestion();
    });
  }
  ShowSubMenu();
  SetInput(false);
  ShowHelp();
  snapshot_ = TakeSnapshot();
}

EditBGMMenu::Snapshot EditBGMMenu::TakeSnapshot() {
  Snapshot s;
  const UserBgm::MyCharaTrack* tracks = UserBgm::GetMyCharaTracks();
  for (int i = 0; i < UserBgm::kMyCharaTrackCount; ++i)
    s.chorus.push_back(tracks[i].fromStartPosition);
  const UserBgm::MusicSlot* menu = UserBgm::GetMenuSlots();
  for (int i = 0; i < UserBgm::kMenuSlotCount; ++i) s.sources.push_back(menu[i].source);
  for (int i = 0; i < UserBgm::kSceneSlotCount; ++i)
    s.sources.push_back(UserBgm::GetSceneSlot(i)->source);
  const UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
  for (int i = 0; i < UserBgm::kCharacterRecordCount; ++i)
    for (const UserBgm::MusicSlot& slot : records[i].slots) s.sources.push_back(slot.source);
  const UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
  for (int i = 0; i < UserBgm::kUserMusicCount; ++i)
    s.volumes.push_back(std::bit_cast<uint32_t>(music[i].volume));
  return s;
}

void EditBGMMenu::BindPointer() {
  // The rows of both levels: hovering one marks it, a click selects it
  // and decides as the decide button does.
  struct Level {
    const char* button;
    const char* loop;
    int level;
  };
  for (const Level& l : {Level{"MainMPanel", "MainMenu", 0}, Level{"MidMPanel", "MidLoop", 1}}) {
    LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, l.button);
    if (button == nullptr) continue;
    button->SetButtonEnabled(true);
    auto list = [this, l]() -> Node& {
      return l.level == 0 ? tree_ : tree_.children[static_cast<size_t>(tree_.selected)];
    };
    auto row = [this, l, list]() {
      LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, l.loop);
      const int i = loop != nullptr ? loop->GetCurrentIndex() : -1;
      return i >= 0 && i < static_cast<int>(list().children.size()) ? i : -1;
    };
    button->SetCursorEnterCallback([this, row, list](LayoutAnime::LayoutNodeButton*) {
      const int i = row();
      if (state_ != kStateInput || i < 0) return;
      list().hovered = i;
      PlaySe(kCursorSound);
    });
    button->SetCursorLeaveCallback([this, list](LayoutAnime::LayoutNodeButton*) {
      if (state_ == kStateInput) list().hovered = -1;
    });
    button->SetClickCallback([this, row, list, l](LayoutAnime::LayoutNodeButton*, unsigned int m) {
      const int i = row();
      if (state_ != kStateInput || (m & Input::kFirstPointer) == 0 || i < 0) return;
      if (l.level == 0 && (level_ != 0 || i != tree_.selected)) {
        // Another main item: its sub-menu closes and the item is chosen.
        tree_.children[static_cast<size_t>(tree_.selected)].hovered = -1;
        level_ = 0;
        tree_.selected = i;
        ShowSubMenu();
      }
      list().selected = i;
      list().hovered = -1;
      if (l.level == 1) level_ = 1;
      Decide();
    });
  }
}

void EditBGMMenu::ShowSubMenu() {
  LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "MidLoop");
  if (loop == nullptr) return;
  const Node& main = tree_.children[static_cast<size_t>(tree_.selected)];
  loop->SetLoopCount(level_ == 1 ? static_cast<int>(main.children.size()) : 0, true);
  loop->SetVisible(level_ == 1, false);
}

void EditBGMMenu::BindReturn() {
  BindButton(kLayoutName, "return", [this](LayoutAnime::LayoutNodeButton* button, unsigned int) {
    if (state_ == kStateInput) OnReturn(button, 1);
  });
}

void EditBGMMenu::SetInput(bool enabled) {
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(enabled);
  for (const char* name : {"MainMPanel", "MidMPanel", "BtnInit"})
    if (auto* button = package_->FindNodeOfClass<LayoutAnime::LayoutNodeButton>(kLayoutName, name))
      button->SetHitTestEnabled(enabled);
  if (LayoutAnime::LayoutNodeBase* reset = package_->GetNodeBase(kLayoutName, "InitFol"))
    reset->SetColor(enabled ? kColorWhite : kColorDisabled, true);
}

void EditBGMMenu::ShowHelp() { ShowInformation(Selected().help); }

void EditBGMMenu::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || ipo_ == nullptr) return;
  ipo_->Update(param != nullptr ? param->deltaTime : 0.0f);
  switch (state_) {
    case kStateFadeWait:
      if (!Task()->IsFadeEnd()) break;
      Kpi::SendGameModeStart(kKpiMode);
      // The window ends at once when the explanation was seen before.
      Task()->AddTask(new BriefingCommon::TutorialWindow(kTutorialId, kTutorialLayout),
                      kScreenTutorial, true, GetId());
      state_ = kStateTutorial;
      break;
    case kStateTutorial:
    case kStateResetQuestion:
      if (GetTask(state_ == kStateTutorial ? kScreenTutorial : kScreenDialog) != nullptr) break;
      state_ = kStateShow;
      [[fallthrough]];
    case kStateShow:
      if (!ipo_->IsEnd(kFadeGroup)) break;
      SetInput(true);
      ShowHelp();
      state_ = kStateInput;
      break;
    case kStateInput: {
      if (param == nullptr) break;
      Node& main = tree_.children[static_cast<size_t>(tree_.selected)];
      Node& list = level_ == 0 ? tree_ : main;
      if (BriefingTask::MoveCursorIndex(param->buttons, Input::kUp, Input::kDown, &list.selected,
                                        static_cast<int>(list.children.size()), true, true, false,
                                        kCursorSound) != 0) {
        ShowHelp();
      } else if ((param->buttons.triggered & Input::kConfirm) != 0) {
        Decide();
      } else if ((param->buttons.triggered & Input::kReset) != 0) {
        OpenResetQuestion();
      } else if ((param->buttons.triggered & Input::kCancel) != 0 ||
                 (param->mouse.triggered & Input::kSecondPointer) != 0) {
        if (level_ == 0) {
          OnReturn(returnButton_, 1);
        } else {
          main.hovered = -1;
          level_ = 0;
          ShowSubMenu();
          PlaySe(kCancelSound);
          ShowHelp();
        }
      }
      break;
    }
    case kStateOpenWait:
      if (ipo_->IsEnd(kFadeGroup)) Open();
      break;
    case kStateScreen: {
      // Back when the screen it opened has ended.
      const int16_t screen = ScreenForValue(Selected().value);
      if (GetTask(screen) != nullptr) break;
      // The library screens have saved the system data already: what they
      // changed is no change to save on leaving.
      if (screen == kScreenUserTransfer || screen == kScreenUserRemove) snapshot_ = TakeSnapshot();
      package_->SetVisible(true, kLayoutName);
      BindReturn();
      state_ = kStateShow;
      break;
    }
    case kStateSaving:
      if (GetTask(kScreenSave) != nullptr) break;
      Kpi::SendEditBgmInfo();
      state_ = kStateLeaving;
      FadeOut();
      break;
    case kStateLeaving:
      if (Task()->IsFadeEnd() && ipo_->IsEnd(kFadeGroup)) state_ = kStateClose;
      break;
    case kStateClose:
      Kpi::SendGameModeEnd(kKpiMode);
      Task()->Finish();
      state_ = kStateClosed;
      break;
    default:
      break;
  }
  SetRootAlpha(package_, kLayoutName, ipo_->CalcIPO(kFadeGroup, 0, 0.0f, 1.0f));
}

void EditBGMMenu::Decide() {
  PlaySe(kDecideSound);
  const Node& selected = Selected();
  if (level_ == 0 && !selected.children.empty()) {
    level_ = 1;
    tree_.children[static_cast<size_t>(tree_.selected)].hovered = -1;
    ShowSubMenu();
    ShowHelp();
    return;
  }
  state_ = kStateOpenWait;
  SetInput(false);
}

void EditBGMMenu::Open() {
  const int16_t screen = ScreenForValue(Selected().value);
  EditBGMTaskHandler* opened = nullptr;
  switch (screen) {
    case kScreenBattle:
      opened = new EditBattleBGM;
      break;
    case kScreenBriefing:
      opened = new EditBGMBriefing;
      break;
    case kScreenSeries:
      opened = new EditBGMSeries;
      break;
    case kScreenStageCommon:
      opened = new EditBGMStageCommon;
      break;
    case kScreenUserControl:
      opened = new UserBGMControl;
      break;
    case kScreenUserTransfer:
      opened = new UserBGMTransfer;
      break;
    case kScreenUserRemove:
      opened = new UserBGMRemove;
      break;
    default:
      break;
  }
  if (opened != nullptr) {
    Task()->AddTask(opened, screen, true, GetId());
    package_->SetVisible(false, kLayoutName);
    state_ = kStateScreen;
    return;
  }
  // A value that names no screen: the menu takes the player's buttons
  // again as it does after a screen has closed.
  native::Log("## EditBGM::EditBGMMenu::Open - screen %d is not available\n",
              ScreenForValue(Selected().value));
  state_ = kStateShow;
}

void EditBGMMenu::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t mask) {
  if ((mask & 1u) == 0 || state_ != kStateInput) return;
  SetInput(false);
  if (HasChanges()) {
    // The system data is saved first; the menu fades out once the saving
    // screen has ended.
    state_ = kStateSaving;
    Task()->AddTask(new EditBGMSave, kScreenSave, true, GetId());
    return;
  }
  state_ = kStateLeaving;
  FadeOut();
  PlaySe(kCancelSound);
}

void EditBGMMenu::FadeOut() {
  if (Task()->IsFromMap()) {
    ipo_->StartIPO(kFadeGroup, 0.0f, true);
    if (auto* bg = dynamic_cast<EditBGMBG*>(GetTask(kScreenBG))) bg->FadeOut();
  } else {
    Task()->FadeScreen(false, 0.5f, false);
  }
}

void EditBGMMenu::OpenResetQuestion() {
  state_ = kStateResetQuestion;
  SetInput(false);
  PlaySe(kDecideSound);
  Task()->AddTask(new EditBGMDialog(kResetText,
                                    [](int32_t answer) {
                                      if (answer == 1) UserBgm::ResetAll();
                                    }),
                  kScreenDialog, true, GetId());
}

void EditBGMMenu::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void EditBGMMenu::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void EditBGMMenu::OnResume() {
  if (package_ == nullptr) return;
  package_->SetVisible(true, kLayoutName);
  BindReturn();
}

// ---- EditBGMSave ------------------------------------------------------------------------

EditBGMSave::EditBGMSave() = default;
EditBGMSave::~EditBGMSave() = default;

void EditBGMSave::Start() {
  EditBGMTaskHandler::Start();
  if (package_ == nullptr) return;
  save_ = std::make_unique<SaveLoad::SystemDataSave>();
}

void EditBGMSave::Update(BriefingTask::BriefingTaskParam* param) {
  if (state_ == -1 || save_ == nullptr) {
    // The frame after the save has finished (or without one) the screen
    // ends; the menu then goes on leaving.
    if (state_ != -2) EndTask(kSelf, -1);
    state_ = -2;
    return;
  }
  save_->Update(BriefingTask::FrameParam(param));
  if (!save_->IsFinished()) return;
  save_.reset();
  state_ = -1;
}

void EditBGMSave::Draw() {
  if (save_ != nullptr) save_->Draw();
}

// ---- EditBGMDialog ----------------------------------------------------------------------

EditBGMDialog::EditBGMDialog(const char* text, Answer answer)
    : text_(text), answer_(std::move(answer)) {}
EditBGMDialog::~EditBGMDialog() = default;

void EditBGMDialog::Start() {
  dialog_ = std::make_unique<CommonLayout::CommonDialog>(
      kPriority, text_, 1, Input::kConfirm, 2, Input::kCancel,
      CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
      true, true);
}

void EditBGMDialog::Update(BriefingTask::BriefingTaskParam* param) {
  if (dialog_ == nullptr) return;
  const int8_t answer = dialog_->Update(BriefingTask::FrameParam(param));
  if (answer == 0) return;
  dialog_.reset();
  Answer callback = std::move(answer_);
  EndTask(kSelf, -1);
  if (callback) callback(answer);
}

void EditBGMDialog::Draw() {
  if (dialog_ != nullptr) dialog_->Draw();
}

}  // namespace EditBGM
