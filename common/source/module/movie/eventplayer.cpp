#include "common/source/module/movie/eventplayer.h"

#include <utility>

#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/module/movie/subtitlerenderer.h"
#include "common/source/system/language/voicetext.h"
#include "common/source/system/movie/voicetable.h"
#include "common/source/system/sound/sound.h"

namespace Movie {
namespace {

// The file name without folders and extension.
std::string EventMovieStem(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = stem.rfind('.');
  if (dot != std::string::npos) stem.resize(dot);
  return stem;
}

// A voice id names a folder only in its own form (character code, one
// character, 'B' or 'M', three digits): anything else could climb out of
// the voice folder.
bool IsEventVoiceId(const std::string& id) {
  if (id.size() != 16) return false;
  for (size_t i = 0; i < 11; ++i) {
    const char c = id[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  if (id[12] != 'B' && id[12] != 'M') return false;
  for (size_t i = 13; i < 16; ++i)
    if (id[i] < '0' || id[i] > '9') return false;
  return id[11] != '/' && id[11] != '\\' && id[11] != '.' && id[11] != '\0';
}

}  // namespace

float VoiceModule::GetVolume() {
  const Sound::Specific::Voice& voice = Sound::Specific::GetVoice();
  return voice.GetVolume() * voice.GetVolumeScale();
}

std::string VoiceModule::GetVoicePath(const std::string& voiceId) {
  // A malformed id plays nothing (the voice player refuses an empty path
  // without a channel).
  if (!IsEventVoiceId(voiceId)) return std::string();
  return std::string(kEventVoiceFolder) + voiceId.substr(0, 11) + "/" + voiceId + ".hqa";
}

void VoiceModule::GetVoiceText(const std::string& voiceId, std::string* speaker,
                               std::string* text) {
  speaker->clear();
  text->clear();
  const VoiceTextTable* texts = GetVoiceTextTable();
  if (texts == nullptr) return;
  const uint64_t key = Database::VoiceKey::Parse(voiceId.c_str());
  if (key == 0) return;
  const auto found = texts->Find(key);
  if (found.first != nullptr) *text = found.first;
  if (found.second != nullptr) *speaker = found.second;
}

EventPlayer::EventPlayer() : EventPlayer(std::make_shared<CommonSubtitleRenderer>()) {}

EventPlayer::EventPlayer(std::shared_ptr<ISubtitleRenderer> renderer)
    : Player(false), renderer_(std::move(renderer)) {}

EventPlayer::~EventPlayer() {
  // The base's destructor resets through OnStop, which must not reach
  // this part any more: the line speaking is stopped here.
  OnStop();
}

int EventPlayer::GetStartBgmNumber() const {
  return data_ != nullptr ? data_->GetStartBgmNumber() : -1;
}

void EventPlayer::ResetVoice() {
  musicStopped_ = false;
  musicStarted_ = false;
  voices_.Reset();
}

void EventPlayer::OnPrepare() {
  ResetVoice();
  data_ = nullptr;
  const VoiceTable* table = GetVoiceTable();
  if (table == nullptr) return;
  data_ = table->Find(EventMovieStem(GetName()));
  if (data_ != nullptr) voices_.SetKeyFrames(data_->GetKeyFrameVoices());
}

void EventPlayer::OnFrame() {
  const int frame = GetCurrentFrame();
  if (frame < 0) return;
  voices_.Update(frame);
  if (data_ == nullptr) return;
  if (data_->HasBgmStopFrame() && !musicStopped_ && !musicStarted_ &&
      frame >= data_->GetBgmStopFrame()) {
    Sound::Specific::GetBgm().StopAll();
    musicStopped_ = true;
  }
  if (data_->HasBgm() && !musicStarted_ && frame >= data_->GetBgmStartFrame()) {
    Sound::Specific::GetBgm().Play(data_->GetBgmNumber());
    musicStarted_ = true;
  }
}

void EventPlayer::OnCaption(int32_t* priority) {
  if (!renderer_ || voices_.GetText().empty()) return;
  std::string speaker;
  if (!voices_.GetSpeaker().empty()) {
    const Database::CharacterSpec spec =
        Database::FindCharacterSpecByText(voices_.GetSpeaker().c_str());
    const char* name = spec ? spec.GetName() : nullptr;
    if (name != nullptr) speaker = name;
  }
  renderer_->SetPriority(*priority);
  renderer_->SetCaption(std::move(speaker), voices_.GetText());
  if (showCaptions_) renderer_->Draw();
}

void EventPlayer::OnStop() {
  const int channel = voices_.GetChannel();
  if (channel < 0 || !Sound::IsValidChannel(channel) || Sound::Owners()[channel].token != &voices_)
    return;
  Sound::Specific::GetVoice().Stop(channel);
}

}  // namespace Movie
