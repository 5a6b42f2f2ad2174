#include "common/source/system/telemetry/offlinedatabank.h"

#include <algorithm>
#include <map>

#include "native/log.h"

namespace Kpi {
namespace {

struct KeyPriority {
  int32_t key;
  int32_t priority;
};
struct InterfaceEntry {
  int32_t id;
  const char* name;
  int32_t limit;
  std::vector<KeyPriority> keys;
};

const std::vector<InterfaceEntry>& Table() {
  static const std::vector<InterfaceEntry> table = {
      {5, "ゲームタイトルプレイ", 64, {{0, 100}}},
      {7, "到達", 1024, {{1, 200}, {2, 200}, {3, 100}}},
      {10, "ゲーム内通貨", 0, {{4, 0}}},
      {14, "ゲームモードプレイ", 64, {{5, 100}}},
      {22, "ゲーム言語設定", 0, {{7, 0}}},
      {23, "ハード言語設定", 0, {{8, 0}}},
      {42, "ステージプレイ回数", 32, {{9, 100}}},
      {43, "ステージ初回クリア所要時間", 512, {{10, 200}}},
      {44, "ステージ初回クリア時の編成", 512, {{11, 200}}},
      {45, "ステージクリア時の編成情報", 32, {{12, 50}}},
      {46, "マイキャラクター情報", 0, {{13, 0}, {14, 0}}},
      {47, "エディットBGM情報", 0, {{15, 0}}},
      {48, "DLCプロフィール情報", 0, {{16, 0}}},
      {49, "派遣回数", 0, {{17, 0}}},
      {50, "派遣時の編成", 0, {{18, 0}}},
      {51, "時短アイテム所持数", 0, {{19, 0}}},
      {52, "時短アイテム累計消費数", 0, {{20, 0}}},
      {53, "スキル使用回数", 64, {{21, 100}}},
      {54, "戦闘アニメーション再生数", 64, {{22, 100}}},
      {55, "戦闘アニメーション情報", 64, {{23, 100}}},
  };
  return table;
}

const InterfaceEntry* FindInterface(int32_t id) {
  for (const InterfaceEntry& e : Table()) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const KeyPriority* FindKey(int32_t key, const InterfaceEntry** owner) {
  for (const InterfaceEntry& e : Table()) {
    for (const KeyPriority& k : e.keys) {
      if (k.key != key) continue;
      if (owner) *owner = &e;
      return &k;
    }
  }
  return nullptr;
}

}  // namespace

int32_t GetInterfaceValue(int32_t interfaceId) {
  const InterfaceEntry* e = FindInterface(interfaceId);
  return e ? e->limit : 0;
}

int32_t GetInterfaceId(int32_t eventKey) {
  const InterfaceEntry* owner = nullptr;
  return FindKey(eventKey, &owner) ? owner->id : 0;
}

int32_t GetOfflinePriority(int32_t eventKey) {
  const KeyPriority* k = FindKey(eventKey, nullptr);
  return k ? k->priority : 0;
}

const char* GetInterfaceName(int32_t interfaceId) {
  const InterfaceEntry* e = FindInterface(interfaceId);
  return e ? e->name : "";
}

void OfflineDataBank::Add(OfflineRecord record) {
  records_.push_back(std::move(record));
  Compact();
}

void OfflineDataBank::Compact() {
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
    if (total > kSizeBudget) break;
    kept.push_back(std::move(records_[i]));
  }
  records_ = std::move(kept);
}

std::optional<OfflineRecord> OfflineDataBank::TakeRecord() {
  if (records_.empty()) return std::nullopt;
  OfflineRecord first = std::move(records_.front());
  if (records_.size() > 1) records_.front() = std::move(records_.back());
  records_.pop_back();
  return first;
}

void OfflineDataBank::Write(SaveLoad::SaveStream& stream) const {
  static const uint8_t kZero[16] = {};
  stream.WriteValue<uint8_t>(kMajor);
  stream.WriteValue<uint8_t>(kMinor);
  stream.WriteValue<uint32_t>(kRecordHeaderSize);
  stream.WriteValue<int32_t>(static_cast<int32_t>(records_.size()));
  stream.WriteBytes(kZero, sizeof(kZero));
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
  uint8_t major = 0, minor = 0, reserved[16];
  uint32_t headerSize = 0;
  int32_t count = 0;
  if (!stream.SerializeValue(&major) || !stream.SerializeValue(&minor) ||
      !stream.SerializeValue(&headerSize) || !stream.SerializeValue(&count) ||
      !stream.ReadBytes(reserved, sizeof(reserved)))
    return;
  if (major != kMajor || minor != major) {
    native::Log("Header Versioin Error : Data ver%u.%u != Current ver%u.%u\n", major, minor, kMajor,
                kMinor);
    return;
  }
  if (headerSize != kRecordHeaderSize) {
    native::Log("Header Size Error : Data %ld != Current %ld\n", static_cast<long>(headerSize),
                static_cast<long>(kRecordHeaderSize));
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    OfflineRecord r;
    uint32_t length = 0;
    if (!stream.SerializeValue(&r.interfaceId) || !stream.SerializeValue(&r.priority) ||
        !stream.SerializeValue(&r.time) || !stream.SerializeValue(&length) ||
        !stream.ReadBytes(r.reserved, sizeof(r.reserved)) || length > stream.GetRemaining())
      return;
    r.payload.resize(length);
    if (length > 0 && !stream.ReadBytes(r.payload.data(), length)) return;
    records_.push_back(std::move(r));
  }
}

OfflineDataBank& GetOfflineDataBank() {
  static OfflineDataBank bank;
  return bank;
}

void LoadOfflineData(SaveLoad::SaveStream& stream) {
  OfflineDataBank& bank = GetOfflineDataBank();
  bank.Clear();
  bank.Serialize(stream);
}

void SaveOfflineData(SaveLoad::SaveStream& stream) {
  OfflineDataBank& bank = GetOfflineDataBank();
  bank.Compact();
  bank.Write(stream);
}

}  // namespace Kpi
