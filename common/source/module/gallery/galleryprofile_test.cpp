// The gallery's detail screens over sample data whose designed unit
// carries an ability that raises its attack and lowers its mobility, on a
// display of the design size with the player's pointer going through the
// window's events: the design recipes and the development panel show a
// bonus and a penalty apart and the wheel's arrows turn it while held; the
// profile viewer pages the player's own characters.

#include "common/source/module/gallery/gallerydesign.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/commonlayout/unitdevelopbase.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/database/testsupport/gamestatefixture.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/menuscreendata.h"
#include "common/source/module/flow/testsupport/pointerscreen.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/module/gallery/galleryprofile.h"
#include "common/source/module/gallery/galleryscreens.h"
#include "common/source/module/gallery/gallerytask.h"
#include "common/source/module/gallery/testsupport/galleryfixture.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/testsupport/playedeffects.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/shapenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Gallery {
namespace {

using TaskTest::kFrame;

class GalleryDetailTest : public GalleryFixture, protected testsupport::PointerSpots {
 protected:
  GalleryDetailTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          display_.Frame(*task_, kFrame, x, y, pressed, released);
          Sound::Update(kFrame);
        }) {}

  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder;
    // The sample Lancer Heavy, designed from the Sentinel and the Lancer,
    // carries a heavy frame: attack +10 %, mobility -10 %.
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_->Root(),
        "import credits, languages, masterdata, menuimages, scripts\n"
        "languages.build('.'); masterdata.build('.'); credits.build('.')\n"
        "menuimages.build('.'); scripts.build('.')\n",
        &generated))
        << generated;
    ASSERT_TRUE(LayoutSample::WriteGalleryData(folder_->Root()));
    ASSERT_TRUE(LayoutSample::WriteCreditData(folder_->Root()));
    testsupport::WriteCommonLayouts(*folder_);
    testsupport::WriteSystemSounds(*folder_, {{"sa00010.hqa", "HQA-decide"},
                                              {"sa00040.hqa", "HQA-cancel"},
                                              {"sa00140.hqa", "HQA-move"}});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // The display goes once the task and its layouts have, before the rest.
  void TearDown() override {
    task_.reset();
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    display_.Close();
    GalleryFixture::TearDown();
    Briefing::ResetConstants();
  }
  // The gallery as the scene switch makes it, on a display of the design
  // size with the pointer going through the window's events; false
  // without a graphics device.
  bool StartGallery() {
    if (!display_.Open()) return false;
    display_.UseEvents();
    for (const char* name : {"messagestring", "MachineSpecList", "CharacterSpecList_ps",
                             "StageList", "SpecProfileList", "MiscData", "AbilitySpecList"})
      EXPECT_TRUE(Language::LoadTable(name)) << name;
    EXPECT_TRUE(Database::loadResidentData());
    // The caps of the ability bonuses, as the start-up reads them.
    EXPECT_TRUE(BriefingConstants());
    resetBriefingBuffers();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    RegisterScenes();
    task_.reset(dynamic_cast<GalleryTask*>(Scene::GetFactory(Scene::kGallery)()));
    if (task_ == nullptr) return false;
    task_->Start();
    return true;
  }
  void Frame() {
    display_.Frame(*task_, kFrame, Input::kNoPointer, Input::kNoPointer);
    Sound::Update(kFrame);
  }
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { Frame(); }, std::chrono::seconds(30));
  }
  LayoutAnime::LayAniPackage* Package() const { return task_->GetPackage(); }
  std::string Text(const char* node) const {
    return Package()->GetNodeText(GalleryDesign::kLayoutName, node)->GetShownText();
  }
  LayoutAnime::LayoutNodeBase* Node(const char* node) const {
    return Package()->GetNodeBase(GalleryDesign::kLayoutName, node);
  }
  GalleryMenu* AwaitMenu() {
    GalleryMenu* menu = nullptr;
    const bool ok = RunUntil([&] {
      menu = dynamic_cast<GalleryMenu*>(task_->GetTask(kScreenMenu));
      return menu != nullptr && menu->GetState() == GalleryMenu::kStateInputWait;
    });
    return ok ? menu : nullptr;
  }
  int Switch(const char* node) const {
    return Package()->GetNodeSwitch(GalleryDesign::kLayoutName, node)->GetSwitchIndex();
  }

  static ScriptTest::DataFolder* folder_;
  testsupport::PointerScreen display_;
};

ScriptTest::DataFolder* GalleryDetailTest::folder_ = nullptr;

TEST_F(GalleryDetailTest, BonusAndPenaltyShowApartAndTheArrowsTurnTheWheelWhileHeld) {
  ASSERT_TRUE(StartGallery()) << "no graphics device";
  ASSERT_NE(AwaitMenu(), nullptr);
  // The Lancer's recipes, over the menu as its profile page opens them.
  const Database::MachineSpec lancer =
      Database::FindMachineSpec(Database::MakeSpecId("G1400U00100"));
  ASSERT_TRUE(lancer);
  task_->SuspendTask(kScreenMenu, -1);
  task_->AddTask(new GalleryDesign(lancer), kScreenDesign, true, kScreenMenu);
  GalleryDesign* design = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    design = dynamic_cast<GalleryDesign*>(task_->GetTask(kScreenDesign));
    return design != nullptr && design->GetState() == GalleryDesign::kStateBrowse;
  }));
  ASSERT_EQ(design->GetRecipes().size(), 2u);
  ASSERT_EQ(design->GetCursor(), 1);
  ASSERT_EQ(design->GetRecipes()[1].result.GetId(), Database::MakeSpecId("G1400U00200"));

  // Attack 150 +15 in blue with its plus; defense 140 +14 (armour
  // plating); mobility 80 -8 in orange with the minus mark, the sum 72;
  // movement has no bonus.
  struct Row {
    const char* value;
    const char* text;
    const char* sub;
    const char* upDown;
    const char* subText;
    const char* total;
    int arrow;
    const char* subWords;
    LayoutAnime::Color4 colour;
  };
  const LayoutAnime::Color4 blue{0.392f, 0.784f, 1.0f, 1.0f};
  const LayoutAnime::Color4 orange{1.0f, 0.392f, 0.0f, 1.0f};
  const Row rows[] = {
      {"ParamAtk", "AttackParam", "SubAtk", "AtkUpDown", "ParamSubAtk", "１６５", 1, "+１５", blue},
      {"ParamDef", "DefenseParam", "SubDef", "DefUpDown", "ParamSubDef", "１５４", 1, "+１４",
       blue},
      {"ParamMob", "MobParam", "SubMob", "MobUpDown", "ParamSubMob", "７２", 2, "--", orange},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(Text(r.value), r.total);
    EXPECT_EQ(Switch(r.upDown), r.arrow);
    EXPECT_TRUE(Node(r.sub)->IsVisible());
    EXPECT_EQ(Text(r.subText), r.subWords);
    const LayoutAnime::Color4 colour = Node(r.text)->GetColor();
    EXPECT_NEAR(colour.r, r.colour.r, 1e-3f);
    EXPECT_NEAR(colour.g, r.colour.g, 1e-3f);
    EXPECT_NEAR(colour.b, r.colour.b, 1e-3f);
  }
  EXPECT_EQ(Switch("MovUpDown"), 0);
  EXPECT_FALSE(Node("SubMov")->IsVisible());

  // Held down on the lower arrow the wheel keeps turning, one recipe per
  // finished slide: from the second it wraps to the first at once (no
  // slide on a two-recipe wheel's end), then turns down again with its
  // slide.
  ASSERT_TRUE(RunUntil([&] { return design->IsSlideEnded(); }));
  const Spot up = DrawnSpot(GalleryDesign::kLayoutName, "BtnUp");
  const Spot down = DrawnSpot(GalleryDesign::kLayoutName, "BtnDown");
  ASSERT_NE(up.x, Input::kNoPointer) << "the upper arrow is drawn";
  ASSERT_NE(down.x, Input::kNoPointer) << "the lower arrow is drawn";
  ASSERT_GT(down.y, up.y);
  SoundTest::TakePlayedEffects();
  Hover(down);
  display_.Frame(*task_, kFrame, down.x, down.y, Input::kFirstPointer, 0);
  EXPECT_EQ(design->GetCursor(), 0);
  EXPECT_EQ(design->GetStep(), 1);
  EXPECT_EQ(Text("ParamMob"), "８０") << "the Titan's, without a bonus";
  ASSERT_TRUE(testsupport::RunFramesUntil(
      [&] { return design->GetCursor() == 1 && !design->IsSlideEnded(); },
      [&] { display_.Frame(*task_, kFrame, down.x, down.y, 0, 0); }, std::chrono::seconds(30)))
      << "the held arrow turns on";
  std::vector<std::string> sounds = SoundTest::TakePlayedEffects();
  EXPECT_EQ(sounds, (std::vector<std::string>{"sa00140.hqa", "sa00140.hqa"}));
  // Let go: the wheel rests.
  display_.Frame(*task_, kFrame, down.x, down.y, 0, Input::kFirstPointer);
  ASSERT_TRUE(RunUntil([&] { return design->IsSlideEnded(); }));
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(design->GetCursor(), 1);
  EXPECT_EQ(Text("ParamMob"), "７２");

  // A click on the upper arrow turns once, upwards, with its slide.
  Click(up);
  EXPECT_EQ(design->GetCursor(), 0);
  EXPECT_EQ(design->GetStep(), -1);
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00140.hqa"});
}

// The development panel of the Lancer, here leading to the Lancer Heavy:
// the target's attack 150 +15 tinted as a bonus, its mobility 80 -8 = 72
// tinted as a penalty with the minus sign before the amount.
TEST_F(GalleryDetailTest, TheDevelopmentPanelShowsATargetsPenaltyBelowItsBase) {
  const std::string path = folder_->Root() + "/data/resident/MachineSpecList.pkd";
  std::ifstream in(path, std::ios::binary);
  const std::string original((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  in.close();
  struct Restore {
    const std::string& image;
    ~Restore() { folder_->Write("data/resident/MachineSpecList.pkd", image); }
  } restore{original};
  std::string generated;
  ASSERT_TRUE(native::testing::GenerateSampleData(
      folder_->Root(),
      "import os, json; import masterdata; "
      "s = json.load(open(os.path.join(masterdata.HERE, 'master', 'masterdata.json'))); "
      "s['machine_development'].append({'id': 'G1400U00100', 'leads_to': ['G1400U00200']}); "
      "masterdata.write('data/resident/MachineSpecList.pkd', "
      "masterdata.MasterData(s).machine_tables())",
      &generated))
      << generated;
  ASSERT_TRUE(StartGallery()) << "no graphics device";
  ASSERT_NE(AwaitMenu(), nullptr);
  const Database::MachineSpec lancer =
      Database::FindMachineSpec(Database::MakeSpecId("G1400U00100"));
  ASSERT_TRUE(lancer);
  task_->SuspendTask(kScreenMenu, -1);
  task_->AddTask(new GalleryDevelop(lancer), kScreenDevelop, true, kScreenMenu);
  GalleryDevelop* develop = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    develop = dynamic_cast<GalleryDevelop*>(task_->GetTask(kScreenDevelop));
    return develop != nullptr && develop->GetState() == CommonLayout::UnitDevelopBase::kInput;
  }));
  ASSERT_EQ(develop->GetTargetCount(), 1);
  ASSERT_EQ(develop->GetTarget(0)->id, Database::MakeSpecId("G1400U00200"));

  LayoutAnime::LayAniPackage* panel =
      LayoutAnime::GetGlobalManager().FindPackage(CommonLayout::UnitDevelopBase::kPackageName);
  ASSERT_NE(panel, nullptr);
  const char* layout = CommonLayout::UnitDevelopBase::kLayout;
  auto text = [&](const std::string& node) {
    return panel->GetNodeText(layout, node.c_str())->GetShownText();
  };
  auto colour = [&](const std::string& node) {
    return panel->GetNodeBase(layout, node.c_str())->GetColor();
  };
  const LayoutAnime::Color4 plus = panel->GetNodeFillRect(layout, "Col_Plus")->GetColor();
  const LayoutAnime::Color4 minus = panel->GetNodeFillRect(layout, "Col_Minus")->GetColor();
  ASSERT_FALSE(plus.r == minus.r && plus.g == minus.g && plus.b == minus.b);
  struct Row {
    const char* stat;
    const char* total;
    const char* sign;
    const char* amount;
    LayoutAnime::Color4 tint;
  };
  const Row rows[] = {{"Atk", "１６５", "+", "１５", plus}, {"Agi", "７２", "--", "８", minus}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stat);
    const std::string stem = std::string("Dst") + r.stat;
    EXPECT_EQ(text(stem), r.total);
    EXPECT_TRUE(panel->GetNodeBase(layout, (stem + "SubFolder").c_str())->IsVisible());
    const std::string sub = text(stem + "Sub");
    EXPECT_EQ(sub.rfind(r.sign, 0), 0u) << sub;
    EXPECT_NE(sub.find(r.amount), std::string::npos) << sub;
    const LayoutAnime::Color4 shown = colour(stem + "Folder");
    EXPECT_NEAR(shown.r, r.tint.r, 1e-3f);
    EXPECT_NEAR(shown.g, r.tint.g, 1e-3f);
    EXPECT_NEAR(shown.b, r.tint.b, 1e-3f);
  }
}

// The own-character form of the profile viewer: the records' pages in
// the order given, character pages that leave the unit links alone; a
// missing record is said once and closes the viewer.
TEST_F(GalleryDetailTest, OwnCharactersPageThroughTheirRecordsAndAMissingOneClosesTheViewer) {
  ASSERT_TRUE(StartGallery()) << "no graphics device";
  ASSERT_NE(AwaitMenu(), nullptr);
  auto* background = dynamic_cast<GalleryBG*>(task_->GetTask(kScreenBG));
  ASSERT_NE(background, nullptr);
  std::vector<uint8_t*> records;
  for (const char* name : {"Ace", "Blaze"}) {
    Database::BBMyCharacterParam own =
        Database::GetMyCharacterParam(static_cast<int>(records.size()));
    ASSERT_NE(own.Data(), nullptr) << "the campaign block holds own characters";
    own.SetSpecId(Database::MakeSpecId("G1300C00100"));
    own.SetName(name);
    own.SetProfile(name);
    records.push_back(own.Data());
  }
  task_->SuspendTask(kScreenMenu, -1);
  task_->AddTask(new GalleryProfile(records, background->GetInformation()), kScreenProfile, true,
                 kScreenMenu);
  GalleryProfile* profile = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    profile = dynamic_cast<GalleryProfile*>(task_->GetTask(kScreenProfile));
    return profile != nullptr && profile->GetState() == CommonLayout::ProfileMain::kInput;
  }));
  ASSERT_EQ(profile->GetEntryCount(), 2);
  EXPECT_EQ(profile->GetEntryName(0), "Ace");
  EXPECT_EQ(profile->GetEntryName(1), "Blaze");
  EXPECT_EQ(profile->GetEntryText(1), "Blaze");
  EXPECT_EQ(profile->GetKind(), CommonLayout::ProfileMain::kCharacter);
  EXPECT_FALSE(profile->IsDevelopAvailable());
  EXPECT_FALSE(profile->IsDesignAvailable());
  SoundTest::TakePlayedEffects();
  testsupport::RunScreenFrame(*task_, kFrame, Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenProfile) == nullptr; }));
  EXPECT_EQ(SoundTest::TakePlayedEffects(), std::vector<std::string>{"sa00040.hqa"});

  native::testing::LogCapture log;
  records.insert(records.begin() + 1, nullptr);
  task_->AddTask(new GalleryProfile(records, background->GetInformation()), kScreenProfile, true,
                 kScreenMenu);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenProfile) == nullptr; }));
  const std::string said = log.Text();
  const std::string line = "マイキャラが存在しません。\n";
  ASSERT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "said once: " << said;
}

}  // namespace
}  // namespace Gallery
