// The end of the map mode in the subsystems beside the map, reached as the
// game reaches it: the map runs under the program's scene switch and ends
// its scene. The end's calls are watched through the services the root
// task uses; each one still does its real work.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battleresident.h"
#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/placeholderscene.h"
#include "common/source/module/flow/roottask.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/module/tmap/core/root/mapendservices.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/module/tmap/testsupport/mapscenes.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/window/troopsinformation.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/system/telemetry/offlinedatabank.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

constexpr const char* kVoice = "data/sound/voice/EVT/S100_01A_0000";
// Sample machines: two ordinary units and a carrier platform.
constexpr const char* kVanguard = "G1300U00100";
constexpr const char* kSentinel = "G1300U00200";
constexpr const char* kSkyrider = "G1300U00300";

// A member of the player's pool with a machine of the spec.
Military::Member* NewPlayerMember(const char* spec) {
  Military::Buffers* player = Military::Buffers::get(0);
  Military::Member* member = player->allocMember();
  Military::Machine* machine = player->allocMachine();
  if (member == nullptr || machine == nullptr) return nullptr;
  machine->setSpec(Database::FindMachineSpec(Database::ParseSpecId(spec)), false);
  member->setMachine(machine, false, nullptr, false);
  return member;
}

// Notes each call of the end and refuses (throws) the one named `failing`
// before doing its work; the others do theirs.
class EndJournal final : public MapEndServices {
 public:
  void StopScriptSounds(ScriptSoundList& sounds) override {
    Step("script sounds");
    MapEndServices::StopScriptSounds(sounds);
  }
  void ShutdownBattle() override {
    Step("battle shutdown");
    MapEndServices::ShutdownBattle();
  }
  void ClearEventScriptLists() override {
    Step("event script lists");
    MapEndServices::ClearEventScriptLists();
  }
  void ClearWindowLists() override {
    Step("map windows' lists");
    MapEndServices::ClearWindowLists();
  }

  std::vector<std::string> steps;
  std::string failing;

 private:
  void Step(const std::string& name) {
    steps.push_back(name);
    if (name == failing) throw std::runtime_error("refused");
  }
};

// Steps the channel pool until the channel is idle; false after a bound.
bool SettleChannel(int channel) {
  for (int frame = 0; frame < 100; ++frame) {
    if (Sound::Channels()[channel].IsIdle()) return true;
    Sound::Update(0.1f);
  }
  return false;
}

class MapEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A channel without a low-level player plays silently until stopped.
    for (const Sound::Channel& channel : Sound::Channels()) ASSERT_EQ(channel.player, nullptr);
    ducking_ = Sound::GetDucking();
    SystemBuffer::GetConfigParameter().Reset();
    ASSERT_NO_FATAL_FAILURE(TMapTest::PrepareMapScenes());
    GameFlags::SetWord(1, TMapTest::SampleMapData::kStage);
    ::RootTask::ResetFirstBootForTest();
    Game::ResetAppFlagsForTest();
    host_.AddChild(TaskCreateInfo(new ::RootTask, "RootTask"), 1);
    ASSERT_NO_FATAL_FAILURE(WalkToMap());
  }
  void WalkToMap() {
    for (int i = 0; i < 12 && Map() == nullptr; ++i) {
      Frame(Input::kConfirm);
      Frame(0);
    }
    map_ = Map();
    ASSERT_NE(map_, nullptr);
  }
  void TearDown() override {
    MapEndServices::Install(nullptr);
    host_.End();
    Sound::Specific::GetVoice().StopAll();
    for (int channel = 0; channel < Sound::kChannelCount; ++channel) SettleChannel(channel);
    Sound::SetDucking(ducking_.kind, ducking_.time, ducking_.level);
    Btl::Shutdown();
    TroopsInformation::ClearAllUnitsList();
    TMapTest::ReleaseMapScenes();
    SystemBuffer::GetConfigParameter().Reset();
  }
  void Frame(uint32_t triggered) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    host_.Update(TaskUpdateParam{&buttons, &mouse, 0.016f});
  }
  RootTask* Map() const { return dynamic_cast<RootTask*>(host_.GetFirstChild()); }

  Sound::DuckingSettings ducking_;
  TMapTest::SampleMapData data_;
  TaskTest::HostTask host_;
  RootTask* map_ = nullptr;
};

TEST_F(MapEndTest, TheNeighboursEndInTheirOrderAndAFailingOneDoesNotStopTheEnd) {
  const std::vector<std::string> order = {"script sounds", "battle shutdown", "event script lists",
                                          "script sounds", "map windows' lists"};
  for (const std::string failing :
       {"", "script sounds", "battle shutdown", "event script lists", "map windows' lists"}) {
    SCOPED_TRACE("failing: " + failing);
    EndJournal journal;
    journal.failing = failing;
    MapEndServices::Install(&journal);
    ScriptSoundList* sounds = map_->GetScriptSoundList();
    ASSERT_NE(sounds, nullptr);
    ScriptSound::Voice* voice = sounds->PlayVoiceFromPath(kVoice);
    ASSERT_NE(voice, nullptr);
    const int channel = voice->GetChannel();
    ASSERT_GE(channel, 0);
    TroopsInformation::AllUnitsList().push_back(TroopsInformation::Entry{1, 1, nullptr});
    // A battle the map left half handed over.
    Btl::SetLaunchMode(Btl::kLaunchFromMap);
    Btl::SetHandOverState(Btl::kHandOverReleased);

    native::testing::LogCapture log;
    map_->EndScene(RootTask::kExitGameOverTitle);
    Frame(0);
    ASSERT_EQ(Map(), nullptr) << "the map ended";
    EXPECT_EQ(GetRoot(), nullptr);
    EXPECT_NE(dynamic_cast<const GameFlow::PlaceholderScene*>(host_.GetFirstChild()), nullptr)
        << "the scene switch went on";
    EXPECT_EQ(journal.steps, order);

    const std::string text = log.Text();
    if (failing.empty()) {
      EXPECT_EQ(text.find("[TMap::RootTask] end:"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("[TMap::RootTask] end: " + failing + " failed: refused\n"),
                std::string::npos)
          << text;
    }
    const bool battleShut = failing != "battle shutdown";
    EXPECT_EQ(Btl::GetLaunchMode(), battleShut ? Btl::kLaunchNone : Btl::kLaunchFromMap);
    EXPECT_EQ(Btl::GetHandOverState(), battleShut ? Btl::kHandOverIdle : Btl::kHandOverReleased);
    EXPECT_EQ(TroopsInformation::AllUnitsList().empty(), failing != "map windows' lists");
    // The list goes with the map, and its voices stop with it.
    EXPECT_TRUE(SettleChannel(channel));

    MapEndServices::Install(nullptr);
    Btl::Shutdown();
    TroopsInformation::ClearAllUnitsList();
    ASSERT_NO_FATAL_FAILURE(WalkToMap());
  }
}

TEST_F(MapEndTest, TheMapDropsEndedSoundsEachFrameAndARetryStopsTheRest) {
  ScriptSoundList* sounds = map_->GetScriptSoundList();
  ASSERT_NE(sounds, nullptr);
  ScriptSound::Voice* ended = sounds->PlayVoiceFromPath(kVoice);
  ScriptSound::Voice* held = sounds->PlayVoiceFromPath(kVoice);
  ASSERT_NE(ended, nullptr);
  ASSERT_NE(held, nullptr);
  const uint64_t endedSerial = ended->GetSerial();
  ended->Stop(0.0f);
  ASSERT_TRUE(SettleChannel(ended->GetChannel()));
  Frame(0);
  EXPECT_EQ(sounds->FindVoice(endedSerial), nullptr) << "the frame drops an ended voice";
  EXPECT_EQ(sounds->FindVoice(held->GetSerial()), held) << "and keeps one that waits to be resumed";

  const int channel = held->GetChannel();
  map_->RestartStage();
  Frame(0);
  ASSERT_EQ(Map(), map_) << "a retry keeps the scene";
  EXPECT_EQ(map_->GetScriptSoundList(), sounds) << "and the list";
  EXPECT_EQ(sounds->GetVoiceCount(), 0u) << "whose sounds stop with the map's tasks";
  EXPECT_TRUE(SettleChannel(channel));
}

// A player's unit that changed its machine on the map (a form change
// remembers the spec it had) leaves with the campaign's machine, and a
// carrier platform of the player lets go of its rider: after a retry and
// after the end of the map.
TEST_F(MapEndTest, ThePlayersUnitsLeaveTheMapWithTheirOwnMachinesAndNoRider) {
  // The machines' specs, as the game holds them from its start.
  ASSERT_TRUE(Database::loadResidentData());
  const Database::SpecId vanguard = Database::ParseSpecId(kVanguard);
  const Database::SpecId sentinel = Database::ParseSpecId(kSentinel);
  ASSERT_TRUE(Database::FindMachineSpec(vanguard));
  ASSERT_TRUE(Database::FindMachineSpec(sentinel));
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry" : "end");
    // The stage holds the map's units once it has loaded.
    for (int i = 0; i < 2000 && map_->GetCurrentMap() == nullptr; ++i) {
      Frame(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Military::Member* changed = NewPlayerMember(kVanguard);
    Military::Member* unknownBase = NewPlayerMember(kVanguard);
    Military::Member* platform = NewPlayerMember(kSkyrider);
    Military::Member* rider = NewPlayerMember(kVanguard);
    ASSERT_TRUE(changed && unknownBase && platform && rider);
    ASSERT_TRUE(platform->isSfs());
    std::vector<Unit*> units;
    for (Military::Member* member : {changed, unknownBase, platform, rider}) {
      units.push_back(new Unit(member));
      ASSERT_TRUE(RegisterMapUnit(units.back()));
    }
    // Transformed on the map: the machine is a Sentinel now.
    changed->getMachine()->setSpec(Database::FindMachineSpec(sentinel), false);
    units[0]->baseSpec = vanguard;
    // A remembered spec the database does not know keeps the machine.
    unknownBase->getMachine()->setSpec(Database::FindMachineSpec(sentinel), false);
    units[1]->baseSpec = Database::ParseSpecId("G9999U99900");
    platform->setRider(rider);
    ASSERT_EQ(rider->mount.get(), platform);
    if (retry) {
      map_->RestartStage();
      Frame(0);
      ASSERT_EQ(Map(), map_);
    } else {
      map_->EndScene(RootTask::kExitStageClear);
      Frame(0);
      ASSERT_EQ(Map(), nullptr);
    }
    EXPECT_EQ(changed->getMachine()->getSpecId(), vanguard);
    EXPECT_EQ(unknownBase->getMachine()->getSpecId(), sentinel);
    EXPECT_EQ(platform->rider.get(), nullptr);
    EXPECT_EQ(rider->mount.get(), nullptr);
    EXPECT_EQ(changed->unit, nullptr) << "the units went with the map";
    for (Military::Member* member : {changed, unknownBase, platform, rider}) {
      EXPECT_NE(member->getMachine(), nullptr) << "the player's records stay";
    }
    if (!retry) break;
  }
  Database::ReleaseResidentData();
}

// The battle tables every battle of the map reads load beside the map's
// start-up, which waits for them, and go when the map ends.
TEST_F(MapEndTest, TheBattleTablesLoadWithTheMapAndGoWithIt) {
  // The tables are read on the file layer's thread while the map runs.
  for (int i = 0; i < 2000 && Btl::GetResidentStep() != Btl::kResidentDone; ++i) {
    Frame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(Btl::GetResidentStep(), Btl::kResidentDone);
  EXPECT_TRUE(Btl::AreBattleTablesLoaded());
  EXPECT_GT(Btl::GetAnimationTable().Count(), 0u) << "read from the sample's files";
  EXPECT_FALSE(Btl::InitializeResidentData()) << "done stays done";
  Btl::ResetResidentInit();
  EXPECT_EQ(Btl::GetResidentStep(), Btl::kResidentDone) << "a start-up again keeps them";

  map_->EndScene(RootTask::kExitGameOverTitle);
  Frame(0);
  ASSERT_EQ(Map(), nullptr);
  EXPECT_FALSE(Btl::AreBattleTablesLoaded());
  EXPECT_EQ(Btl::GetAnimationTable().Count(), 0u);
  EXPECT_EQ(Btl::GetResidentStep(), Btl::kResidentRequest);
}

// The start-up lists the stage's units army by army (guests, friends,
// enemies; each group's warship heading its lines, groups of equal leads
// in the order they appear), for the cursor's jumps from unit to unit,
// which skip what is not on the map and units aboard, and wrap.
TEST_F(MapEndTest, TheStartUpListsTheStagesUnitsArmyByArmyForTheCursorsJumps) {
  // The stage builds its units from the master data the game holds.
  ASSERT_TRUE(Database::loadResidentData());
  map_->RestartStage();
  TroopsInformation::ClearAllUnitsList();
  for (int i = 0; i < 2000 && TroopsInformation::AllUnitsList().empty(); ++i) {
    Frame(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::vector<TroopsInformation::Entry>& list = TroopsInformation::AllUnitsList();
  // Each of the two maps has a guest (a warship and its team member), a
  // friendly and an enemy group; the enemy warship's slot unit has not
  // come out yet (no label, no map), nor has the second map's enemy group
  // (off the map in the first stage's opening battle).
  const std::vector<std::pair<std::string, uint8_t>> expected = {
      {"GuestWS", 1},  {"GuestMS", 0},     {"GuestWS", 1},  {"GuestMS", 0},
      {"FriendWS", 1}, {"FriendMS", 0},    {"FriendWS", 1}, {"FriendMS", 0},
      {"EnemyWS", 1},  {"EnemyMaster", 0}, {"EnemyMS", 0},  {"", 0},
      {"EnemyWS", 1},  {"EnemyMaster", 0}, {"EnemyMS", 0},  {"", 0}};
  std::vector<std::pair<std::string, uint8_t>> lines;
  for (const TroopsInformation::Entry& entry : list) {
    ASSERT_NE(entry.unit, nullptr);
    EXPECT_EQ(entry.groupNumber, 0);
    lines.emplace_back(entry.unit->settings.label, entry.head);
  }
  ASSERT_EQ(lines, expected);
  EXPECT_NE(list[0].unit->map, list[2].unit->map) << "the first map's groups first";

  const auto next = [](const Unit* from, bool forward) {
    return TroopsInformation::FindNextUnit(from, forward);
  };
  EXPECT_EQ(next(nullptr, true), list[0].unit);
  EXPECT_EQ(next(nullptr, false), list[10].unit) << "backwards from the end, past those not out";
  EXPECT_EQ(next(list[10].unit, true), list[0].unit) << "wraps past those not out";
  EXPECT_EQ(next(list[0].unit, false), list[10].unit);
  // A unit aboard its warship is listed but never jumped to.
  Unit* friendUnit = list[5].unit;
  friendUnit->state |= Unit::kStateAboard;
  EXPECT_TRUE(TroopsInformation::IsListable(friendUnit));
  EXPECT_EQ(next(list[4].unit, true), list[6].unit);
  friendUnit->state &= ~Unit::kStateAboard;
  EXPECT_EQ(next(list[4].unit, true), list[5].unit);
  // The map goes before the master data its units read.
  map_->EndScene(RootTask::kExitGameOverTitle);
  Frame(0);
  ASSERT_EQ(Map(), nullptr);
  EXPECT_TRUE(TroopsInformation::AllUnitsList().empty());
  Database::ReleaseResidentData();
}

}  // namespace
}  // namespace TMap
