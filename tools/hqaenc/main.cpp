// Encodes 16-bit little-endian interleaved PCM into an HQA file:
//   hqaenc_tool [--rate R] [--channels C] [--block-size B] [--bands N]
//               [--loop START END] <input|-> <output>
// ("-" reads the PCM from standard input). --bands codes the lowest N of
// the 128 spectral lines (the rest are silent), for small blocks. --loop loops the source frames
// START (inclusive) to END (exclusive), so that the players repeat them
// until stopped. The sample-data generator pipes its synthesised sounds
// and music through it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/encodertool/pcmfile.h"
#include "tools/hqaenc/hqaenc.h"

int main(int argc, char** argv) {
  HqaEnc::Options options;
  int channels = 1;
  bool loop = false;
  long long loop_start = 0, loop_end = 0;
  std::vector<const char*> files;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    auto is = [&](const char* name, int values) {
      if (std::strcmp(argv[i], name) != 0) return false;
      if (i + values >= argc) ok = false;
      return true;
    };
    if (is("--rate", 1)) {
      if (ok) options.rate = std::atoi(argv[++i]);
    } else if (is("--channels", 1)) {
      if (ok) channels = std::atoi(argv[++i]);
    } else if (is("--block-size", 1)) {
      if (ok) options.block_size = std::atoi(argv[++i]);
    } else if (is("--bands", 1)) {
      if (ok) options.coded_bands = std::atoi(argv[++i]);
    } else if (is("--loop", 2)) {
      loop = true;
      if (ok) {
        loop_start = std::atoll(argv[++i]);
        loop_end = std::atoll(argv[++i]);
      }
    } else {
      files.push_back(argv[i]);
    }
    if (!ok) break;
  }
  if (!ok || files.size() != 2 || channels < 1 || channels > 16) {
    std::fprintf(stderr,
                 "usage: %s [--rate R] [--channels C] [--block-size B] [--bands N]\n"
                 "          [--loop START END] <input|-> <output>\n",
                 argv[0]);
    return 2;
  }
  return EncoderTool::EncodeFile(
      files[0], files[1], channels,
      [&](const std::vector<std::vector<float>>& planar, std::vector<uint8_t>* out,
          std::string* error) {
        if (loop && !HqaEnc::SetLoop(&options, loop_start, loop_end,
                                     static_cast<int64_t>(planar[0].size()))) {
          *error = "loop outside the input (0 <= START < END <= frames)";
          return false;
        }
        return HqaEnc::Encode(planar, options, out, error);
      });
}
