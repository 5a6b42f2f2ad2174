// The battle HUD over a real battle: the sample preset's battle is
// launched through the battle loader, its scenes play on their loader
// threads, the frames are drawn on a window, and the HUD's panels are read
// from its own layout package.
#include "common/source/module/battle/hud/ui.h"

#include "common/source/module/battle/hud/testsupport/hudfixture.h"

namespace Btl {
namespace {

TEST(BattleHudFormat, HudNumbersAreFullWidthAndLargeHpIsHidden) {
  const struct {
    int64_t value;
    bool sign;
    const char* hp;
    const char* text;
  } cases[] = {
      {0, false, "０", "０"},
      {3000, false, "３０００", "３０００"},
      {99999, false, "９９９９９", "９９９９９"},
      {100000, false, "？？？？？？", "１０００００"},
      {250, true, "２５０", "＋２５０"},
      {-40, true, nullptr, "－４０"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(FormatHudNumber(c.value, c.sign), c.text);
    if (c.hp != nullptr) {
      EXPECT_EQ(FormatHpText(c.value), c.hp);
    }
  }
  EXPECT_EQ(SideName("1P_main_unit_name", false), "2P_main_unit_name");
  EXPECT_EQ(SideName("unit_name", false), "unit_name");
}

// The HUD's own course on a slate of one unit per side, without a battle
// and without its package (an empty data folder): the HUD still becomes
// ready, slides, flashes and ends.
class BattleHudCourseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownUiResources();
    SetMapRestored(false);
    for (auto& requests : slate_.requests) {
      requests.resize(1);
      requests[0].hp = requests[0].maxHp = 1000;
    }
    slate_.requests[1][0].armyCode = 3;
    slate_.records.push_back(std::make_unique<Scene::SceneRecord>());
  }
  void TearDown() override {
    UiTaskEnd();
    ShutdownUiResources();
    SetMapRestored(false);
    slate_.Clear();
  }
  // Frames of 1/60 s until `done` holds; the frames run, or -1 when the
  // HUD asked to end or nothing came within 10 s.
  static int RunUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int frame = 1; std::chrono::steady_clock::now() < until; ++frame) {
      if (UiTaskUpdate(1.0f / 60.0f)) return -1;
      if (done()) return frame;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
  }
  // `count` frames of 1/60 s; false when the HUD asked to end.
  static bool Frames(int count) {
    for (int i = 0; i < count; ++i) {
      if (UiTaskUpdate(1.0f / 60.0f)) return false;
    }
    return true;
  }

  ScriptTest::DataFolder folder_;
  Slate slate_;
};

TEST_F(BattleHudCourseTest, TriggersSlideTheHudAndTheResultFlashesAndEndsItOnceTheMapIsBack) {
  native::testing::LogCapture log;
  UiTaskStart(&slate_);
  ASSERT_GT(RunUntil([] { return GetUiHudState() == kUiPlaying; }), 0);
  EXPECT_TRUE(IsUiReady());
  EXPECT_TRUE(IsUiSlideVisible());
  // 46 frames of slide-in.
  const int slideIn = RunUntil([] { return GetUiSlideOffset() < 0.01f; });
  EXPECT_GE(slideIn, 44);
  EXPECT_LE(slideIn, 47);
  const struct {
    int kind;
    bool visible;
    bool movesOut;
  } triggers[] = {
      {5, true, true},    // slides out, still visible
      {4, true, false},   // slides back in
      {1, false, false},  // hidden at rest
      {0, false, false},  // kind 0 does nothing
      {6, false, false},  // nor a kind above 5
      {2, true, false},   // shown at rest
  };
  for (const auto& t : triggers) {
    SCOPED_TRACE(t.kind);
    OnSceneUiTrigger(t.kind);
    ASSERT_TRUE(Frames(50));
    EXPECT_EQ(IsUiSlideVisible(), t.visible);
    EXPECT_EQ(GetUiSlideOffset() > 1000.0f, t.movesOut);
  }
  // The result: the flash reaches full white after 0.5 s.
  OnSceneResult();
  UiStartFlash();
  EXPECT_EQ(GetUiHudState(), kUiResult);
  const int flash = RunUntil([] { return UiIsFlashDone(); });
  EXPECT_GE(flash, 29);
  EXPECT_LE(flash, 32);
  // Once the map is back the HUD slides out while the flash fades, then
  // ends.
  SetMapRestored(true);
  ASSERT_TRUE(Frames(45)) << "not before the slide has gone";
  EXPECT_FALSE(Frames(5));
  EXPECT_LT(GetUiFlashTime(), 0.0f);
  // The missing package was reported once by the layout loader (beside
  // the file system's own lines about the file).
  size_t reports = 0;
  for (const std::string& line : HudLines(log, "LayoutLoader")) {
    if (line.find(kUiPackageName) != std::string::npos) ++reports;
  }
  EXPECT_EQ(reports, 1u);
}

TEST_F(BattleHudCourseTest, AResultBeforeTheHudIsReadyEndsItWithoutShowingAnything) {
  UiTaskStart(&slate_);
  OnSceneResult();
  EXPECT_TRUE(UiTaskUpdate(1.0f / 60.0f));
  EXPECT_FALSE(IsUiReady());
  EXPECT_EQ(GetUiHudState(), kUiNotShown);
}

TEST_F(BattleHudTest, TheHudShowsBothSidesSlidesInAndDrainsTheDestroyedUnitAtTheResult) {
  const struct {
    const char* name;
    bool namesHidden;
  } cases[] = {{"names shown", false}, {"names hidden", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_hudNamesHidden = c.namesHidden;
    native::testing::LogCapture log;
    bool checkedPanels = false;
    std::vector<float> slideIn;
    bool resultSeen = false;
    float flashPeak = -1.0f;
    std::string finalHp2P;
    float finalRed2P = -1.0f;
    // The attack shows the pilot's cut-in: the HUD steps aside for it and
    // comes back after it.
    bool asideForCutin = false;
    bool backAfterCutin = false;
    ASSERT_TRUE(PlayBattle([&] {
      const int32_t state = GetUiHudState();
      if (state == kUiPlaying && GetUiDisplayMode() == 1) asideForCutin = true;
      if (state == kUiPlaying && asideForCutin && GetUiDisplayMode() == 0) backAfterCutin = true;
      if (state == kUiPlaying && slideIn.size() < 64) slideIn.push_back(GetUiSlideOffset());
      if (state == kUiPlaying && !checkedPanels) {
        checkedPanels = true;
        // The player's side (side 0) is drawn on the 1P side against an
        // enemy; every name comes from the master data.
        const UiMainPanel* panel1P = GetUiMainPanel(true);
        ASSERT_NE(panel1P, nullptr);
        EXPECT_TRUE(panel1P->ShowsSide0());
        EXPECT_EQ(EffectText("1P_main", "unit_name"), "Vanguard");
        EXPECT_EQ(EffectText("1P_main", "chara_name"), "Ren");
        EXPECT_EQ(EffectText("1P_main", "wepon_name"), "Beam Rifle");
        EXPECT_EQ(Text("1P_main", "HP"), "３０００");
        EXPECT_EQ(Text("1P_main", "HP_MAX"), "３０００");
        EXPECT_EQ(EffectText("2P_main", "unit_name"), "Lancer");
        EXPECT_EQ(EffectText("2P_main", "chara_name"), "Mira");
        EXPECT_EQ(Text("2P_main", "HP"), "２０００");
        EXPECT_EQ(Text("2P_main", "HP_MAX"), "２０００");
        EXPECT_TRUE(Shown("1P_main", "1P_unit"));
        EXPECT_FALSE(Shown("1P_main", "1P_warship"));
        for (const char* layout : {"1P_main", "2P_main"}) {
          const std::string side(layout, 2);
          EXPECT_EQ(Shown(layout, (side + "_main_unit_name").c_str()), !c.namesHidden);
          EXPECT_EQ(Shown(layout, (side + "_main_chara_name").c_str()), !c.namesHidden);
          EXPECT_EQ(Shown(layout, (side + "_main_wepon_name").c_str()), !c.namesHidden);
        }
        EXPECT_FALSE(Package()->FindLayout("btl_ui_no_external")->IsVisible());
      }
      if (state == kUiResult) {
        resultSeen = true;
        flashPeak = std::max(flashPeak, GetUiFlashTime());
        finalHp2P = Text("2P_main", "HP");
        finalRed2P = GetUiMainPanel(false)->GetHpBar().red->GetScale().x;
        // Each panel has its own bar: the winner's stays full.
        EXPECT_FLOAT_EQ(GetUiMainPanel(true)->GetHpBar().green->GetScale().x, 1.0f);
      }
    }));
    EXPECT_TRUE(checkedPanels) << "the HUD was shown while the battle played";
    EXPECT_TRUE(asideForCutin);
    EXPECT_TRUE(backAfterCutin);
    // The slide starts a screen width out and comes to rest.
    ASSERT_GE(slideIn.size(), 2u);
    EXPECT_GT(slideIn.front(), 1000.0f);
    EXPECT_NEAR(slideIn.back(), 0.0f, 0.01f);
    EXPECT_TRUE(resultSeen);
    EXPECT_GT(flashPeak, 0.0f);
    // The destroyed enemy's HP and bar have drained to nothing by the end.
    EXPECT_EQ(finalHp2P, "０");
    EXPECT_FLOAT_EQ(finalRed2P, 0.0f);
    EXPECT_EQ(GetHandOverState(), kHandOverDone);
    EXPECT_EQ(GetUiHudState(), kUiNotShown) << "the HUD ended";
    EXPECT_TRUE(HudLines(log, "LayoutLoader").empty());
    SetHandOverState(kHandOverIdle);
  }
}

TEST_F(BattleHudTest, WithoutItsPackageTheHudReportsOnceAndTheBattleGoesOn) {
  std::remove((folder_.Root() + "/" + LayoutSample::kBattleUiPackagePath).c_str());
  native::testing::LogCapture log;
  bool played = false;
  ASSERT_TRUE(PlayBattle([&] { played |= GetUiHudState() == kUiPlaying; }));
  EXPECT_TRUE(played) << "the HUD runs its course without panels";
  size_t reports = 0;
  for (const std::string& line : HudLines(log, "LayoutLoader")) {
    if (line.find(kUiPackageName) != std::string::npos) ++reports;
  }
  EXPECT_EQ(reports, 1u);
  EXPECT_FALSE(HudLines(log, "再生開始").empty()) << "the scenes played";
  EXPECT_EQ(GetHandOverState(), kHandOverDone);
  EXPECT_EQ(GetUiHudState(), kUiNotShown);
}

// The HUD's pieces on a slate of their own: three units a side, over the

TEST_F(BattleHudPiecesTest, EachSideListsItsOtherUnitsAndTheirHitsLowerTheirOwnHp) {
  ASSERT_TRUE(StartHud());
  // Each side lists units 1 and 2 in its first two slots, on the screen
  // side of its main panel.
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const UiSubList* list = GetUiSubList(side);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Is1P(), side == 0);
    ASSERT_EQ(list->Entries().size(), 2u);
    EXPECT_EQ(list->Entries()[0]->GetRequestIndex(), 1);
    EXPECT_EQ(list->Entries()[1]->GetRequestIndex(), 2);
    const std::string layout = side == 0 ? "1P_sub_list" : "2P_sub_list";
    EXPECT_TRUE(Package()->FindLayout(layout.c_str())->IsVisible());
    EXPECT_TRUE(Package()->GetNodeExternal(layout.c_str(), "sub_2")->IsVisible());
    EXPECT_FALSE(Package()->GetNodeExternal(layout.c_str(), "sub_3")->IsVisible());
  }
  // The first bar of a list without a support defender has kind 2.
  EXPECT_EQ(Package()->GetNodeSwitch("1P_information_bar", "text")->GetSwitchIndex(), 2);

  // The bars slide out while their side's listed units sit out, and back
  // when one of them acts, 80 pixels in 20 frames.
  ASSERT_TRUE(Frames(50));  // the HUD has slid in
  const float markerX =
      Package()->GetNodeFolder("btl_ui_no_external", "1P_information_bar")->GetPosition().x;
  Scene::SceneRecord& record = *slate_.records.front();
  record.side = 0;
  record.sceneKind = 4;
  const struct {
    const char* name;
    uint32_t isReaction;
    int32_t actingRequest;
    float offset1P;
  } steps[] = {
      {"side 0's listed units sit out", 0, 0, kUiInfoBarTravel},
      {"side 0's unit 1 acts", 1, 1, 0.0f},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    record.isReaction = step.isReaction;
    record.units[0].unitId = 1;
    record.units[0].requestIndex = step.actingRequest;
    UiBeginScene(nullptr, &record);
    UiPrepareScene();
    ASSERT_TRUE(Frames(10));
    const float half = GetUiSubList(0)->Bar(0)->GetOffset();
    EXPECT_GT(half, 10.0f);
    EXPECT_LT(half, 70.0f);
    ASSERT_TRUE(Frames(12));
    EXPECT_FLOAT_EQ(GetUiSubList(0)->Bar(0)->GetOffset(), step.offset1P);
    EXPECT_FLOAT_EQ(Package()->FindLayout("1P_information_bar")->GetRoot()->GetPosition().x,
                    markerX + step.offset1P);
  }
  // The targeted side without a support defender keeps its bars out, on
  // its own screen side (2P: to the right).
  EXPECT_FLOAT_EQ(GetUiSubList(1)->Bar(0)->GetOffset(), -kUiInfoBarTravel);
  record.units[0] = {};

  // Side 1 strikes side 0 in a group scene: shot n strikes the unit of
  // entry 10 + n, and the acting side's request of that index says what
  // the hit shows.
  record.side = 1;
  record.sceneKind = 7;
  record.isGroupBattle = 1;
  record.units[10].unitId = 1;
  record.units[10].requestIndex = 2;
  record.units[11].unitId = 1;
  record.units[11].requestIndex = 0;
  UiBeginScene(nullptr, &record);
  UiPrepareScene();
  const UiSubPanel& sub = *GetUiSubList(0)->Entries()[1];
  slate_.requests[1][2].hitCount = 0;
  OnSceneHit(1, 0);
  EXPECT_EQ(GetUiLastHit().damage, 0) << "a request without hits shows nothing";
  EXPECT_EQ(sub.GetCurrentHp(), 800);
  slate_.requests[1][2].hitCount = 2;
  slate_.requests[1][2].baseDamage = 450;
  slate_.requests[1][2].fxDamage[0] = 50;
  OnSceneHit(1, 0);
  const HitInfo hit = GetUiLastHit();
  EXPECT_EQ(hit.damage, 500);
  EXPECT_EQ(hit.baseDamage, 450);
  EXPECT_EQ(hit.hitCount, 2);
  EXPECT_TRUE(hit.ability) << "kind 7 shows the ability modifiers of every hit";
  EXPECT_EQ(sub.GetCurrentHp(), 300);
  EXPECT_EQ(GetUiMainPanel(true)->GetCurrentHp(), 3000);
  // The green bar reaches 300/800 about 30 frames later; the red one
  // waits for the result.
  ASSERT_TRUE(Frames(15));
  EXPECT_GT(sub.GetHpBar().greenRatio, 0.375f + 0.1f);
  ASSERT_TRUE(Frames(20));
  EXPECT_FLOAT_EQ(sub.GetHpBar().greenRatio, 0.375f);
  EXPECT_FLOAT_EQ(sub.GetHpBar().redRatio, 1.0f);
  EXPECT_FLOAT_EQ(sub.GetHpBar().green->GetScale().x, 0.375f);
  // Shot 2 strikes unit 0: the main panel.
  OnSceneHit(2, 0);
  EXPECT_EQ(GetUiMainPanel(true)->GetCurrentHp(), 2500);
  EXPECT_EQ(GetUiSubList(0)->Entries()[0]->GetCurrentHp(), 1200);
  // More damage than HP leaves 0.
  OnSceneHit(1, 0);
  EXPECT_EQ(sub.GetCurrentHp(), 0);
  // Hostile shot numbers and unit indexes show nothing.
  for (int shot : {-1, 0, 10, 1 << 30}) OnSceneHit(shot, 0);
  record.isGroupBattle = 0;
  for (int unit : {-1, 10, 99}) OnSceneHit(0, unit);
  EXPECT_EQ(GetUiMainPanel(true)->GetCurrentHp(), 2500);
  // At the result the red bar drains to the exchange's final HP.
  slate_.requests[0][2].damage = 500;
  OnSceneResult();
  ASSERT_TRUE(Frames(65));
  EXPECT_FLOAT_EQ(sub.GetHpBar().redRatio, 0.375f);
}

TEST_F(BattleHudPiecesTest, ASubtitleStaysForItsLengthAndASecondAndTheHiddenHudShowsNone) {
  Database::PackedSpecId speaker;
  ASSERT_TRUE(speaker.Parse("G1300C00100"));
  uint32_t code = 0;
  ASSERT_TRUE(VoiceCode::Parse("A0002", &code));
  uint32_t silent = 0;
  ASSERT_TRUE(VoiceCode::Parse("Z0001", &silent));
  // A side of one unit has no list; its screen side hides list and bars.
  slate_.requests[1].resize(1);
  ASSERT_TRUE(StartHud());
  EXPECT_EQ(GetUiSubList(1), nullptr);
  EXPECT_FALSE(Package()->FindLayout("2P_sub_list")->IsVisible());
  EXPECT_FALSE(Package()->FindLayout("2P_information_bar")->IsVisible());
  ShowVoiceText("Ren", speaker.value, silent);
  EXPECT_FALSE(IsUiSubtitleVisible()) << "a line without a subtitle shows nothing";
  ShowVoiceText("Ren", speaker.value, code);  // 2 s long
  EXPECT_TRUE(IsUiSubtitleVisible());
  EXPECT_FLOAT_EQ(GetUiSubtitleRemaining(), 3.0f);
  ASSERT_TRUE(Frames(170));
  EXPECT_TRUE(IsUiSubtitleVisible());
  ASSERT_TRUE(Frames(12));
  EXPECT_FALSE(IsUiSubtitleVisible());
  // A new scene hides it at once.
  ShowVoiceText(nullptr, speaker.value, code);
  UiBeginScene(nullptr, slate_.records.front().get());
  EXPECT_FALSE(IsUiSubtitleVisible());
  // With the HUD hidden by the battle's HUD mode nothing is shown.
  SetCurrentHudMode(2);
  ShowVoiceText("Ren", speaker.value, code);
  EXPECT_FALSE(IsUiSubtitleVisible());
}

TEST_F(BattleHudPiecesTest, TheFiveScreenEffectsLoadAndAMissingPackageLeavesOnlyItsOwnOut) {
  // A damaged package is bytes that are no zip.
  const struct {
    const char* removed;
    bool damaged;
    std::vector<bool> present;
  } cases[] = {
      {nullptr, false, {true, true, true, true, true}},
      {"data/battle_ui/effect/flash.zip", false, {false, false, true, true, true}},
      {"data/battle_ui/effect/overkill.zip", false, {true, true, true, true, false}},
      {"data/battle_ui/effect/critical.zip", true, {true, true, false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed != nullptr ? c.removed : "all present");
    ShutdownUiResources();
    GetFileCache().Clear();
    ASSERT_TRUE(EffectWriter::WriteSampleEffects(folder_.Root()));
    if (c.removed != nullptr) std::remove((folder_.Root() + "/" + c.removed).c_str());
    if (c.damaged) folder_.Write(c.removed, std::string(512, '\x5A'));
    native::testing::LogCapture log;
    ASSERT_TRUE(StartHud());
    for (int i = 0; i < kUiEffectCount; ++i) {
      const WipeEffect* effect = GetUiEffect(static_cast<UiEffect>(i));
      EXPECT_EQ(effect != nullptr && effect->Exists(), c.present[i]) << i;
    }
    size_t reports = 0;
    for (const std::string& line : HudLines(log, "読み込みに失敗"))
      reports += line.find("battle_ui/effect") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, c.removed != nullptr ? 1u : 0u);
    // A critical hit's banner shows only with its effect.
    Scene::SceneRecord& record = *slate_.records.front();
    record.side = 1;
    record.sceneKind = 7;
    UiBeginScene(nullptr, &record);
    UiPrepareScene();
    slate_.requests[1][0].hitResult = 1;
    OnSceneHit(0, 0);
    EXPECT_EQ(Package()->FindLayout("critical")->IsVisible(), c.present[2]);
    slate_.requests[1][0].hitResult = 0;
    UiTaskEnd();
  }
}
}  // namespace
}  // namespace Btl
