// Encodes 16-bit little-endian interleaved PCM into an HQA file:
//   hqaenc_tool [--rate R] [--channels C] [--block-size B] <input|-> <output>
// ("-" reads the PCM from standard input). The sample-data generator pipes
// its synthesised sounds through it.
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
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    auto value = [&](const char* name) -> int {
      if (std::strcmp(argv[i], name) != 0 || i + 1 >= argc) return -1;
      return std::atoi(argv[++i]);
    };
    int v;
    if ((v = value("--rate")) >= 0) {
      options.rate = v;
    } else if ((v = value("--channels")) >= 0) {
      channels = v;
    } else if ((v = value("--block-size")) >= 0) {
      options.block_size = v;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() != 2 || channels < 1 || channels > 16) {
    std::fprintf(stderr,
                 "usage: %s [--rate R] [--channels C] [--block-size B] <input|-> <output>\n",
                 argv[0]);
    return 2;
  }
  return EncoderTool::EncodeFile(
      files[0], files[1], channels,
      [&](const std::vector<std::vector<float>>& planar, std::vector<uint8_t>* out,
          std::string* error) { return HqaEnc::Encode(planar, options, out, error); });
}
