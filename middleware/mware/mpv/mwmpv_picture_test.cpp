// Picture, slice and macroblock layers of the MPV decoder on whole streams:
// FFmpeg's encoder makes them and FFmpeg's decoder is the reference; hand
// written streams cover what the encoder never emits.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/mpv/mwmpv_internal.h"
#include "middleware/mware/mpv/testsupport/mpvpictures.h"
#include "middleware/mware/mpv/testsupport/mpvstream.h"
#include "tools/mpv1enc/mpv1decode.h"
#include "tools/mpv1enc/mpv1encode.h"
#include "tools/mpv1enc/mpv1writer.h"

namespace {

using Mpv1Enc::Mpv1Writer;

double PicturePsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  if (sum == 0.0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

// Whole FFmpeg streams: I, P and B pictures with skipped macroblocks,
// motion vectors in both directions and coded block patterns. The reference
// is FFmpeg's decoder; the transforms differ (floating point here, integer
// there), so the pictures are compared by PSNR.
TEST(MpvPicture, WholeStreamsMatchFfmpegsDecoder) {
  struct Case {
    Mpv1Enc::Mpv1EncodeSettings settings;
    int32_t idct_kind;
  };
  const Case cases[] = {
      {{64, 48, 9, 25, 1, 6, 2, 0}, 0},       // one slice per picture
      {{72, 40, 8, 25, 1, 4, 1, 0}, 0},       // width and height not whole macroblocks
      {{176, 144, 14, 25, 1, 12, 2, 60}, 0},  // many slices, some beginning inside a row
      {{160, 96, 7, 25, 1, 7, 0, 200}, 0},    // I and P only
      {{64, 48, 9, 25, 1, 6, 2, 0}, 2},       // the integer transform
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.settings.width) + "x" + std::to_string(c.settings.height));
    const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1(c.settings);
    ASSERT_FALSE(stream.bytes.empty());
    const std::vector<Mpv1Enc::Mpv1Frame> reference = Mpv1Enc::DecodeMpeg1WithFfmpeg(stream.bytes);
    ASSERT_EQ(reference.size(), static_cast<size_t>(c.settings.frames));
    mpvtest::StreamDecoder decoder(0, c.idct_kind);
    const std::vector<mpvtest::DecodedPicture> pictures = decoder.Decode(stream.bytes);
    ASSERT_EQ(pictures.size(), reference.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i));
      const mpvtest::DecodedPicture& p = pictures[i];
      EXPECT_EQ(p.result, 0);
      EXPECT_EQ(p.errors_detected, 0);
      EXPECT_GE(p.slices, 1);
      EXPECT_GE(PicturePsnr(p.y, reference[i].y), 50.0);
      EXPECT_GE(PicturePsnr(p.cb, reference[i].cb), 50.0);
      EXPECT_GE(PicturePsnr(p.cr, reference[i].cr), 50.0);
    }
  }
}

// Runs of macroblock rows go to up to seven workers plus the calling
// thread; every split gives the same bits as the calling thread alone.
TEST(MpvPicture, WorkerThreadsGiveBitIdenticalPictures) {
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1({320, 240, 10, 25, 1, 5, 2, 150});
  ASSERT_FALSE(stream.bytes.empty());
  mpvtest::StreamDecoder alone(0);
  const std::vector<mpvtest::DecodedPicture> expected = alone.Decode(stream.bytes);
  ASSERT_EQ(expected.size(), 10u);
  // The worker parameters (set before the library starts) move the workers
  // between processors without changing a bit.
  const uint64_t masks[9] = {1, 2, 1, 2, 1, 2, 1, 0x5a5a5a5a, 0x5a5a5a5a};
  const int32_t priorities[9] = {0x5a5a5a5a, 0, 0x5a5a5a5a, 0, 0x5a5a5a5a, 0, 0, 0, 0};
  for (int32_t mask : {0xFF, 0x2, -1}) {
    SCOPED_TRACE(mask);
    ASSERT_EQ(MPV_SetWorkerParams(mask == -1 ? 9 : 0, masks, priorities), 0);
    mpvtest::StreamDecoder threaded(mask);
    const std::vector<mpvtest::DecodedPicture> pictures = threaded.Decode(stream.bytes);
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(pictures[i].y, expected[i].y) << "picture " << i;
      EXPECT_EQ(pictures[i].cb, expected[i].cb) << "picture " << i;
      EXPECT_EQ(pictures[i].cr, expected[i].cr) << "picture " << i;
      EXPECT_EQ(pictures[i].slices, expected[i].slices);
      EXPECT_GE(pictures[i].slices, 4);
      EXPECT_EQ(pictures[i].errors_detected, 0);
    }
  }
  MPV_SetWorkerParams(0, nullptr, nullptr);
}

// Picture data that wraps around the end of a ring buffer joint: the slice
// layer takes the data again from the joint between macroblocks when little
// is left of its chunk, and the pictures come out as from one memory block.
TEST(MpvPicture, PicturesWrappingAroundARingBuffer) {
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1({320, 240, 6, 25, 1, 6, 2, 400});
  ASSERT_FALSE(stream.bytes.empty());
  mpvtest::StreamDecoder memory(0);
  const std::vector<mpvtest::DecodedPicture> expected = memory.Decode(stream.bytes);
  ASSERT_EQ(expected.size(), 6u);
  for (int32_t mask : {0, 0xFF}) {
    SCOPED_TRACE(mask);
    mpvtest::StreamDecoder ring_decoder(mask);
    SJRBF_Initialize();
    std::vector<uint8_t> work(SJRBF_WORK_SIZE);
    const auto size = static_cast<int32_t>(stream.bytes.size() + 64);
    constexpr int32_t kExtra = 2100;
    std::vector<uint8_t> ring(static_cast<size_t>(size + kExtra));
    SjObj* sj = SJRBF_Create(work.data(), static_cast<int32_t>(work.size()));
    ASSERT_NE(sj, nullptr);
    SJRBF_SetBuffer(sj, ring.data(), size, kExtra);
    // Start the stream in the middle of the ring.
    SjOldChunk c{};
    SJ_GetChunk(sj, 0, size / 2, &c);
    SJ_PutChunk(sj, 1, &c);
    SJ_GetChunk(sj, 1, size / 2, &c);
    SJ_PutChunk(sj, 0, &c);
    size_t written = 0;
    while (written < stream.bytes.size()) {
      SJ_GetChunk(sj, 0, static_cast<int32_t>(stream.bytes.size() - written), &c);
      ASSERT_GT(c.size, 0);
      std::memcpy(c.data, stream.bytes.data() + written, static_cast<size_t>(c.size));
      written += static_cast<size_t>(c.size);
      SJ_PutChunk(sj, 1, &c);
    }
    const std::vector<mpvtest::DecodedPicture> pictures = ring_decoder.Decode(sj);
    SJ_Destroy(sj);
    SJRBF_Finalize();
    ASSERT_EQ(pictures.size(), expected.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_EQ(pictures[i].y, expected[i].y) << "picture " << i;
      EXPECT_EQ(pictures[i].cb, expected[i].cb) << "picture " << i;
      EXPECT_EQ(pictures[i].errors_detected, 0) << "picture " << i;
    }
  }
}

// Damaged slice data (bytes overwritten at random after the headers) never
// makes a thread read or write outside its chunk or its picture, every
// picture comes back, and the calling thread alone gives the same bits.
TEST(MpvPicture, DamagedSliceDataStaysInsideThePicture) {
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1({160, 96, 8, 25, 1, 8, 2, 120});
  ASSERT_FALSE(stream.bytes.empty());
  mpvtest::StreamDecoder clean(0);
  const size_t count = clean.Decode(stream.bytes).size();
  ASSERT_EQ(count, 8u);
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::vector<uint8_t> kept(stream.bytes.size(), 0);
  for (size_t at = 0; at + 3 < stream.bytes.size(); ++at) {
    if (stream.bytes[at] != 0 || stream.bytes[at + 1] != 0 || stream.bytes[at + 2] != 1) continue;
    const bool slice = stream.bytes[at + 3] >= 1 && stream.bytes[at + 3] <= 0xAF;
    const size_t length = slice ? 4 : 100;  // a header ends well before 100 bytes here
    for (size_t k = at; k < at + length && k < kept.size(); ++k) kept[k] = 1;
  }
  int damaged_pictures = 0;
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> bytes = stream.bytes;
    // Damage slice data only: start codes and the headers of sequences,
    // groups and pictures stay.
    for (int i = 0; i < 40; ++i) {
      const size_t at = next() % bytes.size();
      if (kept[at] != 0) continue;
      bytes[at] = static_cast<uint8_t>(next() | 2u);  // never 0 or 1: no new start code
    }
    std::vector<mpvtest::DecodedPicture> alone;
    for (int32_t mask : {0, 0xFF}) {
      mpvtest::StreamDecoder decoder(mask);
      const std::vector<mpvtest::DecodedPicture> pictures = decoder.Decode(bytes);
      EXPECT_EQ(pictures.size(), count) << "round " << round;
      for (const mpvtest::DecodedPicture& p : pictures) {
        EXPECT_EQ(p.result, 0);
        if (p.errors_detected != 0) ++damaged_pictures;
      }
      // Every thread keeps to its rows even on damaged data: the same bits.
      if (mask == 0) {
        alone = pictures;
      } else {
        ASSERT_EQ(pictures.size(), alone.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
          EXPECT_EQ(pictures[i].y, alone[i].y) << "round " << round << " picture " << i;
          EXPECT_EQ(pictures[i].cb, alone[i].cb) << "round " << round << " picture " << i;
        }
      }
    }
  }
  EXPECT_GT(damaged_pictures, 0);
}

// MPV_Stop from another thread while the workers decode (wherever the stop
// lands): every decode call returns, and no thread touches the picture
// after the stop has been seen.
TEST(MpvPicture, StopFromAnotherThreadWhileWorkersDecode) {
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1({640, 480, 6, 25, 1, 6, 2, 300});
  ASSERT_FALSE(stream.bytes.empty());
  mpvtest::StreamDecoder decoder(0xFF);
  std::atomic<bool> started{false};
  std::thread stopper([&] {
    while (!started.load()) std::this_thread::yield();
    MPV_Stop(decoder.handle());
  });
  started.store(true);
  const std::vector<mpvtest::DecodedPicture> pictures = decoder.Decode(stream.bytes);
  stopper.join();
  ASSERT_EQ(pictures.size(), 6u);
  for (const mpvtest::DecodedPicture& p : pictures) EXPECT_EQ(p.result, 0);
  // The stop holds until the handle is set up again: no slice is decoded.
  const std::vector<mpvtest::DecodedPicture> again = decoder.Decode(stream.bytes);
  ASSERT_EQ(again.size(), 6u);
  for (const mpvtest::DecodedPicture& p : again) {
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.slices, 0);
  }
}

// ---- Hand-written intra and D pictures ----

using mpvtest::PicLumaAt;
using mpvtest::PicStreamEnd;
using mpvtest::PicStreamStart;
using mpvtest::PicWriteDc;
using mpvtest::PicWriteIntraMacroblock;
using mpvtest::PicWriteSliceHeader;

TEST(MpvSlice, IntraAndDPicturesPlaceMacroblocksByTheirIncrements) {
  struct Case {
    const char* name;
    uint32_t height;
    uint32_t type;
    std::vector<std::pair<int32_t, uint8_t>> expected;  // macroblock address, luminance
    int32_t errors;
    void (*write)(Mpv1Writer& w);
  };
  const Case cases[] = {
      {"first increment 5 decodes only that macroblock",
       48,
       1,
       {{0, 0}, {3, 0}, {4, 150}, {5, 150}},
       1,
       [](Mpv1Writer& w) {
         PicWriteSliceHeader(w, 1);
         PicWriteIntraMacroblock(w, 5, 22, false);
         PicWriteIntraMacroblock(w, 1, 0, false);
       }},
      {"an escape and increment 3 advance by 36",
       160,
       1,
       {{34, 0}, {35, 200}, {36, 0}},
       1,
       [](Mpv1Writer& w) {
         PicWriteSliceHeader(w, 1);
         PicWriteIntraMacroblock(w, 36, 72, false);
       }},
      {"stuffing and a second slice of the same row",
       48,
       1,
       {{0, 100}, {1, 0}, {2, 140}},
       1,
       [](Mpv1Writer& w) {
         PicWriteSliceHeader(w, 1);
         w.AddressIncrement(1, 3);
         w.Bits(1, 1);
         for (int b = 0; b < 6; ++b) {
           PicWriteDc(w, b == 0 ? -28 : 0, b < 4);
           w.Bits(2, 2);
         }
         PicWriteSliceHeader(w, 1);
         PicWriteIntraMacroblock(w, 3, 12, false);
       }},
      {"a D picture ends its slice at a 0 end bit",
       48,
       4,
       {{0, 60}, {1, 90}, {2, 0}, {4, 128}},
       1,
       [](Mpv1Writer& w) {
         PicWriteSliceHeader(w, 1);
         PicWriteIntraMacroblock(w, 1, -68, true);
         PicWriteIntraMacroblock(w, 1, 30, true, 0);
         PicWriteIntraMacroblock(w, 1, 30, true);
         PicWriteSliceHeader(w, 2);
         PicWriteIntraMacroblock(w, 1, 0, true);
       }},
      {"a slice going back up the picture ends it",
       48,
       1,
       {{4, 138}, {7, 138}, {0, 0}, {8, 0}},
       2,
       [](Mpv1Writer& w) {
         PicWriteSliceHeader(w, 2);
         for (int i = 0; i < 4; ++i) PicWriteIntraMacroblock(w, 1, i == 0 ? 10 : 0, false);
         PicWriteSliceHeader(w, 1);
         PicWriteIntraMacroblock(w, 1, 10, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mpv1Writer w = PicStreamStart(64, c.height, c.type);
    c.write(w);
    const std::vector<uint8_t> stream = PicStreamEnd(w);
    mpvtest::StreamDecoder decoder(0);
    const std::vector<mpvtest::DecodedPicture> pictures = decoder.Decode(stream);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].result, 0);
    EXPECT_EQ(pictures[0].coding_type, static_cast<int32_t>(c.type));
    for (const auto& [address, luma] : c.expected)
      EXPECT_EQ(PicLumaAt(pictures[0], address), luma) << "macroblock " << address;
    // None of these pictures is complete.
    EXPECT_EQ(pictures[0].errors_detected, c.errors);
  }
}

// A picture header and slices without a sequence header before them: no
// picture size is known, so nothing is decoded and the call returns.
TEST(MpvSlice, APictureWithoutSequenceHeaderDecodesNothing) {
  Mpv1Writer w;
  w.Picture(0, 1);
  PicWriteSliceHeader(w, 1);
  PicWriteIntraMacroblock(w, 1, 10, false);
  PicWriteIntraMacroblock(w, 1, 10, false);
  const std::vector<uint8_t> stream = PicStreamEnd(w);
  mpvtest::MpvLibraryScope library(8);
  MPV_HANDLE handle = MPV_Create();
  ASSERT_NE(handle, nullptr);
  SjObj* sj =
      SJMEM_Create(const_cast<uint8_t*>(stream.data()), static_cast<int32_t>(stream.size()));
  ASSERT_NE(sj, nullptr);
  EXPECT_EQ(MPV_DecodePicAtrSj(handle, sj), 0);
  mpvtest::PlaneSet planes(32, 32);
  MPV_DECFRM frame{};
  frame.output = planes.planes();
  EXPECT_EQ(MPV_DecodeFrm(handle, sj, &frame), 0);
  EXPECT_EQ(frame.slices, 0);
  EXPECT_EQ(planes.y()[0], 0);
  SJ_Destroy(sj);
  MPV_Destroy(handle);
}

// A damaged increment in the slice of row 1 points into row 2: the run of
// row 1 stops there, so no two threads write one macroblock, and row 2
// holds what its own slice decodes.
TEST(MpvSlice, CorruptIncrementStopsTheRunAtTheNextRunsStart) {
  Mpv1Writer w = PicStreamStart(64, 48, 1);
  PicWriteSliceHeader(w, 1);
  PicWriteIntraMacroblock(w, 1, 40, false);
  PicWriteIntraMacroblock(w, 6, 40, false);  // address 6: row 2
  for (uint8_t row = 2; row <= 3; ++row) {
    PicWriteSliceHeader(w, row);
    for (int i = 0; i < 4; ++i) PicWriteIntraMacroblock(w, 1, i == 0 ? -100 + 40 * row : 0, false);
  }
  const std::vector<uint8_t> stream = PicStreamEnd(w);
  mpvtest::StreamDecoder alone(0);
  const std::vector<mpvtest::DecodedPicture> expected = alone.Decode(stream);
  ASSERT_EQ(expected.size(), 1u);
  for (int32_t a = 4; a < 8; ++a) EXPECT_EQ(PicLumaAt(expected[0], a), 108) << a;
  for (int32_t mask : {0xFF, -1}) {
    mpvtest::StreamDecoder threaded(mask);
    const std::vector<mpvtest::DecodedPicture> pictures = threaded.Decode(stream);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].y, expected[0].y);
    EXPECT_EQ(PicLumaAt(pictures[0], 0), 168);
    EXPECT_EQ(PicLumaAt(pictures[0], 1), 0);
    for (int32_t a = 4; a < 8; ++a) EXPECT_EQ(PicLumaAt(pictures[0], a), 108) << a;
    for (int32_t a = 8; a < 12; ++a) EXPECT_EQ(PicLumaAt(pictures[0], a), 148) << a;
  }
}

// The macroblock callback counts the macroblocks decoded from each slice's
// start: three slices of four macroblocks, on any number of threads.
TEST(MpvSlice, MacroblockCallbackEveryIntervalOfASlice) {
  Mpv1Writer w = PicStreamStart(64, 48, 1);
  for (uint8_t row = 1; row <= 3; ++row) {
    PicWriteSliceHeader(w, row);
    for (int i = 0; i < 4; ++i) PicWriteIntraMacroblock(w, 1, 0, false);
  }
  const std::vector<uint8_t> stream = PicStreamEnd(w);
  struct Case {
    int32_t interval;
    int32_t calls;
  };
  const Case cases[] = {{1, 12}, {3, 3}, {4, 3}, {5, 0}, {0, 12}, {INT32_MIN, 12}};
  for (const Case& c : cases) {
    for (int32_t mask : {0, 0xFF}) {
      mpvtest::StreamDecoder decoder(mask);
      std::atomic<int32_t> calls{0};
      ASSERT_EQ(
          MPV_SetMbCallback(
              decoder.handle(), c.interval,
              [](void* argument) { static_cast<std::atomic<int32_t>*>(argument)->fetch_add(1); },
              &calls),
          0);
      ASSERT_EQ(decoder.Decode(stream).size(), 1u);
      EXPECT_EQ(calls.load(), c.calls) << "interval " << c.interval << " mask " << mask;
    }
  }
  mpvtest::ErrorLog log;
  MPV_EntryErrFunc(nullptr, mpvtest::ErrorLog::Record, &log);
  EXPECT_EQ(MPV_SetMbCallback(nullptr, 1, nullptr, nullptr), MPV_ERR_SETCOND_HANDLE);
  MPV_EntryErrFunc(nullptr, nullptr, nullptr);
}

// A callback may stop the decoder: the picture ends after the macroblock
// that follows, and later pictures decode no slice.
TEST(MpvSlice, MacroblockCallbackCanStopTheDecoder) {
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1({160, 96, 4, 25, 1, 4, 0, 0});
  ASSERT_FALSE(stream.bytes.empty());
  mpvtest::StreamDecoder decoder(0);
  struct Stopper {
    MPV_HANDLE handle;
    int32_t calls;
  } stopper{decoder.handle(), 0};
  MPV_SetMbCallback(
      decoder.handle(), 10,
      [](void* argument) {
        auto* s = static_cast<Stopper*>(argument);
        if (++s->calls == 2) MPV_Stop(s->handle);
      },
      &stopper);
  const std::vector<mpvtest::DecodedPicture> pictures = decoder.Decode(stream.bytes);
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(stopper.calls, 2);
  EXPECT_EQ(pictures[0].result, 0);
  for (size_t i = 1; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].slices, 0) << i;
  // The first picture holds the 21 macroblocks decoded, the rest untouched.
  EXPECT_NE(pictures[0].y[0], 0);
  EXPECT_EQ(pictures[0].y[static_cast<size_t>(95) * 160 + 159], 0);
}

TEST(MpvPicture, WorkersTakeTheProcessorsOfTheMaskInOrder) {
  struct Case {
    uint32_t mask;
    int32_t processors;
    int32_t expected[7];
  };
  const Case cases[] = {
      {0b1010, 4, {1, 3, 32, 32, 32, 32, 32}},      {0xFF, 8, {0, 1, 2, 3, 4, 5, 6}},
      {0xFFFFFFFF, 2, {0, 32, 32, 32, 32, 32, 32}}, {0x80000001, 16, {0, 31, 32, 32, 32, 32, 32}},
      {0, 8, {32, 32, 32, 32, 32, 32, 32}},
  };
  for (const Case& c : cases) {
    int32_t cpus[7];
    mpv_AssignWorkerCpus(c.mask, c.processors, cpus);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cpus[i], c.expected[i]) << c.mask << " worker " << i;
  }
}

// Motion-vector components: the standard's reconstruction with wrapping,
// full-pel doubling and the invalid code.
TEST(MpvSlice, MotionVectorComponents) {
  struct Case {
    const char* name;
    uint32_t full_pel, f_code;
    uint32_t bits, length;  // the code at the reader
    int32_t predictor;
    int32_t result, vector, new_predictor;
  };
  const Case cases[] = {
      // motion code 2 (001, sign 0), r = 35: delta 100 from 1000 wraps.
      {"f_code 7 wraps into 11 bits", 0, 7, (0x2u << 6) | 35u, 10, 1000, 0, -948, -948},
      {"r_size 0: the code is the delta", 0, 1, 0x2u, 5, 4, 0, 7, 7},  // 0001 0: +3
      {"negative code", 0, 1, 0x3u, 4, 4, 0, 2, 2},                    // 001 1: -2
      {"code 0 keeps the predictor", 0, 3, 0x1u, 1, -9, 0, -9, -9},
      {"full pel doubles the vector only", 1, 1, 0x2u, 5, 2, 0, 10, 5},  // 0001 0: +3
      {"invalid code", 0, 1, 0x0u, 11, 5, -1, 99, 5},
  };
  mpvtest::MpvLibraryScope library(8);
  MPV_HANDLE handle = MPV_Create();
  ASSERT_NE(handle, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mpv1Writer w;
    w.Bits(c.bits, static_cast<int>(c.length));
    w.Bits(0xFFFF, 16);
    const std::vector<uint8_t> data = w.data();
    mwMpvBits_Init(&handle->mb.bits, data.data(), data.size(), 0);
    const int32_t f = static_cast<int32_t>(c.f_code);
    const MpvMotionCode code{static_cast<int32_t>(c.full_pel), f - 1, 28 - f, 1 << (f - 1)};
    int32_t vector = 99;
    int32_t predictor = c.predictor;
    EXPECT_EQ(mwMpv_DecodeMotionVector(handle, &code, &vector, &predictor), c.result);
    EXPECT_EQ(vector, c.vector);
    EXPECT_EQ(predictor, c.new_predictor);
    EXPECT_EQ(mwMpvBits_Consumed(&handle->mb.bits), c.result == 0 ? c.length : 0u);
  }
  MPV_Destroy(handle);
}

}  // namespace
