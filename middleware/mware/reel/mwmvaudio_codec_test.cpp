#include "middleware/mware/reel/mwmvaudio_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/mwapx_dec.h"
#include "middleware/mware/aura/testsupport/signals.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/reel/mwumf.h"
#include "tools/apxenc/apxenc.h"
#include "tools/hqaenc/hqaenc.h"

namespace {

using Planar = std::vector<std::vector<float>>;
using Bytes = std::vector<uint8_t>;

// A UMF chunk of an audio track carrying payload.
Bytes Chunk(const uint8_t* payload, size_t length, uint8_t type = MW_UMF_PAYLOAD_DATA) {
  Bytes c(32, 0);
  const uint32_t size = static_cast<uint32_t>(24 + length);
  std::memcpy(c.data(), "@SFA", 4);
  c[4] = static_cast<uint8_t>(size >> 24), c[5] = static_cast<uint8_t>(size >> 16);
  c[6] = static_cast<uint8_t>(size >> 8), c[7] = static_cast<uint8_t>(size);
  c[9] = 24;  // payload at 32
  c[15] = type;
  c.insert(c.end(), payload, payload + length);
  return c;
}

// A track feeding one codec: a heap, a chunk-list input, one ring buffer
// per channel, and the chunks (kept alive by the track).
class Track {
 public:
  Track(int32_t channels, uint32_t ring_size) : memory_(4 << 20) {
    mwHeap_Initialize();
    heap_ = mwHeap_Create(memory_.data(), memory_.size());
    io_.input = mwSjUni_Create(&heap_->interface, 0, 256);
    for (int32_t c = 0; c < channels; ++c)
      outputs_.push_back(mwSjRbf_Create(&heap_->interface, ring_size, 0, 4, "pcm"));
    io_.outputs = outputs_.data();
    pcm_.resize(static_cast<size_t>(channels));
  }
  ~Track() {
    for (MwSj* o : outputs_) mwSj_Destroy(o);
    mwSj_Destroy(io_.input);
    mwHeap_Finalize();
  }
  MovieAudioIo* io() { return &io_; }
  MwHeapInterface* heap() { return &heap_->interface; }
  void Add(Bytes chunk) {
    chunks_.push_back(std::move(chunk));
    SjChunk c{chunks_.back().data(), static_cast<uint32_t>(chunks_.back().size())};
    mwSj_PutChunk(io_.input, 1, &c);
  }
  // Runs the codec until it ends (or stops progressing), taking the PCM out
  // of the rings after every step.
  void Run(const MovieAudioCodecInterface* codec, void* instance, int32_t bytes_per_sample) {
    io_.input_end = 1;
    for (int i = 0; i < 10000 && codec->get_status(instance) != MW_MV_AUDIO_ENDED &&
                    codec->get_status(instance) != MW_MV_AUDIO_ERROR;
         ++i) {
      codec->execute(instance);
      Drain(bytes_per_sample);
    }
  }
  void Drain(int32_t bytes_per_sample) {
    for (size_t c = 0; c < outputs_.size(); ++c) {
      for (;;) {
        SjChunk chunk{};
        mwSj_GetChunk(outputs_[c], 1, MW_SJ_ALL, &chunk);
        if (chunk.size == 0) break;
        for (uint32_t at = 0; at + bytes_per_sample <= chunk.size; at += bytes_per_sample) {
          if (bytes_per_sample == 4) {
            float v;
            std::memcpy(&v, chunk.data + at, 4);
            pcm_[c].push_back(v);
          } else {
            int16_t v;
            std::memcpy(&v, chunk.data + at, 2);
            pcm_[c].push_back(v / 32768.0f);
          }
        }
        mwSj_PutChunk(outputs_[c], 0, &chunk);
      }
    }
  }
  const Planar& pcm() const { return pcm_; }
  MwSj* output(int32_t c) { return outputs_[static_cast<size_t>(c)]; }

 private:
  Bytes memory_;
  MwHeap* heap_ = nullptr;
  MovieAudioIo io_{};
  std::vector<MwSj*> outputs_;
  std::vector<Bytes> chunks_;
  Planar pcm_;
};

int g_callbacks = 0;
void CountChunk(const SjChunk*, void*) { ++g_callbacks; }

TEST(MovieAudioCodecTest, AapxDecodesATrackAndStopsAtItsTotal) {
  struct Case {
    int32_t channels;
    bool float_output;
    int32_t steps_per_chunk;
  } cases[] = {{2, true, 1}, {1, false, 5}, {6, true, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << "ch float " << c.float_output);
    const int32_t length = 1000;  // the last step decodes 1024 samples
    const Planar source = mwtest::TwoTones(c.channels, length);
    Bytes s;
    std::string error;
    ASSERT_TRUE(ApxEnc::Encode(source, ApxEnc::Options{}, &s, &error)) << error;
    const size_t header = static_cast<size_t>(ApxEnc::HeaderSize(s));
    Track track(c.channels, 1 << 16);
    track.Add(Chunk(s.data(), header));
    const uint8_t metadata[4] = {1, 2, 3, 4};
    track.Add(Chunk(metadata, 4, MW_UMF_PAYLOAD_METADATA));  // not data: given back
    const size_t step = 18 * static_cast<size_t>(c.channels) * c.steps_per_chunk;
    size_t data_chunks = 0;
    for (size_t at = header; at < s.size() - 18; at += step, ++data_chunks)
      track.Add(Chunk(s.data() + at, std::min(step, s.size() - 18 - at)));
    const uint8_t end[2] = {0x80, 0x01};
    track.Add(Chunk(end, 2));

    MovieAudioCodecConfig config{0, 48000, c.channels, c.float_output ? 1 : 0, track.io()};
    const MovieAudioCodecInterface* aapx = mwAapx_GetInterface();
    EXPECT_GT(aapx->calculate_work_size(&config), 0);
    void* codec = aapx->create(track.heap(), &config);
    ASSERT_NE(codec, nullptr);
    g_callbacks = 0;
    track.io()->chunk_callback = CountChunk;
    aapx->start(codec);
    EXPECT_EQ(aapx->get_status(codec), MW_MV_AUDIO_HEADER_WANTED);
    track.Run(aapx, codec, c.float_output ? 4 : 2);
    EXPECT_EQ(aapx->get_status(codec), MW_MV_AUDIO_ENDED);
    EXPECT_EQ(g_callbacks, static_cast<int>(data_chunks));
    for (int32_t ch = 0; ch < c.channels; ++ch) {
      ASSERT_EQ(track.pcm()[static_cast<size_t>(ch)].size(), static_cast<size_t>(length));
      EXPECT_GT(mwtest::SnrDb(source[static_cast<size_t>(ch)], track.pcm()[static_cast<size_t>(ch)],
                              static_cast<size_t>(length)),
                20.0);
    }
    aapx->destroy(codec);
  }
}

TEST(MovieAudioCodecTest, AapxHoldsAChunkBackWithoutRoomAndRefusesBadHeaders) {
  const Planar source = mwtest::TwoTones(2, 64);
  Bytes s;
  std::string error;
  ASSERT_TRUE(ApxEnc::Encode(source, ApxEnc::Options{}, &s, &error)) << error;
  const size_t header = static_cast<size_t>(ApxEnc::HeaderSize(s));
  const MovieAudioCodecInterface* aapx = mwAapx_GetInterface();
  // Two steps need 2 x 32 floats per channel: one byte less free space
  // keeps the chunk on its line.
  {
    Track track(2, 2 * 32 * 4 - 1);
    track.Add(Chunk(s.data(), header));
    track.Add(Chunk(s.data() + header, 72));
    MovieAudioCodecConfig config{0, 48000, 2, 1, track.io()};
    void* codec = aapx->create(track.heap(), &config);
    aapx->start(codec);
    for (int i = 0; i < 3; ++i) aapx->execute(codec);
    EXPECT_EQ(aapx->get_status(codec), MW_MV_AUDIO_DECODING);
    EXPECT_EQ(mwSj_GetDataSize(track.io()->input, 1), 32u + 72u);
    EXPECT_EQ(mwSj_GetDataSize(track.output(0), 1), 0u);
    aapx->destroy(codec);
  }
  // Headers the outputs cannot take, and a chunk that claims more bytes
  // than it has (given back, no output).
  struct Case {
    const char* what;
    uint8_t channels;
    int32_t outputs;
  } cases[] = {{"nine channels", 9, 2}, {"no channels", 0, 2}, {"more than the outputs", 2, 1}};
  for (const Case& c : cases) {
    Bytes bad = s;
    bad[7] = c.channels;
    Track track(c.outputs, 1 << 12);
    Bytes lying = Chunk(s.data() + header, 36);
    lying[4] = 0x7F;  // chunk size far past the chunk
    track.Add(lying);
    track.Add(Chunk(bad.data(), header));
    MovieAudioCodecConfig config{0, 48000, c.outputs, 1, track.io()};
    void* codec = aapx->create(track.heap(), &config);
    aapx->start(codec);
    track.Run(aapx, codec, 4);
    EXPECT_EQ(aapx->get_status(codec), MW_MV_AUDIO_ERROR) << c.what;
    EXPECT_EQ(mwSj_GetDataSize(track.output(0), 1), 0u) << c.what;
    aapx->destroy(codec);
  }
}

TEST(MovieAudioCodecTest, AapxFormatFromTheOwner) {
  const Planar source = mwtest::TwoTones(2, 320);
  Bytes s;
  std::string error;
  ASSERT_TRUE(ApxEnc::Encode(source, ApxEnc::Options{}, &s, &error)) << error;
  const size_t header = static_cast<size_t>(ApxEnc::HeaderSize(s));
  Track track(2, 1 << 14);
  track.Add(Chunk(s.data() + header, 10 * 36));
  const MovieAudioCodecInterface* aapx = mwAapx_GetInterface();
  MovieAudioCodecConfig config{0, 48000, 2, 1, track.io()};
  void* codec = aapx->create(track.heap(), &config);
  MovieAudioStreamRecord record{48000, 2, 300, 0, nullptr, 0};
  EXPECT_EQ(mwAapx_SetFormat(codec, &record), 0);  // only while a header is wanted
  aapx->start(codec);
  record.channels = 9;
  EXPECT_EQ(mwAapx_SetFormat(codec, &record), 0);
  record.channels = 2;
  EXPECT_EQ(aapx->set_format(codec, &record), 1);
  track.Run(aapx, codec, 4);
  ASSERT_EQ(track.pcm()[1].size(), 300u);
  EXPECT_GT(mwtest::SnrDb(source[1], track.pcm()[1], 300), 20.0);
  aapx->destroy(codec);
}

TEST(MovieAudioCodecTest, ApluginDecodesHqaThroughThePlugIn) {
  const int32_t length = 4 * 1024 - 128;
  const Planar source = mwtest::TwoTones(2, length);
  Bytes s;
  std::string error;
  ASSERT_TRUE(HqaEnc::Encode(source, HqaEnc::Options{}, &s, &error)) << error;
  const size_t header = static_cast<size_t>(s[6] << 8 | s[7]);
  const size_t block = (s.size() - header) / 4;
  const MovieAudioCodecInterface* plugin = mwAplugin_GetInterface();
  for (bool float_output : {true, false}) {
    SCOPED_TRACE(float_output ? "float" : "16-bit");
    Track track(2, 1 << 15);
    track.Add(Chunk(s.data(), header));
    for (size_t at = header; at < s.size(); at += block) track.Add(Chunk(s.data() + at, block));
    MovieAudioCodecConfig config{1, 48000, 2, float_output ? 1 : 0, track.io()};
    EXPECT_GT(plugin->calculate_work_size(&config), 0);
    void* codec = plugin->create(track.heap(), &config);
    ASSERT_NE(codec, nullptr);
    plugin->start(codec);
    track.Run(plugin, codec, float_output ? 4 : 2);
    EXPECT_EQ(plugin->get_status(codec), MW_MV_AUDIO_ENDED);
    for (size_t ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(track.pcm()[ch].size(), static_cast<size_t>(length));
      EXPECT_GT(mwtest::SnrDb(source[ch], track.pcm()[ch], static_cast<size_t>(length)), 20.0);
    }
    // The owner's header bytes: a good one plays, a damaged one is an
    // error.
    MovieAudioStreamRecord record{48000, 2, length, 0, s.data(), static_cast<int32_t>(header)};
    EXPECT_EQ(plugin->set_format(codec, &record), 1);
    EXPECT_EQ(plugin->get_status(codec), MW_MV_AUDIO_DECODING);
    Bytes bad(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(header));
    bad[30] ^= 0x10;
    record.header = bad.data();
    EXPECT_EQ(mwAplugin_SetHeader(codec, &record), 0);
    EXPECT_EQ(plugin->get_status(codec), MW_MV_AUDIO_ERROR);
    plugin->destroy(codec);
  }
  // Only the HQA plug-in kind is taken.
  Track track(2, 1 << 12);
  MovieAudioCodecConfig other{2, 48000, 2, 1, track.io()};
  EXPECT_EQ(plugin->create(track.heap(), &other), nullptr);
}

// Streams that follow one another on the input (joined movies): a header
// met among the data starts the next stream, which plays whole after the
// first; a damaged one, or one of another channel count, fails the stream
// with one report, not one per chunk. After a section end the next stream's header is wanted while
// chunks still wait, even when the input has ended.
TEST(MovieAudioCodecTest, ApluginPlaysOnIntoAStreamThatFollows) {
  const int32_t length = 3 * 1024 - 128;
  const Planar source = mwtest::TwoTones(2, length);
  Bytes s;
  std::string error;
  ASSERT_TRUE(HqaEnc::Encode(source, HqaEnc::Options{}, &s, &error)) << error;
  const size_t header = static_cast<size_t>(s[6] << 8 | s[7]);
  const MovieAudioCodecInterface* plugin = mwAplugin_GetInterface();
  Bytes damaged = s;
  damaged[8] ^= 0xFF;  // the "fmt" tag
  Bytes mono;
  ASSERT_TRUE(HqaEnc::Encode(mwtest::TwoTones(1, length), HqaEnc::Options{}, &mono, &error))
      << error;
  struct Case {
    const char* what;
    const Bytes& second;
    int32_t status;
    size_t samples;
    const char* report;
  } cases[] = {{"good", s, MW_MV_AUDIO_ENDED, 2u * length, nullptr},
               {"damaged second header", damaged, MW_MV_AUDIO_ERROR, size_t{length}, "E2009100101"},
               {"mono second stream", mono, MW_MV_AUDIO_ERROR, size_t{length}, "E2026121542M"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mwtest::ErrorCapture errors;
    Track track(2, 1 << 15);
    const Bytes* streams[] = {&s, &c.second};
    for (const Bytes* stream : streams) {
      const size_t head = static_cast<size_t>((*stream)[6] << 8 | (*stream)[7]);
      const size_t step = (stream->size() - head) / 3;
      track.Add(Chunk(stream->data(), head));
      for (size_t at = head; at < stream->size(); at += step)
        track.Add(Chunk(stream->data() + at, step));
    }
    MovieAudioCodecConfig config{1, 48000, 2, 1, track.io()};
    void* codec = plugin->create(track.heap(), &config);
    ASSERT_NE(codec, nullptr);
    plugin->start(codec);
    track.Run(plugin, codec, 4);
    EXPECT_EQ(plugin->get_status(codec), c.status);
    EXPECT_EQ(errors.Count("E"), c.report != nullptr ? 1 : 0) << errors.Dump();
    if (c.report != nullptr) {
      EXPECT_EQ(errors.Count(c.report), 1) << errors.Dump();
    }
    for (size_t ch = 0; ch < 2; ++ch) {
      ASSERT_EQ(track.pcm()[ch].size(), c.samples);
      for (size_t from = 0; from < c.samples; from += static_cast<size_t>(length))
        EXPECT_GT(
            mwtest::SnrDb(source[ch], track.pcm()[ch].data() + from, static_cast<size_t>(length)),
            20.0)
            << from;
    }
    plugin->destroy(codec);
  }
  // Restart after a section end.
  struct Restart {
    int32_t input_end;
    bool waiting;
    int32_t status;
  } restarts[] = {{0, false, MW_MV_AUDIO_HEADER_WANTED},
                  {1, true, MW_MV_AUDIO_HEADER_WANTED},
                  {1, false, MW_MV_AUDIO_DECODING}};
  for (const Restart& r : restarts) {
    SCOPED_TRACE(testing::Message() << "input end " << r.input_end << " waiting " << r.waiting);
    Track track(2, 1 << 15);
    MovieAudioCodecConfig config{1, 48000, 2, 1, track.io()};
    void* codec = plugin->create(track.heap(), &config);
    ASSERT_NE(codec, nullptr);
    plugin->start(codec);
    MovieAudioStreamRecord record{48000, 2, length, 0, s.data(), static_cast<int32_t>(header)};
    ASSERT_EQ(plugin->set_format(codec, &record), 1);
    if (r.waiting) track.Add(Chunk(s.data(), header));
    track.io()->input_end = r.input_end;
    plugin->restart(codec);
    EXPECT_EQ(plugin->get_status(codec), r.status);
    plugin->destroy(codec);
  }
}

TEST(MovieAudioCodecTest, UmfChunkReadersStayInsideTheirBytes) {
  const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const Bytes chunk = Chunk(payload, 8, MW_UMF_PAYLOAD_HEADER);
  UmfChunkHeader head;
  EXPECT_EQ(mwUmf_GetChunkHeader(chunk.data(), static_cast<int64_t>(chunk.size()), &head), 24);
  EXPECT_EQ(head.signature, mwUmf_Signature("@SFA"));
  EXPECT_EQ(head.chunk_size, 32u);
  EXPECT_EQ(head.payload_type, MW_UMF_PAYLOAD_HEADER);
  int64_t n = 0;
  EXPECT_EQ(mwUmf_GetPayload(chunk.data(), static_cast<int64_t>(chunk.size()), &n),
            chunk.data() + 32);
  EXPECT_EQ(n, 8);
  // Short or lying chunks, each in a buffer of exactly its bytes.
  struct Case {
    const char* what;
    size_t keep;
    size_t at;
    uint8_t value;
    int32_t header;
    bool payload;
  } cases[] = {{"15 bytes", 15, 0, '@', 0, false},
               {"head only", 20, 0, '@', 0, false},
               {"offset 0", chunk.size(), 9, 0, 0, false},
               {"size past the end", chunk.size(), 7, 200, 24, false},
               {"padding past the size", chunk.size(), 10, 1, 24, false}};
  for (const Case& c : cases) {
    Bytes b(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(c.keep));
    b[c.at] = c.value;
    EXPECT_EQ(mwUmf_GetChunkHeader(b.data(), static_cast<int64_t>(b.size()), &head), c.header)
        << c.what;
    EXPECT_EQ(mwUmf_GetPayload(b.data(), static_cast<int64_t>(b.size()), &n) != nullptr, c.payload)
        << c.what;
  }
}

}  // namespace
