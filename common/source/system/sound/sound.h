#pragma once
// Sound layer facade used by the frame loop: per-frame update, window
// focus muting, the three players' stop-all with their fades, and
// finalisation. Playback itself plugs into the channel pool.

#include <array>
#include <cstdint>

namespace Sound {

inline constexpr int kChannelCount = 34;

// Which player owns a channel.
enum class ChannelKind : uint8_t { kFree, kBgm, kSe, kVoice };

struct Channel {
  ChannelKind kind = ChannelKind::kFree;
  bool stopping = false;
  float fadeSeconds = 0.0f;    // fade length of the current stop
  float fadeRemaining = 0.0f;  // seconds left until the channel is freed
  float volume = 1.0f;         // 1 while playing, falls to 0 over the fade
};

// The pool of channels shared by the three players.
std::array<Channel, kChannelCount>& Channels();

// Takes the first free channel for a player; -1 when all are in use.
int AcquireChannel(ChannelKind kind);

// Per frame and per idle frame: advances fades and frees channels whose
// fade has ended.
void Update(float seconds);

// Records whether the game window is not the foreground window; sound and
// movie volumes are 0 while it is not.
void SetWindowInactive(bool inactive);
bool IsWindowInactive();

// Stops every channel and clears the pool (shutdown). Safe when nothing
// was ever started.
void Finalize();

namespace Specific {

// One player over the channel pool: stops every channel of its kind with
// its own fade.
class Base {
 public:
  Base(ChannelKind kind, float fadeSeconds) : kind_(kind), fadeSeconds_(fadeSeconds) {}
  virtual ~Base() = default;
  virtual void StopAll();
  ChannelKind Kind() const { return kind_; }
  float FadeSeconds() const { return fadeSeconds_; }

 private:
  ChannelKind kind_;
  float fadeSeconds_;
};

// The music player also forgets its current track when stopped.
class Bgm : public Base {
 public:
  Bgm() : Base(ChannelKind::kBgm, 0.5f) {}
  void StopAll() override;
  int CurrentTrack() const { return currentTrack_; }
  void SetCurrentTrack(int track) { currentTrack_ = track; }

 private:
  int currentTrack_ = -1;
};

Bgm& GetBgm();
Base& GetSe();
Base& GetVoice();

}  // namespace Specific
}  // namespace Sound
