// The game's sounds played as the game plays them: the game's own start-up
// and frame loop on the sample data the build writes, the title's menu
// effects from the resident bank, the particle effects' sound calls, the
// battle's effect bank and an event-movie voice line with its caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/module/title/title.h"
#include "common/source/module/title/titlemaintask.h"
#include "common/source/system/file/pkd.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/voicetext.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/sound/sebank.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/voicemodule.h"
#include "engine/effect/effect.h"
#include "middleware/mware/aura/lowlevel/mwaura_player.h"

namespace {

using Title::TitleMainTask;

// Every effect the screens play from the resident bank.
const char* const kScreenEffects[] = {
    "sa00010.hqa", "sa00020.hqa", "sa00030.hqa", "sa00040.hqa", "sa00050.hqa", "sa00060.hqa",
    "sa00070.hqa", "sa00080.hqa", "sa00100.hqa", "sa00110.hqa", "sa00130.hqa", "sa00140.hqa",
    "sa00150.hqa", "sa00180.hqa", "sa00200.hqa", "sa00260.hqa", "sb10240.hqa", "sf91250.hqa"};
// The effects of the battle's display, from its own bank.
const char* const kBattleEffects[] = {"sb10130.hqa", "sb10180.hqa", "sd42735.hqa"};

// The event movies' voices: data/sound/voice/EVM/<character>/<id>.hqa and
// the captions of the game's language.
class MovieVoices : public Sound::VoiceModule {
 public:
  MovieVoices() {
    const std::string path = std::string("data/sound/voice/EVM/text/") +
                             Language::GetFolderName(Language::GetLanguage()) + "text.tbl";
    Script::DataBuffer image;
    if (Script::ReadDataFile(path.c_str(), &image)) texts_.SetData(std::move(image));
  }
  float GetVolume() override { return 1.0f; }
  std::string GetVoicePath(const std::string& id) override {
    return "data/sound/voice/EVM/" + id.substr(0, 11) + "/" + id + ".hqa";
  }
  void GetVoiceText(const std::string& id, std::string* speaker, std::string* text) override {
    const auto found = texts_.Find(Database::VoiceKey::Parse(id.c_str()));
    if (found.first != nullptr) *text = found.first;
    if (found.second != nullptr) *speaker = found.second;
  }
  bool HasTexts() const { return texts_.HasData(); }

 private:
  VoiceTextTable texts_;
};

class SoundPlayTest : public GameTest::PlaySession {
 protected:
  void SetUp() override {
    SetRootTaskFactory([this]() -> BaseTaskHandler* {
      title_ = new TitleMainTask;
      return title_;
    });
    StartGame("data/sound/se/system.pkd");
  }
  void TearDown() override {
    PlaySession::TearDown();
    SetRootTaskFactory(nullptr);
  }
  int32_t TitleState() const {
    auto* screen = static_cast<Title::Title*>(title_->GetTask(TitleMainTask::kTitleScreenId));
    return screen != nullptr ? screen->GetState() : -1;
  }
  // The effect channel that plays `name` and is not stopping, or -1.
  static int EffectChannel(const char* name) {
    for (int i = 0; i < Sound::kChannelCount; ++i)
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe &&
          std::string(Sound::Owners()[i].name) == name && !Sound::Channels()[i].IsStopping())
        return i;
    return -1;
  }
  // A key pressed and released as Key does; the effect `name` is checked
  // right after the frame that played it, while it still plays.
  void KeyPlaying(SDL_Scancode key, const char* name) {
    int channel = -1;
    for (const bool down : {true, false}) {
      native::testsupport::PushFocus(window_, true);
      native::testsupport::PushKey(window_, key, down);
      Frame();
      if (channel < 0 && (channel = EffectChannel(name)) >= 0)
        ExpectPlaysFromPackage(channel, "system.pkd", name);
    }
    EXPECT_GE(channel, 0) << name << " was played";
  }
  // The channel was given the bytes the package on disk holds for the
  // name, and its player plays them: the next sound step starts it, and
  // the engine's server decodes it (played samples) or plays it to its end.
  void ExpectPlaysFromPackage(int channel, const char* package, const char* name) {
    ASSERT_GE(channel, 0) << name;
    const std::string path = std::string("data/sound/se/") + package;
    Script::DataBuffer image;
    ASSERT_TRUE(Script::ReadDataFile(path.c_str(), &image));
    uint32_t size = 0;
    const uint8_t* bytes = Pkd::Decode::FindData(image.Data(), image.Size(), name, &size);
    ASSERT_NE(bytes, nullptr) << name << " in " << package;
    const Sound::Channel& ch = Sound::Channels()[channel];
    ASSERT_EQ(static_cast<uint32_t>(ch.memorySize), size) << name;
    EXPECT_EQ(std::memcmp(ch.memoryData, bytes, size), 0) << name;
    EXPECT_TRUE(PlaysThrough(channel)) << name;
  }
  // Starts what the channel holds when that is still pending (an idle
  // frame's sound step) and waits on the engine's server: true once the
  // player has played samples or played the data to its end, false on a
  // player error, on no player or when neither happens within a generous
  // bound. With toTheEnd, waits for the end and gives the seconds it took
  // in *seconds.
  static bool PlaysThrough(int channel, bool toTheEnd = false, double* seconds = nullptr) {
    // A channel the frame already started is not stepped again: the step
    // would stop a player that has just played a short effect to its end.
    if (Sound::Channels()[channel].startedState == 0) Sound::Update(0.0f);
    MwAuraPlayer* player = Sound::Channels()[channel].player;
    if (player == nullptr) return false;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      const int32_t status = mwAuraPlayer_GetStatus(player);
      int32_t rate = 0;
      const bool played = mwAuraPlayer_GetNumPlayedSamples(player, &rate) > 0;
      if (status == MW_AURA_PLAYER_STATUS_ERROR) return false;
      if (status == MW_AURA_PLAYER_STATUS_PLAYEND || (played && !toTheEnd)) {
        if (seconds != nullptr)
          *seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  TitleMainTask* title_ = nullptr;
};

TEST_F(SoundPlayTest, TheSampleSoundsPlayThroughTheGamesSoundLayer) {
  // The resident bank holds what every screen plays.
  Sound::SeBank* system = Sound::GetSystemBank();
  ASSERT_NE(system, nullptr);
  for (const char* name : kScreenEffects) EXPECT_TRUE(system->Find(name, nullptr, nullptr)) << name;

  // The title's effects, by key.
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kStartScreen; }));
  KeyPlaying(SDL_SCANCODE_RETURN, "sa00020.hqa");
  ASSERT_TRUE(RunUntil([this] { return TitleState() == Title::Title::kMainMenu; }));
  KeyPlaying(SDL_SCANCODE_DOWN, "sa00140.hqa");

  // A particle effect's sound, through the effect system's hooks.
  int effect = 0;
  const int hooked = dav::effect::CallPlaySound("sa00010-spark", 0.5f, 1, &effect);
  ExpectPlaysFromPackage(hooked, "system.pkd", "sa00010.hqa");
  EXPECT_EQ(Sound::Owners()[hooked].token, &effect);
  dav::effect::CallSetSoundVolume(hooked, 0.25f, &effect);
  EXPECT_FLOAT_EQ(Sound::Channels()[hooked].playVolume, 0.25f);
  dav::effect::CallStopSound(hooked, -1.0f, &effect);
  EXPECT_TRUE(Sound::Channels()[hooked].IsStopping());
  EXPECT_FLOAT_EQ(Sound::Channels()[hooked].fadeOutTime, 0.3f);

  // The battle's bank, loaded and released as the battle does.
  ASSERT_FALSE(Sound::SeBankList::ContainsPackage("battle.pkd"));
  Sound::SeBank* battle = Sound::SeBankList::Create();
  ASSERT_TRUE(battle->Add("battle.pkd"));
  EXPECT_FALSE(battle->IsLoading(true));
  for (const char* name : kBattleEffects) {
    const int channel = Sound::Specific::GetSe().Play(name, nullptr);
    EXPECT_GT(battle->useCount, 0) << name;
    ExpectPlaysFromPackage(channel, "battle.pkd", name);
  }
  Sound::SeBankList::Release(battle);
  Sound::Specific::GetSe().StopAll();
  const size_t withBattle = Sound::SeBankList::Count();
  ASSERT_TRUE(RunUntil([&] { return Sound::SeBankList::Count() == withBattle - 1; }))
      << "the released bank goes once its effects are idle";

  // An event-movie voice line with its caption.
  MovieVoices voices;
  ASSERT_TRUE(voices.HasTexts());
  voices.SetKeyFrames({{2, "T0001C00001_B001"}});
  voices.Update(1);
  EXPECT_EQ(voices.GetChannel(), -1);
  voices.Update(2);
  const int spoken = voices.GetChannel();
  ASSERT_GE(spoken, Sound::kFirstStreamChannel);
  EXPECT_EQ(Sound::Owners()[spoken].kind, Sound::ChannelKind::kVoice);
  EXPECT_STREQ(Sound::Channels()[spoken].path,
               "data/sound/voice/EVM/T0001C00001/T0001C00001_B001.hqa");
  EXPECT_EQ(voices.GetSpeaker(), "T0001C00001");
  EXPECT_FALSE(voices.GetText().empty());
  // The 1.4 s line plays to its end; then the caption goes.
  double seconds = 0.0;
  EXPECT_TRUE(PlaysThrough(spoken, true, &seconds));
  EXPECT_GT(seconds, 1.0) << "the engine plays the line in real time";
  int frame = 3;
  ASSERT_TRUE(RunUntil([&] {
    voices.Update(frame++);
    return voices.GetChannel() < 0;
  }));
  EXPECT_TRUE(voices.GetText().empty());
}

}  // namespace
