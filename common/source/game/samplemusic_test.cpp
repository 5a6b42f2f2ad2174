// The sample data's music, against what the game plays: every music number
// the title, the menus, the scenes, the stages, the characters, the
// own-character parts tracks and the staff roll ask for (the code's
// defaults and the numbers the sample tables hold, read by the game's own
// readers), looked up by the music player as in the game, names a file
// the build wrote, and so does the all-clear jingle. Each file is music
// the engine's codec takes (stereo 48 kHz HQA) and loops or ends as its
// caller needs: the screens keep their music until they change it, the
// staff roll waits for a track without a play time to end, and a jingle
// plays once.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/source/module/credit/credittables.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/residentdata.h"
#include "common/source/module/database/stagelist.h"
#include "common/source/module/editbgm/editbgmtask.h"
#include "common/source/module/title/titlebgmlist.h"
#include "common/source/module/title/titlesaves.h"
#include "common/source/module/topmenu/allclearbonus.h"
#include "common/source/module/topmenu/seriesselect.h"
#include "common/source/module/topmenu/topmenutask.h"
#include "common/source/module/topmenu/topmenutop.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/userbgm.h"
#include "middleware/mware/aura/mwcodec.h"
#include "native/testsupport/sourcedir.h"

namespace {

// How the caller plays a file to its end.
enum class Ending { kLoops, kOnce, kLoopsOrLasts };

struct Wanted {
  std::string who;  // the first caller found, for the failure message
  Ending ending = Ending::kLoops;
  float seconds = 0.0f;  // kLoopsOrLasts: the play time
};

class SampleMusicTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* part : {"resident", "language", "sound"})
      ASSERT_TRUE(native::testing::CopyBuiltSampleData(folder_.Root(), part))
          << "the build writes the sample data's " << part;
    for (const char* name : {"AbilitySpecList", "MachineSpecList", "StageList", "messagestring",
                             "SpecProfileList", "MiscData"})
      ASSERT_TRUE(Language::LoadTable(name)) << name;
    ASSERT_TRUE(Database::loadResidentData());
  }
  void TearDown() override {
    Sound::Finalize();
    Database::ReleaseResidentData();
    Language::ReleaseAllTables();
    while (MainThreadQueue::RunOne()) {
    }
  }

  // The music numbers the game plays on the sample data, each with its
  // first caller.
  std::map<int32_t, Wanted> PlayedNumbers() {
    std::map<int32_t, Wanted> played;
    auto add = [&](int32_t number, const std::string& who) {
      if (number > 0) played.emplace(number, Wanted{who});
    };
    // The title: the list's music for no title number and for every one a
    // stage may carry, and the music without the list.
    std::vector<uint8_t> list;
    EXPECT_TRUE(Credit::ReadWholeFile(Title::TitleBgmList::kPath, &list));
    for (int32_t title = 0; title <= Title::kLastTitleNumber; ++title) {
      Title::TitleBgmList music;
      EXPECT_TRUE(music.Parse(list.data(), list.size(), title));
      for (int32_t number : music.GetMusic()) add(number, "title " + std::to_string(title));
    }
    add(Title::TitleBgmList::kFallbackMusic, "title without its list");
    // The top menu and the screens it opens.
    add(TopMenu::TopMenuSwitch::kTopMenuMusic, "top menu");
    add(TopMenu::TopMenuSeriesSelect::kNoSeriesMusic, "series select without series");
    add(TopMenu::TopMenuTask::kGroupDispatchMusic, "group dispatch");
    add(TopMenu::TopMenuTask::kGalleryMusic, "gallery");
    add(EditBGM::EditBGMTask::kMusic, "music editor");
    // The defaults of the music editor's scene and menu slots.
    for (int kind = 0; kind < UserBgm::kSceneSlotCount; ++kind)
      add(UserBgm::GetSceneDefault(kind), "scene slot " + std::to_string(kind));
    for (int slot = 0; slot < UserBgm::kMenuSlotCount; ++slot)
      add(UserBgm::kMenuDefaults[slot], "menu slot " + std::to_string(slot));
    // The stages' music and the characters' themes.
    EXPECT_GT(Database::GetStageCount(), 0);
    for (int32_t i = 0; i < Database::GetStageCount(); ++i) {
      const Database::Stage stage = Database::GetStageByIndex(i);
      const std::string who = "stage " + std::to_string(stage.GetId());
      for (int n = 0; n < 8; ++n) {
        add(stage.GetMusicA(n), who);
        add(stage.GetMusicB(n), who);
        add(stage.GetPhaseMusic(n), who);
      }
    }
    EXPECT_GT(Database::GetCharacterSpecCount(), 0);
    for (int32_t i = 0; i < Database::GetCharacterSpecCount(); ++i) {
      const Database::CharacterSpec spec = Database::GetCharacterSpec(i);
      add(spec.GetMusicNo(), "character " + std::to_string(i));
      add(spec.GetSecondMusicNo(), "character " + std::to_string(i));
    }
    // The own-character parts' tracks the music editor lists.
    EXPECT_GT(Database::GetMyCharaPartsCount(), 0);
    for (int32_t i = 0; i < Database::GetMyCharaPartsCount(); ++i) {
      const Database::MyCharaPart part = Database::GetMyCharaPartsEntry(i);
      if ((part.GetFlags() & Database::MyCharaPart::kNotListed) == 0)
        add(part.GetKey(), "own-character parts track " + std::to_string(i));
    }
    return played;
  }

  // The staff roll's tracks by path, as the roll reads its list.
  std::map<std::string, Wanted> RollTracks() {
    std::map<std::string, Wanted> tracks;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(Credit::ReadWholeFile(Credit::kCreditBgmListPath, &bytes));
    const std::optional<std::vector<Credit::CreditBgmRecord>> list =
        Credit::ParseCreditBgmList(bytes.data(), bytes.size());
    EXPECT_TRUE(list && !list->empty()) << "the roll has music";
    if (!list) return tracks;
    for (const Credit::CreditBgmRecord& track : *list) {
      const std::string who = "staff roll track " + std::to_string(track.id);
      if (track.playSeconds > 0)
        tracks.emplace(track.path,
                       Wanted{who, Ending::kLoopsOrLasts, static_cast<float>(track.playSeconds)});
      else
        tracks.emplace(track.path, Wanted{who, Ending::kOnce});
    }
    return tracks;
  }

  // Checks the file as the engine's codec reads its header.
  static void CheckFile(const std::string& path, const Wanted& wanted) {
    SCOPED_TRACE(wanted.who + ": " + path);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no such file";
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const MwCodecInterface* hqa = nullptr;
    ASSERT_EQ(mwHqaCodec_GetInterface(&hqa), 0);
    MwCodecInfo info{};
    int32_t needed = 0;
    ASSERT_EQ(mwCodec_AnalyzeHeader(hqa, bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0,
                                    &info, &needed),
              0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampling_rate, 48000);
    ASSERT_GT(info.total_samples, 0);
    const bool loops = info.loop_flag != 0;
    if (loops) {
      EXPECT_EQ(info.loop_start_sample, 0) << "the whole piece loops";
      EXPECT_EQ(info.loop_end_sample, info.total_samples) << "the whole piece loops";
    }
    switch (wanted.ending) {
      case Ending::kLoops:
        EXPECT_TRUE(loops) << "the screen keeps its music until it changes it";
        break;
      case Ending::kOnce:
        EXPECT_FALSE(loops) << "the caller waits for it to end";
        break;
      case Ending::kLoopsOrLasts:
        EXPECT_TRUE(loops || info.total_samples >= wanted.seconds * info.sampling_rate)
            << "the track falls silent before its play time";
        break;
    }
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(SampleMusicTest, EveryMusicTheGamePlaysIsThere) {
  const std::map<int32_t, Wanted> played = PlayedNumbers();
  ASSERT_FALSE(played.empty());
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  for (const auto& [number, wanted] : played) {
    // The music player's own lookup: the file it sets on the channel.
    const int channel = bgm.Play(number);
    ASSERT_GE(channel, 0) << number;
    EXPECT_EQ(bgm.CurrentTrack(), number);
    CheckFile(Sound::Channels()[channel].path, wanted);
  }
  for (const auto& [path, wanted] : RollTracks()) CheckFile(path, wanted);
  CheckFile(TopMenu::TopAllClearBonus::kJingle, Wanted{"all-clear bonus", Ending::kOnce});
}

}  // namespace
