#include "common/source/module/title/title.h"

#include <cstdio>

#include "common/source/module/agreement/agreementpagedialog.h"
#include "common/source/module/agreement/analyticsoption.h"
#include "common/source/module/title/billboardmovieplayer.h"
#include "common/source/module/title/titleconfig.h"
#include "common/source/module/title/titlemovie.h"

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/module/briefing/briefingtask/briefinginterpolation.h"
#include "common/source/module/commonlayout/commondialog.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/saveloadscreen.h"
#include "common/source/module/flow/savetasks.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/kpititleplay.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/topmenu/topmenubg.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/effecttextnode.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace Title {
namespace {

constexpr const char* kLayout = TitleMainTask::kLayoutName;

// Interpolation groups.
enum Group : int32_t {
  kLogoGroup = 0,
  kEffectGroup = 1,
  kMainMenuGroup = 2,
  kLanguageGroup = 3,
  kMovieGroup = 4,
};
constexpr float kGroupSeconds[] = {0.5f, 0.5f, 0.3f, 0.3f, 0.3f};

constexpr uint32_t kUp = Input::kUp;
constexpr uint32_t kDown = Input::kDown;
constexpr uint32_t kTitleDecide = Input::kConfirm;
constexpr uint32_t kCancel = Input::kCancel;
using Input::kFirstPointer;
constexpr uint32_t kSecondPointer = 0x2;
constexpr uint8_t kClicked = 0x1;
constexpr uint8_t kClosed = 0x2;
constexpr uint8_t kSlotZeroSave = 0x1;
constexpr uint8_t kQuickLoadSave = 0x2;

constexpr const char* kDecideSound = "sa00010.hqa";
constexpr const char* kStartSound = "sa00020.hqa";
constexpr const char* kCancelSound = "sa00040.hqa";
constexpr const char* kRefusedSound = "sa00070.hqa";
constexpr const char* kCursorSound = "sa00140.hqa";

// Delete confirmation.
constexpr int8_t kAnswerFirst = 1;
constexpr int8_t kAnswerSecond = 2;

// Scroll bar of the language list.
constexpr float kScrollBarLength = 328.0f;
constexpr float kScrollBarMinThumb = 12.0f;

constexpr int kAllSlots = true;

}  // namespace

Title::Title() : headers_(std::make_unique<SaveLoad::LoadInformationHeader>()) {}

Title::~Title() = default;

TitleMainTask* Title::Task() const { return static_cast<TitleMainTask*>(GetManager()); }

void Title::PlaySe(const char* name) const { Sound::Specific::GetSe().Play(name, nullptr); }

void Title::Start() {
  ipo_ = std::make_unique<BriefingTask::BriefingIPOGroupManager>();
  for (int32_t group = kLogoGroup; group <= kMovieGroup; ++group) {
    ipo_->CreateGroup(group, 0.0f);
    ipo_->AddInterpolation(group, BriefingTask::kCurveLinear, 0.0f, kGroupSeconds[group], false);
    // Groups 0, 1 and 4 at their end reversed (value 0), 2 and 3 at their
    // end forward (value 1).
    const bool reversed = group != kMainMenuGroup && group != kLanguageGroup;
    ipo_->StartIPO(group, kGroupSeconds[group], reversed);
  }
  package_ = Task() != nullptr ? Task()->GetPackage() : nullptr;
  if (package_ != nullptr) SetUpLayout();
  // Telemetry: initialised once per run; the log-in waits for consent.
  Kpi::Initialize();
  Kpi::Login();
}

LayoutAnime::LayoutNodeText* Title::PaintMenuText(const char* name) const {
  // A plain text or a glowing one: both are white; the glow is blue.
  LayoutAnime::LayoutNodeBase* node = package_->FindNode(kLayout, name);
  auto* text = dynamic_cast<LayoutAnime::LayoutNodeText*>(node);
  if (text == nullptr) return nullptr;
  text->SetVertexColor(0, {1.0f, 1.0f, 1.0f, 1.0f}, false);
  if (auto* glowing = dynamic_cast<LayoutAnime::LayoutNodeEffectText*>(node))
    glowing->SetEffectColor(kMenuGlow[0], kMenuGlow[1], kMenuGlow[2], kMenuGlow[3]);
  return text;
}

void Title::SetUpLayout() {
  layout_ = package_->FindLayout(kLayout);
  package_->SetLoop(true, kLayout);
  package_->SetVisible(true, kLayout);
  package_->GetNodeBase(kLayout, "START_MENU")->SetVisible(true, false);
  package_->GetNodeBase(kLayout, "MAIN_MENU")->SetVisible(false, false);
  package_->GetNodeBase(kLayout, "LANGUAGE_MENU")->SetAlpha(0.0f, false);

  languages_ = {0, 1, 2, 3, 4, 5};
  languageCount_ = static_cast<int32_t>(languages_.size());
  menuLineCount_ = kMenuLines;
  package_->GetNodeLoop(kLayout, "MenuLoop")->SetLoopCount(menuLineCount_, false);
  package_->GetNodeLoop(kLayout, "MenuLoop")
      ->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
        const int row = node->AsLoop()->GetCurrentIndex();
        if (LayoutAnime::LayoutNodeText* text = PaintMenuText("MenuText"))
          text->SetStringId(GetMenuTextId(row), false);
        LayoutAnime::LayoutNodeButton* button = package_->GetNodeButton(kLayout, "MenuBtn");
        button->SetButtonState(row == cursor_ ? 2 : 0);
        button->SetButtonEnabled(true);
      });
  package_->GetNodeSwitch(kLayout, "MenuLineCount")->SetSwitchIndex(menuLineCount_, false);
  package_->GetNodeLoop(kLayout, "LanguageLoop")->SetLoopCount(languageCount_, false);
  package_->GetNodeLoop(kLayout, "LanguageLoop")
      ->SetItemCallback([this](LayoutAnime::LayoutNodeFolder* node) {
        const int row = node->AsLoop()->GetCurrentIndex();
        LayoutAnime::LayoutNodeText* text = PaintMenuText("LanguageText");
        if (text != nullptr && row >= 0 && row < static_cast<int>(languages_.size()))
          text->SetStringId(kLanguageTextIds[languages_[static_cast<size_t>(row)]], false);
        package_->GetNodeButton(kLayout, "LanguageButton")
            ->SetButtonState(row == languageCursor_ ? 2 : 0);
      });
  package_->GetNodeSwitch(kLayout, "LanguageBaseSwitch")
      ->SetSwitchIndex(languageCount_ == kLanguageRows ? 0 : 1, false);

  scrollBar_ =
      std::make_unique<CommonLayout::CommonScrollBar>(package_->FindSubPackage("scrollBar"));
  scrollBar_->SetRange(kLanguageRows, kLanguageRows, kScrollBarLength, kScrollBarMinThumb, 1.0f);

  auto menuClick = [this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
    if (mask != kFirstPointer) return;
    if (state_ != kMainMenu && state_ != kSubMenu && state_ != kLanguageMenu) return;
    if (state_ != kLanguageMenu)
      cursor_ = package_->GetNodeLoop(kLayout, "MenuLoop")->GetCurrentIndex();
    pointerFlags_ |= kClicked;
  };
  LayoutAnime::LayoutNodeButton* menuButton = package_->GetNodeButton(kLayout, "MenuBtn");
  menuButton->SetClickCallback(menuClick);
  menuButton->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
    if (state_ == kMainMenu || state_ == kSubMenu)
      cursor_ = package_->GetNodeLoop(kLayout, "MenuLoop")->GetCurrentIndex();
  });
  LayoutAnime::LayoutNodeButton* languageButton =
      package_->GetNodeButton(kLayout, "LanguageButton");
  languageButton->SetClickCallback(menuClick);
  languageButton->SetCursorEnterCallback([this](LayoutAnime::LayoutNodeButton*) {
    if (state_ == kLanguageMenu)
      languageCursor_ = package_->GetNodeLoop(kLayout, "LanguageLoop")->GetCurrentIndex();
  });
  for (const char* name : {"CloseButton", "LanguageCloseButton"}) {
    LayoutAnime::LayoutNodeButton* close = package_->GetNodeButton(kLayout, name);
    close->SetClickCallback([this](LayoutAnime::LayoutNodeButton*, unsigned int mask) {
      if (mask == kFirstPointer) pointerFlags_ |= kClosed;
    });
    close->SetAutoState(true);
  }

  package_->GetNodeBase(kLayout, "TrialText")->SetVisible(false, false);
  package_->GetNodeSwitch(kLayout, "IsPremium")->SetSwitchIndex(0, false);
  if (LayoutAnime::LayAniPackage* cursor = package_->FindSubPackage("TitleCursor")) {
    cursor->SetFollowsHost(false);
    cursor->SetAnime(0, nullptr, 0.0f, true, true, 1.0f, false);
  }
}

int32_t Title::GetMenuTextId(int row) const {
  if (row < 0 || row >= kMenuLines) return 0;
  return menuTextIds_[(InSubMenuHalf() ? kMenuLines : 0) + row];
}

bool Title::InSubMenuHalf() const {
  return state_ == kSubMenu || state_ == kOptionsFadeOut || state_ == kOptionsReturn ||
         state_ == kLanguageMenu || state_ == kLanguageClosing || state_ == kAnalyticsSetting ||
         state_ == kDeleteConfirm || state_ == kDeleteOpening || state_ == kDeleting ||
         (state_ == kSavingSystemData && continuation_ == kSubMenu) ||
         (state_ == kSavingSystemData && continuation_ == kLanguageMenu);
}

bool Title::InLanguageStates() const {
  return state_ == kLanguageMenu || state_ == kLanguageClosing ||
         (state_ == kSavingSystemData && continuation_ == kLanguageMenu);
}

void Title::OnSuspend() {
  if (package_ != nullptr) package_->SetVisible(false, kLayout);
}

void Title::OnResume() {
  if (package_ == nullptr || music_.GetMusic().empty()) return;
  BriefingTask::PlayBgm(music_.Next(), -1.0f, 1);
  package_->SetVisible(true, kLayout);
}

void Title::Update(BriefingTask::BriefingTaskParam* param) {
  if (package_ == nullptr || ipo_ == nullptr) {
    EndTask(kSelf, -1);
    return;
  }
  const Input::ButtonState& buttons = param->buttons;
  const Input::MouseState& mouse = param->mouse;
  const float dt = param->deltaTime;
  static const TaskUpdateParam kBlank{};
  const TaskUpdateParam& taskParam = param->param != nullptr ? *param->param : kBlank;
  ipo_->Update(dt);
  if (effectBg_) effectBg_->UpdateEffect(dt);
  package_->GetNodeText(kLayout, "StartText")
      ->SetStringId(Input::IsPadActive() ? kStartTextPad : kStartTextPointer, false);
  // Without a background movie it counts as stopped.
  bool movieStopped = true;
  if (backgroundMovie_) {
    backgroundMovie_->SetPostEffectStrength(1.0f + kMovieStrengthScale *
                                                       ipo_->CalcIPO(kMovieGroup, 0, 0.0f, 1.0f));
    movieStopped = !backgroundMovie_->Update(dt, buttons, mouse);
  }

  switch (state_) {
    case kReadHeaders:
      headers_->Update(taskParam);
      if (headers_->IsFinished()) AfterHeaders();
      break;
    case kQuickLoad:
      load_->Update(taskParam);
      if (load_->IsFinished()) {
        const bool loaded = load_->IsSucceeded() && SaveLoad::HasPendingSaveLoadRequest();
        load_.reset();
        if (loaded) {
          state_ = kLeave;
        } else {
          headers_ = std::make_unique<SaveLoad::LoadInformationHeader>();
          state_ = kReadHeaders;
        }
      }
      break;
    case kStartScreen:
      if (idleTime_ > kIdleSeconds) {
        if (backgroundMovie_) backgroundMovie_->Stop();
        state_ = kAttractFadeOut;
      } else {
        HandleStartScreen(buttons, mouse);
      }
      break;
    case kPrivacyPolicy:
      if (UpdateConsentPage(taskParam)) {
        const int32_t result = consentPage_->GetResult();
        consentPage_.reset();
        if (result == Agreement::kResultAccept) {
          SaveSystemData(kAnalyticsQuestion);
        } else {
          ShowStartScreen(true);
          state_ = kStartScreen;
        }
      }
      break;
    case kAnalyticsQuestion:
      // An answer given before is not asked again.
      if (!consentPage_ && Agreement::GetSystemParameter().IsAnalyticsAnswered()) {
        state_ = kMenuOpening;
        break;
      }
      if (!consentPage_) OpenConsentPage(std::make_unique<Agreement::AnalyticsDialog>());
      if (UpdateConsentPage(taskParam)) {
        consentPage_.reset();
        SaveSystemData(kMenuOpening);
      }
      break;
    case kAnalyticsSetting:
      if (UpdateConsentPage(taskParam)) {
        const int32_t result = consentPage_->GetResult();
        consentPage_.reset();
        if (result != Design::kResultNone) {
          SaveSystemData(kSubMenu);
        } else {
          state_ = kSubMenu;
        }
      }
      break;
    case kMenuOpening:
      package_->GetNodeBase(kLayout, "MAIN_MENU")->SetVisible(true, false);
      if (ipo_->IsEnd(kMainMenuGroup)) state_ = kMainMenu;
      break;
    case kMainMenu:
      HandleMainMenu(buttons, mouse);
      break;
    case kLoadScreen:
      if (saveLoad_ != nullptr) saveLoad_->Update(taskParam);
      if (saveLoad_ == nullptr || saveLoad_->GetState() == SaveLoad::SaveLoadLayout::kFinished) {
        saveLoad_.reset();
        if (SaveLoad::HasPendingSaveLoadRequest()) {
          Task()->StartFade(false, kScreenFadeSeconds, false);
          state_ = kLeaveFadeOut;
        } else {
          state_ = kMainMenu;
        }
      }
      break;
    case kSubMenu:
      HandleSubMenu(buttons, mouse);
      break;
    case kLanguageMenu:
      if (ipo_->IsEnd(kLanguageGroup)) HandleLanguageMenu(buttons, mouse);
      break;
    case kLanguageClosing:
      if (ipo_->IsEnd(kLanguageGroup)) {
        package_->GetNodeBase(kLayout, "LANGUAGE_MENU")->SetAlpha(0.0f, false);
        state_ = kSubMenu;
      }
      break;
    case kSavingSystemData:
      save_->Update(taskParam);
      if (save_->IsFinished()) {
        save_.reset();
        state_ = continuation_;
      }
      break;
    case kNoSaveNotice:
      if (!dialog_ || dialog_->Update(taskParam) != 0) {
        dialog_.reset();
        state_ = kMainMenu;
      }
      break;
    case kDeleteConfirm: {
      if (!dialog_) {
        state_ = kSubMenu;
        break;
      }
      const int8_t answer = dialog_->Update(taskParam);
      if (answer == kAnswerFirst) {
        dialog_ = std::make_unique<CommonLayout::CommonDialog>(
            kDialogPriority, false, "d00972", CommonLayout::CommonDialog::DefaultPosition,
            CommonLayout::CommonDialog::DefaultPosition, true, true);
        state_ = kDeleteOpening;
      } else if (answer != 0) {
        dialog_.reset();
        state_ = kSubMenu;
      }
      break;
    }
    case kDeleteOpening:
      if (!dialog_) {
        state_ = kSubMenu;
        break;
      }
      dialog_->Update(taskParam);
      if (dialog_->GetState() == CommonLayout::CommonDialog::kWaiting) {
        delete_ = std::make_unique<SaveLoad::DeleteMapSaveData>(kAllSlots);
        state_ = kDeleting;
      }
      break;
    case kDeleting:
      if (!dialog_ || !delete_) {
        state_ = kSubMenu;
        break;
      }
      dialog_->Update(taskParam);
      delete_->Update(taskParam);
      if (delete_->IsFinished()) {
        dialog_->ForceInput(0);
        Task()->SetResult(TitleMainTask::kResultTitleAgain);
        EndTask(kSelf, -1);
        state_ = kLeave;
      }
      break;
    case kOptionsFadeOut:
      if (Task()->IsFadeDone() && movieStopped) {
        // The options run as a screen of their own above this one.
        GetManager()->AddTask(new TitleConfig, TitleConfig::kScreenId, true, GetId());
        SuspendTask(kSelf, -1);
        state_ = kOptionsReturn;
      }
      break;
    case kOptionsReturn:
      // Back from the options: the system menu that opened them, with the
      // cursor on the options row, fading in from black; the background
      // movie plays again once it has.
      if (GetTask(TitleConfig::kScreenId) != nullptr) break;
      if (!optionsFadingIn_) {
        Task()->StartFade(true, kScreenFadeSeconds, false);
        cursor_ = 0;
        optionsFadingIn_ = true;
        break;
      }
      if (!Task()->IsFadeDone()) break;
      optionsFadingIn_ = false;
      StartBackgroundMovie();
      idleTime_ = 0.0f;
      state_ = kSubMenu;
      break;
    case kFadeIn:
      // After the opening movie: once its screen has gone.
      if (GetTask(TitleMovie::kScreenId) != nullptr) break;
      Task()->StartFade(true, kScreenFadeSeconds, false);
      for (int32_t group : {kLogoGroup, kEffectGroup, kMovieGroup})
        ipo_->StartIPO(group, kGroupSeconds[group], true);
      state_ = kStartBackground;
      break;
    case kStartBackground:
      if (Task()->IsFadeDone()) {
        StartBackgroundMovie();
        logoTime_ = 0.0f;
        idleTime_ = 0.0f;
        state_ = kStartScreen;
      }
      break;
    case kAttractFadeOut:
      Task()->StartFade(false, kScreenFadeSeconds, false);
      state_ = kAttractMovie;
      break;
    case kAttractMovie:
      if (Task()->IsFadeDone() && movieStopped) {
        // The opening movie plays as a screen above this one; coming back
        // (OnResume) plays the next title music.
        backgroundMovie_.reset();
        GetManager()->AddTask(new TitleMovie, TitleMovie::kScreenId, true, GetId());
        if (package_ != nullptr) package_->SetVisible(false, kLayout);
        BriefingTask::StopBgm(-1.0f);
        ShowStartScreen(false);
        SuspendTask(kSelf, -1);
        state_ = kFadeIn;
      }
      break;
    case kLeaveFadeOut:
      if (Task()->IsFadeDone()) {
        if (backgroundMovie_) backgroundMovie_->Stop();
        state_ = kLeave;
      }
      break;
    case kLeave:
      if (movieStopped) LeaveWithChoice();
      break;
    default:
      break;
  }

  idleTime_ += dt;
  if (backgroundMovie_) {
    // With a background movie the first seconds count double and the logo
    // dims after five.
    if (logoTime_ < kLogoDimSeconds) {
      logoTime_ += dt;
      if (logoTime_ >= kLogoDimSeconds) ipo_->StartIPO(kLogoGroup, 0.0f, false);
    }
    if (idleTime_ < kLogoDimSeconds) idleTime_ += dt;
  }
  if (InLanguageStates()) {
    ApplyLanguageMenuFade();
  } else {
    ApplyMenuFades();
  }
  if (scrollBar_) scrollBar_->Update(languageCursor_, dt);
}

void Title::AfterHeaders() {
  const uint8_t* records[kSaveSlotCount] = {};
  for (int slot = 0; slot < kSaveSlotCount; ++slot) records[slot] = headers_->GetHeader(slot);
  const SaveChoice choice = ChooseSaves(records);
  quickLoadSlot_ = choice.quickLoadSlot;
  saveFlags_ = choice.quickLoadSlot >= 0 ? kQuickLoadSave : 0;
  if (GameFlags::GetWord(GameFlags::kSoftResetWord) != 0 && choice.quickLoadSlot >= 0) {
    headers_.reset();
    native::Log("[Title] ソフトリセット後のクイックロードを開始します。 %d\n",
                choice.quickLoadSlot);
    load_ = std::make_unique<SaveLoad::MainDataLoad>(choice.quickLoadSlot);
    state_ = kQuickLoad;
    GameFlags::SetWord(GameFlags::kSoftResetWord, 0);
    return;
  }
  if (choice.slotZeroHasSave) saveFlags_ |= kSlotZeroSave;
  const int32_t ids[2 * kMenuLines] = {
      (saveFlags_ & kSlotZeroSave) != 0 ? kMenuLoadSlotZero : kMenuNewGame,
      kMenuLoad,
      kMenuSystem,
      kMenuQuit,
      kMenuOptions,
      kMenuLanguage,
      kMenuAnalytics,
      kMenuDelete};
  std::copy(std::begin(ids), std::end(ids), menuTextIds_);
  titleNumber_ = choice.hasStage ? TitleNumberOfStage(choice.stageId) : 0;
  if (titleNumber_ < 1 || titleNumber_ > 9979) {
    effectBg_ = std::make_unique<TopMenu::TopMenuEffectBG>();
    effectBg_->Start();
  }
  music_.Load(titleNumber_);
  headers_.reset();
  state_ = kAttractMovie;
  GameFlags::SetWord(GameFlags::kSoftResetWord, 0);
}

void Title::HandleStartScreen(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  if (buttons.triggered == 0 && mouse.released == 0) return;
  ipo_->StartIPO(kMainMenuGroup, 0.0f, true);
  if (startScreen_) {
    // The logo brightens; without a background movie it never dimmed.
    const float at = ipo_->IsEnd(kLogoGroup) ? (logoTime_ < kLogoDimSeconds ? 1.0f : 0.0f)
                                             : ipo_->GetElapsedTime(kLogoGroup, 0);
    ipo_->StartIPO(kLogoGroup, at, true);
    ipo_->StartIPO(kMovieGroup, 0.0f, false);
    ipo_->StartIPO(kEffectGroup, 0.0f, false);
  }
  PlaySe(kStartSound);
  startScreen_ = false;
  // The menu's bars show once the menu opens: under a consent page they
  // would show without their texts (the menu has no rows yet to offer).
  const Agreement::SystemParameter& consent = Agreement::GetSystemParameter();
  package_->GetNodeBase(kLayout, "MAIN_MENU")
      ->SetVisible(!consent.IsPrivacyPolicyPending() && consent.IsAnalyticsAnswered(), false);
  if (consent.IsPrivacyPolicyPending()) {
    OpenConsentPage(std::make_unique<Agreement::PpDialog>());
    state_ = kPrivacyPolicy;
  } else if (consent.IsAnalyticsAnswered()) {
    state_ = kMenuOpening;
  } else {
    state_ = kAnalyticsQuestion;
  }
}

void Title::OpenConsentPage(std::unique_ptr<Agreement::AgreementPageDialogBase> page) {
  consentPage_ = std::move(page);
  consentPage_->SetPriority(kDialogPriority);
  consentPageOpened_ = false;
}

bool Title::UpdateConsentPage(const TaskUpdateParam& param) {
  if (!consentPage_) return true;
  consentPage_->Update(param);
  if (!consentPageOpened_) {
    if (consentPage_->IsReady()) consentPageOpened_ = consentPage_->Open();
    return false;
  }
  return !consentPage_->IsShown();
}

void Title::SaveSystemData(int32_t continuation) {
  save_ = std::make_unique<SaveLoad::SystemDataSave>();
  continuation_ = continuation;
  state_ = kSavingSystemData;
}

bool Title::MoveMenuCursor(const Input::ButtonState& buttons, int* cursor, int count) {
  return BriefingTask::MoveCursorIndex(buttons, kUp, kDown, cursor, count, true, true, false,
                                       kCursorSound) != 0;
}

bool Title::IsDecide(const Input::ButtonState& buttons) {
  const bool clicked = (pointerFlags_ & kClicked) != 0;
  pointerFlags_ &= static_cast<uint8_t>(~kClicked);
  return (buttons.triggered & kTitleDecide) != 0 || clicked;
}

bool Title::IsCancel(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  const bool closed = (pointerFlags_ & kClosed) != 0;
  pointerFlags_ &= static_cast<uint8_t>(~kClosed);
  return (buttons.triggered & kCancel) != 0 || (mouse.released & kSecondPointer) != 0 || closed;
}

void Title::HandleMainMenu(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  if (MoveMenuCursor(buttons, &cursor_, menuLineCount_)) return;
  if (IsCancel(buttons, mouse)) {
    ShowStartScreen(true);
    PlaySe(kCancelSound);
    state_ = kStartScreen;
    return;
  }
  if (!IsDecide(buttons)) return;
  switch (cursor_) {
    case 0:
      PlaySe(kDecideSound);
      if ((saveFlags_ & kSlotZeroSave) != 0) {
        OpenLoadScreen(false);
        Kpi::SendGameLanguage();
        Kpi::SendHardLanguage();
      } else {
        Task()->StartFade(false, kScreenFadeSeconds, false);
        state_ = kLeaveFadeOut;
        Kpi::SendTitlePlay(1);
        Kpi::SendGameLanguage();
        Kpi::SendHardLanguage();
      }
      break;
    case 1:
      // The map saves' list; with none of them the top menu's save, which
      // "Continue" also loads; with no save at all, the player is told.
      if (quickLoadSlot_ < 0 && (saveFlags_ & kSlotZeroSave) == 0) {
        PlaySe(kRefusedSound);
        dialog_ = std::make_unique<CommonLayout::CommonDialog>(
            kDialogPriority, kNoSaveText, kAnswerFirst, kTitleDecide,
            CommonLayout::CommonDialog::DefaultPosition,
            CommonLayout::CommonDialog::DefaultPosition, true, true);
        state_ = kNoSaveNotice;
        break;
      }
      PlaySe(kDecideSound);
      OpenLoadScreen(quickLoadSlot_ >= 0);
      break;
    case 2:
      PlaySe(kDecideSound);
      cursor_ = 0;
      state_ = kSubMenu;
      break;
    case 3:
      PlaySe(kDecideSound);
      Game::SetQuitFlag();
      break;
    default:
      break;
  }
}

void Title::OpenLoadScreen(bool mapData) {
  saveLoad_ = std::make_unique<SaveLoad::SaveLoadLayout>(mapData, 1, false);
  state_ = kLoadScreen;
}

void Title::HandleSubMenu(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  if (MoveMenuCursor(buttons, &cursor_, menuLineCount_)) return;
  if (IsCancel(buttons, mouse)) {
    cursor_ = 2;
    PlaySe(kCancelSound);
    state_ = kMainMenu;
    return;
  }
  if (!IsDecide(buttons)) return;
  switch (cursor_) {
    case 0:
      PlaySe(kDecideSound);
      if (backgroundMovie_) backgroundMovie_->Stop();
      Task()->StartFade(false, kScreenFadeSeconds, false);
      state_ = kOptionsFadeOut;
      break;
    case 1:
      PlaySe(kDecideSound);
      languageCursor_ = Language::GetLanguage() < languageCount_ ? Language::GetLanguage() : 0;
      ipo_->StartIPO(kLanguageGroup, 0.0f, false);
      state_ = kLanguageMenu;
      break;
    case 2:
      PlaySe(kDecideSound);
      OpenConsentPage(std::make_unique<Agreement::AnalyticsOption>());
      state_ = kAnalyticsSetting;
      break;
    case 3:
      PlaySe(kDecideSound);
      dialog_ = std::make_unique<CommonLayout::CommonDialog>(
          kDialogPriority, "d00971", kAnswerFirst, kTitleDecide, kAnswerSecond, kCancel,
          CommonLayout::CommonDialog::DefaultPosition, CommonLayout::CommonDialog::DefaultPosition,
          true, true);
      state_ = kDeleteConfirm;
      break;
    default:
      break;
  }
}

void Title::HandleLanguageMenu(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  if (MoveMenuCursor(buttons, &languageCursor_, languageCount_)) return;
  if (IsCancel(buttons, mouse)) {
    PlaySe(kCancelSound);
    ipo_->StartIPO(kLanguageGroup, 0.0f, true);
    state_ = kLanguageClosing;
    return;
  }
  if (!IsDecide(buttons)) return;
  const Language::Type chosen = languages_[static_cast<size_t>(languageCursor_)];
  if (chosen != Language::GetLanguage()) {
    Language::SetLanguage(chosen);
    SaveSystemData(kLanguageMenu);
  }
  PlaySe(kDecideSound);
}

void Title::ShowStartScreen(bool animated) {
  const float t = animated ? 0.0f : 1.0f;
  ipo_->StartIPO(kMainMenuGroup, t, false);
  if (ipo_->IsEnd(kLogoGroup)) {
    ipo_->StartIPO(kLogoGroup, kGroupSeconds[kLogoGroup], true);
  } else {
    ipo_->StartIPO(kLogoGroup, ipo_->GetElapsedTime(kLogoGroup, 0), false);
  }
  for (int32_t group : {kMovieGroup, kEffectGroup}) {
    if (ipo_->IsEnd(group)) {
      ipo_->StartIPO(group, t, true);
    } else {
      ipo_->StartIPO(group, ipo_->GetElapsedTime(group, 0), true);
    }
  }
  startScreen_ = true;
  logoTime_ = 0.0f;
  idleTime_ = 0.0f;
}

void Title::LeaveWithChoice() {
  if (cursor_ == 0) {
    Task()->SetResult((saveFlags_ & kSlotZeroSave) != 0 ? TitleMainTask::kResultKeep
                                                        : TitleMainTask::kResultNewGame);
  } else if (cursor_ == 1) {
    Task()->SetResult(TitleMainTask::kResultKeep);
  }
}

void Title::ApplyMenuFades() {
  package_->GetNodeBase(kLayout, "title_logo")
      ->SetAlpha(ipo_->CalcIPO(kLogoGroup, 0, 1.0f, 0.3f), false);
  package_->GetNodeBase(kLayout, "effect_BG")
      ->SetAlpha(ipo_->CalcIPO(kEffectGroup, 0, 0.0f, 1.0f), false);
  const float start = ipo_->CalcIPO(kMainMenuGroup, 0, 0.0f, 1.0f);
  package_->GetNodeBase(kLayout, "START_MENU")->SetAlpha(start, false);
  package_->GetNodeBase(kLayout, "MAIN_MENU")->SetAlpha(1.0f - start, false);
}

void Title::ApplyLanguageMenuFade() {
  const float language = ipo_->CalcIPO(kLanguageGroup, 0, 0.0f, 1.0f);
  package_->GetNodeBase(kLayout, "LANGUAGE_MENU")->SetAlpha(language, false);
  package_->GetNodeBase(kLayout, "MAIN_MENU")->SetAlpha(1.0f - language, false);
}

void Title::StartBackgroundMovie() {
  if (titleNumber_ < 1 || titleNumber_ > 9979) return;
  char path[64];
  std::snprintf(path, sizeof(path), kBackgroundMoviePath, static_cast<int>(titleNumber_));
  backgroundMovie_ = std::make_unique<BillboardMoviePlayer>(path, false, true, true);
  backgroundMovie_->SetLoop(true);
}

void Title::Draw() {
  if (backgroundMovie_) backgroundMovie_->Draw();
  if (load_) load_->Draw();
  if (saveLoad_) saveLoad_->Draw();
  if (effectBg_) effectBg_->Draw();
  if (save_) save_->Draw();
  if (dialog_) dialog_->Draw();
  if (consentPage_) consentPage_->Draw();
}

}  // namespace Title
