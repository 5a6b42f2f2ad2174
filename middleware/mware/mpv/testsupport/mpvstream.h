#pragma once
// Test support: decodes a whole MPEG-1 elementary stream with the MPV
// decoder the way the movie engine does (headers, then the picture into
// one of three plane sets, the references kept as the standard orders
// them) and hands back the pictures in display order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "middleware/mware/base/mw_sjold.h"
#include "middleware/mware/mpv/mwmpv.h"
#include "middleware/mware/mpv/testsupport/mpvlibrary.h"

namespace mpvtest {

// One picture's planes as the decoder writes them: 128-aligned, pitches a
// multiple of 128, whole macroblocks.
class PlaneSet {
 public:
  PlaneSet(int32_t width, int32_t height) {
    const int32_t mb_w = (width + 15) / 16;
    const int32_t mb_h = (height + 15) / 16;
    luma_pitch_ = (mb_w * 16 + 127) / 128 * 128;
    chroma_pitch_ = (mb_w * 8 + 127) / 128 * 128;
    luma_rows_ = mb_h * 16;
    chroma_rows_ = mb_h * 8;
    const size_t luma = static_cast<size_t>(luma_pitch_) * luma_rows_;
    const size_t chroma = static_cast<size_t>(chroma_pitch_) * chroma_rows_;
    memory_.reset(static_cast<uint8_t*>(std::aligned_alloc(128, luma + 2 * chroma)));
    std::fill(memory_.get(), memory_.get() + luma + 2 * chroma, uint8_t{0});
    y_ = memory_.get();
    cb_ = y_ + luma;
    cr_ = cb_ + chroma;
  }
  MPV_PLANES planes() const {
    MPV_PLANES p{};
    p.y = reinterpret_cast<uintptr_t>(y_);
    p.cb = reinterpret_cast<uintptr_t>(cb_);
    p.cr = reinterpret_cast<uintptr_t>(cr_);
    p.luma_pitch = static_cast<int16_t>(luma_pitch_);
    p.chroma_pitch = static_cast<int16_t>(chroma_pitch_);
    return p;
  }
  uint8_t* y() const { return y_; }
  uint8_t* cb() const { return cb_; }
  uint8_t* cr() const { return cr_; }
  int32_t luma_pitch() const { return luma_pitch_; }
  int32_t chroma_pitch() const { return chroma_pitch_; }

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, FreeDeleter> memory_;
  uint8_t* y_;
  uint8_t* cb_;
  uint8_t* cr_;
  int32_t luma_pitch_, chroma_pitch_, luma_rows_, chroma_rows_;
};

// A decoded picture, planes cropped and packed like Mpv1Enc::Mpv1Frame.
struct DecodedPicture {
  int32_t width = 0;
  int32_t height = 0;
  int32_t coding_type = 0;
  int32_t result = 0;
  int32_t errors_detected = 0;
  int32_t slices = 0;
  int64_t order = 0;  // display order
  std::vector<uint8_t> y, cb, cr;
};

inline void CropPlane(const uint8_t* src, int32_t pitch, int32_t w, int32_t h,
                      std::vector<uint8_t>& out) {
  out.resize(static_cast<size_t>(w) * h);
  for (int32_t row = 0; row < h; ++row)
    std::copy(src + static_cast<size_t>(row) * pitch, src + static_cast<size_t>(row) * pitch + w,
              out.begin() + static_cast<ptrdiff_t>(row) * w);
}

// Decodes streams with one handle; cpu_mask is decoding condition 13 (0:
// the calling thread alone).
class StreamDecoder {
 public:
  explicit StreamDecoder(int32_t cpu_mask, int32_t idct_kind = 0) : library_(8) {
    handle_ = MPV_Create();
    if (handle_ != nullptr) {
      MPV_SetCond(handle_, MPV_COND_WORKER_CPU_MASK, cpu_mask);
      MPV_SetCond(handle_, MPV_COND_IDCT_KIND, idct_kind);
    }
  }
  ~StreamDecoder() {
    if (handle_ != nullptr) MPV_Destroy(handle_);
  }
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  MPV_HANDLE handle() const { return handle_; }

  // Every picture of the stream in display order (keep: copy the planes
  // out; without it only the counts are kept).
  std::vector<DecodedPicture> Decode(const std::vector<uint8_t>& stream, bool keep = true) {
    if (handle_ == nullptr) return {};
    SjObj* sj =
        SJMEM_Create(const_cast<uint8_t*>(stream.data()), static_cast<int32_t>(stream.size()));
    if (sj == nullptr) return {};
    std::vector<DecodedPicture> out = Decode(sj, keep);
    SJ_Destroy(sj);
    return out;
  }

  // The same from the data line of any stream joint.
  std::vector<DecodedPicture> Decode(SjObj* sj, bool keep = true) {
    std::vector<DecodedPicture> out;
    if (handle_ == nullptr) return out;
    int older = -1;
    int newer = -1;
    for (;;) {
      if (MPV_DecodePicAtrSj(handle_, sj) != 0) break;
      SjOldChunk chunk{};
      SJ_GetChunk(sj, 1, 4, &chunk);
      SjOldChunk back = chunk;
      SJ_UngetChunk(sj, 1, &back);
      if (chunk.size < 4 || MPV_SearchDelim(chunk.data, 4, MPV_CLASS_SLICE) != chunk.data) break;
      MPV_PICATR a{};
      MPV_GetPicAtr(handle_, &a);
      if (sets_.empty() || width_ != a.width || height_ != a.height) {
        sets_.clear();
        for (int i = 0; i < 3; ++i)
          sets_.emplace_back(std::make_unique<PlaneSet>(a.width, a.height));
        width_ = a.width;
        height_ = a.height;
        older = newer = -1;
      }
      const bool reference = a.picture_coding_type != 3;
      int target = 0;
      while (target == older || target == newer) ++target;
      MPV_DECFRM frame{};
      if (reference) {
        if (newer >= 0) frame.forward = sets_[static_cast<size_t>(newer)]->planes();
      } else {
        if (older >= 0) frame.forward = sets_[static_cast<size_t>(older)]->planes();
        if (newer >= 0) frame.backward = sets_[static_cast<size_t>(newer)]->planes();
      }
      frame.output = sets_[static_cast<size_t>(target)]->planes();
      MPV_PICATR reported{};
      frame.attributes = &reported;
      DecodedPicture picture;
      picture.result = MPV_DecodeFrm(handle_, sj, &frame);
      picture.width = a.width;
      picture.height = a.height;
      picture.coding_type = a.picture_coding_type;
      picture.errors_detected = frame.errors_detected;
      picture.slices = frame.slices;
      picture.order = static_cast<int64_t>(a.gop_count) * (int64_t{1} << 40) + a.display_key;
      if (keep) {
        const PlaneSet& s = *sets_[static_cast<size_t>(target)];
        CropPlane(s.y(), s.luma_pitch(), a.width, a.height, picture.y);
        CropPlane(s.cb(), s.chroma_pitch(), (a.width + 1) / 2, (a.height + 1) / 2, picture.cb);
        CropPlane(s.cr(), s.chroma_pitch(), (a.width + 1) / 2, (a.height + 1) / 2, picture.cr);
      }
      out.push_back(std::move(picture));
      SkipToNextPicture(sj);
      if (reference) {
        older = newer;
        newer = target;
      }
    }
    std::stable_sort(out.begin(), out.end(), [](const DecodedPicture& l, const DecodedPicture& r) {
      return l.order < r.order;
    });
    return out;
  }

 private:
  // What the picture left unread (slices after a damaged one) is not part
  // of the next picture: the movie engine hands the decoder whole pictures.
  static void SkipToNextPicture(SjObj* sj) {
    for (;;) {
      SjOldChunk chunk{};
      SJ_GetChunk(sj, 1, SJ_SIZE_ALL, &chunk);
      if (chunk.size <= 3) {
        SJ_UngetChunk(sj, 1, &chunk);
        return;
      }
      const uint8_t* next = MPV_SearchDelim(
          chunk.data, chunk.size,
          MPV_CLASS_PICTURE | MPV_CLASS_GOP | MPV_CLASS_SEQUENCE | MPV_CLASS_SEQUENCE_END);
      // The last three bytes may begin a start code that goes on behind them.
      const int32_t skip =
          next != nullptr ? static_cast<int32_t>(next - chunk.data) : chunk.size - 3;
      // Back whole, then the bytes in front taken again (a ring buffer joint
      // takes back no tail that begins past its end).
      SJ_UngetChunk(sj, 1, &chunk);
      SjOldChunk used{};
      SJ_GetChunk(sj, 1, skip, &used);
      SJ_PutChunk(sj, 0, &used);
      if (next != nullptr || SJ_GetDataSize(sj, 1) <= 3) return;
    }
  }

  MpvLibraryScope library_;
  MPV_HANDLE handle_ = nullptr;
  std::vector<std::unique_ptr<PlaneSet>> sets_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace mpvtest
