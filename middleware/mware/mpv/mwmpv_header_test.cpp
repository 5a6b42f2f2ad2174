#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/mpv/mwmpv_internal.h"
#include "middleware/mware/mpv/testsupport/mpvlibrary.h"
#include "tools/mpv1enc/mpv1encode.h"
#include "tools/mpv1enc/mpv1writer.h"

namespace {

using Mpv1Enc::Mpv1Writer;
using mpvtest::ErrorLog;
using mpvtest::MpvLibraryScope;

int32_t DecodeHeaderBlock(MPV_HANDLE h, const std::vector<uint8_t>& bytes,
                          int32_t* consumed = nullptr) {
  int32_t ignored = 0;
  const MpvBlock block{bytes.data(), static_cast<int32_t>(bytes.size())};
  return MPV_DecodePicAtr(h, &block, consumed != nullptr ? consumed : &ignored);
}

class MpvHeaderTest : public ::testing::Test {
 protected:
  MpvLibraryScope lib_{8};
  MPV_HANDLE h_ = MPV_Create();
  ErrorLog log_;
  void SetUp() override { MPV_EntryErrFunc(h_, ErrorLog::Record, &log_); }
};

TEST_F(MpvHeaderTest, SequenceGroupAndPictureFieldsReachTheAttributes) {
  Mpv1Writer w;
  Mpv1Writer::Sequence s;
  s.width = 352;
  s.height = 200;
  s.aspect = 12;
  s.rate = 5;
  s.bit_rate = 12345;
  s.vbv = 612;
  s.constrained = 1;
  w.SequenceHeader(s);
  w.Gop(1, 2, 3, 4, 1, 0, 1);
  w.Picture(7, 2, 3);
  w.SliceStart();
  int32_t consumed = 0;
  ASSERT_EQ(DecodeHeaderBlock(h_, w.data(), &consumed), 0);
  // Stopped in front of the slice start code.
  ASSERT_GE(consumed, 0);
  EXPECT_EQ(w.data()[consumed + 3], 0x01);
  MPV_PICATR a{};
  ASSERT_EQ(MPV_GetPicAtr(h_, &a), 0);
  EXPECT_EQ(a.width, 352);
  EXPECT_EQ(a.height, 200);
  EXPECT_EQ(a.mb_width, 22);
  EXPECT_EQ(a.mb_height, 13);
  EXPECT_EQ(h_->last_mb, 22 * 13 - 1);
  EXPECT_EQ(a.pel_aspect_ratio, 12);
  EXPECT_EQ(a.picture_rate, 5);
  EXPECT_EQ(a.bit_rate, 12345);
  EXPECT_EQ(a.vbv_buffer_size, 612);
  EXPECT_EQ(a.constrained_parameters_flag, 1);
  EXPECT_EQ(a.drop_frame_flag, 1);
  EXPECT_EQ(a.time_hours, 1);
  EXPECT_EQ(a.time_minutes, 2);
  EXPECT_EQ(a.time_seconds, 3);
  EXPECT_EQ(a.time_pictures, 4);
  EXPECT_EQ(h_->closed_gop, 0);
  EXPECT_EQ(h_->broken_link, 1);
  EXPECT_EQ(a.temporal_reference, 7);
  EXPECT_EQ(a.picture_coding_type, 2);
  EXPECT_EQ(a.sequence_count, 1);
  EXPECT_EQ(a.gop_count, 1);
  EXPECT_EQ(h_->vbv_delay, 0xFFFF);
  EXPECT_EQ(h_->forward.r_size, 2);
  EXPECT_EQ(h_->forward.f, 4);
  EXPECT_EQ(h_->forward.wrap_shift, 25);
  EXPECT_EQ(h_->stream_kind, kMpvStreamMpeg1);
  EXPECT_TRUE(log_.codes.empty());
}

TEST_F(MpvHeaderTest, QuantiserMatricesFollowTheTransformLayout) {
  const MpvTables* t = mwMpv_CodeTables();
  uint8_t zigzag_values[64];
  for (int i = 0; i < 64; ++i) zigzag_values[i] = static_cast<uint8_t>(i + 1);
  for (int32_t kind : {0, 2}) {
    SCOPED_TRACE(kind);
    MPV_SetCond(h_, MPV_COND_IDCT_KIND, kind);
    Mpv1Writer defaults;
    defaults.SequenceHeader({});
    defaults.SliceStart();
    ASSERT_EQ(DecodeHeaderBlock(h_, defaults.data()), 0);
    const uint8_t* intra = kind == 2 ? t->default_intra : t->default_intra_float;
    EXPECT_EQ(std::memcmp(h_->intra_matrix, intra, 64), 0);
    for (uint8_t q : h_->non_intra_matrix) EXPECT_EQ(q, 16);

    Mpv1Writer loaded;
    Mpv1Writer::Sequence s;
    s.intra = zigzag_values;
    s.non_intra = zigzag_values;
    loaded.SequenceHeader(s);
    loaded.SliceStart();
    ASSERT_EQ(DecodeHeaderBlock(h_, loaded.data()), 0);
    // Entry i of the stream lands at the scan position of i.
    for (int i = 0; i < 64; ++i) {
      const int natural = t->zigzag[i];
      const int pos = kind == 2 ? natural : mwMpv_FloatPosition(natural);
      EXPECT_EQ(h_->intra_matrix[pos], i + 1);
      EXPECT_EQ(h_->non_intra_matrix[pos], i + 1);
    }
  }
}

TEST_F(MpvHeaderTest, DisplayKeysSortPicturesIntoDisplayOrder) {
  Mpv1Writer w;
  w.SequenceHeader({});
  w.Gop(0, 0, 0, 0);
  const uint32_t types[] = {1, 3, 3, 2, 3, 4};
  const uint32_t temporal[] = {2, 0, 1, 4, 3, 5};
  for (int i = 0; i < 6; ++i) {
    w.Picture(temporal[i], types[i]);
    w.SliceStart();
  }
  w.Gop(0, 0, 0, 6);
  w.Picture(0, 1);
  w.SliceStart();
  const auto headers = mpvtest::DecodeAllHeaders(h_, w.data());
  ASSERT_EQ(headers.pictures.size(), 7u);
  const int32_t keys[] = {65536, 1, 2, 131072, 65537, 65538, 65536};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(headers.pictures[i].display_key, keys[i]) << i;
  EXPECT_EQ(headers.pictures[5].picture_coding_type, 4) << "D picture";
  EXPECT_EQ(headers.pictures[6].gop_count, 2);
}

TEST_F(MpvHeaderTest, VendorKeywordsAfterASequenceHeader) {
  struct Case {
    std::string user_data;
    bool after_picture;
    int32_t precision;
  };
  const Case cases[] = {
      {Mpv1Enc::IntraDcPrecisionKeyword(0), false, 0},
      {Mpv1Enc::IntraDcPrecisionKeyword(1), false, 3},
      {"xxIDCPREC         7", false, 3},  // found at any position
      {Mpv1Enc::IntraDcPrecisionKeyword(1), true, 0},
      {"IDCPREC", false, 0},  // number cut off by the block end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_data);
    Mpv1Writer w;
    w.SequenceHeader({});
    if (c.after_picture) w.Picture(0, 1);
    w.UserData(c.user_data);
    if (!c.after_picture) w.Picture(0, 1);
    w.SliceStart();
    ASSERT_EQ(DecodeHeaderBlock(h_, w.data()), 0);
    EXPECT_EQ(h_->intra_dc_precision, c.precision);
  }
  // A sequence header without the keyword clears the precision again.
  Mpv1Writer again;
  again.SequenceHeader({});
  again.UserData(Mpv1Enc::IntraDcPrecisionKeyword(1));
  again.SequenceHeader({});
  again.SliceStart();
  ASSERT_EQ(DecodeHeaderBlock(h_, again.data()), 0);
  EXPECT_EQ(h_->intra_dc_precision, 0);

  std::string stc = "STCCODE";
  stc.append(9, ' ');
  stc += "8       12      -5      ";
  Mpv1Writer codes;
  codes.SequenceHeader({});
  codes.UserData(stc);
  codes.SliceStart();
  ASSERT_EQ(DecodeHeaderBlock(h_, codes.data()), 0);
  EXPECT_EQ(h_->stream_code[0], 8);
  EXPECT_EQ(h_->stream_code[1], 12);
  EXPECT_EQ(h_->stream_code[2], -5);
}

TEST_F(MpvHeaderTest, PictureUserDataIsCutToTheBuffer) {
  uint8_t buffer[64];
  MPV_SetPicUsrBuf(h_, buffer, sizeof(buffer));
  Mpv1Writer w;
  w.SequenceHeader({});
  w.Picture(0, 1);
  w.UserData(std::string(96, 'u'));  // 100 bytes with the start code
  w.SliceStart();
  ASSERT_EQ(DecodeHeaderBlock(h_, w.data()), 0);
  uint8_t* got = nullptr;
  int32_t length = -1;
  MPV_GetPicUsr(h_, &got, &length);
  EXPECT_EQ(got, buffer);
  EXPECT_EQ(length, 64);
  EXPECT_EQ(buffer[3], 0xB2);
  EXPECT_EQ(buffer[63], 'u');

  // User data running to the end of the bytes: the last three may begin a
  // start code and are left out; a bare start code is 4 bytes.
  for (const std::string& text : {std::string("abcdefgh"), std::string()}) {
    Mpv1Writer open_ended;
    open_ended.Picture(1, 1);
    open_ended.UserData(text);
    // No start code follows: the loop ends with its missing-data result.
    EXPECT_EQ(DecodeHeaderBlock(h_, open_ended.data()), MPV_ERR_NO_DELIM_CONTINUE);
    MPV_GetPicUsr(h_, nullptr, &length);
    EXPECT_EQ(length, text.empty() ? 4 : 4 + 5) << text;
  }

  Mpv1Writer plain;
  plain.Picture(1, 1);
  plain.SliceStart();
  ASSERT_EQ(DecodeHeaderBlock(h_, plain.data()), 0);
  MPV_GetPicUsr(h_, nullptr, &length);
  EXPECT_EQ(length, 0);
}

TEST_F(MpvHeaderTest, UserDataGoesToTheJointOfItsHeaderKind) {
  SJRBF_Initialize();
  std::vector<uint8_t> work(SJRBF_WORK_SIZE);
  std::vector<uint8_t> ring(64 + 16);
  SjObj* sj = SJRBF_Create(work.data(), static_cast<int32_t>(work.size()));
  ASSERT_NE(sj, nullptr);
  SJRBF_SetBuffer(sj, ring.data(), 64, 16);
  std::vector<int32_t> kinds;
  MPV_SetUsrSj(
      h_, kMpvHeaderGop, sj,
      [](void* user, int32_t kind) { static_cast<std::vector<int32_t>*>(user)->push_back(kind); },
      &kinds);
  Mpv1Writer w;
  w.SequenceHeader({});
  w.UserData("seq");
  w.Gop(0, 0, 0, 0);
  w.UserData("group");
  w.Picture(0, 1);
  w.SliceStart();
  ASSERT_EQ(DecodeHeaderBlock(h_, w.data()), 0);
  EXPECT_EQ(kinds, std::vector<int32_t>{kMpvHeaderGop});
  ASSERT_EQ(SJ_GetDataSize(sj, 1), 9);
  SjOldChunk c{};
  SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &c);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.data) + 4, 5), "group");
  SJ_Destroy(sj);
  SJRBF_Finalize();
}

TEST_F(MpvHeaderTest, AnExtensionAfterTheSequenceHeaderMarksMpeg2) {
  Mpv1Writer w;
  w.SequenceHeader({});
  w.StartCode(0xB5);
  w.Bits(0x12345678, 32);
  w.Picture(0, 1);
  w.SliceStart();
  EXPECT_EQ(DecodeHeaderBlock(h_, w.data()), -1);
  EXPECT_EQ(h_->stream_kind, kMpvStreamMpeg2);
  Mpv1Writer next;
  next.Picture(1, 1);
  next.SliceStart();
  EXPECT_EQ(DecodeHeaderBlock(h_, next.data()), -1) << "the stream kind is decided once";
  EXPECT_TRUE(log_.codes.empty());
}

TEST_F(MpvHeaderTest, AnExtensionElsewhereIsSkipped) {
  Mpv1Writer w;
  w.SequenceHeader({});
  w.Gop(0, 0, 0, 0);
  w.StartCode(0xB5);
  w.Bits(0xB3B3B3B3, 32);
  w.Picture(3, 1);
  w.SliceStart();
  EXPECT_EQ(DecodeHeaderBlock(h_, w.data()), 0);
  EXPECT_EQ(h_->stream_kind, kMpvStreamMpeg1);
  EXPECT_EQ(h_->attributes.temporal_reference, 3);
}

TEST_F(MpvHeaderTest, SequenceEndStaysInTheStream) {
  Mpv1Writer w;
  w.SequenceHeader({});
  w.StartCode(0xB7);
  int32_t consumed = 0;
  EXPECT_EQ(DecodeHeaderBlock(h_, w.data(), &consumed), -2);
  EXPECT_EQ(consumed, static_cast<int32_t>(w.data().size()) - 4);
  EXPECT_TRUE(log_.codes.empty());
}

TEST_F(MpvHeaderTest, NoFurtherStartCodeFollowsTheErrorCondition) {
  const std::vector<uint8_t> noise = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(DecodeHeaderBlock(h_, noise), MPV_ERR_NO_DELIM_CONTINUE);
  MPV_SetCond(h_, MPV_COND_ERROR_CONTINUE, 0);
  EXPECT_EQ(DecodeHeaderBlock(h_, noise), MPV_ERR_NO_DELIM_STOP);
  EXPECT_EQ(log_.codes, (std::vector<int32_t>{MPV_ERR_NO_DELIM_CONTINUE, MPV_ERR_NO_DELIM_STOP}));
  EXPECT_EQ(DecodeHeaderBlock(h_, {0, 0, 1}), MPV_ERR_NO_DELIM_STOP) << "fewer than 4 bytes";
}

TEST_F(MpvHeaderTest, NextDelimiterDropsTheBytesInFrontOfIt) {
  // 00 00 01 B4 is ordinary data; a start code split by the 3-byte tail of
  // a search is still found.
  std::vector<uint8_t> bytes = {7, 0, 0, 1, 0xB4, 9, 9, 0, 0, 1, 0x2A, 5};
  SjObj* sj = SJMEM_Create(bytes.data(), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(mpv_NextDelimCode(sj), 0x2Au + 256u);
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 5);
  EXPECT_EQ(mpv_NextDelim(sj), static_cast<uint32_t>(MPV_CLASS_SLICE));
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 5) << "positioned at the start code, not past it";
  SJ_Destroy(sj);
  std::vector<uint8_t> none = {1, 2, 3, 0, 0, 1};
  sj = SJMEM_Create(none.data(), static_cast<int32_t>(none.size()));
  EXPECT_EQ(mpv_NextDelim(sj), 0u);
  EXPECT_EQ(SJ_GetDataSize(sj, 1), 3) << "the last three bytes are kept";
  SJ_Destroy(sj);
}

TEST_F(MpvHeaderTest, APendingMacroblockErrorIsCountedAtTheNextSeek) {
  Mpv1Writer w;
  w.Picture(0, 1);
  w.SliceStart();
  h_->pending_mb_error = 1;
  ASSERT_EQ(DecodeHeaderBlock(h_, w.data()), 0);
  EXPECT_EQ(h_->errors_detected, 1);
  EXPECT_EQ(h_->errors_passed, 1);
  EXPECT_EQ(h_->pending_mb_error, 0);
  MPV_SetCond(h_, MPV_COND_ERROR_CONTINUE, 0);
  h_->pending_mb_error = 1;
  EXPECT_EQ(DecodeHeaderBlock(h_, w.data()), MPV_ERR_NO_DELIM_STOP);
  EXPECT_EQ(h_->errors_detected, 2);
  EXPECT_EQ(h_->errors_passed, 1);
  EXPECT_EQ(h_->pending_mb_error_count, 2);
}

TEST_F(MpvHeaderTest, DamagedOrUnusableHeadersAreRefusedWithoutChange) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  auto sequence = [](uint32_t width, uint32_t height, uint32_t rate) {
    Mpv1Writer w;
    Mpv1Writer::Sequence s;
    s.width = width;
    s.height = height;
    s.rate = rate;
    w.SequenceHeader(s);
    w.SliceStart();
    return w.data();
  };
  auto picture = [](uint32_t type, uint32_t f_forward) {
    Mpv1Writer w;
    w.Picture(9, type, f_forward);
    w.SliceStart();
    return w.data();
  };
  Mpv1Writer cut;
  cut.SequenceHeader({});
  std::vector<uint8_t> cut_bytes = cut.data();
  cut_bytes.resize(9);
  Mpv1Writer matrix_cut;
  uint8_t values[64];
  std::memset(values, 9, sizeof(values));
  Mpv1Writer::Sequence with_matrix;
  with_matrix.intra = values;
  matrix_cut.SequenceHeader(with_matrix);
  std::vector<uint8_t> matrix_bytes = matrix_cut.data();
  matrix_bytes.resize(40);
  Mpv1Writer extra;
  extra.Picture(9, 1, 1, 1, {1, 2, 3});
  std::vector<uint8_t> extra_bytes = extra.data();
  extra_bytes.resize(extra_bytes.size() - 1);
  const Case cases[] = {
      {"frame rate code 0", sequence(320, 240, 0)},
      {"width 0", sequence(0, 240, 3)},
      {"height 0", sequence(320, 0, 3)},
      {"coding type 0", picture(0, 1)},
      {"coding type 5", picture(5, 1)},
      {"forward f_code 0", picture(2, 0)},
      {"cut sequence header", cut_bytes},
      {"cut matrix", matrix_bytes},
      {"cut extra information", extra_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.codes.clear();
    const MPV_PICATR before = h_->attributes;
    int32_t consumed = 0;
    EXPECT_EQ(DecodeHeaderBlock(h_, c.bytes, &consumed), MPV_ERR_NO_DELIM_CONTINUE);
    EXPECT_EQ(std::memcmp(&before, &h_->attributes, sizeof(before)), 0);
    EXPECT_EQ(log_.codes, std::vector<int32_t>{MPV_ERR_NO_DELIM_CONTINUE});
    EXPECT_GE(consumed, 4) << "the refused header is not met again";
  }
}

TEST_F(MpvHeaderTest, ReadsTheHeadersOfAnFfmpegStream) {
  Mpv1Enc::Mpv1EncodeSettings settings;
  settings.width = 80;
  settings.height = 48;
  settings.frames = 10;
  settings.gop_size = 5;
  settings.max_b_frames = 2;
  const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1(settings);
  ASSERT_FALSE(stream.bytes.empty());
  const auto headers = mpvtest::DecodeAllHeaders(h_, stream.bytes);
  ASSERT_EQ(headers.pictures.size(), stream.coding_types.size());
  int32_t last_gop = 0;
  std::vector<std::pair<int32_t, int32_t>> group;  // display key, temporal reference
  auto check_group = [&group]() {
    std::sort(group.begin(), group.end());
    for (size_t i = 0; i < group.size(); ++i)
      EXPECT_EQ(group[i].second, static_cast<int32_t>(i)) << "display order inside a group";
    group.clear();
  };
  for (size_t i = 0; i < headers.pictures.size(); ++i) {
    const MPV_PICATR& a = headers.pictures[i];
    EXPECT_EQ(a.width, 80);
    EXPECT_EQ(a.height, 48);
    EXPECT_EQ(a.mb_width, 5);
    EXPECT_EQ(a.mb_height, 3);
    EXPECT_EQ(a.picture_rate, 3) << "25 pictures per second";
    EXPECT_EQ(a.picture_coding_type, stream.coding_types[i]) << i;
    if (a.gop_count != last_gop) {
      check_group();
      last_gop = a.gop_count;
    }
    group.emplace_back(a.display_key, a.temporal_reference);
  }
  check_group();
  EXPECT_GE(last_gop, 2);
  EXPECT_TRUE(log_.codes.empty());
}

TEST_F(MpvHeaderTest, FrameRateCodesAndSizesOfFfmpegStreams) {
  struct Case {
    int fps, fps_base, width, height;
    int32_t code, mb_width, mb_height;
  };
  const Case cases[] = {
      {24, 1, 72, 40, 2, 5, 3}, {25, 1, 32, 32, 3, 2, 2}, {30000, 1001, 48, 16, 4, 3, 1},
      {30, 1, 16, 48, 5, 1, 3}, {50, 1, 64, 48, 6, 4, 3}, {60, 1, 176, 144, 8, 11, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << "/" << c.fps_base);
    Mpv1Enc::Mpv1EncodeSettings settings;
    settings.fps = c.fps;
    settings.fps_base = c.fps_base;
    settings.width = c.width;
    settings.height = c.height;
    settings.frames = 2;
    const Mpv1Enc::Mpv1Stream stream = Mpv1Enc::EncodeMpeg1(settings);
    ASSERT_FALSE(stream.bytes.empty());
    MPV_Destroy(h_);
    h_ = MPV_Create();
    const auto headers = mpvtest::DecodeAllHeaders(h_, stream.bytes);
    ASSERT_EQ(headers.pictures.size(), 2u);
    EXPECT_EQ(headers.pictures[0].picture_rate, c.code);
    EXPECT_EQ(headers.pictures[1].width, c.width);
    EXPECT_EQ(headers.pictures[1].height, c.height);
    EXPECT_EQ(headers.pictures[1].mb_width, c.mb_width);
    EXPECT_EQ(headers.pictures[1].mb_height, c.mb_height);
  }
}

TEST_F(MpvHeaderTest, HeadersReadFromARingBufferJoint) {
  // The headers read from a ring buffer joint whose data lies in the
  // mirrored area past the buffer's end.
  Mpv1Writer w;
  w.SequenceHeader({});
  w.Gop(0, 0, 0, 0);
  w.Picture(0, 1);
  w.SliceStart();
  SJRBF_Initialize();
  std::vector<uint8_t> work(SJRBF_WORK_SIZE);
  std::vector<uint8_t> ring(40 + 40);
  SjObj* sj = SJRBF_Create(work.data(), static_cast<int32_t>(work.size()));
  SJRBF_SetBuffer(sj, ring.data(), 40, 40);
  // Move the ring's positions so that the stream crosses its end.
  SjOldChunk c{};
  SJ_GetChunk(sj, 0, 30, &c);
  SJ_PutChunk(sj, 1, &c);
  SJ_GetChunk(sj, 1, 30, &c);
  SJ_PutChunk(sj, 0, &c);
  SJ_GetChunk(sj, 0, static_cast<int32_t>(w.data().size()), &c);
  ASSERT_EQ(c.size, static_cast<int32_t>(w.data().size()));
  std::memcpy(c.data, w.data().data(), w.data().size());
  SJ_PutChunk(sj, 1, &c);
  EXPECT_EQ(MPV_DecodePicAtrSj(h_, sj), 0);
  EXPECT_EQ(h_->attributes.picture_coding_type, 1);
  EXPECT_EQ(h_->attributes.gop_count, 1);
  SJ_Destroy(sj);
  SJRBF_Finalize();
}

}  // namespace
