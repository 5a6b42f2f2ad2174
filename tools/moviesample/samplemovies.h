#pragma once
// The sample data set's movies.
#include <cstdint>
#include <string>
#include <vector>

namespace MovieSample {

// The event movie every movie test and the game's sample data use, below
// the data root.
inline constexpr const char* kSampleEventMovie = "data/movie/event/EVBTL001.umv";
// The opening movie the title plays when left alone: the same pictures and
// sound, without the event's cue points and captions.
inline constexpr const char* kSampleOpeningMovie = "data/movie/event/EVBTL000.umv";
// The chapter movie (EVCPT001) the sample series plays as its second stage
// opens, after the first stage's clear: the same pictures and sound with a
// caption of its own and no cue points, and music of its own that starts
// with it (kSampleChapterMovieMusic, a scene track of the sample music).
inline constexpr const char* kSampleChapterMovie = "data/movie/event/EVCPT001.umv";
inline constexpr int kSampleChapterMovieMusic = 5;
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

// A movie with an alpha stream, for the tests (the game's data has none),
// below the build folder's test data: kSampleAlphaFrames pictures of the
// sample's size and rate, seek entries at its intra pictures in both the
// video's and the alpha stream's index. Picture n is a flat grey of luma
// SampleAlphaLuma(n) below a band of noise (the top kSampleAlphaNoiseRows
// rows, which make the movie larger than a first read); its alpha plane is opaque (255) in the
// columns left of SampleAlphaEdge(n) and transparent (0) from there on, so a frame and its alpha
// plane each tell their number.
inline constexpr const char* kSampleAlphaMovie = "testdata/movie/ALPHA001.umv";
inline constexpr int kSampleAlphaFrames = 12;
inline constexpr int kSampleAlphaWidth = 96;
inline constexpr int kSampleAlphaHeight = 64;
inline constexpr int kSampleAlphaNoiseRows = 16;
constexpr int SampleAlphaLuma(int frame) { return 60 + 12 * frame; }
constexpr int SampleAlphaEdge(int frame) { return 16 + 6 * frame; }
// The movie's bytes, and the file at path.
std::vector<uint8_t> MakeSampleAlphaMovie();
void WriteSampleAlphaMovie(const std::string& path);

}  // namespace MovieSample
