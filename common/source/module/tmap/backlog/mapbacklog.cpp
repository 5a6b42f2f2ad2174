#include "common/source/module/tmap/backlog/mapbacklog.h"

#include <utility>

namespace TMap {

Backlog::Backlog(CommonLayout::Backlog::MovieCallback movie,
                 CommonLayout::Backlog::SecondCallback second)
    : BacklogTask(false, true, std::move(movie), std::move(second)) {}

int32_t Backlog::GetSaveSize() const { return static_cast<int32_t>(GetLog().SavedSize()); }

bool Backlog::WriteState(SaveLoad::SaveStream& stream) const { return GetLog().Write(stream); }

bool Backlog::LoadState(SaveLoad::SaveStream& stream) { return GetLog().Load(stream); }

}  // namespace TMap
