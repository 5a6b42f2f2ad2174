// The stage's title call as a stage script plays it: the opening calls it
// through the "System" table and waits for its handle over the sample
// stage (the real layout package, logo dictionary and sound files); the
// skip button, an event skip and a layout that cannot load all end it.
#include "common/source/module/tmap/script/titlecall.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/stagescriptrunner.h"
#include "common/source/module/tmap/event/scriptbuffer.h"
#include "common/source/module/tmap/testsupport/mapstartup.h"
#include "common/source/system/drawing/texture.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/language/language.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using LayoutAnime::LayAniPackage;

// The opening calls the title call and waits for it; `after` then notes
// that the script went on.
constexpr const char* kScript =
    "function Startup()\n"
    "  System.EnableEventSkip(true)\n"
    "  local call = System.PlayTitleCall()\n"
    "  while System.FindProcedure(call) do coroutine.yield() end\n"
    "  System.SetBattleFlag(7, true)\n"
    "end\n"
    "function LoadScriptTable() end\n";

class TitleCallTest : public TMapTest::MapStartUpFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MapStartUpFixture::SetUp());
    // The stage records the title call reads, as start-up loads them.
    ASSERT_TRUE(Database::loadResidentData());
    ASSERT_TRUE(Language::LoadTable("StageList"));
    data_->Folder().Write("data/tmap/stage/001_011/script.luac", kScript);
  }
  void TearDown() override {
    MapStartUpFixture::TearDown();
    Database::ReleaseResidentData();
    Sound::Specific::GetBgm().StopAll();
    Sound::Specific::GetVoice().StopAll();
  }
  TitleCall* Call() const {
    for (Task* task : root_->GetLiveTasks()) {
      if (auto* call = dynamic_cast<TitleCall*>(task);
          call != nullptr && call->Task::GetState() != Task::kEnded)
        return call;
    }
    return nullptr;
  }
  StageScriptRunner* Runner() const {
    return dynamic_cast<StageScriptRunner*>(root_->FindTask(TaskType::kEventScriptExecuter));
  }
  // The script went on past its wait for the title call.
  bool ScriptWentOn() const { return root_->GetScriptBuffer().GetFlag(7); }
  void Press(uint32_t button) {
    buttons_.triggered = buttons_.held = buttons_.repeat = button;
    Frame();
    Input::ClearButtonState(buttons_);
  }
};

TEST_F(TitleCallTest, ShowsTheStageThenTheSkipButtonEndsIt) {
  native::testing::LogCapture logged;
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Call() != nullptr; })) << logged.Text();
  TitleCall* call = Call();
  // Stage 1011 calls "001_01": the record of stage 1010, series G1300,
  // its title (as the record names it) and a voice 1.5 s after the layout
  // started.
  EXPECT_EQ(call->GetTitleCallId(), "001_01");
  EXPECT_EQ(call->GetSeriesKey(), "G1300");
  const char* stageTitle = Database::GetStageTitle(Database::FindStage(1010, false));
  EXPECT_EQ(call->GetTitleText(), stageTitle != nullptr ? stageTitle : "");
  EXPECT_EQ(call->GetStageNumber(), 1);
  EXPECT_FLOAT_EQ(call->GetVoiceDelay(), 1.5f);
  ASSERT_TRUE(RunUntil([&] { return call->GetCallState() == TitleCall::kIntro; })) << logged.Text();

  LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(TitleCall::kLayoutName);
  ASSERT_NE(package, nullptr);
  auto* title =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(TitleCall::kLayoutName, "StageTitle");
  auto* number =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeText>(TitleCall::kLayoutName, "StageNumber");
  auto* logo =
      package->FindNodeOfClass<LayoutAnime::LayoutNodeSprite>(TitleCall::kLayoutName, "SeriesLogo");
  ASSERT_NE(title, nullptr);
  ASSERT_NE(number, nullptr);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(title->GetText(), call->GetTitleText());
  EXPECT_STREQ(number->GetText(), "０１");
  // The large logo of the stage's series is asked for (the map's data set
  // here has no logos, so the sprite keeps its layout picture).
  const TxdLoader* logos = call->GetLogoLoader();
  ASSERT_NE(logos, nullptr);
  EXPECT_EQ(TxdLoader::MakePath(TitleCall::kLogoDictionaryKind, call->GetSeriesKey()),
            "data/images/series_logo_l/G1300_l.txd");
  EXPECT_TRUE(logos->IsFailed());
  EXPECT_EQ(logo->GetTexture(), nullptr);
  // The series' jingle plays as music.
  const Sound::Specific::Bgm& music = Sound::Specific::GetBgm();
  EXPECT_STREQ(music.CurrentPath(), "data/sound/jingle/QZ2JING1300.hqa");
  EXPECT_TRUE(Sound::Specific::Bgm::IsChannelPlaying(call->GetJingleChannel()));

  // The voice calls the title once its delay has passed.
  EXPECT_FALSE(call->IsVoicePlayed());
  ASSERT_TRUE(RunUntil([&] { return call->IsVoicePlayed(); }));
  EXPECT_GE(call->GetElapsed(), 1.5f);
  EXPECT_LT(call->GetElapsed(), 1.5f + 2.0f / 60.0f);
  EXPECT_GE(call->GetVoiceChannel(), 0);

  // The skip button hurries the closing part; at its end the jingle and
  // the voice stop and the script goes on.
  ASSERT_EQ(call->GetCallState(), TitleCall::kIntro);
  Press(Input::kConfirm);
  EXPECT_EQ(call->GetCallState(), TitleCall::kClosing);
  ASSERT_TRUE(RunUntil([&] { return ScriptWentOn(); })) << logged.Text();
  EXPECT_EQ(Call(), nullptr);
  EXPECT_FALSE(Sound::Specific::Bgm::IsChannelPlaying(music.CurrentChannel()));
  EXPECT_EQ(logged.Text().find("[TMap::TitleCall]"), std::string::npos) << logged.Text();
}

TEST_F(TitleCallTest, AnEventSkipEndsItAndTheScriptGoesOn) {
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return Call() != nullptr; }));
  ASSERT_NE(Runner(), nullptr);
  Runner()->StartEventSkip();
  ASSERT_TRUE(RunUntil([&] { return ScriptWentOn(); }));
  EXPECT_EQ(Call(), nullptr);
}

TEST_F(TitleCallTest, ALayoutThatCannotLoadEndsItWithOneDiagnostic) {
  // A damaged package stands under the layout's name: it never becomes
  // ready, and the title call gives up instead of holding the script.
  static const std::string damaged = "PK\x03\x04 not a layout package";
  LayoutAnime::GetGlobalManager().AddLayout(reinterpret_cast<const uint8_t*>(damaged.data()),
                                            damaged.size(), TitleCall::kLayoutName);
  native::testing::LogCapture logged;
  StartRoot();
  ASSERT_TRUE(RunUntil([&] { return ScriptWentOn(); })) << logged.Text();
  EXPECT_EQ(Call(), nullptr);
  const std::string text = logged.Text();
  const size_t first = text.find("[TMap::TitleCall]");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find("[TMap::TitleCall]", first + 1), std::string::npos) << text;
  EXPECT_FALSE(LayoutAnime::GetGlobalManager().FindPackage(TitleCall::kLayoutName) != nullptr &&
               LayoutAnime::GetGlobalManager().IsPackageReady(TitleCall::kLayoutName));
}

}  // namespace
}  // namespace TMap
