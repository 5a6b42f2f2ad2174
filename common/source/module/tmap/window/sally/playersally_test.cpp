// The sortie phase's banner, point markers and opening effect on the
// sample stage loaded for real, with the sample data's effect packages
// and sortie layout package under a GL device.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/tmap/core/resource/effectlist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/mapeffectplayer.h"
#include "common/source/module/tmap/testsupport/effectpackage.h"
#include "common/source/module/tmap/testsupport/listbytes.h"
#include "common/source/module/tmap/testsupport/samplestagefixture.h"
#include "common/source/module/tmap/window/sally/playersallyeffect.h"
#include "common/source/module/tmap/window/sally/playersallyheader.h"
#include "common/source/module/tmap/window/sally/playersallypoint.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/testsupport/unseenframe.h"
#include "engine/scenegraph/scene.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/modelsample/phasebanner.h"
#include "tools/modelsample/sampleexs.h"

namespace TMap {
namespace {

using TaskTest::kFrame;
// Files load on threads: half a minute for a loaded machine.
constexpr std::chrono::seconds kWaitLimit{30};

// The effect packages the tests' effect list names: one name per number,
// so that a marker shows which number it was made from.
const struct {
  uint32_t id;
  const char* name;
} kListedEffects[] = {
    {PlayerSallyPoint::kEffectFirstPoint, "mk_first"},
    {PlayerSallyPoint::kEffectRaidCell, "mk_cell"},
    {PlayerSallyPoint::kEffectOtherPoint, "mk_other"},
    {PlayerSallyPoint::kEffectFirstLarge, "mk_large_first"},
    {PlayerSallyPoint::kEffectOtherLarge, "mk_large_other"},
    {PlayerSallyEffect::kEffectId, "sortie_fx"},
};

// A task that only carries the status panel's type id.
class StatusPanelStandIn final : public Task {
 public:
  StatusPanelStandIn() : Task(TaskType::kStatusPanel, false) {}
  void Update(const TaskParam&) override {}
};

class PlayerSallyTest : public TMapTest::SampleStageFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LoadSampleData());
    window_ = std::make_unique<dav::Window>(320, 180, "sortie");
    ASSERT_NE(window_->GetHandle(), nullptr);
    if (!dav::DrawManager::Initialize(window_->GetHandle(), {320.0f, 180.0f})) {
      dav::DrawManager::Finalize();
      GTEST_SKIP() << "no graphics device";
    }
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    const std::string marker =
        ModelSample::BuildLoopingEffectPackage(ModelSample::kSortieMarkerEffectAnimations);
    for (const auto& listed : kListedEffects) {
      if (listed.id == PlayerSallyEffect::kEffectId) continue;
      folder_.Write(std::string("data/effect/") + listed.name + ".zip", marker);
    }
    // The sample's opening effect: the banners' two-second flash.
    folder_.Write("data/effect/sortie_fx.zip", ModelSample::BuildPhaseBannerPackage(3));
    LayoutSample::PutBuiltSamplePackage(folder_, LayoutSample::kPlayerSallyPackagePath,
                                        LayoutSample::BuildPlayerSallyPackage);
    UseEffectList({});
    ASSERT_NO_FATAL_FAILURE(StartSampleStage());
    map_ = stage_->GetCurrentMap();
    ASSERT_NE(map_, nullptr);
  }
  void TearDown() override {
    SetMapEffectList(nullptr);
    SampleStageFixture::TearDown();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    if (dav::DrawManager::IsInitialized()) dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  // The tests' effect list, with some numbers naming other packages.
  void UseEffectList(const std::vector<std::pair<uint32_t, std::string>>& renamed) {
    TMapTest::ListBytes list;
    list.Magic("TMEL").U32(static_cast<uint32_t>(std::size(kListedEffects)));
    for (const auto& listed : kListedEffects) {
      std::string name = listed.name;
      for (const auto& [id, other] : renamed) {
        if (id == listed.id) name = other;
      }
      list.U32(listed.id).Text(name);
    }
    list.U32(0);
    effects_ = EffectList();
    ASSERT_TRUE(effects_.ReadEffectList(list.Data(), list.Size()));
    SetMapEffectList(&effects_);
  }
  // The common dictionary, whose "simple_damage" lets raid points show
  // their cells.
  void LoadCommonTextures() {
    ResourceManager* manager = FindResourceManager(&registry_);
    ASSERT_NE(manager, nullptr);
    common_ = manager->LoadTextureDictionary(ResourceManager::kCommonDictionary, true, false,
                                             ResourceManager::kDictionaryMap);
    ASSERT_TRUE(RunUntil([&] { return common_->IsReady() || common_->IsFailed(); }));
    ASSERT_NE(manager->GetCommonTexture(PlayerSallyPoint::kLargeCellTexture), nullptr);
  }

  // No picture is read: the frame ends unseen.
  void Frame() {
    LayoutAnime::GetGlobalManager().UpdateNoInput(kFrame);
    StageFrame();
    registry_.DrawTasks(0);
    dav::testing::EndUnseenFrame();
  }
  bool RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done() && std::chrono::steady_clock::now() < until) {
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // The units standing on the shown map: `plain` one of an ordinary
  // group, `raider` one of another group, which becomes a raid group.
  void ChooseUnits() {
    for (const auto& unit : stage_->GetUnits()) {
      const Cell* cell = map_->GetCell(unit->cell);
      if (unit->map != map_ || cell == nullptr || cell->occupant != unit.get() ||
          unit->GetGroupRecord() == nullptr) {
        continue;
      }
      if (plain_ == nullptr) {
        plain_ = unit.get();
      } else if (raider_ == nullptr && unit->GetGroupRecord() != plain_->GetGroupRecord()) {
        raider_ = unit.get();
      }
    }
    ASSERT_NE(plain_, nullptr);
    ASSERT_NE(raider_, nullptr);
    raider_->GetGroupRecord()->setRaid(true);
    ASSERT_TRUE(raider_->IsRaidGroupMember());
    ASSERT_FALSE(plain_->IsRaidGroupMember());
    for (int32_t y = 0; y < map_->GetHeight(); ++y) {
      for (int32_t x = 0; x < map_->GetWidth(); ++x) {
        const Cell* cell = map_->GetCellAt(x, y);
        if (cell != nullptr && cell->occupant == nullptr) free_.push_back({int16_t(x), int16_t(y)});
      }
    }
    ASSERT_GE(free_.size(), 8u);
  }
  SallyCell Free(size_t i) const { return free_.at(i); }
  SallyCell At(const Unit* unit) const { return {unit->cell.x, unit->cell.y, 0}; }
  SallyPoint* AddPoint(uint8_t ordinal, bool isNormal, bool isRaid, std::vector<SallyCell> cells,
                       std::vector<SallyCell> bigCells = {}) {
    auto point = std::make_unique<SallyPoint>();
    point->map = map_;
    point->x = static_cast<uint8_t>(cells.front().x);
    point->y = static_cast<uint8_t>(cells.front().y);
    point->ordinal = ordinal;
    point->isNormal = isNormal ? 1 : 0;
    point->isRaid = isRaid ? 1 : 0;
    point->cells = std::move(cells);
    point->bigCells = std::move(bigCells);
    pointers_.push_back(point.get());
    points_.push_back(std::move(point));
    return pointers_.back();
  }
  // The marker task over the points, run until its markers are live.
  PlayerSallyPoint* StartMarkers() {
    auto* markers = new PlayerSallyPoint(&pointers_);
    registry_.AddTask(markers, Task::kPriorityLast);
    EXPECT_TRUE(RunUntil([&] { return markers->state > PlayerSallyPoint::kStateWaiting; }));
    return markers;
  }
  static const PlayerSallyPoint::Marker* MarkerOf(const PlayerSallyPoint& task,
                                                  const SallyPoint* point, uint8_t kind,
                                                  size_t nth = 0) {
    for (const auto& marker : task.GetMarkers()) {
      if (marker.point == point && marker.kind == kind && nth-- == 0) return &marker;
    }
    return nullptr;
  }

  PlayerSallyHeader* StartHeader() {
    auto* header = new PlayerSallyHeader;
    registry_.AddTask(header, Task::kPriorityLast);
    EXPECT_TRUE(RunUntil([&] { return header->state == PlayerSallyHeader::kStateIdle; }));
    return header;
  }
  static float Alpha(const PlayerSallyHeader& header, const char* node) {
    return header.GetPackage()->GetNodeBase(PlayerSallyHeader::kLayoutName, node)->GetColor().a;
  }
  // Frames until the header's timings are over.
  void SettleTimings(const PlayerSallyHeader& header) {
    const int32_t ids[] = {PlayerSallyHeader::kTimingIn, PlayerSallyHeader::kTimingOut,
                           PlayerSallyHeader::kTimingPromptIn, PlayerSallyHeader::kTimingPromptOut};
    EXPECT_TRUE(RunUntil([&] { return !registry_.IsAnyTimingActive(&header, ids); }));
  }

  std::unique_ptr<dav::Window> window_;
  EffectList effects_;
  std::shared_ptr<TxdLoader> common_;
  Map* map_ = nullptr;
  Unit* plain_ = nullptr;
  Unit* raider_ = nullptr;
  std::vector<SallyCell> free_;
  std::vector<std::unique_ptr<SallyPoint>> points_;
  std::vector<SallyPoint*> pointers_;
};

// Each kind of point gets its markers, and what stands on a point and
// which kind of group is selected decide what each marker shows.
TEST_F(PlayerSallyTest, MarkersFollowPointKindOccupancyAndSelectedGroup) {
  ASSERT_NO_FATAL_FAILURE(ChooseUnits());
  ASSERT_NO_FATAL_FAILURE(LoadCommonTextures());
  const SallyPoint* normalFree = AddPoint(0, true, false, {Free(0)});
  const SallyPoint* normalTaken = AddPoint(1, true, false, {At(plain_)});
  const SallyPoint* normalByRaider = AddPoint(2, true, false, {At(raider_)});
  // Four cells (one under the plain unit) and two large-unit cells (one
  // under the raider).
  const SallyPoint* raidFree =
      AddPoint(0, false, true, {Free(1), Free(2), At(plain_), Free(3)}, {At(raider_), Free(4)});
  const SallyPoint* raidTaken = AddPoint(1, false, true, {At(raider_), Free(5)});
  const SallyPoint* both = AddPoint(3, true, true, {Free(6)});
  PlayerSallyPoint* task = StartMarkers();
  ASSERT_EQ(task->state, PlayerSallyPoint::kStateLive);

  const struct {
    const char* label;
    const SallyPoint* point;
    uint8_t kind;
    size_t nth;
    const char* effect;
    uint8_t ssaNormal, visibleNormal;  // with an ordinary group selected
    uint8_t ssaRaid, visibleRaid;      // with a raid group selected
  } cases[] = {
      {"free normal point", normalFree, 0, 0, "mk_first", 0, 1, 0, 0},
      {"normal point taken", normalTaken, 0, 0, "mk_other", 2, 1, 2, 1},
      {"normal point under a raider", normalByRaider, 0, 0, "mk_other", 0, 1, 0, 0},
      {"free raid point of four cells", raidFree, 0, 0, "mk_first", 7, 0, 7, 1},
      {"large cell taken", raidFree, 1, 0, "mk_large_first", 2, 1, 2, 1},
      {"free large cell", raidFree, 1, 1, "mk_large_first", 1, 0, 1, 1},
      {"raid point taken by a raider", raidTaken, 0, 0, "mk_other", 2, 1, 2, 1},
      {"point for both kinds", both, 0, 0, "mk_other", 0, 1, 4, 1},
  };
  for (const uint8_t raid : {0, 1, 0}) {
    task->raidSelected = raid;
    Frame();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + (raid != 0 ? ", raid selected" : ", normal selected"));
      const PlayerSallyPoint::Marker* marker = MarkerOf(*task, c.point, c.kind, c.nth);
      ASSERT_NE(marker, nullptr);
      ASSERT_NE(marker->effect, nullptr);
      EXPECT_EQ(marker->effect->GetName(), c.effect);
      EXPECT_TRUE(marker->effect->IsPlaying());
      EXPECT_EQ(marker->effect->ssaIndex, raid != 0 ? c.ssaRaid : c.ssaNormal);
      EXPECT_EQ(marker->effect->GetEnginePlayer()->GetSsaIndex(),
                raid != 0 ? c.ssaRaid : c.ssaNormal)
          << "the sample package has the animation";
      EXPECT_EQ(marker->visible, raid != 0 ? c.visibleRaid : c.visibleNormal);
    }
  }
  // The raid point's further cells: free ones animation 1, the one under
  // a unit 2, while the point's marker shows.
  task->raidSelected = 1;
  Frame();
  const PlayerSallyPoint::Marker* raid = MarkerOf(*task, raidFree, 0);
  ASSERT_EQ(raid->extras.size(), 3u);
  const uint8_t expected[] = {PlayerSallyPoint::kSsaFreeCell, PlayerSallyPoint::kSsaTaken,
                              PlayerSallyPoint::kSsaFreeCell};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(raid->extras[i]->GetName(), "mk_cell");
    EXPECT_EQ(raid->extras[i]->ssaIndex, expected[i]) << i;
    EXPECT_TRUE(raid->extras[i]->IsPlaying());
  }
  EXPECT_EQ(MarkerOf(*task, raidFree, 1, 2), nullptr) << "one marker per large cell";

  // The further cells show for the points of one number only.
  task->SetExtraVisible(0, 1);
  for (const auto& marker : task->GetMarkers()) {
    EXPECT_EQ(marker.showExtra, marker.point->ordinal == 0 ? 1 : 0);
  }
}

// Without the large-cell picture a raid point is marked like any point;
// markers away from the shown map stay hidden; a marker whose effect
// cannot load holds nobody back.
TEST_F(PlayerSallyTest, RaidPointsWithoutThePictureAndUnloadableMarkers) {
  ASSERT_NO_FATAL_FAILURE(ChooseUnits());
  UseEffectList({{PlayerSallyPoint::kEffectOtherPoint, "mk_missing"}});
  native::testing::LogCapture logged;
  const SallyPoint* raid = AddPoint(0, false, true, {Free(0), Free(1), Free(2)}, {Free(3)});
  SallyPoint* elsewhere = AddPoint(1, true, false, {Free(4)});
  elsewhere->map = nullptr;
  PlayerSallyPoint* task = StartMarkers();
  ASSERT_EQ(task->state, PlayerSallyPoint::kStateLive) << "the missing package ends the wait";
  EXPECT_TRUE(logged.Contains("[TMapEffectPlayer] mk_missing")) << logged.Text();
  ASSERT_EQ(task->GetMarkers().size(), 2u);
  const PlayerSallyPoint::Marker* marker = MarkerOf(*task, raid, 0);
  ASSERT_NE(marker, nullptr);
  EXPECT_TRUE(marker->extras.empty());
  task->raidSelected = 1;
  Frame();
  EXPECT_EQ(marker->visible, 1);
  EXPECT_EQ(marker->effect->ssaIndex, 6) << "three cells";
  EXPECT_EQ(MarkerOf(*task, elsewhere, 0)->visible, 0);
  // Ending the task stops and frees every marker.
  task->End();
  Frame();
  EXPECT_EQ(registry_.FindTask(PlayerSallyPoint::kTypeId), nullptr);
}

// The banner fades in and out by its timings and ends; the prompt fades
// only on a change, from where it stands, and never stops the banner's
// own fade; nothing is drawn while a status panel is open.
TEST_F(PlayerSallyTest, HeaderFadesAndThePromptChangesOnlyOnAChange) {
  PlayerSallyHeader* header = StartHeader();
  ASSERT_NE(header->GetPackage(), nullptr);
  EXPECT_EQ(header->GetPackage()
                ->GetNodeBase(PlayerSallyHeader::kLayoutName, PlayerSallyHeader::kRootNode)
                ->GetPriority(),
            PlayerSallyHeader::kRootPriority);
  ASSERT_TRUE(registry_.IsTimingActive(PlayerSallyHeader::kTimingIn, header));
  EXPECT_LT(Alpha(*header, PlayerSallyHeader::kRootNode), 1.0f);
  EXPECT_FLOAT_EQ(Alpha(*header, PlayerSallyHeader::kStageStartNode), 0.0f);
  header->SetStageStartVisible(true);
  EXPECT_TRUE(header->IsStageStartVisible());
  SettleTimings(*header);
  EXPECT_FLOAT_EQ(Alpha(*header, PlayerSallyHeader::kRootNode), 1.0f);
  EXPECT_FLOAT_EQ(Alpha(*header, PlayerSallyHeader::kStageStartNode), 1.0f);

  header->SetStageStartVisible(false);
  EXPECT_FALSE(header->IsStageStartVisible());
  Frame();
  Frame();
  const TimingParameter* fade = registry_.GetTiming(PlayerSallyHeader::kTimingPromptOut, header);
  ASSERT_NE(fade, nullptr);
  const float elapsed = fade->elapsed;
  const float partway = Alpha(*header, PlayerSallyHeader::kStageStartNode);
  EXPECT_GT(partway, 0.0f);
  EXPECT_LT(partway, 1.0f);
  header->SetStageStartVisible(false);
  EXPECT_EQ(registry_.GetTiming(PlayerSallyHeader::kTimingPromptOut, header), fade);
  EXPECT_FLOAT_EQ(fade->elapsed, elapsed) << "the same value again restarts nothing";

  header->SetStageStartVisible(true);
  EXPECT_FALSE(registry_.IsTimingActive(PlayerSallyHeader::kTimingPromptOut, header));
  const auto* in = dynamic_cast<const TimingParameterFloat*>(
      registry_.GetTiming(PlayerSallyHeader::kTimingPromptIn, header));
  ASSERT_NE(in, nullptr);
  EXPECT_FLOAT_EQ(in->from, partway) << "from the current alpha";
  EXPECT_FLOAT_EQ(in->to, 1.0f);
  SettleTimings(*header);
  EXPECT_FLOAT_EQ(Alpha(*header, PlayerSallyHeader::kStageStartNode), 1.0f);

  // Not drawn while a status panel is open.
  auto drawn = [&] {
    const std::vector<dav::RenderObject*>& list =
        dav::DrawManager::Get2dLayer().layer->scene->renderList;
    const size_t before = list.size();
    header->Draw(TaskParam{});
    const size_t after = list.size();
    dav::DrawManager::DrawAndEndFrame();
    return after > before;
  };
  EXPECT_TRUE(drawn());
  auto* panel = new StatusPanelStandIn;
  registry_.AddTask(panel, Task::kPriorityLast);
  Frame();
  EXPECT_FALSE(drawn());
  panel->End();
  Frame();
  EXPECT_TRUE(drawn());

  header->state = PlayerSallyHeader::kStateLeave;
  Frame();
  EXPECT_TRUE(registry_.IsTimingActive(PlayerSallyHeader::kTimingOut, header));
  ASSERT_TRUE(RunUntil([&] { return !registry_.HoldsTask(header); })) << "ended and reaped";
  EXPECT_EQ(LayoutAnime::GetGlobalManager().FindPackage(PlayerSallyHeader::kLayoutName), nullptr)
      << "its layout goes with it";
}

// Without the sortie package the banner stays blank, says so once and
// still leaves when told.
TEST_F(PlayerSallyTest, HeaderWithoutItsPackageGoesOnBlank) {
  std::remove((folder_.Root() + "/" + LayoutSample::kPlayerSallyPackagePath).c_str());
  native::testing::LogCapture logged;
  PlayerSallyHeader* header = StartHeader();
  EXPECT_EQ(header->GetPackage(), nullptr);
  header->SetStageStartVisible(true);
  EXPECT_FALSE(header->IsStageStartVisible());
  header->state = PlayerSallyHeader::kStateLeave;
  ASSERT_TRUE(RunUntil([&] { return registry_.FindTask(PlayerSallyHeader::kTypeId) == nullptr; }));
  size_t tagged = 0;
  for (const std::string& line : logged.Messages()) {
    if (line.find("[TMapPlayerSally]") != std::string::npos) ++tagged;
  }
  EXPECT_EQ(tagged, 1u) << logged.Text();
}

// The opening effect plays and the task ends; past two seconds a long
// effect takes input; an effect that cannot load is reported and the task
// ends all the same. The sample data lists every number the sortie plays.
TEST_F(PlayerSallyTest, SortieEffectEndsAndReportsAnEffectThatDoesNotLoad) {
  const struct {
    const char* label;
    const char* package;  // the listed name ("sortie_missing" has no file)
    int16_t frames;       // at 10 per second; 0: the sample flash
    bool failed;
  } cases[] = {
      {"the sample flash", "sortie_fx", 0, false},
      {"three seconds", "sortie_long", 30, false},
      {"missing", "sortie_missing", 0, true},
  };
  // Every number the sortie phase plays is in the sample data's effect
  // list.
  {
    std::ifstream in(folder_.Root() + "/" + EffectList::kEffectListPath, std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    EffectList sample;
    ASSERT_TRUE(sample.ReadEffectList(image.data(), image.size()));
    for (const auto& listed : kListedEffects) {
      EXPECT_FALSE(sample.GetEffectName(listed.id).empty()) << listed.id;
    }
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.frames > 0) {
      folder_.Write(std::string("data/effect/") + c.package + ".zip",
                    TMapTest::MapEffectPackage(c.frames, ""));
    }
    UseEffectList({{PlayerSallyEffect::kEffectId, c.package}});
    native::testing::LogCapture logged;
    auto* task = new PlayerSallyEffect;
    registry_.AddTask(task, Task::kPriorityLast);
    int32_t message = 0;
    int32_t hide = 0;
    task->GetInformationMessageId(&message, &hide);
    EXPECT_EQ(message, -3);
    bool sawEffect = false;
    bool inputBeforeTwoSeconds = false;
    bool inputAfter = false;
    ASSERT_TRUE(RunUntil([&] {
      if (!registry_.IsTaskAlive(task)) return true;
      if (EffectPlayer* effect = task->GetEffect()) {
        sawEffect = sawEffect || effect->IsPlaying();
        if (effect->IsInputEnabled()) {
          if (effect->GetPlayTime() <= PlayerSallyEffect::kInputAfterSeconds) {
            inputBeforeTwoSeconds = true;
          }
          inputAfter = true;
        }
      }
      return false;
    }));
    EXPECT_EQ(sawEffect, !c.failed);
    EXPECT_FALSE(inputBeforeTwoSeconds);
    EXPECT_EQ(inputAfter, c.frames > 0) << "only an effect longer than two seconds";
    EXPECT_EQ(logged.Contains("[TMapPlayerSally] 自軍出撃のエフェクト読み込みに失敗しました。"),
              c.failed)
        << logged.Text();
    RunUntil([&] { return registry_.FindTask(EffectPlayer::kType) == nullptr; });
  }
}

}  // namespace
}  // namespace TMap
