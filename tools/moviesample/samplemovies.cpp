#include "tools/moviesample/samplemovies.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/moviesample/mpeg1encoder.h"
#include "tools/moviesample/umfmux.h"

namespace MovieSample {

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
  // A seek entry at each group of pictures' first (intra) picture, two cue
  // points and two subtitles of the event's line.
  for (size_t i = 0; i < encoded.frameTimes.size(); ++i)
    if (encoded.frameTimes[i] % static_cast<uint32_t>(options.gopSize) == 0)
      movie.seekPictures.push_back(i);
  movie.cueTimeUnit = 1000;
  movie.cues = {{"EVBTL001_start", {'s', 't', 'a', 'r', 't'}, 0, 0},
                {"EVBTL001_flash", {}, 200, 1}};
  movie.subtitleTimeUnit = 1000;
  movie.subtitles = {{0, 0, 200, "Enemy units sighted."}, {0, 200, 200, "All units, engage!"}};
  const Bytes file = MuxMovie(movie);

  const std::filesystem::path path = std::filesystem::path(root) / kSampleEventMovie;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace MovieSample
