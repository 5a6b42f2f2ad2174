#pragma once
// The movie voice table: for each event movie, the voice lines that start
// at its frames and what the music does while it plays. One file,
// "data/movie/movie_voice_table.tpb" (a serialised
// MovieVoiceTablePb.MovieVoiceTable), read whole when an event-movie
// screen opens and released when it closes; beside it the event-movie
// voice texts of the game's language. Main thread only.
//
// A missing or damaged table says so once and leaves no table: every Find
// then answers null and event movies play without voices and music
// changes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/sound/voicemodule.h"

class VoiceTextTable;

namespace MovieVoiceTablePb {
class EventMovieData;
class MovieVoiceTable;
}  // namespace MovieVoiceTablePb

namespace Movie {

inline constexpr const char* kVoiceTablePath = "data/movie/movie_voice_table.tpb";
// Folder of the event-movie voices; their texts lie in "text/" + the
// language folder + "text.tbl" below it.
inline constexpr const char* kEventVoiceFolder = "data/sound/voice/EVM/";

// The music number a music name carries in its characters 7 to 9 (leading
// digits; "RO2ROV012" gives 12); -1 for a name shorter than nine
// characters.
int GetMusicNumber(const std::string& name);

// One movie's entry.
class EventMovieData {
 public:
  // `data` null: an entry without a value (no voices, stop frame 0).
  explicit EventMovieData(const MovieVoiceTablePb::EventMovieData* data);

  // The voice lines of frame 0 or more, in file order.
  const std::vector<Sound::VoiceModule::KeyFrame>& GetKeyFrameVoices() const { return voices_; }
  bool HasBgmStopFrame() const { return GetBgmStopFrame() >= 0; }
  int32_t GetBgmStopFrame() const;
  bool HasBgm() const;
  int GetBgmNumber() const;
  int32_t GetBgmStartFrame() const;
  int GetStartBgmNumber() const;

 private:
  const MovieVoiceTablePb::EventMovieData* data_;
  std::vector<Sound::VoiceModule::KeyFrame> voices_;
};

class VoiceTable {
 public:
  // The table of a file image; null when it does not parse.
  static std::unique_ptr<VoiceTable> Parse(const uint8_t* data, size_t size);
  ~VoiceTable();
  VoiceTable(const VoiceTable&) = delete;
  VoiceTable& operator=(const VoiceTable&) = delete;

  // The entry of a movie by the stem of its name: "EVBTL" + number
  // searches the EVBTL movies, "EVCPT" + number the EVCPT movies (prefixes
  // case-sensitive; the first pair with that key wins); null otherwise.
  const EventMovieData* Find(const std::string& stem) const;

 private:
  struct Parsed;
  explicit VoiceTable(std::unique_ptr<Parsed> parsed);
  std::unique_ptr<Parsed> parsed_;
};

// Loads the table unless one is loaded, then the voice texts (also when
// the table failed).
void LoadVoiceTable();
// Deletes the table and releases the voice texts.
void ReleaseVoiceTable();
bool IsVoiceTableLoaded();
// The loaded table, or null.
const VoiceTable* GetVoiceTable();

// The event-movie voice texts of the game's language, loaded unless
// loaded; released by ReleaseVoiceTextTable.
void LoadVoiceTextTable();
void ReleaseVoiceTextTable();
// The loaded texts, or null.
const VoiceTextTable* GetVoiceTextTable();

}  // namespace Movie
