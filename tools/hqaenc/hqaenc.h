#pragma once
// HQA encoder: writes the sample data's sounds and the decoder's test
// streams. It is the decoder's format read the other way: the windowed
// overlap transform, a per-block search of the noise level and evaluation
// boundary that fits the block, scale factors and prefix codes, optional
// high-band groups and intensity stereo, CRC-16 and the block cipher.
//
// The encoded signal is the source after 128 samples of silence (the
// transform's overlap): the header's leading padding is 128 and its trailing
// padding fills the last block.
#include <cstdint>
#include <string>
#include <vector>

namespace HqaEnc {

struct Options {
  int32_t rate = 48000;
  // Block size in bytes; 0 picks 340 bytes per channel (about 127 kbit/s per
  // channel at 48 kHz). At most 512 x channels + 96 for the engine's decoder.
  int32_t block_size = 0;
  // Coded lines per channel (1..128); lines above are 0 unless high-band
  // groups rebuild them.
  int32_t coded_bands = 128;
  // High-band groups: lines coded_bands..total_bands-1 are rebuilt from the
  // lines below with one scale per group of this many bands (0: none).
  int32_t total_bands = 0;  // 0: the coded bands
  int32_t bands_per_group = 0;
  // Intensity stereo for channel pairs: lines from stereo_base up are coded
  // once in the first channel of the pair with a level per subframe (0: no
  // intensity; stereo_base < coded_bands).
  int32_t stereo_base = 0;
  // Writes a "dec" chunk instead of "comp" (no high bands then).
  bool dec_chunk = false;
  // Header extras. The loop fields count in the encoded stream (blocks of
  // 1,024 samples after the lead-in); SetLoop sets them from positions in
  // the source. The loop must lie inside the stream's blocks.
  bool loop = false;
  int32_t loop_start_block = 0, loop_end_block = 0, loop_start_offset = 0, loop_end_padding = 0;
  float volume = 1.0f;  // "rva" chunk when not 1
  std::string comment;  // "comm" chunk when not empty (at most 255 bytes)
  uint16_t version = 0x0200;
  // Cipher: type 0 none, 1 or 56 with the decoder's substitution table
  // (table[stored byte] = plain byte), which must be a permutation keeping
  // 0 and 255.
  int32_t cipher_type = 0;
  std::vector<uint8_t> cipher_table;
};

// Loops the source samples [start, end): the loop fields for a source of
// `frames` samples per channel. False (options unchanged) unless
// 0 <= start < end <= frames.
bool SetLoop(Options* options, int64_t start, int64_t end, int64_t frames);

// Encodes planar channels (1..16, equal lengths, samples about -1..1).
// Returns false with a reason in error for options or input it cannot
// encode.
bool Encode(const std::vector<std::vector<float>>& channels, const Options& options,
            std::vector<uint8_t>* out, std::string* error);

// The CRC-16 the format uses, over data, continuing crc.
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t length);

// Builds a header of the given chunk bytes: "HQA\0", version, size, the
// chunks, the CRC. For tests that need headers the encoder would not write.
std::vector<uint8_t> WrapHeader(uint16_t version, const std::vector<uint8_t>& chunks);

}  // namespace HqaEnc
