#pragma once
// The sample data set's movies.
#include <string>

namespace MovieSample {

// The event movie every movie test and the game's sample data use, below
// the data root.
inline constexpr const char* kSampleEventMovie = "data/movie/event/EVBTL001.umv";
// Its sound: a stereo HQA track (track 0) at this rate, as long as its
// pictures.
inline constexpr unsigned kSampleMovieRate = 48000;

// Writes every sample movie below root (the folder that holds data/).
void WriteSampleMovies(const std::string& root);

}  // namespace MovieSample
