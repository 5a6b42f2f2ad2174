#include "common/source/module/commonlayout/filingcapturelist.h"

#include <algorithm>
#include <utility>

#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/rostersort.h"
#include "native/log.h"

namespace CommonLayout {
namespace {

int CampaignCapacity() {
  return std::clamp(Briefing::GetConstant(Briefing::kCapture_ListMax), 0,
                    CaptureListAccessor::kMaxSize);
}

// The id an entry stores for a capture: an option part as it is, a machine
// by its spec's product id; all-zero when the id names neither.
Database::SpecId Normalise(const Database::SpecId& id) {
  if (Briefing::BBCaptureList::IsOptionPart(id)) return id;
  const Database::MachineSpec spec = Database::FindMachineSpec(id);
  return spec ? spec.GetProductId() : Database::SpecId{};
}

}  // namespace

FilingCaptureList::~FilingCaptureList() {
  entries_.clear();
  snapshot_.reset();
}

const FilingCaptureList::Slot* FilingCaptureList::Find(int index) const {
  if (index < 0 || index >= GetSize()) return nullptr;
  return &entries_[static_cast<size_t>(index)];
}

BriefingBuffer::BBCaptureID FilingCaptureList::Read(const Slot& slot) const {
  BriefingBuffer::BBCaptureID entry;
  if (slot.campaign) {
    entry.id = Briefing::BBCaptureList::GetEntry(slot.index);
    entry.isNew = Briefing::BBCaptureList::IsNew(slot.index);
  } else if (snapshot_ != nullptr && static_cast<size_t>(slot.index) < snapshot_->size()) {
    entry = (*snapshot_)[static_cast<size_t>(slot.index)];
  }
  return entry;
}

void FilingCaptureList::Write(const Slot& slot, const Database::SpecId& id, bool isNew) {
  if (slot.campaign) {
    Briefing::BBCaptureList::SetSpecId(slot.index, id, isNew ? 1 : 0);
  } else if (snapshot_ != nullptr && static_cast<size_t>(slot.index) < snapshot_->size()) {
    BriefingBuffer::BBCaptureID& entry = (*snapshot_)[static_cast<size_t>(slot.index)];
    entry.id = id;
    entry.isNew = isNew ? 1 : 0;
  }
}

Database::SpecId FilingCaptureList::GetId(int index) const {
  const Slot* slot = Find(index);
  return slot != nullptr ? Read(*slot).id : Database::kNoSpecId;
}

CaptureEntry FilingCaptureList::GetEntry(int index) const {
  const Slot* slot = Find(index);
  if (slot == nullptr) return CaptureEntry{};
  const BriefingBuffer::BBCaptureID entry = Read(*slot);
  return CaptureEntry{entry.id, entry.isNew != 0};
}

int FilingCaptureList::AddList(const Database::SpecId& id) {
  for (int index = 0; index < GetSize(); ++index) {
    const Slot& slot = entries_[static_cast<size_t>(index)];
    if (!Read(slot).id.IsNone()) continue;
    const Database::SpecId stored = Normalise(id);
    if (stored.IsNone()) {
      native::Log("BBCaptureList::SafeSetId: 不正なIDです。Military:Buffers id=%s\n",
                  Database::formatSpecId(id).c_str());
      continue;
    }
    Write(slot, stored, true);
    return index;
  }
  native::Log("FilingCaptureList::AddList: 空き枠がありません。Military:Buffers id=%s\n",
              Database::formatSpecId(id).c_str());
  return -1;
}

bool FilingCaptureList::SetSpecId(int index, const Database::SpecId& id, bool isNew) {
  const Slot* slot = Find(index);
  if (slot == nullptr) {
    native::Log("FilingCaptureList::SetSpecId: indexが不正です。index=%d id=%s\n", index,
                Database::formatSpecId(id).c_str());
    return false;
  }
  Write(*slot, id, isNew);
  return true;
}

bool FilingCaptureList::IsNew(int index) const {
  const Slot* slot = Find(index);
  return slot != nullptr && Read(*slot).isNew != 0;
}

void FilingCaptureList::SetNew(int index, bool isNew) {
  const Slot* slot = Find(index);
  if (slot != nullptr) Write(*slot, Read(*slot).id, isNew);
}

bool FilingCaptureList::IsOptionPart(int index) const {
  return Briefing::BBCaptureList::IsOptionPart(GetId(index));
}

bool FilingCaptureList::Remove(int index) {
  const Slot* slot = Find(index);
  if (slot == nullptr) return false;
  if (slot->campaign) return Briefing::BBCaptureList::Remove(slot->index);
  Write(*slot, Database::kNoSpecId, false);
  return true;
}

int FilingCaptureList::Count(int kind) const {
  int count = 0;
  for (const Slot& slot : entries_)
    count += Briefing::BBCaptureList::MatchesKind(Read(slot).id, kind) ? 1 : 0;
  return count;
}

void FilingCaptureList::Sort(const std::vector<uint32_t>& keys, bool ascending) {
  const size_t used = std::min<size_t>(keys.size(), 3);
  const Briefing::CaptureComparator compare =
      Briefing::MakeCaptureComparator(std::span<const uint32_t>(keys.data(), used), ascending);
  // Empty entries after the used ones, each group keeping its order.
  std::stable_sort(entries_.begin(), entries_.end(), [&](const Slot& a, const Slot& b) {
    const BriefingBuffer::BBCaptureID ea = Read(a);
    const BriefingBuffer::BBCaptureID eb = Read(b);
    if (ea.id.IsNone() || eb.id.IsNone()) return !ea.id.IsNone() && eb.id.IsNone();
    return compare(ea.id, ea.isNew != 0, eb.id, eb.isNew != 0) < 0;
  });
}

void FilingCaptureList::Load(std::shared_ptr<Snapshot> snapshot) {
  entries_.clear();
  snapshot_ = std::move(snapshot);
  const int capacity = CampaignCapacity();
  const int incoming = snapshot_ != nullptr ? static_cast<int>(snapshot_->size()) : 0;
  const int held = Briefing::BBCaptureList::CountByKind(ICaptureListData::kAll);
  for (int i = 0; i < incoming; ++i) entries_.push_back({false, i, capacity < incoming + held - i});
  for (int slot = 0; slot < capacity; ++slot) entries_.push_back({true, slot, false});
}

int FilingCaptureList::CountMarked() const {
  return static_cast<int>(
      std::count_if(entries_.begin(), entries_.end(), [](const Slot& s) { return s.marked; }));
}

bool FilingCaptureList::IsMarked(int index) const {
  const Slot* slot = Find(index);
  return slot != nullptr && slot->marked;
}

bool FilingCaptureList::SetMarked(int index, bool marked) {
  if (!Exists(index)) return false;
  entries_[static_cast<size_t>(index)].marked = marked;
  return true;
}

void FilingCaptureList::RemoveMarked() {
  for (int index = 0; index < GetSize(); ++index) {
    if (!entries_[static_cast<size_t>(index)].marked) continue;
    if (Exists(index)) entries_[static_cast<size_t>(index)].marked = false;
    Remove(index);
  }
}

}  // namespace CommonLayout
