#include "common/source/module/tmap/backlog/mapbacklog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/database/specid.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/hosttask.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "tools/layoutsample/samplelayouts.h"

namespace {

using CommonLayout::Backlog;

constexpr int32_t kLine = 10;  // one line with a voice

using Host = TaskTest::HostTask;

class MapBacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    host_.KillAllChildren();
    Backlog::SetVoiceFunctions(nullptr, nullptr);
    Backlog::ClearHeldEntries();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
  }
  void Frame(uint32_t triggered = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = buttons.held = buttons.repeat = triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = 0.05f;
    host_.Update(param);
    host_.Draw();
  }

  ScriptTest::DataFolder folder_;
  Host host_;
  std::vector<std::string> played_;
  std::vector<int> stopped_;
};

TEST_F(MapBacklogTest, EachLoggingCallStoresItsKindOfEntry) {
  TMap::Backlog log;
  const Database::SpecId speaker = Database::MakeSpecId("G1300C00100");
  log.AddTalk(&speaker, 3, 0, kLine);
  log.AddMovie(4, 8);
  log.AddTelop(400, nullptr, 1, kLine, 2);
  log.AddOwnCharacterTalk(7, 5, 2, kLine);
  log.AddSceneMark();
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
      if (i % 3 == 2) log.AddOwnCharacterTalk(static_cast<uint16_t>(i), 0, 2, kLine);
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

TEST_F(MapBacklogTest, TheTaskShowsItsLogOverTheFramesInputAndStopsItsVoiceWhenItEnds) {
  const std::string package = LayoutSample::BuildBacklogPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), Backlog::kPackageName);
  std::vector<std::pair<int32_t, int32_t>> movies;
  auto* log = new TMap::Backlog([&](int32_t a, int32_t b) { movies.emplace_back(a, b); });
  log->AddMovie(4, 8);
  log->AddTalk(nullptr, 0, 0, kLine);
  ASSERT_TRUE(host_.AddChild(TaskCreateInfo(log, TMap::Backlog::kTaskName), 0));
  for (int i = 0; i < 20 && log->GetLog().GetState() != Backlog::kClosed; ++i) Frame();
  ASSERT_EQ(log->GetLog().GetState(), Backlog::kClosed);
  EXPECT_FALSE(log->IsShowing());

  log->Show();
  for (int i = 0; i < 10 && log->GetLog().GetState() != Backlog::kOpen; ++i) Frame();
  ASSERT_EQ(log->GetLog().GetState(), Backlog::kOpen);
  EXPECT_TRUE(log->IsShowing());
  Frame(Input::kConfirm);  // the newest speech is selected: its voice plays
  EXPECT_EQ(played_, (std::vector<std::string>{"data/sound/voice/EVT/v0010.hqa"}));
  Frame(Input::kUp);
  Frame(Input::kConfirm);
  EXPECT_EQ(movies, (std::vector<std::pair<int32_t, int32_t>>{{4, 8}}));
  EXPECT_EQ(stopped_, (std::vector<int>{30})) << "a movie stops the replayed voice";

  Frame(Input::kCancel);
  for (int i = 0; i < 10 && log->IsShowing(); ++i) Frame();
  EXPECT_FALSE(log->IsShowing());

  log->Show();
  for (int i = 0; i < 10 && log->GetLog().GetState() != Backlog::kOpen; ++i) Frame();
  Frame(Input::kDown);
  Frame(Input::kConfirm);
  ASSERT_EQ(played_.size(), 2u);
  host_.RemoveChild(log);
  EXPECT_EQ(stopped_, (std::vector<int>{30, 30})) << "ending the task stops the voice";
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
