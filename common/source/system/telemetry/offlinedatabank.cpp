#include "common/source/system/telemetry/offlinedatabank.h"

#include <algorithm>
#include <map>

#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "native/log.h"

namespace Kpi {

namespace {

constexpr uint8_t kZeroReserved[16] = {};

}  // namespace

void OfflineDataBank::Add(OfflineRecord record) {
  std::lock_guard<std::mutex> hold(mutex_);
  records_.push_back(std::move(record));
  CompactLocked(kSizeBudget);
}

void OfflineDataBank::Compact(size_t sizeBudget) {
  std::lock_guard<std::mutex> hold(mutex_);
  CompactLocked(sizeBudget);
}

void OfflineDataBank::CompactLocked(size_t sizeBudget) {
  std::stable_sort(records_.begin(), records_.end(),
                   [](const OfflineRecord& a, const OfflineRecord& b) {
                     if (a.priority != b.priority) return a.priority > b.priority;
                     if (a.interfaceId != b.interfaceId) return a.interfaceId > b.interfaceId;
                     return a.time > b.time;
                   });
  records_.erase(std::remove_if(records_.begin(), records_.end(),
                                [](const OfflineRecord& r) { return r.interfaceId <= 0; }),
                 records_.end());
  std::map<int32_t, int32_t> counts;
  for (const OfflineRecord& r : records_) ++counts[r.interfaceId];
  std::vector<bool> keep(records_.size(), true);
  for (size_t i = records_.size(); i-- > 0;) {
    int32_t& count = counts[records_[i].interfaceId];
    if (count > GetInterfaceValue(records_[i].interfaceId)) {
      keep[i] = false;
      --count;
    }
  }
  std::vector<OfflineRecord> kept;
  kept.reserve(records_.size());
  size_t total = kHeaderSize;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (!keep[i]) continue;
    total += kRecordHeaderSize + records_[i].payload.size();
    if (total > sizeBudget) break;
    kept.push_back(std::move(records_[i]));
  }
  records_ = std::move(kept);
}

void OfflineDataBank::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  records_.clear();
}

std::optional<OfflineRecord> OfflineDataBank::TakeRecord() {
  std::lock_guard<std::mutex> hold(mutex_);
  if (records_.empty()) return std::nullopt;
  OfflineRecord first = std::move(records_.front());
  if (records_.size() > 1) records_.front() = std::move(records_.back());
  records_.pop_back();
  return first;
}

size_t OfflineDataBank::Count() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return records_.size();
}

std::vector<OfflineRecord> OfflineDataBank::Records() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return records_;
}

void OfflineDataBank::Write(SaveLoad::SaveStream& stream) const {
  std::lock_guard<std::mutex> hold(mutex_);
  WriteLocked(stream);
}

void OfflineDataBank::WriteLocked(SaveLoad::SaveStream& stream) const {
  stream.WriteValue<uint8_t>(kMajor);
  stream.WriteValue<uint8_t>(kMinor);
  stream.WriteValue<uint32_t>(kRecordHeaderSize);
  stream.WriteValue<int32_t>(static_cast<int32_t>(records_.size()));
  stream.WriteBytes(kZeroReserved, sizeof(kZeroReserved));
  for (const OfflineRecord& r : records_) {
    stream.WriteValue<int32_t>(r.interfaceId);
    stream.WriteValue<int32_t>(r.priority);
    stream.WriteValue<int64_t>(r.time);
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(r.payload.size()));
    stream.WriteBytes(r.reserved, sizeof(r.reserved));
    if (!r.payload.empty()) stream.WriteBytes(r.payload.data(), r.payload.size());
  }
}

void OfflineDataBank::Serialize(SaveLoad::SaveStream& stream) {
  std::vector<OfflineRecord> read = ReadStoredForm(stream);
  std::lock_guard<std::mutex> hold(mutex_);
  for (OfflineRecord& r : read) records_.push_back(std::move(r));
}

void OfflineDataBank::ReplaceFrom(SaveLoad::SaveStream& stream) {
  std::vector<OfflineRecord> read = ReadStoredForm(stream);
  std::lock_guard<std::mutex> hold(mutex_);
  records_ = std::move(read);
}

void OfflineDataBank::CompactAndWrite(SaveLoad::SaveStream& stream) {
  std::lock_guard<std::mutex> hold(mutex_);
  CompactLocked(std::min(kSizeBudget, stream.GetRemaining()));
  WriteLocked(stream);
}

std::vector<OfflineRecord> OfflineDataBank::ReadStoredForm(SaveLoad::SaveStream& stream) {
  std::vector<OfflineRecord> records;
  uint8_t major = 0, minor = 0, reserved[16];
  uint32_t headerSize = 0;
  int32_t count = 0;
  if (!stream.SerializeValue(&major) || !stream.SerializeValue(&minor) ||
      !stream.SerializeValue(&headerSize) || !stream.SerializeValue(&count) ||
      !stream.ReadBytes(reserved, sizeof(reserved)))
    return records;
  if (major != kMajor || minor != major) {
    native::Log("Header Versioin Error : Data ver%u.%u != Current ver%u.%u\n", major, minor, kMajor,
                kMinor);
    return records;
  }
  if (headerSize != kRecordHeaderSize) {
    native::Log("Header Size Error : Data %ld != Current %ld\n", static_cast<long>(headerSize),
                static_cast<long>(kRecordHeaderSize));
    return records;
  }
  // The count is checked against what the remaining bytes can hold before
  // anything is read or reserved.
  const size_t fits = stream.GetRemaining() / kRecordHeaderSize;
  const int32_t bound =
      static_cast<int32_t>(std::min<size_t>(fits, static_cast<size_t>(kMaxStoredRecords)));
  if (count > bound) {
    native::Log(
        "## Kpi::OfflineDataBank::Serialize - record count %d exceeds what the data can hold; "
        "reading at most %d\n",
        count, bound);
    count = bound;
  }
  for (int32_t i = 0; i < count; ++i) {
    OfflineRecord r;
    uint32_t length = 0;
    if (!stream.SerializeValue(&r.interfaceId) || !stream.SerializeValue(&r.priority) ||
        !stream.SerializeValue(&r.time) || !stream.SerializeValue(&length) ||
        !stream.ReadBytes(r.reserved, sizeof(r.reserved)) || length > stream.GetRemaining() ||
        length > kSizeBudget) {
      native::Log(
          "## Kpi::OfflineDataBank::Serialize - record %d of %d is damaged (payload length %u); "
          "the rest is not read\n",
          i, count, length);
      break;
    }
    r.payload.resize(length);
    if (length > 0) stream.ReadBytes(r.payload.data(), length);
    records.push_back(std::move(r));
  }
  return records;
}

OfflineDataBank& GetOfflineDataBank() {
  static OfflineDataBank bank;
  return bank;
}

void LoadOfflineData(SaveLoad::SaveStream& stream) { GetOfflineDataBank().ReplaceFrom(stream); }

void SaveOfflineData(SaveLoad::SaveStream& stream) { GetOfflineDataBank().CompactAndWrite(stream); }

}  // namespace Kpi
