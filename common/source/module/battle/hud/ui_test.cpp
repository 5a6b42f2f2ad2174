// The battle HUD over a real battle: the sample preset's battle is
// launched through the battle loader, its scenes play on their loader
// threads, the frames are drawn on a window, and the HUD's panels are read
// from its own layout package.
#include "common/source/module/battle/hud/ui.h"

#include "common/source/module/battle/hud/testsupport/hudfixture.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/movie/subtitlerenderer.h"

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

// The frame's pointer record, set once at the frame's start for every
// layout, is read by the screens drawn with the HUD (the map, back under
// it while it slides out): loading, playing and sliding out, the HUD
// leaves the click in it.
TEST_F(BattleHudCourseTest, TheHudLeavesTheFramesPointerRecordToTheScreensDrawnWithIt) {
  Input::MouseState click{};
  click.x = 300.0f;
  click.y = 200.0f;
  click.released = 1u;
  int frames = 0;
  bool kept = true;
  const auto frame = [&] {
    LayoutAnime::GetGlobalManager().Update(1.0f / 60.0f, click);
    const bool ended = UiTaskUpdate(1.0f / 60.0f);
    const Input::MouseState& record = LayoutAnime::GetPointerInputState().current;
    kept = kept && record.released == 1u && record.x == 300.0f && record.y == 200.0f;
    ++frames;
    return ended;
  };
  UiTaskStart(&slate_);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (GetUiHudState() != kUiPlaying && std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(frame());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(GetUiHudState(), kUiPlaying);
  for (int i = 0; i < 60; ++i) ASSERT_FALSE(frame());
  OnSceneResult();
  SetMapRestored(true);
  int after = 0;
  while (!frame() && ++after < 600) {
  }
  EXPECT_TRUE(kept) << "the HUD cleared the frame's pointer record";
  EXPECT_LT(after, 600) << "the HUD ended";
  LayoutAnime::GetGlobalManager().UpdateNoInput(0.0f);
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
          for (const char* talk : {"_talk_efe_main", "_talk_efe_main_1", "_talk_efe_sub"})
            EXPECT_FALSE(Shown(layout, (side + talk).c_str())) << talk;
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

// A unit whose record holds no maximum HP shows an empty bar that never
// turns into a number that is none, through hits and the result.
TEST_F(BattleHudPiecesTest, AUnitWithoutMaximumHpShowsAnEmptyBar) {
  slate_.requests[0][0].maxHp = 0;
  slate_.requests[0][2].maxHp = 0;
  slate_.requests[0][0].damage = slate_.requests[0][2].damage = 700;
  ASSERT_TRUE(StartHud());
  const UiHpBar& main = GetUiMainPanel(true)->GetHpBar();
  const UiHpBar& sub = GetUiSubList(0)->Entries()[1]->GetHpBar();
  Scene::SceneRecord& record = *slate_.records.front();
  record.side = 1;
  record.sceneKind = 7;
  record.isGroupBattle = 1;
  record.units[10].unitId = record.units[11].unitId = 1;
  record.units[10].requestIndex = 2;
  record.units[11].requestIndex = 0;
  UiBeginScene(nullptr, &record);
  UiPrepareScene();
  OnSceneHit(1, 0);
  OnSceneHit(2, 0);
  EXPECT_EQ(GetUiMainPanel(true)->GetCurrentHp(), 2500);
  ASSERT_TRUE(Frames(40));
  OnSceneResult();
  ASSERT_TRUE(Frames(70));
  for (const UiHpBar* bar : {&main, &sub}) {
    EXPECT_FLOAT_EQ(bar->greenRatio, 0.0f);
    EXPECT_FLOAT_EQ(bar->redRatio, 0.0f);
    EXPECT_FLOAT_EQ(bar->green->GetScale().x, 0.0f);
  }
}

// A struck unit's hits in a played scene: the scene player counts them
// before it plays, and only the last one lowers the panel's HP. The HUD
// needs neither the player nor its record once the player has gone.
int g_sceneHits = 0;
void CountedSceneHit(int shotNo, int unitIndex) {
  ++g_sceneHits;
  OnSceneHit(shotNo, unitIndex);
}

TEST_F(BattleHudPiecesTest, OnlyAUnitsLastHitOfAPlayedSceneShowsItsDamage) {
  ASSERT_TRUE(StartHud());
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = Scene::testing::MakeRoot(scene, 40);
  for (int start : {5, 10, 15}) {
    Scene::testing::AddNode(root, 87, "hit " + std::to_string(start), start, 3)->set_unit_index(1);
  }
  Scene::SceneRecord record = Scene::testing::PlayRecord();
  record.side = 1;  // side 1 strikes side 0, drawn on the 1P side
  record.sceneKind = 3;
  record.units[0].unitId = 1;
  record.units[0].requestIndex = 0;
  auto player = Scene::testing::LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(player->GetUnitHitCount(0), 3);
  g_sceneHits = 0;
  player->SetHitCallback(CountedSceneHit);
  UiBeginScene(player.get(), &record);
  UiPrepareScene();
  std::vector<int32_t> hp;
  for (int frame = 0; frame < 30; ++frame) {
    player->Update(1.0f / 30.0f);
    ASSERT_TRUE(Frames(1));
    if (hp.empty() || hp.back() != GetUiMainPanel(true)->GetCurrentHp())
      hp.push_back(GetUiMainPanel(true)->GetCurrentHp());
  }
  EXPECT_EQ(hp, (std::vector<int32_t>{3000, 2500}));
  EXPECT_EQ(g_sceneHits, 3);
  // The player goes (with its copy of the record) while the HUD plays on.
  player.reset();
  ASSERT_TRUE(Frames(30));
  OnSceneUiTrigger(1);
  EXPECT_FALSE(IsUiSlideVisible());
  OnSceneHit(0, 0);
  EXPECT_EQ(GetUiMainPanel(true)->GetCurrentHp(), 2500) << "the scene's hits are all shown";
}

TEST_F(BattleHudPiecesTest, ASubtitleStaysForItsLengthAndASecondAndTheHiddenHudShowsNone) {
  Database::PackedSpecId speaker;
  ASSERT_TRUE(speaker.Parse("G1300C00100"));
  uint32_t code = 0;
  ASSERT_TRUE(VoiceCode::Parse("A0002", &code));
  uint32_t silent = 0;
  ASSERT_TRUE(VoiceCode::Parse("Z0001", &silent));
  // The captions are the event movies' caption renderer's, over the
  // resident "subtitle" package.
  const std::string captions = LayoutSample::BuildSubtitlePackage();
  LayoutAnime::LayAniManager& global = LayoutAnime::GetGlobalManager();
  global.AddResidentLayout(reinterpret_cast<const uint8_t*>(captions.data()), captions.size(),
                           Movie::CommonSubtitleRenderer::kPackage);
  for (int i = 0; i < 200 && !global.IsPackageReady(Movie::CommonSubtitleRenderer::kPackage); ++i)
    global.UpdateNoInput(0.0f);
  ASSERT_TRUE(global.IsPackageReady(Movie::CommonSubtitleRenderer::kPackage));
  struct RemoveCaptions {
    ~RemoveCaptions() {
      LayoutAnime::GetGlobalManager().RemoveLayout(Movie::CommonSubtitleRenderer::kPackage, true);
    }
  } removeCaptions;
  const auto caption = [](const char* node) {
    return LayoutAnime::GetGlobalManager()
        .FindPackage(Movie::CommonSubtitleRenderer::kPackage)
        ->FindNode(Movie::CommonSubtitleRenderer::kLayout, node);
  };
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
  // A line of one row shows the first Japanese variant with the speaker.
  ASSERT_TRUE(caption("caption_JP_1")->IsVisible());
  auto* name = dynamic_cast<LayoutAnime::LayoutNodeText*>(caption("name_1"));
  auto* text = dynamic_cast<LayoutAnime::LayoutNodeText*>(caption("caption_text_1"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(name->GetText(), "Ren");
  EXPECT_STREQ(text->GetText(), "行くぞ！");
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
