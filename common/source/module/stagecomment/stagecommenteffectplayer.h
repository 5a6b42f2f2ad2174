#pragma once
// An effect package played in the stage talk, which has no map, no map
// resource manager and no map camera: the map's effect task with its
// loading of its own. It reads "data/effect/<name>.zip" itself (the name
// the talk's effect list gives for the script's effect id), accepts only
// effects that can be shown on a plain screen (screen effects, centred on
// the screen, and particle effects on the screen layer) and then plays
// them as the map's task does. It is not paused at its start and takes no
// direction. A package that cannot be read, or one made for the map's
// ground, prints one "[StageCommentEffectPlayer]" line and the task ends.
// Main thread only.

#include <memory>
#include <string>

#include "common/source/module/tmap/effect/mapeffectplayer.h"

namespace TMap {
class ZipLoader;
}

namespace StageComment {

class EffectPlayer final : public TMap::EffectPlayer {
 public:
  explicit EffectPlayer(const std::string& name);
  ~EffectPlayer() override;

  void Update(const TMap::TaskParam& param) override;

 private:
  bool AcceptsKind(int32_t kind) const override;

  std::unique_ptr<TMap::ZipLoader> loader_;
};

}  // namespace StageComment
