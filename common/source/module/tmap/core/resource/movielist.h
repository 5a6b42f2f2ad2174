#pragma once
// The map's movie list "data/tmap/resident/movieList.dat": whether the
// music is lowered while a movie plays. The map root and the stage talk
// each own one.
//
// File (little-endian): magic 'TMML' (the bytes "LMMT"), N1 (u16), N1
// records {fade flag u8 (non-zero = fade), movie id u8, value u16}, N2
// (u16), N2 records as above. The reader stops at the end of the image: a
// count larger than the records it holds keeps the whole records and
// reports the file as cut short.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TMap {

class MovieList {
 public:
  static constexpr const char* kPath = "data/tmap/resident/movieList.dat";
  static constexpr uint32_t kMagic = 0x544D4D4Cu;  // 'TMML'

  struct Record {
    int32_t movieId = 0;
    int32_t value = 0;  // kept for the file's sake; the map does not read it
    bool fadeBgm = false;
  };

  // Appends the file's records; false (with a message) for a foreign
  // image (nothing read) or one cut short. The image stays the caller's.
  bool Read(const uint8_t* image, size_t size);
  // Kind 0 looks in the second table, kind 1 in the first; the fade flag
  // of the first record with that id, false when none or another kind.
  bool IsBgmFade(int32_t kind, int32_t movieId) const;

  const std::vector<Record>& GetFirstTable() const { return firstTable_; }
  const std::vector<Record>& GetSecondTable() const { return secondTable_; }

 private:
  std::vector<Record> firstTable_;
  std::vector<Record> secondTable_;
};

}  // namespace TMap
