#include "common/source/module/battle/lipsync.h"

#include "common/source/system/sound/sound.h"
#include "engine/exs/ssaplayerwrapper.h"
#include "engine/platform/clock.h"

namespace Btl {
namespace {

// Mouth changes keep at least this far apart.
constexpr uint32_t kHoldMilliseconds = 100;

uint32_t NowMilliseconds() {
  const uint64_t frequency = dav::GetTimeFrequency();
  const uint64_t ticks = dav::GetTimeMilliseconds();
  return static_cast<uint32_t>(frequency == 1000 || frequency == 0 ? ticks
                                                                   : ticks * 1000 / frequency);
}

float ChannelLevel(int channel) {
  if (channel < 1 || !Sound::IsValidChannel(channel)) return 0.0f;
  return Sound::Owners()[static_cast<size_t>(channel)].level.load();
}

}  // namespace

int32_t LipSyncController::TargetFrame(float level, int32_t current) {
  if (level < 0.06f) return current == 0 && level > 0.05f ? 1 : 0;
  return level < 0.21f ? 1 : 2;
}

void LipSyncController::SetPlayer(dav::SsaPlayerWrapper* player) {
  if (player == player_) return;
  player_ = player;
  current_ = pending_ = 0;
  if (player_ != nullptr) player_->SetAnimation(0);
}

void LipSyncController::Update(int channel) {
  if (player_ == nullptr) return;
  const int32_t target = TargetFrame(ChannelLevel(channel), current_);
  if (pending_ == current_ || pending_ == 1) pending_ = target;
  if (pending_ == current_) return;
  const uint32_t now = NowMilliseconds();
  // Unsigned difference: the millisecond count wraps.
  if (changedOnce_ && now - changedAt_ <= kHoldMilliseconds) return;
  player_->SetAnimation(pending_);
  current_ = pending_;
  changedAt_ = now;
  changedOnce_ = true;
}

}  // namespace Btl
