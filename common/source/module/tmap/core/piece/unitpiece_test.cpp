#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/database/army.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/data/maptypetable.h"
#include "common/source/module/tmap/core/piece/komainstance.h"
#include "common/source/module/tmap/core/piece/komaplayer.h"
#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/effect/piripirieffect.h"
#include "common/source/module/tmap/effect/unitmarkers.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/taskregistryfixture.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/view/range/occupiedrangerenderer.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "engine/drawer/drawer3d.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "engine/scenegraph/camera.h"
#include "engine/scenegraph/scene.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

using RenderObject = dav::RenderObject;

constexpr const char* kPieceUnit = "G1300U00100";
constexpr const char* kPieceShip = "G1300W00100";
constexpr float kPieceFrame = 1.0f / 60.0f;
constexpr int kPieceWindowWidth = 320;
constexpr int kPieceWindowHeight = 180;

std::string PieceDds(uint32_t width, uint32_t height) {
  const std::vector<uint8_t> dds = dav::testing::MakeDds(
      "DXT1", width, height, 1, std::vector<uint8_t>(((width + 3) / 4) * ((height + 3) / 4) * 8));
  return std::string(dds.begin(), dds.end());
}

// A piece zip of `count` images (image i is 4(i+1) texels wide) and the
// extra entries.
std::string PieceZip(int count,
                     const std::vector<std::pair<std::string, std::string>>& extra = {}) {
  LayoutSample::ZipWriter zip;
  for (int i = 0; i < count; ++i) {
    zip.Add("img" + std::to_string(i), PieceDds(4u * static_cast<uint32_t>(i + 1), 8));
  }
  for (const auto& [name, bytes] : extra) zip.Add(name, bytes);
  return zip.Finish();
}

// The sample data set (master data, map types and constants, the common
// map textures and the piece packages), a GL device, and a map registry
// whose resource manager holds the common dictionary.
class UnitPieceTest : public TMapTest::TaskRegistryFixture {
 protected:
  // The sample data is built once for the suite and copied into each
  // test's folder.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/unitpiece_sample_XXXXXX";
    const char* made = mkdtemp(pattern);
    sampleRoot_ = made != nullptr ? made : "";
    if (sampleRoot_.empty()) return;
    if (!native::testing::GenerateSampleData(
            sampleRoot_,
            "import languages, masterdata, scripts, tmapdata, pieces; languages.build('.'); "
            "scripts.build('.'); masterdata.build('.'); tmapdata.build('.'); pieces.build('.')"))
      sampleRoot_.clear();
  }
  static void TearDownTestSuite() {
    if (!sampleRoot_.empty()) std::filesystem::remove_all(sampleRoot_);
    sampleRoot_.clear();
  }

  void SetUp() override {
    TaskRegistryFixture::SetUp();
    ASSERT_FALSE(sampleRoot_.empty()) << "the sample data did not build";
    std::filesystem::copy(sampleRoot_, folder_.Root(),
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(BriefingConstants());
    ASSERT_TRUE(Database::loadResidentData());
    Army::initTable();
    ASSERT_TRUE(GameState::initPools());
    ResetMapConstants();
    ASSERT_TRUE(::LoadMapConstants());
    std::ifstream in(MapTypeTable::kPath, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    mapTypes_ = MapTypeTable::Check(image.data(), image.size());
    ASSERT_NE(mapTypes_, nullptr);
    DecompressionPool::Start();
    window_ = std::make_unique<dav::Window>(kPieceWindowWidth, kPieceWindowHeight, "pieces");
    ASSERT_NE(window_->GetHandle(), nullptr);
    window_->Show();
    const dav::math::Size2 size{float(kPieceWindowWidth), float(kPieceWindowHeight)};
    if (!dav::DrawManager::Initialize(window_->GetHandle(), size)) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    dav::DrawManager::SetWindowSize(size, 1);
    manager_ = new ResourceManager();
    registry_.AddTask(manager_, 0);
    registry_.MergeNewTasks();
    common_ = manager_->LoadTextureDictionary(ResourceManager::kCommonDictionary, true, false,
                                              ResourceManager::kDictionaryMap);
    ASSERT_TRUE(Step([&] { return common_->IsReady() || common_->IsFailed(); }));
    ASSERT_TRUE(common_->IsReady());
  }
  void TearDown() override {
    units_.clear();
    maps_.clear();
    common_.reset();
    registry_.DestroyTasks();
    SetUnitEffectFactory(nullptr);
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
    DecompressionPool::Stop();
    GameState::releasePools();
    Database::ReleaseResidentData();
    Briefing::ResetConstants();
    ResetMapConstants();
    ResetMapGlobals();
    TaskRegistryFixture::TearDown();
  }

  // Steps the manager until `done`, a minute at most.
  bool Step(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until) {
      manager_->Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  TaskParam Frame() { return TaskParam{&buttons_, &mouse_, kPieceFrame, 0}; }
  // Frames of the unit (and the manager) until it is ready.
  bool LoadUnit(Unit* unit) {
    return Step([&] {
      unit->Update(Frame());
      return unit->pieceState == 3;
    });
  }

  Military::Member* NewMember(const char* machine, uint8_t army) {
    Military::Buffers* pool = Military::Buffers::get(1);
    Military::Group* g = pool->allocGroup();
    g->setArmy(Army::get(army));
    Military::Machine* m = pool->allocMachine();
    m->setSpec(Database::FindMachineSpec(Database::ParseSpecId(machine)), false);
    Military::Member* member = pool->allocMember();
    member->setMachine(m, false, nullptr, false);
    if (member->isWarship()) {
      g->setWarship(member);
    } else {
      g->teams[0].setMember(0, member);
    }
    return member;
  }
  Unit* NewUnit(const char* machine, uint8_t army = 0) {
    units_.push_back(std::make_unique<Unit>(NewMember(machine, army)));
    return units_.back().get();
  }
  Map* NewMap(uint8_t type) {
    MapInfo info;
    info.width = 10;
    info.height = 10;
    info.cells.resize(100);
    maps_.push_back(std::make_unique<Map>(std::move(info), mapTypes_->Find(type)));
    return maps_.back().get();
  }
  // The unit stands on the map's cell (3, 4) on `layer`, ready to draw.
  void Place(Unit* unit, Map* map, uint8_t layer) {
    unit->SetMap(map);
    unit->placement = Unit::kPlaced;
    unit->cell = {3, 4};
    unit->terrainLayer = layer;
    map->GetCell(unit->cell)->occupant = unit;
  }
  const std::vector<RenderObject*>& Drawn() {
    return dav::DrawManager::Get3dLayers().defaultLayer->scene->renderList;
  }
  void WritePackage(const char* id, const std::vector<std::pair<std::string, std::string>>& blobs) {
    folder_.Write(std::string("data/tmap/koma/") + id + ".pkd", LayoutSample::BuildPkd(blobs));
  }

  static inline std::string sampleRoot_;
  ScriptTest::DataFolder folder_;
  std::unique_ptr<MapTypeTable> mapTypes_;
  std::unique_ptr<dav::Window> window_;
  ResourceManager* manager_ = nullptr;
  std::shared_ptr<TxdLoader> common_;
  std::vector<std::unique_ptr<Map>> maps_;
  std::vector<std::unique_ptr<Unit>> units_;
};

// Every sample machine has a piece: four still images (a warship eight,
// its shadows after them, and a configuration that moves and fades the
// shadow); a unit's shadow is the common "shadow" image.
TEST_F(UnitPieceTest, EverySampleMachineShowsItsPieceAndShadow) {
  const struct {
    const char* id;
    bool warship;
  } cases[] = {{"G1300U00100", false},
               {"G1400U00200", false},
               {"G5190U00100", false},
               {"G1300W00100", true},
               {"G1400W00100", true}};
  const dav::Texture* commonShadow = manager_->GetCommonTexture("shadow")->texture;
  ASSERT_NE(commonShadow, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    native::testing::LogCapture logged;
    Unit* unit = NewUnit(c.id);
    ASSERT_TRUE(LoadUnit(unit));
    EXPECT_EQ(logged.Text(), "");
    ASSERT_NE(unit->mainPiece, nullptr);
    EXPECT_EQ(unit->secondPiece, nullptr) << "no t.zip";
    EXPECT_EQ(unit->drawFlags & Unit::kDrawSecondPiece, 0);
    const auto& textures = unit->mainPieceData->GetTextures();
    ASSERT_EQ(textures.size(), c.warship ? 8u : 4u);
    KomaPlayer& piece = *unit->mainPiece;
    EXPECT_FALSE(piece.HasAnimation());
    ASSERT_NE(piece.GetShadowSprite(), nullptr);
    for (uint8_t facing : {0, 1, 2, 3}) {
      unit->SetPiecesDirection(facing);
      const int index = KomaFacingIndex(facing);
      EXPECT_EQ(piece.GetStillTexture(), textures[static_cast<size_t>(index)].texture.get());
      EXPECT_EQ(piece.GetShadowSprite()->textureBinding.texture,
                c.warship ? textures[static_cast<size_t>(index) + 4].texture.get() : commonShadow);
    }
    EXPECT_EQ(piece.GetPose(2).shadowAlpha, c.warship ? 96.0f / 255.0f : 0.5f);
    EXPECT_EQ(piece.GetPose(2).shadowAdjustPosition.z, c.warship ? 6.0f : 0.0f);
    EXPECT_NE(piece.playerFlags & KomaPlayer::kFlagVisibleUseMapWeapon, 0);
    // A move asks for the moving piece: the same facings, read by name
    // from the piece folder.
    unit->LoadPiece(1, true);
    ASSERT_TRUE(LoadUnit(unit));
    EXPECT_EQ(logged.Text(), "");
    ASSERT_NE(unit->variantPiece, nullptr) << "no b.zip";
    const auto& moving = unit->variantPieceData->GetTextures();
    ASSERT_EQ(moving.size(), textures.size());
    EXPECT_EQ(unit->variantPiece->GetStillTexture(),
              moving[static_cast<size_t>(KomaFacingIndex(unit->direction))].texture.get());
  }
}

// The piece goes to the 3-D default layer at the cell's centre (lifted by
// its layer), with the unit's sort key, its shadow and its square under
// it, and the frame renders on the device.
TEST_F(UnitPieceTest, APlacedUnitDrawsItsPieceAndShadowIntoTheMapLayer) {
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  Map* map = NewMap(1);  // air (class 1) and ground (class 2)
  Place(unit, map, 2);
  dav::DrawManager::Update(kPieceFrame);
  const size_t before = Drawn().size();
  unit->Draw(TaskParam{});
  const KomaPlayer& piece = *unit->mainPiece;
  EXPECT_EQ(piece.GetLastDrawCount(), 2) << "the piece and its shadow";
  ASSERT_EQ(Drawn().size(), before + 3) << "with the unit's square";
  const float grid = GetMapConstants().gridSize;
  const dav::math::Vector3 lift = unit->GetPieceOffset(2);
  EXPECT_FLOAT_EQ(piece.GetPosition().x, 3.5f * grid + lift.x);
  EXPECT_FLOAT_EQ(piece.GetPosition().z, 4.5f * grid + lift.z);
  const int32_t key = 4 * 128 + 3 * 3 + 51000;
  EXPECT_EQ(piece.GetDrawPriority(), key);
  bool pieceDrawn = false;
  bool shadowDrawn = false;
  bool squareDrawn = false;
  for (size_t i = before; i < Drawn().size(); ++i) {
    pieceDrawn = pieceDrawn || Drawn()[i]->priority == key;
    shadowDrawn = shadowDrawn || Drawn()[i]->priority == unit->GetSecondPieceKey();
    squareDrawn = squareDrawn || Drawn()[i]->priority == OccupiedRangeRenderer::kPriority;
  }
  EXPECT_TRUE(squareDrawn);
  EXPECT_TRUE(pieceDrawn);
  EXPECT_TRUE(shadowDrawn);
  dav::DrawManager::DrawAndEndFrame();

  // Marks: the high mark adds a glow copy, the top mark eight ring copies.
  unit->SetTensionTop(true);
  unit->Draw(TaskParam{});
  EXPECT_EQ(piece.GetLastDrawCount(), 2 + 1 + 8);
  // Hidden while the event fade covers the map: no marks.
  unit->Draw(TaskParam{nullptr, nullptr, 0.0f, TaskParam::kFlagCovered});
  EXPECT_EQ(piece.GetLastDrawCount(), 2);
  // An invisible or unplaced unit draws nothing.
  const size_t kept = Drawn().size();
  unit->drawFlags &= static_cast<uint8_t>(~Unit::kDrawVisible);
  unit->Draw(TaskParam{});
  EXPECT_EQ(Drawn().size(), kept);
  unit->drawFlags |= Unit::kDrawVisible;
  unit->placement = Unit::kNotPlaced;
  unit->Draw(TaskParam{});
  EXPECT_EQ(Drawn().size(), kept);
  dav::DrawManager::DrawAndEndFrame();
}

// With the map's camera, a piece far outside the view is not drawn.
TEST_F(UnitPieceTest, PiecesFarOutsideTheViewAreSkipped) {
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  Place(unit, NewMap(1), 2);
  dav::Camera* camera = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
  ASSERT_NE(camera, nullptr);
  CameraControl control(camera);
  SetCameraControl(&control);
  const float grid = GetMapConstants().gridSize;
  control.MoveTo((unit->cell.x + 0.5f) * grid, 1500.0f, (unit->cell.y + 0.5f) * grid, false);
  control.LookStraightDown();
  control.SetFieldOfView(15.0f * 3.14159265f / 180.0f);
  const struct {
    float offsetX;
    bool drawn;
  } cases[] = {{0.0f, true}, {3.0f * grid, true}, {200.0f * grid, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offsetX);
    unit->cellOffset = {c.offsetX, 0.0f};
    const size_t before = Drawn().size();
    unit->Draw(TaskParam{});
    EXPECT_EQ(Drawn().size() > before, c.drawn);
  }
  SetCameraControl(nullptr);
  dav::DrawManager::DiscardFrame();
}

// On screen, seen from the map's camera: the sample piece lies flat on
// its cell with its light nose pointing the way the unit faces.
TEST_F(UnitPieceTest, TheRenderedPiecePointsTheWayTheUnitFaces) {
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  Place(unit, NewMap(6), 2);  // no flying lift
  dav::Camera* camera = dav::DrawManager::Get3dLayers().defaultLayer->view->camera;
  ASSERT_NE(camera, nullptr);
  CameraControl control(camera);
  SetCameraControl(&control);
  // Straight down onto the cell's centre.
  const float grid = GetMapConstants().gridSize;
  control.MoveTo((unit->cell.x + 0.5f) * grid, 1500.0f, (unit->cell.y + 0.5f) * grid, false);
  control.LookStraightDown();
  control.SetFieldOfView(15.0f * 3.14159265f / 180.0f);
  // Centroids (window x right, y down) of the body and the nose colours of
  // the sample's series-1300 pieces.
  const auto render = [&](float* bodyX, float* bodyY, float* noseX, float* noseY) {
    dav::DrawManager::Update(kPieceFrame);
    unit->Draw(TaskParam{});
    dav::DrawManager::Draw();
    dav::gl::Finish();
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    std::vector<uint8_t> p(static_cast<size_t>(kPieceWindowWidth * kPieceWindowHeight * 4));
    dav::gl::ReadPixels(0, 0, kPieceWindowWidth, kPieceWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                        p.data());
    dav::DrawManager::EndFrame();
    double sums[2][3] = {};
    for (int y = 0; y < kPieceWindowHeight; ++y) {
      for (int x = 0; x < kPieceWindowWidth; ++x) {
        const uint8_t* c = &p[static_cast<size_t>((y * kPieceWindowWidth + x) * 4)];
        const auto near = [c](int r, int g, int b) {
          return std::abs(c[0] - r) < 24 && std::abs(c[1] - g) < 24 && std::abs(c[2] - b) < 24;
        };
        const int kind = near(96, 132, 196) ? 0 : near(176, 212, 255) ? 1 : -1;
        if (kind < 0) continue;
        sums[kind][0] += x;
        sums[kind][1] += kPieceWindowHeight - 1 - y;
        sums[kind][2] += 1;
      }
    }
    EXPECT_GT(sums[0][2], 20) << "body pixels";
    EXPECT_GT(sums[1][2], 5) << "nose pixels";
    *bodyX = static_cast<float>(sums[0][0] / std::max(1.0, sums[0][2]));
    *bodyY = static_cast<float>(sums[0][1] / std::max(1.0, sums[0][2]));
    *noseX = static_cast<float>(sums[1][0] / std::max(1.0, sums[1][2]));
    *noseY = static_cast<float>(sums[1][1] / std::max(1.0, sums[1][2]));
  };
  const struct {
    uint8_t facing;
    int dx, dy;  // the nose's side of the body on screen
  } cases[] = {{0, 0, -1}, {1, 1, 0}, {2, 0, 1}, {3, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.facing));
    unit->direction = c.facing;
    unit->SetPiecesDirection(c.facing);
    float bx = 0, by = 0, nx = 0, ny = 0;
    render(&bx, &by, &nx, &ny);
    EXPECT_NEAR(bx, kPieceWindowWidth / 2.0f, 12.0f) << "the piece sits on the focused cell";
    EXPECT_NEAR(by, kPieceWindowHeight / 2.0f, 12.0f);
    EXPECT_GT((nx - bx) * c.dx + (ny - by) * c.dy, 2.0f) << "the nose ahead of the body";
    EXPECT_LT(std::fabs((nx - bx) * c.dy - (ny - by) * c.dx), 2.0f) << "and not aside";
  }
  SetCameraControl(nullptr);
}

TEST_F(UnitPieceTest, PiecesAreTintedDimmedAndMarkedByLayerAndState) {
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  const MapConstants& k = GetMapConstants();
  const struct {
    const char* name;
    uint8_t type, layer;
    uint32_t state;
    uint8_t drawFlags, tintFlags, pieceFlags;
    const float* dive;  // null: no dive tint
    bool dimmed, shadow;
    float alpha;
  } cases[] = {
      {"ground", 1, 2, 0, 0x07, 0x02, 0x01, nullptr, false, true, 1.0f},
      {"finished", 1, 2, Unit::kStateFinished, 0x07, 0x02, 0x01, nullptr, true, true, 1.0f},
      {"not bright", 1, 2, 0, 0x06, 0x02, 0x01, nullptr, true, true, 1.0f},
      {"layer without flag", 1, 1, 0, 0x07, 0x02, 0x01, nullptr, false, false, 1.0f},
      {"layer mark off", 1, 2, 0, 0x07, 0x00, 0x01, nullptr, false, false, 1.0f},
      {"under water", 4, 4, 0, 0x07, 0x02, 0x01, k.diveColor[0], false, false, 1.0f},
      {"under water, dive tint off", 4, 4, 0, 0x07, 0x06, 0x01, nullptr, false, false, 1.0f},
      {"half opacity", 1, 2, 0, 0x07, 0x02, 0x41, nullptr, false, true, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(unit, NewMap(c.type), c.layer);
    unit->state = c.state | (unit->state & Unit::kStateNoLayers);
    unit->drawFlags = c.drawFlags;
    unit->tintFlags = c.tintFlags;
    unit->pieceFlags = c.pieceFlags;
    unit->pieceAlpha = 0.8f;
    unit->SetPieceColor(0.5f, 1.0f, 1.0f, 1.0f);
    unit->Draw(TaskParam{});
    const KomaPlayer& piece = *unit->mainPiece;
    const float* dive = c.dive;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (dive == nullptr) dive = white;
    EXPECT_FLOAT_EQ(piece.GetColor()[0], 0.5f * dive[0]);
    EXPECT_FLOAT_EQ(piece.GetColor()[1], dive[1]);
    EXPECT_FLOAT_EQ(piece.GetColor()[3], 0.8f * dive[3] * c.alpha);
    EXPECT_EQ((piece.playerFlags & KomaPlayer::kFlagDimmed) != 0, c.dimmed);
    EXPECT_EQ((piece.playerFlags & KomaPlayer::kFlagShadow) != 0, c.shadow);
  }
}

// Sort keys: rows of 128, columns of 3, bands by layer; the second piece
// sits under its unit.
TEST_F(UnitPieceTest, DrawKeysFollowTheCellTheLayerAndTheFlags) {
  Unit* unit = NewUnit(kPieceUnit);
  const struct {
    const char* name;
    uint8_t type, layer, tintFlags, pieceFlags;
    int32_t key, secondKey;
  } cases[] = {
      {"ground", 1, 2, 0x02, 0x01, 512 + 9 + 51000, 515 + 50400},
      {"air", 1, 1, 0x02, 0x01, 512 + 9 + 100000, 515 + 50400},
      {"air without a map type has no air band", 99, 1, 0x02, 0x01, 512 + 9 + 51000, 515 + 50400},
      {"under water", 4, 4, 0x02, 0x01, 512 + 9 + 10, 515 + 5},
      {"under water, lifted", 4, 4, 0x06, 0x01, 512 + 9 + 51000, 515 + 5},
      {"raised", 1, 2, 0x02, 0x11, 512 + 9 + 51000 + 1, 515 + 50400},
      {"high band", 1, 2, 0x02, 0x21, 512 + 9 + 51000 + 51000, 515 + 50400},
      {"fixed top order", 1, 2, 0x02, 0x81, 150099, 515 + 50400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(unit, NewMap(c.type), c.layer);
    unit->tintFlags = c.tintFlags;
    unit->pieceFlags = c.pieceFlags;
    dav::math::Vector3 at{1.0f, 2.0f, 3.0f};
    EXPECT_EQ(unit->GetDrawKey(&at), c.key);
    EXPECT_EQ(at.z, 3.0f) << "no carrier, no move";
    EXPECT_EQ(unit->GetSecondPieceKey(), c.secondKey);
  }
}

TEST_F(UnitPieceTest, PieceOffsetsLiftFlyersAndSinkDivers) {
  Unit* unit = NewUnit(kPieceUnit);
  Unit* ship = NewUnit(kPieceShip);
  const MapConstants& k = GetMapConstants();
  const size_t unitSlot = std::min<uint8_t>(unit->GetSizeClass(), 6);
  const struct {
    const char* name;
    Unit* who;
    uint8_t type, layer;
    dav::math::Vector3 offset;
  } cases[] = {
      {"air flies by size", unit, 1, 1, {0.0f, 0.0f, k.flyOffset[unitSlot]}},
      {"a warship flies in slot 7", ship, 1, 1, {0.0f, 0.0f, k.flyOffset[7]}},
      {"under water dives", unit, 4, 4, {0.0f, k.diveOffset, 0.0f}},
      {"ground stays", unit, 6, 2, {0.0f, 0.0f, 0.0f}},
      {"a layer the type lacks", unit, 0, 2, {0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Place(c.who, NewMap(c.type), c.layer);
    const dav::math::Vector3 offset = c.who->GetPieceOffset(c.layer);
    EXPECT_EQ(offset.x, c.offset.x);
    EXPECT_EQ(offset.y, c.offset.y);
    EXPECT_EQ(offset.z, c.offset.z);
  }
  Unit bare;
  EXPECT_EQ(bare.GetPieceOffset(1).z, 0.0f) << "no map, no machine";
}

TEST_F(UnitPieceTest, ShakingAlternatesSidesWithinFiveToEight) {
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  unit->SetShake(true);
  float last = 0.0f;
  for (int frame = 0; frame < 12; ++frame) {
    unit->Update(Frame());
    const float x = unit->shakeOffset[0];
    EXPECT_GE(std::fabs(x), 5.0f);
    EXPECT_LE(std::fabs(x), 8.0f);
    if (frame > 0) {
      EXPECT_LT(x * last, 0.0f) << "the side flips every frame";
    }
    last = x;
  }
  unit->SetShake(false);
  EXPECT_EQ(unit->shakeOffset[0], 0.0f);
  unit->Update(Frame());
  EXPECT_EQ(unit->shakeOffset[0], 0.0f);
}

// A missing or damaged package never stops the unit: one diagnostic and
// a unit that is ready without a piece.
TEST_F(UnitPieceTest, MissingAndDamagedPackagesGiveOneDiagnostic) {
  const std::string id = kPieceUnit;
  const struct {
    const char* name;
    std::function<void()> damage;
    const char* message;
  } cases[] = {
      {"missing", [&] { std::remove(("data/tmap/koma/" + id + ".pkd").c_str()); },
       "the piece package does not load"},
      {"not a package",
       [&] { folder_.Write("data/tmap/koma/" + id + ".pkd", std::string(64, 'x')); },
       "the piece package has no main piece"},
      {"no main entry",
       [&] {
         WritePackage(kPieceUnit, {{id + "t.zip", PieceZip(4)}});
       },
       "the piece package has no main piece"},
      {"main entry not a zip",
       [&] {
         WritePackage(kPieceUnit, {{id + "a.zip", "nonsense"}});
       },
       "the main piece does not load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.damage();
    native::testing::LogCapture logged;
    Unit* unit = NewUnit(kPieceUnit);
    ASSERT_TRUE(LoadUnit(unit));
    EXPECT_EQ(unit->mainPiece, nullptr);
    EXPECT_TRUE(unit->pieceFailed);
    const std::string text = logged.Text();
    EXPECT_NE(text.find("[TMapUnit] " + id + ": " + c.message), std::string::npos) << text;
    Place(unit, NewMap(1), 2);
    unit->Draw(TaskParam{});  // nothing to draw, nothing breaks
    // Released and reloaded, it tries again (and fails the same way).
    unit->ReleaseResources();
    unit->ReloadResources();
    EXPECT_TRUE(Step([&] { return unit->IsReloaded(); }));
    units_.clear();
    manager_->Update();
  }
}

TEST_F(UnitPieceTest, ASecondPieceAndAVariantLoadBesideTheMainPiece) {
  const std::string id = kPieceUnit;
  WritePackage(kPieceUnit, {{id + "a.zip", PieceZip(4)}, {id + "t.zip", PieceZip(4)}});
  folder_.Write("data/tmap/koma/" + id + "b.zip", PieceZip(4));
  Unit* unit = NewUnit(kPieceUnit);
  // Variant 1 asked while the main piece is still loading does nothing.
  ASSERT_TRUE(Step([&] {
    unit->Update(Frame());
    return unit->mainPieceData != nullptr;
  }));
  ASSERT_FALSE(unit->mainPieceData->IsReady());
  unit->LoadPiece(1, false);
  EXPECT_EQ(unit->pieceVariant, 0);
  EXPECT_EQ(unit->variantPieceData, nullptr);
  ASSERT_TRUE(LoadUnit(unit));
  EXPECT_NE(unit->drawFlags & Unit::kDrawSecondPiece, 0);
  ASSERT_NE(unit->secondPiece, nullptr);
  EXPECT_TRUE(unit->IsVariantDone());

  unit->LoadPiece(1, false);
  EXPECT_EQ(unit->pieceVariant, 1);
  EXPECT_EQ(unit->pieceFlags & Unit::kPieceDropVariant, 0);
  ASSERT_TRUE(LoadUnit(unit));
  ASSERT_NE(unit->variantPiece, nullptr);
  EXPECT_EQ(unit->variantPiece->GetStillTexture(),
            unit->variantPieceData->GetTextures()[0].texture.get());
  // The second piece is drawn under the variant, which then shows no
  // layer mark.
  Place(unit, NewMap(1), 2);
  unit->Draw(TaskParam{});
  EXPECT_EQ(unit->secondPiece->GetDrawPriority(), unit->GetSecondPieceKey());
  EXPECT_GE(unit->secondPiece->GetLastDrawCount(), 1);
  EXPECT_EQ(unit->variantPiece->playerFlags & KomaPlayer::kFlagShadow, 0);
  EXPECT_EQ(unit->mainPiece->GetLastDrawCount(), 0) << "the variant stands in for it";
  // Back to the plain piece.
  unit->LoadPiece(0, true);
  EXPECT_EQ(unit->variantPiece, nullptr);
  EXPECT_TRUE(unit->IsVariantDone());

  // A variant without a package is skipped with one line.
  native::testing::LogCapture logged;
  unit->LoadPiece(10, false);
  ASSERT_TRUE(LoadUnit(unit));
  EXPECT_EQ(unit->pieceVariant, 0);
  EXPECT_NE(logged.Text().find("[TMapUnit] " + id + ": the piece variant 10 does not load"),
            std::string::npos)
      << logged.Text();
  EXPECT_EQ(unit->GetVariantPieceName(17), id + "r");
  EXPECT_EQ(unit->GetVariantPieceName(5), "");
}

// A test effect: counts what the unit asks of it.
struct CountedEffect : UnitEffect {
  static inline int made = 0;
  static inline int stopped = 0;
  static inline int drawn = 0;
  void Update(const TaskParam&) override {}
  void Draw(int32_t) override { ++drawn; }
  void SetPosition(const dav::math::Vector3&) override {}
  void SetOn(bool) override {}
  void Stop(float) override { ++stopped; }
  bool IsReady() const override { return true; }
  static std::unique_ptr<UnitEffect> Make(UnitEffect::Kind, uint32_t, Unit*) {
    ++made;
    return std::make_unique<CountedEffect>();
  }
};

TEST_F(UnitPieceTest, OneStatusMarkerAtMostAndTheSparkFollowsTheHp) {
  CountedEffect::made = CountedEffect::stopped = CountedEffect::drawn = 0;
  SetUnitEffectFactory(&CountedEffect::Make);
  Unit* unit = NewUnit(kPieceUnit, 3);
  unit->SetStatusMarker(true);
  unit->SetStatusMarker(true);
  EXPECT_EQ(CountedEffect::made, 1);
  ASSERT_NE(unit->statusMarker, nullptr);
  unit->SetStatusMarker(false);
  EXPECT_EQ(CountedEffect::stopped, 1);
  EXPECT_EQ(unit->statusMarker, nullptr);
  unit->restrictions |= Unit::kRestrictNoStatusMarker;
  unit->SetStatusMarker(true);
  EXPECT_EQ(unit->statusMarker, nullptr);
  EXPECT_EQ(unit->state & Unit::kStateStatusMarker, 0u);
  unit->restrictions = 0;

  ASSERT_TRUE(LoadUnit(unit));
  unit->SetHp(unit->GetMaxHp() / 4);
  unit->Update(Frame());
  ASSERT_NE(unit->sparkEffect, nullptr);
  unit->SetStatusMarker(true);
  Place(unit, NewMap(1), 2);
  const int before = CountedEffect::drawn;
  unit->Draw(TaskParam{});
  EXPECT_EQ(CountedEffect::drawn, before + 2) << "spark and marker";
  unit->drawFlags |= Unit::kDrawNoSpark;
  unit->Draw(TaskParam{});
  EXPECT_EQ(CountedEffect::drawn, before + 3);
  unit->SetHp(unit->GetMaxHp());
  unit->Update(Frame());
  EXPECT_EQ(unit->sparkEffect, nullptr);
  unit->SetSparkForced(true);
  EXPECT_NE(unit->sparkEffect, nullptr);
  unit->SetSparkForced(false);
  EXPECT_EQ(unit->sparkEffect, nullptr);
}

// An animated piece: one animation per facing, parts named by its
// locators, effect packages loaded for them.
class AnimatedPieceTest : public UnitPieceTest {
 protected:
  // Four animations of `frames` frames at 10 fps; each shows sprite
  // "body" (cell "img0") and names the locators.
  static std::string Animation(int16_t frames, const std::vector<std::string>& locators) {
    return TMapTest::PieceAnimation(frames, locators, 0);
  }
};

TEST_F(AnimatedPieceTest, AnAnimatedPieceLoadsItsPartsAndTurnsByAnimation) {
  const std::string id = kPieceUnit;
  WritePackage(
      kPieceUnit,
      {{id + "a.zip",
        PieceZip(4, {{"piece.exs", Animation(20, {"@vernier01", "@smoke", "@hover_ground01"})}})}});
  folder_.Write("data/effect/@vernier01.zip", TMapTest::MapEffectPackage(5, ""));
  folder_.Write("data/effect/@smoke.zip", TMapTest::MapEffectPackage(5, ""));
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_EQ(unit->GetPieceKind(), 255) << "no colour variant";
  Map* map = NewMap(1);  // type flags 0x1860: vernier parts 0, 1, 6, 7; no ground hover
  Place(unit, map, 2);
  ASSERT_TRUE(LoadUnit(unit));
  KomaPlayer& piece = *unit->mainPiece;
  ASSERT_TRUE(piece.HasAnimation());
  EXPECT_EQ(piece.GetPartNames(), (std::vector<std::string>{"@vernier01", "@smoke"}));
  EXPECT_NE(piece.GetPlayState(), KomaPlayer::kPlaying) << "waits for its parts";
  ASSERT_TRUE(Step([&] {
    unit->Update(Frame());
    return piece.GetPlayState() == KomaPlayer::kPlaying;
  }));
  EXPECT_EQ(piece.GetInstance()->GetAttachedCount(), 2u);
  for (uint8_t facing : {0, 1, 2, 3}) {
    unit->SetPiecesDirection(facing);
    EXPECT_EQ(piece.GetAnimationIndex(), KomaFacingIndex(facing));
  }
  const size_t before = Drawn().size();
  unit->Draw(TaskParam{});
  EXPECT_GE(piece.GetLastDrawCount(), 1);
  EXPECT_GT(Drawn().size(), before);
  EXPECT_TRUE(piece.GetInstance()->IsMainPiece());
  dav::DrawManager::DrawAndEndFrame();
}

TEST_F(AnimatedPieceTest, AFailedPartEndsThePieceAndMarksTheVariantForDropping) {
  const std::string id = kPieceUnit;
  WritePackage(kPieceUnit, {{id + "a.zip", PieceZip(4)}});
  folder_.Write("data/tmap/koma/" + id + "b.zip",
                PieceZip(4, {{"piece.exs", Animation(20, {"@missing"})}}));
  Unit* unit = NewUnit(kPieceUnit);
  Place(unit, NewMap(1), 2);
  ASSERT_TRUE(LoadUnit(unit));
  unit->LoadPiece(1, false);
  ASSERT_TRUE(Step([&] {
    unit->Update(Frame());
    return unit->pieceState == 3 && unit->variantPiece == nullptr;
  })) << "dropped once the part failed";
  EXPECT_EQ(unit->pieceVariant, 0);
  EXPECT_NE(unit->pieceFlags & Unit::kPieceDropVariant, 0);
}

// The configuration reaches the players: a piece its layer sounds and
// facing poses, a motion player its loops, pose and cue-stopping.
TEST_F(AnimatedPieceTest, ConfigurationsGiveSoundsPosesLoopsAndMarks) {
  const std::string id = kPieceUnit;
  const std::string pieceConfig =
      "GroundSE = 'engine'\nAdjustPosition = {{1, 2}, {3, 4}, {5, 6}, {7, 8}}\n"
      "isVisibleUseMapWeapon = false\n";
  const std::string motionConfig =
      "IsStopSe = 2\nfunction GetLoopPoint() return {{1, 0.5, 1.0}, {2, 0, 1}} end\n"
      "EventAdjustPosition = {{4, 5}}\nEventShadowAlpha = {51}\n";
  WritePackage(kPieceUnit, {{id + "a.zip", PieceZip(4, {{"config.luac", pieceConfig}})}});
  folder_.Write("data/tmap/koma/" + id + "k.zip",
                PieceZip(4, {{"piece.exs", Animation(600, {})}, {"config.luac", motionConfig}}));
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  KomaPlayer& piece = *unit->mainPiece;
  ASSERT_EQ(piece.GetLayerSounds().size(), 5u);
  EXPECT_EQ(piece.GetLayerSounds()[2], "engine.hqa");
  EXPECT_EQ(piece.GetLayerSounds()[1], "");
  EXPECT_EQ(piece.GetPose(1).adjustPosition.z, 4.0f);
  EXPECT_EQ(piece.playerFlags & KomaPlayer::kFlagVisibleUseMapWeapon, 0);
  // The piece sits where the facing's adjustment moves it.
  unit->SetPiecesDirection(1);
  piece.SetPosition({100.0f, 0.0f, 200.0f});
  EXPECT_EQ(piece.GetPosition().x, 103.0f);
  EXPECT_EQ(piece.GetPosition().z, 204.0f);

  // Marks: kind 4 the high mark, kind 5 both, others nothing.
  const struct {
    bool on;
    uint8_t kind;
    uint8_t marks;
  } marks[] = {{true, 4, KomaPlayer::kFlagHighMark},
               {false, 4, 0},
               {true, 5, KomaPlayer::kFlagHighMark | KomaPlayer::kFlagTopMark},
               {false, 3, KomaPlayer::kFlagHighMark | KomaPlayer::kFlagTopMark},
               {false, 5, 0}};
  for (const auto& m : marks) {
    piece.markTimer = 1.0f;
    unit->SetPieceMark(m.on, m.kind);
    EXPECT_EQ(piece.playerFlags & (KomaPlayer::kFlagHighMark | KomaPlayer::kFlagTopMark), m.marks)
        << int(m.kind) << m.on;
    EXPECT_EQ(piece.markTimer, m.kind == 3 ? 1.0f : 0.0f);
  }

  unit->LoadPiece(10, true);
  ASSERT_TRUE(Step([&] {
    unit->Update(Frame());
    return unit->variantPiece != nullptr;
  }));
  const KomaPlayer& motion = *unit->variantPiece;
  EXPECT_EQ(motion.GetLoopPoints(), (std::vector<std::pair<float, float>>{{0.5f, 1.0f}}));
  EXPECT_EQ(motion.GetPose(0).adjustPosition.x, 4.0f);
  EXPECT_EQ(motion.GetPose(0).adjustPosition.z, 5.0f);
  EXPECT_FLOAT_EQ(motion.GetPose(0).shadowAlpha, 0.2f);
  EXPECT_NE(motion.playerFlags & KomaPlayer::kFlagStopCuesOnDestroy, 0)
      << "motion 1 is not in the mask 2";
}

// Released and requested in the same frame (a restored unit, a form
// change), the piece is read afresh: nothing of the freed package is
// found again.
TEST_F(UnitPieceTest, APieceRequestedAgainReadsItsPackageAfresh) {
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    unit->ReleasePiece();
    EXPECT_EQ(unit->pieceState, 0);
    EXPECT_EQ(unit->mainPiece, nullptr);
    EXPECT_EQ(manager_->FindLoader(ResourceLoader::kKindKomaPackage, 0,
                                   (std::string(kPieceUnit) + "a").c_str()),
              nullptr);
    unit->LoadPiece(0, true);
    ASSERT_TRUE(LoadUnit(unit));
    ASSERT_NE(unit->mainPiece, nullptr);
    EXPECT_EQ(unit->mainPiece->GetStillTexture(),
              unit->mainPieceData->GetTextures()[0].texture.get());
    Place(unit, NewMap(1), 2);
    unit->Draw(TaskParam{});
    EXPECT_EQ(unit->mainPiece->GetLastDrawCount(), 2);
    dav::DrawManager::DrawAndEndFrame();
  }
}

// A unit drawn where another object stands.
TEST_F(UnitPieceTest, FollowingAnObjectMovesThePieceThere) {
  Unit* unit = NewUnit(kPieceUnit);
  Unit* other = NewUnit(kPieceShip);
  unit->cell = {2, 3};
  other->cell = {5, 1};
  unit->FollowObject(other);
  const float grid = GetMapConstants().gridSize;
  EXPECT_EQ(unit->cellOffset[0], 3.0f * grid);
  EXPECT_EQ(unit->cellOffset[1], -2.0f * grid);
}

// While the event skip runs a one-shot animation ends at once; a looping
// one plays on.
TEST_F(AnimatedPieceTest, TheEventSkipCutsOneShotAnimationsOnly) {
  const std::string id = kPieceUnit;
  WritePackage(kPieceUnit, {{id + "a.zip", PieceZip(4)}});
  folder_.Write("data/tmap/koma/" + id + "k.zip", PieceZip(4, {{"piece.exs", Animation(600, {})}}));
  for (bool repeat : {false, true}) {
    SCOPED_TRACE(repeat);
    Unit* unit = NewUnit(kPieceUnit);
    ASSERT_TRUE(LoadUnit(unit));
    unit->LoadPiece(10, repeat);
    ASSERT_TRUE(Step([&] {
      unit->Update(Frame());
      return unit->variantPiece != nullptr;
    }));
    EXPECT_NE(unit->variantPiece->playerFlags & KomaPlayer::kFlagMotion, 0);
    EXPECT_FALSE(unit->IsVariantDone());
    registry_.SetFlags(0x0004);
    unit->Update(Frame());
    unit->Update(Frame());
    registry_.ClearFlags(0x0004);
    if (repeat) {
      ASSERT_NE(unit->variantPiece, nullptr);
      EXPECT_TRUE(unit->variantPiece->IsPlaying());
    } else {
      EXPECT_EQ(unit->variantPiece, nullptr);
      EXPECT_EQ(unit->pieceVariant, 0);
    }
  }
}

// The map's own unit effects, made from the sample's effect list: the
// status marker and the low-HP sparks play their packages over the unit.
TEST_F(UnitPieceTest, TheMapsStatusMarkerAndSparksPlayOverTheUnit) {
  const std::string package = ModelSample::BuildLoopingEffectPackage();
  folder_.Write(ModelSample::kStatusMarkerEffectPath, package);
  folder_.Write(ModelSample::kSparkEffectPath, package);
  std::ifstream in(EffectList::kEffectListPath, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  EffectList effects;
  ASSERT_TRUE(effects.ReadEffectList(image.data(), image.size()));
  InstallUnitEffects(effects);
  Unit* unit = NewUnit(kPieceShip, 3);
  ASSERT_TRUE(LoadUnit(unit));
  Place(unit, NewMap(2), 1);

  unit->SetStatusMarker(true);
  ASSERT_NE(unit->statusMarker, nullptr);
  ASSERT_TRUE(Step([&] {
    unit->Update(Frame());
    return unit->statusMarker->IsReady();
  })) << "the marker's package plays";
  unit->Draw(TaskParam{});

  // Below half the HP: sparks over the piece, lifted with it.
  unit->SetHp(unit->GetMaxHp() / 4);
  unit->Update(Frame());
  auto* spark = dynamic_cast<PiriPiriEffect*>(unit->sparkEffect.get());
  ASSERT_NE(spark, nullptr);
  ASSERT_TRUE(Step([&] {
    unit->Update(Frame());
    return spark->IsReady();
  }));
  const EffectPlayer* player = spark->GetPlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->GetEnginePlayer(), nullptr);
  const dav::math::Vector3 expected = unit->cell.ToWorld(true) + unit->GetPieceOffset(1);
  const dav::math::Vector3 at = player->GetEnginePlayer()->position;
  EXPECT_FLOAT_EQ(at.x, expected.x);
  EXPECT_FLOAT_EQ(at.z, expected.z);
  EXPECT_NE(unit->GetPieceOffset(1).z, 0.0f) << "the sample's warships fly";
  // Off and on again while it plays: drawn at once, the same player.
  spark->SetActive(false);
  EXPECT_FALSE(spark->IsReady());
  spark->SetActive(true);
  EXPECT_TRUE(spark->IsReady());
  EXPECT_EQ(spark->GetPlayer(), player);
  // The sparks loop: they keep playing past their animation's length.
  for (int i = 0; i < 200; ++i) unit->Update(Frame());
  EXPECT_TRUE(spark->IsReady());
  unit->Draw(TaskParam{});

  unit->SetHp(unit->GetMaxHp());
  unit->Update(Frame());
  EXPECT_EQ(unit->sparkEffect, nullptr);
  unit->SetStatusMarker(false);
  EXPECT_EQ(unit->statusMarker, nullptr);
}

// An effect list without the packages: the marker never plays, one line
// says so, and the unit goes on.
TEST_F(UnitPieceTest, AMissingMarkerPackageIsReportedOnceAndTheUnitGoesOn) {
  std::ifstream in(EffectList::kEffectListPath, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  EffectList effects;
  ASSERT_TRUE(effects.ReadEffectList(image.data(), image.size()));
  InstallUnitEffects(effects);
  Unit* unit = NewUnit(kPieceUnit, 3);
  ASSERT_TRUE(LoadUnit(unit));
  Place(unit, NewMap(2), 2);
  native::testing::LogCapture logged;
  unit->SetStatusMarker(true);
  unit->SetHp(unit->GetMaxHp() / 4);
  const auto reports = [&logged] {
    const std::string text = logged.Text();
    size_t lines = 0;
    for (size_t at = text.find("[TMapEffectPlayer]"); at != std::string::npos;
         at = text.find("[TMapEffectPlayer]", at + 1)) {
      ++lines;
    }
    return lines;
  };
  ASSERT_TRUE(Step([&] {
    unit->Update(Frame());
    unit->Draw(TaskParam{});
    return reports() >= 2;
  })) << logged.Text();
  for (int i = 0; i < 10; ++i) {
    unit->Update(Frame());
    unit->Draw(TaskParam{});
  }
  EXPECT_EQ(reports(), 2u) << "the marker and the sparks, once each: " << logged.Text();
  ASSERT_NE(unit->statusMarker, nullptr);
  EXPECT_FALSE(unit->statusMarker->IsReady());
  ASSERT_NE(unit->sparkEffect, nullptr);
  EXPECT_FALSE(unit->sparkEffect->IsReady());
  EXPECT_EQ(unit->pieceState, 3);
}

// A one-shot variant ends, and the plain piece is drawn from the very
// next draw: an ended player draws nothing, so the unit never blinks.
TEST_F(AnimatedPieceTest, AOneShotVariantHandsBackToThePieceWithoutABlankFrame) {
  const std::string id = kPieceUnit;
  WritePackage(kPieceUnit, {{id + "a.zip", PieceZip(4)}});
  folder_.Write("data/tmap/koma/" + id + "k.zip", PieceZip(4, {{"piece.exs", Animation(2, {})}}));
  Unit* unit = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  Place(unit, NewMap(1), 2);
  unit->LoadPiece(10, false);
  ASSERT_EQ(unit->pieceState, 1);
  ASSERT_TRUE(Step([&] {
    if (unit->pieceState != 3) unit->Update(Frame());
    return unit->pieceState == 3;
  })) << "the variant plays to its end";
  EXPECT_EQ(unit->variantPiece, nullptr);
  EXPECT_EQ(unit->pieceVariant, 0);
  EXPECT_TRUE(unit->IsVariantDone());
  unit->Draw(TaskParam{});
  EXPECT_EQ(unit->mainPiece->GetLastDrawCount(), 2) << "the piece and its shadow again";
  dav::DrawManager::DrawAndEndFrame();
}

// The square under a piece is the cell occupant's: a unit drawn over
// another's cell leaves no square of its own, a unit aboard keeps its
// warship's.
TEST_F(UnitPieceTest, OnlyTheCellsOccupantDrawsTheSquare) {
  Unit* ship = NewUnit(kPieceShip);
  Military::Buffers* pool = Military::Buffers::get(1);
  Military::Machine* machine = pool->allocMachine();
  machine->setSpec(Database::FindMachineSpec(Database::ParseSpecId(kPieceUnit)), false);
  Military::Member* crew = pool->allocMember();
  crew->setMachine(machine, false, nullptr, false);
  ship->GetGroupRecord()->teams[0].setMember(0, crew);
  units_.push_back(std::make_unique<Unit>(crew));
  Unit* unit = units_.back().get();
  ASSERT_EQ(unit->GetGroupWarship(), ship);
  Unit* stranger = NewUnit(kPieceUnit);
  ASSERT_TRUE(LoadUnit(unit));
  Map* map = NewMap(1);
  Place(unit, map, 2);
  unit->drawFlags |= Unit::kDrawSquares | Unit::kDrawVisible;
  unit->RefreshOccupied();
  const struct {
    const char* name;
    Unit* occupant;
    bool square;
  } cases[] = {{"its own cell", unit, true},
               {"its warship's cell", ship, true},
               {"another unit's cell", stranger, false},
               {"a free cell", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    map->GetCell(unit->cell)->occupant = c.occupant;
    dav::DrawManager::Update(kPieceFrame);
    const size_t before = Drawn().size();
    unit->Draw(TaskParam{});
    bool squareDrawn = false;
    for (size_t i = before; i < Drawn().size(); ++i) {
      squareDrawn = squareDrawn || Drawn()[i]->priority == OccupiedRangeRenderer::kPriority;
    }
    EXPECT_EQ(squareDrawn, c.square);
    EXPECT_EQ(unit->mainPiece->GetLastDrawCount(), 2) << "the piece shows either way";
    dav::DrawManager::DrawAndEndFrame();
  }
}

// A carrier platform with a rider sorts just under it and is drawn a step
// up the screen; the rider a step down, so the two read as one stack.
TEST_F(UnitPieceTest, APlatformAndItsRiderAreDrawnApart) {
  Unit* platform = NewUnit("G1300U00300");
  Unit* rider = NewUnit(kPieceUnit);
  ASSERT_TRUE(platform->IsCarrierPlatform());
  Map* map = NewMap(1);
  Place(platform, map, 2);
  Place(rider, map, 2);
  const MapConstants& k = GetMapConstants();
  const auto slot = [](const Unit* u) { return std::min<size_t>(u->GetSizeClass(), 6); };
  const int32_t base = 4 * 128 + 3 * 3 + 51000;
  dav::math::Vector3 at{0.0f, 0.0f, 100.0f};
  EXPECT_EQ(platform->GetDrawKey(&at), base);
  EXPECT_EQ(at.z, 100.0f) << "alone it stays";
  platform->rider = rider;
  rider->mount = platform;
  EXPECT_EQ(platform->GetDrawKey(&at), base - 2);
  EXPECT_FLOAT_EQ(at.z, 100.0f - k.sfsOffset[slot(platform)]);
  at.z = 100.0f;
  EXPECT_EQ(rider->GetDrawKey(&at), base);
  EXPECT_FLOAT_EQ(at.z, 100.0f + k.sfsOffset[slot(rider)]);
  EXPECT_NE(k.sfsOffset[slot(rider)], 0.0f) << "the sample sets the offsets";
  platform->rider = nullptr;
  rider->mount = nullptr;
}

// A test marker: keeps the key and position it was given.
struct KeyedEffect : UnitEffect {
  static inline bool ready = false;
  int32_t key = -1;
  dav::math::Vector3 position{0.0f, 0.0f, 0.0f};
  void Update(const TaskParam&) override {}
  void Draw(int32_t k) override { key = k; }
  void SetPosition(const dav::math::Vector3& p) override { position = p; }
  void SetOn(bool) override {}
  void Stop(float) override {}
  bool IsReady() const override { return ready; }
};

// The status marker of an enemy unit that carries no rider is lifted
// over every piece once it plays; other markers sort with their unit.
TEST_F(UnitPieceTest, AnEnemysPlayingMarkerIsDrawnOverThePieces) {
  SetUnitEffectFactory([](UnitEffect::Kind kind, uint32_t, Unit*) -> std::unique_ptr<UnitEffect> {
    if (kind != UnitEffect::kStatusMarker) return nullptr;
    return std::make_unique<KeyedEffect>();
  });
  Unit* passenger = NewUnit(kPieceUnit);
  const struct {
    const char* name;
    uint8_t army;
    bool withRider, ready, lifted;
  } cases[] = {
      {"ENEMY1", 3, false, true, true},           {"ENEMY2", 4, false, true, true},
      {"SECRET", 5, false, true, true},           {"not playing yet", 3, false, false, false},
      {"carrying a rider", 3, true, true, false}, {"PLAYER", 0, false, true, false},
      {"FRIEND", 2, false, true, false}};
  const float grid = GetMapConstants().gridSize;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Unit* unit = NewUnit(kPieceUnit, c.army);
    Place(unit, NewMap(1), 2);
    unit->rider = c.withRider ? passenger : nullptr;
    KeyedEffect::ready = c.ready;
    unit->SetStatusMarker(true);
    auto* marker = dynamic_cast<KeyedEffect*>(unit->statusMarker.get());
    ASSERT_NE(marker, nullptr);
    marker->position = {-1.0f, -1.0f, -1.0f};
    unit->Draw(TaskParam{});
    if (c.lifted) {
      EXPECT_EQ(marker->key, 150200);
      EXPECT_FLOAT_EQ(marker->position.x, 3.5f * grid);
      EXPECT_FLOAT_EQ(marker->position.z, 4.5f * grid);
    } else {
      EXPECT_EQ(marker->key, unit->GetDrawKey(nullptr));
      EXPECT_EQ(marker->position.x, -1.0f) << "left where it plays";
    }
    unit->SetStatusMarker(false);
    unit->rider = nullptr;
    dav::DrawManager::DrawAndEndFrame();
  }
}

}  // namespace
}  // namespace TMap
