#pragma once
// The profile panel: the name, picture and scrolling profile text of a
// unit, a warship, a character (a profile record of the master data) or
// one of the player's own characters, paged with L1/R1. Units and
// warships open the full-screen picture viewer; characters play a random
// battle voice line and step through their other pictures.
//
// It draws with the layout "GalleryProfile" of the package "Profile",
// which the owner loads beforehand, and keeps its pictures in a texture
// registry of its own. Not a task: the owner calls Update once a frame
// until it answers false, Draw once a frame, and deletes the panel.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/misctables.h"
#include "common/source/module/database/specid.h"

struct TaskUpdateParam;
namespace Input {
struct ButtonState;
struct MouseState;
}  // namespace Input
namespace LayoutAnime {
class LayAniPackage;
class LayoutTexture;
class LayoutNodeButton;
}  // namespace LayoutAnime
namespace BriefingTask {
class BriefingIPOGroupManager;
}

namespace CommonLayout {

class CommonScrollBar;
class InformationMessage;
class ProfileView;
class ScreenCover;
class StatusPanel;
struct ProfileRequest;
class ScrollText;

struct ProfilePicture {
  Database::SpecId owner;
  Database::SpecId picture;
  friend bool operator==(const ProfilePicture&, const ProfilePicture&) = default;
};

// One page: a profile record or an own-character record (2708 bytes in the
// campaign block), never both.
struct ProfileEntry {
  Database::SpecProfile profile;
  uint8_t* own = nullptr;
  std::vector<ProfilePicture> pictures;
};

class ProfileMain {
 public:
  static constexpr const char* kPackage = "Profile";
  static constexpr const char* kLayout = "GalleryProfile";
  static constexpr float kTextureBudget = 200.0f;
  static constexpr int kLineHeight = 24;
  static constexpr int kVisibleLines = 24;
  static constexpr int kSwitchFrames = 10;
  static constexpr float kNameSpeed = 100.0f;
  // Lines the profile text's scroll bar shows at once.
  static constexpr int kScrollBarLines = 25;
  static constexpr float kDimAlpha = 0.8f;

  enum State : int16_t {
    kStart = 0,
    kVoiceWait = 2,
    kSetup = 3,
    kOpening = 5,
    kInput = 10,
    kPageSwitch = 20,
    kSubStep = 100,
    kClosing = 999,
    kDone = -1
  };
  enum Kind : uint32_t { kUnit = 0, kWarship = 1, kCharacter = 2, kSeriesLogo = 3 };
  enum OptionButton : int { kGallery = 0, kVoiceDevelop = 1, kDiffDesign = 2 };

  // The battle voice lines of a character (packed character id): the
  // voice code texts of its situation-'A' lines without conditions, in
  // table order. By default (and after installing null) they come from the
  // battle voice table, which the panel reads when it is not loaded.
  using VoiceLineSource = std::function<std::vector<std::string>(uint32_t packedCharacter)>;
  // Plays a voice file; by default (and after installing null) on the
  // voice player.
  using VoicePlay = std::function<void(const std::string& path)>;
  static void SetVoiceLineSource(VoiceLineSource source);
  static void SetVoicePlay(VoicePlay play);
  // The panel the unit status screen opens for a profile request: the own
  // character's record when the request names one, else the profile of
  // the id; no information line.
  static std::unique_ptr<StatusPanel> CreateStatusPanel(const ProfileRequest& request);

  // One own character; a null record ends the panel at the first Update.
  ProfileMain(int32_t priority, uint8_t* ownCharacter, InformationMessage* line);
  // The profile record of a SpecId.
  ProfileMain(int32_t priority, const Database::SpecId& id, InformationMessage* line);
  ProfileMain(int32_t priority, const std::vector<uint8_t*>& ownCharacters,
              InformationMessage* line);
  ProfileMain(int32_t priority, const std::vector<Database::SpecProfile>& profiles,
              InformationMessage* line);
  // No entries: the series panel.
  ProfileMain(int32_t priority, uint32_t seriesCode, InformationMessage* line);
  virtual ~ProfileMain();
  ProfileMain(const ProfileMain&) = delete;
  ProfileMain& operator=(const ProfileMain&) = delete;

  virtual bool Update(const TaskUpdateParam* param);
  virtual void Draw();

  // Entry i's values; the empty value outside 0..count-1.
  std::string GetEntryName(int32_t i) const;
  Database::SpecId GetEntrySpecId(int32_t i) const;
  Database::SpecId GetEntryVoiceId(int32_t i) const;
  std::string GetEntryText(int32_t i) const;

  // The picture texture of a kind ("<id>_status" or "<id>_lvup") and the
  // dictionary it is read from.
  static std::string PictureTextureName(uint32_t kind, const Database::SpecId& picture);
  static std::string PictureDictionaryPath(uint32_t kind, const Database::SpecId& picture);
  // The file of a battle voice line of a character.
  static std::string BattleVoicePath(const std::string& character, const std::string& code);

  // Draws one voice line with the shared generator and plays it; the
  // path played, empty when there is no line.
  std::string PlayRandomVoice();

  int16_t GetState() const { return state_; }
  uint32_t GetKind() const { return kind_; }
  bool IsSingleEntry() const { return singleEntry_; }
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const ProfileEntry& GetEntry(int32_t i) const { return entries_[static_cast<size_t>(i)]; }
  int32_t GetCurrentEntry() const { return currentEntry_; }
  int32_t GetCurrentPicture() const { return currentPicture_; }
  int32_t GetScrollLine() const { return scrollLine_; }
  int32_t GetLineCount() const { return lineCount_; }
  const std::vector<std::string>& GetVoiceLines() const { return voiceLines_; }
  bool IsVoiceAvailable() const { return voiceAvailable_; }
  bool AreOtherPicturesAvailable() const { return otherPictures_; }
  const std::string& GetPictureName() const { return pictureName_; }
  const ProfileView* GetPictureViewer() const { return viewer_.get(); }
  // The profile text's scroll bar (null when the layout has no place for
  // one).
  CommonScrollBar* GetScrollBar() const { return scrollBar_.get(); }
  // The alpha of the dim over the screens behind (interpolation group 1,
  // scaled to 0..0.8); 0 before the panel is set up.
  float GetDimAlpha() const;

 protected:
  virtual void Setup();
  virtual void SetupLayout();
  virtual void UpdateVoiceList();
  virtual void UpdateLinkButtons() {}
  virtual void SetInformationMessage(int id);
  virtual void HandleInput(const Input::ButtonState* buttons, const Input::MouseState* mouse);
  virtual void SetButtonsEnabled(bool on);
  virtual void ShowPage();
  virtual void SetPicture(const Database::SpecId& picture);
  virtual bool UpdateDevelopStep(const TaskUpdateParam* param);
  virtual bool OpenDevelop() { return false; }
  virtual bool UpdateDesignStep(const TaskUpdateParam* param);
  virtual bool OpenDesign() { return false; }
  virtual void UpdateView(float dt);

  void OnPageButton(LayoutAnime::LayoutNodeButton* button, unsigned int mask);
  void OnCloseButton(unsigned int mask);
  void OnOptionButton(int id, unsigned int mask);
  // The profile text with its line count, and the scroll bar over it when
  // the layout has a place for one.
  void ShowProfileText(const std::string& text);
  void BuildScrollBar();
  // Scroll bar input, the text's position and the name marquee.
  void UpdateScroll(float dt);
  // Puts the name into "NameText" with a new marquee on it.
  void ShowName(const std::string& name);
  void CollectPictures(ProfileEntry& entry) const;
  LayoutAnime::LayoutNodeButton* OptionButton(int id) const;

  int16_t state_ = kStart;
  int32_t priority_;
  std::unique_ptr<BriefingTask::BriefingIPOGroupManager> groups_;
  int32_t subStep_ = -1;
  std::function<bool(const TaskUpdateParam*)> currentStep_;
  uint32_t kind_ = kUnit;
  uint32_t seriesCode_ = 0;
  bool singleEntry_ = false;
  bool voiceRequested_ = false;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  std::unique_ptr<LayoutAnime::LayoutTexture> textures_;
  InformationMessage* line_;
  bool drawLine_ = true;
  int32_t pageStep_ = 0;
  int32_t currentEntry_ = 0;
  int32_t currentPicture_ = 0;
  int32_t scrollLine_ = 0;
  int32_t lineCount_ = 0;
  std::vector<std::string> voiceLines_;
  std::vector<ProfileEntry> entries_;
  std::unique_ptr<ScrollText> nameMarquee_;
  std::unique_ptr<ProfileView> viewer_;
  std::unique_ptr<CommonScrollBar> scrollBar_;
  std::unique_ptr<ScreenCover> dim_;
  bool voiceAvailable_ = false;
  bool otherPictures_ = false;
  const char* spriteName_ = "Bromide_MSMA";
  std::string pictureName_;

 private:
  void OnGalleryButton();
  void OnVoiceDevelopButton();
  void OnDiffDesignButton();
  bool PictureViewerStep(const TaskUpdateParam* param);
  void StartNextPicture();
  bool NextPictureStep(const TaskUpdateParam* param);
  void StartClose();
};

}  // namespace CommonLayout
