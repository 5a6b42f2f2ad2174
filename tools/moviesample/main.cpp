// Writes the sample data set's movies below the given root: MPEG-1 video
// encoded by libavcodec, wrapped in the UMF container.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/moviesample/samplemovies.h"

int main(int argc, char** argv) {
  // --alpha FILE: the tests' movie with an alpha stream instead.
  const bool alpha = argc == 3 && std::string(argv[1]) == "--alpha";
  if (argc != 2 && !alpha) {
    std::fprintf(stderr, "usage: %s DATA_ROOT | --alpha FILE\n", argv[0]);
    return 2;
  }
  try {
    if (alpha)
      MovieSample::WriteSampleAlphaMovie(argv[2]);
    else
      MovieSample::WriteSampleMovies(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "moviesample: %s\n", e.what());
    return 1;
  }
  return 0;
}
