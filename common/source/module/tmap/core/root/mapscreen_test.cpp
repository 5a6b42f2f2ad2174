// The map on screen: the sample stage brought up by the start-up, drawn
// by the real renderer into a window and read back.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/misctables.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/tutorialflags.h"
#include "common/source/module/flow/campaignenvironment.h"
#include "common/source/module/flow/configparameter.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/battle/battleunitstack.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/task/movingunitquery.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/effect/animatehpbar.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/motion/enterunit.h"
#include "common/source/module/tmap/playerturn/motion/movecursor.h"
#include "common/source/module/tmap/playerturn/select/displaymaprange.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/playerturn/select/selectunitdestination.h"
#include "common/source/module/tmap/playerturn/select/unitmovecalculation.h"
#include "common/source/module/tmap/testsupport/mapscreendata.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/testsupport/samplemasterdata.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/displayhitrate.h"
#include "common/source/module/tmap/view/displayunitinformation.h"
#include "common/source/module/tmap/view/range/commandrangerenderer.h"
#include "common/source/module/tmap/view/range/rangerenderer.h"
#include "common/source/module/tmap/window/sally/playersallypoint.h"
#include "common/source/module/tmap/window/sally/sortiepoint.h"
#include "common/source/module/tmap/window/sally/unitsallywindow.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/window.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

constexpr int kScreenWidth = 960;
constexpr int kScreenHeight = 540;

using Rgb = std::array<int, 3>;

class MapScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<dav::Window>(kScreenWidth, kScreenHeight, "map screen");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {1920.0f, 1080.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize({float(kScreenWidth), float(kScreenHeight)}, 1);
    data_.emplace();
    // The sample's map constants (GridSize, the army colours) and master
    // data (the units' machines and pilots), as start-up reads them.
    ASSERT_NO_FATAL_FAILURE(TMapTest::LoadSampleMapScreenData());
    // Most of these screens leave the map's windows out (the layouts are
    // not stepped): the first-time explanations count as read, so that no
    // page waits over the map for a layout that never loads.
    GameState::SetEnvironment(&GameFlow::GetCampaignEnvironment());
    for (int i = 0; i < Database::GetTutorialCount(); ++i)
      Tutorials::SetSeen(Database::GetTutorial(i).GetId(), true);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    if (root_ != nullptr) {
      root_->End();
      root_.reset();
    }
    if (stepLayouts_) LayoutAnime::GetGlobalManager().ResetTextureCache();
    GameState::SetEnvironment(nullptr);
    TMapTest::ReleaseSampleMapScreenData();
    data_.reset();
    TMapTest::CloseScreenWindow(window_);
  }
  // One frame of the map as the game loop runs it; `seconds` of map time
  // pass. The tasks draw (they queue what they show) and the frame ends
  // unseen: only Screenshot rasterises a frame.
  void Frame(float seconds = 1.0f / 60.0f) {
    dav::DrawManager::Update(seconds);
    // The program steps the layout packages before its tasks; the map's
    // windows load and animate there.
    if (stepLayouts_) LayoutAnime::GetGlobalManager().Update(seconds, mouse_);
    root_->Update(TaskUpdateParam{&buttons_, &mouse_, seconds});
    root_->Draw();
    dav::testing::EndUnseenFrame();
  }
  // The map's next frame rendered and read back whole (rows bottom first).
  std::vector<uint8_t> Screenshot() {
    dav::DrawManager::Update(0.0f);
    root_->Draw();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    std::vector<uint8_t> pixels(size_t{kScreenWidth} * kScreenHeight * 4);
    dav::gl::ReadPixels(0, 0, kScreenWidth, kScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data());
    dav::DrawManager::EndFrame();
    SaveForInspection(pixels);
    return pixels;
  }
  // With TAVIS_MAP_SCREENSHOTS set to a folder, each screenshot is also
  // written there ("map<n>.ppm") for a person to look at.
  static void SaveForInspection(const std::vector<uint8_t>& pixels) {
    const char* folder = std::getenv("TAVIS_MAP_SCREENSHOTS");
    if (folder == nullptr) return;
    static int count = 0;
    const std::string path = std::string(folder) + "/map" + std::to_string(count++) + ".ppm";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fprintf(file, "P6 %d %d 255\n", kScreenWidth, kScreenHeight);
    for (int y = kScreenHeight - 1; y >= 0; --y) {
      for (int x = 0; x < kScreenWidth; ++x)
        std::fwrite(&pixels[(size_t(y) * kScreenWidth + size_t(x)) * 4], 1, 3, file);
    }
    std::fclose(file);
  }
  // The pixel showing a point of the map's ground plane.
  static Rgb At(const std::vector<uint8_t>& shot, float x, float z) {
    const dav::math::Vector2 screen = WorldToScreen({x, 0.0f, z});
    const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
    const int px = static_cast<int>(screen.x * kScreenWidth / size.width);
    const int py = static_cast<int>(screen.y * kScreenHeight / size.height);
    if (px < 0 || py < 0 || px >= kScreenWidth || py >= kScreenHeight) return {-1, -1, -1};
    const size_t i = (size_t(kScreenHeight - 1 - py) * kScreenWidth + size_t(px)) * 4;
    return {shot[i], shot[i + 1], shot[i + 2]};
  }
  // Frames until `done`; five minutes at most. The stage's opening plays
  // before the first phase: on a machine with every core busy, when every
  // frame was rasterised, that took over two minutes.
  template <typename Done>
  bool RunUntil(Done done, float seconds = 1.0f / 60.0f) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (root_->GetEndState() != BaseTaskHandler::kRunning) return false;
      Frame(seconds);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The sample stage started and run until the player has the map.
  // The run-up's frames are those of a machine drawing 20 a second, as the
  // game's loop steps its tasks by the time a frame took: the opening's
  // timed parts pass in a third of the frames.
  static constexpr float kRunUpFrameSeconds = 1.0f / 20.0f;
  template <typename Done>
  bool RunUpUntil(Done done) {
    return RunUntil(done, kRunUpFrameSeconds);
  }
  // The sample stage started and run until the player has its map.
  void StartToPlayerPhase() {
    root_ = std::make_unique<RootTask>();
    root_->Start();
    ASSERT_TRUE(RunUpUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*root_); }));
    ASSERT_NE(root_->GetCurrentMap(), nullptr);
  }
  // The unit of the current map standing on `cell`, or null.
  // The player's phase under way, the guest warship moved from (7, 7) to
  // (7, 3), two cells from the enemy at (7, 5), the cursor on it.
  void StartWithTheShipBesideTheEnemies(Unit** ship, Unit** enemy) {
    ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
    Map* map = root_->GetCurrentMap();
    *ship = UnitOnCell({7, 7});
    *enemy = UnitOnCell({7, 5});
    ASSERT_NE(*ship, nullptr);
    ASSERT_NE(*enemy, nullptr);
    ASSERT_TRUE(map->PlaceUnitNear(*ship, {7, 3}, false));
    ASSERT_EQ((*ship)->cell, (CellPos{7, 3}));
    map->SetCursorCell((*ship)->cell);
  }
  Unit* UnitOnCell(CellPos cell) const {
    const Map* map = root_->GetCurrentMap();
    const auto* stage = dynamic_cast<const Stage*>(root_->FindTask(TaskType::kStage));
    if (map == nullptr || stage == nullptr) return nullptr;
    for (const auto& unit : stage->GetUnits()) {
      if (unit->map == map && unit->cell == cell) return unit.get();
    }
    return nullptr;
  }
  std::unique_ptr<dav::Window> window_;
  std::optional<TMapTest::SampleMapData> data_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  std::unique_ptr<RootTask> root_;
  // Frames step the layout packages too (the screens that check the map's
  // own drawing leave its windows out).
  bool stepLayouts_ = false;
};

bool IsNear(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
         std::abs(a[2] - b[2]) <= tolerance;
}

std::string Show(const Rgb& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST_F(MapScreenTest, TheSampleStageShowsItsGridPiecesInArmyColoursAndTheGlidingCursor) {
  root_ = std::make_unique<RootTask>();
  root_->Start();
  ASSERT_TRUE(RunUpUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*root_); }));
  Map* map = root_->GetCurrentMap();
  ASSERT_NE(map, nullptr);
  ASSERT_NE(GetCameraControl(), nullptr);
  const float grid = GetMapConstants().gridSize;
  // An empty cell away from the cursor: its middle shows the ground, its
  // left border a grid line.
  CellPos empty = CellPos::None();
  for (int32_t y = map->GetYMin() + 1; y <= map->GetYMax() && empty.x < 0; ++y) {
    for (int32_t x = map->GetXMin() + 2; x <= map->GetXMax(); ++x) {
      const Cell* cell = map->GetCellAt(x, y);
      if (cell != nullptr && cell->occupant == nullptr) {
        empty = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
        break;
      }
    }
  }
  ASSERT_GE(empty.x, 0);
  // The map's camera looks at that cell.
  FocusCameraOnCell(empty, false, true);
  Frame();
  const std::vector<uint8_t> shot = Screenshot();
  const float ex = empty.x * grid;
  const float ez = (empty.y + 0.5f) * grid;
  const Rgb ground = At(shot, ex + grid * 0.5f, ez);
  const Rgb line = At(shot, ex, ez);
  EXPECT_TRUE(IsNear(ground, {41, 77, 51}, 24)) << Show(ground);
  EXPECT_GT(line[1], ground[1] + 60) << "a grid line: " << Show(line) << " over " << Show(ground);
  // Outside the map: the clear colour, no ground.
  const Rgb outside = At(shot, (map->GetXMin() - 0.5f) * grid, ez);
  ASSERT_GE(outside[0], 0) << "on screen";
  EXPECT_FALSE(IsNear(outside, ground, 8)) << Show(outside);

  // The units standing on the map show their pieces over their squares,
  // which take their side's colour.
  const auto* stage = dynamic_cast<const Stage*>(root_->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  std::vector<const Unit*> placed;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->placement == Unit::kPlaced && unit->GetMap() == map) placed.push_back(unit.get());
  }
  ASSERT_FALSE(placed.empty());
  ASSERT_TRUE(RunUntil([&] {
    for (const Unit* unit : placed) {
      if (unit->pieceState != 3) return false;
    }
    return true;
  })) << "the pieces load";
  Frame();
  const std::vector<uint8_t> pieces = Screenshot();
  std::vector<uint8_t> armiesSeen;
  for (const Unit* unit : placed) {
    const uint8_t army = Army::indexOf(unit->GetForce());
    ASSERT_LT(army, 6);
    // The piece: where it stands (its cell's middle, lifted by its
    // layer) the ground no longer shows.
    const dav::math::Vector3 offset = unit->GetPieceOffset(unit->terrainLayer);
    const float px = (unit->cell.x + 0.5f) * grid + offset.x;
    const float pz = (unit->cell.y + 0.5f) * grid + offset.z;
    // A corner of its cell, clear of the piece: the square's fill (opacity
    // 96 of 255 in the sample texture) in the side colour over the ground.
    const std::array<float, 4> side = unit->GetSideColor();
    constexpr float kFill = 96.0f / 255.0f;
    const auto blend = [&](int i) {
      const float groundPart = i == 0 ? 0.16f : i == 1 ? 0.30f : 0.20f;
      return static_cast<int>(std::lround(
          (side[static_cast<size_t>(i)] * kFill + groundPart * (1.0f - kFill)) * 255.0f));
    };
    const Rgb square = At(pieces, (unit->cell.x + 0.12f) * grid, (unit->cell.y + 0.12f) * grid);
    if (square[0] < 0 || At(pieces, px, pz)[0] < 0) continue;  // off screen
    SCOPED_TRACE(testing::Message()
                 << "army " << int{army} << " at " << unit->cell.x << "," << unit->cell.y);
    EXPECT_TRUE(IsNear(square, {blend(0), blend(1), blend(2)}, 24))
        << Show(square) << " for the side colour " << blend(0) << "," << blend(1) << ","
        << blend(2);
    int covered = 0;
    for (int i = -8; i <= 8; ++i) {
      for (int j = -8; j <= 8; ++j) {
        const Rgb c = At(pieces, px + i * grid / 32.0f, pz + j * grid / 32.0f);
        covered += IsNear(c, square, 30) || IsNear(c, ground, 30) || IsNear(c, line, 30) ? 0 : 1;
      }
    }
    EXPECT_GT(covered, 8) << "the piece's pixels";
    armiesSeen.push_back(army);
  }
  EXPECT_NE(std::find_if(armiesSeen.begin(), armiesSeen.end(), [](uint8_t a) { return a < 3; }),
            armiesSeen.end())
      << "a unit of the player's side on screen";
  EXPECT_NE(std::find_if(armiesSeen.begin(), armiesSeen.end(), [](uint8_t a) { return a >= 3; }),
            armiesSeen.end())
      << "an enemy on screen";

  // The cursor's frame borders its cell in its yellow.
  Cursor* cursor = map->GetCursor();
  ASSERT_NE(cursor, nullptr);
  map->MoveCursorTo(empty, 1.0f / 60.0f, false);
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_EQ(map->GetCursorCell(), empty);
  ASSERT_TRUE(cursor->IsStill());
  const auto frameAt = [&](const std::vector<uint8_t>& s, float x) {
    // The frame's left edge runs just inside the cell's left border.
    return At(s, x + 2.0f, (empty.y + 0.5f) * grid);
  };
  // The frame's yellow with its glow added: brighter in red than any
  // grid line.
  const auto isFrame = [&](const Rgb& c) { return c[0] > 220 && c[1] > 150; };
  const Rgb rest = frameAt(Screenshot(), ex);
  EXPECT_TRUE(isFrame(rest)) << Show(rest);
  EXPECT_FALSE(isFrame(line)) << Show(line);

  // A step to the right glides: halfway, the frame's edge is half a cell
  // on, and the cell it left shows the grid again.
  const float step = 0.4f;
  map->MoveCursorBy(1, 0, step, false);
  EXPECT_EQ(map->GetCursorCell().x, empty.x + 1) << "the cell changes at once";
  Frame(step * 0.5f);
  const std::vector<uint8_t> halfway = Screenshot();
  const float offset = cursor->stepOffset.x;
  EXPECT_LT(offset, -grid * 0.25f);
  EXPECT_GT(offset, -grid * 0.75f);
  const Rgb moving = frameAt(halfway, ex + grid + offset);
  EXPECT_TRUE(isFrame(moving)) << "the frame on its way: " << Show(moving);
  const Rgb left = frameAt(halfway, ex);
  EXPECT_TRUE(IsNear(left, ground, 24)) << "the frame left its cell: " << Show(left);
  for (int i = 0; i < 40 && !cursor->IsStill(); ++i) Frame();
  ASSERT_TRUE(cursor->IsStill());
  const Rgb arrived = frameAt(Screenshot(), ex + grid);
  EXPECT_TRUE(isFrame(arrived)) << Show(arrived);
  EXPECT_GT(cursor->GetRenderedQuadCount(), 2u) << "marker, overlay and frame quads";

  // A sortie point on the empty cell: its marker effect, a flat animation
  // placed in the map's 3-D scene, shows over the cell's middle.
  map->MoveCursorTo({map->GetXMin(), map->GetYMin()}, 1.0f / 60.0f, false);
  data_->Folder().Write(
      ModelSample::kSortieMarkerEffectPath,
      ModelSample::BuildLoopingEffectPackage(ModelSample::kSortieMarkerEffectAnimations));
  SallyPoint point;
  point.map = map;
  point.x = static_cast<uint8_t>(empty.x);
  point.y = static_cast<uint8_t>(empty.y);
  point.isNormal = 1;
  point.cells = {{empty.x, empty.y, 0}};
  const std::vector<SallyPoint*> points = {&point};
  auto* markers = new PlayerSallyPoint(&points);
  root_->AddTask(markers, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return markers->state == PlayerSallyPoint::kStateLive; }));
  ASSERT_EQ(markers->GetMarkers().size(), 1u);
  ASSERT_TRUE(markers->GetMarkers()[0].effect != nullptr &&
              markers->GetMarkers()[0].effect->IsPlaying())
      << "the marker effect loads and plays";
  for (int i = 0; i < 4; ++i) Frame();
  const std::vector<uint8_t> marked = Screenshot();
  markers->shown = 0;
  const std::vector<uint8_t> unmarked = Screenshot();
  markers->shown = 1;
  int changed = 0;
  for (int i = -8; i <= 8; ++i) {
    for (int j = -8; j <= 8; ++j) {
      const float x = ex + grid * (0.5f + i / 32.0f);
      const float z = ez + grid * j / 32.0f;
      changed += IsNear(At(marked, x, z), At(unmarked, x, z), 16) ? 0 : 1;
    }
  }
  EXPECT_GT(changed, 16) << "the marker's pixels around the cell's middle";
  markers->End();
  Frame();
}

// The stage script turns the map negative: the window shows every pixel
// of the map and its 2-D overlay inverted, and off again shows it as it
// was; the map's end leaves the layers neutral.
TEST_F(MapScreenTest, TheScriptsNegativeColourCorrectionInvertsTheMapOnScreen) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  auto* runner = dynamic_cast<StageScriptRunner*>(root_->FindTask(TaskType::kEventScriptExecuter));
  ASSERT_NE(runner, nullptr);
  const auto run = [&](const char* code) {
    lua_State* thread = runner->GetExecuter().CreateThread();
    const bool ok = luaL_dostring(thread, code) == LUA_OK;
    std::string top = ok && lua_gettop(thread) > 0 ? luaL_tolstring(thread, -1, nullptr) : "";
    runner->GetExecuter().ReleaseThread(thread);
    return top;
  };
  const std::vector<uint8_t> plain = Screenshot();
  EXPECT_EQ(run("return System.SetNegativeColorCorrection(true)"), "true");
  const std::vector<uint8_t> negative = Screenshot();
  EXPECT_EQ(run("return System.SetNegativeColorCorrection(false)"), "false");
  const std::vector<uint8_t> restored = Screenshot();
  // Points over the whole map on screen (the middles and quarters of its
  // cells: ground, grid lines, squares and pieces), each channel within
  // rounding of its inverse. The window around the map holds nothing to
  // invert: what no layer draws stays the clear colour.
  const Map* map = root_->GetCurrentMap();
  ASSERT_NE(map, nullptr);
  const float grid = GetMapConstants().gridSize;
  int inverted = 0;
  int kept = 0;
  int samples = 0;
  for (float y = static_cast<float>(map->GetYMin()); y <= map->GetYMax() + 0.8f; y += 0.25f) {
    for (float x = static_cast<float>(map->GetXMin()); x <= map->GetXMax() + 0.8f; x += 0.25f) {
      const Rgb before = At(plain, (x + 0.1f) * grid, (y + 0.1f) * grid);
      if (before[0] < 0) continue;  // off screen
      const Rgb after = At(negative, (x + 0.1f) * grid, (y + 0.1f) * grid);
      const Rgb again = At(restored, (x + 0.1f) * grid, (y + 0.1f) * grid);
      bool isInverse = true;
      for (size_t c = 0; c < 3; ++c)
        isInverse = isInverse && std::abs(before[c] + after[c] - 255) <= 2;
      inverted += isInverse ? 1 : 0;
      kept += IsNear(before, again, 1) ? 1 : 0;
      ++samples;
    }
  }
  ASSERT_GT(samples, 100) << "the map on screen";
  EXPECT_EQ(inverted, samples);
  EXPECT_EQ(kept, samples);
  for (const dav::Layer* layer :
       {dav::DrawManager::Get2dLayer().layer, dav::DrawManager::Get3dLayers().defaultLayer}) {
    EXPECT_TRUE(layer->colorAdjust.enable);
    EXPECT_FALSE(layer->colorAdjust.negative);
  }
  run("System.SetNegativeColorCorrection(true)");
  root_->End();
  root_.reset();
  for (const dav::Layer* layer :
       {dav::DrawManager::Get2dLayer().layer, dav::DrawManager::Get3dLayers().defaultLayer})
    EXPECT_EQ(layer->colorAdjust, dav::ColorCorrectionParameter{});
}

// A flying piece is lifted up the screen (towards -z) but stays over its
// own cell: a click where the player sees it picks the unit's cell.
TEST_F(MapScreenTest, AClickOnAFlyingPiecePicksTheUnitsCell) {
  root_ = std::make_unique<RootTask>();
  root_->Start();
  ASSERT_TRUE(RunUpUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*root_); }));
  Map* map = root_->GetCurrentMap();
  ASSERT_NE(map, nullptr);
  const auto* stage = dynamic_cast<const Stage*>(root_->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  // The unit lifted furthest: the sample's warships fly.
  Unit* flying = nullptr;
  float lift = 0.0f;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->placement != Unit::kPlaced || unit->GetMap() != map) continue;
    const float z = unit->GetPieceOffset(unit->terrainLayer).z;
    if (std::fabs(z) > std::fabs(lift)) {
      lift = z;
      flying = unit.get();
    }
  }
  ASSERT_NE(flying, nullptr) << "a flying unit on the sample stage";
  EXPECT_LT(lift, 0.0f) << "lifted up the screen";
  ASSERT_TRUE(RunUntil([&] { return flying->pieceState == 3; })) << "the piece loads";
  FocusCameraOnCell(flying->cell, false, true);
  map->MoveCursorTo({map->GetXMin(), map->GetYMin()}, 1.0f / 60.0f, false);
  for (int i = 0; i < 4; ++i) Frame();
  ASSERT_NE(map->GetCursorCell(), flying->cell);
  // Where the piece shows: the pixels that change when it is hidden.
  const std::vector<uint8_t> shown = Screenshot();
  flying->drawFlags &= static_cast<uint8_t>(~Unit::kDrawVisible);
  const std::vector<uint8_t> hidden = Screenshot();
  flying->drawFlags |= Unit::kDrawVisible;
  double sumX = 0.0;
  double sumY = 0.0;
  int count = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const size_t i = (size_t(y) * kScreenWidth + size_t(x)) * 4;
      const Rgb a{shown[i], shown[i + 1], shown[i + 2]};
      const Rgb b{hidden[i], hidden[i + 1], hidden[i + 2]};
      if (IsNear(a, b, 40)) continue;
      sumX += x;
      sumY += kScreenHeight - 1 - y;  // rows are stored bottom first
      ++count;
    }
  }
  ASSERT_GT(count, 20) << "the piece's pixels";
  // A click there, in the design resolution the pointer reports.
  const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
  mouse_.x = static_cast<float>(sumX / count) * size.width / kScreenWidth;
  mouse_.y = static_cast<float>(sumY / count) * size.height / kScreenHeight;
  mouse_.held = 0x1;
  mouse_.triggered = 0x1;
  Frame();
  mouse_.held = 0;
  mouse_.triggered = 0;
  mouse_.released = 0x1;
  Frame();
  mouse_.released = 0;
  ASSERT_TRUE(RunUntil([&] {
    return map->GetCursorCell() != CellPos{map->GetXMin(), map->GetYMin()};
  })) << "the click moves the cursor";
  EXPECT_EQ(map->GetCursorCell(), flying->cell)
      << "picked " << map->GetCursorCell().x << "," << map->GetCursorCell().y;
}

// Pointing at the attack's target with the mouse on the running sample
// stage, its guest warship two cells from the enemy: the options say
// whether the cursor starts on the attacker or on the nearest target; a
// click on another cell moves the cursor there, and a click on the
// cursor's own cell chooses the unit under it.
TEST_F(MapScreenTest, TheAttackTargetIsPointedAtAndChosenWithTheMouse) {
  SystemBuffer::ConfigParameter& options = SystemBuffer::GetConfigParameter();
  constexpr size_t kCursorOption = 1;
  const uint8_t keptOption = options.Get(kCursorOption);
  struct RestoreOption {
    SystemBuffer::ConfigParameter& options;
    uint8_t value;
    ~RestoreOption() { options.Set(kCursorOption, value); }
  } restore{options, keptOption};
  stepLayouts_ = true;
  Unit* ship = nullptr;
  Unit* enemy = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartWithTheShipBesideTheEnemies(&ship, &enemy));
  Map* map = root_->GetCurrentMap();
  FocusCameraOnCell(ship->cell, false, true);

  auto settled = [&] {
    return map->IsCursorIdle(true) && root_->FindTask(MoveCursor::kTypeId) == nullptr &&
           root_->FindTask(CameraAction::kTypeMove) == nullptr;
  };
  auto press = [&](uint32_t bit) {
    buttons_.triggered = buttons_.held = bit;
    Frame();
    buttons_.triggered = buttons_.held = 0;
    Frame();
  };
  // A click of `button` on the middle of a cell, in the design resolution
  // the pointer reports.
  auto click = [&](CellPos cell, uint32_t button) {
    const dav::math::Vector2 at = WorldToScreen(cell.ToWorld(true));
    const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
    ASSERT_TRUE(at.x > 0.0f && at.y > 0.0f && at.x < size.width && at.y < size.height)
        << "cell " << cell.x << "," << cell.y << " on screen";
    mouse_.x = at.x;
    mouse_.y = at.y;
    mouse_.held = mouse_.triggered = button;
    Frame();
    mouse_.held = mouse_.triggered = 0;
    mouse_.released = button;
    Frame();
    mouse_.released = 0;
  };
  auto selection = [&]() -> SelectAttackTarget* {
    return dynamic_cast<SelectAttackTarget*>(root_->FindTask(SelectAttackTarget::kTypeId));
  };
  // The attack command opens the weapon list; its decide (on the first,
  // usable weapon) opens the target selection.
  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kAttack);
  ASSERT_NE(make, nullptr);
  Task* list = make(ship, nullptr, 0);
  ASSERT_NE(list, nullptr);
  root_->AddTask(list, Task::kPriorityLast);
  auto* window = dynamic_cast<SelectWeaponWindow*>(list);
  ASSERT_NE(window, nullptr);
  auto open = [&] {
    ASSERT_TRUE(RunUntil([&] { return window->IsActive() && !window->IsSliding() && settled(); }));
    ASSERT_TRUE(window->IsInWeaponRange(enemy->cell)) << "the main gun reaches the enemy";
    press(MapControllerOperation::kPadDecide);
    ASSERT_TRUE(RunUntil([&] { return selection() != nullptr && settled(); }));
    for (int i = 0; i < 3; ++i) Frame();
  };

  // The options' default keeps the cursor on the attacker; a right click
  // goes back to the list.
  ASSERT_NE(keptOption, 0);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(map->GetCursorCell(), ship->cell);
  ASSERT_NO_FATAL_FAILURE(click(enemy->cell, 0x2));
  ASSERT_TRUE(RunUntil([&] { return selection() == nullptr; }));
  // With the option on it starts on the nearest target.
  options.Set(kCursorOption, 0);
  ASSERT_NO_FATAL_FAILURE(open());
  EXPECT_EQ(map->GetCursorCell(), enemy->cell);
  EXPECT_EQ(selection()->GetTarget(), enemy);
  // The stack and its panel's attacker half come with the pointed target.
  BattleUnitStack* stack = selection()->GetStack();
  ASSERT_NE(stack, nullptr);
  ASSERT_NE(stack->GetTargetSideEntry(0), nullptr);
  EXPECT_EQ(stack->GetTargetSideEntry(0)->unit, enemy);
  ASSERT_TRUE(RunUntil([&] {
    return (stack->GetFlags() & BattleUnitStack::kFlagPlayerSideShown) != 0 &&
           (stack->GetFlags2() & BattleUnitStack::kFlag2PanelHidden) == 0;
  })) << "the panel shows the attacker's half";
  const auto stacks = [&] {
    const std::vector<Task*>& live = root_->GetLiveTasks();
    return std::count_if(live.begin(), live.end(), [](const Task* t) {
      return t->GetTypeId() == BattleUnitStack::kType && t->GetState() != Task::kEnded;
    });
  };

  // A drag scrolls the map; its release leaves the cursor where it is.
  {
    const dav::math::Vector2 from = WorldToScreen(enemy->cell.ToWorld(true));
    mouse_.x = from.x;
    mouse_.y = from.y;
    mouse_.held = mouse_.triggered = 0x1;
    Frame();
    mouse_.triggered = 0;
    for (int i = 0; i < 4; ++i) {
      mouse_.deltaX = 20.0f;
      mouse_.x += mouse_.deltaX;
      Frame();
    }
    mouse_.deltaX = 0.0f;
    mouse_.held = 0;
    mouse_.released = 0x1;
    Frame();
    mouse_.released = 0;
    ASSERT_TRUE(RunUntil(settled));
    EXPECT_EQ(map->GetCursorCell(), enemy->cell);
    EXPECT_EQ(root_->FindTask(SelectAttackTarget::kForecastType), nullptr);
    EXPECT_NE(MapControllerOperation::GetPointerDragState(), 0) << "it was a drag";
  }

  // Clicks: where the cursor goes, and whether the forecast opens.
  const CellPos empty{6, 4};
  ASSERT_EQ(map->GetCell(empty)->occupant, nullptr);
  const struct {
    const char* name;
    CellPos cell;
    CellPos cursorAfter;
    bool forecast;
    Unit* pointed;
  } kCases[] = {
      {"another cell: the cursor goes there", empty, empty, false, nullptr},
      {"the enemy's cell: the cursor goes there", enemy->cell, enemy->cell, false, enemy},
      {"the cursor's cell: the enemy is chosen", enemy->cell, enemy->cell, true, enemy},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(click(c.cell, 0x1));
    ASSERT_TRUE(RunUntil([&] {
      return settled() && (!c.forecast || root_->FindTask(SelectAttackTarget::kForecastType));
    }));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(map->GetCursorCell(), c.cursorAfter);
    EXPECT_EQ(root_->FindTask(SelectAttackTarget::kForecastType) != nullptr, c.forecast);
    ASSERT_NE(selection(), nullptr);
    EXPECT_EQ(selection()->GetStack(), stack) << "one stack for the whole choice";
    EXPECT_EQ(stacks(), 1) << "and no second one for the forecast";
    const BattleStackEntry* target = stack->GetTargetSideEntry(0);
    EXPECT_EQ(target != nullptr ? target->unit : nullptr, c.pointed) << "the stack follows";
  }
}

// The weapon list of the guest warship moved beside the enemies shows the
// hit rates over the targets its weapon reaches, each with the target's
// HP gauge from the map's "HP_bar" texture: the frame its top half, the
// fill its bottom half as wide as 2 x (24 + 50 x HP / maximum) texels:
// 148 at full HP, 98 at half, 48 with next to nothing left.
TEST_F(MapScreenTest, TheHitRateGaugesFillByTheTargetsHp) {
  Unit* ship = nullptr;
  Unit* enemy = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartWithTheShipBesideTheEnemies(&ship, &enemy));
  const int32_t full = enemy->GetMaxHp();
  ASSERT_EQ(full % 2, 0);
  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kAttack);
  ASSERT_NE(make, nullptr);
  const struct {
    int32_t hp;
    float fill;
  } kCases[] = {{full, 148.0f}, {full / 2, 98.0f}, {1, 48.0f}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.hp);
    enemy->SetHp(c.hp);
    ASSERT_EQ(enemy->GetHp(), c.hp);
    auto* window = dynamic_cast<SelectWeaponWindow*>(make(ship, nullptr, 0));
    ASSERT_NE(window, nullptr);
    root_->AddTask(window, Task::kPriorityLast);
    const DisplayHitRate* rates = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      rates = dynamic_cast<const DisplayHitRate*>(root_->FindTask(DisplayHitRate::kTypeId));
      return window->IsActive() && rates != nullptr;
    }));
    ASSERT_TRUE(window->IsInWeaponRange(enemy->cell)) << "the main gun reaches the enemy";
    const auto entry =
        std::find_if(rates->GetEntries().begin(), rates->GetEntries().end(),
                     [&](const DisplayHitRate::Entry& e) { return e.unit == enemy; });
    ASSERT_NE(entry, rates->GetEntries().end());
    const DisplayHitRate::Quad& frame = entry->quads[DisplayHitRate::kFrame];
    const DisplayHitRate::Quad& fill = entry->quads[DisplayHitRate::kFill];
    ASSERT_GT(frame.source[3], 0.0f) << "the map's bar texture";
    EXPECT_FLOAT_EQ(frame.source[0], 0.0f);
    EXPECT_FLOAT_EQ(frame.source[1], 0.0f);
    EXPECT_FLOAT_EQ(fill.source[0], 0.0f);
    EXPECT_FLOAT_EQ(fill.source[2], c.fill);
    EXPECT_FLOAT_EQ(fill.source[1], frame.source[3]) << "the fill is the bottom half";
    EXPECT_FLOAT_EQ(fill.source[3], 2.0f * frame.source[3]);
    // The list closes with its rates.
    window->End();
    ASSERT_TRUE(RunUntil([&] {
      return !root_->IsTaskAlive(window) && root_->FindTask(DisplayHitRate::kTypeId) == nullptr;
    }));
  }
}

// A launch from the guest warship on the running sample stage: its team
// member goes aboard and the destination selection previews the member's
// piece over the warship, translucent, on the warship's cell at the
// preview's draw order (the member carries no rider). The warship's cell
// gives the member no choice of layer there. Moved to a cell where the
// member may launch on the ground or in the air, the preview stands on
// the warship while the ground range shows and is raised by the fly
// offset while the air range shows, the modifier button switching them.
TEST_F(MapScreenTest, ALaunchPreviewsThePieceOverTheWarship) {
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Unit* ship = UnitOnCell({7, 7});
  Unit* member = UnitOnCell({8, 7});
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(member, nullptr);
  member->GoAboard();
  ASSERT_TRUE(member->IsAboard());
  const auto launch = [&]() -> SelectUnitDestination* {
    auto* selection = new SelectUnitDestination(member, ship);
    root_->AddTask(selection, Task::kPriorityLast);
    EXPECT_TRUE(RunUntil([&] {
      return selection->GetStep() == SelectUnitDestination::kChoosing &&
             selection->GetPreviewPiece(0) != nullptr;
    })) << "the member's piece loads for the preview";
    return selection;
  };
  // The preview over the warship's cell, raised in the air.
  const auto expectOverShip = [&](const SelectUnitDestination* selection) {
    const KomaPlayer* piece = selection->GetPreviewPiece(0);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(selection->GetPreviewPiece(1), nullptr) << "no rider";
    const bool air = selection->GetShownLayer() == 1;
    const dav::math::Vector3 at =
        ship->cell.ToWorld(true) + piece->GetPose(piece->GetDirection()).adjustPosition;
    EXPECT_FLOAT_EQ(piece->GetPosition().x, at.x);
    EXPECT_FLOAT_EQ(piece->GetPosition().y, at.y);
    EXPECT_FLOAT_EQ(piece->GetPosition().z, at.z + (air ? GetMapConstants().flyOffset[0] : 0.0f));
    EXPECT_EQ(piece->GetDrawPriority(), 150200);
    EXPECT_FLOAT_EQ(piece->GetColor()[3], 0.65f);
  };
  SelectUnitDestination* selection = launch();
  ASSERT_NE(selection->GetPreviewPiece(0), nullptr);
  ASSERT_EQ(selection->GetAlternateLayer(), 5) << "no choice of layer on this cell";
  ASSERT_NE(selection->GetShownLayer(), 1);
  ASSERT_NO_FATAL_FAILURE(expectOverShip(selection));
  selection->End();
  ASSERT_TRUE(RunUntil([&] { return !root_->IsTaskAlive(selection); }));

  // The nearest free cell where the member may stand on the ground.
  Map* map = ship->map;
  ASSERT_NE(map, nullptr);
  CellPos both = CellPos::None();
  VisitDiamondSpiral(ship->cell.x, ship->cell.y, 8, [&](int32_t x, int32_t y) {
    const Cell* cell = map->GetCellAt(x, y);
    if (cell == nullptr || (cell->occupant != nullptr && cell->occupant != ship)) return false;
    if (map->GetBestLayer(cell, member, ship->direction, 2, true) != 2) return false;
    both = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
    return true;
  });
  ASSERT_NE(both, CellPos::None());
  ASSERT_TRUE(map->PlaceObjectAt(ship, both, true, 1, false, false));
  ASSERT_EQ(ship->cell, both);
  selection = launch();
  ASSERT_NE(selection->GetPreviewPiece(0), nullptr);
  ASSERT_NE(selection->GetAlternateLayer(), 5) << "a choice of layer";
  const auto press = [&](uint32_t bit) {
    buttons_.triggered = buttons_.held = bit;
    Frame();
    buttons_.triggered = buttons_.held = 0;
    Frame();
  };
  std::vector<bool> shownAir;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) press(MapControllerOperation::kPadModifier);
    shownAir.push_back(selection->GetShownLayer() == 1);
    ASSERT_NO_FATAL_FAILURE(expectOverShip(selection));
  }
  EXPECT_NE(shownAir[0], shownAir[1]) << "the modifier switches the layer";
  EXPECT_EQ(shownAir[0], shownAir[2]) << "and back";
}

// The sample stage with the guest warship's team member in a machine that
// rides carrier platforms ("G1300U00100") and a carrier platform (the SFS
// "G1300U00300") in the same team beside it at (9, 7) of each map (a row
// lower on the second), written over the data set's stage file.
class MapScreenRiderTest : public MapScreenTest {
 protected:
  void SetUp() override {
    MapScreenTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::string error;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        data_->Folder().Root(),
        "import os, struct, tmapdata\n"
        "m = tmapdata.master_data()\n"
        "first = m['stages'][0]\n"
        "record = tmapdata.unit_record\n"
        "def rider_member(*values, **named):\n"
        "    values = list(values)\n"
        "    if values[7] == 'GuestMS':\n"
        "        values[3] = 'G1300U00100'\n"
        "    return record(*values, **named)\n"
        "tmapdata.unit_record = rider_member\n"
        "block = tmapdata.unit_block\n"
        "def with_platform(master, stage, i):\n"
        "    b = block(master, stage, i)\n"
        "    at = len(tmapdata.text('block%d' % i))\n"
        "    n = struct.unpack_from('<H', b, at)[0]\n"
        "    pilot = tmapdata.crew(master['generic_characters'][0]['id'], 0, 1)\n"
        "    sfs = tmapdata.unit_record(1, False, False, 'G1300U00300', [pilot], [], (9, 7 + i),\n"
        "                               'GuestSfs', 0x80, 0)\n"
        "    return b[:at] + struct.pack('<H', n + 1) + b[at + 2:] + sfs\n"
        "tmapdata.unit_block = with_platform\n"
        "folder = os.path.join('data', 'tmap', 'stage', "
        "tmapdata.stage_folder(first['id'] // 10 * 10 + 1))\n"
        "os.makedirs(folder, exist_ok=True)\n"
        "open(os.path.join(folder, 'stage.dat'), 'wb').write(tmapdata.stage_image(m, first))\n",
        &error))
        << error;
  }
};

// A platform that sets out carrying its rider through the sortie window:
// both aboard, the rider chosen in the window, the window puts it on its
// platform and hands the platform to the destination selection. The
// preview shows both figures over the warship, the platform under its
// rider: the platform drawn first and lowered by its size's carrier
// offset, the rider raised by its own, both by the fly offset while the
// air range shows.
TEST_F(MapScreenRiderTest, APlatformWithItsRiderPreviewsBothOverTheWarship) {
  stepLayouts_ = true;
  ASSERT_NO_FATAL_FAILURE(StartToPlayerPhase());
  Unit* ship = UnitOnCell({7, 7});
  Unit* member = UnitOnCell({8, 7});
  Unit* platform = UnitOnCell({9, 7});
  ASSERT_NE(ship, nullptr);
  ASSERT_NE(member, nullptr);
  ASSERT_NE(platform, nullptr);
  ASSERT_TRUE(platform->IsCarrierPlatform());
  ASSERT_EQ(platform->GetGroupWarship(), ship);
  // The stage file names no platform partners (the campaign's roster
  // does): the platform becomes the member's partner in its team.
  Military::Member* rider = member->GetMember();
  ASSERT_NE(rider, nullptr);
  ASSERT_NE(rider->getTeam(), nullptr);
  ASSERT_TRUE(rider->getTeam()->setSfsMember(rider->getTeamSlot(), platform->GetMember()));
  ASSERT_EQ(rider->getSfsPartner(false), platform->GetMember());
  member->GoAboard();
  platform->GoAboard();
  ASSERT_TRUE(member->IsAboard() && platform->IsAboard());
  ASSERT_TRUE(platform->CanCarry(member));

  const auto press = [&](uint32_t bit) {
    buttons_.triggered = buttons_.held = buttons_.repeat = bit;
    Frame();
    buttons_.triggered = buttons_.held = buttons_.repeat = 0;
    Frame();
  };
  const auto make = MapControllerOperation::GetCommandTaskFactory(UnitCommand::kLaunch);
  ASSERT_NE(make, nullptr);
  auto* window = dynamic_cast<UnitSallyWindow*>(make(ship, nullptr, 0));
  ASSERT_NE(window, nullptr);
  root_->AddTask(window, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] { return window->state == UnitSallyWindow::kInput; }));
  // Down the rows, page by page, to the member.
  constexpr uint32_t kRowDown = 0x10;
  constexpr uint32_t kNextPage = 0x08;
  for (int page = 0; page < 4 && window->GetCursorUnit() != member; ++page) {
    for (int row = 0; row < 8 && window->GetCursorUnit() != member; ++row) press(kRowDown);
    if (window->GetCursorUnit() != member) press(kNextPage);
  }
  ASSERT_EQ(window->GetCursorUnit(), member);
  press(MapControllerOperation::kPadDecide);
  SelectUnitDestination* selection = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    selection =
        dynamic_cast<SelectUnitDestination*>(root_->FindTask(SelectUnitDestination::kTypeId));
    return selection != nullptr && selection->GetStep() == SelectUnitDestination::kChoosing &&
           selection->GetPreviewPiece(0) != nullptr && selection->GetPreviewPiece(1) != nullptr;
  })) << "both figures load for the preview";
  EXPECT_EQ(selection->GetUnit(), platform) << "the platform goes out";
  EXPECT_EQ(platform->rider, member) << "carrying the member";
  for (int i = 0; i < 3; ++i) Frame();
  const KomaPlayer* under = selection->GetPreviewPiece(0);
  const KomaPlayer* over = selection->GetPreviewPiece(1);
  const MapConstants& constants = GetMapConstants();
  // The sample machines' size classes (3 and 2) are their offset slots.
  ASSERT_EQ(platform->GetSizeClass(), 3);
  ASSERT_EQ(member->GetSizeClass(), 2);
  const float lift = selection->GetShownLayer() == 1 ? constants.flyOffset[0] : 0.0f;
  const struct {
    const char* what;
    const KomaPlayer* piece;
    float dz;
    int32_t priority;
  } kCases[] = {
      {"the platform", under, -constants.sfsOffset[3], 150198},
      {"its rider", over, constants.sfsOffset[2], 150200},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const dav::math::Vector3 at =
        ship->cell.ToWorld(true) + c.piece->GetPose(c.piece->GetDirection()).adjustPosition;
    EXPECT_FLOAT_EQ(c.piece->GetPosition().x, at.x);
    EXPECT_FLOAT_EQ(c.piece->GetPosition().y, at.y);
    EXPECT_FLOAT_EQ(c.piece->GetPosition().z, at.z + c.dz + lift);
    EXPECT_EQ(c.piece->GetDrawPriority(), c.priority);
    EXPECT_FLOAT_EQ(c.piece->GetColor()[3], 0.65f);
  }
  EXPECT_NE(constants.sfsOffset[3], 0.0f) << "the sample's offsets part the two";
}

// The unit information overlay on the running map. The tests' data set
// holds no package for the held-ability effect (the game's gets it from
// the model sample tool, which the tests' generator does not run), so
// these also show that the map starts and the overlay draws with that
// effect failed.
class MapUnitInformationTest : public MapScreenTest {
 protected:
  // Starts the sample stage until the player has the map (the first
  // phase change with its banners over); the overlay and a unit of the map
  // standing alone on screen, its piece loaded.
  void StartMap() {
    native::testing::LogCapture log;
    root_ = std::make_unique<RootTask>();
    root_->Start();
    ASSERT_TRUE(RunUpUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*root_); }))
        << "the start-up does not wait for the missing effect";
    overlay_ =
        dynamic_cast<DisplayUnitInformation*>(root_->FindTask(TaskType::kDisplayUnitInformation));
    ASSERT_NE(overlay_, nullptr);
    EXPECT_TRUE(log.Contains("[TMapEffectPlayer]")) << log.Text();
    EXPECT_TRUE(overlay_->GetEffectHandle().IsFailed());
    EXPECT_TRUE(overlay_->IsReady());
    EXPECT_EQ(overlay_->displayMode, DisplayUnitInformation::kModeEffect)
        << "a fresh stage shows its units' effects";
    Map* map = root_->GetCurrentMap();
    ASSERT_NE(map, nullptr);
    const auto* stage = dynamic_cast<const Stage*>(root_->FindTask(TaskType::kStage));
    ASSERT_NE(stage, nullptr);
    for (const auto& unit : stage->GetUnits()) {
      if (unit->placement == Unit::kPlaced && unit->GetMap() == map && unit->rider == nullptr &&
          unit->mount == nullptr && !unit->IsCarrierPlatform() && unit->GetMaxHp() > 0) {
        unit_ = unit.get();
        break;
      }
    }
    ASSERT_NE(unit_, nullptr);
    ASSERT_TRUE(RunUntil([&] { return unit_->pieceState == 3; })) << "the piece loads";
    FocusCameraOnCell(unit_->cell, false, true);
    // The cursor elsewhere, so that its frame stays off the unit's cell.
    map->MoveCursorTo({map->GetXMin(), map->GetYMin()}, 1.0f / 60.0f, false);
    for (int i = 0; i < 4; ++i) Frame();
  }
  // The screen pixel of texel (u, v) of a sprite the overlay drew at
  // `corner` with the drawn scale: flat sprites turned by the camera tilt.
  Rgb TexelAt(const std::vector<uint8_t>& shot, const dav::math::Vector3& corner, float scale,
              float u, float v) const {
    const dav::math::Vector3 offset = dav::math::Quaternion::Rotate(
        GetCameraControl()->GetTiltRotation(), {u * scale, 0.0f, v * scale});
    const dav::math::Vector3 world = corner + offset;
    const dav::math::Vector2 screen = WorldToScreen(world);
    const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
    const int px = static_cast<int>(screen.x * kScreenWidth / size.width);
    const int py = static_cast<int>(screen.y * kScreenHeight / size.height);
    if (px < 0 || py < 0 || px >= kScreenWidth || py >= kScreenHeight) return {-1, -1, -1};
    const size_t i = (size_t(kScreenHeight - 1 - py) * kScreenWidth + size_t(px)) * 4;
    return {shot[i], shot[i + 1], shot[i + 2]};
  }
  // The quads of the last frame over the chosen unit, by texture name
  // ("label<n>" for a label).
  std::vector<std::string> UnitQuads() const {
    std::vector<std::string> names;
    for (const DisplayUnitInformation::Quad& q : overlay_->GetDrawQuads()) {
      if (q.unit != unit_) continue;
      names.push_back(q.texture != nullptr ? q.texture : "label" + std::to_string(q.label));
    }
    return names;
  }
  const DisplayUnitInformation::Quad* FindQuad(const char* texture, int32_t priority) const {
    for (const DisplayUnitInformation::Quad& q : overlay_->GetDrawQuads()) {
      if (q.unit == unit_ && q.texture != nullptr && std::string(q.texture) == texture &&
          q.priority == priority) {
        return &q;
      }
    }
    return nullptr;
  }

  DisplayUnitInformation* overlay_ = nullptr;
  Unit* unit_ = nullptr;
};

// The action-done mark and the sealed mark over a unit, and its HP and EN
// bars filled by its values, as they show on screen.
TEST_F(MapUnitInformationTest, MarksAndBarsShowOverTheUnit) {
  StartMap();
  if (HasFatalFailure()) return;
  const float g = GetMapConstants().gridSize;
  const float x = (unit_->cell.x + 0.5f) * g + unit_->cellOffset[0];
  const float z = (unit_->cell.y + 0.5f) * g + unit_->cellOffset[1];
  // Texels of the sample's marks: the grey of the "E" tag beside its
  // letter, and the red ring of the sealed mark.
  const dav::math::Vector3 markCorner{x + std::trunc(0.1f * g), 0.0f, z - 0.5f * g};
  const auto tagTexel = [&](const std::vector<uint8_t>& shot) {
    return TexelAt(shot, markCorner, 0.6f, 7.5f, 16.5f);
  };
  const auto ringTexel = [&](const std::vector<uint8_t>& shot) {
    return TexelAt(shot, markCorner, 0.5f, 27.5f, 15.5f);
  };
  overlay_->displayMode = DisplayUnitInformation::kModeNone;
  Frame();
  const std::vector<uint8_t> plain = Screenshot();
  ASSERT_GE(tagTexel(plain)[0], 0) << "on screen";
  EXPECT_TRUE(UnitQuads().empty());
  const Rgb grey{110, 110, 120};
  EXPECT_FALSE(IsNear(tagTexel(plain), grey, 20)) << Show(tagTexel(plain));

  unit_->state |= Unit::kStateFinished;
  Frame();
  const std::vector<uint8_t> done = Screenshot();
  EXPECT_TRUE(IsNear(tagTexel(done), grey, 20)) << Show(tagTexel(done));
  EXPECT_EQ(UnitQuads(), std::vector<std::string>{"E_mark"});

  // Sealed: the prohibition mark replaces it, unless the unit is exempt.
  unit_->restrictions |= Unit::kRestrictOutOfAction;
  Frame();
  const std::vector<uint8_t> sealed = Screenshot();
  const Rgb ring = ringTexel(sealed);
  EXPECT_TRUE(ring[0] > 150 && ring[1] < 100 && ring[2] < 100) << "red: " << Show(ring);
  EXPECT_EQ(UnitQuads(), std::vector<std::string>{"kinshi"});
  unit_->settings.flags |= 1u << 13;
  Frame();
  EXPECT_EQ(UnitQuads(), std::vector<std::string>{"E_mark"}) << "exempt from the sealed mark";
  unit_->settings.flags &= ~(1u << 13);
  unit_->restrictions &= ~Unit::kRestrictOutOfAction;
  unit_->state &= ~Unit::kStateFinished;

  // Bars: the HP gauge at a quarter, the EN gauge full.
  overlay_->displayMode = DisplayUnitInformation::kModeBars;
  unit_->hp = unit_->GetMaxHp() / 4;
  unit_->en = unit_->GetMaxEn();
  Frame();
  const std::vector<uint8_t> bars = Screenshot();
  EXPECT_EQ(UnitQuads(),
            (std::vector<std::string>{"label0", "HP_bar", "HP_bar", "label1", "EN_bar", "EN_bar"}));
  const DisplayUnitInformation::Quad* hpFill =
      FindQuad("HP_bar", DisplayUnitInformation::kPriorityFill);
  const DisplayUnitInformation::Quad* enFill =
      FindQuad("EN_bar", DisplayUnitInformation::kPriorityFill);
  ASSERT_NE(hpFill, nullptr);
  ASSERT_NE(enFill, nullptr);
  EXPECT_FLOAT_EQ(hpFill->source[2],
                  static_cast<float>(BarFillWidth(unit_->hp, unit_->GetMaxHp())));
  EXPECT_FLOAT_EQ(enFill->source[2], 148.0f);
  EXPECT_FLOAT_EQ(hpFill->position.x, x - 0.5f * g - 5.0f);
  EXPECT_FLOAT_EQ(hpFill->position.z, z + 0.12f * g - 3.0f);
  EXPECT_FLOAT_EQ(enFill->position.z, z + 0.26f * g - 3.0f);
  // The middle row of the gauge: green up to the HP share, the frame's
  // dark inside past it; the full EN gauge is blue to its end.
  const auto fillTexel = [&](const DisplayUnitInformation::Quad* q, float u) {
    return TexelAt(bars, q->position, q->scale, u, 8.0f);
  };
  const Rgb hpLow = fillTexel(hpFill, 54.0f);
  const Rgb hpHigh = fillTexel(hpFill, 140.0f);
  const Rgb enHigh = fillTexel(enFill, 140.0f);
  EXPECT_TRUE(hpLow[1] > 150 && hpLow[0] < 150) << "green: " << Show(hpLow);
  EXPECT_TRUE(hpHigh[1] < 80) << "past the HP: " << Show(hpHigh);
  EXPECT_TRUE(enHigh[2] > 180 && enHigh[0] < 150) << "blue: " << Show(enHigh);
  EXPECT_EQ(overlay_->GetRenderedQuadCount(), overlay_->GetDrawQuads().size())
      << "every sprite has its picture, the labels their text";
}

// A changing gauge under the unit: its ratios from the unit's values and
// the amount taken away, the fill sliding on screen from the old share to
// the new in 0.3 s, held, and the task gone after 0.6 s; at speed 0 the
// bar stays where it started.
TEST_F(MapUnitInformationTest, AChangingGaugeSlidesToItsNewShareHoldsAndEnds) {
  StartMap();
  if (HasFatalFailure()) return;
  overlay_->displayMode = DisplayUnitInformation::kModeNone;
  const int32_t maxHp = unit_->GetMaxHp();
  const int32_t maxEn = unit_->GetMaxEn();
  ASSERT_GT(maxHp, 3);
  ASSERT_GT(maxEn, 1);
  unit_->hp = maxHp / 4;
  unit_->en = maxEn;
  const float quarter = static_cast<float>(maxHp / 4) / static_cast<float>(maxHp);
  struct RatioCase {
    const char* name;
    int32_t kind, amount;
    float start, end;
  };
  for (const RatioCase& c : {
           RatioCase{"HP recovered", AnimateHpBar::kHp, -(maxHp / 2), quarter,
                     static_cast<float>(maxHp / 4 + maxHp / 2) / static_cast<float>(maxHp)},
           RatioCase{"HP lost beyond what is left", AnimateHpBar::kHp, maxHp, quarter, 0.0f},
           RatioCase{"HP recovered beyond the maximum", AnimateHpBar::kHp, -2 * maxHp, quarter,
                     1.0f},
           RatioCase{"EN spent", AnimateHpBar::kEn, maxEn / 2, 1.0f,
                     static_cast<float>(maxEn - maxEn / 2) / static_cast<float>(maxEn)},
       }) {
    SCOPED_TRACE(c.name);
    const AnimateHpBar bar(c.kind, unit_, c.amount, 1.0f);
    EXPECT_FLOAT_EQ(bar.GetStartRatio(), c.start);
    EXPECT_FLOAT_EQ(bar.GetEndRatio(), c.end);
    EXPECT_FLOAT_EQ(bar.GetRatio(), c.start);
  }
  EXPECT_FLOAT_EQ(AnimateHpBar::FillWidth(0.0f), 48.0f) << "never narrower than 48 texels";
  EXPECT_FLOAT_EQ(AnimateHpBar::FillWidth(1.0f), 148.0f);

  auto* bar = new AnimateHpBar(AnimateHpBar::kHp, unit_, -(maxHp / 2), 1.0f);
  root_->AddTask(bar, 0);
  const auto fillQuad = [](const AnimateHpBar& b) -> const AnimateHpBar::Quad* {
    for (const AnimateHpBar::Quad& q : b.GetDrawQuads()) {
      if (q.priority == AnimateHpBar::kPriorityFill) return &q;
    }
    return nullptr;
  };
  Frame(0.0f);
  ASSERT_TRUE(root_->IsTaskAlive(bar));
  const std::vector<uint8_t> before = Screenshot();
  const AnimateHpBar::Quad* fill = fillQuad(*bar);
  ASSERT_NE(fill, nullptr) << "the sample has the bar's texture";
  const float g = GetMapConstants().gridSize;
  EXPECT_FLOAT_EQ(fill->position.x, bar->GetPosition().x - 0.5f * g);
  EXPECT_FLOAT_EQ(fill->position.z, bar->GetPosition().z + 0.12f * g);
  EXPECT_FLOAT_EQ(fill->source[2], AnimateHpBar::FillWidth(quarter));
  ASSERT_EQ(bar->GetDrawQuads().size(), 3u) << "frame, fill and label";
  const dav::math::Vector3 corner = fill->position;
  // A texel of the fill's middle row between the old and the new share.
  const float u = 48.0f + 100.0f * (quarter + bar->GetEndRatio()) / 2.0f;
  const Rgb empty = TexelAt(before, corner, 0.5f, u, 8.0f);
  ASSERT_GE(empty[0], 0) << "on screen";
  EXPECT_TRUE(empty[1] < 80) << "past the old share: " << Show(empty);

  Frame(0.15f);
  EXPECT_GT(bar->GetRatio(), quarter);
  EXPECT_LT(bar->GetRatio(), bar->GetEndRatio()) << "half-way";
  Frame(0.2f);
  EXPECT_FLOAT_EQ(bar->GetRatio(), bar->GetEndRatio());
  const std::vector<uint8_t> after = Screenshot();
  const Rgb filled = TexelAt(after, corner, 0.5f, u, 8.0f);
  EXPECT_TRUE(filled[1] > 150 && filled[0] < 150) << "green: " << Show(filled);
  ASSERT_TRUE(root_->IsTaskAlive(bar)) << "the end value holds";
  Frame(0.3f);
  Frame(0.0f);
  EXPECT_FALSE(root_->IsTaskAlive(bar)) << "ended after 0.6 s";

  auto* still = new AnimateHpBar(AnimateHpBar::kEn, unit_, maxEn / 2, 0.0f);
  root_->AddTask(still, 0);
  for (int i = 0; i < 4; ++i) Frame(0.25f);
  ASSERT_TRUE(root_->IsTaskAlive(still));
  EXPECT_FLOAT_EQ(still->GetRatio(), still->GetStartRatio()) << "speed 0 never moves";
  still->End();
  Frame();
}

// The player's move choice as the overlay sees it.
class MoveChoiceStandIn final : public Task, public MovingUnitQuery {
 public:
  explicit MoveChoiceStandIn(Unit* unit) : Task(MovingUnitQuery::kTaskType, false), unit_(unit) {}
  void Update(const TaskParam&) override {}
  bool IsIdle() const override { return idle; }
  Unit* GetUnit() const override { return unit_; }
  bool idle = false;

 private:
  Unit* unit_;
};

// While a large unit's destination is chosen it keeps its marks but shows
// no gauges; a smaller unit keeps them, and so does the large one once the
// choice is idle.
TEST_F(MapUnitInformationTest, ALargeUnitBeingMovedShowsNoGauges) {
  StartMap();
  if (HasFatalFailure()) return;
  const auto* stage = dynamic_cast<const Stage*>(root_->FindTask(TaskType::kStage));
  Unit* large = nullptr;
  Unit* small = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (unit->placement != Unit::kPlaced || unit->GetMap() != root_->GetCurrentMap() ||
        unit->rider != nullptr || unit->IsCarrierPlatform()) {
      continue;
    }
    if (unit->GetSizeClass() >= 6 && large == nullptr) large = unit.get();
    if (unit->GetSizeClass() < 6 && small == nullptr) small = unit.get();
  }
  ASSERT_NE(large, nullptr) << "the sample's warship";
  ASSERT_NE(small, nullptr);
  const auto quadsOf = [&](const Unit* unit) {
    std::vector<std::string> names;
    for (const DisplayUnitInformation::Quad& q : overlay_->GetDrawQuads()) {
      if (q.unit == unit) names.push_back(q.texture != nullptr ? q.texture : "label");
    }
    return names;
  };
  overlay_->displayMode = DisplayUnitInformation::kModeBars;
  large->state |= Unit::kStateFinished;
  const std::vector<std::string> withBars = {"E_mark", "label",  "HP_bar", "HP_bar",
                                             "label",  "EN_bar", "EN_bar"};
  struct Case {
    const char* name;
    Unit* moving;
    bool idle;
    std::vector<std::string> large;
  };
  for (const Case& c : {Case{"large unit choosing", large, false, {"E_mark"}},
                        Case{"large unit, choice idle", large, true, withBars},
                        Case{"small unit choosing", small, false, withBars}}) {
    SCOPED_TRACE(c.name);
    auto* choice = new MoveChoiceStandIn(c.moving);
    choice->idle = c.idle;
    root_->AddTask(choice, 0);
    FocusCameraOnCell(large->cell, false, true);
    Frame();
    Frame();
    EXPECT_EQ(quadsOf(large), c.large);
    choice->End();
    Frame();
  }
  large->state &= ~Unit::kStateFinished;
}

// Which sprites a unit gets: the blinking attention marks and the chance
// steps of the army whose phase runs; the takeover modes draw marks only.
TEST_F(MapUnitInformationTest, AttentionMarksAndChanceStepsFollowTheUnitsState) {
  StartMap();
  if (HasFatalFailure()) return;
  struct BlinkCase {
    const char* name;
    uint8_t marks;
    int target;  // the blink's unit: 0 any, 1 this one, 2 another
    std::vector<std::string> expected;
  };
  for (const BlinkCase& c :
       {BlinkCase{"attention", Unit::kMarkAttention, 0, {"bikkuri"}},
        BlinkCase{"attention, this unit's blink", Unit::kMarkAttention, 1, {"bikkuri"}},
        BlinkCase{"attention, another unit's blink", Unit::kMarkAttention, 2, {}},
        BlinkCase{"star", Unit::kMarkStar, 0, {"star"}},
        BlinkCase{"star, this unit's blink", Unit::kMarkStar, 1, {}},
        BlinkCase{"no mark", 0, 0, {}}}) {
    SCOPED_TRACE(c.name);
    overlay_->displayMode = DisplayUnitInformation::kModeNone;
    unit_->overlayMarks = c.marks;
    // Any address stands for another unit: it is only compared.
    const Unit* other = reinterpret_cast<const Unit*>(overlay_);
    overlay_->StartBlink(c.target == 0 ? nullptr : c.target == 1 ? unit_ : other);
    Frame(0.15f);
    ASSERT_TRUE(overlay_->blinkOn);
    EXPECT_EQ(UnitQuads(), c.expected);
    for (int i = 0; i < 10; ++i) Frame(0.15f);
    EXPECT_FALSE(overlay_->blinkActive);
    EXPECT_TRUE(UnitQuads().empty()) << "the blinking has stopped";
  }
  unit_->overlayMarks = 0;

  overlay_->displayMode = DisplayUnitInformation::kModeChanceSteps;
  root_->SetPhase(unit_->GetPhase());
  struct StepCase {
    uint8_t remaining;
    std::vector<std::vector<float>> sources;  // the sheet cells, in order
  };
  const int32_t full = unit_->CalcPerTurnCount();
  const UnitInformationRect f = FullStepCell(full);
  const std::vector<float> fullCell{float(f.left), float(f.top), float(f.left + f.width),
                                    float(f.top + f.height)};
  for (const StepCase& c : {StepCase{0, {}}, StepCase{255, {{136, 204, 200, 252}}},
                            StepCase{1, {{52, 4, 96, 52}, {202, 108, 240, 152}, fullCell}},
                            StepCase{7, {{100, 56, 144, 104}, {202, 108, 240, 152}, fullCell}}}) {
    SCOPED_TRACE(int{c.remaining});
    unit_->perTurnCount = c.remaining;
    Frame();
    std::vector<std::vector<float>> sources;
    for (const DisplayUnitInformation::Quad& q : overlay_->GetDrawQuads()) {
      if (q.unit == unit_ && q.texture != nullptr && std::string(q.texture) == "chance_step")
        sources.push_back({q.source[0], q.source[1], q.source[2], q.source[3]});
    }
    EXPECT_EQ(sources, c.sources);
  }
  // Another army's phase: no steps.
  unit_->perTurnCount = 3;
  root_->SetPhase(static_cast<uint8_t>((unit_->GetPhase() + 1) % 5));
  Frame();
  EXPECT_TRUE(UnitQuads().empty());
}

// The range marks on the running map: the dark overlay and the command
// range's fill and outlines, through the stencil of the window's 3-D layer.
class MapRangeScreenTest : public MapScreenTest {
 protected:
  // Starts the sample stage and looks at a 5 x 5 stretch of empty ground
  // around `centre_`, the cursor away from it.
  void StartMap() {
    root_ = std::make_unique<RootTask>();
    root_->Start();
    // The player's phase under way: no phase banner over the ground.
    ASSERT_TRUE(RunUpUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*root_); }));
    map_ = root_->GetCurrentMap();
    ASSERT_NE(map_, nullptr);
    const auto emptyAround = [&](int32_t cx, int32_t cy) {
      for (int32_t y = cy - 2; y <= cy + 2; ++y) {
        for (int32_t x = cx - 2; x <= cx + 2; ++x) {
          const Cell* cell = map_->GetCellAt(x, y);
          if (cell == nullptr || cell->occupant != nullptr) return false;
        }
      }
      return true;
    };
    for (int32_t y = map_->GetYMin() + 2; y <= map_->GetYMax() - 2 && centre_.x < 0; ++y) {
      for (int32_t x = map_->GetXMin() + 2; x <= map_->GetXMax() - 2; ++x) {
        if (emptyAround(x, y)) {
          centre_ = {static_cast<int16_t>(x), static_cast<int16_t>(y)};
          break;
        }
      }
    }
    ASSERT_GE(centre_.x, 0) << "empty ground on the sample map within x " << map_->GetXMin() << ".."
                            << map_->GetXMax() << ", y " << map_->GetYMin() << ".."
                            << map_->GetYMax();
    FocusCameraOnCell(centre_, false, true);
    map_->MoveCursorTo({map_->GetXMin(), map_->GetYMin()}, 1.0f / 60.0f, false);
    for (int i = 0; i < 4; ++i) Frame();
  }
  // The pixel at a point of cell (centre + dx, centre + dy), in cell
  // fractions from its corner.
  Rgb CellPixel(const std::vector<uint8_t>& shot, int dx, int dy, float fx = 0.5f,
                float fy = 0.5f) const {
    const float g = GetMapConstants().gridSize;
    return At(shot, (centre_.x + dx + fx) * g, (centre_.y + dy + fy) * g);
  }
  CellPos Near(int dx, int dy) const {
    return {static_cast<int16_t>(centre_.x + dx), static_cast<int16_t>(centre_.y + dy)};
  }
  // Half of the plain ground's channels, within the rounding of blending.
  static bool IsHalf(const Rgb& darkened, const Rgb& plain) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(darkened[i] * 2 - plain[i]) > 6) return false;
    }
    return true;
  }

  Map* map_ = nullptr;
  CellPos centre_ = CellPos::None();
};

TEST_F(MapRangeScreenTest, TheDarkOverlayDimsEverythingButItsCells) {
  StartMap();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> plain = Screenshot();
  const Rgb ground = CellPixel(plain, 0, 0);
  ASSERT_GE(ground[0], 0) << "on screen";
  ASSERT_TRUE(IsNear(ground, CellPixel(plain, 2, 1), 4)) << "one ground colour";

  // Two cells of one row: their squares keep the ground, the rest dims.
  auto* dark = new DarkRangeRenderer({Near(0, 0), Near(1, 0)});
  root_->AddTask(dark, Task::kPriorityLast);
  Frame();
  const std::vector<uint8_t> shot = Screenshot();
  EXPECT_EQ(dark->GetRunCount(), 1u);
  EXPECT_EQ(dark->GetDrawnRunCount(), 1u);
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}}) {
    SCOPED_TRACE(testing::Message() << "inside " << dx << "," << dy);
    EXPECT_TRUE(IsNear(CellPixel(shot, dx, dy), ground, 4)) << Show(CellPixel(shot, dx, dy));
    // Just inside the square's corners too.
    EXPECT_TRUE(IsNear(CellPixel(shot, dx, dy, 0.1f, 0.1f), ground, 4));
  }
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{-1, 0}, {2, 0}, {0, 1}, {1, -1}}) {
    SCOPED_TRACE(testing::Message() << "outside " << dx << "," << dy);
    EXPECT_TRUE(IsHalf(CellPixel(shot, dx, dy), ground)) << Show(CellPixel(shot, dx, dy));
  }
  // Off the map the clear colour dims as well.
  const float g = GetMapConstants().gridSize;
  const Rgb offMap = At(shot, (map_->GetXMin() - 0.5f) * g, (centre_.y + 0.5f) * g);
  if (offMap[0] >= 0) {
    EXPECT_TRUE(IsHalf(offMap, At(plain, (map_->GetXMin() - 0.5f) * g, (centre_.y + 0.5f) * g)));
  }

  // Ended, the next frames show the plain ground again; an empty list dims
  // every cell, its own as well.
  dark->End();
  Frame();
  EXPECT_TRUE(IsNear(CellPixel(Screenshot(), 2, 0), ground, 4)) << "gone with its task";
  root_->AddTask(new DarkRangeRenderer({}), Task::kPriorityLast);
  Frame();
  EXPECT_TRUE(IsHalf(CellPixel(Screenshot(), 0, 0), ground));
}

// A 3 x 3 range in a pure red at full strength: its fill covers its cells
// and only them, the outlines brighten its border, and the dark overlay it
// owns dims the rest without touching the fill.
TEST_F(MapRangeScreenTest, ACommandRangeFillsItsCellsTracesItsBorderAndDimsTheRest) {
  StartMap();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> plain = Screenshot();
  const Rgb ground = CellPixel(plain, 0, 0);
  ASSERT_GE(ground[0], 0) << "on screen";
  std::vector<CellPos> block;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) block.push_back(Near(dx, dy));
  }
  const float red[5] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
  auto* range = new CommandRangeRenderer(block, red, nullptr, 1.0f);
  range->options = 0;  // fill only, steady
  root_->AddTask(range, Task::kPriorityLast);
  Frame(0.05f);
  Frame(0.1f);
  Frame();
  ASSERT_FLOAT_EQ(range->GetFillAlpha(), 1.0f) << "faded in";
  const std::vector<uint8_t> fill = Screenshot();
  const auto isRed = [](const Rgb& c) { return c[0] > 240 && c[1] < 15 && c[2] < 15; };
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      EXPECT_TRUE(isRed(CellPixel(fill, dx, dy)))
          << dx << "," << dy << ": " << Show(CellPixel(fill, dx, dy));
    }
  }
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{-2, 0}, {2, 0}, {0, -2}, {0, 2}}) {
    EXPECT_TRUE(IsNear(CellPixel(fill, dx, dy), ground, 4))
        << "outside " << dx << "," << dy << ": " << Show(CellPixel(fill, dx, dy));
  }

  // The outlines: white added along the border, just outside the block
  // too (they straddle the edge); the inner cell edges stay plain.
  range->options = CommandRangeRenderer::kOptionOutlines;
  Frame();
  const std::vector<uint8_t> outlined = Screenshot();
  const Rgb outerEdge = CellPixel(outlined, 2, 0, 0.0f, 0.5f);
  const Rgb innerEdge = CellPixel(outlined, 1, 0, 0.0f, 0.5f);
  EXPECT_GT(outerEdge[1], CellPixel(fill, 2, 0, 0.0f, 0.5f)[1] + 20)
      << "the right border: " << Show(outerEdge);
  EXPECT_TRUE(isRed(CellPixel(outlined, 0, 0))) << "the middle keeps its fill";
  EXPECT_TRUE(IsNear(innerEdge, CellPixel(fill, 1, 0, 0.0f, 0.5f), 6))
      << "no outline between cells of the range: " << Show(innerEdge);

  // At no opacity the fill is gone and the outlines keep their steady
  // quarter: their colour is (0.25, 0.25, 0.25, 0.25) as stored, added to
  // the ground, so the middle of the band (226 of 255) adds about 57.
  range->SetAlpha(0.0f);
  Frame();
  const Rgb quarter = CellPixel(Screenshot(), 2, 0, 0.0f, 0.5f);
  const Rgb under = CellPixel(plain, 2, 0, 0.0f, 0.5f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(quarter[i] - under[i], std::min(57, 255 - under[i]), 20)
        << i << ": " << Show(quarter) << " over " << Show(under);
  }
  range->SetAlpha(1.0f);

  // With the dark overlay the fill stays whole and the rest dims.
  range->options = CommandRangeRenderer::kOptionDark;
  Frame();
  const std::vector<uint8_t> dimmed = Screenshot();
  EXPECT_TRUE(isRed(CellPixel(dimmed, 1, 1))) << Show(CellPixel(dimmed, 1, 1));
  EXPECT_TRUE(IsHalf(CellPixel(dimmed, 2, 0), ground)) << Show(CellPixel(dimmed, 2, 0));
  EXPECT_TRUE(IsHalf(CellPixel(dimmed, -1, -2), ground)) << Show(CellPixel(dimmed, -1, -2));

  // Hidden: nothing of it shows.
  range->flags |= RangeRenderer::kFlagHidden;
  Frame();
  EXPECT_TRUE(IsNear(CellPixel(Screenshot(), 0, 0), ground, 4));
}

// The move command's destination selection on the running map, made as
// the command table makes it: its range's cells keep their ground under
// the range's colour, the cells it cannot reach darken; those of them in
// a command area of the unit's group, or in one of the map's free-placement
// areas (the gate), carry that area's colour as well.
TEST_F(MapRangeScreenTest, TheDestinationSelectionShowsItsRangeAndDimsTheRest) {
  StartMap();
  if (HasFatalFailure()) return;
  const auto* stage = dynamic_cast<const Stage*>(root_->FindTask(TaskType::kStage));
  ASSERT_NE(stage, nullptr);
  Unit* unit = nullptr;
  for (const auto& u : stage->GetUnits()) {
    if (u->placement == Unit::kPlaced && u->GetMap() == map_ && !u->IsWarship() &&
        !u->IsCarrierPlatform() && u->rider == nullptr && u->mount == nullptr) {
      unit = u.get();
      break;
    }
  }
  ASSERT_NE(unit, nullptr);
  FocusCameraOnCell(unit->cell, false, true);
  for (int i = 0; i < 4; ++i) Frame();
  const std::vector<uint8_t> plain = Screenshot();

  auto* selection =
      static_cast<SelectUnitDestination*>(SelectUnitDestination::Make(unit, nullptr, 0));
  root_->AddTask(selection, Task::kPriorityLast);
  ASSERT_TRUE(RunUntil([&] {
    return selection->GetStep() == SelectUnitDestination::kChoosing &&
           selection->GetRangeDisplay() != nullptr &&
           selection->GetRangeDisplay()->GetPhase() == DisplayMapRange::kPhaseShowing;
  }));
  Frame(0.1f);
  Frame(0.1f);
  const std::vector<uint8_t> shot = Screenshot();
  const UnitMoveCalculation* calc = selection->GetCurrentCalculation();
  ASSERT_NE(calc, nullptr);
  ASSERT_NE(selection->GetRangeRenderer(), nullptr);
  // The group's command areas around the unit.
  std::vector<CellPos> areaCells;
  for (const auto& child : selection->GetRangeDisplay()->GetCommandRenderer().GetChildren()) {
    if (const auto* area = dynamic_cast<const CommandRangeRenderer*>(child.get())) {
      areaCells.insert(areaCells.end(), area->GetCells().begin(), area->GetCells().end());
    }
  }
  ASSERT_FALSE(areaCells.empty()) << "the sample unit's group shows a command area";
  std::vector<const MapOtherSettings*> gates;
  map_->CollectOtherSettings(MapOtherSettings::kAnyPositionMove, &gates);
  const auto inArea = [&](CellPos at) {
    if (std::find(areaCells.begin(), areaCells.end(), at) != areaCells.end()) return true;
    return std::any_of(gates.begin(), gates.end(), [&](const MapOtherSettings* gate) {
      return IsInMoveArea(*static_cast<const EnterUnit::Area*>(gate), at);
    });
  };
  int tintedOutside = 0;
  const float g = GetMapConstants().gridSize;
  // Empty cells of the map on screen, inside and outside the range.
  int inside = 0;
  int outside = 0;
  for (int32_t y = map_->GetYMin(); y <= map_->GetYMax(); ++y) {
    for (int32_t x = map_->GetXMin(); x <= map_->GetXMax(); ++x) {
      const TMap::Cell* cell = map_->GetCellAt(x, y);
      if (cell == nullptr || cell->occupant != nullptr) continue;
      const CellPos at{static_cast<int16_t>(x), static_cast<int16_t>(y)};
      const Rgb before = At(plain, (x + 0.5f) * g, (y + 0.5f) * g);
      const Rgb after = At(shot, (x + 0.5f) * g, (y + 0.5f) * g);
      // Only the plain ground: pieces stand over neighbouring cells.
      if (before[0] < 0 || after[0] < 0 || !IsNear(before, {41, 77, 51}, 24)) continue;
      const UnitMoveCalculation::Cell* c = calc->GetCell(at);
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      if (c != nullptr && c->IsStop()) {
        ++inside;
        EXPECT_FALSE(IsHalf(after, before)) << Show(after) << " over " << Show(before);
        EXPECT_FALSE(IsNear(after, before, 4)) << "tinted: " << Show(after);
      } else if (c == nullptr || c->rest < 0 || c->state > Map::kEntryPassOnly) {
        if (inArea(at)) {
          ++tintedOutside;
          EXPECT_FALSE(IsHalf(after, before)) << "no area colour: " << Show(after);
        } else {
          ++outside;
          EXPECT_TRUE(IsHalf(after, before)) << Show(after) << " over " << Show(before);
        }
      }
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);
  EXPECT_GT(tintedOutside, 0) << "a command area reaches past the move range";
}

// The whole-map range fills the map's visible cells, not the ground off
// the map, frames the map's border, and leaves the pixels another range
// has already marked to that range.
TEST_F(MapRangeScreenTest, TheWholeMapRangeFillsTheMapAroundTheRangesBeforeIt) {
  StartMap();
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> plain = Screenshot();
  const float red[5] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
  const float blue[5] = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  auto* one = new CommandRangeRenderer({Near(0, 0)}, blue, nullptr, 1.0f);
  one->options = 0;
  auto* all = new CommandAllRangeRenderer(red, 1.0f);
  root_->AddTask(one, Task::kPriorityLast);
  root_->AddTask(all, Task::kPriorityLast);
  Frame(0.05f);
  Frame(0.1f);
  Frame();
  const std::vector<uint8_t> shot = Screenshot();
  const auto isRed = [](const Rgb& c) { return c[0] > 240 && c[1] < 15 && c[2] < 15; };
  const Rgb own = CellPixel(shot, 0, 0);
  EXPECT_TRUE(own[2] > 240 && own[0] < 15) << "the cell range keeps its cell: " << Show(own);
  for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{1, 0}, {-2, 2}, {2, -2}}) {
    EXPECT_TRUE(isRed(CellPixel(shot, dx, dy)))
        << dx << "," << dy << ": " << Show(CellPixel(shot, dx, dy));
  }
  const float g = GetMapConstants().gridSize;
  const float z = (centre_.y + 0.5f) * g;
  const float offX = (map_->GetXMin() - 0.5f) * g;
  if (At(shot, offX, z)[0] >= 0) {
    EXPECT_TRUE(IsNear(At(shot, offX, z), At(plain, offX, z), 4)) << "off the map";
    // The frame straddles the left border: brighter than the plain edge.
    const Rgb edge = At(shot, map_->GetXMin() * g - 2.0f, z);
    const Rgb before = At(plain, map_->GetXMin() * g - 2.0f, z);
    EXPECT_GT(edge[1], before[1] + 30) << Show(edge) << " over " << Show(before);
  }
}

}  // namespace
}  // namespace TMap
