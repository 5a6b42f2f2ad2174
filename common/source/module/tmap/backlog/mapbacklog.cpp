#include "common/source/module/tmap/backlog/mapbacklog.h"

#include <utility>
#include <vector>

namespace TMap {

namespace {

using Log = CommonLayout::Backlog;

// The lines the last cleared map handed on, while they may still be held.
std::vector<Log::Entry>& CarriedByMap() {
  static std::vector<Log::Entry> carried;
  return carried;
}

// The held lines open this map's stage unless they are exactly what a
// cleared map handed on for its closing talk: a map that finds those
// still held starts a new stage and drops them.
bool HeldLinesOpenThisStage() {
  const bool fromClearedMap =
      !Log::GetHeldEntries().empty() && Log::GetHeldEntries() == CarriedByMap();
  CarriedByMap().clear();
  return !fromClearedMap;
}

}  // namespace

Backlog::Backlog(CommonLayout::Backlog::MovieCallback movie,
                 CommonLayout::Backlog::SecondCallback second)
    : BacklogTask(false, HeldLinesOpenThisStage(), std::move(movie), std::move(second)) {}

void Backlog::CarryOver() const {
  StashEntries();
  CarriedByMap() = GetLog().GetEntries();
}

int32_t Backlog::GetSaveSize() const { return static_cast<int32_t>(GetLog().SavedSize()); }

bool Backlog::WriteState(SaveLoad::SaveStream& stream) const { return GetLog().Write(stream); }

bool Backlog::LoadState(SaveLoad::SaveStream& stream) { return GetLog().Load(stream); }

}  // namespace TMap
