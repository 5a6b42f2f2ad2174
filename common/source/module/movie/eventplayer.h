#pragma once
// The event-movie player: a movie player that plays the movie's voice
// lines at their frames, shows the caption of the line speaking and stops
// and starts music at the frames the movie voice table gives. The table
// (and its voice texts) must be loaded before a movie is prepared; a
// movie without an entry plays with its own sound only. Captions go
// through a subtitle renderer, by default the one over the resident
// layout package "subtitle". Main thread only.

#include <memory>
#include <string>

#include "common/source/system/movie/movieplayer.h"
#include "common/source/system/sound/voicemodule.h"

namespace Movie {

class EventMovieData;

// What shows a caption.
class ISubtitleRenderer {
 public:
  virtual ~ISubtitleRenderer() = default;
  virtual void SetCaption(std::string speaker, std::string text) = 0;
  virtual void SetPriority(int priority) = 0;
  virtual void SetPosition(float x, float y) = 0;
  virtual void Draw() = 0;
};

// The event movies' voices: "data/sound/voice/EVM/<character code>/<id>.hqa"
// at the voice player's volume, with the texts of the loaded voice text
// table.
class VoiceModule final : public Sound::VoiceModule {
 public:
  float GetVolume() override;
  std::string GetVoicePath(const std::string& voiceId) override;
  void GetVoiceText(const std::string& voiceId, std::string* speaker, std::string* text) override;
};

class EventPlayer : public Player {
 public:
  // With the caption renderer over the "subtitle" package.
  EventPlayer();
  explicit EventPlayer(std::shared_ptr<ISubtitleRenderer> renderer);
  ~EventPlayer() override;

  // The music number of the movie's start music; -1 without an entry.
  int GetStartBgmNumber() const;
  void SetShowCaptions(bool show) { showCaptions_ = show; }
  const EventMovieData* GetMovieData() const { return data_; }
  const VoiceModule& GetVoiceModule() const { return voices_; }

 protected:
  void OnPrepare() override;
  void OnStop() override;
  void OnFrame() override;
  void OnCaption(int32_t* priority) override;
  // Forgets the music flags and the voice timeline.
  virtual void ResetVoice();

 private:
  const EventMovieData* data_ = nullptr;
  std::shared_ptr<ISubtitleRenderer> renderer_;
  VoiceModule voices_;
  bool musicStopped_ = false;
  bool musicStarted_ = false;
  bool showCaptions_ = true;
};

}  // namespace Movie
