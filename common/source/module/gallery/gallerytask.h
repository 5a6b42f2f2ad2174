#pragma once
// The gallery (scene 11): a menu task over the "gallery" layout package
// ("data/layout/gallery/gallery.zip") and its texture dictionary
// ("data/gallery/gallery.txd", language folder inserted). The screen stays
// covered black until the package, the dictionary and the two resident
// tables of the gallery (series profiles, gallery movies) are there, then
// clears over 0.5 s and hosts its screens by the ids of ScreenId. The
// menu's return ends the task; the scene switch goes back to the top
// menu (the gallery leaves no result code).
//
// GalleryTaskHandler is the base of every gallery screen: the task's
// package, the bound return button and a running sequence (a stored
// member called once a frame in state 100 until it answers false).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"

namespace LayoutAnime {
class LayAniPackage;
class LayoutNodeButton;
}  // namespace LayoutAnime

namespace BriefingTask {
class ScreenFade;
}

namespace CommonLayout {
class InformationMessage;
}

namespace Gallery {

// The short ids of the gallery's screens.
enum ScreenId : int16_t {
  kScreenBG = 1,
  kScreenBelt = 2,
  kScreenMenu = 3,
  kScreenSeries = 4,
  kScreenListUnit = 5,
  kScreenListWarship = 6,
  kScreenListCharacter = 7,
  kScreenProfileSeries = 8,
  kScreenSeriesMovie = 9,
  kScreenTutorial = 10,
  kScreenCredit = 11,
  kScreenWarRecords = 12,
  kScreenMoviePlayer = 13,
};

// The telemetry game-mode number of the gallery.
inline constexpr int32_t kKpiMode = 4;

class GalleryTask final : public BriefingTask::BriefingTaskManager {
 public:
  static constexpr const char* kPackagePath = "data/layout/gallery/gallery.zip";
  static constexpr const char* kPackageName = "gallery";
  static constexpr const char* kTexturePath = "data/gallery/gallery.txd";
  static constexpr float kTextureBudgetMiB = 500.0f;
  static constexpr int32_t kFadePriority = 10000;

  GalleryTask();
  // Releases both tables and the package.
  ~GalleryTask() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;

  // Fade in (covered to clear) or out (clear to covered) over `duration`
  // seconds, black or white; 0 lands at once.
  void FadeScreen(bool fadeIn, float duration, bool white);
  bool IsFadeEnd() const;
  float GetFadeAlpha() const;
  // Sends the game-mode end telemetry and ends the task.
  void Close();

  bool IsLoaded() const { return loaded_; }
  // The "gallery" package once everything has loaded, else null.
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }

 private:
  bool loaded_ = false;
  bool tablesStarted_ = false;
  std::unique_ptr<BriefingTask::ScreenFade> fade_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
};

class GalleryTaskHandler : public BriefingTask::BriefingTaskHandler {
 public:
  using ClickCallback = std::function<void(LayoutAnime::LayoutNodeButton*, unsigned int)>;
  using Sequence = std::function<bool(BriefingTask::BriefingTaskParam&)>;
  // The state a screen runs its stored sequence in, and the one it goes
  // back to after it (input on again).
  static constexpr int32_t kStateSequence = 100;
  static constexpr int32_t kStateInput = 5;

  // Takes the task's package; without one the screen ends at once.
  void Start() override;

  GalleryTask* Task() const;
  LayoutAnime::LayAniPackage* Package() const { return package_; }

  // Finds the button (for an External node, the "Button" node of its
  // sub-layout), remembers it as the return button, turns its automatic
  // look on and binds the click callback.
  virtual void BindButton(const char* layout, const char* node, ClickCallback callback);
  virtual void OnReturn(LayoutAnime::LayoutNodeButton* /*button*/, uint32_t /*mask*/) {}

  // Message `id` on the information line of screen 1 (an id above 300000
  // names message id - 300000); a negative id clears the line, one below
  // -2 hides it too.
  void ShowInformation(int32_t id);
  CommonLayout::InformationMessage* GetInformationPanel() const;
  // Animation `index` of the layout "GalleryBelt": played once from its
  // start at speed 1 with `play`, else set at its end without playing.
  void PlayBeltAnime(int index, bool play, bool reverse);
  bool IsBeltPlaying() const;

 protected:
  // State 100: runs the stored sequence once with the frame's input;
  // when it answers false it is emptied, and the frame after that the
  // state goes back to 5. True while the screen is in state 100.
  bool RunSequence(int32_t* state, BriefingTask::BriefingTaskParam* param);

  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayoutNodeButton* returnButton_ = nullptr;
  int32_t sequenceStep_ = -1;
  Sequence sequence_;
};

// Plays a sound effect by file name.
void PlaySe(const char* name);

// The gallery's sound effects, by file name.
inline constexpr const char* kDecideSound = "sa00010.hqa";
inline constexpr const char* kCancelSound = "sa00040.hqa";
inline constexpr const char* kRefusedSound = "sa00070.hqa";
inline constexpr const char* kMoveSound = "sa00080.hqa";
inline constexpr const char* kCursorSound = "sa00140.hqa";

// The text, or the empty text for null.
std::string Text(const char* text);

// Registers the gallery with the scene switch (scene 11).
void RegisterScenes();

}  // namespace Gallery
