#pragma once
// The gallery's movies: the grid of every event movie of the gallery
// movie table, grouped by series with a series tab above it (screen 9,
// layout "GalleryMovieList" with the external "GallerySeriesTab"), and the
// full-screen player of one movie (screen 13). Movies the player has
// watched in the campaign play; the others are locked. The music that
// played before a movie plays again after it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/misctables.h"
#include "common/source/module/gallery/gallerytask.h"

namespace Movie {
class EventPlayer;
}

namespace CommonLayout {
class CommonScrollBar;
}

namespace Gallery {

// "data/movie/event/" + name + ".umv" for a movie name of the table: a
// name of 1 to 15 letters, digits or '_' (no separator, no dot, nothing
// that leaves the folder); false, with the path untouched, otherwise.
bool MakeEventMoviePath(const char* name, std::string* path);

struct GalleryMovieEntry {
  uint32_t series = 0;
  bool registered = false;
  const char* name = nullptr;
  int32_t index = 0;
};

struct GalleryMovieSeries {
  uint32_t series = 0;
  int32_t first = 0;
  Database::GalleryMovie record;
};

// The carousel's series and the grid's movies, in master-data order.
void BuildMovieLists(std::vector<GalleryMovieSeries>* series,
                     std::vector<GalleryMovieEntry>* movies);

class GallerySeriesMovie final : public GalleryTaskHandler {
 public:
  static constexpr const char* kLayoutName = "GalleryMovieList";
  static constexpr const char* kTabPackage = "GallerySeriesTab";
  static constexpr int kColumns = 4;
  static constexpr int kVisibleRows = 3;
  static constexpr int32_t kInformation = 303744;
  static constexpr int32_t kNumberFormat = 106919;
  static constexpr uint32_t kPreviousSeries = 0x1000;
  static constexpr uint32_t kNextSeries = 0x2000;

  enum State : int32_t {
    kStateOpening = 0,
    kStateReady = 5,
    kStateBrowse = 10,
    kStateStep = 15,
    kStateStepWait = 16,
    kStateSequenceRun = 100,
    kStateLeaving = 900,
    kStateEnd = -1,
  };

  GallerySeriesMovie();
  ~GallerySeriesMovie() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;
  void End() override;
  void OnSuspend() override;
  void OnResume() override;
  void OnReturn(LayoutAnime::LayoutNodeButton* button, uint32_t mask) override;

  int32_t GetState() const { return state_; }
  int GetCursorIndex() const { return (top_ + cursorRow_) * kColumns + cursorColumn_; }
  int GetCursorColumn() const { return cursorColumn_; }
  int GetCursorRow() const { return cursorRow_; }
  int GetTopRow() const { return top_; }
  int GetCurrentSeries() const { return current_; }
  const std::vector<GalleryMovieSeries>& GetSeries() const { return series_; }
  const std::vector<GalleryMovieEntry>& GetMovies() const { return movies_; }
  const std::string& GetSeriesName() const { return seriesName_; }
  // The number text of a cell (message 106919 with the cell's number).
  static std::string FormatNumber(int number);

 private:
  void SelectSeries(int index, bool moveCursor);
  void FollowCursor();
  void StartStep(int direction);
  void PlayCursorMovie();
  bool PlaySequence(BriefingTask::BriefingTaskParam& param);
  void DrawCell(int column, int row);
  void SetInput(bool enabled);
  void DrawCarousel();

  int16_t opened_ = -1;
  int32_t state_ = kStateOpening;
  int rows_ = 0;
  int current_ = 0;
  int target_ = 0;
  int direction_ = 0;
  int cursorColumn_ = 0;
  int cursorRow_ = 0;
  int top_ = 0;
  bool inputShown_ = false;
  std::string seriesName_;
  std::vector<GalleryMovieSeries> series_;
  std::vector<GalleryMovieEntry> movies_;
  std::unique_ptr<CommonLayout::CommonScrollBar> scrollBar_;
};

class GalleryMoviePlayer final : public GalleryTaskHandler {
 public:
  static constexpr int32_t kPriority = 100000;
  enum State : int32_t {
    kStateOpen = 0,
    kStatePreparing = 5,
    kStatePlaying = 10,
    kStateStopping = 20,
    kStateEnd = -1,
  };

  explicit GalleryMoviePlayer(std::string path);
  // Plays the music that played before the movie again.
  ~GalleryMoviePlayer() override;

  void Start() override;
  void Update(BriefingTask::BriefingTaskParam* param) override;
  void Draw() override;

  int32_t GetState() const { return state_; }
  int GetKeptMusic() const { return keptMusic_; }
  int GetMovieMusic() const { return movieMusic_; }
  const std::string& GetPath() const { return path_; }
  Movie::EventPlayer* GetPlayer() const { return player_.get(); }

 private:
  int32_t state_ = kStateOpen;
  int keptMusic_ = -1;
  int movieMusic_ = -1;
  std::unique_ptr<Movie::EventPlayer> player_;
  std::string path_;
  bool voiceTableHeld_ = false;
};

}  // namespace Gallery
