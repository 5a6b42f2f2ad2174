#include "common/source/module/gallery/galleryscreens.h"

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefingframe.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/topbganime.h"
#include "common/source/module/commonlayout/tutorialdialog.h"
#include "common/source/module/commonlayout/warrecords.h"
#include "common/source/module/credit/credittask.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/gallery/gallerymovie.h"
#include "common/source/module/gallery/galleryseries.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace Gallery {
namespace {

constexpr int32_t kMenuGroup = 0;
constexpr float kMenuFadeSeconds = 0.2f;
// The belt animations of the series screen, the movies, and the
// tutorials and war records.
constexpr int kBeltSeries = 1;
constexpr int kBeltMovies = 4;
constexpr int kBeltRecords = 5;
// Priority of the common panels the gallery shows.
constexpr int32_t kPanelPriority = 0;
constexpr LayoutAnime::Color4 kGrey{128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1.0f};
using LayoutAnime::kWhite;

}  // namespace

// ---- GalleryBG --------------------------------------------------------------------------

GalleryBG::GalleryBG() = default;
GalleryBG::~GalleryBG() = default;

void GalleryBG::Start() {
  information_ = std::make_unique<CommonLayout::InformationMessage>();
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  if (LayoutAnime::LayAniPackage* button = package_->FindSubPackage("return_button"))
    button->SetAnime(0, nullptr, 0.0f, false, false, 1.0f, false);
  background_ = std::make_unique<CommonLayout::TopBGAnime>(kBackgroundPriority);
  background_->Start();
}

void GalleryBG::Update(BriefingTask::BriefingTaskParam* param) {
  const float dt = param != nullptr ? param->deltaTime : 0.0f;
  if (showInformation_ && information_ != nullptr) information_->Update(dt);
  if (background_ != nullptr) background_->Update();
}

void GalleryBG::Draw() {
  if (showInformation_ && information_ != nullptr) information_->Draw();
  if (background_ != nullptr) background_->Draw();
}

void GalleryBG::OnSuspend() {
  if (background_ != nullptr) background_->SetVisible(false);
}

void GalleryBG::OnResume() {
  if (background_ != nullptr) background_->SetVisible(true);
}

// ---- GalleryBelt ------------------------------------------------------------------------

void GalleryBelt::Start() {
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  package_->SetLoop(false, kLayoutName);
  package_->SetVisible(true, kLayoutName);
}

void GalleryBelt::Update(BriefingTask::BriefingTaskParam*) {
  if (package_ == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package_->GetNodeBase(kLayoutName, "Root"))
    root->SetAlpha(alpha_, false);
}

void GalleryBelt::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GalleryBelt::OnResume() {
  if (package_ != nullptr) package_->SetVisible(true, kLayoutName);
}

// ---- GalleryMenu ------------------------------------------------------------------------

GalleryMenu::GalleryMenu() = default;
GalleryMenu::~GalleryMenu() = default;

bool GalleryMenu::HasContentPackProfiles() {
  struct Run {
    int32_t (*count)();
    Database::SpecProfile (*get)(int32_t);
  };
  static constexpr Run kRuns[] = {
      {&Database::GetUnitProfileCount, &Database::GetUnitProfile},
      {&Database::GetWarshipProfileCount, &Database::GetWarshipProfile},
      {&Database::GetCharacterProfileCount, &Database::GetCharacterProfile}};
  for (const Run& run : kRuns) {
    const int32_t count = run.count();
    for (int32_t i = 0; i < count; ++i)
      if (run.get(i).GetContentPack() != 0) return true;
  }
  return false;
}

void GalleryMenu::Start() {
  ipo_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  ipo_->CreateGroup(kMenuGroup, 0.0f);
  ipo_->AddInterpolation(kMenuGroup, BriefingTask::kCurveSmoothStep, 0.0f, kMenuFadeSeconds, false);
  ipo_->StartIPO(kMenuGroup, 1.0f, false);
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  contentPacks_ = HasContentPackProfiles();
  for (const EntryInfo& info : kEntries)
    if (info.entry != kEntrySeriesPacks || contentPacks_) entries_.push_back(info);
  BindReturn();
  for (const char* name : {"return_button", "cursor_anime", "scrollBar"})
    if (LayoutAnime::LayAniPackage* sub = package_->FindSubPackage(name))
      sub->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  if (LayoutAnime::LayAniPackage* sub = package_->FindSubPackage("announce_profile"))
    sub->SetAnime(0, nullptr, 0.0f, false, false, 1.0f, false);
  package_->SetLoop(true, kLayoutName);
  package_->SetVisible(true, kLayoutName);
  if (LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "MenuLoop")) {
    loop->SetLoopCount(static_cast<int>(entries_.size()), true);
    loop->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
      const int i = node->AsLoop()->GetCurrentIndex();
      if (i < 0 || i >= static_cast<int>(entries_.size())) return;
      if (LayoutAnime::LayoutNodeBase* cursor = package_->GetNodeBase(kLayoutName, "MenuCursor"))
        cursor->SetVisible(i == cursor_ && inputShown_, false);
      if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "BtnMenu"))
        button->SetButtonState((i == cursor_ || i == hover_) && inputShown_ ? 2 : 0);
      if (LayoutAnime::LayoutNodeText* text = package_->GetNodeText(kLayoutName, "MenuText")) {
        text->SetStringId(entries_[static_cast<size_t>(i)].label, false);
        const bool grey =
            entries_[static_cast<size_t>(i)].entry == kEntryStaffRoll && !StaffRollSelectable();
        text->SetVertexColor(0, grey ? kGrey : kWhite, false);
      }
    });
  }
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "BtnMenu")) {
    button->SetAutoState(false);
    button->SetHitTestEnabled(false);
    auto row = [this]() {
      LayoutAnime::LayoutNodeLoop* loop = package_->GetNodeLoop(kLayoutName, "MenuLoop");
      const int i = loop != nullptr ? loop->GetCurrentIndex() : -1;
      return i >= 0 && i < static_cast<int>(entries_.size()) ? i : -1;
    };
    button->SetCursorEnterCallback([this, row](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateInputWait) return;
      const int i = row();
      if (i < 0) return;
      hover_ = i;
      PlaySe(kCursorSound);
      ShowEntryInformation(i);
    });
    button->SetCursorLeaveCallback([this](LayoutAnime::LayoutNodeButton*) {
      if (state_ != kStateInputWait) return;
      hover_ = -1;
      ShowEntryInformation(cursor_);
    });
    button->SetClickCallback([this, row](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (state_ != kStateInputWait || (mask & Input::kFirstPointer) == 0) return;
      if (row() >= 0) hover_ = row();
      Select();
    });
  }
  PlayBeltAnime(0, false, false);
  ShowEntryInformation(cursor_);
}

void GalleryMenu::BindReturn() {
  BindButton(kLayoutName, "return",
             [this](LayoutAnime::LayoutNodeButton* button, unsigned int mask) {
               if (state_ == kStateInputWait) OnReturn(button, mask);
             });
}

bool GalleryMenu::StaffRollSelectable() const { return GameFlags::GetWord(0) > 0; }

void GalleryMenu::ShowEntryInformation(int index) {
  if (index >= 0 && index < static_cast<int>(entries_.size()))
    ShowInformation(entries_[static_cast<size_t>(index)].information);
}

void GalleryMenu::SetInput(bool enabled) {
  if (package_ == nullptr) return;
  if (returnButton_ != nullptr) returnButton_->SetHitTestEnabled(enabled);
  if (LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayoutName, "BtnMenu"))
    button->SetHitTestEnabled(enabled);
}

void GalleryMenu::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || ipo_ == nullptr) return;
  ipo_->Update(param != nullptr ? param->deltaTime : 0.0f);
  switch (state_) {
    case kStateFadeWait:
      if (Task()->IsFadeEnd()) state_ = kStateShow;
      break;
    case kStateShow:
      if (!ipo_->IsEnd(kMenuGroup)) break;
      ShowEntryInformation(cursor_);
      SetInput(true);
      inputShown_ = true;
      state_ = kStateInputWait;
      [[fallthrough]];
    case kStateInputWait: {
      if (param == nullptr) break;
      const int count = static_cast<int>(entries_.size());
      if (BriefingTask::MoveCursorIndex(param->buttons, Input::kUp, Input::kDown, &cursor_, count,
                                        true, true, false, kCursorSound) != 0) {
        ShowEntryInformation(cursor_);
      } else if ((param->buttons.triggered & Input::kConfirm) != 0) {
        hover_ = -1;
        Select();
      } else if ((param->buttons.triggered & Input::kCancel) != 0 ||
                 (param->mouse.triggered & Input::kSecondPointer) != 0) {
        OnReturn(returnButton_, Input::kSecondPointer);
      }
      break;
    }
    case kStateOpenWait:
      if (ipo_->IsEnd(kMenuGroup) && Task()->IsFadeEnd()) Open();
      break;
    case kStateOpened:
      if (GetTask(opened_) != nullptr) break;
      ipo_->StartIPO(kMenuGroup, 0.0f, false);
      state_ = kStateShow;
      break;
    case kStateStaffRoll:
      if (GetTask(kScreenCredit) != nullptr) break;
      if (auto* bg = dynamic_cast<GalleryBG*>(GetTask(kScreenBG))) bg->SetShowInformation(true);
      Task()->FadeScreen(true, 0.5f, false);
      ResumeTask(kScreenBG, false);
      ResumeTask(kScreenBelt, false);
      ShowEntryInformation(cursor_);
      state_ = kStateFadeWait;
      break;
    case kStateLeaving:
      if (Task()->IsFadeEnd()) state_ = kStateClose;
      break;
    case kStateClose:
      Task()->Close();
      state_ = kStateClose - 1;  // closed: nothing more to do
      break;
    default:
      break;
  }
  if (LayoutAnime::LayoutNodeBase* root = package_->GetNodeBase(kLayoutName, "Root"))
    root->SetAlpha(ipo_->CalcIPO(kMenuGroup, 0, 0.0f, 1.0f), false);
}

void GalleryMenu::Select() {
  if (hover_ >= 0) cursor_ = hover_;
  const Entry entry = entries_[static_cast<size_t>(cursor_)].entry;
  if (entry == kEntryStaffRoll && !StaffRollSelectable()) {
    PlaySe(kRefusedSound);
    ShowEntryInformation(cursor_);
    return;
  }
  if (entry == kEntryStaffRoll)
    Task()->FadeScreen(false, 1.0f, false);
  else
    ipo_->StartIPO(kMenuGroup, 0.0f, true);
  state_ = kStateOpenWait;
  PlaySe(kDecideSound);
  ShowEntryInformation(cursor_);
}

void GalleryMenu::Open() {
  state_ = kStateOpened;
  GalleryTaskHandler* screen = nullptr;
  int belt = -1;
  switch (entries_[static_cast<size_t>(cursor_)].entry) {
    case kEntrySeries:
    case kEntrySeriesPacks:
      opened_ = kScreenSeries;
      screen = new GallerySeries(entries_[static_cast<size_t>(cursor_)].entry == kEntrySeriesPacks);
      belt = kBeltSeries;
      break;
    case kEntryMovies:
      opened_ = kScreenSeriesMovie;
      screen = new GallerySeriesMovie;
      belt = kBeltMovies;
      break;
    case kEntryTutorials:
      opened_ = kScreenTutorial;
      screen = new GalleryTutorial;
      belt = kBeltRecords;
      break;
    case kEntryWarRecords:
      opened_ = kScreenWarRecords;
      screen = new GalleryWarRecords;
      belt = kBeltRecords;
      break;
    case kEntryStaffRoll:
      opened_ = kScreenCredit;
      state_ = kStateStaffRoll;
      Task()->AddTask(new GalleryCredit, kScreenCredit, true, GetId());
      if (auto* bg = dynamic_cast<GalleryBG*>(GetTask(kScreenBG))) bg->SetShowInformation(false);
      SuspendTask(kScreenBG, -1);
      SuspendTask(kScreenBelt, -1);
      SuspendTask(kSelf, -1);
      return;
  }
  if (screen == nullptr) return;
  PlayBeltAnime(belt, true, false);
  Task()->AddTask(screen, opened_, true, GetId());
  SuspendTask(kSelf, -1);
}

void GalleryMenu::OnReturn(LayoutAnime::LayoutNodeButton*, uint32_t) {
  Task()->FadeScreen(false, 0.5f, false);
  state_ = kStateLeaving;
  PlaySe(kCancelSound);
  SetInput(false);
}

void GalleryMenu::End() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GalleryMenu::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayoutName);
}

void GalleryMenu::OnResume() {
  if (package_ == nullptr) return;
  BindReturn();
  package_->SetVisible(true, kLayoutName);
}

// ---- GalleryCredit ----------------------------------------------------------------------

GalleryCredit::GalleryCredit() : keptMusic_(BriefingTask::GetPlayingBgmNo()) {}

GalleryCredit::~GalleryCredit() {
  if (roll_ != nullptr) roll_->End();
}

void GalleryCredit::Start() {
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  roll_ = std::make_unique<Credit::CreditTask>(true, kRollPriority);
  roll_->Start();
  Task()->FadeScreen(true, 0.0f, false);
}

void GalleryCredit::Update(BriefingTask::BriefingTaskParam* param) {
  if (roll_ == nullptr) return;
  roll_->Update(BriefingTask::FrameParam(param));
  if (roll_->GetPhase() != Credit::CreditTask::kFinished) return;
  if (keptMusic_ >= 0) BriefingTask::PlayBgm(keptMusic_, -1.0f, 1);
  Task()->FadeScreen(false, 0.0f, false);
  roll_->End();
  roll_.reset();
  EndTask(kSelf, -1);
}

void GalleryCredit::Draw() {
  if (roll_ != nullptr) roll_->Draw();
}

// ---- GalleryTutorial and GalleryWarRecords ----------------------------------------------

GalleryTutorial::GalleryTutorial() = default;
GalleryTutorial::~GalleryTutorial() {
  if (panel_ != nullptr) panel_->Close();
}

void GalleryTutorial::Start() {
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  panel_ = std::make_unique<CommonLayout::TutorialListPanel>(kPanelPriority, nullptr);
  panel_->showBackground = false;
  ShowInformation(kInformationId);
}

void GalleryTutorial::Update(BriefingTask::BriefingTaskParam* param) {
  if (panel_ == nullptr) return;
  panel_->Update(BriefingTask::FrameParam(param));
  if (panel_->GetState() != CommonLayout::TutorialListPanel::kFinished) return;
  panel_->Close();
  panel_.reset();
  PlayBeltAnime(kBeltRecords, true, true);
  EndTask(kSelf, -1);
}

void GalleryTutorial::Draw() {
  if (panel_ != nullptr) panel_->Draw();
}

GalleryWarRecords::GalleryWarRecords() = default;
GalleryWarRecords::~GalleryWarRecords() {
  if (panel_ != nullptr) panel_->Close();
}

void GalleryWarRecords::Start() {
  GalleryTaskHandler::Start();
  if (package_ == nullptr) return;
  panel_ = std::make_unique<CommonLayout::WarRecordsPanel>(kPanelPriority, nullptr);
  panel_->SetShowBackground(false);
  ShowInformation(kInformationId);
}

void GalleryWarRecords::Update(BriefingTask::BriefingTaskParam* param) {
  if (panel_ == nullptr) return;
  panel_->Update(BriefingTask::FrameParam(param));
  if (panel_->GetState() != CommonLayout::WarRecordsPanel::kFinished) return;
  panel_->Close();
  panel_.reset();
  PlayBeltAnime(kBeltRecords, true, true);
  EndTask(kSelf, -1);
}

void GalleryWarRecords::Draw() {
  if (panel_ != nullptr) panel_->Draw();
}

}  // namespace Gallery
