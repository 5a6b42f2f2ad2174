#pragma once
// The title music list: which music numbers the title plays for the stage
// of the newest save, read from "data/resident/TitleBgmList.cdb".
//
// The file is little-endian 32-bit words: word 0 unused, word 1 the
// default music number, then records of a key (title number), a signed
// count and that many words, of which those at odd positions (1, 3, 5 ...)
// are music numbers; the word 0xFFFFFFFF ends the search. The search scans
// word by word from word 2 and also ends at the end of the data.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Title {

class TitleBgmList {
 public:
  static constexpr const char* kPath = "data/resident/TitleBgmList.cdb";
  // The music played when the file cannot be read.
  static constexpr int32_t kFallbackMusic = 1;

  // Reads the file (waiting for it) and fills the list for the title
  // number (0: none, the default). A file that cannot be read prints
  // "[Title] TitleBgmList.cdbの読み込みに失敗しました。" and gives the
  // fallback music. The list is never empty afterwards.
  void Load(int32_t titleNumber);
  // The same from the file's bytes; false (list unchanged) when the data
  // is too short to hold the default.
  bool Parse(const uint8_t* data, size_t size, int32_t titleNumber);

  // Steps to the next music (wrapping) and answers it; the first call
  // answers the first music.
  int32_t Next();
  const std::vector<int32_t>& GetMusic() const { return music_; }
  int32_t GetIndex() const { return index_; }

 private:
  std::vector<int32_t> music_;
  int32_t index_ = -1;
};

}  // namespace Title
