#include "common/source/module/commonlayout/backlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Line = Backlog::Line;

// Message ids of the fixture's talk table.
enum : int32_t {
  kTwoLines = 10,    // two lines, with a voice
  kOneLine = 11,     // one line, no voice field
  kIconLine = 12,    // an icon escape and an end mark
  kEmptyText = 13,   // empty text
  kStyledLine = 14,  // a coloured word and an icon
  kScoutLine = 20,   // scout message table
  kStageLine = 30,   // stage talk table
  kTelopName = 400,  // name of a telop without speaker
};

// The talk, scout, stage talk and voice tables, and the message table, of
// a small stage, read through the real file layer.
class BacklogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using LanguageTest::BuildTable;
    const std::string lang = "data/language/japanese/";
    folder_.Write(lang + "TMapStringTable.tbl",
                  BuildTable({{kTwoLines, "first line\nsecond line"},
                              {kOneLine, "only line"},
                              {kIconLine, "press $i000 now$e\n\nthen $i001"},
                              {kEmptyText, ""},
                              {kStyledLine, "$cFFD040Warning$d: hold $i000"}}));
    folder_.Write(lang + "VoiceTable.tbl",
                  BuildTable({{kTwoLines, "v0010,x"}, {kOneLine, ",nothing"}, {kIconLine, "v12"}}));
    folder_.Write(lang + "ScoutMessageTable.tbl", BuildTable({{kScoutLine, "scout report"}}));
    folder_.Write(lang + "StageCommentStringTable.tbl", BuildTable({{kStageLine, "talk"}}));
    folder_.Write(lang + "StageCommentVoiceTable.tbl", BuildTable({{kStageLine, "sc30"}}));
    folder_.Write(lang + "messagestring.tbl", BuildTable({{kTelopName, "Narrator"}}));
    LayoutSample::PutBuiltSamplePackage(folder_, LayoutSample::kCommonPackagePath,
                                        LayoutSample::BuildCommonPackage);
    for (const char* name : {"TMapStringTable", "VoiceTable", "ScoutMessageTable",
                             "StageCommentStringTable", "StageCommentVoiceTable", "messagestring"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    Backlog::ClearHeldEntries();
    Backlog::SetVoiceFunctions(
        [this](const std::string& path) {
          played_.push_back(path);
          return 24 + static_cast<int>(played_.size());
        },
        [this](int channel) { stopped_.push_back(channel); });
  }
  void TearDown() override {
    Backlog::SetVoiceFunctions(nullptr, nullptr);
    Backlog::ClearHeldEntries();
    TMap::GetScriptStringHooks().scriptVariable = nullptr;
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    Language::ReleaseAllTables();
  }

  static void Talk(Backlog& log, int32_t id, int32_t table = 0) {
    log.AddEntry(Backlog::kTalk, Line{.colour = 0, .table = table, .messageId = id});
  }
  static std::vector<uint8_t> Bytes(const Backlog& log) {
    SaveLoad::SaveStream stream;
    stream.Create(SaveLoad::kSaveTypeMap);
    EXPECT_TRUE(log.Write(stream));
    EXPECT_EQ(stream.GetUsed(), log.SavedSize());
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetUsed());
  }
  static bool LoadBytes(Backlog& log, std::vector<uint8_t> bytes) {
    bytes.resize(SaveLoad::kMainDataCapacity);
    SaveLoad::SaveStream stream;
    stream.Begin(bytes.data(), SaveLoad::kSaveTypeMap);
    stream.SetReading(true);
    return log.Load(stream);
  }
  // Opens the log on the common package and updates it until it takes input.
  static void Open(Backlog& log) {
    const Input::ButtonState none{};
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    for (int i = 0; i < 20 && log.GetState() == Backlog::kLoading; ++i) {
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
      log.Update(0.0f, none, mouse);
    }
    ASSERT_EQ(log.GetState(), Backlog::kClosed);
    log.Show();
    for (int i = 0; i < 20 && log.GetState() != Backlog::kOpen; ++i) log.Update(0.05f, none, mouse);
    ASSERT_EQ(log.GetState(), Backlog::kOpen);
  }
  static bool Press(Backlog& log, uint32_t triggered, uint32_t repeat, uint32_t held = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    buttons.repeat = repeat;
    buttons.held = held | triggered;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    return log.Update(0.05f, buttons, mouse);
  }

  ScriptTest::DataFolder folder_;
  std::vector<std::string> played_;
  std::vector<int> stopped_;
};

TEST_F(BacklogTest, LoggedEventsBecomeHeadersTextLinesAndMovieMarkers) {
  Backlog log(Backlog::kPriority, false);
  Talk(log, kTwoLines);
  log.AddEntry(Backlog::kTelop,
               Line{.colour = 6, .table = 2, .messageId = kScoutLine, .extra = kTelopName});
  log.AddEntry(Backlog::kMovie, Line{.movieFirst = 5, .movieSecond = 9});
  log.AddEntry(3, Line{.messageId = kOneLine});  // not a kind that is logged
  using R = Backlog::Record;
  const std::vector<R> expected = {
      {R{.type = 0,
         .colour = 0,
         .flags = 6,
         .entry = 0,
         .value = kTwoLines,
         .text = "",
         .icons = {}}},
      {R{.type = 1,
         .colour = 0,
         .flags = 0,
         .entry = 0,
         .value = kTwoLines,
         .text = "first line",
         .icons = {}}},
      {R{.type = 1,
         .colour = 0,
         .flags = 0,
         .entry = 0,
         .value = kTwoLines,
         .text = "second line",
         .icons = {}}},
      // A scout message never has a voice; the telop's name comes from
      // the message table.
      {R{.type = 0,
         .colour = 6,
         .flags = 4,
         .entry = 1,
         .value = kScoutLine,
         .text = "Narrator",
         .icons = {}}},
      {R{.type = 1,
         .colour = 6,
         .flags = 0,
         .entry = 1,
         .value = kScoutLine,
         .text = "scout report",
         .icons = {}}},
      {R{.type = 2, .colour = 6, .flags = 5, .entry = 2, .value = 5, .text = "", .icons = {}}},
  };
  EXPECT_EQ(log.GetRecords(), expected);
  ASSERT_EQ(log.GetEntries().size(), 3u);
  EXPECT_EQ(log.GetEntries()[2].table, 5);
  EXPECT_EQ(log.GetEntries()[2].messageId, 9);
  EXPECT_EQ(log.GetSelected(), 5) << "the newest head record is selected";
  EXPECT_EQ(log.SavedSize(), 12u + 3 * 32u);
}

TEST_F(BacklogTest, MissingTablesAndTextsAreReportedAndLeaveTheLineWithoutTextOrVoice) {
  struct Case {
    int32_t table;
    int32_t id;
    const char* message;
  };
  const Case cases[] = {
      {0, kEmptyText, "[Backlog] 不正なID (13) が指定されました。"},
      {0, 999, "[Backlog] 不正なID (999) が指定されました。"},
      {7, kOneLine, "[Backlog] セリフ用文字列テーブルが見つかりません。"},
      {7, kOneLine, "[Backlog] 音声用文字列テーブルが見つかりません。"},
      {1, kOneLine, "[Backlog] セリフ用文字列テーブルが見つかりません。"},  // not loaded
      {4, kOneLine, "[Backlog] 音声用文字列テーブルが見つかりません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    native::testing::LogCapture capture;
    Backlog log(Backlog::kPriority, false);
    Talk(log, c.id, c.table);
    EXPECT_NE(capture.Text().find(c.message), std::string::npos) << capture.Text();
    ASSERT_EQ(log.GetRecords().size(), 1u) << "only the header";
    EXPECT_EQ(log.GetRecords()[0].flags, Backlog::kFlagHead);
    Talk(log, kOneLine);
    EXPECT_EQ(log.GetRecords().size(), 3u) << "the log stays usable";
  }
}

TEST(BacklogColourTest, SpeakerNamesTakeTheMapsArmyColoursWithTheGuestInThePlayersColour) {
  ScriptTest::DataFolder folder;
  folder.Write(TMap::kMapConstantPath, R"(
    GridSize = 64
    ArmyColor = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {51, 51, 51}, {0, 0, 0}, {0, 255, 255}}
  )");
  ASSERT_TRUE(LoadMapConstants());
  struct Case {
    uint8_t colour;
    float rgba[4];
  };
  const Case cases[] = {
      {0, {1, 0, 0, 1}}, {1, {1, 0, 0, 1}}, {2, {0, 0, 1, 1}}, {3, {0.2f, 0.2f, 0.2f, 1}},
      {4, {0, 0, 0, 1}}, {5, {0, 1, 1, 1}}, {6, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    float rgba[4] = {};
    Backlog::NameColour(c.colour, rgba);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rgba[i], c.rgba[i]) << int{c.colour} << " " << i;
  }
  TMap::ResetMapConstants();
}

TEST_F(BacklogTest, TheViewScrollsOnlyWhenTheRecordsNeedMoreThanEighteenLines) {
  struct Case {
    int speeches;  // of two text lines: three records each
    int32_t lastTop;
  };
  // 6 speeches take 18 lines; a seventh pushes the first speech out.
  // Counted backwards from the end a header takes two lines: four
  // speeches count 16, a fifth passes 18 at its header.
  const Case cases[] = {{0, 0}, {1, 0}, {4, 0}, {5, 1}, {6, 4}, {7, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speeches);
    Backlog log(Backlog::kPriority, false);
    for (int i = 0; i < c.speeches; ++i) Talk(log, kTwoLines);
    EXPECT_EQ(log.GetLastTop(), c.lastTop);
    EXPECT_EQ(log.GetTop(), c.lastTop) << "the view follows the newest lines";
    EXPECT_EQ(log.GetVisibleRecords(), std::min(3 * c.speeches, 18));
    int lines = 0;
    for (const Backlog::Row& row : log.GetRows()) lines += row.height / Backlog::kLineHeight;
    EXPECT_EQ(lines, std::min(3 * c.speeches - c.lastTop, 18)) << "a header shows as one line";
  }
  Backlog movies(Backlog::kPriority, false);
  for (int i = 0; i < 10; ++i) movies.AddEntry(Backlog::kMovie, Line{});
  EXPECT_EQ(movies.GetLastTop(), 1) << "a movie marker takes two lines";
}

TEST_F(BacklogTest, IconValuesOfTheFirstLoggingStayWhenTheEntriesAreRestoredInTheNextScene) {
  TMap::GetScriptStringHooks().scriptVariable = [](int n) { return 40 + n; };
  Backlog map(Backlog::kPriority, false);
  Talk(map, kIconLine);
  const std::vector<Backlog::Record> logged = map.GetRecords();
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[1].text, "press $i000 now") << "end marks are removed";
  EXPECT_EQ(logged[1].icons, (std::vector<uint8_t>{40}));
  EXPECT_EQ(logged[2].icons, (std::vector<uint8_t>{41}));
  EXPECT_EQ(logged[0].flags, Backlog::kFlagHead | Backlog::kFlagVoice);
  map.StashEntries();

  TMap::GetScriptStringHooks().scriptVariable = [](int) { return 7; };
  Backlog talk(Backlog::kPriority, true);
  talk.RestoreEntries();
  EXPECT_EQ(talk.GetRecords(), logged) << "no second formatting";
  EXPECT_TRUE(Backlog::GetHeldEntries().empty());
}

TEST_F(BacklogTest, TheSavedFormRoundTripsByteForByteAndDamagedCountsAreRefused) {
  TMap::GetScriptStringHooks().scriptVariable = [](int) { return 3; };
  Backlog log(Backlog::kPriority, false);
  for (int i = 0; i < 4; ++i) Talk(log, kTwoLines);
  Talk(log, kIconLine);
  log.AddEntry(Backlog::kMovie, Line{.movieFirst = -2, .movieSecond = 77});
  log.AddEntry(Backlog::kOwnCharacterTalk,
               Line{.colour = 3, .table = 3, .messageId = kStageLine, .speakerIndex = 513});
  for (int i = 0; i < 4; ++i) Talk(log, kStageLine, 3);
  log.MoveUp(1, true, true);  // the stored top and selection differ from the newest
  const std::vector<uint8_t> image = Bytes(log);
  ASSERT_EQ(image.size(), 12u + 32u * 11);

  Backlog loaded(Backlog::kPriority, false);
  ASSERT_TRUE(LoadBytes(loaded, image));
  EXPECT_EQ(loaded.GetEntries(), log.GetEntries());
  EXPECT_EQ(loaded.GetRecords(), log.GetRecords());
  EXPECT_EQ(loaded.GetTop(), loaded.GetLastTop()) << "loading shows the newest lines";
  EXPECT_EQ(loaded.GetSelected(), static_cast<int32_t>(loaded.GetRecords().size()) - 2);
  EXPECT_EQ(loaded.GetSceneMarks(), (std::vector<int32_t>{0, 0, 16}))
      << "a mark at 0, then one at every change of the text table";
  loaded.MoveUp(1, true, true);
  EXPECT_EQ(Bytes(loaded), image);

  struct Case {
    int32_t count;
    size_t keep;  // bytes of the image kept before the rest is zero
  };
  const Case damaged[] = {{-1, image.size()}, {0x7FFFFFFF, image.size()}, {1 << 20, image.size()}};
  for (const Case& c : damaged) {
    SCOPED_TRACE(c.count);
    std::vector<uint8_t> bad = image;
    for (int i = 0; i < 4; ++i) bad[8 + i] = static_cast<uint8_t>(c.count >> (8 * i));
    native::testing::LogCapture capture;
    ASSERT_FALSE(LoadBytes(loaded, bad));
    EXPECT_NE(capture.Text().find("[Backlog]"), std::string::npos);
    EXPECT_EQ(loaded.GetEntries(), log.GetEntries()) << "the log keeps what it had";
  }
  // A count that fits the image exactly is read; the stream refuses to
  // run past its end.
  std::vector<uint8_t> tail(image.end() - 32, image.end());
  std::vector<uint8_t> exact = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  exact.insert(exact.end(), tail.begin(), tail.end());
  SaveLoad::SaveStream stream;
  stream.Begin(exact.data(), SaveLoad::kSaveTypeMap);
  stream.SetReading(true);
  ASSERT_TRUE(loaded.Load(stream));
  EXPECT_EQ(loaded.GetEntries().size(), 1u);
}

TEST_F(BacklogTest, PadMovesWrapOnlyOnAFreshPressAndTheFastStepPassesOverCloseSpeeches) {
  Backlog log(Backlog::kPriority, false);
  for (int i = 0; i < 8; ++i) Talk(log, kTwoLines);  // headers at 0, 3, ..., 21
  ASSERT_EQ(log.GetLastTop(), 10);
  ASSERT_EQ(log.GetSelected(), 21);

  log.MoveDown(1, true, false);  // held: repeat pulse only
  EXPECT_EQ(log.GetTop(), 10);
  EXPECT_EQ(log.GetSelected(), 21);
  log.MoveDown(1, true, true);
  EXPECT_EQ(log.GetTop(), 0);
  EXPECT_EQ(log.GetSelected(), 0) << "wrapped to the oldest lines";

  log.MoveUp(1, true, false);
  EXPECT_EQ(log.GetSelected(), 0);
  log.MoveUp(1, true, true);
  EXPECT_EQ(log.GetTop(), 10);
  EXPECT_EQ(log.GetSelected(), 21) << "wrapped to the newest lines";

  log.MoveUp(1, true, false);
  EXPECT_EQ(log.GetSelected(), 18);
  log.MoveUp(5, true, false);
  EXPECT_EQ(log.GetSelected(), 12) << "five records up passes over the speech at 15";
  EXPECT_EQ(log.GetTop(), 10);
  log.MoveUp(5, true, false);
  EXPECT_EQ(log.GetTop(), 5) << "the view scrolls once the target leaves it";
  EXPECT_EQ(log.GetSelected(), 6);
  log.MoveUp(5, true, false);
  EXPECT_EQ(log.GetTop(), 0);
  EXPECT_EQ(log.GetSelected(), 0);
  log.MoveDown(5, true, false);
  EXPECT_EQ(log.GetSelected(), 6);

  Backlog empty(Backlog::kPriority, false);
  empty.MoveDown(1, true, true);
  empty.MoveUp(1, true, true);
  empty.NextScene();
  empty.PreviousScene();
  EXPECT_EQ(empty.GetSelected(), -1);
  EXPECT_TRUE(empty.GetRows().empty());
}

TEST_F(BacklogTest, SceneJumpsAndMarkPlacementFollowTheSceneMarks) {
  Backlog log(Backlog::kPriority, false);
  for (int i = 0; i < 4; ++i) Talk(log, kTwoLines);
  for (int i = 0; i < 4; ++i) Talk(log, kStageLine, 3);  // marks at 0 and 12
  log.StashEntries();
  log.RestoreEntries();
  ASSERT_EQ(log.GetSceneMarks(), (std::vector<int32_t>{0, 0, 12}));
  ASSERT_EQ(log.GetLastTop(), 7);
  EXPECT_FLOAT_EQ(log.SceneMarkOffset(0), 0.0f);
  EXPECT_FLOAT_EQ(log.SceneMarkOffset(2), Backlog::kSceneMarkRange) << "clamped at the last top";

  log.PreviousScene();
  EXPECT_EQ(log.GetTop(), 0);
  EXPECT_EQ(log.GetSelected(), 0);
  log.PreviousScene();
  EXPECT_EQ(log.GetTop(), 7) << "wraps to the last mark, taken at most as the last top";
  EXPECT_EQ(log.GetSelected(), 18);
  log.NextScene();
  EXPECT_EQ(log.GetTop(), 0) << "no mark after the top: wraps to the first";

  // Marks with a log that fits the view are drawn at the top, not divided
  // by a last top of zero.
  Backlog small(Backlog::kPriority, true);
  Talk(small, kOneLine);
  small.AddEntry(Backlog::kSceneMark, Line{});
  Talk(small, kStageLine, 3);
  ASSERT_EQ(small.GetLastTop(), 0);
  ASSERT_EQ(small.GetSceneMarks(), (std::vector<int32_t>{2}));
  small.AddEntry(Backlog::kSceneMark, Line{});
  for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(small.SceneMarkOffset(i), 0.0f);
  // Fewer than two marks: next goes to the newest lines, then to the top.
  Backlog one(Backlog::kPriority, false);
  for (int i = 0; i < 8; ++i) Talk(one, kTwoLines);
  one.PreviousScene();
  EXPECT_EQ(one.GetTop(), 0);
  one.NextScene();
  EXPECT_EQ(one.GetTop(), 10);
  EXPECT_EQ(one.GetSelected(), 21);
  one.NextScene();
  EXPECT_EQ(one.GetTop(), 0);
}

TEST_F(BacklogTest, TheOpenLogReplaysVoicesAndMoviesAndClosesOnCancel) {
  std::vector<std::pair<int32_t, int32_t>> movies;
  Backlog log(Backlog::kPriority, false);
  log.AddEntry(Backlog::kMovie, Line{.movieFirst = 4, .movieSecond = 8});
  Talk(log, kOneLine);
  Talk(log, kTwoLines);
  log.LoadLayout([&](int32_t a, int32_t b) { movies.emplace_back(a, b); }, nullptr);
  Open(log);
  EXPECT_TRUE(log.IsFullyShown());
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("backlog");
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->GetNodeLoop("backlog", "LogListLoop")->GetLoopCount(), 5)
      << "movie marker, header, text, header, text block";
  EXPECT_EQ(package->GetNodeLoop("backlog", "SceneSkipMarkLoop")->GetLoopCount(), 0);

  EXPECT_TRUE(Press(log, Input::kConfirm, 0));
  EXPECT_EQ(played_, (std::vector<std::string>{"data/sound/voice/EVT/v0010.hqa"}));
  EXPECT_TRUE(Press(log, Input::kConfirm, 0));
  EXPECT_EQ(played_.size(), 2u);
  EXPECT_EQ(stopped_, (std::vector<int>{25})) << "a second replay stops the first";
  EXPECT_EQ(log.GetVoiceChannel(), 26);

  Press(log, Input::kUp, Input::kUp);  // the speech without a voice field
  ASSERT_EQ(log.GetSelected(), 1);
  Press(log, Input::kConfirm, 0);
  EXPECT_EQ(played_.size(), 2u) << "a header without a voice does nothing";

  Press(log, Input::kUp, Input::kUp);
  ASSERT_EQ(log.GetSelected(), 0);
  Press(log, Input::kConfirm, 0);
  EXPECT_EQ(movies, (std::vector<std::pair<int32_t, int32_t>>{{4, 8}}));
  EXPECT_EQ(log.GetVoiceChannel(), -1) << "a movie stops the replayed voice";

  Press(log, Input::kCancel, 0);
  EXPECT_EQ(log.GetState(), Backlog::kFadingOut);
  bool showing = true;
  for (int i = 0; i < 20 && showing; ++i) showing = Press(log, 0, 0);
  EXPECT_FALSE(showing);
  EXPECT_EQ(log.GetState(), Backlog::kClosed);
}

// A logged line keeps its escapes, and the view shows it through the
// message formatter: the talk text is script text, given the line and the
// icon values of its first logging as the row loop draws its row.
TEST_F(BacklogTest, TheViewShowsALinesEscapesFormattedWithItsIconValues) {
  TMap::GetScriptStringHooks().scriptVariable = [](int) { return 9; };
  Backlog log(Backlog::kPriority, false);
  Talk(log, kStyledLine);
  log.LoadLayout(nullptr, nullptr);
  Open(log);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage("backlog");
  ASSERT_NE(package, nullptr);
  auto* talk = package->FindNodeOfClass<LayoutAnime::LayoutNodeScript>("backlog", "TalkMessage");
  ASSERT_NE(talk, nullptr) << "the sample's talk text is script text";
  LayoutAnime::LayoutNodeLoop* rows = package->GetNodeLoop("backlog", "LogListLoop");
  ASSERT_EQ(rows->GetLoopCount(), 2) << "header, text block";
  // The row as the layout's draw fills it.
  rows->SetCurrentIndex(1);
  rows->CallItemCallback();
  EXPECT_STREQ(talk->GetText(), "$cFFD040Warning$d: hold $i000");
  EXPECT_EQ(talk->variables, (std::vector<int32_t>{9}));
}

}  // namespace
}  // namespace CommonLayout
