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
// limit of records, and in all at most 10 MiB of stored form (less when the
// stream it is written to has less room). Every operation takes the
// store's lock: the main thread stores events and clears the store while a
// save job's worker uploads, writes or reads it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "common/source/system/save/savestream.h"

namespace Kpi {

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
  // Most records a stored form may announce. The interface limits keep
  // fewer than this in the store; a larger count is damaged data.
  static constexpr int32_t kMaxStoredRecords = 4096;

  // Appends the record, then compacts.
  void Add(OfflineRecord record);
  // Sorts (priority, then interface id, then time, each descending),
  // drops records of interface id 0 or below, the oldest records of an
  // interface beyond its limit, and every record from the first that
  // takes the stored form past `sizeBudget` bytes.
  void Compact(size_t sizeBudget = kSizeBudget);
  void Clear();
  // Removes and returns the first record; the last one takes its place.
  std::optional<OfflineRecord> TakeRecord();
  size_t Count() const;
  // A copy of the records in store order.
  std::vector<OfflineRecord> Records() const;

  // The stored form on a writing stream.
  void Write(SaveLoad::SaveStream& stream) const override;
  // Reads a stored form (reading stream) and appends its records. Another
  // version or header size prints its header line and reads nothing. A
  // count beyond what the remaining bytes or kMaxStoredRecords allow, or
  // a record whose payload reaches past the stream or beyond the size
  // budget, prints a line and ends the reading; the records before it stay.
  // The remaining bytes are the file's: the save back end limits the
  // stream to the length of the file it read (SaveStream::
  // SetReadableLength), so a short file never yields records made of the
  // buffer's other bytes.
  void Serialize(SaveLoad::SaveStream& stream) override;
  // Reads a stored form as Serialize does and makes it the whole store.
  void ReplaceFrom(SaveLoad::SaveStream& stream);
  // Compacts to what the stream has room for (at most 10 MiB), then
  // writes; a save never fails for want of room for the store.
  void CompactAndWrite(SaveLoad::SaveStream& stream);

 private:
  void CompactLocked(size_t sizeBudget);
  void WriteLocked(SaveLoad::SaveStream& stream) const;
  static std::vector<OfflineRecord> ReadStoredForm(SaveLoad::SaveStream& stream);

  mutable std::mutex mutex_;
  std::vector<OfflineRecord> records_;
};

// The one store of the program.
OfflineDataBank& GetOfflineDataBank();

// The save back end's entry points for "kpi.dat": ReplaceFrom and
// CompactAndWrite of the one store.
void LoadOfflineData(SaveLoad::SaveStream& stream);
void SaveOfflineData(SaveLoad::SaveStream& stream);

}  // namespace Kpi
