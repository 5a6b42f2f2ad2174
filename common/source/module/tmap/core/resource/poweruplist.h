#pragma once
// The stage power-up list "data/tmap/resident/powerUpList.dat": for each
// stage and difficulty level the enemy units that get bonuses and the
// characters whose abilities can be won there. Loaded a step per frame
// through the file layer (Load until GetState() is kDone); a file that
// cannot be read or parsed counts as loaded and empty, and so does a
// missing file, without a word: the list is optional.
//
// File (little-endian): "DLUP" read as the 32-bit magic 0x50554C44, the
// record count, then the records: stage (4), level (1), spec text (length
// byte + bytes), spec value (4), unit key (length byte + bytes), HP bonus
// (4), machine bonus (2), five stat bonuses (2 each), five terrain
// aptitudes (1 each), tension code (1: 10, 20, 30 give 3, 4, 5, any other
// 6), three flags (1 each), two extra keys (2 each).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace File {
class Handle;
}

namespace TMap {

struct PowerUpRecord {
  uint32_t stage = 0;
  uint8_t level = 0;
  std::string specText;    // the character whose ability can be won
  uint32_t specValue = 0;  // non-zero: not listed by the menus
  std::string unitKey;
  uint32_t hpBonus = 0;
  uint16_t machineBonus = 0;
  uint16_t statBonus[5] = {};
  uint8_t terrainAptitude[5] = {};
  uint8_t tension = 6;
  uint16_t extraA = 0;  // the power-up ability key
  uint16_t extraB = 0;  // the special ability key
  bool flag0 = false;
  bool flag1 = false;
  bool flag2 = false;
};

class PowerUpList {
 public:
  static constexpr const char* kPath = "data/tmap/resident/powerUpList.dat";
  static constexpr uint32_t kMagic = 0x50554C44u;
  enum State : int32_t { kNotStarted = 0, kReading = 1, kDone = 2, kFailed = 100 };

  PowerUpList();
  ~PowerUpList();
  PowerUpList(const PowerUpList&) = delete;
  PowerUpList& operator=(const PowerUpList&) = delete;

  // One loading step (`path` is read on the first).
  void Load(const char* path = kPath);
  // Replaces the records by those of the image. A wrong magic prints
  // "[TMapPowerUpList] 違うタイプのデータです。(FourCC = %X)" and leaves the
  // records; a record cut short prints a diagnostic and keeps the records
  // read before it. False in both cases.
  bool Parse(const uint8_t* image, size_t size);
  // Copies of the records of that stage and level, in file order.
  std::vector<PowerUpRecord> Find(uint32_t stage, uint32_t level) const;
  void Clear();

  int32_t GetState() const { return state_; }
  bool IsLoaded() const { return state_ == kDone; }
  const std::vector<PowerUpRecord>& GetRecords() const { return records_; }

 private:
  int32_t state_ = kNotStarted;
  std::unique_ptr<File::Handle> file_;
  std::vector<PowerUpRecord> records_;
};

}  // namespace TMap
