#include "common/source/module/commonlayout/capturelistdata.h"

#include <algorithm>

#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/rostersort.h"

namespace CommonLayout {

int CaptureListAccessor::GetSize() const {
  return std::clamp(Briefing::GetConstant(Briefing::kCapture_ListMax), 0, kMaxSize);
}

Database::SpecId CaptureListAccessor::GetId(int index) const {
  if (index < 0 || index >= GetSize()) return Database::kNoSpecId;
  return Briefing::BBCaptureList::GetEntry(index);
}

CaptureEntry CaptureListAccessor::GetEntry(int index) const {
  if (index < 0 || index >= GetSize()) return CaptureEntry{};
  return CaptureEntry{Briefing::BBCaptureList::GetEntry(index),
                      Briefing::BBCaptureList::IsNew(index) != 0};
}

int CaptureListAccessor::AddList(const Database::SpecId& id) {
  return Briefing::BBCaptureList::AddList(id);
}

bool CaptureListAccessor::SetSpecId(int index, const Database::SpecId& id, bool isNew) {
  if (index < 0 || index >= GetSize()) return false;
  return Briefing::BBCaptureList::SetSpecId(index, id, isNew ? 1 : 0);
}

bool CaptureListAccessor::IsNew(int index) const {
  return index >= 0 && index < GetSize() && Briefing::BBCaptureList::IsNew(index) != 0;
}

void CaptureListAccessor::SetNew(int index, bool isNew) {
  if (index >= 0 && index < GetSize()) Briefing::BBCaptureList::SetNew(index, isNew ? 1 : 0);
}

bool CaptureListAccessor::Exists(int index) const { return !GetId(index).IsNone(); }

bool CaptureListAccessor::IsOptionPart(int index) const {
  return Briefing::BBCaptureList::IsOptionPart(GetId(index));
}

bool CaptureListAccessor::Remove(int index) {
  if (index < 0 || index >= GetSize()) return false;
  return Briefing::BBCaptureList::Remove(index);
}

int CaptureListAccessor::Count(int kind) const {
  return Briefing::BBCaptureList::CountByKind(kind);
}

void CaptureListAccessor::Sort(const std::vector<uint32_t>& keys, bool ascending) {
  const size_t used = std::min<size_t>(keys.size(), 3);
  Briefing::SortCaptureList(std::span<const uint32_t>(keys.data(), used), ascending);
}

}  // namespace CommonLayout
