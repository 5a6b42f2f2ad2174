#pragma once
// The voices and sound effects a stage script (or a talk window) starts,
// kept as handles so that the script can stop, pause and ask about them
// later, and so that they stop together when an event is skipped or the
// map ends. A handle is known by its serial number, which the list gives
// each sound it starts and never gives again: a script or a window holds
// the serial, and the list answers only for serials it still holds, so a
// serial of a dropped sound never finds a later one (an address could be
// reused by the next sound). Handles of sounds that have ended are dropped
// once per frame (Update); Stop never deletes a handle, so a script may
// still ask a stopped handle about itself until the next frame. The map's
// root task owns one list for the map mode. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TMap {

class ScriptSoundList;

namespace ScriptSound {

// The channel's state as the sound players report it; a handle without a
// channel (negative) answers false and ignores stop and pause.
class Handle {
 public:
  virtual ~Handle() = default;
  int GetChannel() const { return channel_; }
  bool IsPlaying() const;
  bool IsPaused() const;
  // Started paused and still waiting to be resumed.
  bool IsHeld() const;
  void Pause(bool paused);
  // The list's number of this sound; 0 until a list holds it.
  uint64_t GetSerial() const { return serial_; }

 protected:
  int channel_ = -1;

 private:
  friend class TMap::ScriptSoundList;
  uint64_t serial_ = 0;
};

// Plays music `number` on the music player over `fadeSeconds` (volume
// 1.0, not paused, option byte 1). While option byte 36 is 0 the music
// that already plays starts again; otherwise it plays on. The player's
// shared settings are as they were afterwards.
void PlayBgm(int32_t number, float fadeSeconds);
// Stops all music (over the music player's fade time).
void StopBgm();
// Option byte of the persistent options that keeps the music playing when
// the same music is asked for again.
inline constexpr int kMusicRestartOption = 36;

// The folder of the event voices.
inline constexpr const char* kEventVoiceFolder = "data/sound/voice/EVT";

// The stage name of a map stage number: "%03d_%03d" of the thousands and
// the rest (12340 -> "012_340").
std::string MakeStageName(int32_t stageNumber);
// The event voice `number` of the stage: the name's last digit n becomes
// the letter 'A' + n, in "<folder>/S<name>_<number, 4 digits>.hqa"
// ("012_340", 7 -> ".../S012_34A_0007.hqa"). Empty for a name that does
// not end in a digit or a negative number.
std::string MakeEventVoicePath(const std::string& stageName, int32_t number);

// A voice file played on the voice player; voices duck the other sounds.
class Voice final : public Handle {
 public:
  // Plays `path` + ".hqa" held paused (it sounds once resumed).
  explicit Voice(const std::string& pathWithoutExtension);
  // Plays the file (its whole path; none: a handle without a channel),
  // started paused when asked; `option` goes to the channel's owner
  // record.
  Voice(const std::string& file, uint8_t option, bool startPaused);
  // Stops the channel over `fadeSeconds`.
  void Stop(float fadeSeconds);
};

// A sound effect played by name from the loaded banks.
class Se final : public Handle {
 public:
  // The effect from the first loaded bank that holds it; `option` goes to
  // the channel's owner record. With `duckAsEffect` effects duck the other
  // sounds, else voices do.
  Se(const std::string& name, uint8_t option, bool startPaused, bool duckAsEffect);
  const std::string& GetName() const { return name_; }
  // Stops the channel over `fadeSeconds` (when it has one).
  void Stop(float fadeSeconds);
  // Stops with the player's own fade and forgets the effect's name.
  void Release();

 private:
  std::string name_;
};

}  // namespace ScriptSound

class ScriptSoundList {
 public:
  ScriptSoundList() = default;
  ~ScriptSoundList();
  ScriptSoundList(const ScriptSoundList&) = delete;
  ScriptSoundList& operator=(const ScriptSoundList&) = delete;

  // The new handle; null for a null or empty name or path. A sound that
  // does not start still gets a handle (without a channel).
  ScriptSound::Se* PlaySe(const char* name, uint8_t option, bool startPaused, bool duckAsEffect);
  // The voice file at `path` (".hqa" appended): null, with a line on the
  // log, for a path outside the data folder's sound area (kSoundFolder).
  ScriptSound::Voice* PlayVoiceFromPath(const char* path);
  static constexpr const char* kSoundFolder = "data/sound/";
  // The stage's event voice of that number (a stage name that gives no
  // file still gets a handle, without a channel).
  ScriptSound::Voice* PlayVoice(int32_t number, uint8_t option, bool startPaused);
  // The event voice file of that name (without extension), for the talk
  // windows' and captions' voice lines; null for a null or empty name.
  ScriptSound::Voice* PlayTalkVoice(const char* fileName, uint8_t option, bool startPaused);
  // The stage name the event voices are named after; empty (the map's
  // list): the map's current stage number. The stage talk sets its own.
  void SetStageName(std::string name) { stageName_ = std::move(name); }
  // The handle of that serial while the list holds it, else null (0
  // finds nothing).
  ScriptSound::Se* FindSe(uint64_t serial) const;
  ScriptSound::Voice* FindVoice(uint64_t serial) const;

  // Stop at once (fade 0) and drop the effects / the voices / both.
  void StopAllSe();
  void StopAllVoice();
  void StopAll();
  // Per frame: drops every voice, and every effect with a channel, that
  // neither plays nor is paused or held. An effect that never got a
  // channel stays until the list is emptied.
  void Update();

  size_t GetVoiceCount() const { return voices_.size(); }
  size_t GetSeCount() const { return effects_.size(); }

 private:
  std::vector<std::unique_ptr<ScriptSound::Voice>> voices_;
  std::vector<std::unique_ptr<ScriptSound::Se>> effects_;
  std::string stageName_;
  // The last serial given; effects and voices share the count.
  uint64_t lastSerial_ = 0;

  template <typename T>
  T* Keep(std::vector<std::unique_ptr<T>>& list, std::unique_ptr<T> sound);
};

}  // namespace TMap
