// What the HUD draws from, as its set-up loads it: the units', pilots' and
// crews' chips from the resident icon cache and the warships' chip files,
// and the layout package, which a damaged file leaves out without holding
// the HUD up.
#include "common/source/module/battle/hud/uiresources.h"

#include <fstream>
#include <iterator>

#include "common/source/module/battle/hud/testsupport/hudfixture.h"
#include "common/source/system/drawing/texturecache.h"

namespace Btl {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Packed(const char* text) {
  Database::PackedSpecId id;
  EXPECT_TRUE(id.Parse(text)) << text;
  return id.value;
}

// The sample icon dictionary and warship chips in the icon cache, over
// the pieces' slate: side 0 led by a machine, side 1 by a warship with a
// crew.
class BattleHudChipsTest : public BattleHudPiecesTest {
 protected:
  void SetUp() override {
    BattleHudPiecesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(folder_.Root(),
                                                    "import icons; icons.build('.')", &generated))
        << generated;
    ASSERT_TRUE(Drawing::TextureCache::Initialize());
    for (SceneRequest& q : slate_.requests[0]) {
      q.unitId = q.slotUnitId = Packed("G1300U00100");
      q.pilotPictureId = q.crewIds[0] = Packed("G1300C00100");
      // Side 0 is not led by a warship: its crew has no chips.
      q.crewPictureIds[1] = Packed("G1300C00200");
    }
    SceneRequest& ship = slate_.requests[1][0];
    ship.unitId = ship.slotUnitId = Packed("G1300W00100");
    ship.pilotPictureId = ship.crewIds[0] = Packed("G1400C00100");
    // Crew 1 to 5: two known, an empty slot, one the cache lacks, one known.
    ship.crewPictureIds = {0,
                           Packed("G1400C00200"),
                           0,
                           Packed("G1300C00200"),
                           Packed("G1300C09900"),
                           Packed("G1300C00300")};
  }
  void TearDown() override {
    BattleHudPiecesTest::TearDown();
    Drawing::TextureCache::Finalize();
  }
  // HUD frames of 1/60 s with the icon cache updated after each, as the
  // frame loop does, until `done` (false after 10 s or when the HUD asks
  // to end).
  static bool RunWithIcons(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (UiTaskUpdate(1.0f / 60.0f)) return false;
      Drawing::TextureCache::Update(1.0f / 60.0f);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  static dav::Texture* Sprite(const char* layout, const char* node) {
    return Package()->GetNodeSprite(layout, node)->GetTexture();
  }
};

TEST_F(BattleHudChipsTest, TheUnitsPilotsAndAWarshipsCrewShowTheirChips) {
  const std::string chipFile =
      std::string(kUiWarshipChipFolder) + Database::PackedSpecId{Packed("G1300W00100")}.ToString();
  const std::string sampleChip = ReadFile(folder_.Absolute(chipFile));
  ASSERT_FALSE(sampleChip.empty()) << "the sample data has the warship's chip";
  const struct {
    const char* name;
    const char* chipFile;  // null: removed
    bool warshipChip;
  } cases[] = {
      {"the warship's chip file", sampleChip.c_str(), true},
      {"no chip file", nullptr, false},
      {"a chip file that is no image", "DDS? no", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.chipFile != nullptr) {
      folder_.Write(chipFile, c.chipFile == sampleChip.c_str() ? sampleChip : c.chipFile);
    } else {
      std::remove((folder_.Root() + "/" + chipFile).c_str());
    }
    Drawing::TextureCache::Clear();
    UiTaskStart(&slate_);
    // Without the icon cache's updates the chips never finish loading,
    // and the HUD waits for them.
    ASSERT_TRUE(Frames(30));
    EXPECT_EQ(GetUiChipStatus(), 1);
    EXPECT_FALSE(IsUiReady());
    ASSERT_TRUE(RunWithIcons([] { return GetUiHudState() == kUiPlaying; }));
    EXPECT_EQ(GetUiChipStatus(), 2);

    const UiChips leader0 = GetUiChips(0, 0);
    EXPECT_EQ(leader0.unit, Drawing::TextureCache::Get("G1300U00100").texture);
    EXPECT_NE(leader0.unit, nullptr);
    EXPECT_EQ(leader0.character, Drawing::TextureCache::Get("G1300C00100").texture);
    EXPECT_NE(GetUiChips(0, 2).unit, nullptr) << "every request of a side";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetUiCrewChip(0, i), nullptr) << "crew of a machine";
    // The warship's own chip is read from its file, not taken from the
    // cache (which has an icon of that id too).
    const UiChips ship = GetUiChips(1, 0);
    EXPECT_EQ(ship.unit != nullptr, c.warshipChip);
    EXPECT_EQ(ship.character, Drawing::TextureCache::Get("G1400C00100").texture);
    const bool crew[5] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetUiCrewChip(1, i) != nullptr, crew[i]) << i;
    EXPECT_EQ(GetUiCrewChip(1, 5), nullptr);
    EXPECT_EQ(GetUiChips(2, 0).unit, nullptr);
    EXPECT_EQ(GetUiChips(0, 10).unit, nullptr);

    // The panels show them: a unit's chip on "chip", a warship's on
    // "chip_2", a machine's pilot on "chip_1", a warship's on "chip_3".
    EXPECT_EQ(Sprite("1P_main", "chip"), leader0.unit);
    EXPECT_EQ(Sprite("1P_main", "chip_1"), leader0.character);
    EXPECT_EQ(Sprite("2P_main", "chip_2"), ship.unit);
    EXPECT_EQ(Sprite("2P_main", "chip_3"), ship.character);
    EXPECT_TRUE(Shown("2P_main", "2P_warship"));
    EXPECT_FALSE(Shown("2P_main", "2P_unit"));
    EXPECT_TRUE(Shown("1P_main", "1P_unit"));

    // The HUD's end forgets every chip; the layout and effects stay.
    UiTaskEnd();
    EXPECT_EQ(GetUiChipStatus(), 0);
    EXPECT_EQ(GetUiChips(0, 0).unit, nullptr);
    EXPECT_EQ(GetUiCrewChip(1, 0), nullptr);
    EXPECT_EQ(GetUiLayoutStatus(), 2);
  }
}

// A second HUD while the map runs loads only the chips again: the layout
// package it shows is the one the first loaded. A warship's five crew
// chips, drawn as the repetitions of a loop, number their frames from the
// frame's own value, which each battle finds as the layout data gave it.
TEST_F(BattleHudChipsTest, ASecondHudReloadsOnlyTheChips) {
  ASSERT_TRUE(opened_) << "the crew chips are numbered as they are drawn";
  UiTaskStart(&slate_);
  ASSERT_TRUE(RunWithIcons([] { return GetUiHudState() == kUiPlaying; }));
  const LayoutAnime::LayAniPackage* first = Package();
  const auto draw = [] { LayoutTest::Screen::Frame([] { UiTaskDraw(); }); };
  draw();
  UiTaskEnd();
  LayoutAnime::LayAniObject* panel = Package()->FindLayout("2P_main");
  LayoutAnime::LayoutNodeSprite* frame = Package()->GetNodeSprite("2P_main", "chip_base_4");
  LayoutAnime::LayoutNodeSprite* chip = Package()->GetNodeSprite("2P_main", "chip_4");
  ASSERT_NE(panel, nullptr);
  for (int animation = 0; animation < panel->GetAnimeCount(); ++animation) {
    panel->SetAnime(animation, 0.0f, false, false, 1.0f, false);
    EXPECT_EQ(frame->GetStencilRef(), 0u) << "the first battle's numbers are gone";
    frame->SetRenderParameter250(30);
  }
  native::testing::LogCapture log;
  UiTaskStart(&slate_);
  EXPECT_EQ(GetUiLayoutStatus(), 2);
  ASSERT_TRUE(RunWithIcons([] { return GetUiHudState() == kUiPlaying; }));
  EXPECT_EQ(Package(), first);
  EXPECT_NE(GetUiChips(0, 0).unit, nullptr);
  EXPECT_TRUE(HudLines(log, "LayoutLoader").empty());
  for (int frames = 0; frames < 3; ++frames) draw();
  // The last repetition drawn is crew chip 4's.
  EXPECT_EQ(frame->GetStencilRef(), 34u);
  EXPECT_EQ(chip->GetStencilRef(), 34u);
  EXPECT_EQ(chip->GetTexture(), GetUiCrewChip(1, 4));
  EXPECT_TRUE(chip->IsVisible());
  UiTaskEnd();
  for (int animation = 0; animation < panel->GetAnimeCount(); ++animation) {
    panel->SetAnime(animation, 0.0f, false, false, 1.0f, false);
    EXPECT_EQ(frame->GetStencilRef(), 30u) << animation;
  }
}

// A HUD package that is no zip counts as failed and done: the HUD's set-up
// and the asset loader's preload both go on without it, reported once. One
// cut short keeps the layouts before the cut, reported as damaged, and the
// HUD goes on with what it has.
TEST_F(BattleHudPiecesTest, ADamagedHudPackageIsReportedOnceAndTheHudGoesOnWithoutIt) {
  const std::string package = ReadFile(folder_.Absolute(LayoutSample::kBattleUiPackagePath));
  ASSERT_GT(package.size(), 64u);
  const struct {
    const char* name;
    std::string bytes;
    bool onTheAssetThread;
    bool unavailable;
  } cases[] = {
      {"no zip", std::string(700, '\x5A'), false, true},
      {"cut short", package.substr(0, package.size() / 2), false, false},
      {"no zip, preloaded", std::string(700, '\x5A'), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShutdownUiResources();
    folder_.Write(LayoutSample::kBattleUiPackagePath, c.bytes);
    native::testing::LogCapture log;
    if (c.onTheAssetThread) {
      // The asset loader thread's preload: it steps until a read waits,
      // pausing between calls, and is done in bounded time.
      StartUiEffects();
      bool ready = false;
      std::thread loader([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AreUiEffectsReady() && std::chrono::steady_clock::now() < until) {
          LoadUiEffectsSync();
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ready = AreUiEffectsReady();
      });
      loader.join();
      ASSERT_TRUE(ready);
    }
    ASSERT_TRUE(StartHud());
    EXPECT_EQ(GetUiLayoutManager().IsPackageUnavailable(kUiPackageName), c.unavailable);
    ASSERT_NE(GetUiMainPanel(true), nullptr);
    if (c.unavailable) {
      EXPECT_EQ(GetUiMainPanel(true)->GetLayout(), nullptr) << "no panels";
    }
    // Hits and the result still run their course.
    Scene::SceneRecord& record = *slate_.records.front();
    record.side = 1;
    record.sceneKind = 7;
    UiBeginScene(nullptr, &record);
    UiPrepareScene();
    OnSceneHit(0, 0);
    EXPECT_EQ(GetUiMainPanel(true)->GetCurrentHp(), 2500);
    OnSceneResult();
    SetMapRestored(true);
    EXPECT_FALSE(RunUntil([] { return false; })) << "the HUD ends";
    SetMapRestored(false);
    size_t reports = 0;
    for (const std::string& line : HudLines(log, "LayoutLoader")) {
      if (line.find(kUiPackageName) != std::string::npos) ++reports;
    }
    if (c.unavailable) {
      EXPECT_EQ(reports, 1u);
    } else {
      EXPECT_GE(reports, 1u) << "the damage is reported";
    }
    UiTaskEnd();
  }
}

}  // namespace
}  // namespace Btl
