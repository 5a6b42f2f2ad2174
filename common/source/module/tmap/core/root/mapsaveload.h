#pragma once
// The save/load screen over the map (type 84): the game's slot screen for
// map data, shown behind a black fade. The task captures the screen as the
// icon of the saves made here, fades the map out and holds the fade, runs
// the slot screen as the map's exclusive and full-screen task (the map is
// neither updated nor drawn under it), and then either lets the
// map fade back in (the task ends when the fade-in has ended) or, when a
// save was loaded (or the screen asked for the title), ends the map with
// exit kind 5 so that the scene switch serves the waiting load. While an
// auto-save runs the task ends at once, without a fade. A slot screen
// whose layouts cannot load closes again with one line, so the map always
// comes back. Main thread only.

#include <cstdint>
#include <memory>

#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/effect/fade.h"

namespace SaveLoad {
class SaveLoadLayout;
}

namespace TMap {

class MapSaveLoad final : public Task, public Fade::Listener {
 public:
  static constexpr uint16_t kType = 84;
  // Screen modes: the small menu, the load list, the save list.
  enum ScreenMode : int32_t { kMenu = 0, kLoadList = 1, kSaveList = 2 };
  enum Step : int32_t {
    kCapture = 0,
    kWaitFadeOut = 1,
    kScreen = 2,
    kFadingIn = 3,
    kLeaving = 100,
    kDone = 101,
  };
  static constexpr float kFadeSeconds = 0.5f;
  static constexpr int32_t kFadePriority = 5000;
  static constexpr int32_t kScreenPriority = 50000;

  // `fromMap`: opened from the map's own menus (saving allowed), not from
  // the game-over screen.
  MapSaveLoad(int32_t screenMode, bool fromMap);
  ~MapSaveLoad() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;

  void OnFadeInEnd(Fade* fade) override;
  void OnFadeOutEnd(Fade* fade) override;

  int32_t GetStep() const { return step_; }
  int32_t GetScreenMode() const { return screenMode_; }
  bool IsFromMap() const { return fromMap_; }
  const SaveLoad::SaveLoadLayout* GetScreen() const { return screen_.get(); }

 private:
  // The fade this task added, while the map still holds it.
  Fade* OwnFade() const;

  bool fromMap_;
  int32_t screenMode_;
  int32_t step_ = kCapture;
  bool fadeOutDone_ = false;
  Fade* fade_ = nullptr;  // owned by the map's registry
  std::unique_ptr<SaveLoad::SaveLoadLayout> screen_;
};

}  // namespace TMap
