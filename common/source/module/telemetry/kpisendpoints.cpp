#include "common/source/module/telemetry/kpisendpoints.h"

#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/kpititleplay.h"
#include "common/source/system/telemetry/kpiinterfacetable.h"
#include "native/log.h"

namespace Kpi {
namespace {

constexpr int32_t kStagePlayCountInterface = 42;
constexpr int32_t kStageFirstClearTimeInterface = 43;

using Built = std::optional<KpiNoColumnData>;

void Send(int32_t key, const EventBuilder& builder) {
  DispatchKpi(ChooseDispatchMode(), key, builder);
}

void NotCleared(int32_t interfaceId) {
  native::Log("KPI_IF %d %s : クリアしたステージではないため送信しませんでした。\n", interfaceId,
              GetInterfaceName(interfaceId));
}

void NotFirstClear(int32_t interfaceId) {
  native::Log("KPI_IF %d %s : 初回クリアしたステージではないため送信しませんでした。\n",
              interfaceId, GetInterfaceName(interfaceId));
}

}  // namespace

void SendTitlePlayEnd() { SendTitlePlay(0); }

void SendEndingReachedText(const std::string& seriesText) {
  Send(kEndingEventKey, [&]() -> Built { return BuildEndingReached(seriesText); });
}

void SendLevelReachedCounts(const LevelBandCounts& units, const LevelBandCounts& warships,
                            const LevelBandCounts& characters) {
  DispatchKpi(ChooseDispatchMode(), kLevelEventKey, [&]() -> std::optional<KpiEventList> {
    return BuildLevelReached(units, warships, characters);
  });
}

void SendGameModePlay(int32_t mode, bool start) {
  Send(kGameModeEventKey, [&]() -> Built { return BuildGameMode(mode, start); });
}

void SendGameModeStart(int32_t mode) { SendGameModePlay(mode, true); }

void SendGameModeEnd(int32_t mode) { SendGameModePlay(mode, false); }

void SendStagePlayCount(const StageLookup& stage, int32_t difficulty) {
  Send(kStagePlayCountEventKey, [&]() -> Built {
    const std::optional<StageValues> found = stage();
    if (!found) return std::nullopt;
    if (found->clearCount < 1) {
      NotCleared(kStagePlayCountInterface);
      return std::nullopt;
    }
    return BuildStagePlayCount(found->stageText, found->seriesText, difficulty, found->clearCount);
  });
}

void SendStageFirstClearTime(const StageLookup& stage, int32_t difficulty, int64_t time) {
  Send(kStageFirstClearTimeEventKey, [&]() -> Built {
    const std::optional<StageValues> found = stage();
    if (!found) return std::nullopt;
    if (found->clearCount != 1) {
      NotFirstClear(kStageFirstClearTimeInterface);
      return std::nullopt;
    }
    return BuildStageFirstClearTime(found->stageText, found->seriesText, difficulty, time);
  });
}

void SendSkillUse(const StageLookup& stage, int32_t difficulty, int32_t raidFlag,
                  int32_t skillNumber, int32_t count) {
  Send(kSkillUseEventKey, [&]() -> Built {
    const std::optional<StageValues> found = stage();
    if (!found) return std::nullopt;
    return BuildSkillUse(found->stageText, found->seriesText, difficulty, raidFlag, skillNumber,
                         count);
  });
}

void SendBattleAnimePlayCount(const StageLookup& stage, int32_t chances, int32_t plays) {
  Send(kBattleAnimePlayCountEventKey, [&]() -> Built {
    const std::optional<StageValues> found = stage();
    if (!found) return std::nullopt;
    return BuildBattleAnimePlayCount(found->stageText, found->seriesText, chances, plays);
  });
}

void SendMyCharacterDelete(int32_t slot) {
  Send(kMyCharacterDeleteEventKey, [&]() -> Built {
    if (slot < 1 || slot > kMyCharacterSlots) return std::nullopt;
    return BuildMyCharacterDelete(slot);
  });
}

void SendDispatchCountValue(int32_t missionId, int32_t count) {
  Send(kDispatchCountEventKey, [&]() -> Built { return BuildDispatchCount(missionId, count); });
}

void SendItemConsumed(int32_t missionId, int32_t count) {
  Send(kItemConsumedEventKey, [&]() -> Built { return BuildItemConsumed(missionId, count); });
}

void SendBattleAnimeInfo(bool playerSide, const std::string& unitIdText,
                         const std::string& characterIdText, int32_t commandType,
                         int32_t weaponNumber) {
  Send(kBattleAnimeInfoEventKey, [&]() -> Built {
    return BuildBattleAnimeInfo(playerSide, unitIdText, characterIdText, commandType, weaponNumber);
  });
}

}  // namespace Kpi
