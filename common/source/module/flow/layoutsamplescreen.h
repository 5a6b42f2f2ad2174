#pragma once
// The layout sample screen, which the root task shows while the scenes of
// the game flow are not part of the game yet: on its first update it adds
// the sample layout package of the data folder to the global layout
// manager; once the package is ready it hides the title layout's
// full-screen backdrop (the sample model turning in the 3-D layer stays in
// view behind it), lets its button and toggle follow the pointer (each
// click on the button counts into the score number) and plays the layout's
// second animation (everything slides in from the left) in a loop; it
// draws the package every frame and removes it when the screen ends. A
// package that cannot load shows nothing; the layout engine reports it.

#include "common/source/system/task/basetaskhandler.h"

class LayoutSampleScreen : public BaseTaskHandler {
 public:
  static constexpr const char* kTaskName = "LayoutSampleScreen";
  static constexpr const char* kPackagePath = "data/layout/sample/sample_ui.zip";
  static constexpr const char* kPackageName = "sample_ui";
  static constexpr const char* kLayoutName = "sample_title";
  // The package's other layout, which the title layout also embeds.
  static constexpr const char* kEmbeddedLayoutName = "sample_embed";
  static constexpr int kSlideInAnimation = 1;
  static constexpr const char* kBackdropNode = "backdrop";
  static constexpr const char* kButtonNode = "ok_button";
  static constexpr const char* kToggleNode = "sound_toggle";
  static constexpr const char* kScoreNode = "score";

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  // True once the package is ready and its animation was started.
  bool IsPlaying() const { return playing_; }
  // Clicks on the button so far.
  int GetClicks() const { return clicks_; }

 private:
  bool added_ = false;
  bool playing_ = false;
  int clicks_ = 0;
};
