#pragma once
// The title screen (screen 1 of the title task): it reads the save
// information of every slot, shows the title logo with its "press a
// button" text, asks a first-time player for consent, and offers the main
// menu (new game, or the load of slot 0's save; load; system menu; quit),
// the system menu (options, language, analytics setting, deletion of all
// save data) and the language menu. After a soft reset with Start still
// held it loads the newest save at once (quick load). It ends the task with
// a scene result: the top menu (or the loaded save), a new game, or the
// title again. About two minutes without input on the start screen replay
// the attract sequence (fade out, the next title music, fade in).
//
// Interpolation groups (linear): 0 the logo dims (0.5 s), 1 the effect
// background (0.5 s), 2 the start text gives way to the main menu
// (0.3 s), 3 the language menu over the main menu (0.3 s), 4 the
// background movie's post-effect strength (0.3 s).
//
// The opening movie plays first and again after the idle time (screen 2,
// TitleMovie); with a title number the background movie of that title
// loops behind the logo. The load rows open the save/load screen on its
// load list (slot 0's save, or the map data of slots 1 to 11).
//
// Consent at the first start button: the privacy policy pages while the
// policy is not accepted (declined: back to the start screen, nothing
// saved; accepted: the system data is saved), then the analytics question
// unless it was answered before (the system data saved after it). The
// system menu's analytics row opens the analytics option page; a changed
// choice saves the system data.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/title/titlebgmlist.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/module/title/titlesaves.h"

namespace LayoutAnime {
class LayoutNodeText;
}

namespace Agreement {
class AgreementPageDialogBase;
}

namespace CommonLayout {
class CommonDialog;
class CommonScrollBar;
}  // namespace CommonLayout

namespace SaveLoad {
class LoadInformationHeader;
class MainDataLoad;
class SystemDataSave;
class DeleteMapSaveData;
class SaveLoadLayout;
}  // namespace SaveLoad

namespace TopMenu {
class TopMenuEffectBG;
}

namespace Title {

class BillboardMoviePlayer;

class Title final : public TitleTaskHandler {
 public:
  enum State : int32_t {
    kReadHeaders = 0,
    kQuickLoad,
    kStartScreen,
    kPrivacyPolicy,
    kAnalyticsQuestion,
    kMenuOpening,
    kMainMenu,
    kLoadScreen,
    kSubMenu,
    kLanguageMenu,
    kLanguageClosing,
    kSavingSystemData,
    kAnalyticsSetting,
    kDeleteConfirm,
    kDeleteOpening,
    kDeleting,
    kFadeIn,
    kStartBackground,
    kAttractFadeOut,
    kAttractMovie,
    kLeaveFadeOut,
    kLeave,
    kOptionsFadeOut,
    kOptionsReturn,
    // "Load" chosen with no save to load: a message until answered.
    kNoSaveNotice,
  };

  static constexpr int kMenuLines = 4;
  static constexpr int kLanguageRows = 6;
  // Main-menu and sub-menu text ids.
  static constexpr int32_t kMenuLoadSlotZero = 100020;
  static constexpr int32_t kMenuNewGame = 100050;
  static constexpr int32_t kMenuLoad = 100061;
  static constexpr int32_t kMenuSystem = 100052;
  static constexpr int32_t kMenuQuit = 100046;
  static constexpr int32_t kMenuOptions = 100040;
  static constexpr int32_t kMenuLanguage = 100030;
  static constexpr int32_t kMenuAnalytics = 100045;
  static constexpr int32_t kMenuDelete = 100055;
  static constexpr int32_t kLanguageTextIds[kLanguageRows] = {100032, 100033, 100034,
                                                              100038, 100035, 100036};
  static constexpr int32_t kStartTextPad = 100010;
  static constexpr int32_t kStartTextPointer = 100011;
  // Idle time on the start screen before the attract sequence.
  static constexpr float kIdleSeconds = 120.0f;
  static constexpr float kLogoDimSeconds = 5.0f;
  static constexpr const char* kBackgroundMoviePath = "data/movie/event/G%04d000.umv";
  // The background movie's post-effect strength: 1 + 50 x group 4.
  static constexpr float kMovieStrengthScale = 50.0f;
  static constexpr float kScreenFadeSeconds = 0.5f;
  static constexpr int32_t kDialogPriority = 100000;
  // The message shown when "Load" finds no save.
  static constexpr const char* kNoSaveText = "d00920";
  // The glow colour of the menu and language rows.
  static constexpr float kMenuGlow[4] = {0.0f, 0.5f, 1.0f, 1.0f};

  // Starts reading the save information at once.
  Title();
  // Deletes every owned task, dialog and list.
  ~Title() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void OnSuspend() override;
  // Plays the next title music and shows the layout.
  void OnResume() override;

  int32_t GetState() const { return state_; }
  int32_t GetCursor() const { return cursor_; }
  int32_t GetLanguageCursor() const { return languageCursor_; }
  bool IsStartScreen() const { return startScreen_; }
  uint8_t GetSaveFlags() const { return saveFlags_; }
  int32_t GetTitleNumber() const { return titleNumber_; }
  TopMenu::TopMenuEffectBG* GetEffectBackground() const { return effectBg_.get(); }
  BillboardMoviePlayer* GetBackgroundMovie() const { return backgroundMovie_.get(); }
  float GetIdleTime() const { return idleTime_; }
  // The text id of menu row 0..3 (the sub-menu's rows while it is open).
  int32_t GetMenuTextId(int row) const;
  const TitleBgmList& GetMusicList() const { return music_; }
  CommonLayout::CommonDialog* GetDialog() const { return dialog_.get(); }
  // The consent page shown (privacy policy, analytics question or option
  // page), or null.
  Agreement::AgreementPageDialogBase* GetConsentPage() const { return consentPage_.get(); }
  // The quick-load slot chosen from the save information, -1 for none.
  int GetQuickLoadSlot() const { return quickLoadSlot_; }
  // The save/load screen while the load screen runs, or null.
  SaveLoad::SaveLoadLayout* GetSaveLoadScreen() const { return saveLoad_.get(); }

 private:
  TitleMainTask* Task() const;
  void AfterHeaders();
  void HandleStartScreen(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  // Cursor step of the three menus; true when the cursor moved.
  bool MoveMenuCursor(const Input::ButtonState& buttons, int* cursor, int count);
  bool IsDecide(const Input::ButtonState& buttons);
  bool IsCancel(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void HandleMainMenu(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void HandleSubMenu(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void HandleLanguageMenu(const Input::ButtonState& buttons, const Input::MouseState& mouse);
  void ShowStartScreen(bool animated);
  // The save/load screen straight on its load list: slot 0's save, or
  // with `mapData` the list of slots 1 to 11.
  void OpenLoadScreen(bool mapData);
  void OpenConsentPage(std::unique_ptr<Agreement::AgreementPageDialogBase> page);
  // Loads, opens and updates the consent page; true once it has closed.
  bool UpdateConsentPage(const TaskUpdateParam& param);
  void SaveSystemData(int32_t continuation);
  void LeaveWithChoice();
  // The looping background movie of the title number (1 to 9979 only).
  void StartBackgroundMovie();
  void ApplyMenuFades();
  void ApplyLanguageMenuFade();
  bool InSubMenuHalf() const;
  bool InLanguageStates() const;
  void SetUpLayout();
  // The row text `name` white with the blue glow (a glowing text); null
  // when the layout has no text of that name.
  LayoutAnime::LayoutNodeText* PaintMenuText(const char* name) const;
  void PlaySe(const char* name) const;

  int32_t state_ = kReadHeaders;
  int32_t continuation_ = kMainMenu;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> ipo_;
  int32_t cursor_ = 0;
  bool startScreen_ = true;
  // Back from the options, the screen waits for its fade-in before the
  // system menu takes input again.
  bool optionsFadingIn_ = false;
  float logoTime_ = 0.0f;
  float idleTime_ = 0.0f;
  int32_t titleNumber_ = 0;
  TitleBgmList music_;
  std::unique_ptr<SaveLoad::LoadInformationHeader> headers_;
  std::unique_ptr<SaveLoad::MainDataLoad> load_;
  std::unique_ptr<SaveLoad::SaveLoadLayout> saveLoad_;
  std::unique_ptr<SaveLoad::SystemDataSave> save_;
  std::unique_ptr<SaveLoad::DeleteMapSaveData> delete_;
  std::unique_ptr<CommonLayout::CommonDialog> dialog_;
  std::unique_ptr<Agreement::AgreementPageDialogBase> consentPage_;
  bool consentPageOpened_ = false;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
  // The animated effect behind the title when there is no background
  // movie (no title number of 1 to 9979).
  std::unique_ptr<TopMenu::TopMenuEffectBG> effectBg_;
  std::unique_ptr<BillboardMoviePlayer> backgroundMovie_;
  int32_t menuTextIds_[2 * kMenuLines] = {};
  int32_t menuLineCount_ = 3;
  int32_t languageCursor_ = 0;
  int32_t languageCount_ = 4;
  std::vector<uint8_t> languages_;
  uint8_t saveFlags_ = 0;
  uint8_t pointerFlags_ = 0;
  int quickLoadSlot_ = -1;
};

}  // namespace Title
