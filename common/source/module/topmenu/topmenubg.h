#pragma once
// The backdrop every top-menu screen is drawn over:
// - TopMenuBG (screen 0): the layout "TopBG" with the menu title text
//   "MenuTitle", and the one-line help text at the bottom of the screen;
// - TopMenuEffectBG (screen 1): an animated effect behind the menu, read
//   from "data/topmenu/top_bg_4.zip", or "top_bg_5.zip" once the campaign
//   has been completed, and drawn in the 3-D default layer, with the
//   particle effects its attachment points name; the title shows one of
//   its own when it has no background movie;
// - TopMenuBase (screen 3): the menu frame layout "MenuBase", whose
//   animations the other screens play.
// The layouts are drawn with the task's package by the task; the screens
// draw only what they own.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/topmenu/topmenutask.h"

class EffectPlayerMap;

namespace CommonLayout {
class InformationMessage;
}

namespace File {
class Handle;
}

namespace Zip {
class Handle;
}

namespace TopMenu {

class TopMenuBase final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kLayoutName = "MenuBase";

  // Takes the task's package; "MenuBase" not looping and visible, its
  // animation 1 selected at 0 without playing; ready.
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam*) override {}
  void Draw() override {}
  void OnSuspend() override;
  void OnResume() override;

  // Selects the animation of "MenuBase" at the start time, playing or
  // not, once, at speed 1, reversed or not.
  void PlayMenuAnime(int index, float startTime, bool play, bool reverse);
  bool IsReady() const { return ready_; }

 private:
  bool ready_ = false;
};

class TopMenuBG final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kLayoutName = "TopBG";
  // SetMenuTitle index to message id; other indices empty the title.
  static constexpr int32_t kMenuTitles[] = {109111, 103189, 109120, 109121, 109124};
  static constexpr int kTitleNone = 5;

  TopMenuBG();
  ~TopMenuBG() override;

  // Takes the task's package; "TopBG" looping and visible; a new help
  // line.
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void OnSuspend() override;
  void OnResume() override;

  // The help line: 0 or above shows message 300000 + code; -1 and -2
  // empty it and keep it shown; -3 and below empty it and fade it out.
  void SetBackgroundCode(int32_t code);
  // The title text: the message of the index, or empty.
  void SetMenuTitle(int index);
  // The message the index gives (0 for none).
  static int32_t MenuTitleId(int index);

  CommonLayout::InformationMessage* GetHelpLine() const { return help_.get(); }
  // The last code given (-1 before any).
  int32_t GetBackgroundCode() const { return code_; }

 private:
  std::unique_ptr<CommonLayout::InformationMessage> help_;
  int32_t code_ = -1;
};

class TopMenuEffectBG final : public TopMenuTaskHandler {
 public:
  static constexpr const char* kPath = "data/topmenu/top_bg_4.zip";
  static constexpr const char* kCompletedPath = "data/topmenu/top_bg_5.zip";
  // The folder of the particle effects the animation's attachment points
  // name: a point "Null_@spark" carries "<folder>spark.zip".
  static constexpr const char* kAttachedEffectFolder = "data/effect/particle/";
  enum State : int32_t {
    kReading = 0,
    kUnpacking = 5,
    kAttaching = 7,
    kRunning = 10,
    kFailed = -1
  };

  TopMenuEffectBG();
  // Deletes the player, the zip reader and the file request, in that
  // order.
  ~TopMenuEffectBG() override;

  // A new player; the file read (by the completion word); the 3-D default
  // camera placed at (0, 0, 80) facing the origin with far distance 10000
  // and a field of view of pi/4.
  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  // The player's draw.
  void Draw() override;
  // Reading, then unpacking, then the player loads the effect; then the
  // particle effects of its attachment points are read and attached, and
  // it runs. A file that cannot be read or unpacked leaves the screen
  // failed: it draws nothing and does not hold up the menu. An attached
  // effect that cannot be read (or a point whose name is no plain file
  // name) is said once and its point carries nothing.
  void UpdateEffect(float deltaTime);

  bool IsRunning() const { return state_ == kRunning; }
  bool IsSettled() const { return state_ == kRunning || state_ == kFailed; }
  int32_t GetState() const { return state_; }
  const char* GetPath() const { return path_; }
  EffectPlayerMap* GetPlayer() const { return player_.get(); }
  // The effect file for the completion word.
  static const char* PathFor(uint32_t completionWord);
  // The package of an attachment point's name ("@spark" gives
  // "data/effect/particle/spark.zip"); empty for a name that is not a
  // plain file name (letters, digits, '_' and '-').
  static std::string AttachedEffectPath(const std::string& pointName);
  // Places the 3-D default layer's camera as the menu backdrops see it.
  static void PlaceCamera();

 private:
  int32_t state_ = kReading;
  const char* path_ = kPath;
  // Starts reading the packages of the animation's attachment points.
  void ReadAttachedEffects();
  // Once every read is over and every package unpacked: attaches them in
  // point order; false while one is still busy.
  bool AttachEffects();

  std::unique_ptr<File::Handle> file_;
  std::unique_ptr<Zip::Handle> zip_;
  std::unique_ptr<EffectPlayerMap> player_;
  // Per attachment point: the read of its package (null when the point
  // names none) and, once read, the package.
  struct Attached {
    std::string path;
    std::unique_ptr<File::Handle> file;
    std::unique_ptr<Zip::Handle> zip;
    bool unpacking = false;
  };
  std::vector<Attached> attached_;
};

}  // namespace TopMenu
