#include "common/source/module/tmap/view/background.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/testsupport/mapresourcefixture.h"
#include "common/source/module/tmap/testsupport/tengrid.h"
#include "common/source/module/tmap/view/floatingobject.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/serialization/modelfile.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/zipwriter.h"
#include "tools/modelsample/samplemodel.h"

namespace TMap {
namespace {

// A map of `width` x `height` cells whose cell (x, y) has the grid colour
// index `indices[y][x]` (index 0 when the row is short), the background
// `name` and the model's placement height `y`.
std::unique_ptr<Map> MakeMap(const std::string& name, float y,
                             const std::vector<std::vector<uint8_t>>& indices = {},
                             uint8_t width = 4, uint8_t height = 3) {
  MapInfo info;
  info.width = width;
  info.height = height;
  info.text2 = name;
  info.value80 = 1.0f;
  info.value88 = y;
  info.value96 = 1.0f;
  info.cells.resize(static_cast<size_t>(width) * height);
  for (size_t row = 0; row < indices.size() && row < height; ++row) {
    for (size_t x = 0; x < indices[row].size() && x < width; ++x) {
      info.cells[row * width + x].value12 = indices[row][x];
    }
  }
  // Index 0 opaque white, 1 half-transparent red, 2 invisible.
  const float colours[4][4] = {{1, 1, 1, 1}, {1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 4; ++c) info.colors[i][c] = colours[i][c];
  }
  return std::make_unique<Map>(std::move(info));
}

class BackgroundTest : public TMapTest::MapResourceFixture {
 protected:
  void SetUp() override {
    MapResourceFixture::SetUp();
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadTenUnitGrid(&folder_));
    // Two background packages: the sample cube as each one's model.
    const std::vector<uint8_t> model = dav::WriteModel(*ModelSample::BuildCube());
    for (const char* name : {"plain", "hills", "coast"}) {
      LayoutSample::ZipWriter zip;
      zip.Add(std::string(name) + ".pmdl", std::string(model.begin(), model.end()));
      folder_.Write(std::string(Background::kFolder) + name + ".zip", zip.Finish());
    }
    background_ = std::make_unique<Background>();
  }
  void TearDown() override {
    background_.reset();
    MapResourceFixture::TearDown();
  }
  // Frames of 0.1 s (the background, then the registry with its fades and
  // timings) until `done`.
  bool Run(const std::function<bool()>& done) {
    return RunUntil([&] {
      background_->Update(kResourceFrameSeconds);
      // The stage has no lists of its own to wait for.
      background_->OnStageListsReady();
      return done();
    });
  }
  bool RunToRest() {
    return Run([&] { return background_->GetState() == Background::kShown; });
  }
  bool HasCover() const { return registry_.FindTask(Background::kFadeType) != nullptr; }

  std::unique_ptr<Background> background_;
};

TEST_F(BackgroundTest, ANewBackgroundLoadsUnderACoverAndTwoStayCached) {
  auto plain = MakeMap("plain", 0.0f);
  background_->SetMap(plain.get(), false);
  ASSERT_EQ(background_->GetState(), Background::kFadeOut);
  // The screen is covered before anything loads.
  background_->Update(kResourceFrameSeconds);
  RunRegistryFrame(0.0f, 0);
  ASSERT_TRUE(HasCover());
  EXPECT_FALSE(background_->IsSwitchable());
  ASSERT_TRUE(Run([&] { return background_->IsSwitchable(); }));
  const auto* cover = dynamic_cast<const Fade*>(registry_.FindTask(Background::kFadeType));
  ASSERT_NE(cover, nullptr);
  EXPECT_GE(cover->alpha, 1.0f);
  ASSERT_TRUE(RunToRest());
  ASSERT_NE(background_->GetModel(), nullptr);
  EXPECT_EQ(background_->GetName(), "plain");
  // The cover lifts once the model is placed and then goes.
  ASSERT_TRUE(RunUntil([&] { return !HasCover(); }));

  const std::unique_ptr<Map> maps[] = {MakeMap("hills", 0.0f), MakeMap("coast", 0.0f)};
  for (const auto& map : maps) {
    // The model shown before stays cached while the next one loads, so a
    // new model cannot take its address (an evicted one's address may be
    // reused by the allocator, which a comparison with it would miss).
    dav::ModelDrawer* before = background_->GetModel();
    background_->SetMap(map.get(), false);
    ASSERT_TRUE(RunToRest()) << map->GetInfo().text2;
    EXPECT_EQ(background_->GetName(), map->GetInfo().text2);
    EXPECT_NE(background_->GetModel(), before);
    EXPECT_LE(background_->GetCacheCount(), Background::kCacheSize);
  }
  // The third background evicted the first; back to the second reuses its
  // model without asking for the package again.
  EXPECT_EQ(background_->GetCacheCount(), 2u);
  dav::ModelDrawer* coast = background_->GetModel();
  background_->SetMap(maps[0].get(), true);
  background_->Update(kResourceFrameSeconds);
  EXPECT_TRUE(background_->IsSwitchable());
  ASSERT_TRUE(RunToRest());
  background_->PruneCache();
  EXPECT_EQ(background_->GetCacheCount(), 1u);
  EXPECT_NE(background_->GetModel(), coast);
}

// The model file is read in the update that starts it (reading builds its
// device buffers, which a worker thread may not make): the read starts and
// ends in one update, and a map change right after loads the new map's model.
TEST_F(BackgroundTest, AModelIsReadInTheUpdateThatStartsIt) {
  auto plain = MakeMap("plain", 0.0f);
  auto hills = MakeMap("hills", 0.0f);
  background_->SetMap(plain.get(), true);
  int framesBeforeARead = 0;
  ASSERT_TRUE(Run([&] {
    framesBeforeARead += background_->GetState() == Background::kStartModel ? 1 : 0;
    return background_->GetModel() != nullptr;
  }));
  EXPECT_EQ(framesBeforeARead, 1);
  EXPECT_EQ(background_->GetCacheCount(), 1u);
  background_->SetMap(hills.get(), true);
  ASSERT_TRUE(RunToRest());
  EXPECT_EQ(background_->GetName(), "hills");
  ASSERT_NE(background_->GetModel(), nullptr);
  EXPECT_EQ(background_->GetCacheCount(), 2u);
}

TEST_F(BackgroundTest, TheSameBackgroundRisesToTheNewPlacement) {
  auto low = MakeMap("plain", 0.0f);
  auto high = MakeMap("plain", 30.0f);
  background_->SetMap(low.get(), true);
  ASSERT_TRUE(RunToRest());
  dav::ModelDrawer* model = background_->GetModel();
  ASSERT_NE(model, nullptr);
  background_->SetMap(high.get(), false);
  EXPECT_EQ(background_->GetState(), Background::kRiseStart);
  EXPECT_FALSE(background_->IsSwitchable());
  std::vector<float> heights;
  ASSERT_TRUE(Run([&] {
    heights.push_back(model->position.y);
    return background_->GetState() == Background::kShown;
  }));
  // No reload and no cover: the same model moves up over 0.2 s.
  EXPECT_EQ(background_->GetModel(), model);
  EXPECT_EQ(background_->GetCacheCount(), 1u);
  EXPECT_FALSE(HasCover());
  EXPECT_FLOAT_EQ(model->position.y, 30.0f);
  bool between = false;
  for (float h : heights) between = between || (h > 0.0f && h < 30.0f);
  EXPECT_TRUE(between);
}

// A name that leaves the background folder loads nothing either.
TEST_F(BackgroundTest, AMissingOrDamagedPackageOrAnEmptyNameShowsTheMapWithoutAModel) {
  LayoutSample::ZipWriter broken;
  broken.Add("broken.pmdl", "not a model");
  folder_.Write(std::string(Background::kFolder) + "broken.zip", broken.Finish());
  // A whole package beside the background folder, which a stage's name
  // must not reach.
  const std::vector<uint8_t> model = dav::WriteModel(*ModelSample::BuildCube());
  LayoutSample::ZipWriter outside;
  outside.Add("outside.pmdl", std::string(model.begin(), model.end()));
  folder_.Write("data/tmap/outside.zip", outside.Finish());
  const struct {
    const char* name;
    bool reported;
    bool leaves;  // said to leave the folder, before any read
  } cases[] = {{"nowhere", true, false},   {"broken", true, false}, {"", false, false},
               {"../outside", true, true}, {"..", true, true},      {"sub\\plain", true, true}};
  for (const auto& c : cases) {
    native::testing::LogCapture log;
    Background background;
    auto map = MakeMap(c.name, 0.0f);
    background.SetMap(map.get(), false);
    ASSERT_TRUE(RunUntil([&] {
      background.Update(kResourceFrameSeconds);
      background.OnStageListsReady();
      return background.GetState() == Background::kShown;
    })) << c.name
        << " stays in " << background.GetState();
    EXPECT_EQ(background.GetModel(), nullptr);
    EXPECT_EQ(log.Contains("モデルデータの読み込みに失敗しました"), c.reported) << log.Text();
    EXPECT_EQ(log.Contains("leaves data/tmap/bg/"), c.leaves) << log.Text();
    const std::string text = log.Text();
    const size_t first = text.find("モデルデータの読み込みに失敗しました");
    EXPECT_TRUE(first == std::string::npos ||
                text.find("モデルデータの読み込みに失敗しました", first + 1) == std::string::npos)
        << "reported once: " << text;
    // The cover goes all the same.
    ASSERT_TRUE(RunUntil([&] { return !HasCover(); }));
  }
}

// The map's floating object is settled before the map shows: a model
// that loads fades in over 0.35 s and is drawn while the map has it
// shown; one that cannot load says so once and the map shows without it.
TEST_F(BackgroundTest, TheFloatingObjectSettlesBeforeTheMapShows) {
  const struct {
    const char* name;
    bool loads;
  } cases[] = {{"hills", true}, {"nowhere", false}};
  for (const auto& c : cases) {
    native::testing::LogCapture log;
    Background background;
    auto map = MakeMap("plain", 0.0f);
    map->GetInfo().floatingName = c.name;
    map->GetInfo().floatingShown = 1;
    background.SetMap(map.get(), true);
    const FloatingObject& floating = background.GetFloatingObject();
    bool halfFaded = false;
    ASSERT_TRUE(RunUntil([&] {
      background.Update(kResourceFrameSeconds);
      background.OnStageListsReady();
      halfFaded |= floating.GetAlpha() > 0.0f && floating.GetAlpha() < 1.0f;
      // Never shown before the floating object has settled.
      EXPECT_TRUE(background.GetState() < Background::kPlaced ||
                  floating.GetState() == FloatingObject::kIdle);
      return background.GetState() == Background::kShown;
    })) << c.name;
    EXPECT_EQ(floating.GetModel() != nullptr, c.loads) << c.name;
    EXPECT_EQ(halfFaded, c.loads) << c.name;
    EXPECT_EQ(floating.GetAlpha(), c.loads ? 1.0f : 0.0f) << c.name;
    EXPECT_EQ(log.Contains("マップ背景浮遊物(nowhere)の読み込みに失敗しました"), !c.loads)
        << log.Text();
    background.Draw();
    EXPECT_EQ(background.IsFloatingObjectDrawn(), c.loads) << c.name;
    map->GetInfo().floatingShown = 0;
    background.Draw();
    EXPECT_FALSE(background.IsFloatingObjectDrawn()) << c.name;
  }
}

TEST_F(BackgroundTest, GridRunsFollowTheColourIndicesOfEachRow) {
  const struct {
    std::vector<std::vector<uint8_t>> indices;
    size_t runs;
  } cases[] = {
      // One index: one run per row.
      {{}, 3},
      // A row split into three runs of two indices.
      {{{0, 1, 1, 0}}, 5},
      // Invisible cells (index 2) make no run.
      {{{2, 2, 2, 2}, {0, 2, 2, 0}}, 3},
  };
  for (const auto& c : cases) {
    auto map = MakeMap("", 0.0f, c.indices);
    background_->SetMap(map.get(), true);
    background_->BuildGrid();
    EXPECT_EQ(background_->GetGridRunCount(), c.runs);
    background_->SetMap(nullptr, true);
  }
}

TEST_F(BackgroundTest, AnEventSkipLoadsWithoutCover) {
  // The stage script's runner while it skips an event.
  class SkippingRunner final : public EventScriptRunner {
   public:
    SkippingRunner() : EventScriptRunner(false) { SetSkippingEvent(true); }
    void StartEventSkip() override {}
    void Update(const TaskParam&) override {}
  };
  registry_.AddTask(new SkippingRunner, 0);
  registry_.MergeNewTasks();
  auto map = MakeMap("plain", 0.0f);
  background_->SetMap(map.get(), false);
  background_->Update(kResourceFrameSeconds);
  EXPECT_TRUE(background_->IsSwitchable());
  ASSERT_TRUE(RunToRest());
  EXPECT_FALSE(HasCover());
  EXPECT_NE(background_->GetModel(), nullptr);
}

}  // namespace
}  // namespace TMap
