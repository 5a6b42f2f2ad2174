#pragma once
// APX encoder: writes the APX decoder's test streams and fixtures. Each
// 32-sample step of each channel picks the scale whose quantised residuals,
// run through the decoder's own 16-bit predictor arithmetic, stay closest to
// the source, so the decoder rebuilds exactly what the encoder tracked.
//
// Header: version 3 (loop block at 20) or 4 (per-channel starting
// histories first), an optional loop, an optional "AINF" chunk with the
// volume, and a six-byte vendor marker "TAVAPX" that the decoder ignores.
// The data ends with an 18-byte end block (0x80 0x01, then zeros).
#include <cstdint>
#include <string>
#include <vector>

namespace ApxEnc {

struct Options {
  int32_t rate = 48000;
  int32_t version = 4;   // 3 or 4
  int32_t cutoff = 500;  // the predictor's design frequency (Hz)
  // Loop in samples: start a multiple of 32, start < end <= length.
  bool loop = false;
  int64_t loop_start = 0;
  int64_t loop_end = 0;
  // Scrambling: each block's scale is XOR-masked with a key that advances
  // per channel block (all 0: scales as stored). key_set_b marks a version-4
  // stream as using the engine's second default key (flags 8).
  int16_t key_start = 0;
  int16_t key_multiplier = 0;
  int16_t key_increment = 0;
  bool key_set_b = false;
  // Volume in 0.1 dB (negative attenuates); an "AINF" chunk when not 0.
  int16_t volume = 0;
  bool end_block = true;
};

// Encodes planar channels (1..8, equal lengths, samples about -1..1).
// Returns false with a reason in error for options or input it cannot
// encode.
bool Encode(const std::vector<std::vector<float>>& channels, const Options& options,
            std::vector<uint8_t>* out, std::string* error);

// Where the sample data starts in an encoded stream (the header size).
int32_t HeaderSize(const std::vector<uint8_t>& stream);

}  // namespace ApxEnc
