#include "common/source/system/sound/sound.h"

#include <atomic>

namespace Sound {
namespace {
std::atomic<bool> g_windowInactive{false};
}  // namespace

std::array<Channel, kChannelCount>& Channels() {
  static std::array<Channel, kChannelCount> channels;
  return channels;
}

int AcquireChannel(ChannelKind kind) {
  auto& channels = Channels();
  for (int i = 0; i < kChannelCount; ++i) {
    if (channels[i].kind == ChannelKind::kFree) {
      channels[i] = Channel{};
      channels[i].kind = kind;
      return i;
    }
  }
  return -1;
}

void Update(float seconds) {
  for (Channel& ch : Channels()) {
    if (ch.kind == ChannelKind::kFree || !ch.stopping) continue;
    ch.fadeRemaining -= seconds;
    if (ch.fadeRemaining <= 0.0f) {
      ch = Channel{};
    } else {
      ch.volume = ch.fadeSeconds > 0.0f ? ch.fadeRemaining / ch.fadeSeconds : 0.0f;
    }
  }
}

void SetWindowInactive(bool inactive) { g_windowInactive.store(inactive); }
bool IsWindowInactive() { return g_windowInactive.load(); }

void Finalize() {
  for (Channel& ch : Channels()) ch = Channel{};
  Specific::GetBgm().SetCurrentTrack(-1);
}

namespace Specific {

void Base::StopAll() {
  for (Channel& ch : Channels()) {
    if (ch.kind != kind_ || ch.stopping) continue;
    ch.stopping = true;
    ch.fadeSeconds = fadeSeconds_;
    ch.fadeRemaining = fadeSeconds_;
  }
}

void Bgm::StopAll() {
  Base::StopAll();
  currentTrack_ = -1;
}

Bgm& GetBgm() {
  static Bgm bgm;
  return bgm;
}

Base& GetSe() {
  static Base se(ChannelKind::kSe, 0.3f);
  return se;
}

Base& GetVoice() {
  static Base voice(ChannelKind::kVoice, 0.3f);
  return voice;
}

}  // namespace Specific
}  // namespace Sound
