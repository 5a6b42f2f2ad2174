#include "common/source/module/flow/questlistscene.h"

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

namespace GameFlow {
namespace {

std::string Text(const char* text) { return text != nullptr ? text : ""; }

bool IsSeriesWord(int32_t place) {
  const uint32_t word = static_cast<uint32_t>(place);
  return Database::parseSeriesCode(Database::formatSeriesCode(word).c_str(), false) != 0;
}

}  // namespace

CommonLayout::QuestListBase::Source MakeQuestListSource() {
  CommonLayout::QuestListBase::Source source;
  source.quests = [] { return CommonLayout::CollectDatabaseQuests(); };
  CommonLayout::QuestListTexts& t = source.texts;
  t.status = [](uint16_t id) { return Briefing::QuestStatusBuffer::GetStatus(id); };
  // A quest the status buffer does not hold yet has never been opened, so it
  // is not new; the buffer would log asking about it as an error.
  t.isNew = [](uint16_t id) {
    return Briefing::QuestStatusBuffer::GetStatus(id) != 0 &&
           Briefing::QuestStatusBuffer::IsNew(id) != 0;
  };
  t.isSeries = IsSeriesWord;
  t.seriesName = [](uint32_t word, std::string* name) {
    const Database::Series series = Database::FindSeries(word);
    if (!series) return false;
    *name = Text(Database::GetSeriesName(series));
    return true;
  };
  t.stageTitle = [](int32_t id, std::string* title) {
    const Database::Stage stage = Database::FindStage(id, false);
    if (!stage) return false;
    *title = Text(Database::GetStageTitle(stage));
    return true;
  };
  t.stageOpened = [](int32_t id) { return Briefing::StageClearBuffer::IsOpened(id, 4); };
  t.message = [](int32_t id) { return Text(CommonDataManager::GetMessage(id)); };
  t.stageText = [](uint16_t index) { return Text(Database::GetStageText(index)); };
  t.characterLongName = [](const Database::SpecId& id) {
    return Text(Database::FindCharacterSpec(id).GetLongName());
  };
  t.unitName = [](const Database::SpecId& id) {
    return Text(Database::FindMachineSpec(id).GetName());
  };
  t.abilityName = [](uint16_t id) { return Text(Database::FindAbilitySpec(id).GetName()); };
  source.loadSettings = [] {
    CommonLayout::QuestListSettings s;
    s.sort = static_cast<int32_t>(GameFlags::GetWord(kQuestListSortWord));
    s.stageSort = static_cast<int32_t>(GameFlags::GetWord(kQuestListStageSortWord));
    s.cursor = static_cast<int32_t>(GameFlags::GetWord(kQuestListCursorWord));
    s.stageCursor = static_cast<int32_t>(GameFlags::GetWord(kQuestListStageCursorWord));
    s.namesHidden = GameFlags::GetWord(kQuestListNamesHiddenWord) != 0;
    s.additionalTab = GameFlags::GetWord(kQuestListAdditionalTabWord) != 0;
    return s;
  };
  source.saveSettings = [](const CommonLayout::QuestListSettings& s) {
    GameFlags::SetWord(kQuestListSortWord, static_cast<uint32_t>(s.sort));
    GameFlags::SetWord(kQuestListStageSortWord, static_cast<uint32_t>(s.stageSort));
    GameFlags::SetWord(kQuestListCursorWord, static_cast<uint32_t>(s.cursor));
    GameFlags::SetWord(kQuestListStageCursorWord, static_cast<uint32_t>(s.stageCursor));
    GameFlags::SetWord(kQuestListNamesHiddenWord, s.namesHidden ? 1u : 0u);
    GameFlags::SetWord(kQuestListAdditionalTabWord, s.additionalTab ? 1u : 0u);
  };
  return source;
}

void RegisterQuestListScene() {
  CommonLayout::QuestListBase::SetSource(MakeQuestListSource());
  Scene::SetFactory(Scene::kQuestList,
                    []() -> BaseTaskHandler* { return new CommonLayout::TopQuestList; });
}

}  // namespace GameFlow
