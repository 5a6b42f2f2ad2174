// The encoder's loop: positions in the source become the header's loop
// chunk, which the engine's codec reads back as the same sample positions.

#include "tools/hqaenc/hqaenc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "middleware/mware/aura/mwcodec.h"

namespace {

std::vector<std::vector<float>> Tone(int channels, int64_t frames) {
  std::vector<std::vector<float>> planar(static_cast<size_t>(channels),
                                         std::vector<float>(static_cast<size_t>(frames)));
  for (auto& channel : planar)
    for (size_t i = 0; i < channel.size(); ++i)
      channel[i] = 0.25f * std::sin(6.2831853f * 440.0f * static_cast<float>(i) / 48000.0f);
  return planar;
}

TEST(HqaEncLoopTest, SourcePositionsComeBackFromTheCodec) {
  const MwCodecInterface* hqa = nullptr;
  ASSERT_EQ(mwHqaCodec_GetInterface(&hqa), 0);
  struct Case {
    const char* what;
    int64_t frames, start, end;
  } cases[] = {
      {"the whole source", 10000, 0, 10000},
      {"inside one block", 3000, 100, 700},
      {"start on a block boundary", 5000, 1024 - 128, 4000},
      {"end on a block boundary", 4096 - 128, 10, 4096 - 128},
      {"one sample", 2000, 1999, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HqaEnc::Options options;
    ASSERT_TRUE(HqaEnc::SetLoop(&options, c.start, c.end, c.frames));
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(HqaEnc::Encode(Tone(2, c.frames), options, &out, &error)) << error;
    MwCodecInfo info{};
    int32_t needed = 0;
    ASSERT_EQ(mwCodec_AnalyzeHeader(hqa, out.data(), static_cast<int32_t>(out.size()), 0, 0, &info,
                                    &needed),
              0);
    EXPECT_EQ(info.total_samples, c.frames);
    EXPECT_EQ(info.loop_flag, -1);
    EXPECT_EQ(info.loop_start_sample, c.start);
    EXPECT_EQ(info.loop_end_sample, c.end);
    // The loop's bytes are whole blocks of the file.
    EXPECT_EQ((info.loop_end_byte - info.header_size) % info.block_size, 0);
    EXPECT_LE(info.loop_end_byte, static_cast<int32_t>(out.size()));
  }
}

// Decodes `want` samples of channel 0 through the codec as the engine's
// voice feeds it: block by block, going back to the loop start byte each
// time a call has stopped at the loop end byte.
std::vector<float> PlayLooped(const std::vector<uint8_t>& s, const MwCodecInfo& info,
                              int64_t want) {
  const MwCodecInterface* hqa = nullptr;
  mwHqaCodec_GetInterface(&hqa);
  MwCodecConfig config{0, info.channels, info.sampling_rate};
  int32_t size = 0;
  EXPECT_EQ(mwCodec_CalculateWorkSize(hqa, &config, &size), 0);
  std::vector<uint8_t> work(static_cast<size_t>(size));
  MwCodec* codec = nullptr;
  EXPECT_EQ(mwCodec_Create(hqa, &config, work.data(), size, &codec), 0);
  std::vector<float> out;
  if (codec == nullptr) return out;
  std::vector<std::vector<float>> block(static_cast<size_t>(info.channels),
                                        std::vector<float>(1024));
  std::vector<float*> buffers;
  for (auto& b : block) buffers.push_back(b.data());
  int64_t pos = 0;
  for (int idle = 0; static_cast<int64_t>(out.size()) < want && idle < 3;) {
    int32_t consumed = 0, produced = 0;
    if (mwCodec_Decode(codec, s.data() + pos, static_cast<int32_t>(info.loop_end_byte - pos),
                       nullptr, 0, buffers.data(), 1024, &consumed, &produced) != 0)
      break;
    pos += consumed;
    out.insert(out.end(), block[0].begin(), block[0].begin() + produced);
    if (pos == info.loop_end_byte && consumed == 0 && produced == 0) pos = info.loop_start_byte;
    idle = consumed == 0 && produced == 0 ? idle + 1 : 0;
  }
  mwCodec_Destroy(codec);
  return out;
}

// A loop over the whole source (its start inside the first block, after
// the lead-in) plays the source again and again.
TEST(HqaEncLoopTest, AWholeSourceLoopPlaysItAgain) {
  const int64_t frames = 5000;
  std::vector<std::vector<float>> source(1, std::vector<float>(frames));
  for (int64_t i = 0; i < frames; ++i)  // a rising pitch: each position sounds different
    source[0][static_cast<size_t>(i)] =
        0.3f * std::sin(6.2831853f * (200.0f + 0.1f * static_cast<float>(i)) *
                        static_cast<float>(i) / 48000.0f);
  HqaEnc::Options options;
  ASSERT_TRUE(HqaEnc::SetLoop(&options, 0, frames, frames));
  std::vector<uint8_t> s;
  std::string error;
  ASSERT_TRUE(HqaEnc::Encode(source, options, &s, &error)) << error;
  const MwCodecInterface* hqa = nullptr;
  ASSERT_EQ(mwHqaCodec_GetInterface(&hqa), 0);
  MwCodecInfo info{};
  int32_t needed = 0;
  ASSERT_EQ(
      mwCodec_AnalyzeHeader(hqa, s.data(), static_cast<int32_t>(s.size()), 0, 0, &info, &needed),
      0);
  const std::vector<float> out = PlayLooped(s, info, 3 * frames);
  ASSERT_EQ(static_cast<int64_t>(out.size()), 3 * frames) << "every pass is the whole source";
  // Each pass follows the source; the transform's overlap blends the
  // first 256 samples of a repeat with the end before it.
  for (int64_t pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    double signal = 0, noise = 0;
    for (int64_t i = pass == 0 ? 0 : 256; i < frames; ++i) {
      const double want = source[0][static_cast<size_t>(i)];
      const double got = out[static_cast<size_t>(pass * frames + i)];
      signal += want * want;
      noise += (got - want) * (got - want);
    }
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1e-12)), 15.0);
  }
}

TEST(HqaEncLoopTest, LoopsOutsideTheSourceAreRefused) {
  struct Case {
    int64_t start, end;
  } cases[] = {{-1, 10}, {10, 10}, {20, 10}, {0, 1001}};
  for (const Case& c : cases) {
    HqaEnc::Options options;
    EXPECT_FALSE(HqaEnc::SetLoop(&options, c.start, c.end, 1000)) << c.start << " " << c.end;
    EXPECT_FALSE(options.loop);
  }
  // Loop fields set by hand must lie inside the blocks, or the decoder
  // would refuse the file: 1000 samples and the lead-in make two blocks.
  struct Fields {
    int32_t start_block, end_block, start_offset, end_padding;
  } fields[] = {{0, 2, 0, 0}, {1, 0, 0, 0}, {-1, 1, 0, 0}, {0, 1, 1024, 0}, {0, 1, 0, 1024}};
  for (const Fields& f : fields) {
    HqaEnc::Options options;
    options.loop = true;
    options.loop_start_block = f.start_block;
    options.loop_end_block = f.end_block;
    options.loop_start_offset = f.start_offset;
    options.loop_end_padding = f.end_padding;
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(HqaEnc::Encode(Tone(1, 1000), options, &out, &error)) << f.start_block;
    EXPECT_EQ(error, "loop outside the blocks");
  }
}

}  // namespace
