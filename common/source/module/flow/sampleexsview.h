#pragma once
// Shows the bundled sample EXS part animation in the top-right corner of
// the 2-D layer while the root task has no game scene to run: the block
// and its cell image from the data folder, played in a loop through the
// engine's EXS player wrapper and drawn by a 2-D SSA drawer. Without the
// files (or graphics) it shows nothing; a damaged block is reported and
// skipped.

#include <memory>

#include "common/source/system/task/basetaskhandler.h"

namespace dav {
class SsaDrawer2d;
class SsaPlayerWrapper;
}  // namespace dav

class SampleExsView : public BaseTaskHandler {
 public:
  static constexpr const char* kExsPath = "data/exs/sample/sample.exs";
  static constexpr const char* kImageFolder = "data/exs/sample";
  // Where the animation's origin sits on the 1920 x 1080 design screen.
  static constexpr float kPositionX = 1800.0f;
  static constexpr float kPositionY = 120.0f;

  SampleExsView();
  ~SampleExsView() override;

  void Start() override;
  void Update(const TaskUpdateParam& param) override;
  void Draw() override;
  void End() override;

  // Whether an animation is playing.
  bool IsPlaying() const;

 private:
  std::unique_ptr<dav::SsaPlayerWrapper> player_;
  std::unique_ptr<dav::SsaDrawer2d> drawer_;
};
