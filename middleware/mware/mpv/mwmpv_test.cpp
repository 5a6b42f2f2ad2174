#include "middleware/mware/mpv/mwmpv.h"

#include <gtest/gtest.h>

#include <cstring>

#include "middleware/mware/mpv/mwmpv_internal.h"
#include "middleware/mware/mpv/testsupport/mpvlibrary.h"
#include "tools/mpv1enc/mpv1writer.h"

namespace {

using mpvtest::ErrorLog;
using mpvtest::MpvLibraryScope;

TEST(MpvLibrary, InitUsesTheWorkAreaFromItsFirst128ByteBoundary) {
  // Fill with a pattern first so that clearing is visible.
  const int32_t count = 16;
  std::vector<uint8_t> memory(MPV_CalcWorkSize(count) + 1, 0xAB);
  uint8_t* work = memory.data() + 1;
  ASSERT_EQ(MPV_Init(count, work), 0);
  auto* base = static_cast<uint8_t*>(mwAlignPtr(work, 128));
  for (uint8_t* p = work; p < base; ++p) EXPECT_EQ(*p, 0xAB) << "byte before the boundary";
  MPV_HANDLE h = MPV_Create();
  EXPECT_EQ(reinterpret_cast<uint8_t*>(h), base);
  // The shared tables sit behind the contexts, inside the area.
  EXPECT_GE(reinterpret_cast<const uint8_t*>(mwMpv_CodeTables()->dct_first),
            base + count * kMpvContextBytes);
  EXPECT_LE(reinterpret_cast<const uint8_t*>(mwMpv_CodeTables()->dct_first) + 512,
            base + count * kMpvContextBytes + kMpvSharedBytes);
  MPV_Finish();
  // Nothing points into the work area once the library has finished.
  const auto* tables = reinterpret_cast<const uint8_t*>(mwMpv_CodeTables()->dct_first);
  EXPECT_FALSE(tables >= memory.data() && tables < memory.data() + memory.size());
  EXPECT_EQ(MPV_Create(), nullptr);
}

TEST(MpvLibrary, InitRefusesAPartialGroupOrNoWork) {
  ErrorLog log;
  MPV_EntryErrFunc(nullptr, ErrorLog::Record, &log);
  std::vector<uint8_t> memory(MPV_CalcWorkSize(16));
  EXPECT_NE(MPV_Init(12, memory.data()), 0);
  EXPECT_NE(MPV_Init(8, nullptr), 0);
  EXPECT_EQ(log.codes.size(), 2u);
  MPV_EntryErrFunc(nullptr, nullptr, nullptr);
}

TEST(MpvLibrary, StartCodeClassTableMatchesTheRule) {
  uint8_t built[256];
  mpv_BuildStartCodeClasses(built);
  EXPECT_EQ(std::memcmp(built, kMpvStartCodeClass, 256), 0);
}

TEST(MpvLibrary, ClipTableClampsFromMinus384To639) {
  MpvLibraryScope lib;
  MPV_HANDLE h = MPV_Create();
  ASSERT_NE(h, nullptr);
  for (int v : {-384, -1, 0, 77, 255, 256, 639})
    EXPECT_EQ(h->clip[v], v < 0 ? 0 : (v > 255 ? 255 : v)) << v;
}

TEST(MpvHandles, CreateHandsOutGroupHeadsAndReusesADestroyedOne) {
  MpvLibraryScope lib(16);
  MPV_HANDLE a = MPV_Create();
  MPV_HANDLE b = MPV_Create();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(b) - reinterpret_cast<uint8_t*>(a),
            kMpvGroupSize * kMpvContextBytes);
  EXPECT_EQ(MPV_Create(), nullptr);
  ErrorLog log;
  MPV_EntryErrFunc(nullptr, ErrorLog::Record, &log);
  EXPECT_EQ(MPV_Destroy(a), 0);
  EXPECT_EQ(MPV_Destroy(a), MPV_ERR_DESTROY_HANDLE);
  EXPECT_EQ(MPV_Create(), a);
  EXPECT_EQ(log.codes, std::vector<int32_t>{MPV_ERR_DESTROY_HANDLE});
}

TEST(MpvHandles, CreationValuesOfTheAttributes) {
  MpvLibraryScope lib;
  MPV_HANDLE h = MPV_Create();
  MPV_PICATR a;
  std::memset(&a, 0x5A, sizeof(a));
  ASSERT_EQ(MPV_GetPicAtr(h, &a), 0);
  uint8_t expected[128] = {};
  const int32_t mpeg2[4] = {3, 1, 1, 1};
  std::memcpy(expected + 56, mpeg2, sizeof(mpeg2));
  const uint8_t tail[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00,
                          0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00};
  std::memcpy(expected + 80, tail, sizeof(tail));
  EXPECT_EQ(std::memcmp(&a, expected, 128), 0);
  EXPECT_EQ(h->conditions[1], 1);
  EXPECT_EQ(h->conditions[6], 3);
  EXPECT_EQ(h->conditions[16], 2147483647);
}

TEST(MpvHandles, ConditionsPerHandleAndForAll) {
  MpvLibraryScope lib;
  MPV_HANDLE a = MPV_Create();
  MPV_HANDLE b = MPV_Create();
  EXPECT_EQ(MPV_SetCond(a, MPV_COND_CONCEAL, 2), 0);
  EXPECT_EQ(a->conditions[MPV_COND_CONCEAL], 2);
  EXPECT_EQ(b->conditions[MPV_COND_CONCEAL], 0);
  EXPECT_EQ(MPV_SetCond(nullptr, MPV_COND_ERROR_CONTINUE, 0), 0);
  EXPECT_EQ(a->conditions[1], 0);
  EXPECT_EQ(b->conditions[1], 0);
  MPV_Destroy(b);
  EXPECT_EQ(MPV_Create()->conditions[1], 0) << "later handles take the new default";

  ErrorLog log;
  MPV_EntryErrFunc(nullptr, ErrorLog::Record, &log);
  EXPECT_EQ(MPV_SetCond(a, 16, 1), MW_RESULT_INVALID_PARAMETER);
  EXPECT_EQ(a->conditions[16], 2147483647) << "an index past the conditions writes nothing";
  MPV_Destroy(a);
  EXPECT_EQ(MPV_SetCond(a, 1, 1), MPV_ERR_SETCOND_HANDLE);
  EXPECT_EQ(MPV_EntryErrFunc(a, nullptr, nullptr), MPV_ERR_ERRFUNC_HANDLE);
  EXPECT_EQ(MPV_GetPicAtr(a, nullptr), MPV_ERR_PICATR_HANDLE);
  MPV_Stop(a);
  EXPECT_EQ(log.codes.back(), MPV_ERR_STOP_HANDLE);
  EXPECT_EQ(log.codes.size(), 4u) << "the invalid index goes to the handle, not the library";
}

TEST(MpvHandles, ReducedConditionScalesTheReportedSizes) {
  MpvLibraryScope lib;
  MPV_HANDLE h = MPV_Create();
  Mpv1Enc::Mpv1Writer w;
  w.SequenceHeader({});
  w.Picture(0, 1);
  w.SliceStart();
  int32_t consumed = 0;
  const MpvBlock block{w.data().data(), static_cast<int32_t>(w.data().size())};
  ASSERT_EQ(MPV_DecodePicAtr(h, &block, &consumed), 0);
  MPV_SetCond(h, MPV_COND_REDUCED, 1);
  MPV_PICATR a{};
  MPV_GetPicAtr(h, &a);
  EXPECT_EQ(a.width, 40);
  EXPECT_EQ(a.height, 30);
  EXPECT_EQ(a.mb_width, 3);
  EXPECT_EQ(a.mb_height, 2);
  EXPECT_EQ(h->attributes.width, 320);
  EXPECT_EQ(h->attributes.mb_height, 15);
}

TEST(MpvHandles, StopSetsTheFlagUntilTheHandleIsSetUpAgain) {
  MpvLibraryScope lib(8);
  MPV_HANDLE h = MPV_Create();
  MPV_Stop(h);
  EXPECT_EQ(h->stop, 1);
  MPV_Destroy(h);
  EXPECT_EQ(MPV_Create()->stop, 0);
}

TEST(MpvHandles, ErrorFunctionsOfHandleAndLibrary) {
  MpvLibraryScope lib;
  MPV_HANDLE h = MPV_Create();
  ErrorLog handle_log, library_log;
  MPV_EntryErrFunc(h, ErrorLog::Record, &handle_log);
  MPV_EntryErrFunc(nullptr, ErrorLog::Record, &library_log);
  EXPECT_EQ(mpv_SetErr(h, -3), -3);
  EXPECT_EQ(mpv_SetErr(h, 0), 0);
  EXPECT_EQ(h->last_error, 0);
  EXPECT_EQ(mpv_SetErr(nullptr, -2), -2);
  EXPECT_EQ(handle_log.codes, std::vector<int32_t>{-3});
  EXPECT_EQ(library_log.codes, std::vector<int32_t>{-2});
}

TEST(MpvHandles, OutputPlaneRules) {
  struct Case {
    uintptr_t y, cb, cr;
    int16_t luma, chroma;
    bool ok;
  };
  const Case cases[] = {
      {0x1000, 0x2000, 0x3000, 384, 256, true},
      {0x1000, 0x2000, 0x3000, 16384, 128, true},
      {0x1000, 0x1000, 0x3000, 384, 256, false},  // Y equals Cb
      {0x1000, 0x2000, 0x2000, 384, 256, false},  // Cb equals Cr
      {0x1000, 0x2000, 0x3000, 0, 256, false},
      {0x1000, 0x2000, 0x3000, 100, 256, false},
      {0x1000, 0x2000, 0x3000, 384, -128, false},
      {0x1040, 0x2000, 0x3000, 384, 256, false},  // not 128-aligned
      {0, 0x2000, 0x3000, 384, 256, false},
  };
  for (const Case& c : cases) {
    const MPV_PLANES planes{c.cb, c.cr, c.y, c.chroma, c.luma};
    EXPECT_EQ(mpv_CheckPlanes(planes), c.ok) << c.y << " " << c.cb << " " << c.luma;
  }
  // A pitch of 16512 does not fit the 16-bit field's accepted range either.
  EXPECT_FALSE(mpv_CheckPlanes({0x2000, 0x3000, 0x1000, 128, static_cast<int16_t>(16512)}));
}

// A frame record whose output planes lie in buffer (aligned to 128).
MPV_DECFRM MpvTestFrame(std::vector<uint8_t>& buffer, MPV_PICATR* attributes) {
  buffer.assign(4 * 4096 + 128, 0);
  const uintptr_t base = mwAlignUp(reinterpret_cast<uintptr_t>(buffer.data()), 128);
  MPV_DECFRM frame{};
  frame.output = {base + 2048, base + 3072, base, 128, 128};
  frame.attributes = attributes;
  return frame;
}

TEST(MpvDecodeFrame, RefusesBadHandlesAndPlanesBeforeDecoding) {
  MpvLibraryScope lib;
  MPV_HANDLE h = MPV_Create();
  ErrorLog handle_log, library_log;
  MPV_EntryErrFunc(h, ErrorLog::Record, &handle_log);
  MPV_EntryErrFunc(nullptr, ErrorLog::Record, &library_log);
  std::vector<uint8_t> buffer;
  MPV_PICATR attributes;
  std::memset(&attributes, 0x5A, sizeof(attributes));
  const std::vector<uint8_t> stream = {0, 0, 1, 1, 0x40, 0x80};
  SjObj* sj = SJMEM_Create(const_cast<uint8_t*>(stream.data()), 6);
  ASSERT_NE(sj, nullptr);
  MPV_DECFRM frame = MpvTestFrame(buffer, &attributes);
  frame.errors_detected = 77;
  frame.output.cb = frame.output.y;
  EXPECT_EQ(MPV_DecodeFrm(h, sj, &frame), MPV_ERR_PLANES);
  frame.output.cb = frame.output.y + 2048;
  frame.output.luma_pitch = 0;
  EXPECT_EQ(MPV_DecodeFrm(h, sj, &frame), MPV_ERR_PLANES);
  EXPECT_EQ(MPV_DecodeFrm(h, sj, nullptr), MPV_ERR_PLANES);
  EXPECT_EQ(handle_log.codes.size(), 3u);
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 6) << "nothing read";
  EXPECT_EQ(frame.errors_detected, 77) << "record untouched";
  EXPECT_EQ(attributes.width, 0x5A5A5A5A);
  EXPECT_EQ(MPV_DecodeFrm(nullptr, sj, &frame), MPV_ERR_DECFRM_HANDLE);
  EXPECT_EQ(library_log.codes, std::vector<int32_t>{MPV_ERR_DECFRM_HANDLE});
  SJ_Destroy(sj);
}

TEST(MpvDecodeFrame, AStoppedHandleReportsTheAttributesAndDecodesNothing) {
  MpvLibraryScope lib;
  MPV_HANDLE h = MPV_Create();
  ErrorLog log;
  MPV_EntryErrFunc(h, ErrorLog::Record, &log);
  Mpv1Enc::Mpv1Writer w;
  w.SequenceHeader({});
  w.Picture(0, 1);
  w.SliceStart();
  SjObj* sj =
      SJMEM_Create(const_cast<uint8_t*>(w.data().data()), static_cast<int32_t>(w.data().size()));
  ASSERT_EQ(MPV_DecodePicAtrSj(h, sj), 0);
  const int32_t left = SJ_GetDataSize(sj, 1);
  MPV_Stop(h);
  MPV_SetCond(h, MPV_COND_REDUCED, 1);
  std::vector<uint8_t> buffer;
  MPV_PICATR attributes{};
  MPV_DECFRM frame = MpvTestFrame(buffer, &attributes);
  frame.slices = 9;
  EXPECT_EQ(MPV_DecodeFrm(h, sj, &frame), 0);
  EXPECT_EQ(SJ_GetDataSize(sj, 1), left);
  EXPECT_EQ(frame.slices, 0);
  EXPECT_EQ(frame.errors_detected, 0);
  EXPECT_EQ(attributes.width, 40) << "reduced sizes, as MPV_GetPicAtr reports them";
  EXPECT_EQ(attributes.picture_coding_type, 1);
  EXPECT_TRUE(log.codes.empty());
  SJ_Destroy(sj);
}

TEST(MpvDecodeFrame, Mpeg2StreamsAreRefused) {
  MpvLibraryScope lib;
  MPV_HANDLE h = MPV_Create();
  Mpv1Enc::Mpv1Writer w;
  w.SequenceHeader({});
  w.StartCode(0xB5);
  w.Bits(0, 32);
  const MpvBlock block{w.data().data(), static_cast<int32_t>(w.data().size())};
  int32_t consumed = 0;
  ASSERT_EQ(MPV_DecodePicAtr(h, &block, &consumed), -1);
  std::vector<uint8_t> buffer;
  MPV_DECFRM frame = MpvTestFrame(buffer, nullptr);
  SjObj* sj = SJMEM_Create(const_cast<uint8_t*>(w.data().data()), block.length);
  EXPECT_EQ(MPV_DecodeFrm(h, sj, &frame), -1);
  SJ_Destroy(sj);
}

TEST(MpvSearchDelim, FindsStartCodesOfTheMaskedClasses) {
  const uint8_t seq[] = {0x00, 0x00, 0x01, 0xB3};
  EXPECT_EQ(MPV_SearchDelim(seq, 4, 76), seq);
  EXPECT_EQ(MPV_SearchDelim(seq, 4, 4), nullptr);
  const uint8_t pic[] = {0x00, 0x00, 0x00, 0x01, 0x00};
  EXPECT_EQ(MPV_SearchDelim(pic, 5, 4), pic + 1);
  const uint8_t reserved[] = {0x00, 0x00, 0x01, 0xB4, 0x00, 0x00, 0x01, 0xB8};
  EXPECT_EQ(MPV_SearchDelim(reserved, 8, 0xFF), reserved + 4) << "B4 is ordinary data";
  EXPECT_EQ(MPV_SearchDelim(reserved, 7, 0xFF), nullptr) << "a code cut off is not found";
  EXPECT_EQ(MPV_SearchDelim(nullptr, 5, 0xFF), nullptr);
}

}  // namespace
