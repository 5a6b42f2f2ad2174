#pragma once
// The music editor (scene 12, or opened over a running stage by the
// tactical map): a menu task over the "editbgm" layout package
// ("data/layout/editbgm/editbgm.zip"). From the scene switch the screen
// stays covered black until the package and the layout textures are
// there, then clears over 0.5 s; opened from the map no cover is drawn
// and the map's picture stays behind the editor. Its screens address one
// another by the ids of ScreenId. The menu's return fades out and calls
// Finish; the scene switch then goes back to the top menu, and the map's
// host task sees IsEnded.
//
// EditBGMTaskHandler is the base of every editor screen: the task's
// package, the bound return button, a sub-state and a stored running
// sequence.

#include <cstdint>
#include <functional>
#include <memory>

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

namespace EditBGM {

// The short ids of the editor's screens.
enum ScreenId : int16_t {
  kScreenBG = 1,
  kScreenMenu = 2,
  kScreenBattle = 3,
  kScreenBriefing = 4,
  kScreenSeries = 5,
  kScreenStageCommon = 6,
  kScreenUserControl = 7,
  kScreenUserTransfer = 8,
  kScreenUserRemove = 9,
  kScreenSelect = 10,
  kScreenSave = 11,
  kScreenSortTab = 12,
  kScreenDialog = 13,
  kScreenTutorial = 14,
};

// The telemetry game-mode number of the music editor.
inline constexpr int32_t kKpiMode = 3;

class EditBGMTask final : public BriefingTask::BriefingTaskManager {
 public:
  static constexpr const char* kPackagePath = "data/layout/editbgm/editbgm.zip";
  static constexpr const char* kPackageName = "editbgm";
  static constexpr float kTextureBudgetMiB = 500.0f;
  static constexpr int32_t kFadePriority = 10000;
  // The music the editor plays while it is open.
  static constexpr int kMusic = 4;

  // `fromMap`: opened over a running stage. `information`: the map's
  // information line, borrowed (never deleted here); null otherwise.
  EditBGMTask(bool fromMap, CommonLayout::InformationMessage* information);
  // Removes the package.
  ~EditBGMTask() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;

  // Fade in (`show`: covered to clear) or out (clear to covered) over
  // `duration` seconds, black or white; 0 lands at once.
  void FadeScreen(bool show, float duration, bool white);
  bool IsFadeEnd() const;
  float GetFadeAlpha() const;
  // Marks the editor ended and ends the task; the scene switch goes back
  // to where the editor was opened from.
  void Finish();

  bool IsFromMap() const { return fromMap_; }
  bool IsEnded() const { return ended_; }
  bool IsReady() const { return ready_; }
  CommonLayout::InformationMessage* GetBorrowedInformation() const { return information_; }
  // The "editbgm" package once it and the textures are ready, else null.
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }

 private:
  bool fromMap_;
  bool ended_ = false;
  bool ready_ = false;
  std::unique_ptr<BriefingTask::ScreenFade> fade_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  CommonLayout::InformationMessage* information_;
};

class EditBGMTaskHandler : public BriefingTask::BriefingTaskHandler {
 public:
  using ClickCallback = std::function<void(LayoutAnime::LayoutNodeButton*, unsigned int)>;
  using Sequence = std::function<bool(BriefingTask::BriefingTaskParam&)>;

  // Takes the task's package; without one the screen ends at once.
  void Start() override;

  EditBGMTask* Task() const;
  LayoutAnime::LayAniPackage* Package() const { return package_; }

  // Finds the button (for an External node, the "Button" node of its
  // sub-layout), remembers it as the return button, turns its automatic
  // look on and binds the click callback.
  virtual void BindButton(const char* layout, const char* node, ClickCallback callback);
  virtual void OnReturn(LayoutAnime::LayoutNodeButton* /*button*/, uint32_t /*mask*/) {}

  // Message `id` on the background screen's information line (an id
  // above 300000 names message id - 300000); -1 and -2 clear the line,
  // -3 and below clear and hide it.
  void ShowInformation(int32_t id);
  CommonLayout::InformationMessage* GetInformationPanel() const;

 protected:
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayoutNodeButton* returnButton_ = nullptr;
  int32_t subState_ = -1;
  Sequence sequence_;
};

// Plays a sound effect by file name.
void PlaySe(const char* name);

// The editor's sound effects, by file name.
inline constexpr const char* kDecideSound = "sa00010.hqa";
inline constexpr const char* kCancelSound = "sa00040.hqa";
inline constexpr const char* kClearedSound = "sa00050.hqa";
inline constexpr const char* kRefusedSound = "sa00070.hqa";
inline constexpr const char* kStepSound = "sa00080.hqa";
inline constexpr const char* kSetSound = "sa00100.hqa";
inline constexpr const char* kCursorSound = "sa00140.hqa";

// The text of message `id` in "messagestring"; empty when the table is not
// loaded or has no such message. Never null.
const char* Message(int32_t id);

// Registers the music editor with the scene switch (scene 12).
void RegisterScenes();

}  // namespace EditBGM
