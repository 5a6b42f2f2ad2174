#include "common/source/module/commonlayout/profilemain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/battle/voicetable.h"
#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/profileseries.h"
#include "common/source/module/commonlayout/profileview.h"
#include "common/source/module/commonlayout/statusbase.h"
#include "common/source/module/commonlayout/testsupport/scrollbarclick.h"
#include "common/source/module/database/mycharacterparam.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/random/sharedrandom.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/task/basetaskhandler.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/samplegenerator.h"
#include "native/testsupport/sourcedir.h"
#include "tools/layoutsample/samplelayouts.h"

namespace CommonLayout {
namespace {

using Database::MakeSpecId;
using Database::SpecId;

// The sample master data and language tables in a real data folder, the
// sample profile package in the layout manager and the sound effects the
// panel plays.
class ProfileMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string generated;
    ASSERT_TRUE(native::testing::GenerateSampleData(
        folder_.Root(), "import languages, masterdata; languages.build('.'); masterdata.build('.')",
        &generated))
        << generated;
    ASSERT_TRUE(native::testing::CopyBuiltSampleData(folder_.Root(), "sound"))
        << "the build writes the sample data (target sampledata)";
    for (const char* name : {"MachineSpecList", "SpecProfileList", "MiscData", "messagestring"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(Database::loadResidentData());
    std::vector<std::pair<std::string, std::string>> sounds;
    for (const char* name : {"sa00010.hqa", "sa00040.hqa", "sa00070.hqa", "sa00080.hqa"})
      sounds.emplace_back(name, std::string("HQA-") + name);
    folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd(sounds));
    Sound::LoadSystemBank();
    LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
    manager.ResetTextureCache();
    folder_.Write("data/layout/external/scrollBar.zip",
                  LayoutSample::BuildExternalPackage(LayoutSample::kScrollBarLayoutName));
    profile_ = LayoutSample::BuildProfilePackage();
    manager.AddLayout(reinterpret_cast<const uint8_t*>(profile_.data()), profile_.size(),
                      "Profile");
    // The embedded scroll bar is read on the file thread.
    for (int i = 0; i < 100000 && !manager.IsPackageReady("Profile"); ++i) {
      manager.UpdateNoInput(0.0f);
      std::this_thread::yield();
    }
    package_ = manager.FindPackage("Profile");
    ASSERT_NE(package_, nullptr);
    ASSERT_TRUE(package_->IsReady());
    Input::ClearMouseState(mouse_);
  }
  void TearDown() override {
    Btl::ResetBattleTables();
    ProfileMain::SetVoiceLineSource(nullptr);
    ProfileMain::SetVoicePlay(nullptr);
    Database::SetMyCharacterSection(nullptr);
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    Sound::Finalize();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
  }
  // One frame; `repeat` adds auto-repeat pulses to the newly pressed.
  bool Frame(ProfileMain& panel, uint32_t triggered = 0, uint32_t repeat = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = triggered;
    buttons.held = triggered | repeat;
    buttons.repeat = triggered | repeat;
    TaskUpdateParam param;
    param.buttons = &buttons;
    param.mouse = &mouse_;
    param.deltaTime = 0.05f;
    LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
    const bool running = panel.Update(&param);
    mouse_.triggered = 0;
    return running;
  }
  void Open(ProfileMain& panel) {
    // The battle voice table is read on the file thread first.
    for (int i = 0; i < 5000 && (panel.GetState() == ProfileMain::kStart ||
                                 panel.GetState() == ProfileMain::kVoiceWait);
         ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frame(panel);
    }
    for (int i = 0; i < 200 && panel.GetState() != ProfileMain::kInput; ++i) Frame(panel);
    ASSERT_EQ(panel.GetState(), ProfileMain::kInput);
  }
  bool Visible(const char* node) const {
    return package_->GetNodeBase(ProfileMain::kLayout, node)->IsVisible();
  }
  bool LayoutVisible() const { return package_->FindLayout(ProfileMain::kLayout)->IsVisible(); }
  static std::vector<Database::SpecProfile> Profiles(std::vector<const char*> ids) {
    std::vector<Database::SpecProfile> out;
    for (const char* id : ids) out.push_back(Database::FindSpecProfile(Database::ParseSpecId(id)));
    return out;
  }

  ScriptTest::DataFolder folder_;
  std::string profile_;
  LayoutAnime::LayAniPackage* package_ = nullptr;
  Input::MouseState mouse_{};
};

TEST_F(ProfileMainTest, AMissingRecordEndsThePanelAtItsFirstUpdateWithItsMessage) {
  struct Case {
    const char* what;
    std::function<ProfileMain*()> make;
    const char* message;
  };
  const Case cases[] = {
      {"own character",
       [] { return new ProfileMain(400, static_cast<uint8_t*>(nullptr), nullptr); },
       "マイキャラが存在しません。\n"},
      {"SpecId", [] { return new ProfileMain(400, MakeSpecId("G1300U09900"), nullptr); },
       "プロフィールが存在しません。:G1300U09900\n"},
      {"profile list",
       [] {
         return new ProfileMain(400, Profiles({"G1300U00100", "G1300U09900"}), nullptr);
       },
       "プロフィールが存在しません。\n"},
  };
  package_->SetVisible(false, nullptr);
  for (const Case& c : cases) {
    native::testing::LogCapture logged;
    std::unique_ptr<ProfileMain> panel(c.make());
    EXPECT_NE(logged.Text().find(c.message), std::string::npos) << c.what << logged.Text();
    EXPECT_FALSE(Frame(*panel)) << c.what;
    EXPECT_FALSE(LayoutVisible()) << c.what << ": no layout touched";
  }
}

TEST_F(ProfileMainTest, EntriesGiveTheirNamesIdsVoicesAndTextsAndNothingOutsideTheList) {
  ProfileMain panel(400, Profiles({"G1300U00100", "G1300W00100", "G1300C00100"}), nullptr);
  ASSERT_EQ(panel.GetEntryCount(), 3);
  EXPECT_EQ(panel.GetEntrySpecId(1), MakeSpecId("G1300W00100"));
  EXPECT_EQ(panel.GetEntryText(0), "The first frame of the frontier corps.");
  EXPECT_EQ(panel.GetEntryName(2), "Ren Ashford");
  EXPECT_EQ(panel.GetEntryVoiceId(2), MakeSpecId("G1300C00100"));
  EXPECT_TRUE(panel.GetEntryVoiceId(0).IsNone()) << "a unit has no character spec";
  for (int32_t i : {-1, 3}) {
    EXPECT_EQ(panel.GetEntryName(i), "") << i;
    EXPECT_TRUE(panel.GetEntrySpecId(i).IsNone()) << i;
    EXPECT_TRUE(panel.GetEntryVoiceId(i).IsNone()) << i;
    EXPECT_EQ(panel.GetEntryText(i), "") << i;
  }

  // An own character reads its record; an unterminated name stops at its
  // field's end.
  std::vector<uint8_t> block(Database::kMyCharacterCount * Database::BBMyCharacterParam::kSize);
  Database::SetMyCharacterSection(block.data());
  Database::BBMyCharacterParam own = Database::GetMyCharacterParam(3);
  own.SetSpecId(MakeSpecId("G9000C00100"));
  own.SetProfile("line one\nline two");
  std::memset(own.Data() + Database::BBMyCharacterParam::kNameOffset, 'A',
              Database::BBMyCharacterParam::kNameBytes);
  // The picture id comes first; the voice is the second id after it.
  const SpecId picture = MakeSpecId("G1300C00100");
  const SpecId voice = MakeSpecId("G1300C00200");
  for (int k = 0; k < 4; ++k) {
    own.Data()[8 + k] = static_cast<uint8_t>(picture.series >> (8 * k));
    own.Data()[12 + k] = static_cast<uint8_t>(picture.second >> (8 * k));
    own.Data()[16 + k] = static_cast<uint8_t>(voice.series >> (8 * k));
    own.Data()[20 + k] = static_cast<uint8_t>(voice.second >> (8 * k));
  }
  ProfileMain mine(400, own.Data(), nullptr);
  EXPECT_TRUE(mine.IsSingleEntry());
  EXPECT_EQ(mine.GetEntrySpecId(0), MakeSpecId("G9000C00100"));
  EXPECT_EQ(mine.GetEntryVoiceId(0), voice);
  EXPECT_EQ(mine.GetEntryText(0), "line one\nline two");
  EXPECT_EQ(mine.GetEntryName(0), std::string(Database::BBMyCharacterParam::kNameBytes, 'A'));
}

TEST_F(ProfileMainTest, PicturesComeFromTheKindsFolders) {
  struct Case {
    uint32_t kind;
    const char* id;
    const char* path;
  };
  const Case cases[] = {
      {ProfileMain::kUnit, "G1030U00400", "data/images/unit_status/G1030U00400_status.txd"},
      {ProfileMain::kWarship, "G1300W00100", "data/images/ws_lvup/G1300W00100_lvup.txd"},
      {ProfileMain::kCharacter, "G1300C00101", "data/images/chara_status/G1300C00101_status.txd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProfileMain::PictureDictionaryPath(c.kind, Database::ParseSpecId(c.id)), c.path);
}

TEST_F(ProfileMainTest, UnitPagesWrapOnAFreshPressOnlyAndCancelClosesThePanel) {
  ProfileMain panel(400, Profiles({"G1300U00100", "G1300U01000", "G1300W00100"}), nullptr);
  Open(panel);
  EXPECT_EQ(panel.GetKind(), ProfileMain::kUnit);
  EXPECT_TRUE(Visible("FolL1R1"));
  EXPECT_TRUE(Visible("FolVoiceDevelop")) << "a paged unit list offers its develop screen";
  EXPECT_EQ(panel.GetPictureName(), "G1300U00100_status");
  EXPECT_EQ(panel.GetLineCount(), 1);

  struct Step {
    uint32_t triggered, repeat;
    int32_t entry;
  };
  const Step steps[] = {{Input::kLeft1, 0, 2},
                        {0, Input::kRight1, 2},
                        {Input::kRight1, 0, 0},
                        {0, Input::kRight1, 1},
                        {Input::kLeft1 | Input::kRight1, 0, 1}};
  for (const Step& s : steps) {
    Frame(panel, s.triggered, s.repeat);
    Open(panel);
    EXPECT_EQ(panel.GetCurrentEntry(), s.entry) << s.triggered << "/" << s.repeat;
  }
  EXPECT_EQ(panel.GetPictureName(), "G1300U01000_status");

  Frame(panel, Input::kCancel);
  EXPECT_EQ(panel.GetState(), ProfileMain::kClosing);
  bool running = true;
  for (int i = 0; i < 100 && running; ++i) running = Frame(panel);
  EXPECT_FALSE(running);
}

TEST_F(ProfileMainTest, ASingleEntryNeverPagesAndHidesTheUnitLinks) {
  ProfileMain panel(400, MakeSpecId("G1300U00100"), nullptr);
  Open(panel);
  EXPECT_FALSE(Visible("FolL1R1"));
  EXPECT_FALSE(Visible("FolVoiceDevelop"));
  EXPECT_FALSE(Visible("FolDiffDesign"));
  Frame(panel, Input::kRight1);
  EXPECT_EQ(panel.GetState(), ProfileMain::kInput);
  native::testing::LogCapture logged;
  Frame(panel, Input::kShowDetail | Input::kConfirm);
  EXPECT_EQ(panel.GetState(), ProfileMain::kInput) << "develop and design are ignored";
}

TEST_F(ProfileMainTest, TheGalleryButtonOpensThePictureViewerAndComesBack) {
  ProfileMain panel(400, Profiles({"G1300W00100"}), nullptr);
  Open(panel);
  Frame(panel, Input::kStart);
  EXPECT_EQ(panel.GetState(), ProfileMain::kSubStep);
  for (int i = 0; i < 100 && panel.GetPictureViewer() == nullptr; ++i) Frame(panel);
  ASSERT_NE(panel.GetPictureViewer(), nullptr);
  EXPECT_FALSE(LayoutVisible());
  for (int i = 0; i < 100 && panel.GetPictureViewer()->GetState() != 10; ++i) Frame(panel);
  Frame(panel, Input::kCancel);
  Open(panel);
  EXPECT_EQ(panel.GetPictureViewer(), nullptr);
  EXPECT_TRUE(LayoutVisible());
}

TEST_F(ProfileMainTest, CharacterPicturesAlternateAndVoicesFollowTheSharedGenerator) {
  const std::vector<std::string> lines = {"G1300C00100_A001", "G1300C00100_A002",
                                          "G1300C00100_A003"};
  Database::PackedSpecId ren;
  ASSERT_TRUE(ren.Parse("G1300C00100"));
  ProfileMain::SetVoiceLineSource(
      [&](uint32_t packed) { return packed == ren.value ? lines : std::vector<std::string>{}; });
  std::vector<std::string> played;
  ProfileMain::SetVoicePlay([&](const std::string& path) { played.push_back(path); });

  ProfileMain panel(400, Profiles({"G1300C00100", "G1300C00300"}), nullptr);
  Open(panel);
  EXPECT_EQ(panel.GetKind(), ProfileMain::kCharacter);
  ASSERT_EQ(panel.GetEntry(0).pictures.size(), 2u) << "the awakened variant shares the profile";
  EXPECT_EQ(panel.GetEntry(1).pictures.size(), 1u);
  EXPECT_TRUE(panel.AreOtherPicturesAvailable());
  EXPECT_TRUE(panel.IsVoiceAvailable());
  EXPECT_TRUE(Visible("CtrlDiffDesign"));

  for (const char* picture : {"G1300C00101_status", "G1300C00100_status"}) {
    Frame(panel, Input::kConfirm);
    Open(panel);
    EXPECT_EQ(panel.GetPictureName(), picture);
  }

  MersenneTwister::Seed(GetSharedRandom(), 20261213u);
  MersenneTwister expected(20261213u);
  for (int draw = 0; draw < 6; ++draw) {
    Frame(panel, Input::kShowDetail);
    const int index = MersenneTwister::NextInt(expected, 0, 2);
    ASSERT_EQ(played.size(), static_cast<size_t>(draw + 1));
    EXPECT_EQ(played.back(), "data/sound/voice/BTL/G1300C00100/" + lines[index] + ".hqa");
  }

  // The captain has one picture and no lines: both buttons refuse.
  Frame(panel, Input::kRight1);
  Open(panel);
  EXPECT_FALSE(panel.IsVoiceAvailable());
  EXPECT_FALSE(panel.AreOtherPicturesAvailable());
  EXPECT_FALSE(Visible("CtrlVoiceDevelop"));
  EXPECT_FALSE(Visible("CtrlDiffDesign"));
  Frame(panel, Input::kShowDetail | Input::kConfirm);
  EXPECT_EQ(played.size(), 6u);
  EXPECT_EQ(panel.GetState(), ProfileMain::kInput);
  EXPECT_EQ(panel.PlayRandomVoice(), "");

  // The voice folder is the voice id's packed form written out again,
  // whatever series letter the id carries.
  std::vector<uint8_t> block(Database::kMyCharacterCount * Database::BBMyCharacterParam::kSize);
  Database::SetMyCharacterSection(block.data());
  Database::BBMyCharacterParam own = Database::GetMyCharacterParam(0);
  own.SetSpecId(MakeSpecId("G9000C00100"));
  const SpecId voice = MakeSpecId("D1300C00200");
  for (int k = 0; k < 4; ++k) {
    own.Data()[16 + k] = static_cast<uint8_t>(voice.series >> (8 * k));
    own.Data()[20 + k] = static_cast<uint8_t>(voice.second >> (8 * k));
  }
  Database::PackedSpecId packed;
  ASSERT_TRUE(packed.Parse("G1300C00200"));
  ProfileMain::SetVoiceLineSource([&](uint32_t value) {
    return value == packed.value ? std::vector<std::string>{"X_A001"} : std::vector<std::string>{};
  });
  ProfileMain mine(400, own.Data(), nullptr);
  Open(mine);
  ASSERT_TRUE(mine.IsVoiceAvailable());
  EXPECT_EQ(mine.PlayRandomVoice(), "data/sound/voice/BTL/G1300C00200/X_A001.hqa");
  EXPECT_EQ(played.back(), "data/sound/voice/BTL/G1300C00200/X_A001.hqa");
}

TEST_F(ProfileMainTest, ALongOwnProfileScrollsToItsLastPageOnly) {
  std::vector<uint8_t> block(Database::kMyCharacterCount * Database::BBMyCharacterParam::kSize);
  Database::SetMyCharacterSection(block.data());
  struct Case {
    int lines;
    int32_t lastLine;
  };
  for (const Case c : {Case{30, 5}, Case{24, 0}, Case{1, 0}}) {
    Database::BBMyCharacterParam own = Database::GetMyCharacterParam(0);
    own.SetSpecId(MakeSpecId("G9000C00100"));
    std::string text = "1";
    for (int i = 2; i <= c.lines; ++i) text += "\n" + std::to_string(i);
    own.SetProfile(text.c_str());
    ProfileMain panel(400, own.Data(), nullptr);
    Open(panel);
    EXPECT_EQ(panel.GetLineCount(), c.lines);
    EXPECT_TRUE(panel.GetEntry(0).pictures.empty()) << "no roster character, no picture";
    for (int i = 0; i < 10; ++i) Frame(panel, 0, Input::kDown);
    EXPECT_EQ(panel.GetScrollLine(), c.lastLine) << c.lines;
    Frame(panel, Input::kDown);
    EXPECT_EQ(panel.GetScrollLine(), c.lastLine) << c.lines << ": no wrap from the end";
    Frame(panel, 0, Input::kUp);
    EXPECT_EQ(panel.GetScrollLine(), std::max(0, c.lastLine - 1)) << c.lines;

    // The scroll bar takes the place of "_ScrollBar" and scrolls as far
    // as the pad.
    CommonScrollBar* bar = panel.GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetTotal(), c.lines);
    EXPECT_EQ(bar->GetVisible(), ProfileMain::kScrollBarLines);
    EXPECT_FLOAT_EQ(bar->GetLength(), 600.0f) << "the height of its place";
    EXPECT_FALSE(Visible("_ScrollBar"));
    EXPECT_FLOAT_EQ(panel.GetDimAlpha(), 0.0f) << "nothing dims the screens behind";
    for (int i = 0; i < 8; ++i) {
      ScrollBarSupport::Click(bar, "DownButton");
      Frame(panel);
    }
    EXPECT_EQ(panel.GetScrollLine(), c.lastLine) << c.lines;
    EXPECT_FLOAT_EQ(package_->GetNodeBase(ProfileMain::kLayout, "ProfileText")->GetPosition().y,
                    -24.0f * static_cast<float>(c.lastLine));
    ScrollBarSupport::Click(bar, "UpButton");
    Frame(panel);
    EXPECT_EQ(panel.GetScrollLine(), std::max(0, c.lastLine - 1)) << c.lines;
  }
}

TEST_F(ProfileMainTest, TheSeriesPanelShowsItsNameLogoAndTextOrEndsWithoutARecord) {
  Database::StartLoadSeriesProfileList();
  for (int i = 0; i < 5000 && !Database::PollSeriesProfileList(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(Language::LoadTable("SeriesProfileList"));
  ProfileSeries series(400, Database::parseSeriesCode("G1300", false), nullptr);
  Open(series);
  EXPECT_EQ(series.GetKind(), ProfileMain::kSeriesLogo);
  EXPECT_EQ(series.GetText(), "The frontier corps and its frames.");
  EXPECT_FALSE(series.GetSeriesName().empty());
  EXPECT_EQ(series.GetPictureName(), "G1300_l");
  EXPECT_FALSE(Visible("FolGallery"));
  Frame(series, Input::kRight1 | Input::kConfirm);
  EXPECT_EQ(series.GetState(), ProfileMain::kInput) << "no pages, no option buttons";
  mouse_.triggered = 2;
  Frame(series);
  EXPECT_EQ(series.GetState(), ProfileMain::kClosing);

  ProfileSeries unknown(400, Database::parseSeriesCode("G7777", false), nullptr);
  EXPECT_FALSE(Frame(unknown));
  Database::ReleaseSeriesProfileList();

  EXPECT_EQ(ProfileSeries::LogoDictionaryPath(Database::parseSeriesCode("G1400", false)),
            "data/images/series_logo_l/G1400_l.txd");
  Language::SetCurrentLanguage(Language::kEnglish);
  EXPECT_EQ(ProfileSeries::LogoDictionaryPath(Database::parseSeriesCode("G9982", false)),
            "data/images/series_logo_l/english/G9982_l.txd");
  EXPECT_EQ(ProfileSeries::LogoDictionaryPath(Database::parseSeriesCode("G1400", false)),
            "data/images/series_logo_l/G1400_l.txd");
  Language::SetCurrentLanguage(Language::kJapanese);
}

TEST_F(ProfileMainTest, VoiceLinesComeFromTheBattleVoiceTableAndPlayOnTheVoicePlayer) {
  auto panel =
      std::make_unique<ProfileMain>(400, Profiles({"G1300C00100", "G1300C00300"}), nullptr);
  Open(*panel);
  EXPECT_TRUE(Btl::AreBattleTablesLoaded());
  // The plain lines of category A: not B0001, not A0100 with its stage.
  EXPECT_EQ(panel->GetVoiceLines(), std::vector<std::string>({"A0001", "A0002"}));
  EXPECT_TRUE(panel->IsVoiceAvailable());
  MersenneTwister::Seed(GetSharedRandom(), 7u);
  MersenneTwister expected(7u);
  for (int draw = 0; draw < 3; ++draw) {
    Frame(*panel, Input::kShowDetail);
    const std::string line = MersenneTwister::NextInt(expected, 0, 1) == 0 ? "A0001" : "A0002";
    std::vector<std::string> voices;
    for (int i = 0; i < Sound::kChannelCount; ++i)
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kVoice &&
          !Sound::Channels()[i].IsStopping())
        voices.emplace_back(std::filesystem::path(Sound::Channels()[i].path).filename().string());
    EXPECT_EQ(voices, std::vector<std::string>({line + ".hqa"})) << "the earlier voice stops";
  }
  // A second panel finds the table loaded; only the first one releases it.
  auto second = std::make_unique<ProfileMain>(400, Profiles({"G1300C00100"}), nullptr);
  Open(*second);
  EXPECT_EQ(second->GetVoiceLines().size(), 2u);
  second.reset();
  EXPECT_TRUE(Btl::AreBattleTablesLoaded());
  panel.reset();
  EXPECT_FALSE(Btl::AreBattleTablesLoaded());
  EXPECT_EQ(Btl::GetVoiceTable().SpeakerCount(), 0u);
}

TEST_F(ProfileMainTest, TheStatusScreensPanelShowsTheRequestedProfileOrEndsAtOnce) {
  struct Case {
    const char* id;
    bool opens;
  };
  // The battle tables are loaded already: the panel does not wait for them.
  ASSERT_TRUE(Btl::RequestVoiceTable());
  EXPECT_FALSE(Btl::AdoptBattleTables(true));
  for (const Case c : {Case{"G1300W00100", true}, Case{"G1300W09900", false}}) {
    ProfileRequest request;
    request.id = Database::ParseSpecId(c.id);
    request.priority = 401;
    std::unique_ptr<StatusPanel> panel = ProfileMain::CreateStatusPanel(request);
    Input::ButtonState buttons{};
    auto step = [&] {
      LayoutAnime::GetGlobalManager().UpdateNoInput(0.05f);
      return panel->Update(buttons, mouse_, 0.05f);
    };
    bool running = true;
    for (int i = 0; i < 100 && running; ++i) running = step();
    EXPECT_EQ(running, c.opens) << c.id;
    if (!c.opens) continue;
    EXPECT_TRUE(LayoutVisible()) << c.id;
    buttons.triggered = buttons.held = buttons.repeat = Input::kCancel;
    step();
    buttons = {};
    for (int i = 0; i < 100 && running; ++i) running = step();
    EXPECT_FALSE(running) << c.id;
  }
}

}  // namespace
}  // namespace CommonLayout
