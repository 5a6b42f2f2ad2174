#pragma once
// Voices on a timeline, with the text of the one sounding: a key-frame
// list names a voice for each frame number; Update, called once per frame
// with a growing frame number, plays the latest key frame that has come
// due on the voice player and keeps its speaker and text for captions.
// Key frames overtaken between two updates (a skip, a slow frame) are
// marked played without sounding. A new voice does not stop the previous
// one: that runs out on its own channel unless the player steals it.
//
// A derived module (the event-movie player's) supplies the voice files,
// texts and the volume it wants. Main thread only.

#include <string>
#include <vector>

namespace Sound {

class VoiceModule {
 public:
  struct KeyFrame {
    int frame = 0;
    std::string voiceId;
  };

  VoiceModule() = default;
  virtual ~VoiceModule() = default;
  VoiceModule(const VoiceModule&) = delete;
  VoiceModule& operator=(const VoiceModule&) = delete;

  // The volume the derived module wants for its voices; the module itself
  // plays every voice at play volume 1.0.
  virtual float GetVolume() = 0;
  // The path of a voice file by voice id.
  virtual std::string GetVoicePath(const std::string& voiceId) = 0;
  // The speaker and the text of a voice id, each empty when there is none.
  virtual void GetVoiceText(const std::string& voiceId, std::string* speaker,
                            std::string* text) = 0;

  // A new timeline (frame numbers ascending), nothing played yet; the
  // current voice is dropped.
  void SetKeyFrames(const std::vector<KeyFrame>& keyFrames);
  // An empty timeline.
  void Reset() { SetKeyFrames({}); }
  // One frame: frames not after the last one are ignored. Drops the
  // current voice once its channel has ended or was taken by another
  // owner, then plays the latest due key frame not yet played.
  void Update(int frame);
  // Forgets the current channel, voice and text and the last frame (the
  // speaker stays).
  void ResetCurrent();
  // Takes a channel and its voice id as the current voice (nothing when
  // it is already the current voice on that channel); the speaker and text follow
  // the id, both empty for an empty id.
  void SetCurrent(int channel, const std::string& voiceId);

  const std::string& GetText() const { return text_; }
  const std::string& GetSpeaker() const { return speaker_; }
  const std::string& GetVoiceId() const { return voiceId_; }
  int GetChannel() const { return channel_; }
  int GetLastFrame() const { return lastFrame_; }

 private:
  std::vector<KeyFrame> keyFrames_;
  std::vector<bool> played_;
  std::string voiceId_;
  std::string text_;
  std::string speaker_;
  int channel_ = -1;
  int lastFrame_ = -1;
};

}  // namespace Sound
