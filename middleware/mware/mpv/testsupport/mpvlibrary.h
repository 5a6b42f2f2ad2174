#pragma once
// Test support: an MPV library started in its own work area for one test,
// and a recorder of the codes handed to error functions.
#include <cstdint>
#include <vector>

#include "middleware/mware/mpv/mwmpv.h"

namespace mpvtest {

// Codes received by an error function installed with Record.
struct ErrorLog {
  std::vector<int32_t> codes;
  static void Record(void* user, int32_t code) {
    static_cast<ErrorLog*>(user)->codes.push_back(code);
  }
};

class MpvLibraryScope {
 public:
  explicit MpvLibraryScope(int32_t count = 16, size_t misalign = 0)
      : memory_(MPV_CalcWorkSize(count) + misalign), misalign_(misalign) {
    result_ = MPV_Init(count, memory_.data() + misalign);
  }
  ~MpvLibraryScope() {
    MPV_EntryErrFunc(nullptr, nullptr, nullptr);
    MPV_Finish();
  }
  MpvLibraryScope(const MpvLibraryScope&) = delete;
  MpvLibraryScope& operator=(const MpvLibraryScope&) = delete;

  int32_t result() const { return result_; }
  std::vector<uint8_t>& memory() { return memory_; }
  uint8_t* work() { return memory_.data() + misalign_; }

 private:
  std::vector<uint8_t> memory_;
  size_t misalign_;
  int32_t result_;
};

// Decodes the headers of every picture of a stream the way the movie
// engine walks it: from each sequence, group or picture delimiter on.
struct PictureHeaders {
  std::vector<MPV_PICATR> pictures;
  std::vector<int32_t> results;
};
inline PictureHeaders DecodeAllHeaders(MPV_HANDLE handle, const std::vector<uint8_t>& bytes) {
  PictureHeaders out;
  const uint8_t* p = bytes.data();
  const uint8_t* end = bytes.data() + bytes.size();
  while (p != nullptr && p < end) {
    const MpvBlock block{p, static_cast<int32_t>(end - p)};
    int32_t consumed = 0;
    const int32_t r = MPV_DecodePicAtr(handle, &block, &consumed);
    out.results.push_back(r);
    if (r != 0 || consumed <= 0) break;
    MPV_PICATR a{};
    MPV_GetPicAtr(handle, &a);
    out.pictures.push_back(a);
    p += consumed;
    p = MPV_SearchDelim(p, static_cast<int32_t>(end - p), 76);
  }
  return out;
}

}  // namespace mpvtest
