#include "common/source/module/tmap/backlog/mapbacklog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using CommonLayout::Backlog;

constexpr int32_t kLine = 10;  // one line with a voice

class MapBacklogTest : public TMapTest::TaskRegistryFixture {
 protected:
  void SetUp() override {
    TaskRegistryFixture::SetUp();
    const std::string lang = "data/language/japanese/";
    folder_.Write(lang + "TMapStringTable.tbl", LanguageTest::BuildTable({{kLine, "hello"}}));
    folder_.Write(lang + "VoiceTable.tbl", LanguageTest::BuildTable({{kLine, "v0010"}}));
    for (const char* name : {"TMapStringTable", "VoiceTable"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    Backlog::ClearHeldEntries();
    Backlog::SetVoiceFunctions(
        [this](const std::string& path) {
          played_.push_back(path);
          return 30;
        },
        [this](int channel) { stopped_.push_back(channel); });
  }
  void TearDown() override {
    TaskRegistryFixture::TearDown();
    Backlog::SetVoiceFunctions(nullptr, nullptr);
    Backlog::ClearHeldEntries();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
  }
  ScriptTest::DataFolder folder_;
  std::vector<std::string> played_;
  std::vector<int> stopped_;
};

TEST_F(MapBacklogTest, EachLoggingCallStoresItsKindOfEntry) {
  TMap::Backlog log;
  const Database::SpecId speaker = Database::MakeSpecId("G1300C00100");
  log.AddTalk(&speaker, 3, 0, kLine);
  log.AddMovie(4, 8);
  log.AddCaption(400, nullptr, 1, kLine, 2);
  log.AddScout(7, 5, 2, kLine);
  log.AddSceneMark();
  const int32_t savedSize = log.GetSaveSize();
  log.AddQuest(7, 1);
  EXPECT_EQ(log.GetSaveSize(), savedSize) << "a quest stores nothing";
  const std::vector<Backlog::Entry>& entries = log.GetLog().GetEntries();
  ASSERT_EQ(entries.size(), 4u) << "a scene mark stores no entry";
  struct Expected {
    uint8_t kind, colour;
    uint16_t speakerIndex;
    Database::SpecId speaker;
    int32_t extra, table, messageId;
  };
  const Expected expected[] = {
      {Backlog::kTalk, 3, 25, speaker, -1, 0, kLine},
      {Backlog::kMovie, 6, 25, {}, -1, 4, 8},
      {Backlog::kTelop, 2, 25, {}, 400, 1, kLine},
      {Backlog::kOwnCharacterTalk, 5, 7, {}, -1, 2, kLine},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const Backlog::Entry& e = entries[i];
    EXPECT_EQ(e.kind, expected[i].kind);
    EXPECT_EQ(e.colour, expected[i].colour);
    EXPECT_EQ(e.speakerIndex, expected[i].speakerIndex);
    EXPECT_EQ(e.speaker, expected[i].speaker);
    EXPECT_EQ(e.extra, expected[i].extra);
    EXPECT_EQ(e.table, expected[i].table);
    EXPECT_EQ(e.messageId, expected[i].messageId);
  }
  // The new log starts with a mark at its first record; the logged mark
  // follows the records logged before it.
  EXPECT_EQ(log.GetLog().GetSceneMarks(),
            (std::vector<int32_t>{0, static_cast<int32_t>(log.GetLog().GetRecords().size())}));
}

// The save size is what the stored form takes, and a log read back from
// those bytes holds the same entries.
TEST_F(MapBacklogTest, TheSaveSizeIsTheStoredFormsLengthAndTheFormReadsBack) {
  const Database::SpecId speaker = Database::MakeSpecId("G1300C00100");
  for (const int count : {0, 1, 10}) {
    SCOPED_TRACE(count);
    TMap::Backlog log;
    for (int i = 0; i < count; ++i) {
      if (i % 3 == 0) log.AddTalk(&speaker, static_cast<uint8_t>(i), 0, kLine);
      if (i % 3 == 1) log.AddMovie(i, 8);
      if (i % 3 == 2) log.AddScout(static_cast<uint16_t>(i), 0, 2, kLine);
    }
    log.AddSceneMark();  // a mark stores nothing
    ASSERT_EQ(log.GetLog().GetEntries().size(), static_cast<size_t>(count));
    EXPECT_EQ(log.GetSaveSize(), 12 + 32 * count);

    std::vector<uint8_t> image(static_cast<size_t>(log.GetSaveSize()) + 8, 0xEE);
    SaveLoad::SaveStream out;
    out.Begin(image.data(), SaveLoad::kSaveTypeMap);
    out.SetReadableLength(image.size());
    out.SetReading(false);
    ASSERT_TRUE(log.WriteState(out));
    EXPECT_EQ(out.GetUsed(), static_cast<size_t>(log.GetSaveSize()));
    EXPECT_EQ(image.back(), 0xEE) << "nothing written past the size";

    TMap::Backlog back;
    SaveLoad::SaveStream in;
    in.Begin(image.data(), SaveLoad::kSaveTypeMap);
    in.SetReadableLength(static_cast<size_t>(log.GetSaveSize()));
    in.SetReading(true);
    ASSERT_TRUE(back.LoadState(in));
    EXPECT_EQ(in.GetUsed(), static_cast<size_t>(log.GetSaveSize()));
    EXPECT_EQ(back.GetLog().GetEntries(), log.GetLog().GetEntries());
    EXPECT_EQ(back.GetSaveSize(), log.GetSaveSize());
  }
}

// A map's log continues the lines a stage talk handed on; what a cleared
// stage's map handed on for its closing talk is not the next map's. Either
// way the held lines are gone afterwards.
TEST_F(MapBacklogTest, AMapContinuesAStageTalksLinesButNotAClearedMapsLines) {
  const Database::SpecId speaker = Database::MakeSpecId("G1300C00100");
  const auto stageTalk = [](int32_t table) {
    Backlog talk(Backlog::kPriority, true);
    talk.AddEntry(Backlog::kMovie, Backlog::Line{.movieFirst = 4, .movieSecond = 8});
    talk.AddEntry(Backlog::kTalk, Backlog::Line{.table = table, .messageId = kLine});
    talk.StashEntries();
  };
  struct Case {
    const char* name;
    bool clearedMap;  // a map was cleared first
    bool talkAfter;   // then a stage talk handed its lines on
    bool continued;
  };
  const Case cases[] = {
      {"opening talk", false, true, true},
      {"cleared map", true, false, false},
      {"cleared map, then a talk", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.clearedMap) {
      TMap::Backlog cleared;
      cleared.AddTalk(&speaker, 2, 0, kLine);
      cleared.CarryOver();
      EXPECT_EQ(Backlog::GetHeldEntries(), cleared.GetLog().GetEntries());
    }
    if (c.talkAfter) stageTalk(3);
    const std::vector<Backlog::Entry> held = Backlog::GetHeldEntries();
    ASSERT_FALSE(held.empty());
    TMap::Backlog map;
    EXPECT_EQ(map.GetLog().GetEntries(), c.continued ? held : std::vector<Backlog::Entry>{});
    EXPECT_TRUE(Backlog::GetHeldEntries().empty());
  }
}

// A map task that notes the input it was given.
class LogInputProbe final : public TMap::Task {
 public:
  explicit LogInputProbe(uint16_t type) : Task(type, true) {}
  void Update(const TMap::TaskParam& param) override {
    ++updates;
    pressed |= param.buttons->triggered;
  }
  int updates = 0;
  uint32_t pressed = 0;
};

// The log as the map runs it: task 141 among the map's tasks, standing
// aside (suspended, no input) until it is opened; open, it has the input
// and the stage script runner (type 34) waits; closed, the runner goes on
// and the map has the input again.
TEST_F(MapBacklogTest, TheMapsLogTaskOpensOverTheMapAndPausesTheRunnerUntilItCloses) {
  const std::string package = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), Backlog::kPackageName);
  TMap::TaskRegistry& registry = registry_;
  EXPECT_FALSE(TMap::Backlog::Open()) << "no log yet";
  auto* map = new LogInputProbe(TMap::TaskType::kNone);
  auto* runner = new LogInputProbe(TMap::TaskType::kEventScriptExecuter);
  runner->SetInputEnabled(false);
  registry.AddTask(runner, 500);
  registry.AddTask(map, 100);
  auto* log = new TMap::Backlog;
  log->AddMovie(4, 8);
  log->AddTalk(nullptr, 0, 0, kLine);
  registry.AddTask(log, TMap::Task::kPriorityLast);
  EXPECT_EQ(TMap::Backlog::Find(), log);
  const auto frame = [&](uint32_t triggered) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kLayoutFrameSeconds);
    RunRegistryFrame(kLayoutFrameSeconds, triggered);
    registry.DrawTasks(0);
  };
  EXPECT_FALSE(log->PollLayout()) << "not started";
  frame(0);
  ASSERT_EQ(log->GetState(), TMap::Task::kSuspended) << "after its first frame it stands aside";
  for (int i = 0; i < 40 && !log->PollLayout(); ++i) frame(0);
  EXPECT_EQ(log->GetLog().GetState(), Backlog::kClosed) << "built";
  EXPECT_EQ(log->GetPriority(), TMap::Backlog::kClosedPriority);
  EXPECT_FALSE(log->IsInputEnabled());
  frame(Input::kDown);
  EXPECT_EQ(map->pressed, Input::kDown) << "the map has the input";

  ASSERT_TRUE(TMap::Backlog::Open());
  EXPECT_FALSE(TMap::Backlog::Open()) << "open already";
  EXPECT_EQ(runner->GetState(), TMap::Task::kSuspended) << "the event waits";
  EXPECT_EQ(log->GetPriority(), TMap::Backlog::kOpenPriority);
  for (int i = 0; i < 40 && log->GetLog().GetState() != Backlog::kOpen; ++i) frame(0);
  ASSERT_EQ(log->GetLog().GetState(), Backlog::kOpen);
  EXPECT_TRUE(log->HasFocus());
  const int runnerUpdates = runner->updates;
  map->pressed = 0;
  frame(Input::kConfirm);  // the newest speech is selected: its voice plays
  EXPECT_EQ(played_, (std::vector<std::string>{"data/sound/voice/EVT/v0010.hqa"}));
  EXPECT_EQ(map->pressed, 0u) << "the log has the input, the map none";
  EXPECT_EQ(runner->updates, runnerUpdates);

  frame(Input::kCancel);
  for (int i = 0; i < 40 && log->IsShowing(); ++i) frame(0);
  EXPECT_FALSE(log->IsShowing());
  EXPECT_EQ(log->GetState(), TMap::Task::kSuspended);
  EXPECT_EQ(log->GetPriority(), TMap::Backlog::kClosedPriority);
  frame(Input::kDown);
  EXPECT_GT(runner->updates, runnerUpdates) << "the event goes on";
  EXPECT_EQ(map->pressed, Input::kDown) << "the map has the input again";

  // A runner that someone else suspended stays theirs to resume.
  runner->Suspend();
  ASSERT_TRUE(TMap::Backlog::Open());
  for (int i = 0; i < 40 && log->GetLog().GetState() != Backlog::kOpen; ++i) frame(0);
  frame(Input::kCancel);
  for (int i = 0; i < 40 && log->IsShowing(); ++i) frame(0);
  ASSERT_FALSE(log->IsShowing());
  EXPECT_EQ(runner->GetState(), TMap::Task::kSuspended);

  // The voice the log replays stops when the map's tasks go.
  ASSERT_TRUE(TMap::Backlog::Open());
  for (int i = 0; i < 40 && log->GetLog().GetState() != Backlog::kOpen; ++i) frame(0);
  frame(Input::kConfirm);
  ASSERT_EQ(played_.size(), 2u);
  stopped_.clear();
  registry.DestroyTasks();
  EXPECT_EQ(stopped_, (std::vector<int>{30})) << "ending the task stops the voice";
}

// The log's quest list callback opens the installed window for the quest
// in front of the log, one at a time, and hears when it ends; without the
// window's factory nothing opens.
TEST_F(MapBacklogTest, TheQuestListOpensInFrontOfTheLogOneAtATime) {
  auto* log = new TMap::Backlog;
  registry_.AddTask(log, TMap::Task::kPriorityLast);
  log->OpenQuestList(5);
  EXPECT_EQ(registry_.FindTask(TMap::Backlog::kQuestListType), nullptr) << "no factory";
  std::vector<int32_t> asked;
  LogInputProbe* window = nullptr;
  TMap::Backlog::SetQuestListFactory([&](int32_t quest) -> TMap::Task* {
    asked.push_back(quest);
    return window = new LogInputProbe(TMap::Backlog::kQuestListType);
  });
  log->OpenQuestList(5);
  log->OpenQuestList(6);
  TMap::Backlog::SetQuestListFactory(nullptr);
  EXPECT_EQ(asked, (std::vector<int32_t>{5})) << "one window at a time";
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(registry_.FindTask(TMap::Backlog::kQuestListType), window);
  EXPECT_EQ(window->GetEventListener(), log);
  EXPECT_LT(window->GetPriority(), TMap::Backlog::kOpenPriority);
  EXPECT_NE(log->GetLogFlags() & TMap::Backlog::kFlagChildRunning, 0);
  window->End();
  RunRegistryFrame(kLayoutFrameSeconds, 0);
  EXPECT_EQ(registry_.FindTask(TMap::Backlog::kQuestListType), nullptr);
  EXPECT_EQ(log->GetLogFlags() & TMap::Backlog::kFlagChildRunning, 0) << "the window ended";
}

// Without its layout the log never opens, so opening it pauses nothing.
TEST_F(MapBacklogTest, ALogWithoutItsLayoutNeverOpensAndTheEventGoesOn) {
  LayoutAnime::GetGlobalManager().RemoveLayout(Backlog::kPackageName, true);
  auto* runner = new LogInputProbe(TMap::TaskType::kEventScriptExecuter);
  registry_.AddTask(runner, 500);
  registry_.AddTask(new TMap::Backlog, TMap::Task::kPriorityLast);
  for (int i = 0; i < 5; ++i) LayoutFrame();
  EXPECT_FALSE(TMap::Backlog::Open());
  EXPECT_FALSE(TMap::Backlog::Find()->IsShowing());
  EXPECT_EQ(runner->GetState(), TMap::Task::kRunning);
}

// A stored entry count beyond what the stream holds is refused with one
// line; the log keeps its entries.
TEST_F(MapBacklogTest, AStoredCountBeyondTheBytesIsRefusedAndTheEntriesStay) {
  TMap::Backlog log;
  log.AddTalk(nullptr, 0, 0, kLine);
  std::vector<uint8_t> image(static_cast<size_t>(log.GetSaveSize()), 0);
  SaveLoad::SaveStream out;
  out.Begin(image.data(), SaveLoad::kSaveTypeMap);
  out.SetReadableLength(image.size());
  out.SetReading(false);
  ASSERT_TRUE(log.WriteState(out));
  for (int i = 0; i < 4; ++i) image[8 + i] = 0x7F;  // the count follows top and selection
  TMap::Backlog back;
  back.AddMovie(1, 2);
  const std::vector<Backlog::Entry> before = back.GetLog().GetEntries();
  native::testing::LogCapture logged;
  SaveLoad::SaveStream in;
  in.Begin(image.data(), SaveLoad::kSaveTypeMap);
  in.SetReadableLength(image.size());
  in.SetReading(true);
  EXPECT_FALSE(back.LoadState(in));
  EXPECT_TRUE(logged.Contains("[Backlog] 保存データの件数が不正です。(2139062143)\n"))
      << logged.Text();
  EXPECT_EQ(back.GetLog().GetEntries(), before);
}

TEST_F(MapBacklogTest, WithoutInstalledFunctionsASpeechReplaysOnTheVoicePlayer) {
  Backlog::SetVoiceFunctions(nullptr, nullptr);
  folder_.Write("data/sound/voice/EVT/v0010.hqa", "HQA-voice");
  TMap::Backlog log;
  log.AddTalk(nullptr, 0, 0, kLine);
  log.GetLog().Activate();
  const int channel = log.GetLog().GetVoiceChannel();
  ASSERT_GE(channel, 0);
  EXPECT_EQ(Sound::Owners()[channel].kind, Sound::ChannelKind::kVoice);
  EXPECT_STREQ(Sound::Channels()[channel].path, "data/sound/voice/EVT/v0010.hqa");
  log.StopVoice();
  EXPECT_TRUE(Sound::Channels()[channel].IsStopping());
  EXPECT_EQ(log.GetLog().GetVoiceChannel(), -1);
  Sound::Finalize();
}

}  // namespace
