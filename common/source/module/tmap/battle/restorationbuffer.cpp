#include "common/source/module/tmap/battle/restorationbuffer.h"

#include <algorithm>
#include <utility>

#include "native/log.h"

namespace TMap {
namespace {

BriefingRestorationBuffer* g_restorationBuffer = nullptr;

constexpr uint32_t kCaptureBytes = BriefingRestorationBuffer::kCaptureEntries * 8;
constexpr size_t kMachineBytes = 64;
constexpr size_t kCharacterBytes = 20;
constexpr size_t kGaugeBytes = 12;
constexpr size_t kStockBytes = 4;

// Moves the buffer's saved form in the stream's direction; the first
// refusal ends the transfer and names itself.
class RestorationTransfer {
 public:
  explicit RestorationTransfer(SaveLoad::SaveStream& stream) : s_(stream) {}
  const char* GetFailure() const { return failure_; }
  void Fail(const char* why) {
    if (failure_ == nullptr) failure_ = why;
  }
  bool Reading() const { return s_.IsReading(); }

  template <typename T>
  void Value(T* v) {
    if (failure_ == nullptr && !s_.SerializeValue(v)) failure_ = "the form is cut short";
  }
  void Spec(Database::SpecId* id) {
    Value(&id->series);
    Value(&id->second);
  }
  void Pad(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      uint8_t zero = 0;
      Value(&zero);
    }
  }
  // A list's count: written from the list, read and checked against the
  // bytes left (each record `recordBytes`) and the maximum; the list is
  // sized for reading.
  template <typename T>
  void List(std::vector<T>* list, size_t recordBytes) {
    uint32_t count = static_cast<uint32_t>(list->size());
    Value(&count);
    if (failure_ != nullptr || !Reading()) return;
    if (count > BriefingRestorationBuffer::kMaxRecords || count > s_.GetRemaining() / recordBytes) {
      failure_ = "a list count is more than the form holds";
      return;
    }
    list->assign(count, T{});
  }
  void Bytes(std::vector<uint8_t>* bytes) {
    if (failure_ != nullptr) return;
    if (!(Reading() ? s_.ReadBytes(bytes->data(), bytes->size())
                    : s_.WriteBytes(bytes->data(), bytes->size())))
      failure_ = "the form is cut short";
  }

 private:
  SaveLoad::SaveStream& s_;
  const char* failure_ = nullptr;
};

void TransferRestoration(RestorationTransfer& t, BriefingRestorationBuffer& b) {
  t.List(&b.machines, kMachineBytes);
  for (auto& m : b.machines) {
    t.Value(&m.machineIndex);
    t.Pad(2);
    t.Spec(&m.spec);
    t.Value(&m.level);
    t.Value(&m.experience);
    t.Value(&m.getPoint);
    t.Value(&m.hp);
    t.Value(&m.en);
    for (int32_t& v : m.values) t.Value(&v);
    for (int32_t& v : m.growth) t.Value(&v);
  }
  t.List(&b.characters, kCharacterBytes);
  for (auto& c : b.characters) {
    t.Value(&c.characterIndex);
    t.Value(&c.level);
    t.Value(&c.experience);
    for (uint16_t& a : c.abilities) t.Value(&a);
  }
  uint32_t captureLength = kCaptureBytes;
  t.Value(&captureLength);  // always 1600; not trusted on reading
  for (auto& id : b.captureSpecIds) t.Spec(&id);
  for (auto* quests : {&b.achievedQuests, &b.updatedQuests}) {
    t.List(quests, sizeof(uint16_t));
    for (uint16_t& id : *quests) t.Value(&id);
  }
  t.List(&b.gaugePoints, kGaugeBytes);
  for (auto& g : b.gaugePoints) {
    t.Spec(&g.spec);
    t.Value(&g.points);
  }
  t.List(&b.abilityStock, kStockBytes);
  for (auto& s : b.abilityStock) {
    t.Value(&s.abilityId);
    t.Value(&s.count);
  }
  t.Value(&b.startScore);
  uint8_t flag = b.conditionFlag ? 1 : 0;
  t.Value(&flag);
  b.conditionFlag = flag != 0;
  uint32_t logSize = static_cast<uint32_t>(b.backlogImage.size());
  t.Value(&logSize);
  if (t.GetFailure() != nullptr || logSize == 0) {
    if (t.Reading()) b.backlogImage.clear();
    return;
  }
  uint32_t length = logSize;
  t.Value(&length);
  if (t.GetFailure() != nullptr) return;
  if (t.Reading()) {
    // The image is as long as the size says, and the length word agrees.
    if (logSize > BriefingRestorationBuffer::kMaxLogSize || length != logSize) {
      t.Fail("the dialogue log's size is invalid");
      return;
    }
    b.backlogImage.assign(logSize, 0);
  }
  t.Bytes(&b.backlogImage);
}

}  // namespace

void BriefingRestorationBuffer::Write(SaveLoad::SaveStream& stream) const {
  if (stream.IsReading()) {
    // Moves past the form without touching the buffer.
    BriefingRestorationBuffer scratch;
    scratch.Serialize(stream);
    return;
  }
  RestorationTransfer t(stream);
  TransferRestoration(t, const_cast<BriefingRestorationBuffer&>(*this));
}

void BriefingRestorationBuffer::Serialize(SaveLoad::SaveStream& stream) {
  if (!stream.IsReading()) {
    Write(stream);
    return;
  }
  BriefingRestorationBuffer read;
  RestorationTransfer t(stream);
  TransferRestoration(t, read);
  const char* why = t.GetFailure();
  loadFailed_ = why != nullptr;
  if (loadFailed_) {
    native::Log("[TMapRestorationBuffer] the saved restoration data is damaged: %s\n", why);
    return;
  }
  read.captureFlags.fill(0);
  read.loadFailed_ = false;
  *this = std::move(read);
}

void BriefingRestorationBuffer::RemoveId(uint16_t questId) {
  for (auto* quests : {&achievedQuests, &updatedQuests})
    quests->erase(std::remove(quests->begin(), quests->end(), questId), quests->end());
}

void BriefingRestorationBuffer::KeepGaugePoint(const Database::SpecId& spec, int32_t points) {
  for (const GaugeSnapshot& g : gaugePoints)
    if (g.spec == spec) return;
  gaugePoints.push_back({spec, points});
}

void BriefingRestorationBuffer::CountAbilityStock(uint16_t abilityId) {
  for (StockEntry& s : abilityStock) {
    if (s.abilityId == abilityId) {
      if (s.count < UINT16_MAX) ++s.count;
      return;
    }
  }
  abilityStock.push_back({abilityId, 1});
}

BriefingRestorationBuffer* GetRestorationBuffer() { return g_restorationBuffer; }
void SetRestorationBuffer(BriefingRestorationBuffer* buffer) { g_restorationBuffer = buffer; }

}  // namespace TMap
