#pragma once
// The game's sound layer: a fixed pool of 34 channels, each bound for the
// whole run to one low-level Aura player, and the three players (music,
// sound effects, voices) that choose a channel, stamp it with their kind
// and parameters and hand it a file path or a block of memory.
//
// Channel table (index = channel number):
//   0..23   HQA, from memory     sound effects out of the banks
//   24..31  HQA, streamed file   music, voices, jingles, any ".hqa" file
//   32..33  MP3, streamed        the player's own music, decoded to PCM
//
// Once per frame Sound::Update steps every channel: it recovers from
// player errors, advances the channel's fade, applies its volume (only
// when it changed), starts pending requests and finishes stop requests.
// On top of the fades: ducking (while a channel of the ducking kind plays,
// every other channel fades to the ducking level) and window muting (every
// channel at volume 0 while the game window is in the background).
//
// Threads. Everything here runs on the main thread except the player
// callbacks, which the audio engine's server pass calls: the data request
// reads the channel's loop flag (atomic), the user-music data request uses
// the channel's reader under the channel's reader lock, and the level
// callbacks write the owner record's level (atomic).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/source/system/sound/usermusicreader.h"

struct MwAuraPlayer;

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

// Codec numbers, from the file extension.
enum Codec : int { kCodecHqa = 0, kCodecAt9 = 1, kCodecMp3 = 2 };

// The player kind that owns a channel.
enum class ChannelKind : int { kBgm = 0, kVoice = 1, kSe = 2, kNone = 4 };

// True for 0..33.
inline bool IsValidChannel(int channel) { return channel >= 0 && channel < kChannelCount; }

class SeBank;

// A linear fade. A step adds dt to the elapsed time; once it reaches the
// duration the value is the target and the fade ends, so a duration of 0
// completes on the next step.
struct Fade {
  float elapsed = 0.0f;
  float duration = 0.0f;
  float current = 1.0f;
  float start = 0.0f;
  float target = 0.0f;
  bool active = false;

  void Step(float dt);
  // Current value = target, fade ended.
  void JumpToTarget();
  // From the current value to target over duration.
  void StartTo(float target, float duration);
};

// One channel of the pool.
class Channel {
 public:
  enum StartKind : uint8_t {
    kStartNone = 0,
    kStartMemory = 1,
    kStartBinderFile = 2,
    kStartFile = 3
  };

  MwAuraPlayer* player = nullptr;  // null when its creation failed
  int codec = kCodecHqa;
  const Fade* ducking = nullptr;  // the ducking fade while attached
  Fade fade;
  char path[256] = {};
  const uint8_t* memoryData = nullptr;
  int memorySize = 0;
  float volume = 0.0f;       // owning player's volume x volume scale
  float playVolume = 0.0f;   // the player's per-play volume
  float lastVolume = -1.0f;  // last volume given to the player, -1 none
  float fadeInTime = 0.0f;   // seconds, 0 = none
  float fadeOutTime = 0.0f;  // seconds
  std::atomic<bool> loop{false};
  float startPosition = 0.0f;  // milliseconds
  uint8_t startKind = kStartNone;
  // 0 idle, 1 start issued, 2 the player was seen preparing or playing.
  uint8_t startedState = 0;
  // 0 none, 1 stop requested (fading out), 2 player stop issued.
  uint8_t stopState = 0;
  // The started sound is read from its path (not from memory): a player
  // error on it means a file the data lacks or cannot be read.
  bool fromFile = false;
  bool pause = false;
  // Without a player (none could be made): the started sound plays silently
  // until it is stopped.
  bool silentPlaying = false;

  // Idle: nothing pending and nothing started.
  bool IsIdle() const { return startKind == kStartNone && startedState == 0; }
  bool IsStopping() const { return stopState != 0; }

  // RequestStop, then a memory start (on an MP3 channel: any pending start).
  void SetMemory(const uint8_t* data, int size);
  // RequestStop, then a start of the file (at most 255 characters kept).
  void SetPath(const char* path);
  // Nothing on an idle channel. A second request while a stop is under way
  // stops at the next step without waiting for the fade-out; otherwise the
  // fade runs from its current value to 0 over the fade-out time first. A
  // pending start is cancelled.
  void RequestStop();
  void SetPause(bool on);
  // Pending or started, paused, not stopping, and the player preparing or
  // playing.
  bool IsPaused() const;
  // Gives the player play volume x volume x fade (x ducking), 0 while the
  // window is inactive, when it differs from the last one given.
  void ApplyVolume();
  // Installs (or with on false removes) the level filter and status
  // callbacks writing *level.
  void SetLevelCallbacks(bool on, std::atomic<float>* level);

  // The user-music reader of an MP3 channel, used under ReaderLock() by
  // the server's data requests.
  std::unique_ptr<UserMusicReader>& Reader() { return reader_; }
  std::mutex& ReaderLock() { return readerLock_; }

 private:
  std::unique_ptr<UserMusicReader> reader_;
  std::mutex readerLock_;
};

// Who owns a channel (a parallel array to the channels).
struct ChannelOwner {
  ChannelKind kind = ChannelKind::kNone;
  int priority = 0;
  uint32_t sequence = 0;
  int tag = 0;
  const void* token = nullptr;  // hooks and voice modules recognise channels by it
  SeBank* bank = nullptr;       // the bank whose effect the channel plays
  char name[32] = {};           // effect name
  // Mean absolute sample value of the latest decoded block (level metering).
  std::atomic<float> level{0.0f};
};

// The pool.
std::array<Channel, kChannelCount>& Channels();
std::array<ChannelOwner, kChannelCount>& Owners();

// Creates one low-level player per channel (HQA standard players on
// 0..31, streaming from 24 on; raw-PCM players on 32..33), prints the sum
// of their work sizes and installs the data-request callbacks. Without an
// initialised engine, or without the MXR voice output the players render
// through (one diagnostic), the players stay null; such a channel drops
// every request at its next step.
void CreateChannelPlayers();
// Destroys every channel's player.
void DestroyChannelPlayers();

// Per frame (the frame time in seconds) and per idle frame (0): the
// channel steps, the ducking fade, the ducking update, the music player's
// and the voice slots' bookkeeping, then the bank list step.
void Update(float dt);

// Whether the game window is not the foreground window; every channel plays
// at volume 0 while it is set (the movie player mutes itself by it too).
void SetWindowInactive(bool inactive);
bool IsWindowInactive();

// Ducking: while a channel of the ducking kind plays, every other channel
// fades to the ducking level over the ducking time, and back to 1 once
// none plays.
enum DuckingKind : int { kDuckingVoice = 1, kDuckingSe = 2, kDuckingNone = 4 };
struct DuckingSettings {
  int kind = kDuckingNone;
  float time = 0.0f;
  float level = 0.0f;
  bool active = false;  // a ducking channel played at the last update
  Fade fade;            // multiplies the volume of attached channels
};
// Kind 1 voice, 2 sound effect, anything else none; the time and the level
// are stored only when each is >= 0.
void SetDucking(int kind, float time, float level);
// Attaches the ducking fade to every channel not of the kind (none: to no
// channel) and restores the fade to 1 at the next step.
void SetDuckingKind(int kind);
const DuckingSettings& GetDucking();

// The music player's crossfade (time stored only when >= 0).
void SetBgmCrossfade(bool on, float time);
// Level metering of the streaming channels 24..33 (lip-sync): each
// channel's owner-record level follows its decoded blocks.
void SetLevelMetering(bool on);
bool IsLevelMetering();
// Channel n's pause flag (false for a channel outside the pool).
bool IsPauseRequested(int channel);

// Start-up, after the audio engine: creates the channel players and the
// resident bank, adds "system.pkd" to it (data/sound/se/system.pkd) and
// waits until it is read; then music crossfade on (1.0 s) and ducking by
// voices (0.5 s, level 0.4). A missing package leaves the bank empty.
void LoadSystemBank();
// The resident bank, null before LoadSystemBank and after Finalize.
SeBank* GetSystemBank();

// True when the audio output reports a device.
bool IsAudioAvailable();

// Shutdown, before the audio engine: destroys the channel players, returns
// every channel to idle, releases the resident bank and deletes every
// bank. Safe when nothing was ever started.
void Finalize();

// What the voice player needs of the battle core, installed by the game
// (null members: the battle HUD is not up, the tables are not loaded).
struct BattleVoiceServices {
  bool (*isUiReady)() = nullptr;
  bool (*areBattleTablesLoaded)() = nullptr;
  // Shows the subtitle of a line (spec-id and voice-code texts, checked).
  void (*showVoiceText)(const void* textData, const char* specId, const char* voiceCode) = nullptr;
  // Marks the line used by the army (0..6): true when it already was.
  bool (*checkAndMarkUsed)(int army, const char* specId, const char* voiceCode) = nullptr;
};
void SetBattleVoiceServices(const BattleVoiceServices& services);

// The text forms the battle voice paths accept: an 11-character spec id (a
// letter, four digits, a kind letter U, W, C or N in either case, five
// digits) and a five-character voice code (a letter and four digits).
bool IsSpecIdText(const char* text);
bool IsVoiceCodeText(const char* text);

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
    bool pause = false;  // a channel started while set starts paused
    bool loop = false;
    int ownerTag = 0;
    const void* ownerToken = nullptr;
    bool attenuateDuplicates = true;
    uint8_t option = 0;  // the option flag of a music play
  };

  Base();
  virtual ~Base() = default;
  Base(const Base&) = delete;
  Base& operator=(const Base&) = delete;

  // Stops every channel this player's kind owns, with the player's fade.
  virtual void StopAll();
  // Stops the channel when this player's kind owns it.
  virtual void Stop(int channel);
  virtual ChannelKind GetKind() const = 0;
  // The fade-out of stops by kind when the parameters give none: music
  // 0.5 s, voices and effects 0.3 s.
  float DefaultFadeTime() const;

  Params& GetParams() { return params_; }
  void PushParams() { stack_.push_back(params_); }
  // Restores the block pushed last; nothing when none was pushed.
  void PopParams();

  // The channel for a file by its extension (".hqa", ".at9", ".mp3", any
  // case) among the channels of that codec and source; -1 with a message
  // for another extension, a path too long for a channel, or no channel.
  int AllocateChannel(const char* path, bool streaming);
  // The first idle channel of the codec and source that is not finishing a
  // stop; else the busy channel
  // of this kind with the lowest priority not above this player's (the
  // oldest among equals); -1 with "## Specific - 空きチャンネル無し".
  int FindChannel(int codec, bool streaming);
  // Stamps a channel with this player's kind, parameters and volume.
  void PrepareChannel(int channel);
  // AllocateChannel (streamed), PrepareChannel, SetPath: the channel or -1.
  int PlayFile(const char* path);

  // The player's volume 0..1 (clamped; the options set it) and its scale;
  // every channel this kind owns gets volume x scale at once.
  void SetVolume(float volume);
  float GetVolume() const { return volume_; }
  void SetVolumeScale(float scale);
  float GetVolumeScale() const { return volumeScale_; }
  // The channel's play volume (no ownership check).
  void SetChannelVolume(int channel, float volume);
  void SetPause(int channel, bool on);
  bool IsPlaying(int channel) const;
  bool IsPaused(int channel) const;

 protected:
  // The channel's fade-out time from the player's fade time.
  void ApplyFadeTime(int channel) const;
  float EffectiveFadeTime() const {
    return params_.fadeTime >= 0.0f ? params_.fadeTime : DefaultFadeTime();
  }

 private:
  Params params_;
  std::vector<Params> stack_;
  float volume_ = 0.2f;
  float volumeScale_ = 1.0f;
  uint32_t sequence_ = 0;
};

// The music player; it remembers the music it plays.
class Bgm : public Base {
 public:
  ChannelKind GetKind() const override { return ChannelKind::kBgm; }
  // Music number n ("data/sound/bgm/RO2ROV%03d.hqa"): the channel, or
  // negative. The music already playing goes on untouched (unless the
  // restart setting is on); other music is stopped first (over the
  // crossfade time while crossfading, the new music then fading in).
  int Play(int number) { return PlayFrom(number, 0.0f); }
  int PlayFrom(int number, float startMilliseconds);
  // Music by path, from a start position (milliseconds); the current
  // number is forgotten. ".hqa" streams on 24..31, ".mp3" on 32..33.
  int PlayPath(const char* path, float startMilliseconds);
  int PlayFile(const char* path) { return PlayPath(path, 0.0f); }
  // The base stop, then the current music is forgotten (whichever channel
  // was named).
  void Stop(int channel) override;
  void StopAll() override;
  // Forgets the current music once its channel is no longer music's.
  void UpdateCurrent();

  int CurrentTrack() const { return currentNumber_; }
  int CurrentChannel() const { return currentChannel_; }
  const char* CurrentPath() const { return currentPath_; }
  void SetCrossfade(bool on, float seconds);
  bool IsCrossfade() const { return crossfade_; }
  float CrossfadeTime() const { return crossfadeTime_; }
  void SetRestart(bool restart) { restart_ = restart; }
  bool IsRestart() const { return restart_; }
  // Whether the channel plays (or is about to play) music that is not
  // being stopped.
  static bool IsChannelPlaying(int channel);

 private:
  void Forget();

  char currentPath_[1024] = {};
  int currentNumber_ = -1;
  int currentChannel_ = -1;
  bool crossfade_ = false;
  float crossfadeTime_ = 0.0f;
  bool restart_ = false;
};

// The sound-effect player: effects play from memory out of the banks.
class Se : public Base {
 public:
  ChannelKind GetKind() const override { return ChannelKind::kSe; }
  // An effect by name (case-insensitive) from the bank, or with a null bank
  // from the first bank of the list that has it, on channels 0..23. -1 when
  // no bank has it (or it is still loading) or no channel is free.
  int Play(const char* name, SeBank* bank);
  // Records the effect name on the channel; with the attenuate-duplicates
  // flag, every other effect channel playing the same name (any case) has
  // its play volume multiplied by 0.6.
  void RegisterName(int channel, const char* name);
};

// The voice player, with three battle-voice slots (1..3) that refuse
// doubles.
class Voice : public Base {
 public:
  static constexpr int kSlotCount = 3;
  struct Slot {
    int channel = -1;
    int army = 0;
    char character[16] = {};
  };

  ChannelKind GetKind() const override { return ChannelKind::kVoice; }
  // "data/sound/voice/BTL/<character>/<line>.hqa" for a spec-id character
  // folder and a voice-code line; -1 with a message for any other text.
  int PlayBattleVoice(const char* character, const char* line);
  // The same, first showing the line's subtitle when the battle HUD is up.
  int PlayBattleVoiceWithText(const void* textData, const char* character, const char* line);
  // Plays a battle line in slot 1..3 unless refused (invalid slot, the same
  // character of the army speaking with refuseSameCharacter, the slot busy
  // with exclusive, the line already used by the army with refuseUsed):
  // the channel, or -1.
  int playForBattle(int army, int slot, const char* character, const void* textData,
                    const char* line, bool refuseUsed, bool refuseSameCharacter, bool exclusive);
  bool HasActiveSlot() const;
  void ClearSlots();
  // Frees every slot whose channel is no longer a voice's.
  void UpdateSlots();
  const Slot& GetSlot(int slot) const { return slots_[slot - 1]; }

 private:
  Slot slots_[kSlotCount];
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
