// Sprite, billboard, shadow, rectangle and cockpit nodes of scenes loaded
// by the scene player from a real data folder, drawn into the real default
// layers; the cockpit pictures and faces of a chara cut-in filled by the
// cut-in after its scene is loaded.

#include "common/source/module/battle/scene/scenesprite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/bgcode.h"
#include "common/source/module/battle/scene/proto/SceneManager.pb.h"
#include "common/source/module/battle/scene/scenecutin.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/battle/scene/sceneplayer.h"
#include "common/source/module/battle/scene/scenessa.h"
#include "common/source/module/battle/scene/scenevoice.h"
#include "common/source/module/battle/scene/testsupport/drawsuite.h"
#include "common/source/module/battle/scene/testsupport/playedfile.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/testsupport/tableimages.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/exs/exswriter.h"
#include "engine/image/testsupport/imagebytes.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/layer/view.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/rendernode.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"
#include "tools/layoutsample/zipwriter.h"

namespace Scene {
namespace {

using testing::AddKey;
using testing::AddNode;
using testing::LoadPlayer;
using testing::MakeRoot;
using testing::PlayRecord;
using testing::TopManager;

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A 4 x 8 picture.
std::string Dds() { return Text(dav::testing::MakeDds("DXT1", 4, 8, 1, std::vector<uint8_t>(16))); }

// A constant (x, y, z) of a three-component timeline.
template <typename Timeline>
void Key3(Timeline* t, float x, float y, float z) {
  auto* key = t->add_keys();
  key->set_time(0);
  auto* row = key->mutable_coefficients()->mutable_row0();
  row->set_x(x);
  row->set_y(y);
  row->set_z(z);
}

void SetColor(SceneEditorPb::ColorParam* c, float r, float g, float b, float a) {
  Key3(c->mutable_color(), r, g, b);
  AddKey(c->mutable_alpha(), 0, a);
}

// A visible white node at full alpha.
SceneEditorPb::BaseNode* AddDrawn(SceneEditorPb::BaseNode* parent, int kind,
                                  const std::string& name, const std::string& file = "") {
  SceneEditorPb::BaseNode* n = AddNode(parent, kind, name);
  Key3(n->mutable_color(), 1, 1, 1);
  AddKey(n->mutable_alpha(), 0, 1.0f);
  if (kind == 18 || kind == 27 || kind == 81 || kind == 82) {
    n->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
  }
  if (!file.empty()) n->mutable_file_holder()->set_file_path(file);
  return n;
}

uint32_t Packed(const char* text) {
  Database::PackedSpecId id;
  EXPECT_TRUE(id.Parse(text)) << text;
  return id.value;
}

class SceneSpriteTest : public testing::DrawSuiteTest {
 protected:
  static void SetUpTestSuite() { OpenDisplay(320, 180, "battle sprites"); }
  static void TearDownTestSuite() { CloseDisplay(); }
  void SetUp() override {
    DrawSuiteTest::SetUp();
    if (IsSkipped()) return;
    root_ = MakeRoot(scene_, 100);
  }
  void TearDown() override {
    player_.reset();
    Btl::ResetResources();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    dav::Scene::UpdateAll(0.0f);
  }
  // Loads the scene with the record, then plays and draws `frames` frames.
  void Play(const SceneRecord& record, int frames = 1) {
    player_ = LoadPlayer(folder_, scene_, record);
    ASSERT_NE(player_, nullptr);
    for (int i = 0; i < frames; ++i) {
      TopManager(*player_).Advance(1.0f / 30);
      TopManager(*player_).Draw();
    }
  }
  template <typename T>
  T* Node(const char* name) {
    return dynamic_cast<T*>(TopManager(*player_).FindNodeByName(name));
  }
  static dav::RenderObject* Drawn(const SceneNodeContainer* n) {
    return n != nullptr ? dynamic_cast<dav::RenderObject*>(n->GetRenderNode()) : nullptr;
  }

  ScriptTest::DataFolder folder_;
  SceneEditorPb::SceneManager scene_;
  SceneEditorPb::BaseNode* root_ = nullptr;
  std::unique_ptr<ScenePlayer> player_;
};

// Sprites show their picture (or none) with the flip of their timeline,
// turned over by a mirrored scene only for a node that asks for it; the
// billboard follows the default layer's camera; rectangles take their size
// and, when on, their premultiplied corner colours.
TEST_F(SceneSpriteTest, SpritesBillboardsAndRectanglesDrawWhatTheirNodesSay) {
  folder_.Write("data/battle/texture/pic.dds", Dds());
  SceneEditorPb::BaseNode* plain = AddDrawn(root_, 26, "plain", "battle/texture/pic.tga");
  AddKey(plain->mutable_flip_x(), 0, true);
  SceneEditorPb::BaseNode* sided = AddDrawn(root_, 26, "sided", "battle/texture/pic.tga");
  AddKey(sided->mutable_flip_x(), 0, true);
  sided->set_ignore_side_flip(true);
  AddDrawn(root_, 26, "no picture", "battle/texture/none.tga");
  AddDrawn(root_, 27, "flat", "battle/texture/pic.tga");
  AddDrawn(root_, 28, "board", "battle/texture/pic.tga");
  SceneEditorPb::BaseNode* rect = AddDrawn(root_, 17, "rect");
  Key3(rect->mutable_rect_base_node()->mutable_size(), 10, 20, 0);
  rect->set_use_vertex_color(true);
  auto* corners = rect->mutable_vertex_color();
  SetColor(corners->mutable_top_left(), 1, 1, 1, 0.5f);
  SetColor(corners->mutable_top_right(), 1, 0, 0, 1);
  SetColor(corners->mutable_bottom_left(), 0, 1, 0, 1);
  SetColor(corners->mutable_bottom_right(), 0, 0, 1, 0.25f);
  SceneEditorPb::BaseNode* flatRect = AddDrawn(root_, 18, "flat rect");
  Key3(flatRect->mutable_rect_base_node()->mutable_size(), 3, 4, 0);
  SetColor(flatRect->mutable_vertex_color()->mutable_top_left(), 0, 0, 0, 0);  // not used
  SceneEditorPb::BaseNode* style = AddDrawn(root_, 19, "style");
  Key3(style->mutable_rect_base_node()->mutable_size(), 5, 6, 0);
  AddKey(style->mutable_rect_base_node()
             ->mutable_rect_node()
             ->mutable_rect_2d_style_node()
             ->mutable_camera_distance(),
         0, 50.0f);
  ASSERT_NO_FATAL_FAILURE(Play(PlayRecord(1)));  // a mirrored scene

  auto* plainNode = Node<SceneSprite>("plain");
  ASSERT_NE(plainNode, nullptr);
  ASSERT_NE(plainNode->GetTexture(), nullptr);
  EXPECT_NE(Drawn(plainNode), nullptr);
  const dav::Sprite3d& sprite = plainNode->GetSprite();
  EXPECT_TRUE(sprite.flipU) << "its own flip";
  EXPECT_EQ(sprite.size, (dav::math::Vector2{4.0f, 8.0f})) << "the picture's size";
  EXPECT_EQ(sprite.scale.x, 1.0f) << "the flip is the texture's, not the scale's";
  const dav::TextureSampler& sampler = sprite.textureBinding;
  EXPECT_EQ(sampler.texture, plainNode->GetTexture());
  EXPECT_EQ((std::vector<int>{sampler.minFilter, sampler.magFilter, sampler.wrapS, sampler.wrapT}),
            (std::vector<int>{1, 1, 2, 2}));
  ASSERT_NE(Node<SceneSprite>("sided"), nullptr);
  EXPECT_FALSE(Node<SceneSprite>("sided")->GetSprite().flipU) << "turned over by the mirror";
  auto* missing = Node<SceneSprite>("no picture");
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetTexture(), nullptr);
  EXPECT_NE(Drawn(missing), nullptr) << "drawn untextured";

  auto* flat = Node<SceneSprite2d>("flat");
  ASSERT_NE(flat, nullptr);
  EXPECT_NE(Drawn(flat), nullptr);
  EXPECT_EQ(flat->GetSprite().textureBinding.texture, flat->GetTexture());

  auto* board = Node<SceneBillboard>("board");
  ASSERT_NE(board, nullptr);
  EXPECT_NE(Drawn(board), nullptr);
  const dav::Layer* layer3d = dav::DrawManager::Get3dLayers().defaultLayer;
  ASSERT_NE(layer3d->view->camera, nullptr);
  EXPECT_EQ(board->GetBillboard().camera, layer3d->view->camera);

  auto* rectNode = Node<SceneRect>("rect");
  ASSERT_NE(rectNode, nullptr);
  EXPECT_NE(Drawn(rectNode), nullptr);
  EXPECT_EQ(rectNode->GetDrawer().size, (dav::math::Vector2{10.0f, 20.0f}));
  const auto& c = rectNode->GetDrawer().cornerColors.colors;
  EXPECT_EQ((std::vector<float>{c[0][0], c[0][1], c[0][2], c[0][3]}),
            (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ((std::vector<float>{c[1][0], c[1][1], c[1][2], c[1][3]}),
            (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ((std::vector<float>{c[3][0], c[3][1], c[3][2], c[3][3]}),
            (std::vector<float>{0, 0, 0.25f, 0.25f}));
  auto* flatRectNode = Node<SceneRect2d>("flat rect");
  ASSERT_NE(flatRectNode, nullptr);
  EXPECT_NE(Drawn(flatRectNode), nullptr);
  EXPECT_EQ(flatRectNode->GetDrawer().size, (dav::math::Vector2{3.0f, 4.0f}));
  const auto& kept = flatRectNode->GetDrawer().cornerColors.colors[0];
  EXPECT_EQ((std::vector<float>{kept[0], kept[1], kept[2], kept[3]}),
            (std::vector<float>{1, 1, 1, 1}))
      << "corner colours off: the drawer keeps its own";
  auto* styleNode = Node<SceneRect2dStyle>("style");
  ASSERT_NE(styleNode, nullptr);
  EXPECT_NE(Drawn(styleNode), nullptr);
  EXPECT_EQ(styleNode->GetStyleDrawer().size, (dav::math::Vector2{5.0f, 6.0f}));
  EXPECT_FLOAT_EQ(styleNode->GetStyleDrawer().distance, 50.0f);
  EXPECT_EQ(styleNode->GetStyleDrawer().camera, nullptr) << "the scene has no camera";
  EXPECT_EQ(styleNode->GetDrawer().size.x, -1.0f) << "the plain rectangle is never drawn";
}

class SceneShadowTest : public SceneSpriteTest {
 protected:
  // Battle backgrounds "GR_001" (a ground: shadows) and "SP_001" (space:
  // none) in the master data.
  void SetUp() override {
    SceneSpriteTest::SetUp();
    if (IsSkipped()) return;
    const char* names[] = {"GR_001", "SP_001"};
    const uint16_t terrains[] = {0x2, 0x1};
    DatabaseTest::Image backgrounds = DatabaseTest::CountedTable(
        Database::kBattleBackgroundList, 2, 16, [&](DatabaseTest::Image& t, size_t at, int i) {
          t.S32(at, 0).S32(at + 4, static_cast<int32_t>(44 - at + 8 * static_cast<size_t>(i)));
          t.S32(at + 8, 4).U16(at + 12, terrains[i]);
        });
    for (int i = 0; i < 2; ++i) backgrounds.Text(44 + 8 * static_cast<size_t>(i), names[i]);
    DatabaseTest::WriteResidentFiles(folder_,
                                     {{Database::kBattleBackgroundList, backgrounds.Bytes()}});
    ASSERT_TRUE(Database::loadResidentData());
  }
  static SceneRecord Record(const char* background) {
    SceneRecord record = PlayRecord();
    record.bgs[0].code = uint32_t{static_cast<uint8_t>(background[0])} << 24 |
                         uint32_t{static_cast<uint8_t>(background[1])} << 16 |
                         static_cast<uint32_t>(std::stoi(background + 3));
    record.units[3].shadowScaleX = 2.0f;
    record.units[3].shadowScaleZ = 3.0f;
    record.units[3].shadowVariation = 7;
    return record;
  }
  // A shadow under a composition node at `height` above the ground.
  SceneEditorPb::BaseNode* AddShadow(const std::string& name, float height, int variation,
                                     bool fixed) {
    SceneEditorPb::BaseNode* holder = AddNode(root_, 3, name + " holder");
    Key3(holder->mutable_position(), 10, height, 20);
    SceneEditorPb::BaseNode* shadow = AddDrawn(holder, 85, name);
    auto* own = shadow->mutable_file_holder()
                    ->mutable_texture_holder()
                    ->mutable_sprite_node()
                    ->mutable_auto_shadow_node();
    own->set_variation(variation);
    own->set_fixed_variation(fixed);
    return shadow;
  }
};

// Shadows lie on the ground under their parent, fade as it rises, take the
// unit's picture and size unless they keep their own, and show only on a
// background that casts them.
TEST_F(SceneShadowTest, ShadowsLieUnderTheirUnitWithItsPictureAndSize) {
  folder_.Write("data/battle/texture/shadow/shadow07.dds", Dds());
  folder_.Write("data/battle/texture/shadow/shadow12.dds", Dds());
  AddDrawn(root_, 85, "unit shadow");
  AddShadow("ground", 0.0f, 0, false)->set_unit_index(4);
  AddShadow("raised", 50.0f, 123, true);
  AddShadow("high", 100.0f, 123, true);
  AddShadow("none", 0.0f, 0, true);
  ASSERT_NO_FATAL_FAILURE(Play(Record("GR_001")));

  auto* ground = Node<SceneAutoShadow>("ground");
  ASSERT_NE(ground, nullptr);
  EXPECT_TRUE(ground->IsActive());
  EXPECT_EQ(ground->GetFilePath(), "data/battle/texture/shadow/shadow07.dds") << "the unit's";
  EXPECT_EQ(ground->GetShadowScale(), (Vec3{2.0f, 1.0f, 3.0f}));
  ASSERT_NE(ground->GetTexture(), nullptr);
  const dav::Sprite3d& laid = ground->GetSprite();
  EXPECT_EQ(laid.position, (dav::math::Vector3{10.0f, 0.0f, 20.0f}));
  EXPECT_EQ(laid.scale, (dav::math::Scale3{2.0f, 1.0f, 3.0f}));
  EXPECT_EQ(laid.pivot, (dav::math::Vector3{2.0f, 0.0f, 4.0f})) << "the picture's centre";
  ASSERT_NE(Drawn(ground), nullptr);
  EXPECT_EQ(Drawn(ground)->GetParent(),
            dav::DrawManager::Get3dLayers().defaultLayer->scene->GetRoot())
      << "placed in world space";
  EXPECT_FLOAT_EQ(laid.GetTemplate().GetMaterial().alpha, 1.0f) << "on the ground";

  auto* raised = Node<SceneAutoShadow>("raised");
  ASSERT_NE(raised, nullptr);
  EXPECT_EQ(raised->GetFileName(), "shadow12.dds") << "its own number, cut to eight characters";
  EXPECT_EQ(raised->GetShadowScale(), (Vec3{1.0f, 1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(raised->GetSprite().GetTemplate().GetMaterial().alpha, 0.5f);
  EXPECT_FLOAT_EQ(raised->GetSprite().GetTemplate().GetMaterial().ambient.r, 0.5f);
  ASSERT_NE(Node<SceneAutoShadow>("high"), nullptr);
  EXPECT_FLOAT_EQ(Node<SceneAutoShadow>("high")->GetSprite().GetTemplate().GetMaterial().alpha,
                  0.0f)
      << "100 units up: gone";
  ASSERT_NE(Node<SceneAutoShadow>("none"), nullptr);
  EXPECT_FALSE(Node<SceneAutoShadow>("none")->IsActive()) << "no picture number";
  EXPECT_EQ(Drawn(Node<SceneAutoShadow>("none")), nullptr);
  ASSERT_NE(Node<SceneAutoShadow>("unit shadow"), nullptr);
  EXPECT_FALSE(Node<SceneAutoShadow>("unit shadow")->IsActive()) << "no unit anywhere above";
}

// A shadow takes the unit of its nearest model, animation, sequence or
// action scene ancestor that has one; on a background that casts no
// shadows it stays inactive.
TEST_F(SceneShadowTest, AShadowFindsItsUnitAboveAndNeedsAShadowedBackground) {
  folder_.Write("data/battle/texture/shadow/shadow07.dds", Dds());
  SceneEditorPb::BaseNode* action = AddNode(root_, 76, "action");
  action->set_unit_index(4);
  SceneEditorPb::BaseNode* model = AddNode(action, 14, "model");
  model->set_unit_index(0);
  SceneEditorPb::BaseNode* group = AddNode(model, 3, "group");
  group->set_unit_index(2);  // not a kind shadows take their unit from
  AddDrawn(group, 85, "shadow");
  for (const auto& [background, active] : {std::pair{"GR_001", true}, {"SP_001", false}}) {
    SCOPED_TRACE(background);
    ASSERT_NO_FATAL_FAILURE(Play(Record(background)));
    SceneNodeContainer* shadow = TopManager(*player_).FindNodeByName("shadow");
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->GetMessage().unit_index(), 4);
    EXPECT_EQ(shadow->IsActive(), active);
    player_.reset();
  }
}

// Cockpit pictures are named by the cut-in's cockpit id and lip kind;
// a mirrored cut-in prefers the "_r" picture.
TEST(SceneCockpitTest, CockpitPicturesAreNamedByTheirIdAndLipKind) {
  SceneEditorPb::BaseNode node;
  SceneCockpit cockpit(node, nullptr);
  cockpit.SetCockpitId("cp1");
  const struct {
    int lipKind;
    const char* path;
  } cases[] = {{0, "data/battle/cutin/tex_cp/cp1/cp1.dds"},
               {1, "data/battle/cutin/tex_cp/cp1/cp1_x.dds"},
               {2, "data/battle/cutin/tex_cp/cp1/cp1_y.dds"},
               {3, "data/battle/cutin/tex_cp/cp1/cp1.dds"}};
  for (const auto& c : cases) {
    cockpit.SetLipKind(c.lipKind);
    EXPECT_EQ(cockpit.GetFilePath(), c.path) << c.lipKind;
  }
  SceneCockpitBg background(node, nullptr);
  background.SetCockpitId("bg01");
  EXPECT_EQ(background.GetFileName(), "bg01.dds");
  EXPECT_EQ(background.GetFilePath(), "data/battle/cutin/tex_bg/bg01.dds");
  EXPECT_TRUE(cockpit.CanFlip());
  EXPECT_TRUE(background.CanFlip());
}

constexpr const char* kPilot = "G0001U00101";
constexpr const char* kCutinFolder = "data/battle/cutin/scene_chara/c01_G0001U00101/";

// A face animation whose name ends in "y" (lip kind 2), as a package.
std::string FacePackage() {
  Exs::FileDescription file;
  file.cells.push_back({"face", 0, 0, {Exs::Region{0, 0, 4, 4, 0, 0}}});
  file.parts.push_back({"body", 0});
  Exs::AnimationDescription animation;
  animation.id = 0;
  animation.frameCount = 2;
  file.animations = {animation};
  LayoutSample::ZipWriter zip;
  zip.Add("mouth_y.exs", Text(Exs::Encode(file)));
  zip.Add("face.dds", Dds());
  return zip.Finish();
}

class SceneCutinFaceTest : public SceneSpriteTest {
 protected:
  // The chara cut-in's scene: its face, cockpit and cockpit background
  // nodes, and its own voice when `ownVoice`; the battle scene: the
  // cut-in templates and a trigger with a voice of its own.
  void WriteScenes(bool ownVoice, bool mirrored) {
    SceneEditorPb::SceneManager cutin;
    SceneEditorPb::BaseNode* root = MakeRoot(cutin, 30);
    AddNode(root, SceneEditorPb::NODE_TYPE_STOP_IN_TRIGGER_NODE, "in", 10, 1);
    SceneEditorPb::BaseNode* face = AddDrawn(root, 22, "face");
    face->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
    face->mutable_directory_holder()->set_directory_path(
        "battle/cutin/scene_chara/c01_G0001U00101/c01_G0001U00101_lip");
    AddDrawn(root, 81, "cockpit");
    AddDrawn(root, 82, "cockpit bg");
    if (ownVoice) AddNode(root, 36, "cutin voice");
    folder_.Write(std::string(kCutinFolder) + "c01_G0001U00101.asp", cutin.SerializeAsString());
    folder_.Write(std::string(kCutinFolder) + "c01_G0001U00101_lip.zip", FacePackage());
    folder_.Write("data/battle/cutin/tex_cp/cp1/cp1_y.dds", Dds());
    folder_.Write("data/battle/cutin/tex_cp/cp1/cp1_y_r.dds", "not a picture");
    folder_.Write("data/battle/cutin/tex_bg/bg01.dds", Dds());

    auto* templates = scene_.mutable_cutin_manager();
    SceneEditorPb::BaseNode* chara = templates->mutable_chara_cutin();
    chara->set_type(SceneEditorPb::NODE_TYPE_CHARA_CUTIN_NODE);
    chara->set_variation_mask(0xFFFu << 1);
    chara->set_frame_count(1000);
    chara->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
    SceneEditorPb::BaseNode* trigger =
        AddNode(root_, SceneEditorPb::NODE_TYPE_CUTIN_TRIGGER_NODE, "trigger", 20, 1);
    trigger->mutable_cutin_trigger_base_node()->mutable_cutin_trigger_node()->set_cutin_slot(
        static_cast<SceneEditorPb::CutinSlot>(0));
    AddNode(trigger, 36, "trigger voice");
    record_ = PlayRecord();
    record_.cutins.slots[0].kind = 1;
    record_.cutins.slots[0].mirror = mirrored ? 1 : 0;
    std::snprintf(record_.cutins.slots[0].chara.name, sizeof(record_.cutins.slots[0].chara.name),
                  "c01");
    record_.cutins.slots[0].chara.chara = Packed(kPilot);
    std::snprintf(record_.cutins.slots[0].chara.cockpit,
                  sizeof(record_.cutins.slots[0].chara.cockpit), "cp1");
    std::snprintf(record_.cutins.slots[0].chara.cockpitBg,
                  sizeof(record_.cutins.slots[0].chara.cockpitBg), "bg01");
  }
  SceneCharaCutin* Cutin() {
    SceneCutinManager* cutins = TopManager(*player_).GetCutinManager();
    return cutins != nullptr ? dynamic_cast<SceneCharaCutin*>(cutins->GetCutin(0)) : nullptr;
  }

  SceneRecord record_;
};

// After loading its scene the cut-in names the cockpit pictures (the lip
// kind from its face package), which the scene's set-up then loads; its
// face speaks with the cut-in's own voice, whose trigger then stays
// silent; without one, with the trigger's voice.
TEST_F(SceneCutinFaceTest, TheCutinFillsItsCockpitAndGivesItsFaceAVoice) {
  for (const bool ownVoice : {true, false}) {
    SCOPED_TRACE(ownVoice ? "the cut-in's voice" : "the trigger's voice");
    scene_.Clear();
    root_ = MakeRoot(scene_, 100);
    WriteScenes(ownVoice, false);
    ASSERT_NO_FATAL_FAILURE(Play(record_));
    SceneCharaCutin* cutin = Cutin();
    ASSERT_NE(cutin, nullptr);
    ASSERT_TRUE(cutin->IsLoaded());
    EXPECT_EQ(cutin->GetLipKind(), 2) << "the face's animation name ends in y";
    SceneManager* sub = cutin->GetSubSceneManager();
    auto* cockpit = dynamic_cast<SceneCockpit*>(sub->FindNodeByName("cockpit"));
    ASSERT_NE(cockpit, nullptr);
    EXPECT_EQ(cockpit->GetCockpitId(), "cp1");
    EXPECT_EQ(cockpit->GetLipKind(), 2);
    EXPECT_NE(cockpit->GetTexture(), nullptr) << "cp1_y.dds loaded by the set-up";
    auto* background = dynamic_cast<SceneCockpitBg*>(sub->FindNodeByName("cockpit bg"));
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->GetCockpitId(), "bg01");
    EXPECT_NE(background->GetTexture(), nullptr);

    auto* face = dynamic_cast<SceneSsaBase*>(sub->FindNodeByName("face"));
    ASSERT_NE(face, nullptr);
    ASSERT_TRUE(face->IsLipSync());
    EXPECT_EQ(cutin->GetLipSyncTarget(), face);
    EXPECT_EQ(face->GetLipSync().GetPlayer(), face->GetPlayer());
    auto* trigger =
        dynamic_cast<SceneCutinTrigger*>(TopManager(*player_).FindNodeByName("trigger"));
    ASSERT_NE(trigger, nullptr);
    auto* voice =
        dynamic_cast<SceneVoice*>(ownVoice ? sub->FindNodeByName("cutin voice")
                                           : TopManager(*player_).FindNodeByName("trigger voice"));
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(face->GetLipSyncVoice(), static_cast<ILipSyncVoice*>(voice));
    EXPECT_FALSE(voice->AreChecksEnabled()) << "marked as a cut-in voice";
    EXPECT_EQ(trigger->IsLipFromCutin(), ownVoice);
    player_.reset();
    Btl::ResetResources();
  }
}

// A mirrored cut-in loads the "_r" cockpit picture when there is one (here
// one that does not decode: no texture shows it was the file taken).
TEST_F(SceneCutinFaceTest, AMirroredCutinPrefersTheMirroredCockpitPicture) {
  WriteScenes(true, true);
  ASSERT_NO_FATAL_FAILURE(Play(record_));
  ASSERT_NE(Cutin(), nullptr);
  ASSERT_TRUE(Cutin()->IsLoaded());
  auto* cockpit =
      dynamic_cast<SceneCockpit*>(Cutin()->GetSubSceneManager()->FindNodeByName("cockpit"));
  ASSERT_NE(cockpit, nullptr);
  EXPECT_TRUE(cockpit->IsFlippedX());
  EXPECT_EQ(cockpit->GetTexture(), nullptr) << "cp1_y_r.dds taken";
  auto* background =
      dynamic_cast<SceneCockpitBg*>(Cutin()->GetSubSceneManager()->FindNodeByName("cockpit bg"));
  ASSERT_NE(background, nullptr);
  EXPECT_NE(background->GetTexture(), nullptr) << "no mirrored background: the plain one";
}

// A general cut-in gives its scene's general face the situation and the
// character, so the face loads the character's lip-sync package and the
// cut-in takes its lip kind from it; the face speaks with the trigger's
// voice (the clip has none).
TEST_F(SceneCutinFaceTest, TheGeneralCutinSetsUpItsFaceFromTheCharacter) {
  SceneEditorPb::SceneManager clip;
  SceneEditorPb::BaseNode* clipRoot = MakeRoot(clip, 30);
  SceneEditorPb::BaseNode* face = AddDrawn(clipRoot, 80, "general face");
  face->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
  face->mutable_directory_holder()
      ->mutable_ssa_base_node()
      ->mutable_ssa_2d_node()
      ->mutable_general_chara_ssa_node();
  AddDrawn(clipRoot, 81, "cockpit");
  folder_.Write("data/battle/cutin/scene_res_nml/res_nml.asp", clip.SerializeAsString());
  LayoutSample::ZipWriter zip;
  {
    Exs::FileDescription file;
    file.cells.push_back({"face", 0, 0, {Exs::Region{0, 0, 4, 4, 0, 0}}});
    file.parts.push_back({"chara_top", 0});
    file.parts.push_back({"res_nml", 0});
    Exs::AnimationDescription animation;
    animation.frameCount = 2;
    file.animations = {animation};
    zip.Add("general_x.exs", Text(Exs::Encode(file)));
  }
  folder_.Write(std::string("data/battle/cutin/general_chara/") + kPilot + "_lip.zip",
                zip.Finish());
  folder_.Write("data/battle/cutin/tex_cp/gc1/gc1_x.dds", Dds());

  auto* templates = scene_.mutable_cutin_manager();
  SceneEditorPb::BaseNode* general = templates->mutable_general_cutin();
  general->set_type(SceneEditorPb::NODE_TYPE_GENERAL_CUTIN_NODE);
  general->set_variation_mask(0xFFFu << 1);
  general->set_frame_count(1000);
  general->set_draw_space(SceneEditorPb::DRAW_SPACE_2D);
  SceneEditorPb::BaseNode* trigger =
      AddNode(root_, SceneEditorPb::NODE_TYPE_CUTIN_TRIGGER_NODE, "trigger", 20, 1);
  trigger->mutable_cutin_trigger_base_node()->mutable_cutin_trigger_node()->set_cutin_slot(
      static_cast<SceneEditorPb::CutinSlot>(0));
  AddNode(trigger, 36, "trigger voice");
  SceneRecord record = PlayRecord();
  record.cutins.slots[0].kind = 2;
  record.cutins.slots[0].generalKind = 3;  // the normal result clip
  record.cutins.slots[0].generalChara = Packed(kPilot);
  std::memcpy(record.cutins.slots[0].generalCockpit, "gc1", 3);
  ASSERT_NO_FATAL_FAILURE(Play(record));

  SceneCutinManager* cutins = TopManager(*player_).GetCutinManager();
  ASSERT_NE(cutins, nullptr);
  auto* cutin = dynamic_cast<SceneGeneralCutin*>(cutins->GetCutin(0));
  ASSERT_NE(cutin, nullptr);
  ASSERT_TRUE(cutin->IsLoaded());
  SceneManager* sub = cutin->GetSubSceneManager();
  auto* faceNode = dynamic_cast<SceneGeneralCharaSsa*>(sub->FindNodeByName("general face"));
  ASSERT_NE(faceNode, nullptr);
  EXPECT_EQ(faceNode->GetSituation(), 4);
  EXPECT_EQ(faceNode->GetCharaName(), kPilot);
  EXPECT_EQ(faceNode->GetFilePath(),
            std::string("data/battle/cutin/general_chara/") + kPilot + "_lip");
  ASSERT_NE(faceNode->GetPlayer(), nullptr);
  EXPECT_TRUE(faceNode->IsLipSync());
  EXPECT_EQ(cutin->GetLipKind(), 1) << "the face's animation name ends in x";
  auto* cockpit = dynamic_cast<SceneCockpit*>(sub->FindNodeByName("cockpit"));
  ASSERT_NE(cockpit, nullptr);
  EXPECT_EQ(cockpit->GetLipKind(), 1);
  EXPECT_NE(cockpit->GetTexture(), nullptr) << "gc1_x.dds";
  auto* voice = dynamic_cast<SceneVoice*>(TopManager(*player_).FindNodeByName("trigger voice"));
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(faceNode->GetLipSyncVoice(), static_cast<ILipSyncVoice*>(voice));
}

}  // namespace
}  // namespace Scene
