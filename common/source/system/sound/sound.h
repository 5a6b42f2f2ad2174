#pragma once
// Sound layer facade used by the frame loop: per-frame update, window
// focus muting, the three players' stop-all with their fades, and
// finalisation. Playback itself plugs into the channel pool.
//
// The pool has 34 channels: 0..23 play sound effects from memory (the
// effect banks), 24..31 stream music, voices and jingles, 32..33 stream
// the player's own music. Each channel carries its owner record (the
// player kind that took it, the owner token of the caller, the effect
// name) next to its fade state.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/system/sound/usermusicreader.h"

namespace Sound {

inline constexpr int kChannelCount = 34;
// Channels that play effects from memory.
inline constexpr int kFirstMemoryChannel = 0;
inline constexpr int kLastMemoryChannel = 23;
// Channels that stream music, voices and jingles.
inline constexpr int kFirstStreamChannel = 24;
inline constexpr int kLastStreamChannel = 31;
// Channels that stream the player's own music files (".mp3").
inline constexpr int kFirstUserMusicChannel = 32;
inline constexpr int kLastUserMusicChannel = 33;

// Which player owns a channel.
enum class ChannelKind : uint8_t { kFree, kBgm, kSe, kVoice };

class SeBank;

struct Channel {
  ChannelKind kind = ChannelKind::kFree;
  bool stopping = false;
  float fadeSeconds = 0.0f;    // fade length of the current stop
  float fadeRemaining = 0.0f;  // seconds left until the channel is freed
  float volume = 1.0f;         // 1 while playing, falls to 0 over the fade
  float playVolume = 1.0f;     // the player's per-play volume
  float playerVolume = 1.0f;   // the owning player's volume (the options)
  bool loop = false;
  // Where playback starts (milliseconds into the file) and the fade-in of
  // a crossfaded start (0: none).
  float startMilliseconds = 0.0f;
  float fadeInSeconds = 0.0f;
  // The file a music channel streams (empty for other channels).
  char path[1024] = {};
  // A user-music channel's decoder and the samples (per channel) its
  // playback has used beyond the blocks taken so far.
  std::unique_ptr<UserMusicReader> reader;
  double samplesOwed = 0.0;
  // Owner record: the caller's token (hooks and voice modules recognise
  // their channels by it) and tag, and the effect name played.
  const void* ownerToken = nullptr;
  int ownerTag = 0;
  char name[32] = {};
  // The effect data a memory channel plays (owned by its bank).
  const uint8_t* memoryData = nullptr;
  uint32_t memorySize = 0;
  SeBank* bank = nullptr;
};

// The pool of channels shared by the three players.
std::array<Channel, kChannelCount>& Channels();

// Takes the first free channel for a player; -1 when all are in use.
int AcquireChannel(ChannelKind kind);

// Per frame and per idle frame: plays the user-music channels on by the
// time (their decoder hands over the samples of `seconds`; at the end of
// the file a looping channel starts again from the beginning, any other
// one, or one whose file cannot be decoded, is freed), advances fades,
// frees channels whose fade has ended (releasing their bank's use), then
// runs the bank list step.
void Update(float seconds);

// Records whether the game window is not the foreground window; sound and
// movie volumes are 0 while it is not.
void SetWindowInactive(bool inactive);
bool IsWindowInactive();

// Ducking: while a channel of the ducking kind plays, every other channel
// fades to the ducking level over the ducking time.
enum DuckingKind : int { kDuckingVoice = 1, kDuckingSe = 2, kDuckingNone = 4 };
struct DuckingSettings {
  int kind = kDuckingNone;
  float time = 0.0f;
  float level = 0.0f;
};
// Kind 1 voice, 2 sound effect, anything else none; the time and the
// level are stored only when each is >= 0.
void SetDucking(int kind, float time, float level);
const DuckingSettings& GetDucking();

// Creates the resident sound-effect bank, adds "system.pkd" to it
// (data/sound/se/system.pkd, read through the file layer) and waits until
// the read has ended; then sets the music crossfade (on, 1.0 s) and the
// ducking defaults (voices, 0.5 s, level 0.4). A missing package leaves
// the bank without effects. Start-up, after the file manager runs.
void LoadSystemBank();
// The resident bank, null before LoadSystemBank and after Finalize.
SeBank* GetSystemBank();

// True when the audio output reports a device: the platform's audio
// subsystem starts and lists at least one output device.
bool IsAudioAvailable();

// Stops every channel, releases the resident bank and deletes every bank
// (shutdown). Safe when nothing was ever started.
void Finalize();

namespace Specific {

// One player over the channel pool. Its parameter block is copied into a
// channel when the player starts something there; callers change it
// temporarily between PushParams and PopParams.
class Base {
 public:
  struct Params {
    float playVolume = 1.0f;
    // Fade-out of stops; negative: the player's own default.
    float fadeTime = -1.0f;
    int priority = 0;
    bool pause = false;
    bool loop = false;
    int ownerTag = 0;
    const void* ownerToken = nullptr;
    bool attenuateDuplicates = true;
    uint8_t option = 0;  // the option flag of a music play
  };

  Base(ChannelKind kind, float fadeSeconds) : kind_(kind), fadeSeconds_(fadeSeconds) {}
  virtual ~Base() = default;
  // Stops every channel of this player's kind with the player's fade.
  virtual void StopAll();
  // Stops the channel when this player owns it, with the fade time of
  // the parameters (the player's default when negative).
  virtual void Stop(int channel);
  ChannelKind Kind() const { return kind_; }
  // The player's default fade-out.
  float FadeSeconds() const { return fadeSeconds_; }

  Params& GetParams() { return params_; }
  void PushParams() { stack_.push_back(params_); }
  // Restores the block pushed last; nothing when none was pushed.
  void PopParams();
  // The channel's play volume (no ownership check).
  void SetChannelVolume(int channel, float volume);
  // The player's volume 0..1 (clamped; the options set it), given to
  // every channel it owns now and to each channel it starts.
  void SetVolume(float volume);
  float GetVolume() const { return volume_; }

 protected:
  // Stamps a channel with this player's kind and parameters.
  void PrepareChannel(int channel);
  float EffectiveFade() const { return params_.fadeTime >= 0.0f ? params_.fadeTime : fadeSeconds_; }

 private:
  ChannelKind kind_;
  float fadeSeconds_;
  float volume_ = 1.0f;
  Params params_;
  std::vector<Params> stack_;
};

// The music player also forgets its current track when stopped.
class Bgm : public Base {
 public:
  Bgm() : Base(ChannelKind::kBgm, 0.5f) {}
  // Plays music number n ("data/sound/bgm/RO2ROV%03d.hqa") on a stream
  // channel with the current play parameters and remembers n as the
  // current track. The music that is already playing keeps its channel;
  // other music is stopped with the play parameters' fade (the crossfade
  // time while crossfading). The channel, or -1 when no stream channel is
  // free.
  int Play(int number) { return PlayFrom(number, 0.0f); }
  // Play, starting `startMilliseconds` into the music.
  int PlayFrom(int number, float startMilliseconds);
  void StopAll() override;
  int CurrentTrack() const { return currentTrack_; }
  void SetCurrentTrack(int track) { currentTrack_ = track; }
  // Crossfade of music changes: the old music fades out and the new one
  // in over the time (time stored only when >= 0).
  void SetCrossfade(bool on, float seconds);
  bool IsCrossfade() const { return crossfade_; }
  float CrossfadeTime() const { return crossfadeTime_; }
  // Plays a music file by path (the channel is named after the file) with
  // the current play parameters, starting `startMilliseconds` into it; the
  // current track number is forgotten. The same file already playing keeps
  // its channel unless the restart setting is on. ".hqa" files stream on
  // channels 24..31, the player's own ".mp3" files on 32..33 (from their
  // beginning: those channels take no start position); other extensions
  // are refused with a message. The channel, or -1 when the file is
  // refused or no channel is free.
  int PlayPath(const char* path, float startMilliseconds);
  int PlayFile(const char* path) { return PlayPath(path, 0.0f); }
  void SetRestart(bool restart) { restart_ = restart; }
  bool IsRestart() const { return restart_; }
  // Whether the channel plays music that is not being stopped.
  static bool IsChannelPlaying(int channel);

 private:
  // Starts (or keeps) the music file as track `number` on the channels
  // first..last.
  int PlayOn(const char* path, int number, float startMilliseconds, int first, int last);
  // The channel that plays this file (case-insensitive) and is to go on
  // playing; -1 when none, or always with the restart setting on.
  int FindPlaying(const char* path) const;

  bool restart_ = false;
  int currentTrack_ = -1;
  bool crossfade_ = false;
  float crossfadeTime_ = 0.0f;
};

// The sound-effect player: effects play from memory out of the banks.
class Se : public Base {
 public:
  Se() : Base(ChannelKind::kSe, 0.3f) {}
  // Plays an effect by name (case-insensitive) from the given bank, or
  // with a null bank from the first bank of the list that has it. -1 when
  // no bank has it (or its package is still loading) or no effect channel
  // is free.
  int Play(const char* name, SeBank* bank);
};

// The voice player: voice files stream from the data folder.
class Voice : public Base {
 public:
  Voice() : Base(ChannelKind::kVoice, 0.3f) {}
  // Plays a ".hqa" file (a data path) on a stream channel with the current
  // play parameters; the channel is named by the file's name. -1, with a
  // message, when the file cannot be read or no stream channel is free.
  int PlayFile(const char* path);
  // Plays the battle line `line` of the character folder `character`:
  // "data/sound/voice/BTL/<character>/<line>.hqa".
  int PlayBattleVoice(const char* character, const char* line);
};

Bgm& GetBgm();
Se& GetSe();
Voice& GetVoice();

}  // namespace Specific

// The three sound hooks of the particle-effect system (installed with
// dav::effect::Initialize in this order). `owner` is the effect that plays
// the sound; volume and stop act only on a channel it still owns.
//
// Plays the effect named by the first 7 characters of `baseName` plus
// ".hqa" with the volume and loop flag; returns the channel or -1.
int EffectHookPlaySe(const char* baseName, float volume, uint8_t loop, const void* owner);
void EffectHookSetSeVolume(int channel, float volume, const void* owner);
// A negative fade time stops with the effect player's own fade (0.3 s).
void EffectHookStopSe(int channel, float fadeSeconds, const void* owner);

}  // namespace Sound
