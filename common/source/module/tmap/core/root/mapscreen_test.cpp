// The map on screen: the sample stage brought up by the start-up, drawn
// by the real renderer into a window and read back.
#include <gtest/gtest.h>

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
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/samplemapdata.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/system/language/language.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/window.h"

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
    ASSERT_TRUE(::LoadMapConstants());
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    allocateBriefingBuffers();
    resetBriefingBuffers();
    GameFlags::Clear(false);
    GameFlags::SetWord(1, TMapTest::SampleMapData::kStage);
    Input::ClearButtonState(buttons_);
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    if (root_ != nullptr) {
      root_->End();
      root_.reset();
    }
    GetCurrentStageRecord().stageNumber = 0;
    GameFlags::Clear(false);
    GameState::releasePools();
    resetBriefingBuffers();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
    Language::ReleaseAllTables();
    ResetMapConstants();
    data_.reset();
    if (window_ != nullptr) {
      dav::DrawManager::Finalize();
      window_.reset();
      while (!native::PumpEvents()) {
      }
    }
  }
  // One frame of the map as the game loop runs it, rendered; `seconds`
  // of map time pass.
  void Frame(float seconds = 1.0f / 60.0f) {
    dav::DrawManager::Update(seconds);
    root_->Update(TaskUpdateParam{&buttons_, &mouse_, seconds});
    root_->Draw();
    dav::DrawManager::Draw();
    dav::DrawManager::EndFrame();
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
  // Frames until `done`; a minute at most.
  template <typename Done>
  bool RunUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      if (root_->GetEndState() != BaseTaskHandler::kRunning) return false;
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::unique_ptr<dav::Window> window_;
  std::optional<TMapTest::SampleMapData> data_;
  Input::ButtonState buttons_{};
  Input::MouseState mouse_{};
  std::unique_ptr<RootTask> root_;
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
  ASSERT_TRUE(RunUntil([&] { return TMapTest::IsPlayerPhaseUnderWay(*root_); }));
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

  // The units standing on the map show their pieces over their cells,
  // which take their army's team colour.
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
  const MapConstants& k = GetMapConstants();
  std::vector<uint8_t> armiesSeen;
  for (const Unit* unit : placed) {
    const uint8_t army = Army::indexOf(unit->GetForce());
    ASSERT_LT(army, 6);
    // The piece: where it stands (its cell's middle, lifted by its
    // layer) the ground no longer shows.
    const dav::math::Vector3 offset = unit->GetPieceOffset(unit->terrainLayer);
    const float px = (unit->cell.x + 0.5f) * grid + offset.x;
    const float pz = (unit->cell.y + 0.5f) * grid + offset.z;
    // A corner of its cell, clear of the piece: the team colour over the
    // ground.
    const float* team = k.teamAreaColor[army];
    const auto blend = [&](int i) {
      return static_cast<int>(std::lround((team[i] * team[3] + (i == 0   ? 0.16f
                                                                : i == 1 ? 0.30f
                                                                         : 0.20f) *
                                                                   (1.0f - team[3])) *
                                          255.0f));
    };
    const Rgb square = At(pieces, (unit->cell.x + 0.12f) * grid, (unit->cell.y + 0.12f) * grid);
    if (square[0] < 0 || At(pieces, px, pz)[0] < 0) continue;  // off screen
    SCOPED_TRACE(testing::Message()
                 << "army " << int{army} << " at " << unit->cell.x << "," << unit->cell.y);
    EXPECT_TRUE(IsNear(square, {blend(0), blend(1), blend(2)}, 24))
        << Show(square) << " for the team colour " << blend(0) << "," << blend(1) << ","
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
}

}  // namespace
}  // namespace TMap
