#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/credit/credittables.h"
#include "common/source/module/credit/credittask.h"
#include "common/source/module/credit/endrolltask.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/file/file.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/testsupport/drawmanagerwindow.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Credit {
namespace {

using TaskTest::kFrame;
constexpr uint32_t kAll = 63;

struct Rec {
  uint16_t type;
  uint16_t mode;
  int32_t value;
  uint32_t id;
  uint32_t mask;
  uint32_t texts[3];
  uint16_t version = 100;
};

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

std::string CreditList(const std::vector<Rec>& records, uint32_t count = UINT32_MAX) {
  std::string out;
  LanguageTest::PutU32(out, 0);
  LanguageTest::PutU32(out, count == UINT32_MAX ? static_cast<uint32_t>(records.size()) : count);
  for (const Rec& r : records) {
    Put16(out, 0);
    Put16(out, r.version);
    Put16(out, r.type);
    Put16(out, r.mode);
    LanguageTest::PutU32(out, static_cast<uint32_t>(r.value));
    LanguageTest::PutU32(out, r.id);
    LanguageTest::PutU32(out, r.mask);
    for (uint32_t t : r.texts) LanguageTest::PutU32(out, t);
  }
  return out;
}

struct Track {
  uint8_t kind;
  uint32_t play;
  uint32_t pause;
  std::string path;
};

std::string CreditBgmList(const std::vector<Track>& tracks) {
  std::string out;
  LanguageTest::PutU32(out, static_cast<uint32_t>(tracks.size()));
  uint32_t id = 1;
  for (const Track& t : tracks) {
    LanguageTest::PutU32(out, id++);
    Put16(out, 0);
    out.push_back(static_cast<char>(t.kind));
    LanguageTest::PutU32(out, t.play);
    LanguageTest::PutU32(out, t.pause);
    out.push_back(static_cast<char>(t.path.size()));
    out += t.path;
  }
  return out;
}

TEST(CreditTablesTest, DamagedTablesAreCutToWhatTheDataHolds) {
  const std::string two =
      CreditList({{1, 0, 0, 1, kAll, {1, 2, 3}}, {6, 0, -5, 2, kAll, {4, 0, 0}}});
  const auto parse = [](const std::string& bytes) {
    return ParseCreditList(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  };
  ASSERT_TRUE(parse(two));
  ASSERT_EQ(parse(two)->size(), 2u);
  EXPECT_EQ((*parse(two))[1].value, -5);
  EXPECT_EQ((*parse(two))[0].texts[2], 3u);
  const struct {
    const char* name;
    std::string bytes;
    int records;  // -1: refused
  } cases[] = {
      {"too short for the header", two.substr(0, 7), -1},
      {"a count beyond the data", CreditList({{1, 0, 0, 1, kAll, {}}}, 1000000), 1},
      {"a record cut short", two.substr(0, two.size() - 1), 1},
      {"no records", CreditList({}), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto records = parse(c.bytes);
    if (c.records < 0) {
      EXPECT_FALSE(records);
    } else {
      ASSERT_TRUE(records);
      EXPECT_EQ(records->size(), static_cast<size_t>(c.records));
    }
  }

  const std::string music = CreditBgmList(
      {{1, 30, 2, "a.hqa"}, {0, 0, 0, "unused.hqa"}, {2, 0, 0, "data/sound/bgm/b.hqa"}});
  const auto tracks =
      ParseCreditBgmList(reinterpret_cast<const uint8_t*>(music.data()), music.size());
  ASSERT_TRUE(tracks);
  ASSERT_EQ(tracks->size(), 2u);  // kind 0 is left out
  EXPECT_EQ((*tracks)[0].playSeconds, 30u);
  EXPECT_EQ((*tracks)[0].pauseSeconds, 2u);
  EXPECT_EQ((*tracks)[1].path, "data/sound/bgm/b.hqa");
  const auto cut =
      ParseCreditBgmList(reinterpret_cast<const uint8_t*>(music.data()), music.size() - 3);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), 1u);
  EXPECT_FALSE(ParseCreditBgmList(reinterpret_cast<const uint8_t*>(music.data()), 3));
}

// Texts of the test credit list (index = position).
const std::vector<LanguageTest::TableEntry> kTexts = {
    {0, ""},
    {1, "STAFF"},
    {2, "Director"},
    {3, "Aki Tanabe"},
    {4, "data/images/credit/credit_pic01.txd"},
    {5, "128"},
    {6, "72"},
    {7, "English only"},
    {8, "Bonus thanks"},
    {9, "Newer program"},
    {10, "data/images/credit/credit_logo.txd"},
    {11, "Thank you"},
    {12, "After the stop"},
    {13, "data/images/credit/credit_bg01.txd"},
    {14, "0"},
    {15, "data/images/credit/.txd"},
};

// Line kinds the test list gives, spacers as 0 (built with the line height
// 32 of the roll before its layout is there: 256 / 32 = 8 spacers).
std::vector<Rec> TestList() {
  return {
      {0, kModeBackground, 2, 1, kAll, {13, 0, 0}},
      {kLineName, 0, 0, 2, kAll, {1, 0, 0}},
      {kLineCast, 0, 0, 3, kAll, {2, 3, 0}},
      {kLinePicture, 0, 0, 4, kAll, {4, 5, 6}},    // + ceil(72 / 32) = 3 spacers
      {kLinePicture, 0, 0, 5, kAll, {4, 14, 6}},   // width 0: no line
      {kLinePicture, 0, 0, 6, kAll, {15, 5, 6}},   // no file name: no line
      {kLineName, 0, 0, 7, 0x20, {7, 0, 0}},       // English only
      {kLineName, 0, 0, 249, kAll, {8, 0, 0}},     // completion bonus only
      {kLineName, 0, 0, 8, kAll, {9, 0, 0}, 200},  // a newer program's
      {0, kModeIgnored, 0, 9, kAll, {1, 0, 0}},    // nothing
      {0, kModeBlank, 3, 10, kAll, {}},            // 3 spacers
      {0, kModeBlank, 1000000, 11, 0, {}},         // not this language
      {kLineLogo, 0, 0, 12, kAll, {10, 0, 0}},     // + 8
      {kLineGap, 0, 0, 13, kAll, {}},              // + 8
      {kLineStop, 0, 1, 14, kAll, {11, 0, 0}},     // + 16; stops for 1 s
      {kLineName, 0, 0, 15, kAll, {12, 0, 0}},
  };
}

std::vector<int> ExpectedKinds(bool bonus) {
  std::vector<int> kinds = {kLineName, kLinePicture, 0, 0, 0};
  kinds.insert(kinds.begin() + 1, kLineCast);
  if (bonus) kinds.push_back(kLineName);
  kinds.insert(kinds.end(), {0, 0, 0, kLineLogo});
  kinds.insert(kinds.end(), 8, 0);
  kinds.push_back(kLineGap);
  kinds.insert(kinds.end(), 8, 0);
  kinds.push_back(kLineStop);
  kinds.insert(kinds.end(), 16, 0);
  kinds.push_back(kLineName);
  return kinds;
}

// The roll on the sample layout and pictures, with its tables in a
// temporary data folder read through the real file layer, drawn in a real
// window.
class CreditTest : public dav::testing::DrawManagerWindowTest {
 protected:
  CreditTest() : DrawManagerWindowTest(480, 270, "staff roll") {}
  void SetUp() override {
    DrawManagerWindowTest::SetUp();
    if (IsSkipped()) return;
    Memory::Manager::Initialize();
    DecompressionPool::Start();
    ASSERT_TRUE(LayoutSample::WriteCreditData(folder_.Root()));
    folder_.Write("data/language/japanese/CreditList.tbl", LanguageTest::BuildTable(kTexts));
    folder_.Write(kCreditListPath, CreditList(TestList()));
    folder_.Write(kCreditBgmListPath, CreditBgmList({{1, 0, 0, "data/sound/bgm/RO2ROV010.hqa"}}));
    GameFlags::Clear(false);
    Game::ResetAppFlagsForTest();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void TearDown() override {
    roll_.reset();
    endroll_.reset();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    Sound::Specific::GetBgm().StopAll();
    Sound::Update(10.0f);
    GameFlags::Clear(false);
    Game::ResetAppFlagsForTest();
    DecompressionPool::Stop();
    Memory::Manager::Finalize();
    DrawManagerWindowTest::TearDown();
  }

  // One frame: layouts, the task with this input, sound, then a draw that
  // is not shown (nothing here reads the screen, and shown frames would
  // wait for the frame pace).
  void Frame(BaseTaskHandler& task, uint32_t pressed = 0, uint32_t held = 0) {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.held = held | pressed;
    Input::MouseState mouse{};
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse;
    param.deltaTime = kFrame;
    task.Update(param);
    Sound::Update(kFrame);
    dav::DrawManager::Update(kFrame);
    task.Draw();
    dav::DrawManager::DiscardFrame();
  }
  // Frames until `done` while the roll's files load on the file thread: a
  // frame every millisecond, false after a minute (unshown frames are
  // too quick to bound a load by their count).
  bool RunUntilLoaded(BaseTaskHandler& task, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      if (std::chrono::steady_clock::now() > limit) return false;
      Frame(task);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Frames until `done`; false after `limit` frames.
  bool RunUntil(BaseTaskHandler& task, const std::function<bool()>& done, int limit,
                uint32_t held = 0) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Frame(task, 0, held);
    }
    return done();
  }
  CreditTask& StartRoll(bool skippable) {
    roll_ = std::make_unique<CreditTask>(skippable, 1024);
    roll_->Start();
    return *roll_;
  }
  static std::vector<int> Kinds(const CreditTask& roll) {
    std::vector<int> kinds;
    for (const auto& line : roll.GetLines()) kinds.push_back(line->record.type);
    return kinds;
  }
  // The row fill the layout engine runs before drawing row `row`.
  static void FillRow(CreditTask& roll, int row) {
    LayoutAnime::LayoutNodeLoop* loop = roll.GetPackage()->GetNodeLoop(kLayoutName, "TextLoop");
    ASSERT_NE(loop, nullptr);
    loop->SetCurrentIndex(row);
    loop->CallItemCallback();
  }
  static bool MusicPlaying(const char* file) {
    for (int i = Sound::kFirstStreamChannel; i <= Sound::kLastStreamChannel; ++i) {
      const Sound::Channel& ch = Sound::Channels()[i];
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kBgm && !ch.IsStopping() &&
          std::filesystem::path(ch.path).filename() == file)
        return true;
    }
    return false;
  }

  ScriptTest::DataFolder folder_;
  std::unique_ptr<CreditTask> roll_;
  std::unique_ptr<EndrollTask> endroll_;
};

TEST_F(CreditTest, LinesFollowTheRecordsOfThisLanguageVersionAndCompletion) {
  for (bool bonus : {false, true}) {
    SCOPED_TRACE(bonus ? "completion bonus given" : "no completion bonus");
    GameFlags::SetWord(80, bonus ? 2 : 0);
    CreditTask& roll = StartRoll(true);
    EXPECT_EQ(Kinds(roll), ExpectedKinds(bonus));
    EXPECT_EQ(roll.GetBackgroundCount(), 1u);
    roll.End();
  }
  // Without the table the roll has no lines and says so.
  folder_.Write(kCreditListPath, "");
  std::remove((folder_.Root() + "/" + kCreditListPath).c_str());
  native::testing::LogCapture logged;
  CreditTask& roll = StartRoll(false);
  EXPECT_TRUE(roll.GetLines().empty());
  EXPECT_NE(logged.Text().find("[Credit] CreditList.cdbの読み込みに失敗しました。"),
            std::string::npos);
}

TEST_F(CreditTest, TheEndRollScrollsItsLinesStopsAtTheStopLineAndEndsOnlyAfterTheStopTime) {
  endroll_ = std::make_unique<EndrollTask>();
  Game::SetSoftResetEnabled(true);
  endroll_->Start();
  EXPECT_FALSE(Game::IsSoftResetEnabled());
  EXPECT_TRUE(GameFlow::IsStaffRollRunning());
  CreditTask& roll = *endroll_->GetRoll();
  ASSERT_TRUE(RunUntilLoaded(*endroll_, [&] { return roll.GetPhase() == CreditTask::kRunning; }));
  EXPECT_FLOAT_EQ(roll.GetLineHeight(), LayoutSample::kCreditLineHeight);
  EXPECT_EQ(roll.GetRowCount(), LayoutSample::kCreditRows);
  EXPECT_TRUE(MusicPlaying("RO2ROV010.hqa"));

  // The first rows show the name, the cast pair and the picture.
  FillRow(roll, 0);
  auto* name = roll.GetPackage()->GetNodeText(kLayoutName, "NameStr");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->GetText(), "STAFF");
  EXPECT_EQ(roll.GetPackage()->GetNodeSwitch(kLayoutName, "TextSwitch")->GetSwitchIndex(),
            kLineName);
  FillRow(roll, 1);
  EXPECT_STREQ(roll.GetPackage()->GetNodeText(kLayoutName, "CastStr1")->GetText(), "Director");
  EXPECT_STREQ(roll.GetPackage()->GetNodeText(kLayoutName, "CastStr2")->GetText(), "Aki Tanabe");
  ASSERT_TRUE(RunUntilLoaded(*endroll_, [&] {
    FillRow(roll, 2 - roll.GetFirstVisibleLine());
    return roll.GetPackage()->GetNodeSprite(kLayoutName, "OtherSprite")->GetTexture() != nullptr;
  }));

  // Scrolling moves the row loop up by 1.5 per frame; input does nothing.
  const float before = roll.GetScrolled();
  Frame(*endroll_, Input::kConfirm);
  Frame(*endroll_, 0, 0x200);
  EXPECT_FLOAT_EQ(roll.GetScrolled() - before, 3.0f);
  EXPECT_FALSE(roll.IsEnding());
  EXPECT_NEAR(roll.GetPackage()->GetNodeBase(kLayoutName, "TextLoop")->GetPosition().y,
              roll.GetRowOffset() - 256.0f, 1e-3f);

  // The stop line stops the roll on row 16 (line 27 of the list).
  ASSERT_TRUE(RunUntil(
      *endroll_, [&] { return roll.IsStopped(); }, 2000));
  EXPECT_EQ(roll.GetFirstVisibleLine() + CreditTask::kStopRow, 27);
  EXPECT_FALSE(roll.IsScrolling());
  EXPECT_FALSE(roll.IsSkippable());
  Frame(*endroll_, Input::kConfirm);
  EXPECT_FALSE(roll.IsEnding());
  // After its second the player may end it.
  ASSERT_TRUE(RunUntil(
      *endroll_, [&] { return roll.IsSkippable(); }, 90));
  EXPECT_FALSE(roll.IsEnding());
  Frame(*endroll_, Input::kConfirm);
  EXPECT_TRUE(roll.IsEnding());
  EXPECT_FALSE(MusicPlaying("RO2ROV010.hqa"));
  // Five seconds to black, then the scene ends with the roll.
  ASSERT_TRUE(RunUntil(
      *endroll_, [&] { return endroll_->GetEndState() != BaseTaskHandler::kRunning; }, 400));
  EXPECT_EQ(endroll_->GetRoll(), nullptr);
  endroll_->End();
  EXPECT_TRUE(Game::IsSoftResetEnabled());
  EXPECT_FALSE(GameFlow::IsStaffRollRunning());
}

TEST_F(CreditTest, ASkippableRollHurriesWithAccelerateAndEndsOnDecideCancelOrStartAtOnce) {
  const struct {
    const char* name;
    uint32_t pressed;
    bool ends;
  } cases[] = {{"decide", Input::kConfirm, true},
               {"cancel", Input::kCancel, true},
               {"start", 0x2, true},
               {"decide with another button", Input::kConfirm | Input::kUp, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreditTask& roll = StartRoll(true);
    ASSERT_TRUE(RunUntilLoaded(roll, [&] { return roll.GetPhase() == CreditTask::kRunning; }));
    const float before = roll.GetScrolled();
    Frame(roll, 0, 0x200);
    EXPECT_FLOAT_EQ(roll.GetScrolled() - before, 15.0f);
    Frame(roll, c.pressed);
    EXPECT_EQ(roll.IsEnding(), c.ends);
    if (c.ends) {
      ASSERT_TRUE(RunUntil(
          roll, [&] { return roll.GetPhase() == CreditTask::kFinished; }, 400));
      EXPECT_FLOAT_EQ(roll.GetPackage()->GetNodeBase(kLayoutName, "Fade")->GetColor().a, 1.0f);
    }
    roll.End();
  }
}

TEST_F(CreditTest, BackgroundsFadeInStayTheirTimeAndFadeOut) {
  folder_.Write(kCreditListPath, CreditList({{0, kModeBackground, 1, 1, kAll, {13, 0, 0}},
                                             {0, kModeBackground, 1, 2, kAll, {0, 0, 0}},
                                             {kLineStop, 0, 0, 3, kAll, {11, 0, 0}}}));
  CreditTask& roll = StartRoll(false);
  ASSERT_EQ(roll.GetBackgroundCount(), 2u);
  ASSERT_TRUE(RunUntilLoaded(roll, [&] { return roll.GetPhase() == CreditTask::kRunning; }));
  auto* sprite = roll.GetPackage()->GetNodeSprite(kLayoutName, "BgSprite");
  auto* alpha = roll.GetPackage()->GetNodeBase(kLayoutName, "BgAlpha");
  ASSERT_TRUE(RunUntil(
      roll, [&] { return roll.GetBackgroundStep() == 2; }, 200));
  EXPECT_NE(sprite->GetTexture(), nullptr);
  EXPECT_NEAR(alpha->GetColor().a, 1.0f, 0.05f);
  // 2 s in, 1 s staying, 2 s out: about 300 frames for the first entry;
  // the second has no picture and only waits its second.
  ASSERT_TRUE(RunUntil(
      roll, [&] { return roll.GetBackgroundCount() == 1u; }, 330));
  EXPECT_EQ(sprite->GetTexture(), nullptr);
  EXPECT_NEAR(alpha->GetColor().a, 0.0f, 0.05f);
  ASSERT_TRUE(RunUntil(
      roll, [&] { return roll.GetBackgroundCount() == 0u; }, 70));
}

TEST_F(CreditTest, TheMusicListPlaysEachTrackForItsTimePausesAndFollowsATrackThatStops) {
  folder_.Write(kCreditBgmListPath, CreditBgmList({{1, 1, 1, "data/sound/bgm/first.hqa"},
                                                   {0, 5, 0, "data/sound/bgm/never.hqa"},
                                                   {1, 0, 0, "data/sound/bgm/second.hqa"}}));
  CreditBgmTask music;
  music.Start();
  music.Update(kFrame);
  EXPECT_TRUE(MusicPlaying("first.hqa"));
  EXPECT_TRUE(Sound::Specific::GetBgm().IsRestart());  // a track with a play time
  int frames = 0;
  while (music.GetState() == CreditBgmTask::kPlaying && frames++ < 100) {
    music.Update(kFrame);
    Sound::Update(kFrame);
  }
  EXPECT_EQ(music.GetState(), CreditBgmTask::kPause);
  EXPECT_NEAR(frames * kFrame, 1.0f, 2 * kFrame);
  EXPECT_FALSE(MusicPlaying("first.hqa"));
  for (int i = 0; i < 61; ++i) music.Update(kFrame);
  EXPECT_TRUE(MusicPlaying("second.hqa"));
  // Without a play time the track plays until it stops; with no pause the
  // next one (round to the first) follows at once.
  for (int i = 0; i < 600; ++i) music.Update(kFrame);
  EXPECT_TRUE(MusicPlaying("second.hqa"));
  Sound::Specific::GetBgm().Stop(music.GetChannel());
  music.Update(kFrame);
  EXPECT_TRUE(MusicPlaying("first.hqa"));
  music.Finish();
  Sound::Specific::GetBgm().StopAll();
  music.Update(kFrame);
  EXPECT_FALSE(music.IsFinished());  // still fading
  // The fade ends within the second; the channel step that sees its
  // player stopped frees the channel's owner a step later.
  Sound::Update(1.0f);
  for (int i = 0; i < 3 && !music.IsFinished(); ++i) {
    Sound::Update(kFrame);
    music.Update(kFrame);
  }
  EXPECT_TRUE(music.IsFinished());
  music.End();

  std::remove((folder_.Root() + "/" + kCreditBgmListPath).c_str());
  native::testing::LogCapture logged;
  CreditBgmTask none;
  none.Start();
  none.Update(kFrame);
  EXPECT_TRUE(none.IsFinished());
  EXPECT_NE(logged.Text().find("[Credit] CreditBgmList.cdbの読み込みに失敗しました。"),
            std::string::npos);
}

TEST_F(CreditTest, ARollWithoutLinesOrWithoutItsScreenEndsByItself) {
  std::remove((folder_.Root() + "/" + kCreditListPath).c_str());
  endroll_ = std::make_unique<EndrollTask>();
  endroll_->Start();
  ASSERT_TRUE(RunUntilLoaded(*endroll_,
                             [&] { return endroll_->GetEndState() != BaseTaskHandler::kRunning; }));
  endroll_.reset();

  std::remove((folder_.Root() + "/" + std::string(kPackagePath)).c_str());
  native::testing::LogCapture logged;
  endroll_ = std::make_unique<EndrollTask>();
  endroll_->Start();
  ASSERT_TRUE(RunUntilLoaded(*endroll_,
                             [&] { return endroll_->GetEndState() != BaseTaskHandler::kRunning; }));
  EXPECT_NE(logged.Text().find("[Credit] data/layout/common/credit.zip could not be loaded"),
            std::string::npos);
}

TEST_F(CreditTest, TheEndRollIsSceneFifteenAndTheGallerySceneShowsASkippableRoll) {
  RegisterScenes();
  Scene::Factory endroll = Scene::GetFactory(Scene::kEndroll);
  Scene::Factory gallery = Scene::GetFactory(Scene::kGallery);
  ASSERT_NE(endroll, nullptr);
  ASSERT_NE(gallery, nullptr);
  std::unique_ptr<BaseTaskHandler> scene(endroll());
  EXPECT_NE(dynamic_cast<EndrollTask*>(scene.get()), nullptr);
  scene.reset(gallery());
  auto* roll = dynamic_cast<StaffRollScene*>(scene.get());
  ASSERT_NE(roll, nullptr);
  Scene::SetSceneResultCode(Scene::kResultTitle);
  roll->Start();
  ASSERT_TRUE(
      RunUntilLoaded(*roll, [&] { return roll->GetRoll()->GetPhase() == CreditTask::kRunning; }));
  EXPECT_TRUE(roll->GetRoll()->IsSkippable());
  Frame(*roll, Input::kCancel);
  ASSERT_TRUE(RunUntil(
      *roll, [&] { return roll->GetEndState() != BaseTaskHandler::kRunning; }, 400));
  EXPECT_EQ(Scene::GetSceneResultCode(), Scene::kResultDefault);
  EXPECT_EQ(Scene::NextScene(Scene::kGallery, Scene::GetSceneResultCode(), 0), Scene::kTopMenu);
  Scene::SetFactory(Scene::kEndroll, nullptr);
  Scene::SetFactory(Scene::kGallery, nullptr);
}

}  // namespace
}  // namespace Credit
