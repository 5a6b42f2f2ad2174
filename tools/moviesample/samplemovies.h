#pragma once
// The sample data set's movies.
#include <string>

namespace MovieSample {

// The event movie every movie test and the game's sample data use, below
// the data root.
inline constexpr const char* kSampleEventMovie = "data/movie/event/EVBTL001.umv";
// The opening movie the title plays when left alone: the same pictures and
// sound, without the event's cue points and captions.
inline constexpr const char* kSampleOpeningMovie = "data/movie/event/EVBTL000.umv";
// Its sound: a stereo HQA track (track 0) at this rate, as long as its
// pictures.
inline constexpr unsigned kSampleMovieRate = 48000;

// The movie voice table of the event movies, and the voice line the sample
// movie starts at its frame: a line of the sample sound data, whose
// caption the sample voice texts hold.
inline constexpr const char* kSampleVoiceTable = "data/movie/movie_voice_table.tpb";
inline constexpr const char* kSampleMovieVoice = "T0001C00001_B001";
inline constexpr int kSampleMovieVoiceFrame = 1;

// Writes every sample movie and the movie voice table below root (the
// folder that holds data/).
void WriteSampleMovies(const std::string& root);

}  // namespace MovieSample
