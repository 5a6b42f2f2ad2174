#include "common/source/system/sound/voicemodule.h"

#include "common/source/system/sound/sound.h"

namespace Sound {

void VoiceModule::SetKeyFrames(const std::vector<KeyFrame>& keyFrames) {
  ResetCurrent();
  keyFrames_ = keyFrames;
  played_.assign(keyFrames_.size(), false);
}

void VoiceModule::ResetCurrent() {
  channel_ = -1;
  lastFrame_ = -1;
  voiceId_.clear();
  text_.clear();
}

void VoiceModule::SetCurrent(int channel, const std::string& voiceId) {
  // The same channel with another voice (the player stole the current
  // voice's channel for the new one) is a new voice all the same.
  if (channel == channel_ && voiceId == voiceId_) return;
  channel_ = channel;
  voiceId_ = voiceId;
  speaker_.clear();
  text_.clear();
  if (!voiceId_.empty()) GetVoiceText(voiceId_, &speaker_, &text_);
}

void VoiceModule::Update(int frame) {
  if (frame <= lastFrame_) return;
  lastFrame_ = frame;

  Specific::Voice& player = Specific::GetVoice();
  if (channel_ < 0 || !IsValidChannel(channel_) || Owners()[channel_].token != this ||
      !player.IsPlaying(channel_))
    SetCurrent(-1, std::string());

  // The last key frame at or before this frame.
  size_t due = 0;
  while (due < keyFrames_.size() && keyFrames_[due].frame <= lastFrame_) ++due;
  if (due == 0) return;
  const size_t c = due - 1;

  if (!played_[c]) {
    player.PushParams();
    player.GetParams().playVolume = 1.0f;
    player.GetParams().ownerToken = this;
    const int channel = player.PlayFile(GetVoicePath(keyFrames_[c].voiceId).c_str());
    player.PopParams();
    if (channel >= 0) SetCurrent(channel, keyFrames_[c].voiceId);
  }
  for (size_t i = 0; i <= c; ++i) played_[i] = true;
}

}  // namespace Sound
