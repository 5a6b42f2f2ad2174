// Cut-ins on scenes loaded by the scene player from a data folder: the
// cut-in manager builds the record's cut-ins from the scene file's
// templates, the scene keeps the first trigger of each cut-in kind and
// stops on it, the cut-in's intro follows the trigger, the main timeline
// holds while the cut-in holds, the dimming follows the cut-in, and the
// cross cut-in fills and retimes its system scene.

#include "common/source/module/battle/scene/scenecutin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/scenessa.h"
#include "common/source/module/battle/scene/scenevoice.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/module/database/voicekey.h"
#include "engine/scenegraph/scene.h"

namespace Scene {
namespace {

using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::PlayRecord;
using testing::TopManager;

constexpr float kFrame = 1.0f / 30.0f;
constexpr const char* kPilot = "G0001U00101";
constexpr const char* kCharaScene =
    "data/battle/cutin/scene_chara/c01_G0001U00101/c01_G0001U00101.asp";

uint32_t Packed(const char* text) {
  Database::PackedSpecId id;
  EXPECT_TRUE(id.Parse(text)) << text;
  return id.value;
}

// A cut-in scene of `end` frames whose hold runs from `stopIn` to
// `stopOut` (no trigger when negative).
SceneEditorPb::SceneManager CutinScene(int end, int stopIn, int stopOut) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, end);
  if (stopIn >= 0) AddNode(root, SceneEditorPb::NODE_TYPE_STOP_IN_TRIGGER_NODE, "in", stopIn, 1);
  if (stopOut >= 0) {
    AddNode(root, SceneEditorPb::NODE_TYPE_STOP_OUT_TRIGGER_NODE, "out", stopOut, 1);
  }
  return scene;
}

// The four templates of a scene file, each of its own kind.
void AddTemplates(SceneEditorPb::SceneManager& scene) {
  auto* templates = scene.mutable_cutin_manager();
  templates->mutable_main_chara_cutin()->set_type(SceneEditorPb::NODE_TYPE_CHARA_CUTIN_NODE);
  templates->mutable_chara_cutin()->set_type(SceneEditorPb::NODE_TYPE_CHARA_CUTIN_NODE);
  templates->mutable_general_cutin()->set_type(SceneEditorPb::NODE_TYPE_GENERAL_CUTIN_NODE);
  templates->mutable_cross_cutin()->set_type(SceneEditorPb::NODE_TYPE_CROSS_CUTIN_NODE);
  for (SceneEditorPb::BaseNode* t :
       {templates->mutable_main_chara_cutin(), templates->mutable_chara_cutin(),
        templates->mutable_general_cutin(), templates->mutable_cross_cutin()}) {
    t->set_variation_mask(0xFFFu << 1);
    t->set_frame_count(1000);
    t->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
  }
}

SceneEditorPb::BaseNode* AddTrigger(SceneEditorPb::BaseNode* root, const std::string& name,
                                    int start, int slot = 0) {
  SceneEditorPb::BaseNode* trigger =
      AddNode(root, SceneEditorPb::NODE_TYPE_CUTIN_TRIGGER_NODE, name, start, 1);
  trigger->mutable_cutin_trigger_base_node()->mutable_cutin_trigger_node()->set_cutin_slot(
      static_cast<SceneEditorPb::CutinSlot>(slot));
  return trigger;
}

SceneRecord CharaRecord() {
  SceneRecord record = PlayRecord();
  record.cutins.slots[0].kind = 1;
  std::snprintf(record.cutins.slots[0].chara.name, sizeof(record.cutins.slots[0].chara.name),
                "c01");
  record.cutins.slots[0].chara.chara = Packed(kPilot);
  return record;
}

class SceneCutinTest : public ::testing::Test {
 protected:
  void SetUp() override { savedServices_ = GetSceneVoiceServices(); }
  void TearDown() override {
    SetSceneVoiceServices(savedServices_);
    PilotLines().Clear();
    Btl::ResetResources();
    dav::Scene::UpdateAll(0.0f);
  }
  void WriteScene(const std::string& path, const SceneEditorPb::SceneManager& scene) {
    folder_.Write(path, scene.SerializeAsString());
  }

  // A voice table of the pilot's lines (code, seconds), read for the line
  // lengths as the game's start-up has the battle's table read.
  static Btl::VoiceTable& PilotLines() {
    static Btl::VoiceTable table;
    return table;
  }
  void InstallPilotLines(const std::vector<std::pair<uint32_t, float>>& lines) {
    constexpr size_t kHeader = Btl::VoiceTable::kHeaderSize;
    const auto put32 = [this](size_t at, uint32_t v) { std::memcpy(&table_[at], &v, 4); };
    table_.assign(kHeader + 4, 0);
    put32(0, Btl::VoiceTable::kMagic);
    put32(4, Btl::VoiceTable::kVersion);
    put32(8, 1);
    put32(kHeader, static_cast<uint32_t>(table_.size()));
    const size_t block = table_.size();
    table_.resize(block + 8 + Btl::VoiceTable::kLineSize * lines.size(), 0);
    put32(block, Packed(kPilot));
    put32(block + 4, static_cast<uint32_t>(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t at = block + 8 + Btl::VoiceTable::kLineSize * i;
      put32(at, lines[i].first);
      std::memcpy(&table_[at + 4], &lines[i].second, 4);
    }
    ASSERT_TRUE(PilotLines().SetData(table_.data(), table_.size()));
    SceneVoiceServices services;
    services.lineSeconds = [](const std::string& character, const std::string& line) {
      return PilotLines().GetLength(character.c_str(), line.c_str());
    };
    SetSceneVoiceServices(services);
  }

  ScriptTest::DataFolder folder_;
  SceneVoiceServices savedServices_;
  std::vector<uint8_t> table_;
};

TEST_F(SceneCutinTest, TheManagerBuildsTheRecordsCutinsWithTheirPaths) {
  WriteScene(kCharaScene, CutinScene(30, 10, 20));
  WriteScene("data/battle/cutin/scene_res_nml/res_nml.asp", CutinScene(30, 5, 25));
  SceneEditorPb::SceneManager scene;
  MakeRoot(scene, 60);
  AddTemplates(scene);
  SceneRecord record = CharaRecord();
  record.cutins.hasSpecial = 1;
  std::snprintf(record.cutins.special.name, sizeof(record.cutins.special.name), "sp");
  record.cutins.special.chara = Packed(kPilot);
  record.cutins.slots[1].kind = 2;
  record.cutins.slots[1].generalKind = 3;  // the normal result clip
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  SceneManager& top = TopManager(*player);
  SceneCutinManager* cutins = top.GetCutinManager();
  ASSERT_NE(cutins, nullptr);
  auto* special = dynamic_cast<SceneCharaCutin*>(cutins->GetSpecial());
  auto* chara = dynamic_cast<SceneCharaCutin*>(cutins->GetCutin(0));
  auto* general = dynamic_cast<SceneGeneralCutin*>(cutins->GetCutin(1));
  ASSERT_NE(special, nullptr);
  ASSERT_NE(chara, nullptr);
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(cutins->GetCutin(2), nullptr);
  EXPECT_EQ(cutins->GetCutin(-1), nullptr);
  EXPECT_TRUE(special->IsSpecial());
  EXPECT_EQ(special->GetFilePath(),
            "data/battle/cutin/scene_chara/sp_G0001U00101/sp_G0001U00101.asp");
  EXPECT_FALSE(special->IsLoaded()) << "no such file";
  EXPECT_EQ(special->GetEndFrame(), 0);
  EXPECT_EQ(chara->GetFilePath(), kCharaScene);
  EXPECT_EQ(chara->GetFileName(), "c01_G0001U00101.asp");
  ASSERT_TRUE(chara->IsLoaded());
  EXPECT_EQ(chara->GetSlot(), 0);
  EXPECT_EQ(chara->GetEndFrame(), 30);
  EXPECT_EQ(chara->GetStopInFrame(), 10);
  EXPECT_EQ(chara->GetStopOutFrame(), 20);
  EXPECT_EQ(chara->GetOutroLength(), 10);
  EXPECT_EQ(general->GetCutinKindValue(), 4);
  EXPECT_EQ(general->GetFilePath(), "data/battle/cutin/scene_res_nml/res_nml.asp");
  ASSERT_TRUE(general->IsLoaded());
  SceneManager* sub = general->GetSubSceneManager();
  EXPECT_EQ(sub->GetParentManager(), &top);
  EXPECT_TRUE(sub->IsUnitAssigned());
  EXPECT_EQ(sub->GetUnitIndex(), 1);
  EXPECT_FALSE(sub->GetCutinSide());
  EXPECT_TRUE(chara->GetSubSceneManager()->IsUnitAssigned());
  // The cut-ins' sub-scenes are the scene's too, listed first.
  std::vector<SceneManager*> managers;
  player->CollectManagers(managers);
  ASSERT_EQ(managers.size(), 3u);
  EXPECT_EQ(managers[0], chara->GetSubSceneManager());
  EXPECT_EQ(managers[1], general->GetSubSceneManager());
  EXPECT_EQ(managers[2], &top);
  EXPECT_TRUE(player->IsLoaded());
}

TEST_F(SceneCutinTest, SlotKindsAndGeneralKindsSelectTheCutinAndWhetherTheSceneStops) {
  struct Case {
    const char* what;
    uint32_t slotKind;
    uint8_t hasGeneralKind;
    uint32_t generalKind;
    int expectClip;  // general cut-in kind; 0 for a chara cut-in, -1 none
    bool exact;
  };
  const Case cases[] = {
      {"chara", 1, 0, 0, 0, true},
      {"chara of general kind 2", 1, 1, 2, 0, false},
      {"chara of general kind 1", 1, 1, 1, 0, true},
      {"chara with kind 2 but no flag", 1, 0, 2, 0, true},
      {"general avoid", 2, 0, 0, 1, true},
      {"general of kind 1 is damage", 2, 0, 1, 2, true},
      {"general out does not stop", 2, 0, 2, 3, false},
      {"general victory", 2, 0, 5, 6, true},
      {"general of an unknown kind is damage", 2, 0, 9, 2, true},
      {"no cut-in", 4, 0, 0, -1, false},
  };
  for (const Case& c : cases) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
    AddTemplates(scene);
    AddTrigger(root, "trigger", 20);
    SceneRecord record = CharaRecord();
    record.cutins.slots[0].kind = c.slotKind;
    record.cutins.slots[0].chara.hasGeneralKind = c.hasGeneralKind;
    record.cutins.slots[0].chara.generalKind = c.generalKind;
    record.cutins.slots[0].generalKind = c.generalKind;
    auto player = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr) << c.what;
    SceneManager& top = TopManager(*player);
    ICutin* cutin = top.GetCutinManager()->GetCutin(0);
    if (c.expectClip < 0) {
      EXPECT_EQ(cutin, nullptr) << c.what;
    } else if (c.expectClip == 0) {
      EXPECT_NE(dynamic_cast<SceneCharaCutin*>(cutin), nullptr) << c.what;
    } else {
      auto* general = dynamic_cast<SceneGeneralCutin*>(cutin);
      ASSERT_NE(general, nullptr) << c.what;
      EXPECT_EQ(general->GetCutinKindValue(), c.expectClip) << c.what;
    }
    EXPECT_EQ(top.GetStopFrames(), c.exact ? std::vector<int64_t>{20} : std::vector<int64_t>{})
        << c.what;
  }
}

TEST_F(SceneCutinTest, TemplatesOfTheWrongClassOrAbsentOnesBuildNoCutin) {
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  AddTemplates(scene);
  // The chara template builds a general cut-in; the special one is absent.
  scene.mutable_cutin_manager()->mutable_chara_cutin()->set_type(
      SceneEditorPb::NODE_TYPE_GENERAL_CUTIN_NODE);
  scene.mutable_cutin_manager()->clear_main_chara_cutin();
  AddTrigger(root, "trigger", 20);
  SceneRecord record = CharaRecord();
  record.cutins.hasSpecial = 1;
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  SceneManager& top = TopManager(*player);
  EXPECT_EQ(top.GetCutinManager()->GetCutin(0), nullptr);
  EXPECT_EQ(top.GetCutinManager()->GetSpecial(), nullptr);
  EXPECT_TRUE(top.GetStopFrames().empty());
  // A scene file without the cut-in manager has none at all.
  SceneEditorPb::SceneManager plain;
  AddTrigger(MakeRoot(plain, 60), "trigger", 20);
  auto without = LoadPlayer(folder_, plain, CharaRecord());
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(TopManager(*without).GetCutinManager(), nullptr);
  EXPECT_FALSE(without->IsCutinPlaying());
}

TEST_F(SceneCutinTest, OnlyTheEarliestTriggerOfAKindStaysEnabledAndBecomesAStopFrame) {
  WriteScene(kCharaScene, CutinScene(30, 10, 20));
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  AddTemplates(scene);
  AddTrigger(root, "late", 40);
  AddTrigger(root, "early", 20);
  // A special trigger without a special cut-in falls back to slot 0's, and
  // is of the same kind.
  SceneEditorPb::BaseNode* special =
      AddNode(root, SceneEditorPb::NODE_TYPE_SPECIAL_CUTIN_TRIGGER_NODE, "special", 30, 1);
  special->mutable_cutin_trigger_base_node()
      ->mutable_special_cutin_trigger_node()
      ->set_play_first_slot(true);
  // Slot 2 as a file may hold it: field 1000 of the trigger message, 2.
  SceneEditorPb::BaseNode* beyond = AddTrigger(root, "slot 2", 10);
  beyond->mutable_cutin_trigger_base_node()->mutable_cutin_trigger_node()->ParseFromString(
      std::string("\xC0\x3E\x02", 3));
  auto player = LoadPlayer(folder_, scene, CharaRecord());
  ASSERT_NE(player, nullptr);
  SceneManager& top = TopManager(*player);
  auto* late = dynamic_cast<SceneCutinTriggerBase*>(top.FindNodeByName("late"));
  auto* early = dynamic_cast<SceneCutinTriggerBase*>(top.FindNodeByName("early"));
  auto* fallback = dynamic_cast<SceneCutinTriggerBase*>(top.FindNodeByName("special"));
  ASSERT_NE(late, nullptr);
  ASSERT_NE(early, nullptr);
  ASSERT_NE(fallback, nullptr);
  EXPECT_TRUE(early->IsEnabled());
  EXPECT_FALSE(late->IsEnabled());
  EXPECT_FALSE(fallback->IsEnabled());
  EXPECT_EQ(late->GetCutin(), nullptr);
  EXPECT_EQ(late->GetCutinKind(), 0);
  EXPECT_EQ(early->GetCutinKind(), 2);
  EXPECT_EQ(top.GetStopFrames(), std::vector<int64_t>{20});
  // A trigger of a slot outside the two has no cut-in (and so is not
  // grouped with those that have one).
  auto* outside = dynamic_cast<SceneCutinTriggerBase*>(top.FindNodeByName("slot 2"));
  ASSERT_NE(outside, nullptr);
  EXPECT_TRUE(outside->IsEnabled());
  EXPECT_EQ(outside->GetCutin(), nullptr);
  EXPECT_EQ(outside->GetCutinKind(), 0);
  // Enabled again, the fallback reports the slot's cut-in.
  fallback->SetEnabled(true);
  EXPECT_EQ(fallback->GetCutin(), top.GetCutinManager()->GetCutin(0));
  EXPECT_EQ(fallback->GetCutinKind(), 2);
}

TEST_F(SceneCutinTest, TheSpecialCutinHasItsOwnTriggerBesideTheSlotsTrigger) {
  WriteScene(kCharaScene, CutinScene(30, 10, 20));
  WriteScene("data/battle/cutin/scene_chara/sp_G0001U00101/sp_G0001U00101.asp",
             CutinScene(40, 5, 35));
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 100);
  AddTemplates(scene);
  AddTrigger(root, "slot", 60);
  AddNode(root, SceneEditorPb::NODE_TYPE_SPECIAL_CUTIN_TRIGGER_NODE, "special", 20, 1);
  SceneRecord record = CharaRecord();
  record.cutins.hasSpecial = 1;
  std::snprintf(record.cutins.special.name, sizeof(record.cutins.special.name), "sp");
  record.cutins.special.chara = Packed(kPilot);
  auto player = LoadPlayer(folder_, scene, record);
  ASSERT_NE(player, nullptr);
  SceneManager& top = TopManager(*player);
  auto* special = dynamic_cast<SceneCutinTriggerBase*>(top.FindNodeByName("special"));
  auto* slot = dynamic_cast<SceneCutinTriggerBase*>(top.FindNodeByName("slot"));
  ASSERT_NE(special, nullptr);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(special->GetCutinKind(), 1);
  EXPECT_EQ(special->GetCutin(), top.GetCutinManager()->GetSpecial());
  EXPECT_EQ(slot->GetCutinKind(), 2);
  EXPECT_TRUE(special->IsEnabled());
  EXPECT_TRUE(slot->IsEnabled());
  EXPECT_EQ(top.GetStopFrames(), (std::vector<int64_t>{20, 60}));
  auto* specialCutin = dynamic_cast<SceneCharaCutin*>(top.GetCutinManager()->GetSpecial());
  ASSERT_NE(specialCutin, nullptr);
  EXPECT_TRUE(specialCutin->GetSubSceneManager()->GetCutinSide()) << "the special side";
  // The special cut-in shows first; the scene holds for it too.
  bool specialShown = false;
  for (int i = 0; i < 60 && player->GetCurrentFrame() < 40; ++i) {
    player->Update(kFrame);
    specialShown = specialShown || player->IsCutinPlaying();
  }
  EXPECT_TRUE(specialShown);
  EXPECT_TRUE(specialCutin->IsFinished() || specialCutin->IsPastStopOut());
}

TEST_F(SceneCutinTest, ASceneWithoutAResourceBuildsNoCutins) {
  SceneEditorPb::SceneManager scene;
  AddTrigger(MakeRoot(scene, 60), "trigger", 20);
  AddTemplates(scene);
  auto manager = SceneManager::Build(testing::ToFile(scene), nullptr);
  ASSERT_NE(manager, nullptr);
  manager->Setup();
  ASSERT_NE(manager->GetCutinManager(), nullptr);
  EXPECT_EQ(manager->GetCutinManager()->GetCutin(0), nullptr);
  EXPECT_TRUE(manager->GetStopFrames().empty());
  EXPECT_FALSE(manager->GetCutinManager()->IsShowing());
  EXPECT_TRUE(manager->IsReady());
}

TEST_F(SceneCutinTest, TheSceneHoldsWhileTheCutinHoldsAndItsIntroFollowsTheTrigger) {
  WriteScene(kCharaScene, CutinScene(30, 10, 20));
  SceneEditorPb::SceneManager scene;
  SceneEditorPb::BaseNode* root = MakeRoot(scene, 60);
  AddTemplates(scene);
  AddTrigger(root, "trigger", 20);
  auto player = LoadPlayer(folder_, scene, CharaRecord());
  ASSERT_NE(player, nullptr);
  SceneManager& top = TopManager(*player);
  auto* trigger = dynamic_cast<SceneCutinTriggerBase*>(top.FindNodeByName("trigger"));
  ICutin* cutin = top.GetCutinManager()->GetCutin(0);
  ASSERT_NE(trigger, nullptr);
  ASSERT_NE(cutin, nullptr);
  // Frame mapping: the intro before the trigger, the outro after it.
  EXPECT_EQ(trigger->MapToCutinFrame(-10), 0);
  EXPECT_EQ(trigger->MapToCutinFrame(-15), 0);
  EXPECT_EQ(trigger->MapToCutinFrame(-4), 6);
  EXPECT_EQ(trigger->MapToCutinFrame(0), 10);
  EXPECT_EQ(trigger->MapToCutinFrame(1), 21);
  EXPECT_EQ(trigger->MapToCutinFrame(50), 30);
  EXPECT_FALSE(trigger->IsActiveFrame(-11));
  EXPECT_TRUE(trigger->IsActiveFrame(-10));

  struct Seen {
    int main;
    int cutin;
    bool showing;
    float alpha;
  };
  std::vector<Seen> seen;
  for (int i = 0; i < 200 && !player->IsFinished(); ++i) {
    player->Update(kFrame);
    player->Draw();
    seen.push_back({player->GetCurrentFrame(), cutin->GetCurrentFrame(), player->IsCutinPlaying(),
                    SceneCutinTriggerBase::GetDimAlpha(cutin)});
  }
  auto at = [&seen](int main) {
    for (const Seen& s : seen)
      if (s.main == main) return s;
    return Seen{-1, -1, false, -1.0f};
  };
  EXPECT_EQ(at(5).cutin, 0) << "before the intro the cut-in waits at its start";
  EXPECT_FALSE(at(5).showing);
  EXPECT_EQ(at(15).cutin, 5) << "the intro follows the trigger";
  EXPECT_TRUE(at(15).showing);
  EXPECT_FLOAT_EQ(at(15).alpha, 0.35f);
  // The main timeline stands on frame 20 while the cut-in holds.
  int held = 0;
  int lastHeldCutin = 0;
  for (const Seen& s : seen) {
    if (s.main != 20) continue;
    ++held;
    lastHeldCutin = s.cutin;
    if (s.cutin < 20) {
      EXPECT_TRUE(s.showing) << s.cutin;
      EXPECT_FLOAT_EQ(s.alpha, 0.7f) << s.cutin;
    }
  }
  EXPECT_GE(held, 10);
  EXPECT_GE(lastHeldCutin, 20);
  // The outro plays on the cut-in's own clock after the trigger, and the
  // dimming fades with it.
  EXPECT_FALSE(at(25).showing);
  EXPECT_EQ(at(25).cutin, 25);
  EXPECT_FLOAT_EQ(at(25).alpha, 0.35f);
  EXPECT_EQ(at(40).cutin, 30);
  EXPECT_FLOAT_EQ(at(40).alpha, 0.0f);
  EXPECT_TRUE(cutin->IsFinished());
  EXPECT_EQ(seen.back().main, 60);
  // A restart rewinds the cut-in with the scene.
  top.Start();
  EXPECT_FALSE(cutin->IsStarted());
  EXPECT_EQ(cutin->GetCurrentFrame(), 0);
}

TEST_F(SceneCutinTest, TheDimmingRisesHoldsAndFallsWithTheCutin) {
  WriteScene(kCharaScene, CutinScene(30, 10, 20));
  SceneEditorPb::SceneManager scene;
  MakeRoot(scene, 60);
  AddTemplates(scene);
  auto player = LoadPlayer(folder_, scene, CharaRecord());
  ASSERT_NE(player, nullptr);
  ICutin* cutin = TopManager(*player).GetCutinManager()->GetCutin(0);
  ASSERT_NE(cutin, nullptr);
  EXPECT_FLOAT_EQ(SceneCutinTriggerBase::GetDimAlpha(nullptr), 0.0f);
  const std::pair<int, float> cases[] = {{0, 0.0f},  {5, 0.35f},  {10, 0.7f},
                                         {20, 0.7f}, {25, 0.35f}, {30, 0.0f}};
  for (const auto& [frame, alpha] : cases) {
    cutin->Seek(frame);
    EXPECT_FLOAT_EQ(SceneCutinTriggerBase::GetDimAlpha(cutin), alpha) << frame;
  }
}

TEST_F(SceneCutinTest, TheCrossCutinFillsItsPortraitsAndPlaysTheVoicesBackToBack) {
  // The system scene: four portraits entering 5 frames before their turn,
  // four voices authored at 10 frames (each lasts its line instead), a tail
  // of 20 frames. Character 2 speaks A0103 (1.5 s), the others A0102 (1 s);
  // an absent character's voice has no line and lasts two seconds.
  constexpr uint32_t kA0102 = (uint32_t{'A'} << 16) | (1u << 8) | 2u;
  constexpr uint32_t kA0103 = (uint32_t{'A'} << 16) | (1u << 8) | 3u;
  ASSERT_NO_FATAL_FAILURE(InstallPilotLines({{kA0102, 1.0f}, {kA0103, 1.5f}}));
  SceneEditorPb::SceneManager system;
  SceneEditorPb::BaseNode* root = MakeRoot(system, 20);
  for (int j = 0; j < 4; ++j) {
    AddNode(root, SceneEditorPb::NODE_TYPE_GENERAL_CUTIN_NODE, "portrait" + std::to_string(j), 5,
            100);
  }
  for (int j = 0; j < 4; ++j) {
    AddNode(root, SceneEditorPb::NODE_TYPE_CROSS_CUTIN_VOICE_NODE, "voice" + std::to_string(j),
            j == 0 ? 0 : 2, 10);
  }
  WriteScene("data/battle/cutin/system/cross_cutin_system.asp", system);
  // Each portrait clip has a general face, which speaks its character's
  // voice.
  for (const char* clip : {"ca_a01", "ca_a02", "ca_b01", "ca_b02"}) {
    SceneEditorPb::SceneManager portrait;
    AddNode(MakeRoot(portrait, 30), SceneEditorPb::NODE_TYPE_GENERAL_CHARA_SSA_NODE, "face");
    WriteScene(std::string("data/battle/cutin/scene_ca/") + clip + ".asp", portrait);
  }

  struct Case {
    const char* what;
    std::vector<int> present;
    // Start and end of portraits and voices, by character index.
    std::vector<std::pair<int, int>> portraits;
    std::vector<std::pair<int, int>> voices;
    int end;
  };
  const Case cases[] = {
      {"characters 0 and 2",
       {0, 2},
       {{5, 97}, {5, 105}, {25, 97}, {5, 105}},
       {{0, 30}, {2, 62}, {32, 77}, {2, 62}},
       97},
      {"all four",
       {0, 1, 2, 3},
       {{5, 64}, {25, 64}, {57, 161}, {104, 161}},
       {{0, 30}, {32, 62}, {64, 109}, {111, 141}},
       161},
  };
  for (const Case& c : cases) {
    SceneEditorPb::SceneManager scene;
    SceneEditorPb::BaseNode* mainRoot = MakeRoot(scene, 200);
    AddTemplates(scene);
    AddTrigger(mainRoot, "trigger", 50);
    SceneRecord record = PlayRecord();
    CutinSlot& slot = record.cutins.slots[0];
    slot.kind = 3;
    slot.crossKindA = 1;  // portraits 201, 202
    slot.crossKindB = 0;  // portraits 101, 102
    for (int j : c.present) {
      slot.crossCharas[j].present = 1;
      slot.crossCharas[j].chara = Packed(kPilot);
      slot.crossCharas[j].voiceChara = Packed(kPilot);
      slot.crossCharas[j].voice = j == 2 ? kA0103 : kA0102;
      slot.crossCharas[j].displayName = "Ren";
    }
    auto player = LoadPlayer(folder_, scene, record);
    ASSERT_NE(player, nullptr) << c.what;
    auto* cross =
        dynamic_cast<SceneCrossCutin*>(TopManager(*player).GetCutinManager()->GetCutin(0));
    ASSERT_NE(cross, nullptr) << c.what;
    ASSERT_TRUE(cross->IsLoaded()) << c.what;
    SceneManager* sub = cross->GetSubSceneManager();
    EXPECT_EQ(cross->GetCharacter(c.present[0]).displayName, "Ren");
    EXPECT_EQ(cross->GetCharacter(c.present[0]).voice, "A0102");
    const int kinds[] = {201, 202, 101, 102};
    for (int j = 0; j < 4; ++j) {
      auto* portrait = dynamic_cast<SceneGeneralCutin*>(sub->GetGeneralCutins()[j]);
      SceneNodeContainer* voice = sub->GetCrossCutinVoices()[j];
      ASSERT_NE(portrait, nullptr);
      const bool present = std::find(c.present.begin(), c.present.end(), j) != c.present.end();
      EXPECT_EQ(portrait->GetCutinKindValue(), present ? kinds[j] : 0) << c.what << j;
      EXPECT_EQ(portrait->GetCharacterText(), present ? kPilot : "") << c.what << j;
      const auto& voiceMessage = voice->GetMessage().file_holder().wave_holder().voice_node();
      EXPECT_EQ(voiceMessage.voice_code(), present ? (j == 2 ? "A0103" : "A0102") : "")
          << c.what << j;
      SceneManager* clip = portrait->GetSubSceneManager();
      auto* face =
          clip != nullptr ? dynamic_cast<SceneSsaBase*>(clip->GetGeneralCharaSsa()) : nullptr;
      ASSERT_EQ(face != nullptr, present) << c.what << j;
      if (present) {
        EXPECT_EQ(face->GetLipSyncVoice(), dynamic_cast<ILipSyncVoice*>(voice)) << c.what << j;
        EXPECT_FALSE(dynamic_cast<SceneVoice*>(voice)->AreChecksEnabled()) << c.what << j;
      }
      // The portrait's place on the system scene's clock (its ICutin end
      // frame is that of its own clip).
      const SceneNodeContainer* placed = sub->GetGeneralCutins()[j];
      EXPECT_EQ(std::make_pair(placed->GetStartFrame(), static_cast<int>(placed->GetEndFrame())),
                c.portraits[j])
          << c.what << " portrait " << j;
      EXPECT_EQ(std::make_pair(voice->GetStartFrame(), static_cast<int>(voice->GetEndFrame())),
                c.voices[j])
          << c.what << " voice " << j;
    }
    EXPECT_EQ(cross->GetEndFrame(), c.end) << c.what;
    EXPECT_EQ(cross->GetStopOutFrame(), c.end) << c.what;
    EXPECT_TRUE(cross->NeedsExactStart());
    EXPECT_EQ(TopManager(*player).GetStopFrames(), std::vector<int64_t>{50}) << c.what;
  }
}

}  // namespace
}  // namespace Scene
