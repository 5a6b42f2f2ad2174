#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "middleware/mware/base/mw_sj.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/reel/mwumf.h"
#include "tools/moviesample/umfmux.h"

namespace {

using MovieSample::Bytes;
using MovieSample::ChunkHead;
using MovieSample::FourCc;

constexpr uint32_t kDmxVideo = FourCc("@SFV");
constexpr uint32_t kDmxAudio = FourCc("@SFA");

// A chunk whose payload is n bytes counting up from seed (never zero first).
Bytes DmxChunk(uint32_t signature, uint8_t channel, size_t n, uint8_t seed, uint16_t padding = 0) {
  Bytes payload(n);
  for (size_t i = 0; i < n; ++i) payload[i] = static_cast<uint8_t>(seed + i);
  ChunkHead head{signature, channel, MovieSample::kData, 0, 0, 24, padding};
  return MovieSample::MakeChunk(head, payload);
}

// An input ring, n chunk-list outputs and a demultiplexer over them.
class DmxRig {
 public:
  DmxRig(uint32_t ring, uint32_t extra, int32_t outputs, int32_t output_nodes = 64) {
    const MwSjRbfConfig rc{1, ring, extra, 1, "dmxtest"};
    ring_work_.resize(mwSjRbf_CalculateWorkAreaSize(&rc));
    input = mwSjRbf_CreateWithWork(&rc, ring_work_.data(), ring_work_.size());
    const MwSjUniConfig uc{1, 0, output_nodes};
    out_work_.resize(static_cast<size_t>(outputs));
    for (int32_t i = 0; i < outputs; ++i) {
      out_work_[i].resize(mwSjUni_CalculateWorkAreaSize(&uc));
      outs.push_back(mwSjUni_CreateWithWork(&uc, out_work_[i].data(), out_work_[i].size()));
    }
    dmx_work_.resize(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(outputs)));
    dmx = mwUmfDmx_Create(outputs, dmx_work_.data(), static_cast<int32_t>(dmx_work_.size()));
    mwUmfDmx_SetInputSj(dmx, input);
    mwUmfDmx_Start(dmx);
  }
  ~DmxRig() {
    mwUmfDmx_Destroy(dmx);
    for (MwSj* o : outs) mwSj_Destroy(o);
    mwSj_Destroy(input);
  }
  // Queues bytes for the input; Feed writes as many as the ring takes.
  void Queue(const Bytes& b) { pending_.insert(pending_.end(), b.begin(), b.end()); }
  size_t Feed(size_t most = SIZE_MAX) {
    size_t written = 0;
    while (!pending_.empty() && written < most) {
      SjChunk space;
      mwSj_GetFreeChunk(input, &space);
      if (space.size == 0) break;
      size_t n = std::min({static_cast<size_t>(space.size), pending_.size(), most - written});
      for (size_t i = 0; i < n; ++i) space.data[i] = pending_[i];
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
      mwSj_CommitWrite(input, &space, static_cast<uint32_t>(n));
      written += n;
    }
    return written;
  }
  bool Drained() const { return pending_.empty(); }
  // Every piece waiting on output i, taken off line 1.
  std::vector<SjChunk> Take(int32_t i) {
    std::vector<SjChunk> pieces;
    for (;;) {
      SjChunk c;
      mwSj_GetChunk(outs[i], 1, MW_SJ_ALL, &c);
      if (c.size == 0) return pieces;
      pieces.push_back(c);
    }
  }
  void Release(int32_t i, SjChunk c) { mwSj_PutChunk(outs[i], 0, &c); }
  uint32_t FreeBytes() { return mwSj_GetDataSize(input, 0); }

  MwSj* input = nullptr;
  std::vector<MwSj*> outs;
  MwUmfDmx* dmx = nullptr;

 private:
  std::vector<uint8_t> ring_work_;
  std::vector<std::vector<uint8_t>> out_work_;
  std::vector<uint8_t> dmx_work_;
  std::deque<uint8_t> pending_;
};

// Joins pieces into whole chunks (a chunk split at the ring's end is two
// pieces whose sizes add up to it).
std::vector<Bytes> JoinChunks(const std::vector<SjChunk>& pieces) {
  std::vector<Bytes> chunks;
  Bytes current;
  for (const SjChunk& p : pieces) {
    current.insert(current.end(), p.data, p.data + p.size);
    uint32_t signature = 0, size = 0;
    mwUmf_ReadSignatureAndSize(current.data(), static_cast<int64_t>(current.size()), &signature,
                               &size);
    if (current.size() < 16) continue;  // a head split at the ring's end
    EXPECT_LE(current.size(), size + 8u) << "a piece runs past its chunk";
    if (current.size() == size + 8u) chunks.push_back(std::move(current)), current.clear();
  }
  EXPECT_TRUE(current.empty()) << "a chunk was left incomplete";
  return chunks;
}

TEST(UmfDmxTest, RoutesWholeChunksBySignatureAndChannelAndSkipsZeroFiller) {
  DmxRig rig(4096, 64, 3);
  mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], kDmxVideo, -1);
  mwUmfDmx_SetOutputSj(rig.dmx, 1, rig.outs[1], kDmxAudio, 1);
  mwUmfDmx_SetOutputSj(rig.dmx, 2, rig.outs[2], 0, -1);  // everything else
  const Bytes v0 = DmxChunk(kDmxVideo, 0, 100, 1, 7), a1 = DmxChunk(kDmxAudio, 1, 40, 9),
              a0 = DmxChunk(kDmxAudio, 0, 30, 5), v1 = DmxChunk(kDmxVideo, 3, 50, 2);
  rig.Queue(v0);
  rig.Queue(Bytes(13, 0));
  rig.Queue(a1);
  rig.Queue(a0);
  rig.Queue(Bytes(1, 0));
  rig.Queue(v1);
  rig.Feed();
  mwUmfDmx_ExecuteMain(rig.dmx);
  const std::vector<Bytes> expected[3] = {{v0, v1}, {a1}, {a0}};
  std::vector<SjChunk> taken[3];
  for (int32_t i = 0; i < 3; ++i) {
    taken[i] = rig.Take(i);
    EXPECT_EQ(JoinChunks(taken[i]), expected[i]) << "output " << i;
  }
  // Given back in any order, the ring's whole space returns (filler too).
  for (int32_t i = 2; i >= 0; --i)
    for (const SjChunk& c : taken[i]) rig.Release(i, c);
  mwUmfDmx_SetTermFlag(rig.dmx);
  mwUmfDmx_ExecuteMain(rig.dmx);
  EXPECT_EQ(rig.FreeBytes(), 4096u);
  EXPECT_EQ(mwUmfDmx_GetStatus(rig.dmx), MW_UMF_DMX_INPUT_END);
  mwUmfDmx_ExecuteMain(rig.dmx);
  EXPECT_EQ(mwUmfDmx_GetStatus(rig.dmx), MW_UMF_DMX_END);
}

TEST(UmfDmxTest, AChunkWaitsInTheInputUntilAllOfItHasArrived) {
  const Bytes chunk = DmxChunk(kDmxVideo, 0, 200, 1);
  // 10, then 20, then all but one byte: nothing goes out.
  DmxRig step(1024, 64, 1);
  mwUmfDmx_SetOutputSj(step.dmx, 0, step.outs[0], 0, -1);
  step.Queue(chunk);
  size_t fed = 0;
  for (size_t upto : {size_t{10}, size_t{20}, chunk.size() - 1}) {
    fed += step.Feed(upto - fed);
    mwUmfDmx_ExecuteMain(step.dmx);
    EXPECT_TRUE(step.Take(0).empty()) << upto << " bytes";
    EXPECT_EQ(mwSj_GetDataSize(step.input, 1), upto);
  }
  step.Feed();
  mwUmfDmx_ExecuteMain(step.dmx);
  EXPECT_EQ(JoinChunks(step.Take(0)), std::vector<Bytes>{chunk});
}

// Many chunks through a small ring, each given back after it is read: those
// that cross the ring's end arrive as two pieces, heads split there too
// (the ring mirrors nothing), and every byte arrives as written.
TEST(UmfDmxTest, ChunksAcrossTheRingEndArriveAsTwoPiecesThatMakeTheChunk) {
  for (uint32_t extra : {0u, 16u, 64u}) {
    DmxRig rig(512, extra, 1);
    mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], 0, -1);
    std::vector<Bytes> sent, got;
    for (int i = 0; i < 60; ++i) {
      sent.push_back(DmxChunk(kDmxAudio, 0, static_cast<size_t>(5 + (i * 37) % 150),
                              static_cast<uint8_t>(i + 1), static_cast<uint16_t>(i % 3)));
      rig.Queue(sent.back());
      if (i % 4 == 1) rig.Queue(Bytes(static_cast<size_t>(i % 5 + 1), 0));
    }
    int split = 0;
    for (int round = 0; round < 1000 && got.size() < sent.size(); ++round) {
      rig.Feed();
      mwUmfDmx_ExecuteMain(rig.dmx);
      std::vector<SjChunk> pieces = rig.Take(0);
      for (size_t p = 0; p + 1 < pieces.size(); ++p)
        if (pieces[p].data + pieces[p].size != pieces[p + 1].data) ++split;
      // A chunk's pieces come out in the same step.
      for (Bytes& b : JoinChunks(pieces)) got.push_back(std::move(b));
      for (const SjChunk& c : pieces) rig.Release(0, c);
    }
    EXPECT_TRUE(got == sent) << "extra " << extra << ": " << got.size() << " of " << sent.size();
    EXPECT_GT(split, 0) << "extra " << extra;
    EXPECT_TRUE(rig.Drained());
  }
}

TEST(UmfDmxTest, AChunkWithoutOutputWaitsInDiscardModeZeroAndIsDroppedInModeOne) {
  for (int32_t mode : {0, 1}) {
    DmxRig rig(1024, 64, 2);
    mwUmfDmx_SetDiscardMode(rig.dmx, mode);
    mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], kDmxVideo, 0);
    const Bytes video = DmxChunk(kDmxVideo, 0, 20, 1), audio = DmxChunk(kDmxAudio, 0, 20, 2);
    rig.Queue(audio);
    rig.Queue(video);
    rig.Feed();
    mwUmfDmx_ExecuteMain(rig.dmx);
    const std::vector<Bytes> first = JoinChunks(rig.Take(0));
    if (mode == 0) {
      EXPECT_TRUE(first.empty());
      EXPECT_EQ(mwSj_GetDataSize(rig.input, 1), audio.size() + video.size());
      mwUmfDmx_SetOutputSj(rig.dmx, 1, rig.outs[1], kDmxAudio, -1);
      mwUmfDmx_ExecuteMain(rig.dmx);
      EXPECT_EQ(JoinChunks(rig.Take(1)), std::vector<Bytes>{audio});
      EXPECT_EQ(JoinChunks(rig.Take(0)), std::vector<Bytes>{video});
    } else {
      EXPECT_EQ(first, std::vector<Bytes>{video});
      // The dropped chunk's memory is back after the next step; the video
      // chunk is still held.
      mwUmfDmx_ExecuteMain(rig.dmx);
      EXPECT_EQ(rig.FreeBytes(), 1024u - video.size());
    }
  }
}

TEST(UmfDmxTest, MemoryReturnsToTheInputOnlyInFileOrder) {
  DmxRig rig(1024, 64, 2);
  mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], kDmxVideo, -1);
  mwUmfDmx_SetOutputSj(rig.dmx, 1, rig.outs[1], kDmxAudio, -1);
  const Bytes v = DmxChunk(kDmxVideo, 0, 100, 1), a = DmxChunk(kDmxAudio, 0, 60, 2),
              v2 = DmxChunk(kDmxVideo, 0, 80, 3);
  for (const Bytes* b : {&v, &a, &v2}) rig.Queue(*b);
  rig.Feed();
  mwUmfDmx_ExecuteMain(rig.dmx);
  std::vector<SjChunk> video = rig.Take(0), audio = rig.Take(1);
  ASSERT_EQ(video.size(), 2u);
  ASSERT_EQ(audio.size(), 1u);
  const uint32_t held = 1024u - static_cast<uint32_t>(v.size() + a.size() + v2.size());
  // The later chunks first, and the second video chunk before the first
  // on one output: nothing returns.
  rig.Release(1, audio[0]);
  rig.Release(0, video[1]);
  mwUmfDmx_ExecuteMain(rig.dmx);
  EXPECT_EQ(rig.FreeBytes(), held);
  uint8_t const* oldest = nullptr;
  uint32_t oldest_size = 0;
  mwUmfDmx_GetOldestChunk(rig.dmx, &oldest, &oldest_size);
  EXPECT_EQ(oldest, video[0].data);
  rig.Release(0, video[0]);
  mwUmfDmx_ExecuteMain(rig.dmx);
  EXPECT_EQ(rig.FreeBytes(), 1024u);
}

TEST(UmfDmxTest, FullOutputsHoldRoutingUntilTheirChunksAreTaken) {
  DmxRig rig(4096, 64, 1, /*output_nodes=*/5);
  mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], 0, -1);
  for (int i = 0; i < 10; ++i) rig.Queue(DmxChunk(kDmxVideo, 0, 10, static_cast<uint8_t>(i + 1)));
  rig.Feed();
  size_t total = 0;
  for (int round = 0; round < 10; ++round) {
    mwUmfDmx_ExecuteMain(rig.dmx);
    std::vector<SjChunk> pieces = rig.Take(0);
    EXPECT_LE(pieces.size(), 3u);
    total += pieces.size();
    for (const SjChunk& c : pieces) rig.Release(0, c);
  }
  EXPECT_EQ(total, 10u);
}

TEST(UmfDmxTest, ChunksThatCanNeverBeRoutedEndInTheErrorStateWithOneReport) {
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
    const char* report;
  } cases[] = {
      {"header offset 0", 9, {0}, "E2026121512M"},
      {"larger than the ring", 4, {0, 0, 4, 0}, "E2026121510M"},
      {"size that wraps", 4, {0xFF, 0xFF, 0xFF, 0xFC}, "E2026121511M"},
  };
  for (const Case& c : cases) {
    mwtest::ErrorCapture errors;
    DmxRig rig(512, 64, 1);
    mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], 0, -1);
    Bytes chunk = DmxChunk(kDmxVideo, 0, 40, 1);
    std::copy(c.bytes.begin(), c.bytes.end(), chunk.begin() + static_cast<std::ptrdiff_t>(c.at));
    rig.Queue(chunk);
    rig.Feed();
    mwUmfDmx_ExecuteMain(rig.dmx);
    mwUmfDmx_ExecuteMain(rig.dmx);
    EXPECT_EQ(mwUmfDmx_GetStatus(rig.dmx), MW_UMF_DMX_ERROR) << c.what;
    EXPECT_EQ(errors.Count(c.report), 1) << c.what << "\n" << errors.Dump();
    EXPECT_EQ(mwSj_GetDataSize(rig.input, 1), chunk.size()) << c.what;
    // Stop leaves the error state for a new start.
    mwUmfDmx_Stop(rig.dmx);
    EXPECT_EQ(mwUmfDmx_GetStatus(rig.dmx), MW_UMF_DMX_STOP) << c.what;
  }
}

TEST(UmfDmxTest, UnprocessedDataGoesBackToTheInputToBeReadAgainAfterAStop) {
  DmxRig rig(1024, 64, 1);
  mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], 0, -1);
  const Bytes a = DmxChunk(kDmxVideo, 0, 30, 1), b = DmxChunk(kDmxAudio, 2, 30, 2);
  rig.Queue(a);
  rig.Queue(Bytes(3, 0));
  rig.Queue(b);
  rig.Feed();
  mwUmfDmx_ExecuteMain(rig.dmx);
  ASSERT_EQ(rig.Take(0).size(), 2u);
  mwSj_Reset(rig.outs[0]);
  mwUmfDmx_ReturnUnprocessedData(rig.dmx);
  EXPECT_EQ(mwSj_GetDataSize(rig.input, 1), a.size() + 3 + b.size());
  mwUmfDmx_Stop(rig.dmx);
  mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], kDmxAudio, -1);
  mwUmfDmx_SetDiscardMode(rig.dmx, 1);
  mwUmfDmx_Start(rig.dmx);
  mwUmfDmx_ExecuteMain(rig.dmx);
  EXPECT_EQ(JoinChunks(rig.Take(0)), std::vector<Bytes>{b});
}

// A consumer on another thread gives chunks back while the player's thread
// feeds the ring and runs the steps.
TEST(UmfDmxTest, AConsumerThreadGivesChunksBackWhileStepsRun) {
  mwtest::ErrorCapture errors;
  DmxRig rig(1024, 64, 1);
  mwUmfDmx_SetOutputSj(rig.dmx, 0, rig.outs[0], 0, -1);
  std::vector<Bytes> sent;
  for (int i = 0; i < 300; ++i) {
    sent.push_back(DmxChunk(kDmxVideo, 0, static_cast<size_t>(1 + (i * 53) % 200),
                            static_cast<uint8_t>(i + 1)));
    rig.Queue(sent.back());
  }
  std::vector<Bytes> got;
  std::atomic<bool> stop{false};
  std::thread consumer([&] {
    std::vector<SjChunk> held;
    while (!stop.load()) {
      std::vector<SjChunk> pieces = rig.Take(0);
      held.insert(held.end(), pieces.begin(), pieces.end());
      // Pieces of a chunk come out together; join the complete ones.
      size_t used = 0;
      Bytes current;
      for (size_t i = 0; i < held.size(); ++i) {
        current.insert(current.end(), held[i].data, held[i].data + held[i].size);
        uint32_t sig = 0, size = 0;
        mwUmf_ReadSignatureAndSize(current.data(), static_cast<int64_t>(current.size()), &sig,
                                   &size);
        if (current.size() >= 16 && current.size() >= size + 8u) {
          got.push_back(current);
          current.clear();
          for (size_t k = used; k <= i; ++k) rig.Release(0, held[k]);
          used = i + 1;
        }
      }
      held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(used));
      std::this_thread::yield();
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (mwUmfDmx_GetStatus(rig.dmx) != MW_UMF_DMX_END &&
         std::chrono::steady_clock::now() < deadline) {
    rig.Feed();
    // The end of the file: the last byte is in.
    if (rig.Drained()) mwUmfDmx_SetTermFlag(rig.dmx);
    mwUmfDmx_ExecuteMain(rig.dmx);
    std::this_thread::yield();
  }
  stop = true;
  consumer.join();
  EXPECT_EQ(mwUmfDmx_GetStatus(rig.dmx), MW_UMF_DMX_END) << errors.Dump();
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
  EXPECT_EQ(rig.FreeBytes(), 1024u);
}

TEST(UmfDmxTest, WorkSizeAndCreationRefuseWhatCannotHoldADemultiplexer) {
  EXPECT_GT(mwUmfDmx_CalculateWorkSize(8), mwUmfDmx_CalculateWorkSize(1));
  EXPECT_EQ(mwUmfDmx_CalculateWorkSize(-1), 0);
  std::vector<uint8_t> work(static_cast<size_t>(mwUmfDmx_CalculateWorkSize(2)) + 1);
  EXPECT_EQ(mwUmfDmx_Create(2, nullptr, 1 << 20), nullptr);
  EXPECT_EQ(mwUmfDmx_Create(2, work.data(), mwUmfDmx_CalculateWorkSize(2) - 1), nullptr);
  // Any alignment of the work area will do.
  MwUmfDmx* dmx = mwUmfDmx_Create(2, work.data() + 1, mwUmfDmx_CalculateWorkSize(2));
  ASSERT_NE(dmx, nullptr);
  EXPECT_EQ(mwUmfDmx_GetStatus(dmx), MW_UMF_DMX_STOP);
  mwUmfDmx_Destroy(dmx);
  EXPECT_EQ(mwUmfDmx_GetStatus(nullptr), 0);
}

TEST(UmfChunkReaderTest, FieldReadersNeedSixteenBytes) {
  const Bytes chunk = DmxChunk(kDmxAudio, 3, 4, 1, 5);
  for (int64_t length : {int64_t{15}, int64_t{16}}) {
    uint32_t signature = 1, size = 1;
    uint8_t offset = 1;
    uint16_t padding = 1;
    mwUmf_ReadSignatureAndSize(chunk.data(), length, &signature, &size);
    mwUmf_ReadHeaderOffset(chunk.data(), length, &offset);
    mwUmf_ReadPaddingSize(chunk.data(), length, &padding);
    const bool whole = length == 16;
    EXPECT_EQ(signature, whole ? kDmxAudio : 0u);
    EXPECT_EQ(size, whole ? 24u + 4 + 5 : 0u);
    EXPECT_EQ(offset, whole ? 24 : 0);
    EXPECT_EQ(padding, whole ? 5 : 0);
  }
}

}  // namespace
