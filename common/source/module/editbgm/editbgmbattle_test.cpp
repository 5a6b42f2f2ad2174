// The music editor as the scene switch opens it after a new game over the
// generated sample data, drawn on a real display and read back: what the
// battle music screen and the pick list show must reach the screen above
// the editor's own background.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/informationmessage.h"
#include "common/source/module/commonlayout/statusimage.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/briefingconstants.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/charactermusic.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/musictracklabel.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/editbgm/editbgmbattle.h"
#include "common/source/module/editbgm/editbgmscreens.h"
#include "common/source/module/editbgm/editbgmselect.h"
#include "common/source/module/editbgm/editbgmtask.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/newgame.h"
#include "common/source/module/flow/scene.h"
#include "common/source/module/flow/testsupport/menuscreendata.h"
#include "common/source/module/flow/testsupport/pointerspots.h"
#include "common/source/module/flow/testsupport/screenframe.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/input/input.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/system/language/testsupport/residentfonts.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/font/fontcache.h"
#include "engine/platform/window.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/glfunctions.h"
#include "native/testsupport/samplegenerator.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace EditBGM {
namespace {

using TaskTest::kFrame;
// The design screen drawn at half size into the window.
constexpr int kDesignWidth = 1920;
constexpr int kDesignHeight = 1080;
constexpr int kWidth = kDesignWidth / 2;
constexpr int kHeight = kDesignHeight / 2;

class EditBGMNewGameScreenTest : public ::testing::Test, protected testsupport::PointerSpots {
 protected:
  EditBGMNewGameScreenTest()
      : PointerSpots([this](float x, float y, uint32_t pressed, uint32_t released) {
          dav::DrawManager::Update(0.0f);
          testsupport::RunPointerFrame(*task_, kFrame, x, y, pressed, released,
                                       [this] { task_->Draw(); });
          Sound::Update(kFrame);
          dav::DrawManager::DiscardFrame();
        }) {}

  static void SetUpTestSuite() {
    folder_ = new ScriptTest::DataFolder;
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_->Root(),
        "import icons, languages, masterdata, menuimages, scripts; languages.build('.'); "
        "masterdata.build('.'); scripts.build('.'); menuimages.build('.'); icons.build('.')",
        &generated))
        << generated;
    // The language fonts the game installs, so that every character the
    // screens write has its glyph.
    LanguageTest::LinkResidentTestFonts();
    LayoutSample::PutBuiltSamplePackage(*folder_, LayoutSample::kEditBgmPackagePath,
                                        LayoutSample::BuildEditBgmPackage);
    testsupport::WriteCommonLayouts(*folder_);
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }

  void SetUp() override {
    window_ = std::make_unique<dav::Window>(kWidth, kHeight, "music editor");
    if (window_->GetHandle() == nullptr ||
        !dav::DrawManager::Initialize(window_->GetHandle(),
                                      {float(kDesignWidth), float(kDesignHeight)})) {
      dav::DrawManager::Finalize();
      window_.reset();
      GTEST_SKIP() << "no graphics device";
    }
    window_->Show();
    dav::DrawManager::SetWindowSize({float(kWidth), float(kHeight)}, 1);
    Language::SetupFonts(Language::kEnglish);
    testsupport::StartSceneServices();
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(GameState::initPools());
    ASSERT_TRUE(BriefingConstants());
    allocateBriefingBuffers();
    UserBgm::Clear();
    UserBgm::SetMasterData(&Database::GetMusicMasterData());
    UserBgm::Initialize();
    // The top menu's music editor entry, as the scene switch makes it.
    Scene::SetSceneResultCode(Scene::kResultEditBgm);
    RegisterScenes();
    Scene::Factory factory = Scene::GetFactory(Scene::kEditBgm);
    ASSERT_NE(factory, nullptr);
    task_.reset(dynamic_cast<EditBGMTask*>(factory()));
    ASSERT_NE(task_, nullptr);
  }
  void TearDown() override {
    if (window_ == nullptr) return;
    task_.reset();
    resetBriefingBuffers();
    GameState::releasePools();
    UserBgm::SetMasterData(nullptr);
    UserBgm::Clear();
    Database::ReleaseResidentData();
    for (int word : {EditBattleBGM::kWordCursor, EditBattleBGM::kWordSortKeys,
                     EditBattleBGM::kWordSortKeys + 1, EditBattleBGM::kWordSortKeys + 2,
                     EditBGMSelect::kWordTabGame})
      GameFlags::SetWord(word, 0);
    Scene::SetFactory(Scene::kEditBgm, nullptr);
    LayoutAnime::GetGlobalManager().RemoveAllPackages(true);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    testsupport::StopSceneServices();
    Drawing::TextureCache::Finalize();
    Language::ReleaseFonts();
    dav::FontCache::ClearRegistry();
    dav::DrawManager::Finalize();
    window_.reset();
    while (!native::PumpEvents()) {
    }
  }

  // One frame with these buttons newly pressed; `inspect` reads the
  // rendered frame back, which is otherwise dropped unrendered.
  void Frame(uint32_t pressed = 0, const std::function<void()>& inspect = {}) {
    dav::DrawManager::Update(0.0f);
    testsupport::RunScreenFrame(*task_, kFrame, pressed);
    Sound::Update(kFrame);
    Drawing::TextureCache::Update(kFrame);
    if (!inspect) return dav::DrawManager::DiscardFrame();
    dav::DrawManager::Draw();
    dav::gl::Finish();
    inspect();
    dav::DrawManager::EndFrame();
  }
  bool RunUntil(const std::function<bool()>& done) {
    return testsupport::RunFramesUntil(
        done, [&] { Frame(); }, std::chrono::seconds(30));
  }

  // A new game, then the editor from the top menu with its battle music
  // screen open; null when it did not get there.
  // `recruits`: further copies of the last listed character join first.
  EditBattleBGM* OpenAfterNewGame(int recruits = 0) {
    NewGame::InitNewGame scene;
    scene.Start();
    const bool started = testsupport::RunFramesUntil(
        [&] { return scene.GetEndState() != BaseTaskHandler::kRunning; },
        [&] { scene.Update(TaskUpdateParam{}); });
    if (!started || !scene.GetReader()->IsSucceeded()) return nullptr;
    int last = -1;
    for (int i = 0; i < Briefing::BBCharaList::kCount; ++i)
      if (Briefing::BBCharaList::GetCharacter(i) != nullptr) last = i;
    for (int i = 0; i < recruits && last >= 0; ++i) {
      const Military::Character* c = Briefing::BBCharaList::GetCharacter(last);
      if (Briefing::BBCharaList::CreateAddList(Database::FindCharacterSpec(c->getSpecId()), -1,
                                               false) < 0)
        return nullptr;
    }
    task_->Start();
    if (!RunUntil([&] {
          auto* menu = dynamic_cast<EditBGMMenu*>(task_->GetTask(kScreenMenu));
          return menu != nullptr && menu->GetState() == EditBGMMenu::kStateInput;
        }))
      return nullptr;
    Frame(Input::kConfirm);  // "Battle music"
    EditBattleBGM* battle = nullptr;
    const bool open = RunUntil([&] {
      battle = dynamic_cast<EditBattleBGM*>(task_->GetTask(kScreenBattle));
      return battle != nullptr && battle->GetState() == EditBattleBGM::kStateList;
    });
    return open ? battle : nullptr;
  }
  // The words the texts `node` (and `orNode`) of `layout` show in one
  // frame, in drawing order (empty ones left out).
  std::vector<std::string> Words(const char* layout, const char* node,
                                 const char* orNode = nullptr) {
    std::vector<std::string> words;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
      if (t.layout == layout && (t.node == node || (orNode != nullptr && t.node == orNode)) &&
          !t.text.empty())
        words.push_back(t.text);
    });
    Frame();
    LayoutAnime::SetTextDrawObserver(nullptr);
    return words;
  }

  // The texts of `layout` drawn in one frame that show nothing but the
  // background's colour where their glyphs are: words the player cannot
  // see. `drawn` counts the texts with words.
  std::vector<std::string> HiddenTexts(const char* layout, int* drawn) {
    std::vector<LayoutAnime::DrawnText> texts;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
      if (t.layout == layout && !t.text.empty() && t.alpha > 0.5f) texts.push_back(t);
    });
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    Frame(0, [&] {
      dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
      dav::gl::ReadBuffer(GL_BACK);
      dav::gl::ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    });
    LayoutAnime::SetTextDrawObserver(nullptr);
    const auto at = [&](int x, int y) {
      const size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
      return static_cast<uint32_t>(pixels[i]) << 16 | static_cast<uint32_t>(pixels[i + 1]) << 8 |
             pixels[i + 2];
    };
    background_ = at(kWidth - 8, kHeight / 2);
    std::vector<std::string> hidden;
    *drawn = static_cast<int>(texts.size());
    for (const LayoutAnime::DrawnText& t : texts) {
      bool seen = false;
      for (int y = std::max(0, int(t.top / 2)); y < std::min(kHeight, int(t.bottom / 2) + 1); ++y)
        for (int x = std::max(0, int(t.left / 2)); x < std::min(kWidth, int(t.right / 2) + 1); ++x)
          seen = seen || at(x, y) != background_;
      if (!seen)
        hidden.push_back(t.node + " \"" + t.text + "\" at " + std::to_string(int(t.left)) + "," +
                         std::to_string(int(t.top)));
    }
    return hidden;
  }

  static ScriptTest::DataFolder* folder_;
  std::unique_ptr<dav::Window> window_;
  std::unique_ptr<EditBGMTask> task_;
  uint32_t background_ = 0;
};

ScriptTest::DataFolder* EditBGMNewGameScreenTest::folder_ = nullptr;

// From the top menu the editor's background fills the screen; the battle
// music screen's chips, target name and return mark, its slot rows and
// the pick list opened from a slot all show over it.
TEST_F(EditBGMNewGameScreenTest, TheBattleMusicScreenAndThePickListShowOverTheBackground) {
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  ASSERT_FALSE(battle->GetRoster().empty());

  const auto expectShown = [&](const char* layout, int atLeast) {
    SCOPED_TRACE(layout);
    int drawn = 0;
    EXPECT_EQ(HiddenTexts(layout, &drawn), std::vector<std::string>{});
    EXPECT_GE(drawn, atLeast);
  };
  // The chips' names, the target's name and the return mark.
  expectShown(EditBattleBGM::kLayoutName, static_cast<int>(battle->GetRoster().size()) + 2);
  EXPECT_NE(background_, 0u) << "the background is drawn";

  Frame(Input::kConfirm);
  ASSERT_EQ(battle->GetState(), EditBattleBGM::kStateSlots);
  // Six slot numbers and the first character's track in each.
  expectShown(EditBattleBGM::kLayoutName, 2 * EditBattleBGM::kSlots);

  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    auto* select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  }));
  // The heading, the tabs, the tracks and the buttons.
  expectShown("BGMSelection", 8);

  // Each track with its number label, and the current track's.
  const auto labelOf = [](const Database::MyCharaPart& entry) {
    const char* label = Database::GetMusicTrackLabel(entry);
    return std::string(label != nullptr ? label : "?");
  };
  std::vector<std::string> expected;
  // The cursor cell's name runs in the marquee's text, the others'
  // rest in their own.
  const std::vector<std::string> cursorName = Words("BGMSelection", "MstName_T");
  ASSERT_EQ(cursorName.size(), 1u);
  const std::vector<std::string> rest = Words("BGMSelection", "MstName_F");
  EXPECT_EQ(std::count(rest.begin(), rest.end(), cursorName[0]), 0);
  for (const std::string& name : Words("BGMSelection", "MstName_F", "MstName_T"))
    for (int i = 0; i < Database::GetMyCharaPartsCount(); ++i)
      if (Database::GetMyCharaPartsEntry(i).GetName() == name)
        expected.push_back(labelOf(Database::GetMyCharaPartsEntry(i)));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Words("BGMSelection", "MstNum"), expected);
  EXPECT_EQ(Words("BGMSelection", "SrcName"), std::vector<std::string>{battle->GetSlotRow(0).name});
  EXPECT_EQ(Words("BGMSelection", "SrcNum"),
            std::vector<std::string>{labelOf(Database::FindMyCharaPartsEntry(
                static_cast<int16_t>(battle->GetSlotRow(0).number)))});
}

// The chips show the names while the list goes by level, with the level
// beside; the sort tab orders the roster by another key, which the chips
// then show and the game flags keep; the toggle brings the names back.
TEST_F(EditBGMNewGameScreenTest, TheSortTabOrdersTheChipsAndTheyShowTheKeysValue) {
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  constexpr const char* kLayout = EditBattleBGM::kLayoutName;
  const auto character = [&](size_t i) {
    return Briefing::BBCharaList::GetCharacter(battle->GetRoster()[i]);
  };
  const auto sum = [](const Military::Character* c) {
    int64_t total = 0;
    for (int s = 0; s < Military::Character::kStatCount; ++s) total += c->getStat(s);
    return total;
  };
  const size_t count = battle->GetRoster().size();
  ASSERT_GE(count, 2u);
  std::vector<std::string> names, levels;
  for (size_t i = 0; i < count; ++i) {
    names.push_back(character(i)->getName());
    levels.push_back(Language::ToFullWidthNumber(character(i)->level, 2));
  }
  EXPECT_EQ(battle->GetSortKeys()[0], EditBattleBGM::kDefaultSortKey);
  EXPECT_EQ(Words(kLayout, "ChipName_F", "ChipName_T"), names);
  EXPECT_EQ(Words(kLayout, "ChipName_T"), std::vector<std::string>{names[0]})
      << "the cursor chip's name in the marquee's text";
  EXPECT_TRUE(Words(kLayout, "ChipStatus_F", "ChipStatus_T").empty());
  EXPECT_EQ(Words(kLayout, "ChipLV"), levels);
  EXPECT_EQ(Words(EditBattleBGM::kSortLayoutName, "Text_1"), std::vector<std::string>{"Level"});

  Frame(Input::kCallFunction);
  ASSERT_TRUE(RunUntil([&] { return task_->GetTask(kScreenSortTab) != nullptr; }));
  Frame();
  Frame(Input::kDown);
  Frame(Input::kDown);  // the total of the stats
  Frame(Input::kConfirm);
  ASSERT_TRUE(RunUntil([&] {
    return task_->GetTask(kScreenSortTab) == nullptr &&
           battle->GetState() == EditBattleBGM::kStateList;
  }));
  EXPECT_EQ(GameFlags::GetWord(EditBattleBGM::kWordSortKeys), 107062u);
  ASSERT_EQ(battle->GetRoster().size(), count);
  std::vector<std::string> totals, sortedNames;
  for (size_t i = 0; i < count; ++i) {
    totals.push_back(Language::ToFullWidthNumber(sum(character(i)), 5));
    sortedNames.push_back(character(i)->getName());
    if (i > 0) {
      EXPECT_GE(sum(character(i - 1)), sum(character(i))) << "largest total first";
    }
  }
  EXPECT_TRUE(std::is_permutation(names.begin(), names.end(), sortedNames.begin()));
  EXPECT_EQ(Words(kLayout, "ChipStatus_F", "ChipStatus_T"), totals);
  EXPECT_TRUE(Words(kLayout, "ChipName_F", "ChipName_T").empty());
  EXPECT_EQ(Words(EditBattleBGM::kSortLayoutName, "Text_1"),
            std::vector<std::string>{"Total stats"});

  // The toggle turns the header's mark over.
  LayoutAnime::LayAniPackage* mark = task_->GetPackage()->FindSubPackage("switch_mark");
  ASSERT_NE(mark, nullptr);
  EXPECT_FALSE(mark->IsAnimePlaying(nullptr));
  Frame(Input::kSwitch);
  EXPECT_TRUE(battle->IsShowingNames());
  EXPECT_TRUE(mark->IsAnimePlaying(nullptr));
  EXPECT_EQ(Words(kLayout, "ChipName_F", "ChipName_T"), sortedNames);
  EXPECT_TRUE(Words(kLayout, "ChipStatus_F", "ChipStatus_T").empty());
}

// More rows than the window holds: the bar's arrow scrolls the chips and
// the cursor keeps its place in the window.
TEST_F(EditBGMNewGameScreenTest, TheScrollBarScrollsTheChips) {
  EditBattleBGM* battle = OpenAfterNewGame(40);
  ASSERT_NE(battle, nullptr);
  const int rows = (static_cast<int>(battle->GetRoster().size()) + 4) / 5;
  ASSERT_GT(rows, EditBattleBGM::kVisibleRows);
  ASSERT_NE(battle->GetScrollBar(), nullptr);
  const std::vector<Spot> chips = DrawnSpots(EditBattleBGM::kLayoutName, "NormalBtn");
  ASSERT_EQ(chips.size(), 5u * EditBattleBGM::kVisibleRows);
  const Spot down = DrawnSpot(CommonLayout::CommonScrollBar::GetLayoutName(), "DownButton");
  EXPECT_LE(down.right, chips[0].left) << "the bar stands left of the chips";
  const Spot back = DrawnSpot(EditBattleBGM::kLayoutName, "return");
  ASSERT_NE(back.x, Input::kNoPointer) << "the return button takes the pointer";
  for (const Spot& chip : chips)
    EXPECT_TRUE(back.bottom <= chip.top || back.top >= chip.bottom || back.right <= chip.left ||
                back.left >= chip.right)
        << "the return button leaves every chip to the pointer";
  EXPECT_EQ(battle->GetTopRow(), 0);
  Frame(Input::kRight);
  Click(down);
  EXPECT_EQ(battle->GetTopRow(), 1);
  EXPECT_EQ(battle->GetScrollBar()->GetTop(), 1);
  EXPECT_EQ(battle->GetCursor(), 6) << "the cursor stays in the window's first row";
  Frame(Input::kUp);
  EXPECT_EQ(battle->GetCursor(), 1);
  EXPECT_EQ(battle->GetTopRow(), 0);
}

// The panel shows the cursor character's status picture (also as the
// cut-in and its shadow) and its series' small logo as they come in the
// background, and follows the cursor: a character whose picture is
// missing leaves the pictures empty and hidden while its logo shows, and
// the first character's picture comes back with the cursor.
TEST_F(EditBGMNewGameScreenTest, ThePanelShowsTheCursorCharactersPictureAndSeriesLogo) {
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  constexpr const char* kLayout = EditBattleBGM::kLayoutName;
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  const auto shown = [&](const char* node) -> dav::Texture* {
    LayoutAnime::LayoutNodeSprite* s = package->GetNodeSprite(kLayout, node);
    return s != nullptr && s->IsVisible() ? s->ResolveTexture(nullptr) : nullptr;
  };
  const auto pictureOf = [&](size_t i) {
    return Briefing::BBCharaList::GetCharacter(battle->GetRoster()[i])->getPictureId();
  };
  const auto size = [](const dav::Texture* t) {
    return std::make_pair(t->Get()->GetWidth(), t->Get()->GetHeight());
  };
  ASSERT_TRUE(RunUntil([&] { return shown("Image") != nullptr && shown("ImageLogo") != nullptr; }));
  dav::Texture* first = shown("Image");
  // The status picture in all three, the logo of the character's series.
  EXPECT_EQ(size(first), std::make_pair(128, 96));
  EXPECT_EQ(shown("ImageCS"), first);
  EXPECT_EQ(shown("ImageCS_Shadow"), first);
  EXPECT_EQ(size(shown("ImageLogo")), std::make_pair(64, 24));

  // The next character of another picture, its picture taken away.
  size_t other = 1;
  while (other < battle->GetRoster().size() && pictureOf(other) == pictureOf(0)) ++other;
  ASSERT_LT(other, battle->GetRoster().size()) << "a character of another picture";
  const std::filesystem::path picture = std::filesystem::path(folder_->Root()) /
                                        CommonLayout::GetStatusImagePath(1, pictureOf(other));
  const std::filesystem::path aside = picture.string() + ".aside";
  std::filesystem::rename(picture, aside);
  struct Restore {
    std::filesystem::path from, to;
    ~Restore() { std::filesystem::rename(from, to); }
  } restore{aside, picture};
  for (size_t i = 0; i < other; ++i) Frame(Input::kRight);
  ASSERT_EQ(battle->GetCursor(), static_cast<int>(other));
  // The panel stays on the character it showed for the change's first
  // frames.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(shown("Image"), first) << i;
    Frame();
  }
  // Its logo comes; its picture never does, and the first one is gone.
  ASSERT_TRUE(RunUntil([&] { return shown("ImageLogo") != nullptr && shown("Image") != first; }));
  for (int i = 0; i < 30; ++i) Frame();
  for (const char* node : {"Image", "ImageCS", "ImageCS_Shadow"}) {
    SCOPED_TRACE(node);
    EXPECT_EQ(shown(node), nullptr);
    EXPECT_EQ(package->GetNodeSprite(kLayout, node)->ResolveTexture(nullptr), nullptr);
  }
  EXPECT_NE(shown("ImageLogo"), nullptr);

  for (size_t i = 0; i < other; ++i) Frame(Input::kLeft);
  ASSERT_TRUE(RunUntil([&] { return shown("Image") == first; }));
  EXPECT_EQ(shown("ImageCS"), first);
}

// Each chip shows its character's icon from the resident icon cache, and
// marks the characters who serve in a fielded unit's crew.
TEST_F(EditBGMNewGameScreenTest, TheChipsShowTheCharactersIconsAndMarkTheCrewOfFieldedUnits) {
  ASSERT_TRUE(Drawing::TextureCache::Initialize());
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  constexpr const char* kLayout = EditBattleBGM::kLayoutName;
  const size_t listed = std::min(battle->GetRoster().size(),
                                 size_t{EditBattleBGM::kColumns * EditBattleBGM::kVisibleRows});
  int crew = 0;
  for (size_t i = 0; i < listed; ++i)
    crew += Briefing::BBCharaList::GetCharacter(battle->GetRoster()[i])->getMember() != nullptr;
  ASSERT_GT(crew, 0) << "the new game fields some of its characters";
  EXPECT_EQ(Words(kLayout, "CrewSign").size(), static_cast<size_t>(crew));

  // The icons come once the cache has made them: read back where each
  // listed chip's level stands.
  for (int i = 0; i < 30; ++i) Frame();
  std::vector<LayoutAnime::DrawnText> levels;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    // The chips past the roster show the placeholder as their level.
    if (t.layout == kLayout && t.node == "ChipLV" && !t.text.empty() && t.text != "--")
      levels.push_back(t);
  });
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  Frame(0, [&] {
    dav::gl::BindFramebufferEXT(GL_FRAMEBUFFER, 0);
    dav::gl::ReadBuffer(GL_BACK);
    dav::gl::ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  });
  LayoutAnime::SetTextDrawObserver(nullptr);
  ASSERT_EQ(levels.size(), listed);
  const auto at = [&](float x, float y) {
    const int px = std::clamp(static_cast<int>(x / 2), 0, kWidth - 1);
    const int py = std::clamp(static_cast<int>(y / 2), 0, kHeight - 1);
    const size_t i = (static_cast<size_t>(kHeight - 1 - py) * kWidth + px) * 4;
    return static_cast<uint32_t>(pixels[i]) << 16 | static_cast<uint32_t>(pixels[i + 1]) << 8 |
           pixels[i + 2];
  };
  // The icon's square stands left of the level's words, over the chip's
  // plain background; the editor's background shows at the screen's
  // right edge.
  const uint32_t background = at(kDesignWidth - 16.0f, kDesignHeight / 2.0f);
  for (const LayoutAnime::DrawnText& level : levels) {
    SCOPED_TRACE(std::to_string(int(level.left)) + "," + std::to_string(int(level.top)));
    int coloured = 0;
    for (float dy = -4.0f; dy <= 16.0f; dy += 4.0f)
      for (float dx = -128.0f; dx <= -104.0f; dx += 4.0f)
        coloured += at(level.left + dx, level.top + dy) != background;
    EXPECT_GT(coloured, 6) << "the icon is drawn";
  }
}

// Each chip's texts draw after every chip's text base and through their
// own chip's stencil reference (its place in the window), so a name
// sliding in the marquee stays inside its box; so do the target's name and
// the pick list's names. The icon's frame and folder draw at full colour;
// a chip past the roster shows the placeholder level and no words. The
// list fades in and out over 0.2 s, and the screen ends once it is out.
TEST_F(EditBGMNewGameScreenTest, ChipTextsAreClippedByTheirOwnBasesAndTheListFades) {
  EditBattleBGM* battle = OpenAfterNewGame(1);
  ASSERT_NE(battle, nullptr);
  constexpr const char* kLayout = EditBattleBGM::kLayoutName;
  constexpr int kColumns = EditBattleBGM::kColumns;
  const int listed = static_cast<int>(
      std::min(battle->GetRoster().size(), size_t{kColumns * EditBattleBGM::kVisibleRows}));
  ASSERT_NE(listed % kColumns, 0) << "the sample roster leaves empty chips in its last row";
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  struct Drawn {
    std::string node, text;
    int32_t priority;
    uint32_t reference;
    bool stencil;
  };
  std::vector<Drawn> drawn;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    if (t.layout != kLayout) return;
    const LayoutAnime::LayoutNodeBase* node = package->GetNodeBase(kLayout, t.node.c_str());
    drawn.push_back({t.node, t.text, node->GetPriority(), node->GetStencilRef(), t.stencil});
  });
  Frame();
  LayoutAnime::SetTextDrawObserver(nullptr);
  std::vector<int32_t> chips;
  int placeholders = 0;
  for (const Drawn& d : drawn) {
    SCOPED_TRACE(d.node + " \"" + d.text + "\"");
    if (d.node == "ChipLV") placeholders += d.text == "--";
    if (d.node == "TargetName") {
      EXPECT_TRUE(d.stencil);
      EXPECT_GT(d.reference, uint32_t{kColumns * EditBattleBGM::kVisibleRows});
    }
    if (d.node.rfind("ChipName_", 0) != 0 && d.node.rfind("ChipStatus_", 0) != 0) continue;
    EXPECT_TRUE(d.stencil);
    EXPECT_EQ(d.reference, static_cast<uint32_t>(d.priority));
    if (!d.text.empty()) chips.push_back(d.priority);
  }
  std::sort(chips.begin(), chips.end());
  std::vector<int32_t> expected(static_cast<size_t>(listed));
  for (int i = 0; i < listed; ++i) expected[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(chips, expected) << "one worded text per listed chip, numbered by its place";
  EXPECT_EQ(placeholders, kColumns - listed % kColumns);
  for (const char* base : {"StencilBase_T", "StencilBase_F", "TargetBase"}) {
    const LayoutAnime::LayoutNodeBase* node = package->GetNodeBase(kLayout, base);
    ASSERT_NE(node, nullptr) << base;
    EXPECT_EQ(node->GetStencilFunc(), LayoutAnimakerPb::STENCIL_ALWAYS) << base;
    EXPECT_NE(node->GetStencilRef(), 0u) << base;
  }
  EXPECT_EQ(package->GetNodeBase(kLayout, "TargetBase")->GetStencilRef(),
            package->GetNodeBase(kLayout, "TargetName")->GetStencilRef());
  for (const char* node : {"ChipLFrame", "DarkFol"}) {
    const LayoutAnime::Color4 color = package->GetNodeBase(kLayout, node)->GetColor();
    EXPECT_EQ(color.r + color.g + color.b + color.a, 4.0f) << node;
  }
  const auto listAlpha = [&] { return package->GetNodeBase(kLayout, "List_Base")->GetColor().a; };
  EXPECT_EQ(listAlpha(), 1.0f) << "faded in";

  // Out: the list fades over 12 frames of 1/60 s, then the screen ends.
  Frame(Input::kCancel);
  ASSERT_EQ(battle->GetState(), EditBattleBGM::kStateLeaving);
  Frame();  // the fade's start
  Frame();
  EXPECT_GT(listAlpha(), 0.0f);
  EXPECT_LT(listAlpha(), 1.0f);
  for (int i = 0; i < 20 && task_->GetTask(kScreenBattle) != nullptr; ++i) Frame();
  EXPECT_EQ(task_->GetTask(kScreenBattle), nullptr);
}

// Each chip's texts (the crew mark, the name or value, the level's sign
// and figure) stand inside that chip, the cursor chip's as well, and show
// the level of the chip's character; the target's name overlaps no other
// text.
TEST_F(EditBGMNewGameScreenTest, EachChipShowsItsTextsInsideItAndTheTargetNameStandsClear) {
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  constexpr const char* kLayout = EditBattleBGM::kLayoutName;
  const int listed = static_cast<int>(battle->GetRoster().size());
  ASSERT_GE(listed, 2);
  // Each character a level of its own, so that a chip showing its
  // neighbour's is seen.
  for (int i = 0; i < listed; ++i)
    Briefing::BBCharaList::GetCharacter(battle->GetRoster()[static_cast<size_t>(i)])->level =
        static_cast<int16_t>(11 + i);
  std::vector<LayoutAnime::DrawnButton> chips;
  std::vector<LayoutAnime::DrawnText> texts;
  LayoutAnime::SetButtonDrawObserver([&](const LayoutAnime::DrawnButton& b) {
    if (b.layout == kLayout && b.node == "NormalBtn") chips.push_back(b);
  });
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    if (t.layout == kLayout && !t.text.empty()) texts.push_back(t);
  });
  Frame();
  LayoutAnime::SetButtonDrawObserver(nullptr);
  LayoutAnime::SetTextDrawObserver(nullptr);
  ASSERT_GE(static_cast<int>(chips.size()), listed);
  const auto inside = [](const LayoutAnime::DrawnText& t, const LayoutAnime::DrawnButton& b) {
    return t.left >= b.left && t.right <= b.right && t.bottom > b.top && t.top < b.bottom;
  };
  const LayoutAnime::DrawnText* target = nullptr;
  for (const LayoutAnime::DrawnText& t : texts)
    if (t.node == "TargetName") target = &t;
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->text, battle->Current()->getName());
  for (int i = 0; i < listed; ++i) {
    const Military::Character* c =
        Briefing::BBCharaList::GetCharacter(battle->GetRoster()[static_cast<size_t>(i)]);
    const LayoutAnime::DrawnButton& chip = chips[static_cast<size_t>(i)];
    SCOPED_TRACE("chip " + std::to_string(i) + " " + c->getName());
    std::vector<std::string> shown;
    for (const LayoutAnime::DrawnText& t : texts)
      if (t.node != "TargetName" && t.right > chip.left && t.left < chip.right &&
          t.bottom > chip.top && t.top < chip.bottom) {
        EXPECT_TRUE(inside(t, chip)) << t.node << " \"" << t.text << "\" reaches past its chip";
        shown.push_back(t.node == "ChipLV" ? "level " + t.text : t.text);
      }
    std::string words;
    for (const std::string& w : shown) words += " \"" + w + "\"";
    for (const std::string& word : {std::string(c->getName()), std::string("Lv"),
                                    "level " + Language::ToFullWidthNumber(c->level, 2)})
      EXPECT_EQ(std::count(shown.begin(), shown.end(), word), 1)
          << "\"" << word << "\" once; the chip shows" << words;
  }
  for (const LayoutAnime::DrawnText& t : texts) {
    if (&t != target) {
      EXPECT_TRUE(t.right <= target->left || t.left >= target->right || t.bottom <= target->top ||
                  t.top >= target->bottom)
          << t.node << " \"" << t.text << "\" overlaps the target's name";
    }
  }
}

// The pick list stands where the chips and their sort header do: they are
// hidden while it is open and come back when it closes.
TEST_F(EditBGMNewGameScreenTest, ThePickListHidesTheChipsAndTheSortHeaderUntilItCloses) {
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  const std::string name = battle->Current()->getName();
  const auto chipsAndHeader = [&] {
    int drawn = 0;
    LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
      const bool chip = t.layout == EditBattleBGM::kLayoutName &&
                        (t.node == "ChipName_T" || t.node == "ChipName_F" || t.node == "ChipLV");
      if (!t.text.empty() && (chip || t.layout == "sort_tab")) ++drawn;
    });
    Frame();
    LayoutAnime::SetTextDrawObserver(nullptr);
    return drawn;
  };
  const int shown = chipsAndHeader();
  EXPECT_GT(shown, 0);
  Frame(Input::kConfirm);
  ASSERT_EQ(battle->GetState(), EditBattleBGM::kStateSlots);
  Frame(Input::kConfirm);
  ASSERT_EQ(battle->GetState(), EditBattleBGM::kStatePicking);
  ASSERT_TRUE(RunUntil([&] {
    auto* select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  }));
  EXPECT_EQ(chipsAndHeader(), 0);
  Frame(Input::kCancel);
  ASSERT_TRUE(RunUntil([&] { return battle->GetState() == EditBattleBGM::kStateSlots; }));
  EXPECT_EQ(chipsAndHeader(), shown);
}

// The pick list's cells draw their names after their own mask, each
// cell's through its own stencil reference (its place in the window) and
// above the list's cells by its index (from 10); the current and default
// names are clipped by their boxes as well.
TEST_F(EditBGMNewGameScreenTest, ThePickListsNamesAreClippedByTheirCellsMasks) {
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  Frame(Input::kConfirm);
  Frame(Input::kConfirm);
  EditBGMSelect* select = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  }));
  constexpr const char* kLayout = EditBGMSelect::kLayoutName;
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  std::vector<std::pair<int32_t, uint32_t>> cells;
  std::vector<std::string> clipped;
  LayoutAnime::SetTextDrawObserver([&](const LayoutAnime::DrawnText& t) {
    if (t.layout != kLayout || t.text.empty()) return;
    if (t.stencil) clipped.push_back(t.node);
    if (t.node != "MstName_F" && t.node != "MstName_T") return;
    const LayoutAnime::LayoutNodeBase* node = package->GetNodeBase(kLayout, t.node.c_str());
    const LayoutAnime::LayoutNodeBase* mask = package->GetNodeBase(kLayout, "MstMask");
    EXPECT_EQ(mask->GetStencilRef(), node->GetStencilRef()) << t.node;
    EXPECT_EQ(mask->GetPriority(), node->GetPriority()) << t.node;
    cells.emplace_back(node->GetPriority(), node->GetStencilRef());
  });
  Frame();
  LayoutAnime::SetTextDrawObserver(nullptr);
  ASSERT_GT(cells.size(), 1u);
  std::sort(cells.begin(), cells.end());
  for (size_t i = 0; i < cells.size(); ++i) {
    // The window shows the list's top: cell i holds item i.
    EXPECT_EQ(cells[i].first, static_cast<int32_t>(i) + 10);
    EXPECT_EQ(cells[i].second, i + 1);
  }
  for (const char* node : {"SrcName", "DefName", "MstName_T"})
    EXPECT_NE(std::find(clipped.begin(), clipped.end(), node), clipped.end()) << node;
}

// The pick list shows the series logo of the slot's current track and of
// its default track, each only when the track names a series.
TEST_F(EditBGMNewGameScreenTest, ThePickListShowsTheCurrentAndDefaultTracksSeriesLogos) {
  EditBattleBGM* battle = OpenAfterNewGame();
  ASSERT_NE(battle, nullptr);
  Frame(Input::kConfirm);
  ASSERT_EQ(battle->GetState(), EditBattleBGM::kStateSlots);
  Frame(Input::kConfirm);
  EditBGMSelect* select = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    select = dynamic_cast<EditBGMSelect*>(task_->GetTask(kScreenSelect));
    return select != nullptr && select->GetState() == EditBGMSelect::kStateBrowse;
  }));
  LayoutAnime::LayAniPackage* package = task_->GetPackage();
  const struct {
    const char* node;
    int32_t track;
  } logos[] = {{"SrcLogo", battle->GetSlotRow(0).number}, {"DefLogo", select->GetDefaultTrack()}};
  for (const auto& c : logos) {
    SCOPED_TRACE(c.node);
    const Database::MyCharaPart entry =
        Database::FindMyCharaPartsEntry(static_cast<int16_t>(c.track));
    ASSERT_TRUE(entry) << "the track " << c.track;
    const bool named = entry.Data()[4] != 0 || entry.Data()[6] != 0;
    LayoutAnime::LayoutNodeSprite* logo =
        package->GetNodeSprite(EditBGMSelect::kLayoutName, c.node);
    ASSERT_NE(logo, nullptr);
    if (!named) {
      for (int i = 0; i < 30; ++i) Frame();
      EXPECT_FALSE(logo->IsVisible());
      continue;
    }
    ASSERT_TRUE(RunUntil([&] { return logo->IsVisible() && logo->ResolveTexture(nullptr); }));
    const dav::Texture* texture = logo->ResolveTexture(nullptr);
    EXPECT_EQ(texture->Get()->GetWidth(), 64);
    EXPECT_EQ(texture->Get()->GetHeight(), 24);
  }
}

}  // namespace
}  // namespace EditBGM
