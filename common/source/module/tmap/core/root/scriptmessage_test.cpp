// The stage script's talk functions on a map registry with the
// placeholder's dialogue log, and the talk window's reading of the stage's
// voice table: the page's voice, face number, colour and whether the next
// page keeps the same window; the shared auto mode's cycle.

#include "common/source/module/tmap/core/root/scriptmessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/placeholdermap.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/core/root/telop.h"
#include "common/source/module/tmap/core/root/telopwindow.h"
#include "common/source/module/tmap/core/root/twotalkwindow.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using CommonLayout::Backlog;

// The opening event battle: its tables are "TMapStringTable" and
// "VoiceTable", and the log's table selector is 0.
constexpr int32_t kEventBattle = 1011;

// Runs the script's hook `name` to its end; false when it failed.
bool RunHook(const std::string& script, const char* name, std::string* log) {
  native::testing::LogCapture logged;
  StageScriptRunner runner(reinterpret_cast<const uint8_t*>(script.data()), script.size(), "test");
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  const TaskParam frame{&buttons, &mouse, 1.0f / 60.0f, 0};
  if (!runner.StartHook(name)) return false;
  for (int i = 0; i < 10 && runner.IsHookRunning(); ++i) runner.Update(frame);
  *log = logged.Text();
  return !runner.IsHookRunning() && log->find("## lua_error") == std::string::npos;
}

class ScriptMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();
    GameFlags::Clear(false);
    Backlog::ClearHeldEntries();
    const std::string package = LayoutSample::BuildBacklogPackage();
    LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                              package.size(), Backlog::kPackageName);
    GetCurrentStageRecord().stageNumber = kEventBattle;
    const std::string lang = "data/language/japanese/";
    folder_.Write(lang + "TMapStringTable.tbl",
                  LanguageTest::BuildTable({{10, "first"},
                                            {11, "second$i1"},
                                            {23, "kept"},
                                            {30, "caption one"},
                                            {31, "caption two"},
                                            {32, "caption three"},
                                            {33, "caption four"},
                                            {35, "a caption window message that types a while"}}));
    folder_.Write(lang + "VoiceTable.tbl", LanguageTest::BuildTable({
                                               {10, "S100_01A_0010,2,1"},
                                               {20, "v20"},
                                               {21, "v21,3"},
                                               {22, "v22,3,1"},
                                               {23, "v23,4,2,1"},
                                               {24, "v24,1,3,0,9"},
                                               {25, "v25,x,2"},
                                               {26, "v26,2,7"},
                                               {27, "v27,,1"},
                                               {28, "v28,5,3,0"},
                                               {30, ",0,1,1"},
                                               {32, "v32,0,,0"},
                                               {33, "v33,0,z,1"},
                                           }));
    for (const char* name : {"TMapStringTable", "VoiceTable"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
  }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    if (map_ != nullptr) map_->End();
    map_.reset();
    Backlog::ClearHeldEntries();
    GameFlags::Clear(false);
    GameState::releasePools();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Language::ReleaseAllTables();
    GetCurrentStageRecord().stageNumber = 0;
  }

  GameFlow::PlaceholderMap& StartMap() {
    SetRoot(&registry_);
    registry_.AddTask(new TMap::Backlog, Task::kPriorityLast);
    registry_.MergeNewTasks();  // the map's log is there from the map's start
    map_ = std::make_unique<GameFlow::PlaceholderMap>();
    map_->Start();
    return *map_;
  }
  // Runs the script's hook "Startup" with the map's tasks, one frame at a
  // time: before each frame `frame` sees the frame's number and time and
  // sets the input; false when the hook fails or has not ended after
  // `frames` frames (the tasks may still run: see RunFrame).
  bool Play(const std::string& script,
            const std::function<void(int, float, Input::ButtonState&)>& frame, int frames,
            std::string* log) {
    native::testing::LogCapture logged;
    StageScriptRunner runner(reinterpret_cast<const uint8_t*>(script.data()), script.size(),
                             "test");
    if (!runner.StartHook("Startup")) return false;
    float clock = 0.0f;
    // The windows' layouts load on worker threads, in real time: the
    // frames a load takes do not count against the budget (on a loaded
    // machine they were most of it), within a bound that still ends a
    // load that never ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0, counted = 0; counted < frames && runner.IsHookRunning(); ++i) {
      Input::ClearButtonState(buttons_);
      frame(i, clock, buttons_);
      const TaskParam param{&buttons_, &mouse_, kFrame, 0};
      runner.Update(param);
      RunFrame();
      clock += kFrame;
      if (!WindowLoading()) {
        ++counted;
      } else if (std::chrono::steady_clock::now() > deadline) {
        break;
      }
    }
    *log = logged.Text();
    return !runner.IsHookRunning() && log->find("## lua_error") == std::string::npos;
  }
  // A talk or caption window still waits for its layout.
  bool WindowLoading() {
    const TalkWindow* talk = Find<TalkWindow>();
    const TelopWindow* telop = Find<TelopWindow>();
    return (talk != nullptr && !talk->IsReady()) || (telop != nullptr && !telop->IsReady());
  }
  // One frame of the map's tasks with the current input.
  void RunFrame() {
    LayoutAnime::GetGlobalManager().Update(kFrame, mouse_);
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons_, &mouse_, kFrame, 0});
  }
  template <class T>
  T* Find() {
    return dynamic_cast<T*>(registry_.FindTask(T::kTypeId));
  }
  size_t CountNewTalkWindows() const {
    size_t count = 0;
    for (const Task* task : registry_.GetNewTasks()) count += task->GetTypeId() == 59 ? 1 : 0;
    return count;
  }

  static constexpr float kFrame = 1.0f / 60.0f;
  ScriptTest::DataFolder folder_;
  TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_ = [] {
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    return mouse;
  }();
  std::unique_ptr<GameFlow::PlaceholderMap> map_;
};

// The voice entry gives the page's voice, face number and colour kind
// (whose log code is 0, 2, 3, 4 for kinds 0..3, any other kind as it is);
// a fourth field not 0 keeps the same window in front for the next page.
// Entries of another field count, or with a field that is not a number,
// count as empty.
TEST_F(ScriptMessageTest, TheVoiceTableGivesVoiceFaceColourAndWhetherTheFrontStays) {
  struct Case {
    int32_t id;
    const char* voice;
    int32_t expression;
    int32_t logColour;
    bool keepsFront;
  };
  const Case cases[] = {
      {20, "v20", 0, 0, false}, {21, "v21", 3, 0, false}, {22, "v22", 3, 2, false},
      {23, "v23", 4, 3, true},  {24, "", 0, 0, false},    {25, "", 0, 0, false},
      {26, "v26", 2, 7, false}, {27, "", 0, 0, false},    {28, "v28", 5, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(TalkWindow::LookupLogColor(c.id), c.logColour);
    TalkWindow window;
    EXPECT_EQ(window.SetMessage(c.id, "", 9, "", 1, false, false, nullptr), c.logColour);
    EXPECT_EQ(window.GetVoiceName(), c.voice);
    EXPECT_EQ(window.GetSpeaker(0).expression, c.expression);
    const std::string& text = window.GetSpeaker(0).text;
    EXPECT_EQ(text.size() >= 2 && text.compare(text.size() - 2, 2, "$e") == 0, c.keepsFront);
  }
  // Without a voice entry the colour kind is the caller's and the voice is
  // kept; a message missing from the message table reads "Error.".
  TalkWindow window;
  window.SetMessage(21, "", 0, "", 0, false, false, nullptr);
  EXPECT_EQ(window.SetMessage(99, "", 0, "", 3, false, false, nullptr), 4);
  EXPECT_EQ(window.GetVoiceName(), "v21");
  EXPECT_EQ(window.GetSpeaker(0).text, "Error.");
  EXPECT_EQ(TalkWindow::LookupLogColor(99), 0);
  // A literal page (negative id) takes the caller's face and colour.
  EXPECT_EQ(window.SetMessage(-1, "", 6, "", 2, false, false, "literal"), 3);
  EXPECT_EQ(window.GetSpeaker(0).text, "literal");
  EXPECT_EQ(window.GetSpeaker(0).expression, 6);
  EXPECT_EQ(window.GetVoiceName(), "v21");
}

TEST_F(ScriptMessageTest, TheAutoButtonCyclesOnThroughTheFourSpeedsAndOff) {
  struct Step {
    bool on;
    int32_t speed;
    float wait;
  };
  const Step steps[] = {{true, 0, 5.0f}, {true, 1, 3.0f},  {true, 2, 2.0f},
                        {true, 3, 1.0f}, {false, 0, 5.0f}, {true, 0, 5.0f}};
  ASSERT_FALSE(TalkWindow::IsAutoMode());
  for (const Step& step : steps) {
    TalkWindow::ToggleAuto();
    EXPECT_EQ(TalkWindow::IsAutoMode(), step.on);
    EXPECT_EQ(TalkWindow::GetAutoSpeed(), step.speed);
    EXPECT_EQ(TalkWindow::AutoWaitOf(TalkWindow::GetAutoSpeed()), step.wait);
  }
  // Stored with the game: game-flag words 3 and 48.
  EXPECT_EQ(GameFlags::GetWord(3), 1u);
  EXPECT_EQ(GameFlags::GetWord(48), 0u);
}

// A window on a map without its layout still shows and reads its pages.
// In the auto mode a page is read by itself once it is fully shown and the
// auto wait of its speed has passed; any key other than Start turns the
// auto mode off instead of reading the page.
TEST_F(ScriptMessageTest, InTheAutoModeAPageIsReadByItselfAfterTheWaitAndAKeyTurnsItOff) {
  SetRoot(&registry_);
  auto* window = new TalkWindow;
  registry_.AddTask(window, Task::kPriorityLast);
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  constexpr float kFrame = 1.0f / 60.0f;
  float clock = 0.0f;
  const auto frame = [&](uint32_t pressed) {
    buttons.triggered = buttons.repeat = buttons.held = pressed;
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons, &mouse, kFrame, 0});
    clock += kFrame;
  };
  native::testing::LogCapture log;  // the missing layout is said once
  for (int i = 0; i < 5 && !window->IsReady(); ++i) frame(0);
  ASSERT_TRUE(window->IsReady());
  GameFlags::SetWord(TalkWindow::kAutoModeWord, 1);
  GameFlags::SetWord(TalkWindow::kAutoSpeedWord, 2);  // two seconds
  window->SetMessage(10, "", 0, "", 0, false, false, nullptr);
  for (int i = 0; i < 600 && window->GetWindowState() != TalkWindow::kPageShown; ++i) frame(0);
  ASSERT_EQ(window->GetWindowState(), TalkWindow::kPageShown);
  clock = 0.0f;
  for (int i = 0; i < 600 && !window->IsPageFinished(); ++i) frame(0);
  EXPECT_TRUE(window->IsPageFinished());
  EXPECT_NEAR(clock, 2.0f, 0.1f);
  EXPECT_EQ(window->GetFrontSlot(), 1) << "the end mark hands the front over";

  window->SetMessage(11, "", 0, "", 0, false, false, nullptr);
  for (int i = 0; i < 600 && window->GetWindowState() != TalkWindow::kPageShown; ++i) frame(0);
  ASSERT_EQ(window->GetWindowState(), TalkWindow::kPageShown);
  frame(Input::kConfirm);
  EXPECT_FALSE(TalkWindow::IsAutoMode());
  for (int i = 0; i < 200; ++i) frame(0);
  EXPECT_FALSE(window->IsPageFinished()) << "off: the page waits for the player";
  frame(Input::kConfirm);
  EXPECT_TRUE(window->IsPageFinished());
}

TEST_F(ScriptMessageTest, DuringAnEventSkipLinesAreLoggedWithoutAWindowAndThePollsAnswerAtOnce) {
  StartMap();
  ASSERT_NE(TMap::Backlog::Find(), nullptr);
  const size_t before = TMap::Backlog::Find()->GetLog().GetEntries().size();
  registry_.SetFlags(RootTask::kFlagEventSkipRunning);
  std::string log;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  assert(System.IsReadyMessageWindow())\n"
              "  System.ShowMessage(10)\n"
              "  System.ShowMessageWithCharacterId(11, 'G1300C00100')\n"
              "  System.ShowMessageWithCharacterId(23, '')\n"
              "  assert(System.IsShowNextMessage())\n"
              "  assert(System.IsCloseMessageWindowFront())\n"
              "  System.CloseMessageWindow()\n"
              "end\n",
              "Startup", &log))
      << log;
  EXPECT_EQ(CountNewTalkWindows(), 0u);
  for (const char* said : {"messageId: 10\n", "messageId: 11\n", "messageId: 23\n"})
    EXPECT_NE(log.find(said), std::string::npos) << log;
  // ShowMessage always logs; the character form only with a speaker.
  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  ASSERT_EQ(entries.size(), before + 2);
  EXPECT_EQ(entries[before].kind, Backlog::kTalk);
  EXPECT_EQ(entries[before].messageId, 10);
  EXPECT_EQ(entries[before].colour, 2) << "colour kind 1 of the voice table";
  EXPECT_EQ(entries[before].table, 0) << "an event battle's table";
  EXPECT_EQ(entries[before + 1].messageId, 11);
  EXPECT_EQ(entries[before + 1].speaker, Database::ParseSpecId("G1300C00100"));
}

TEST_F(ScriptMessageTest, AskingTwiceBeforeTheWindowRunsCreatesItOnceAndShowingFindsIt) {
  StartMap();
  std::string log;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  assert(not System.IsReadyMessageWindow())\n"
              "  assert(not System.IsReadyMessageWindow())\n"
              "  assert(not System.IsShowNextMessage())\n"
              "end\n",
              "Startup", &log))
      << log;
  EXPECT_EQ(CountNewTalkWindows(), 1u) << "a new window has no page read yet";
  // The next stage's lines: not an event battle, table selector 1; the
  // page goes to the window made above.
  GetCurrentStageRecord().stageNumber = 1012;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  System.ShowMessage(10)\n"
              "  assert(not System.IsShowNextMessage())\n"
              "  System.CloseMessageWindowRight()\n"
              "end\n",
              "Startup", &log))
      << log;
  EXPECT_EQ(CountNewTalkWindows(), 1u);
  const auto* window = dynamic_cast<const TalkWindow*>(registry_.GetNewTasks().back());
  ASSERT_NE(window, nullptr);
  EXPECT_NE(window->GetWindowFlags() & TalkWindow::kFlagCloseRight, 0);
  EXPECT_EQ(window->GetSpeaker(0).text, "Error.") << "TMapStringTable2 is not loaded";
  EXPECT_EQ(TMap::Backlog::Find()->GetLog().GetEntries().back().table, 1);
}

// The character-text forms: a text that names no character speaks as the
// placeholder "dummyId"; the online form shows the communication frame
// with the face, or neither when asked to hide the face; an empty text has
// no face. Closing the front window is polled until it has closed.
TEST_F(ScriptMessageTest, OnlineLinesUseTheCommunicationFrameAndUnknownSpeakersThePlaceholder) {
  StartMap();
  const std::string script =
      "function Page()\n"
      "  while not System.IsShowNextMessage() do coroutine.yield() end\n"
      "end\n"
      "function Startup()\n"
      "  while not System.IsReadyMessageWindow() do coroutine.yield() end\n"
      "  System.ShowMessageOnline(10, 'NOBODY', false)\n"
      "  Page()\n"
      "  System.ShowMessageOnline(11, 'NOBODY', true)\n"
      "  Page()\n"
      "  System.ShowMessageWithCharacterId(10, '')\n"
      "  Page()\n"
      "  System.CloseMessageWindowFront()\n"
      "  assert(not System.IsCloseMessageWindowFront())\n"
      "  while not System.IsCloseMessageWindowFront() do coroutine.yield() end\n"
      "  System.CloseMessageWindow()\n"
      "end\n";
  struct Seen {
    std::string faceSet;
    bool communication;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  bool waiting = false;  // a page is shown and not yet read
  const auto frame = [&](int, float, Input::ButtonState& pad) {
    const TalkWindow* talk = Find<TalkWindow>();
    const bool shown = talk != nullptr && talk->GetWindowState() == TalkWindow::kPageShown &&
                       !talk->IsPageFinished();
    if (shown && !waiting) {
      const TalkWindow::Speaker& speaker = talk->GetSpeaker(talk->GetFrontSlot());
      seen.push_back({speaker.faceSet, speaker.communication});
    }
    waiting = shown;
    if (shown) pad.triggered = Input::kConfirm;
  };
  std::string log;
  ASSERT_TRUE(Play(script, frame, 900, &log)) << log;
  EXPECT_EQ(seen, (std::vector<Seen>{{"dummyId", true}, {"", false}, {"", false}}));
  EXPECT_NE(log.find("dummyId"), std::string::npos) << "its face set is asked for: " << log;
}

// A caption block through the script: a chained caption (its entry's
// fourth field 1) waits for the player, stays on screen once read and the
// next caption goes below it; the last caption of the block fades the
// whole block out over half a second and the task ends. Decide shows the
// rest of a typing caption and then finishes it; a held fast-forward
// button does both at once. Each caption is logged with the number made
// from its character text and the character it names.
TEST_F(ScriptMessageTest, CaptionsOfABlockStackUnderEachOtherAndTheBlockFadesAfterItsLast) {
  StartMap();
  const size_t before = TMap::Backlog::Find()->GetLog().GetEntries().size();
  const std::string script =
      "function Startup()\n"
      "  assert(not System.IsReadyTelop())\n"
      "  while not System.IsReadyTelop() do coroutine.yield() end\n"
      "  System.ShowTelop(30, 'G1300C00100')\n"
      "  while not System.IsShowNextMessage() do coroutine.yield() end\n"
      "  System.ShowTelop(31)\n"
      "  while not System.IsShowNextMessage() do coroutine.yield() end\n"
      "end\n";
  enum Step { kTyping, kFirstRead, kSecondTyping, kFading, kGone };
  Step step = kTyping;
  int confirms = 0;
  float fadeFrom = -1.0f, goneAt = -1.0f;
  float firstFrame[4] = {}, secondFrame[4] = {};
  float firstBottom = 0.0f;
  std::string log;
  const auto frame = [&](int, float clock, Input::ButtonState& pad) {
    Telop* telop = Find<Telop>();
    bool centred = true;
    switch (step) {
      case kTyping:
        if (telop == nullptr || telop->GetLineCount() != 1) return;
        if (confirms == 0) {
          // Typing: decide shows the rest without finishing the caption.
          ASSERT_LT(telop->GetLine(0)->visibleCount,
                    static_cast<int32_t>(telop->GetLine(0)->GetRevealTimes().size()));
          pad.triggered = Input::kConfirm;
          ++confirms;
        } else if (confirms == 1) {
          EXPECT_EQ(telop->GetLine(0)->visibleCount,
                    static_cast<int32_t>(telop->GetLine(0)->GetRevealTimes().size()));
          EXPECT_FALSE(telop->IsCaptionFinished());
          EXPECT_EQ(telop->GetCaptionState(), Telop::kShowing);
          pad.triggered = Input::kConfirm;
          ++confirms;
        } else {
          EXPECT_TRUE(telop->IsCaptionFinished());
          EXPECT_EQ(telop->GetCaptionState(), Telop::kIdle) << "the block waits for more";
          ASSERT_TRUE(telop->GetLineFrame(0, firstFrame, &centred));
          EXPECT_FALSE(centred);
          for (const auto& run : telop->GetLine(0)->GetRuns())
            firstBottom = std::max(firstBottom, run.rect[3]);
          step = kFirstRead;
        }
        return;
      case kFirstRead:
        if (telop->GetLineCount() != 2) return;
        ASSERT_TRUE(telop->GetLineFrame(1, secondFrame, &centred));
        // The first line has no line feed: it still counts, so the second
        // caption goes 2 pixels below its text.
        EXPECT_FLOAT_EQ(secondFrame[1] - firstFrame[1], telop->GetBlockOffset());
        EXPECT_GE(secondFrame[1], firstBottom + 2.0f);
        EXPECT_GT(firstBottom, firstFrame[1]);
        EXPECT_EQ(telop->GetLine(0)->GetLaidOutText(), "caption one");
        EXPECT_FALSE(telop->GetLine(0)->HasEndMark());
        EXPECT_TRUE(telop->GetLine(1)->HasEndMark());
        step = kSecondTyping;
        [[fallthrough]];
      case kSecondTyping:
        pad.held = Input::kAccelerate;
        if (telop->GetCaptionState() == Telop::kFading) {
          fadeFrom = clock;
          step = kFading;
        }
        return;
      case kFading:
        if (telop == nullptr) {
          goneAt = clock;
          step = kGone;
        } else {
          EXPECT_LT(telop->GetAlpha(), 1.0f);
          EXPECT_EQ(telop->GetLineCount(), 2u) << "the whole block fades";
        }
        return;
      case kGone:
        return;
    }
  };
  ASSERT_TRUE(Play(script, frame, 600, &log)) << log;
  ASSERT_EQ(step, kGone);
  EXPECT_NEAR(goneAt - fadeFrom, Telop::kFadeSeconds, 3 * kFrame);

  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  ASSERT_EQ(entries.size(), before + 2);
  EXPECT_EQ(entries[before].kind, Backlog::kTelop);
  EXPECT_EQ(entries[before].messageId, 30);
  EXPECT_EQ(entries[before].extra, 11300) << "\"1\" and the text's characters 2 to 6";
  EXPECT_EQ(entries[before].speaker, Database::ParseSpecId("G1300C00100"));
  EXPECT_EQ(entries[before].table, 0);
  EXPECT_EQ(entries[before + 1].messageId, 31);
  EXPECT_EQ(entries[before + 1].extra, -1);
  EXPECT_TRUE(entries[before + 1].speaker.IsNone());
}

// How a caption finishes by itself: the centred caption 6 s after it is
// fully shown, the one without key wait after its seconds (centred unless
// told otherwise), any caption in the auto mode after the speed's wait;
// without either it waits for the player.
TEST_F(ScriptMessageTest, ACaptionFinishesByItselfAfterItsTimeOutOrTheAutoWait) {
  struct Case {
    const char* call;
    int autoSpeed;  // -1: the auto mode off
    float seconds;  // from fully shown to finished; 0: never within 8 s
    bool centred;
  };
  const Case cases[] = {
      {"System.ShowTelopCenter(31)", -1, 6.0f, true},
      {"System.ShowTelopWithoutKeyWait(31, 2)", -1, 2.0f, true},
      {"System.ShowTelopWithoutKeyWait(31, 2, false)", -1, 2.0f, false},
      {"System.ShowTelop(31)", 3, 1.0f, false},
      {"System.ShowTelop(31)", -1, 0.0f, false},
  };
  SetRoot(&registry_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    GameFlags::SetWord(TalkWindow::kAutoModeWord, c.autoSpeed >= 0 ? 1 : 0);
    GameFlags::SetWord(TalkWindow::kAutoSpeedWord, c.autoSpeed >= 0 ? c.autoSpeed : 0);
    const std::string script =
        std::string(
            "function Startup()\n"
            "  while not System.IsReadyTelop() do coroutine.yield() end\n  ") +
        c.call + "\n  while System.IsReadyTelop() do coroutine.yield() end\nend\n";
    float shownAt = -1.0f, finishedAt = -1.0f;
    bool centred = false;
    float frame[4] = {};
    std::string log;
    const bool ended = Play(
        script,
        [&](int, float clock, Input::ButtonState&) {
          const Telop* telop = Find<Telop>();
          if (telop == nullptr || telop->GetLineCount() == 0) return;
          const ScriptString* line = telop->GetLine(0);
          if (shownAt < 0.0f &&
              line->visibleCount >= static_cast<int32_t>(line->GetRevealTimes().size()))
            shownAt = clock;
          if (finishedAt < 0.0f && telop->GetCaptionState() != Telop::kShowing) finishedAt = clock;
          telop->GetLineFrame(0, frame, &centred);
        },
        static_cast<int>(8.0f / kFrame), &log);
    if (c.seconds == 0.0f) {
      EXPECT_FALSE(ended);
      EXPECT_LT(finishedAt, 0.0f) << "waits for the player";
    } else {
      EXPECT_TRUE(ended) << log;
      ASSERT_GE(shownAt, 0.0f);
      EXPECT_NEAR(finishedAt - shownAt, c.seconds, 3 * kFrame);
    }
    EXPECT_EQ(centred, c.centred);
    if (c.centred) {
      EXPECT_EQ((std::vector<float>(frame, frame + 4)), (std::vector<float>{0, 0, 1920, 1080}));
    } else {
      EXPECT_EQ((std::vector<float>(frame, frame + 4)), (std::vector<float>{319, 224, 1599, 803}));
    }
    registry_.DestroyTasks();
  }
}

// The caption's reading of its voice entry and table: a chained entry
// continues the block ("$e"), a blank-line field other than 1 ends the
// caption with a blank line, a malformed number is reported and the rest
// of the entry unused; a message missing from the table reads "Error.".
// A block that would grow past the bottom of the screen starts again at
// the top.
TEST_F(ScriptMessageTest, ACaptionReadsItsEntryAndABlockStaysOnTheScreen) {
  struct Case {
    int32_t id;
    const char* voice;
    bool chained;
    bool blankAfter;
    const char* said;  // the console line, or null
  };
  const Case cases[] = {
      {30, "", true, false, nullptr},
      {31, "", false, false, nullptr},
      {32, "v32", false, true, nullptr},
      {33, "v33", false, false, "[Telop] voiceTable(ID: 33) の形式が正しくありません。\n"},
      {34, "", false, false, "[Telop] テーブルに存在しないメッセージID(34)が指定されました。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    native::testing::LogCapture log;
    Telop telop;
    telop.Show(c.id, false);
    EXPECT_EQ(telop.GetLine(0)->HasEndMark(), !c.chained);
    EXPECT_EQ(telop.HasBlankLineAfter(), c.blankAfter);
    EXPECT_EQ(telop.GetVoiceName(), c.voice);
    if (c.said != nullptr) {
      EXPECT_NE(log.Text().find(c.said), std::string::npos) << log.Text();
    }
    if (c.id == 34) {
      EXPECT_EQ(telop.GetLine(0)->GetLaidOutText(), "Error.");
    }
  }
  Telop block;
  float top = 0.0f;
  bool centred = false;
  float frame[4] = {};
  constexpr int kCaptions = 1000;
  for (int i = 0; i < kCaptions; ++i) {
    block.Show(30, false);
    ASSERT_TRUE(block.GetLineFrame(block.GetLineCount() - 1, frame, &centred));
    ASSERT_LT(frame[1], 1080.0f) << i;
    top = std::max(top, frame[1]);
  }
  EXPECT_LT(block.GetLineCount(), static_cast<size_t>(kCaptions));
  EXPECT_GT(top, 900.0f) << "the block did grow downward first";
}

// During an event skip the caption and two-speaker functions open no
// window and only log; the readiness polls answer true, and the page
// question fades out a running caption block.
TEST_F(ScriptMessageTest, DuringAnEventSkipCaptionsAndTwoSpeakersOnlyLogAndARunningBlockFades) {
  StartMap();
  auto* running = new Telop;
  registry_.AddTask(running, Task::kPriorityLast);
  running->Show(30, false);
  const size_t before = TMap::Backlog::Find()->GetLog().GetEntries().size();
  registry_.SetFlags(RootTask::kFlagEventSkipRunning);
  std::string log;
  ASSERT_TRUE(
      RunHook("function Startup()\n"
              "  assert(System.IsReadyTelop())\n"
              "  System.ShowTelop(31, 'G1400C00100')\n"
              "  System.ShowTelopCenter(32)\n"
              "  assert(System.IsShowNextMessage())\n"
              "  assert(System.IsReadyTwoMessageWindow())\n"
              "  System.ShowTwoMessage(10, 'G1300C00100', 11, '')\n"
              "  assert(System.IsShowNextMessage())\n"
              "end\n",
              "Startup", &log))
      << log;
  EXPECT_EQ(running->GetLineCount(), 1u);
  EXPECT_EQ(running->GetCaptionState(), Telop::kFading);
  EXPECT_EQ(registry_.FindTask(TwoTalkWindow::kTypeId), nullptr);
  EXPECT_EQ(registry_.GetNewTasks().size(), 1u) << "no other window";
  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  ASSERT_EQ(entries.size(), before + 3);
  EXPECT_EQ(entries[before].kind, Backlog::kTelop);
  EXPECT_EQ(entries[before].speaker, Database::ParseSpecId("G1400C00100"));
  EXPECT_EQ(entries[before + 1].messageId, 32);
  EXPECT_EQ(entries[before + 2].kind, Backlog::kTalk);
  EXPECT_EQ(entries[before + 2].messageId, 10);
  EXPECT_EQ(entries[before + 2].colour, 2) << "colour kind 1 of the voice table";

  // A caption shown into the fading block starts a new one at full alpha.
  for (int i = 0; i < 3; ++i) RunFrame();
  ASSERT_LT(running->GetAlpha(), 1.0f);
  running->Show(31, false);
  EXPECT_EQ(running->GetLineCount(), 1u);
  EXPECT_EQ(running->GetCaptionState(), Telop::kShowing);
  RunFrame();
  EXPECT_FLOAT_EQ(running->GetAlpha(), 1.0f);
}

// Two speakers at once: both pages appear on the same frame, one key acts
// on both halves, the script's page question follows the lower half only,
// and closing ends the window once both halves have closed.
TEST_F(ScriptMessageTest, TwoSpeakersShowTogetherAndTheScriptFollowsTheLowerPage) {
  StartMap();
  const size_t before = TMap::Backlog::Find()->GetLog().GetEntries().size();
  const std::string script =
      "function Startup()\n"
      "  while not System.IsReadyTwoMessageWindow() do coroutine.yield() end\n"
      "  System.ShowTwoMessage(11, 'G1300C00100', 10, 'G1400C00100')\n"
      "  while not System.IsShowNextMessage() do coroutine.yield() end\n"
      "  System.CloseMessageWindow()\n"
      "end\n";
  bool pressed = false, together = false;
  std::string log;
  const auto frame = [&](int, float, Input::ButtonState& pad) {
    TwoTalkWindow* two = Find<TwoTalkWindow>();
    if (two == nullptr || pressed) return;
    const bool upper = two->Upper().GetPage() != nullptr;
    const bool lower = two->Lower().GetPage() != nullptr;
    if (upper || lower) {
      EXPECT_TRUE(upper && lower) << "the pages appear together";
      together = upper && lower;
    }
    // The lower page is the shorter: once it is fully shown, decide
    // finishes it while the upper one is still typing.
    if (two->Lower().GetWindowState() == TalkWindow::kPageShown) {
      ASSERT_NE(two->Upper().GetWindowState(), TalkWindow::kPageShown);
      pad.triggered = Input::kConfirm;
      pressed = true;
    }
  };
  ASSERT_TRUE(Play(script, frame, 600, &log)) << log;
  EXPECT_TRUE(together);
  TwoTalkWindow* two = Find<TwoTalkWindow>();
  ASSERT_NE(two, nullptr);
  EXPECT_FALSE(two->Upper().IsPageFinished()) << "the upper page does not hold the script back";
  EXPECT_EQ(two->Upper().GetPage(), nullptr) << "closed";
  for (int i = 0; i < 60 && Find<TwoTalkWindow>() != nullptr; ++i) RunFrame();
  EXPECT_EQ(Find<TwoTalkWindow>(), nullptr) << "ended with both halves";
  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  ASSERT_EQ(entries.size(), before + 2);
  EXPECT_EQ(entries[before].messageId, 11);
  EXPECT_EQ(entries[before].speaker, Database::ParseSpecId("G1300C00100"));
  EXPECT_EQ(entries[before + 1].messageId, 10);
  EXPECT_EQ(entries[before + 1].colour, 2);
}

// The caption window on its real layout: the first message unfolds it
// over 0.4 s (first its width, from half time on its height, never below
// a tenth), a held fast-forward button finishes a message only once it is
// fully shown, a second message shows without unfolding again, a missing
// message reads "Error." with its console line, and closing folds the
// window away and ends it.
TEST_F(ScriptMessageTest, TheCaptionWindowUnfoldsReadsItsMessagesAndFoldsAway) {
  const std::string package = LayoutSample::BuildTelopWindowPackage();
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(package.data()),
                                            package.size(), TelopWindow::kLayoutName);
  StartMap();
  const size_t before = TMap::Backlog::Find()->GetLog().GetEntries().size();
  const std::string script =
      "function Startup()\n"
      "  assert(not System.IsReadyTelopWindow())\n"
      "  while not System.IsReadyTelopWindow() do coroutine.yield() end\n"
      "  System.ShowTelopWindow(35, 0, 'G1300C00100')\n"
      "  while not System.IsShowNextMessage() do coroutine.yield() end\n"
      "  System.ShowTelopWindow(34)\n"
      "  while not System.IsShowNextMessage() do coroutine.yield() end\n"
      "  System.CloseMessageWindow()\n"
      "end\n";
  struct Sample {
    float clock;
    float x, y;
    bool shown;
  };
  std::vector<Sample> unfold;
  float unfoldFrom = -1.0f, shownAt = -1.0f, fullAt = -1.0f, finishedAt = -1.0f;
  bool second = false, secondUnfolded = false;
  int confirms = 0;
  std::string log;
  const auto frame = [&](int, float clock, Input::ButtonState& pad) {
    TelopWindow* window = Find<TelopWindow>();
    if (window == nullptr || window->GetMessage() == nullptr) return;
    LayoutAnime::LayoutNodeBase* folder =
        window->GetPackage()->FindNode(TelopWindow::kLayoutName, "ScalingFolder");
    ASSERT_NE(folder, nullptr) << "the real layout";
    if (!second) {
      if (unfoldFrom < 0.0f && window->GetFoldMode() == TelopWindow::kUnfolding) unfoldFrom = clock;
      if (unfoldFrom >= 0.0f && unfold.size() < 40)
        unfold.push_back(
            {clock - unfoldFrom, folder->GetScale().x, folder->GetScale().y, window->IsShown()});
      const ScriptString* message = window->GetMessage();
      if (shownAt < 0.0f && window->IsShown()) shownAt = clock;
      if (fullAt < 0.0f && window->IsShown() &&
          message->visibleCount >= static_cast<int32_t>(message->GetRevealTimes().size()))
        fullAt = clock;
      if (finishedAt < 0.0f && window->IsPageFinished()) {
        finishedAt = clock;
        EXPECT_GE(fullAt, 0.0f) << "fast-forward finishes a fully shown message only";
      }
      if (window->IsShown()) pad.held = Input::kAccelerate;
      if (window->GetMessage()->GetLaidOutText() == "Error.") second = true;
      return;
    }
    secondUnfolded = secondUnfolded || window->GetFoldMode() == TelopWindow::kUnfolding;
    if (window->GetWindowState() == TelopWindow::kShown && confirms == 0) {
      pad.triggered = Input::kConfirm;
      ++confirms;
    }
  };
  ASSERT_TRUE(Play(script, frame, 600, &log)) << log;
  EXPECT_TRUE(second);
  EXPECT_FALSE(secondUnfolded) << "an open window shows the next message at once";
  EXPECT_EQ(confirms, 1);
  EXPECT_NE(log.find("[TelopWindow] テーブルに存在しないメッセージID(34)が指定されました。\n"),
            std::string::npos)
      << log;

  ASSERT_FALSE(unfold.empty());
  const auto at = [&](float seconds) {
    for (const Sample& s : unfold) {
      if (s.clock >= seconds - 0.001f) return s;
    }
    return unfold.back();
  };
  for (const Sample& s : unfold) EXPECT_GE(s.y, 0.1f);
  const Sample quarter = at(0.1f), threeQuarters = at(0.3f), end = at(0.4f);
  EXPECT_NEAR(quarter.x, 0.5f, 0.1f);
  EXPECT_FLOAT_EQ(quarter.y, 0.1f);
  EXPECT_FALSE(quarter.shown);
  EXPECT_FLOAT_EQ(threeQuarters.x, 1.0f);
  EXPECT_NEAR(threeQuarters.y, 0.5f, 0.1f);
  EXPECT_FLOAT_EQ(end.x, 1.0f);
  EXPECT_FLOAT_EQ(end.y, 1.0f);
  EXPECT_TRUE(end.shown);
  ASSERT_GE(shownAt, 0.0f);
  EXPECT_GT(fullAt, shownAt + 2 * kFrame) << "still typing, three times as fast";
  EXPECT_GE(finishedAt, fullAt);
  EXPECT_LE(finishedAt - fullAt, 2 * kFrame);

  // Closed: the window folds away and ends.
  TelopWindow* window = Find<TelopWindow>();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetFoldMode(), TelopWindow::kFolding);
  int frames = 0;
  for (; frames < 120 && Find<TelopWindow>() != nullptr; ++frames) RunFrame();
  EXPECT_EQ(Find<TelopWindow>(), nullptr);
  EXPECT_NEAR(frames * kFrame, TelopWindow::kFoldSeconds, 3 * kFrame);

  const auto& entries = TMap::Backlog::Find()->GetLog().GetEntries();
  ASSERT_EQ(entries.size(), before + 2);
  EXPECT_EQ(entries[before].kind, Backlog::kTelop);
  EXPECT_EQ(entries[before].messageId, 35);
  EXPECT_EQ(entries[before].extra, 11300);
  EXPECT_EQ(entries[before + 1].messageId, 34);
}

// In the stage talk a chained block is centred vertically: the first
// caption gets half the free lines of the language's budget (15 lines in
// Japanese) as leading blank lines, counting a blank line after each
// caption unless its entry's third field is 1; each later caption of the
// block gets one. A chain that would pass the budget ends the block at the
// last caption that fits, whatever its entry asks.
TEST_F(ScriptMessageTest, AStageTalkBlockIsCentredByLeadingBlankLinesWithinItsLineBudget) {
  const std::string lang = "data/language/japanese/";
  folder_.Write(lang + "StageCommentStringTable.tbl",
                LanguageTest::BuildTable({{50, "a\nb\nc"},
                                          {51, "d"},
                                          {52, "e"},
                                          {60, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"},
                                          {61, "1\n2\n3\n4\n5\n6\n7\n8"},
                                          {62, "x"}}));
  folder_.Write(lang + "StageCommentVoiceTable.tbl", LanguageTest::BuildTable({
                                                         {50, ",0,1,1"},
                                                         {51, ",0,0,1"},
                                                         {52, ",0,1,0"},
                                                         {60, ",0,1,1"},
                                                         {61, ",0,1,1"},
                                                     }));
  for (const char* name : {"StageCommentStringTable", "StageCommentVoiceTable"})
    ASSERT_TRUE(Language::LoadTable(name)) << name;
  struct Case {
    std::vector<int32_t> ids;  // the block's captions, in order
    std::vector<int> leading;  // leading blank lines of each
    int32_t blockEnd;
    bool endsAfterFirst;  // the first caption ends the block
  };
  const Case cases[] = {
      // 3 + (1 + 1 blank) + 1 = 6 lines: (15 - 6) / 2 = 4.
      {{50, 51, 52}, {4, 1, 1}, -1, false},
      // 10 lines fit, 10 + 8 do not: the block ends at 60.
      {{60}, {2}, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.front());
    Telop telop(true);
    for (size_t i = 0; i < c.ids.size(); ++i) {
      telop.Show(c.ids[i], false);
      EXPECT_EQ(telop.GetLeadingBlankLines(), c.leading[i]) << i;
      // The blank lines push the caption's text down.
      float frame[4] = {};
      bool centred = true;
      ASSERT_TRUE(telop.GetLineFrame(i, frame, &centred));
      const float textTop = telop.GetLine(i)->GetRuns().back().rect[1];
      EXPECT_GE(textTop, frame[1] + static_cast<float>(c.leading[i]) * Telop::kLineSpacing) << i;
    }
    EXPECT_EQ(telop.GetBlockEndId(), c.blockEnd);
    EXPECT_EQ(telop.GetLine(0)->HasEndMark(), c.endsAfterFirst);
  }
}

}  // namespace
}  // namespace TMap
