#pragma once
// File ends of the sound encoder tools: raw 16-bit PCM in, encoded bytes out.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace EncoderTool {

// Reads 16-bit little-endian interleaved PCM of `channels` channels from
// `path` ("-" reads standard input) into one float channel each, scaled to
// [-1, 1). A trailing partial frame is dropped. False when the file cannot
// be opened.
inline bool ReadPcm16(const char* path, int channels, std::vector<std::vector<float>>* planar) {
  std::FILE* in = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
  if (in == nullptr) return false;
  std::vector<uint8_t> pcm;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
    pcm.insert(pcm.end(), buffer, buffer + n);
  if (in != stdin) std::fclose(in);
  const size_t count = static_cast<size_t>(channels);
  const size_t frames = pcm.size() / (2 * count);
  planar->assign(count, std::vector<float>(frames));
  for (size_t f = 0; f < frames; ++f) {
    for (size_t c = 0; c < count; ++c) {
      const size_t at = (f * count + c) * 2;
      const int16_t s = static_cast<int16_t>(pcm[at] | pcm[at + 1] << 8);
      (*planar)[c][f] = s / 32768.0f;
    }
  }
  return true;
}

// Writes `bytes` to `path`; false when any of it could not be written.
inline bool WriteBytes(const char* path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// The whole run of an encoder tool: reads `input` as PCM of `channels`
// channels, encodes it with `encode(planar, &bytes, &error)` and writes the
// bytes to `output`. Answers the tool's exit status (0, or 1 with a message
// on standard error).
template <typename Encode>
int EncodeFile(const char* input, const char* output, int channels, Encode&& encode) {
  std::vector<std::vector<float>> planar;
  if (!ReadPcm16(input, channels, &planar)) {
    std::fprintf(stderr, "cannot read %s\n", input);
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  if (!encode(planar, &bytes, &error)) {
    std::fprintf(stderr, "cannot encode %s: %s\n", input, error.c_str());
    return 1;
  }
  if (!WriteBytes(output, bytes)) {
    std::fprintf(stderr, "cannot write %s\n", output);
    return 1;
  }
  return 0;
}

}  // namespace EncoderTool
