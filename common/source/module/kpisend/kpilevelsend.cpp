#include "common/source/module/kpisend/kpilevelsend.h"

#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/records.h"
#include "common/source/module/telemetry/kpisendpoints.h"

namespace Kpi {
namespace {

void Count(int32_t level, LevelBandCounts* counts) {
  const int band = GetLevelBand(level);
  if (band >= 0) ++(*counts)[static_cast<size_t>(band)];
}

}  // namespace

void CountLevelBands(LevelBandCounts* units, LevelBandCounts* warships,
                     LevelBandCounts* characters) {
  units->fill(0);
  warships->fill(0);
  characters->fill(0);
  // Every entry of each list; absent entries are skipped.
  for (int32_t slot = 0; slot < Briefing::BBUnitList::kCount; ++slot) {
    if (const Military::Machine* machine = Briefing::BBUnitList::GetMachine(slot))
      Count(machine->level, units);
  }
  for (int32_t slot = 0; slot < Briefing::BBWarshipList::kCount; ++slot) {
    if (const Military::Machine* machine = Briefing::BBWarshipList::GetMachine(slot))
      Count(machine->level, warships);
  }
  for (int32_t slot = 0; slot < Briefing::BBCharaList::kCount; ++slot) {
    if (const Military::Character* character = Briefing::BBCharaList::GetCharacter(slot))
      Count(character->level, characters);
  }
}

void SendLevelReached() {
  LevelBandCounts units{}, warships{}, characters{};
  CountLevelBands(&units, &warships, &characters);
  SendLevelReachedCounts(units, warships, characters);
}

}  // namespace Kpi
