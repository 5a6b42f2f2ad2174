#pragma once
// The map's movie task (type 66): plays an event movie ("EVBTL%03d" kind 0,
// "EVCPT%03d" kind 1, from data/movie/event/) or a battle movie ("M%02d"
// kind 2, from data/movie/battle/) in the middle of a stage. The screen
// fades to the fade colour, the music is lowered while a movie the map's
// movie list marks plays (never for battle movies), the task takes the
// root's exclusive slot (only it runs; it has the input) and plays the
// movie with its voice lines and captions, scaled to fill the screen with
// its aspect kept on a backdrop of the fade colour (so nothing of the map
// or its log shows around it), lets the player skip it (Start, Cancel,
// the function button, a click, or the map's event skip) and fades back.
// The stage script's CreateMovie and the dialogue log's replay create it.
//
// A bad number or kind ends the task at once with the name's message; a
// movie that cannot be played ends it as soon as the player says so, and
// the music volume is put back whatever the way out. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "common/source/module/tmap/core/task/maptask.h"

namespace Movie {
class EventPlayer;
}

namespace TMap {

class Fade;
class FadeBgmVolume;
class MovieList;

class MoviePlayer final : public Task {
 public:
  static constexpr uint16_t kType = TaskType::kMoviePlayer;
  static constexpr int32_t kKindBattleEvent = 0;  // "EVBTL"
  static constexpr int32_t kKindChapter = 1;      // "EVCPT"
  static constexpr int32_t kKindBattle = 2;       // "M"
  static constexpr int32_t kPicturePriority = 90000;
  static constexpr int32_t kBackdropPriority = kPicturePriority - 1;
  static constexpr int32_t kOverlayPriority = 100000;
  static constexpr float kFadeOutSeconds = 0.5f;
  static constexpr float kFadeBackSeconds = 0.5f;
  static constexpr float kOverlayRate = 2.0f;  // per second
  static constexpr float kLoweredMusic = 0.7f;
  // Newly pressed buttons that skip: the function button, Start, Cancel.
  static constexpr uint32_t kSkipButtons = 0x103;
  static constexpr uint32_t kSkipPointerButtons = 0x3;
  // The map root's event-skip flag (its registry flags).
  static constexpr uint16_t kRootFlagEventSkip = 0x0004;

  enum Step : int32_t {
    kFadingOut = 0,
    kCovering = 1,
    kPreparing = 2,
    kPlaying = 3,
    kSkipping = 4,
    kStopping = 5,
    kFadingBack = 6,
    kError = 100,
  };

  // The movie's name: "EVBTL%03d" for kind 0, "EVCPT%03d" for kind 1,
  // "M%02d" for kind 2; empty, with a message, for a number of 0 or less
  // or another kind.
  static std::string MakeMovieName(int32_t number, int32_t kind);
  // The movie list the map reads (the root installs its own; null: no
  // movie lowers the music).
  static void SetMovieList(const MovieList* list);
  static const MovieList* GetMovieList();
  // The map's movie task that has not ended, or null (no map runs).
  static MoviePlayer* Find();

  // `useMovieMusic`: the movie's start music replaces the map's while it
  // plays (the map's comes back after it).
  MoviePlayer(std::string name, int32_t number, int32_t kind, bool useMovieMusic);
  ~MoviePlayer() override;

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;
  void Terminate(const TaskParam& param) override;
  void GetInformationMessageId(int32_t* messageId, int32_t* hideCount) override;

  // The colour of the fade and the backdrop; each channel taken within 0..1
  // (NaN as 0).
  void SetFadeColour(float red, float green, float blue);
  const float* GetFadeColour() const { return fadeColour_; }

  Step GetStep() const { return step_; }
  const std::string& GetName() const { return name_; }
  int32_t GetNumber() const { return number_; }
  int32_t GetKind() const { return kind_; }
  const Movie::EventPlayer* GetPlayer() const { return player_.get(); }
  float GetOverlayAlpha() const { return overlayAlpha_; }
  // Whether this movie lowered the music.
  bool LoweredMusic() const { return lowered_; }
  float GetSavedMusicVolume() const { return savedMusicVolume_; }

 private:
  void ReleaseExclusive();
  void DrawPicture();

  Step step_ = kFadingOut;
  std::string name_;
  int32_t number_;
  int32_t kind_;
  std::unique_ptr<Movie::EventPlayer> player_;
  FadeBgmVolume* volumeFade_ = nullptr;  // the registry's
  Fade* fade_ = nullptr;                 // the registry's
  float fadeColour_[3] = {0.0f, 0.0f, 0.0f};
  float overlayAlpha_ = 0.0f;
  float savedMusicVolume_;
  bool useMovieMusic_;
  int32_t savedBgmNumber_ = -1;
  int32_t restoredChannel_ = -1;
  bool lowered_ = false;
  bool voiceTableHeld_ = false;
};

}  // namespace TMap
