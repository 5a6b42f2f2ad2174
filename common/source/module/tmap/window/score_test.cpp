#include "common/source/module/tmap/window/score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/commonlayout/backlog.h"
#include "common/source/module/tmap/backlog/mapbacklog.h"
#include "common/source/module/tmap/core/resource/layoutpackagesource.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/utility/maptext.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/samplelayouts.h"

namespace TMap {
namespace {

using TaskTest::kFrame;

// The map's resource manager as the panel sees it: the sample "score"
// package, or none.
class ScoreSource : public Task, public LayoutPackageSource {
 public:
  explicit ScoreSource(bool hasPackage)
      : Task(TaskType::kResourceManager, false),
        zip_(hasPackage ? LayoutSample::BuildScorePackage() : std::string()) {}
  void Update(const TaskParam&) override {}
  const uint8_t* LoadLayoutPackage(const char* name, size_t* size) override {
    if (zip_.empty() || std::string(name) != Score::kLayoutName) return nullptr;
    *size = zip_.size();
    return reinterpret_cast<const uint8_t*>(zip_.data());
  }

 private:
  std::string zip_;
};

// A task of a given type that stands for a window.
class Stand : public Task {
 public:
  explicit Stand(uint16_t type) : Task(type, false) {}
  void Update(const TaskParam&) override {}
};

// The script runner with a hook that has run for a given time.
class Runner : public EventScriptRunner {
 public:
  explicit Runner(float seconds) : EventScriptRunner(false) { SetHookSeconds(seconds); }
  void StartEventSkip() override {}
  void Update(const TaskParam&) override {}
};

// The map switcher (task 62) in a given state.
class Switcher : public Task, public MapSwitcherView {
 public:
  Switcher() : Task(MapSwitcherView::kTypeId, false) {}
  void Update(const TaskParam&) override {}
  void SetMapList(std::vector<int32_t>) override {}
  void SetThumbnails(std::vector<const Drawing::Texture*>) override {}
  int32_t GetSwitcherState() const override { return state; }
  int32_t state = 1;
};

class ScoreTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRoot(&registry_); }
  void TearDown() override {
    registry_.DestroyTasks();
    SetRoot(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  // The panel over a source with or without its package, run until its
  // layout is set up or has failed.
  void StartPanel(bool hasPackage) {
    registry_.AddTask(new ScoreSource(hasPackage), 100);
    score_ = new Score;
    registry_.AddTask(score_, Task::kPriorityLast);
    ASSERT_TRUE(RunUntil([&] { return score_->IsBound() || score_->IsLayoutFailed(); }));
  }
  void Frame() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    registry_.MergeNewTasks();
    registry_.RunPass(TaskParam{&buttons_, &mouse_, kFrame, 0});
    registry_.DrawTasks(0);
  }
  // Frames until `done`; the frames run are counted. A minute at most.
  bool RunUntil(const std::function<bool()>& done, int* frames = nullptr) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      Frame();
      if (frames != nullptr) ++*frames;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }
  LayoutAnime::LayAniPackage* Package() const {
    return LayoutAnime::GetGlobalManager().FindPackage(Score::kLayoutName);
  }
  std::string Text(const char* node) const {
    const char* text = Package()->GetNodeText(Score::kLayoutName, node)->GetText();
    return text != nullptr ? text : "";
  }
  float Alpha(const char* node) const {
    return Package()->GetNodeBase(Score::kLayoutName, node)->GetColor().a;
  }

  TaskRegistry registry_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  Score* score_ = nullptr;
};

// Each gain shows its steps (the critical bonus and the overkill only when
// it has them) and then counts into the total; the time it takes follows
// its steps and the size of the total.
TEST_F(ScoreTest, AGainShowsItsStepsAndCountsIntoTheTotal) {
  ASSERT_NO_FATAL_FAILURE(StartPanel(true));
  score_->SetScoreQuiet(1000);
  ASSERT_EQ(Text("ScoreText"), ToFullWidthNumber(1000, 0));
  const struct {
    const char* name;
    Score::Gain gain;
    float seconds;  // from the gain to the panel at rest
    bool critical, overkill;
    const char* multiplier;
  } cases[] = {
      // fade in 0.5 + 0.3, count in 100 / 220, fade out 0.3
      {"plain", {100, 0, 0, 100}, 0.8f + 100.0f / 220.0f + 0.3f, false, false, nullptr},
      // + critical in 0.3 and its count 0.5 + 0.5, then 0.5 before the count in
      {"critical",
       {100, 50, 0, 150},
       0.8f + 0.3f + 1.0f + 0.5f + 150.0f / 220.0f + 0.3f,
       true,
       false,
       nullptr},
      {"overkill",
       {100, 0, 5, 150},
       0.8f + 0.3f + 1.0f + 0.5f + 150.0f / 220.0f + 0.3f,
       false,
       true,
       "×１．５"},
      // both, and a count in that is capped at one second
      {"both",
       {100, 50, 12, 300},
       0.8f + 0.3f + 1.0f + 0.8f + 1.0f + 1.5f + 0.3f,
       true,
       true,
       "×２．２"},
  };
  int32_t total = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    score_->AddScore(c.gain);
    total += c.gain.total;
    EXPECT_EQ(registry_.GetScore(), total) << "the stage's score at once";
    EXPECT_TRUE(score_->IsBusy());
    if (c.multiplier != nullptr) {
      EXPECT_EQ(Text("MultiplierText"), c.multiplier);
    }
    float critical = 0.0f, overkill = 0.0f;
    int frames = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
          critical = std::max(critical, Alpha("Critical"));
          overkill = std::max(overkill, Alpha("Overkill"));
          return !score_->IsBusy();
        },
        &frames));
    const float seconds = static_cast<float>(frames) * kFrame;
    // A step starts on the frame after the one before ends.
    EXPECT_GE(seconds, c.seconds - 2.0f * kFrame);
    EXPECT_LE(seconds, c.seconds + 10.0f * kFrame);
    EXPECT_EQ(critical > 0.99f, c.critical);
    EXPECT_EQ(overkill > 0.99f, c.overkill);
    EXPECT_EQ(critical > 0.0f, c.critical);
    EXPECT_EQ(overkill > 0.0f, c.overkill);
    EXPECT_EQ(score_->GetShownScore(), total);
    EXPECT_EQ(Text("ScoreText"), ToFullWidthNumber(total, 0));
    EXPECT_EQ(Alpha("Bonus"), 0.0f);
  }
  // A gain of nothing changes nothing.
  score_->AddScore({100, 0, 0, 0});
  EXPECT_EQ(registry_.GetScore(), total);
  EXPECT_FALSE(score_->IsBusy());
}

// A gain that comes while the last one shows puts the panel back to the
// stage's score first; the score stops at its largest value.
TEST_F(ScoreTest, AGainOverTheLastOneStartsFromTheStageScoreWhichHasACap) {
  ASSERT_NO_FATAL_FAILURE(StartPanel(true));
  score_->SetScoreQuiet(Score::kMaxScore - 100);
  score_->AddScore({50, 0, 0, 50});
  for (int i = 0; i < 30; ++i) Frame();
  ASSERT_TRUE(score_->IsBusy());
  EXPECT_EQ(score_->GetShownScore(), Score::kMaxScore - 100);
  score_->AddScore({500, 0, 0, 500});
  EXPECT_EQ(score_->GetShownScore(), Score::kMaxScore - 50);
  EXPECT_EQ(Text("ScoreText"), ToFullWidthNumber(Score::kMaxScore - 50, 0));
  EXPECT_EQ(registry_.GetScore(), Score::kMaxScore);
  ASSERT_TRUE(RunUntil([&] { return !score_->IsBusy(); }));
  EXPECT_EQ(score_->GetShownScore(), Score::kMaxScore);
  EXPECT_EQ(Text("ScoreText"), ToFullWidthNumber(Score::kMaxScore, 0));
  score_->SetScoreQuiet(10);
  EXPECT_EQ(registry_.GetScore(), Score::kMaxScore);
}

// The panel slides away while a window, the dialogue log or a long script
// event has the screen, and comes back for a gain or once the screen is
// free.
TEST_F(ScoreTest, ThePanelGivesWayToWhatTakesTheScreenButNotDuringAGain) {
  ASSERT_NO_FATAL_FAILURE(StartPanel(true));
  const auto settled = [&](float y) { return RunUntil([&] { return score_->GetSlideY() == y; }); };
  ASSERT_TRUE(settled(0.0f));
  // Each case covers the screen and gives what uncovers it.
  const auto task = [this](Task* cover) -> std::function<void()> {
    registry_.AddTask(cover, Task::kPriorityLast);
    return [cover] { cover->End(); };
  };
  const struct {
    const char* name;
    std::function<std::function<void()>()> cover;
  } cases[] = {
      {"message box", [&] { return task(new Stand(18)); }},
      {"battle", [&] { return task(new Stand(5)); }},
      {"dialogue log",
       [this]() -> std::function<void()> {
         // The map's log, opened over the map as its windows open it.
         registry_.AddTask(new TMap::Backlog, Task::kPriorityLast);
         const std::string zip = LayoutSample::BuildBacklogPackage();
         LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(zip.data()),
                                                   zip.size(), CommonLayout::Backlog::kPackageName);
         EXPECT_TRUE(RunUntil([&] { return TMap::Backlog::Find()->PollLayout(); }));
         EXPECT_TRUE(TMap::Backlog::Open());
         return [this] {
           buttons_.triggered = Input::kCancel;
           Frame();
           Input::ClearButtonState(buttons_);
           EXPECT_TRUE(RunUntil([&] { return !TMap::Backlog::Find()->IsShowing(); }));
         };
       }},
      {"long script event", [&] { return task(new Runner(0.6f)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::function<void()> uncover = c.cover();
    int frames = 0;
    ASSERT_TRUE(RunUntil([&] { return score_->GetSlideY() == Score::kHiddenY; }, &frames));
    // 125 at 625 a second: a fifth of a second.
    EXPECT_LE(static_cast<float>(frames) * kFrame, 0.2f + 3.0f * kFrame);
    score_->AddScore({10, 0, 0, 10});
    ASSERT_TRUE(settled(0.0f)) << "a gain shows";
    ASSERT_TRUE(RunUntil([&] { return !score_->IsBusy(); }));
    ASSERT_TRUE(settled(Score::kHiddenY));
    uncover();
    ASSERT_TRUE(settled(0.0f));
  }
  // A script event shorter than half a second leaves it.
  registry_.AddTask(new Runner(0.4f), Task::kPriorityLast);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(score_->GetSlideY(), 0.0f);

  // The map switcher's strip leaves it; its link view (state 2) and the
  // view's animations (3) take the top of the screen even from a gain.
  auto* switcher = new Switcher;
  registry_.AddTask(switcher, Task::kPriorityLast);
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(score_->GetSlideY(), 0.0f) << "the strip";
  for (const int32_t state : {2, 3}) {
    SCOPED_TRACE(state);
    switcher->state = state;
    ASSERT_TRUE(settled(Score::kHiddenY));
    score_->AddScore({10, 0, 0, 10});
    for (int i = 0; i < 20; ++i) Frame();
    EXPECT_EQ(score_->GetSlideY(), Score::kHiddenY) << "a gain stays hidden";
    ASSERT_TRUE(RunUntil([&] { return !score_->IsBusy(); }));
    switcher->state = 1;
    ASSERT_TRUE(settled(0.0f));
  }
}

// Without its layout the panel says so once and draws nothing, but the
// score is kept and a gain never keeps anyone waiting.
TEST_F(ScoreTest, WithoutItsLayoutTheScoreIsStillKept) {
  native::testing::LogCapture logged;
  ASSERT_NO_FATAL_FAILURE(StartPanel(false));
  EXPECT_TRUE(score_->IsLayoutFailed());
  EXPECT_FALSE(score_->IsLoaded());
  score_->AddScore({100, 20, 3, 180});
  EXPECT_EQ(registry_.GetScore(), 180);
  ASSERT_TRUE(RunUntil([&] { return !score_->IsBusy(); }));
  EXPECT_EQ(score_->GetShownScore(), 180);
  const std::string text = logged.Text();
  EXPECT_NE(text.find("## Score: the layout score cannot be had"), std::string::npos) << text;
  EXPECT_EQ(text.find("cannot be had"), text.rfind("cannot be had")) << text;
}

}  // namespace
}  // namespace TMap
