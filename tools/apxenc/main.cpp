// Encodes 16-bit little-endian interleaved PCM into an APX file:
//   apxenc_tool [--rate R] [--channels C] [--version 3|4]
//               [--loop START END] [--key START MULTIPLIER INCREMENT]
//               [--key-set-b] <input|-> <output>
// ("-" reads the PCM from standard input).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/apxenc/apxenc.h"
#include "tools/encodertool/pcmfile.h"

int main(int argc, char** argv) {
  ApxEnc::Options options;
  int channels = 1;
  std::vector<const char*> files;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    auto is = [&](const char* name, int values) {
      if (std::strcmp(argv[i], name) != 0) return false;
      if (i + values >= argc) ok = false;
      return true;
    };
    if (is("--rate", 1)) {
      options.rate = std::atoi(argv[++i]);
    } else if (is("--channels", 1)) {
      channels = std::atoi(argv[++i]);
    } else if (is("--version", 1)) {
      options.version = std::atoi(argv[++i]);
    } else if (is("--loop", 2)) {
      options.loop = true;
      options.loop_start = std::atoll(argv[++i]);
      options.loop_end = std::atoll(argv[++i]);
    } else if (is("--key", 3)) {
      options.key_start = static_cast<int16_t>(std::atoi(argv[++i]));
      options.key_multiplier = static_cast<int16_t>(std::atoi(argv[++i]));
      options.key_increment = static_cast<int16_t>(std::atoi(argv[++i]));
    } else if (is("--key-set-b", 0)) {
      options.key_set_b = true;
    } else {
      files.push_back(argv[i]);
    }
    if (!ok) break;
  }
  if (!ok || files.size() != 2 || channels < 1 || channels > 8) {
    std::fprintf(stderr,
                 "usage: %s [--rate R] [--channels C] [--version 3|4] [--loop START END]\n"
                 "          [--key START MULTIPLIER INCREMENT] [--key-set-b] <input|-> <output>\n",
                 argv[0]);
    return 2;
  }
  return EncoderTool::EncodeFile(
      files[0], files[1], channels,
      [&](const std::vector<std::vector<float>>& planar, std::vector<uint8_t>* out,
          std::string* error) { return ApxEnc::Encode(planar, options, out, error); });
}
