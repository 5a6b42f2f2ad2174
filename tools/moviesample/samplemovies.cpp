#include "tools/moviesample/samplemovies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "common/source/system/movie/MovieVoiceTable.pb.h"
#include "tools/moviesample/mpeg1encoder.h"
#include "tools/moviesample/umfmux.h"

namespace MovieSample {
namespace {

// Whether a coded picture is an intra picture: the coding type (3 bits
// after the 10-bit temporal reference) of its picture header.
bool SamplePictureIsIntra(const std::vector<uint8_t>& picture) {
  for (size_t i = 0; i + 5 < picture.size(); ++i)
    if (picture[i] == 0 && picture[i + 1] == 0 && picture[i + 2] == 1 && picture[i + 3] == 0)
      return ((picture[i + 5] >> 3) & 7) == 1;
  return false;
}

void WriteSampleFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The sample event movie's entry: its voice line, and the music that
// played before it goes on (no stop frame, no music of its own).
void WriteSampleVoiceTable(const std::string& root) {
  MovieVoiceTablePb::MovieVoiceTable table;
  auto* pair = table.add_evbtl_movies();
  pair->set_key(1);
  auto* data = pair->mutable_value();
  data->set_label("sample battle event");
  data->set_bgm_stop_frame(-1);
  auto* voice = data->add_key_frame_voices();
  voice->set_frame(kSampleMovieVoiceFrame);
  voice->set_voice_id(kSampleMovieVoice);
  // The chapter movie's entry: its own music from its start.
  auto* chapter = table.add_evcpt_movies();
  chapter->set_key(1);
  chapter->mutable_value()->set_label("sample chapter");
  chapter->mutable_value()->set_bgm_stop_frame(-1);
  char music[16];
  std::snprintf(music, sizeof music, "RO2ROV%03d", kSampleChapterMovieMusic);
  chapter->mutable_value()->set_start_bgm(music);
  const std::string bytes = table.SerializeAsString();
  WriteSampleFile(std::filesystem::path(root) / kSampleVoiceTable, bytes.data(), bytes.size());
}

// The alpha test movie's pictures: a flat grey telling the frame, and an
// alpha plane opaque left of an edge that moves with the frame.
void PaintSampleAlphaVideo(uint8_t* const planes[3], const int pitches[3], int width, int height,
                           int index) {
  for (int plane = 0; plane < 3; ++plane) {
    const int w = plane == 0 ? width : width / 2;
    const int h = plane == 0 ? height : height / 2;
    const auto value = static_cast<uint8_t>(plane == 0 ? SampleAlphaLuma(index) : 128);
    for (int y = 0; y < h; ++y)
      std::fill_n(planes[plane] + static_cast<ptrdiff_t>(y) * pitches[plane], w, value);
  }
  // Noise in the top band makes the movie too large to be read whole with
  // its header, so that a start inside it moves the reader.
  uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
  for (int y = 0; y < kSampleAlphaNoiseRows && y < height; ++y)
    for (int x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      planes[0][static_cast<ptrdiff_t>(y) * pitches[0] + x] = static_cast<uint8_t>(noise >> 24);
    }
}

void PaintSampleAlphaPlane(uint8_t* const planes[3], const int pitches[3], int width, int height,
                           int index) {
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      planes[0][static_cast<ptrdiff_t>(y) * pitches[0] + x] = x < SampleAlphaEdge(index) ? 255 : 0;
  for (int plane = 1; plane < 3; ++plane)
    for (int y = 0; y < height / 2; ++y)
      std::fill_n(planes[plane] + static_cast<ptrdiff_t>(y) * pitches[plane], width / 2, 128);
}

}  // namespace

std::vector<uint8_t> MakeSampleAlphaMovie() {
  Mpeg1Options options;
  options.width = kSampleAlphaWidth;
  options.height = kSampleAlphaHeight;
  options.frames = kSampleAlphaFrames;
  options.bFrames = 2;
  // A high rate keeps the sharp alpha edge sharp and the noise band.
  options.bitRate = 8000000;
  options.painter = PaintSampleAlphaVideo;
  const Mpeg1Pictures video = EncodeMpeg1(options);
  options.painter = PaintSampleAlphaPlane;
  const Mpeg1Pictures alpha = EncodeMpeg1(options);
  if (alpha.frameTimes != video.frameTimes)
    throw std::runtime_error("alpha test movie: the two streams are not coded alike");
  Movie movie;
  movie.video.width = movie.alpha.width = static_cast<uint32_t>(options.width);
  movie.video.height = movie.alpha.height = static_cast<uint32_t>(options.height);
  movie.video.frameRateN = movie.alpha.frameRateN = static_cast<uint32_t>(options.frameRateN);
  movie.video.frameRateD = movie.alpha.frameRateD = static_cast<uint32_t>(options.frameRateD);
  movie.video.pictures = video.pictures;
  movie.video.frameTimes = video.frameTimes;
  movie.alpha.pictures = alpha.pictures;
  movie.alphaType = 1;
  for (size_t i = 0; i < video.pictures.size(); ++i)
    if (SamplePictureIsIntra(video.pictures[i])) movie.seekPictures.push_back(i);
  movie.tool = "moviesample alpha";
  return MuxMovie(movie);
}

void WriteSampleAlphaMovie(const std::string& path) {
  const std::vector<uint8_t> file = MakeSampleAlphaMovie();
  WriteSampleFile(path, file.data(), file.size());
}

void WriteSampleMovies(const std::string& root) {
  Mpeg1Options options;  // 96 x 64, 12 frames at 29.97 per second
  options.bFrames = 2;
  const Mpeg1Pictures encoded = EncodeMpeg1(options);
  Movie movie;
  movie.video.width = static_cast<uint32_t>(options.width);
  movie.video.height = static_cast<uint32_t>(options.height);
  movie.video.frameRateN = static_cast<uint32_t>(options.frameRateN);
  movie.video.frameRateD = static_cast<uint32_t>(options.frameRateD);
  movie.video.pictures = encoded.pictures;
  movie.video.frameTimes = encoded.frameTimes;
  // A seek entry at each intra picture (where a group of pictures starts:
  // the encoder places them, not always at multiples of the group size),
  // two cue
  // points and two subtitles of the event's line.
  for (size_t i = 0; i < encoded.pictures.size(); ++i)
    if (SamplePictureIsIntra(encoded.pictures[i])) movie.seekPictures.push_back(i);
  movie.cueTimeUnit = 1000;
  movie.cues = {{"EVBTL001_start", {'s', 't', 'a', 'r', 't'}, 0, 0},
                {"EVBTL001_flash", {}, 200, 1}};
  movie.subtitleTimeUnit = 1000;
  movie.subtitles = {{0, 0, 200, "Enemy units sighted."}, {0, 200, 200, "All units, engage!"}};
  // Its sound: a stereo HQA track as long as the pictures, a tone of its
  // own on each side (440 Hz left, 660 Hz right).
  const auto length = static_cast<size_t>(kSampleMovieRate) * encoded.pictures.size() *
                      static_cast<size_t>(options.frameRateD) /
                      static_cast<size_t>(options.frameRateN);
  std::vector<std::vector<float>> sound(2, std::vector<float>(length));
  for (size_t i = 0; i < length; ++i) {
    const double t = static_cast<double>(i) / kSampleMovieRate;
    sound[0][i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    sound[1][i] = static_cast<float>(0.4 * std::sin(2.0 * std::numbers::pi * 660.0 * t));
  }
  movie.audio.resize(1);
  std::string error;
  if (!MakeHqaTrack(sound, kSampleMovieRate, 0, &movie.audio[0], &error))
    throw std::runtime_error("sample movie sound: " + error);
  const Bytes file = MuxMovie(movie);

  WriteSampleFile(std::filesystem::path(root) / kSampleEventMovie, file.data(), file.size());
  movie.cues.clear();
  movie.subtitles.clear();
  const Bytes opening = MuxMovie(movie);
  WriteSampleFile(std::filesystem::path(root) / kSampleOpeningMovie, opening.data(),
                  opening.size());
  movie.subtitles = {{0, 0, 400, "The corps sets out again."}};
  const Bytes chapter = MuxMovie(movie);
  WriteSampleFile(std::filesystem::path(root) / kSampleChapterMovie, chapter.data(),
                  chapter.size());
  WriteSampleVoiceTable(root);
}

}  // namespace MovieSample
