#pragma once
// Scene 3, the title: a menu-screen task hosting the title screen
// (title.h). It loads the package "title" ("data/layout/title/title.zip"),
// waits behind an opaque black fade until the package is there, then runs
// its screens. It fades through interpolation group 0 and a full-screen
// rectangle at priority 10000 (StartFade, IsFadeDone), and ends only
// through SetResult, which leaves the scene result code for the switch:
// 0 the top menu (or the save load waiting for the switch), 1 the title
// again, 2 a new game. Starting the title switches the soft reset on.

#include <cstdint>
#include <memory>

#include "common/source/module/briefing/briefingtask/briefingtaskmanager.h"
#include "common/source/module/briefing/briefingtask/screenfade.h"

namespace LayoutAnime {
class LayAniPackage;
class LayAniObject;
}  // namespace LayoutAnime

namespace Title {

// What every screen of the title task has: its package and layout (not
// owned).
class TitleTaskHandler : public BriefingTask::BriefingTaskHandler {
 public:
  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }
  LayoutAnime::LayAniObject* GetLayout() const { return layout_; }

 protected:
  LayoutAnime::LayAniPackage* package_ = nullptr;
  LayoutAnime::LayAniObject* layout_ = nullptr;
};

class TitleMainTask final : public BriefingTask::BriefingTaskManager {
 public:
  static constexpr const char* kPackagePath = "data/layout/title/title.zip";
  static constexpr const char* kPackageName = "title";
  static constexpr const char* kLayoutName = "Title";
  static constexpr int16_t kTitleScreenId = 1;
  static constexpr int32_t kFadePriority = 10000;
  static constexpr float kTextureBudgetMiB = 20.0f;

  // SetResult kinds.
  enum ResultKind : int32_t {
    kResultNewGame = 1,  // any kind but 2 and 3
    kResultKeep = 2,     // the code stays: the top menu, or the pending save load
    kResultTitleAgain = 3,
  };

  TitleMainTask();
  // Deletes the fade, removes the package "title" and puts the 3-D
  // layer's post-effect switch back.
  ~TitleMainTask() override;

  // Queues the package, adds the title screen (id 1, active), makes the
  // fade opaque black at once, gives the task a 20 MiB texture registry
  // and switches the soft reset on.
  void Start() override;
  // Until the package is ready nothing else runs; then the fade, the
  // texture registry and the screens.
  void Update(const TaskUpdateParam& param) override;
  // The fade rectangle, the package, the screens.
  void Draw() override;

  // Fade in (opaque to clear) or out (clear to opaque) over `duration`
  // seconds, white or black.
  void StartFade(bool fadeIn, float duration, bool white);
  bool IsFadeDone() const;
  // The fade rectangle's alpha (1 opaque).
  float GetFadeAlpha() const;
  bool IsFadeWhite() const { return fade_ != nullptr && fade_->IsWhite(); }
  // Leaves the result (see ResultKind) and requests the end of the task;
  // a new game also stops the music.
  void SetResult(int32_t kind);

  LayoutAnime::LayAniPackage* GetPackage() const { return package_; }

 private:
  LayoutAnime::LayAniPackage* package_ = nullptr;
  bool packageFound_ = false;
  std::unique_ptr<BriefingTask::ScreenFade> fade_;
  // The 3-D default layer's post-effect switch as it was before the title
  // (its background movie turns it on); put back by the destructor.
  bool savedPostEffect_ = false;
};

// Registers the scenes of this module with the scene switch: the studio
// logos (scene 2) and the title (scene 3).
void RegisterScenes();

}  // namespace Title
