#pragma once
// Moves a face's mouth with the voice it speaks. The face is a sprite
// animation player whose animations 0, 1 and 2 are the closed, half-open
// and open mouth; each frame the controller reads the output level of the
// voice's channel and shows the mouth that level asks for. A mouth change
// waits until more than 100 ms have passed since the last one, so the mouth
// does not flutter; while it waits a half-open mouth may still give way to
// whatever the level asks next. Main thread only.

#include <cstdint>

namespace dav {
class SsaPlayerWrapper;
}

namespace Btl {

class LipSyncController {
 public:
  // Attaches another player (or none): both frames go back to 0 and the
  // new player shows the closed mouth. The same player again changes
  // nothing. The player is not owned.
  void SetPlayer(dav::SsaPlayerWrapper* player);
  // One step with the level of sound channel `channel` (0 for a channel
  // below 1 or outside the pool). Nothing without a player.
  void Update(int channel);

  dav::SsaPlayerWrapper* GetPlayer() const { return player_; }
  int32_t GetCurrentFrame() const { return current_; }
  int32_t GetPendingFrame() const { return pending_; }

  // The mouth frame a level asks for, from the frame shown now.
  static int32_t TargetFrame(float level, int32_t current);

 private:
  dav::SsaPlayerWrapper* player_ = nullptr;
  int32_t current_ = 0;
  int32_t pending_ = 0;
  uint32_t changedAt_ = 0;  // milliseconds, wrapping
  bool changedOnce_ = false;
};

}  // namespace Btl
