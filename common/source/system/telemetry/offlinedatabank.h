#pragma once
// The offline telemetry store: event batches that could not be sent when
// they happened, kept until a later main-data save uploads them. It lives
// in the file "kpi.dat" beside the main save, which the save back end
// writes with every main-data save and reads back with a load.
//
// Stored form (little-endian, no padding): major 1, minor 1, record
// header size 36 (u32), record count (i32), 16 reserved bytes; then per
// record: interface id (i32), priority (i32), time (i64 seconds since
// 1970 UTC), payload length (u32), 16 reserved bytes, the payload.
//
// The store limits itself: per interface it keeps the interface's offline
// limit of records, and in all at most 10 MiB of stored form. No lock:
// one thread at a time uses it (the main thread, or a save job's worker
// while the main thread waits).

#include <cstdint>
#include <optional>
#include <vector>

#include "common/source/system/save/savestream.h"

namespace Kpi {

// Interface ids with their offline limits and event keys with their
// offline priorities.
int32_t GetInterfaceValue(int32_t interfaceId);     // offline limit; 0 when unknown
int32_t GetInterfaceId(int32_t eventKey);           // 0 when unknown
int32_t GetOfflinePriority(int32_t eventKey);       // 0: never stored offline
const char* GetInterfaceName(int32_t interfaceId);  // "" when unknown

struct OfflineRecord {
  int32_t interfaceId = 0;
  int32_t priority = 0;
  int64_t time = 0;
  uint8_t reserved[16] = {};
  std::vector<uint8_t> payload;
};

class OfflineDataBank : public SaveLoad::Serializable {
 public:
  static constexpr uint8_t kMajor = 1;
  static constexpr uint8_t kMinor = 1;
  static constexpr uint32_t kRecordHeaderSize = 36;
  static constexpr size_t kHeaderSize = 26;
  static constexpr size_t kSizeBudget = 10485760;

  // Appends the record, then compacts.
  void Add(OfflineRecord record);
  // Sorts (priority, then interface id, then time, each descending),
  // drops records of interface id 0 or below, the oldest records of an
  // interface beyond its limit, and every record from the first that
  // takes the stored form past 10 MiB.
  void Compact();
  void Clear() { records_.clear(); }
  // Removes and returns the first record; the last one takes its place.
  std::optional<OfflineRecord> TakeRecord();
  size_t Count() const { return records_.size(); }
  const std::vector<OfflineRecord>& Records() const { return records_; }

  // The stored form on a writing stream.
  void Write(SaveLoad::SaveStream& stream) const override;
  // Reads a stored form (reading stream) and appends its records. Another
  // version or header size prints its header line and reads nothing; a
  // record cut short by the end of the stream ends the reading.
  void Serialize(SaveLoad::SaveStream& stream) override;

 private:
  std::vector<OfflineRecord> records_;
};

// The one store of the program.
OfflineDataBank& GetOfflineDataBank();

// The save back end's entry points for "kpi.dat": clear then read;
// compact then write.
void LoadOfflineData(SaveLoad::SaveStream& stream);
void SaveOfflineData(SaveLoad::SaveStream& stream);

}  // namespace Kpi
