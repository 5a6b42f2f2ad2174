// Writes the sample data set's movies below the given root: MPEG-1 video
// encoded by libavcodec, wrapped in the UMF container.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "tools/moviesample/samplemovies.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATA_ROOT\n", argv[0]);
    return 2;
  }
  try {
    MovieSample::WriteSampleMovies(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "moviesample: %s\n", e.what());
    return 1;
  }
  return 0;
}
