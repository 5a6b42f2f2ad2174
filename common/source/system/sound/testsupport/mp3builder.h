#pragma once
// Test support: MP3 files built in memory. Each frame is an MPEG-1 audio
// frame at 44,100 Hz and 128 kbit/s (417 bytes) with all-zero side
// information and data, which decodes to 1,152 samples per channel of
// silence.

#include <string>

namespace SoundTest {

inline constexpr int kMp3FrameSamples = 1152;
inline constexpr int kMp3SampleRate = 44100;

// `layer` 3 makes MP3 frames; 2 frames of layer II (MPEG audio, not MP3).
inline std::string SilentMpegAudio(int frames, bool stereo, int layer = 3) {
  std::string frame(417, '\0');
  frame[0] = static_cast<char>(0xFF);
  // MPEG-1, the layer, no checksum.
  frame[1] = static_cast<char>(layer == 3 ? 0xFB : 0xFD);
  frame[2] = static_cast<char>(0x90);                  // 128 kbit/s, 44,100 Hz, no padding
  frame[3] = static_cast<char>(stereo ? 0x04 : 0xC4);  // stereo or mono, original
  std::string out;
  for (int i = 0; i < frames; ++i) out += frame;
  return out;
}

// An empty ID3v2.4 tag, as many files begin.
inline std::string Id3Tag() { return std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10); }

}  // namespace SoundTest
