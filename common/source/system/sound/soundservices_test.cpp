// The sound services of start-up: the resident effect bank, the effect
// banks' rules, the particle-effect sound hooks, the audio device check
// and the music tables.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/core/assetreport.h"
#include "common/source/system/file/file.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "common/source/system/sound/sebank.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/enginevoices.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/sound/userbgm.h"
#include "middleware/mware/aura/mwaura_engine.h"
#include "native/testsupport/logcapture.h"

namespace {

const std::string kClick = "HQA-click-data";
const std::string kCancel = "HQA-cancel-data-longer";

class SoundServicesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Sound::Finalize();
    Sound::SetDucking(Sound::kDuckingNone, 0.0f, 0.0f);
  }
  ScriptTest::DataFolder folder_;
  SoundTest::EngineVoices voices_;
};

TEST_F(SoundServicesTest, SystemBankFeedsTheEffectHooks) {
  folder_.Write("data/sound/se/system.pkd",
                SoundTest::BuildPkd({{"sa00010.hqa", kClick}, {"sa00040.hqa", kCancel}}));
  Sound::LoadSystemBank();
  Sound::SeBank* bank = Sound::GetSystemBank();
  ASSERT_NE(bank, nullptr);
  EXPECT_FALSE(bank->IsLoading(false));
  EXPECT_EQ(Sound::GetDucking().kind, Sound::kDuckingVoice);
  EXPECT_FLOAT_EQ(Sound::GetDucking().time, 0.5f);
  EXPECT_FLOAT_EQ(Sound::GetDucking().level, 0.4f);
  EXPECT_TRUE(Sound::Specific::GetBgm().IsCrossfade());
  EXPECT_FLOAT_EQ(Sound::Specific::GetBgm().CrossfadeTime(), 1.0f);

  int effect = 0, other = 0;
  // The name is cut to 7 characters and gets ".hqa"; lookups ignore case.
  const int a = Sound::EffectHookPlaySe("SA00010-long-name", 0.5f, 1, &effect);
  ASSERT_GE(a, 0);
  const Sound::Channel& ca = Sound::Channels()[a];
  EXPECT_LE(a, Sound::kLastMemoryChannel);
  EXPECT_EQ(Sound::Owners()[a].kind, Sound::ChannelKind::kSe);
  ASSERT_EQ(static_cast<size_t>(ca.memorySize), kClick.size());
  EXPECT_EQ(std::memcmp(ca.memoryData, kClick.data(), kClick.size()), 0);
  EXPECT_FLOAT_EQ(ca.playVolume, 0.5f);
  EXPECT_TRUE(ca.loop.load());
  EXPECT_EQ(Sound::Owners()[a].token, &effect);
  EXPECT_STREQ(Sound::Owners()[a].name, "SA00010.hqa");
  EXPECT_EQ(bank->useCount, 1);
  // The player's own parameters are untouched by the hook.
  EXPECT_FLOAT_EQ(Sound::Specific::GetSe().GetParams().playVolume, 1.0f);
  EXPECT_EQ(Sound::Specific::GetSe().GetParams().ownerToken, nullptr);

  const int b = Sound::EffectHookPlaySe("sa00040", 1.0f, 0, &effect);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(Sound::EffectHookPlaySe("sa99999", 1.0f, 0, &effect), -1);
  EXPECT_EQ(bank->useCount, 2);
  Sound::Update(0.0f);  // both start

  // Volume and stop act only for the owner that holds the channel.
  Sound::EffectHookSetSeVolume(a, 0.1f, &other);
  EXPECT_FLOAT_EQ(ca.playVolume, 0.5f);
  Sound::EffectHookSetSeVolume(a, 0.25f, &effect);
  EXPECT_FLOAT_EQ(ca.playVolume, 0.25f);
  Sound::EffectHookStopSe(a, -1.0f, &other);
  EXPECT_FALSE(ca.IsStopping());
  Sound::EffectHookStopSe(a, -1.0f, &effect);  // the player's 0.3 s
  Sound::EffectHookStopSe(b, 1.0f, &effect);
  EXPECT_FLOAT_EQ(ca.fadeOutTime, 0.3f);
  EXPECT_FLOAT_EQ(Sound::Channels()[b].fadeOutTime, 1.0f);
  Sound::Update(0.5f);
  EXPECT_EQ(bank->useCount, 2) << "a bank stays in use until its channels are idle";
  // The server carries the stops out.
  for (int i = 0; i < 600 && !(ca.IsIdle() && Sound::Channels()[b].IsIdle()); ++i) {
    mwAura_ExecuteMain();
    Sound::Update(0.1f);
  }
  EXPECT_EQ(Sound::Owners()[a].kind, Sound::ChannelKind::kNone);
  EXPECT_EQ(bank->useCount, 0);
}

TEST_F(SoundServicesTest, WithoutThePackageNothingPlays) {
  native::testing::LogCapture logged;
  Sound::LoadSystemBank();
  ASSERT_NE(Sound::GetSystemBank(), nullptr);
  EXPECT_FALSE(Sound::GetSystemBank()->IsLoading(false));
  EXPECT_EQ(Sound::EffectHookPlaySe("sa00010", 1.0f, 0, nullptr), -1);
  EXPECT_EQ(Sound::GetDucking().kind, Sound::kDuckingVoice);
  Sound::Finalize();
  EXPECT_EQ(Sound::GetSystemBank(), nullptr);
  EXPECT_EQ(Sound::SeBankList::Count(), 0u);
}

TEST_F(SoundServicesTest, BankRulesAndDeferredRelease) {
  folder_.Write("data/sound/se/system/sa00010.hqa", kClick);
  folder_.Write("data/sound/se/battle/bt001.hqa", kCancel);
  folder_.Write("data/sound/se/extra.pkd", SoundTest::BuildPkd({{"pk00001.hqa", "P"}}));
  Sound::CreateChannelPlayers();
  Sound::SeBank* bank = Sound::SeBankList::Create();
  // An 11-character name comes from the "system" folder, others from
  // "battle".
  EXPECT_TRUE(bank->Add("sa00010.hqa"));
  EXPECT_TRUE(bank->Add("bt001.hqa"));
  EXPECT_FALSE(bank->Add("SA00010.HQA"));  // already there
  EXPECT_FALSE(bank->Add("a.hq"));         // too short
  EXPECT_TRUE(bank->Add("extra.pkd"));
  bank->IsLoading(true);
  EXPECT_FALSE(bank->Add("pk00001.hqa"));  // inside the loaded package
  EXPECT_TRUE(bank->ContainsPackage("extra.pkd"));
  EXPECT_TRUE(Sound::SeBankList::ContainsPackage("extra.pkd"));

  const uint8_t* data = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(bank->Find("bt001.hqa", &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), kCancel);
  ASSERT_TRUE(bank->Find("pk00001.hqa", &data, &size));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), "P");

  // A bank released while one of its effects plays lives until the
  // channel is idle.
  const int channel = Sound::Specific::GetSe().Play("sa00010.hqa", bank);
  ASSERT_GE(channel, 0);
  Sound::SeBankList::Release(bank);
  Sound::Update(0.0f);
  ASSERT_EQ(Sound::SeBankList::Count(), 1u);
  EXPECT_EQ(bank->GetEntryCount(), 3u);
  Sound::Specific::GetSe().Stop(channel);
  for (int i = 0; i < 600 && !Sound::Channels()[channel].IsIdle(); ++i) {
    mwAura_ExecuteMain();
    Sound::Update(0.1f);
  }
  Sound::Update(0.0f);
  EXPECT_EQ(Sound::SeBankList::Count(), 0u);
  EXPECT_EQ(Sound::Owners()[channel].bank, nullptr);
}

// Names come from scripts and effect data and become paths: separators,
// ".." and names an entry cannot hold are refused with a message.
TEST_F(SoundServicesTest, NamesThatCouldLeaveTheEffectFoldersAreRefused) {
  folder_.Write("data/sound/se/battle/bt00000000000000000000001.hqa", kClick);
  Sound::SeBank* bank = Sound::SeBankList::Create();
  const std::string longest(27, 'b');
  for (const std::string& name :
       {std::string("../system.pkd"), std::string("se/system.pkd"), std::string("..\\x.hqa"),
        std::string("sa/00010.hqa"), std::string("a..b.hqa"), longest + "x.hqa"}) {
    SCOPED_TRACE(name);
    native::testing::LogCapture logged;
    EXPECT_FALSE(bank->Add(name.c_str()));
    ASSERT_EQ(logged.Messages().size(), 1u);
    EXPECT_EQ(logged.Messages()[0], "## SeBank - 不正なファイル名 \"" + name + "\"\n");
  }
  EXPECT_EQ(bank->GetEntryCount(), 0u);
  // 31 characters still fit an entry, and the effect is found by its name.
  const std::string fits = "bt00000000000000000000001.hqa";
  ASSERT_EQ(fits.size(), 29u);
  EXPECT_TRUE(bank->Add(fits.c_str()));
  EXPECT_TRUE(bank->Add((longest + ".hqa").c_str()));
  bank->IsLoading(true);
  EXPECT_TRUE(bank->Find(fits.c_str(), nullptr, nullptr));
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_TRUE(bank->Find(fits.c_str(), &data, &size));
  EXPECT_EQ(size, kClick.size());

  // The particle effects' hook builds its name from at most 7 characters
  // of the effect data and refuses the same forms.
  folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", kClick}}));
  Sound::LoadSystemBank();
  int effect = 0;
  for (const char* base : {"../sa00", "sa/0001", "..", "a\\b"})
    EXPECT_EQ(Sound::EffectHookPlaySe(base, 1.0f, 0, &effect), -1) << base;
  EXPECT_GE(Sound::EffectHookPlaySe("sa00010", 1.0f, 0, &effect), 0);
}

// An effect the game names that no loaded bank holds is reported as
// missing data; while a bank loads a lookup just fails.
TEST_F(SoundServicesTest, AnEffectNoLoadedBankHoldsIsReported) {
  std::vector<std::string> missing;
  AssetReport::SetObserver(
      [&](AssetReport::Kind kind, const std::string& name, const std::string&) {
        if (kind == AssetReport::Kind::kFile) missing.push_back(name);
      });
  folder_.Write("data/sound/se/system.pkd", SoundTest::BuildPkd({{"sa00010.hqa", kClick}}));
  Sound::LoadSystemBank();
  EXPECT_GE(Sound::Specific::GetSe().Play("sa00010.hqa", nullptr), 0);
  EXPECT_EQ(Sound::Specific::GetSe().Play("sz00099.hqa", nullptr), -1);
  EXPECT_EQ(Sound::Specific::GetSe().Play("sz00098.hqa", Sound::GetSystemBank()), -1);
  AssetReport::SetObserver(nullptr);
  EXPECT_EQ(missing, (std::vector<std::string>{"sz00099.hqa", "sz00098.hqa"}));
}

// Closing a bank whose read is in flight waits for the read and runs the
// frame services meanwhile, whose sound step walks the bank list: at
// shutdown that walk must meet no bank already deleted.
TEST_F(SoundServicesTest, ClearingTheListWhileAReadIsInFlightIsSafe) {
  folder_.Write("data/sound/se/system/sa00010.hqa", kClick);
  folder_.Write("data/sound/se/large.pkd", std::string(size_t{48} << 20, 'x'));
  bool servicesRan = false;
  // The read must still be in flight when the list is cleared; a round
  // where the file thread was quicker is tried again.
  for (int round = 0; round < 20 && !servicesRan; ++round) {
    Sound::SeBank* loaded = Sound::SeBankList::Create();
    ASSERT_TRUE(loaded->Add("sa00010.hqa"));
    loaded->IsLoading(true);
    Sound::SeBank* large = Sound::SeBankList::Create();
    ASSERT_TRUE(large->Add("large.pkd"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (File::Manager::GetQueuedCount() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    auto ran = std::make_shared<bool>(false);
    MainThreadQueue::Post([ran] { *ran = true; });
    Sound::SeBankList::Clear();
    EXPECT_EQ(Sound::SeBankList::Count(), 0u);
    servicesRan = *ran;
    while (MainThreadQueue::RunOne()) {
    }
  }
  EXPECT_TRUE(servicesRan) << "no round cleared the list during a read";
}

TEST(SoundAudioDevice, ReportsTheOutputDevice) {
  const char* previous = getenv("SDL_AUDIODRIVER");
  const std::string saved = previous ? previous : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(Sound::IsAudioAvailable());
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(Sound::IsAudioAvailable());
  if (previous)
    setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

class Catalogue : public UserBgm::MasterData {
 public:
  std::vector<int32_t> MyCharaTracks() const override { return {301, 302}; }
  std::vector<UserBgm::MusicCharacter> MusicCharacters() const override {
    UserBgm::MusicCharacter a, b;
    std::memcpy(a.specId, "A\0\0\0C\x01\x02\0", 8);
    a.defaultTrack = 40;
    std::memcpy(b.specId, "B\0\0\0C\x03\x04\0", 8);
    b.defaultTrack = 41;
    return {a, b};
  }
};

TEST(UserBgmTables, InitializeBuildsTheDefaults) {
  UserBgm::Clear();
  UserBgm::SetMasterData(nullptr);
  UserBgm::Initialize();
  EXPECT_EQ(UserBgm::GetSlotRegistry().size(), UserBgm::kRegistrySize);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].track, 0);
  EXPECT_EQ(UserBgm::GetCharacterRecords()[24].slots[5].active, 1);
  EXPECT_EQ(UserBgm::GetCharacterRecords()[25].slots[0].active, 0);
  EXPECT_EQ(UserBgm::GetMenuSlots()[12].Number(), 272u);
  EXPECT_EQ(UserBgm::GetSceneSlot(7)->Number(), 25u);
  EXPECT_EQ(UserBgm::GetSceneSlot(8), nullptr);
  EXPECT_EQ(UserBgm::GetSceneDefault(-1), -1);
  EXPECT_EQ(UserBgm::GetSceneDefault(0), 5);

  // With the master data: the parts tracks, and one record per music
  // character from record 25 on with its default track, kind 0.
  Catalogue catalogue;
  UserBgm::Clear();
  UserBgm::SetMasterData(&catalogue);
  UserBgm::Initialize();
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[1].track, 302);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[2].track, 0);
  UserBgm::CharacterMusicRecord* b =
      UserBgm::FindCharacterRecord(reinterpret_cast<const uint8_t*>("B\0\0\0C\x03\x04\0"));
  ASSERT_EQ(b, UserBgm::GetCharacterRecords() + 26);
  EXPECT_EQ(b->slots[3].source, 41u * 4);
  EXPECT_EQ(b->slots[3].active, 1);
  EXPECT_EQ(UserBgm::GetSlotRegistry().front(), &UserBgm::GetCharacterRecords()[0].slots[0]);
  EXPECT_EQ(UserBgm::GetSlotRegistry().back(), UserBgm::GetSceneSlot(7));
  UserBgm::SetMasterData(nullptr);
  UserBgm::Clear();
}

// Tables loaded from older system data lack what newer master data
// marks: the missing tracks and records are added, what is there is kept.
TEST(UserBgmTables, MissingEntriesAreAddedAfterALoad) {
  Catalogue catalogue;
  UserBgm::Clear();
  UserBgm::Refresh();  // no master data: nothing
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[0].track, 0);

  UserBgm::SetMasterData(&catalogue);
  UserBgm::Initialize();
  const uint8_t* a = reinterpret_cast<const uint8_t*>("A\0\0\0C\x01\x02\0");
  const uint8_t* b = reinterpret_cast<const uint8_t*>("B\0\0\0C\x03\x04\0");
  // As loaded: A moved on to record 30 with an assignment of the
  // player's, B and track 302 missing, track 301 listed after 555.
  UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
  records[30] = records[25];
  records[30].slots[2].source = 7u * 4 + UserBgm::kUserTrack;
  records[25] = UserBgm::CharacterMusicRecord{};
  records[26] = UserBgm::CharacterMusicRecord{};
  UserBgm::MyCharaTrack* tracks = UserBgm::GetMyCharaTracks();
  tracks[0].track = 555;
  tracks[1].track = 301;

  UserBgm::Refresh();
  EXPECT_EQ(tracks[0].track, 555);
  EXPECT_EQ(tracks[1].track, 301);
  EXPECT_EQ(tracks[2].track, 302);
  EXPECT_EQ(tracks[3].track, 0);
  EXPECT_EQ(UserBgm::FindCharacterRecord(a), records + 30);
  EXPECT_EQ(records[30].slots[2].source, 7u * 4 + UserBgm::kUserTrack);
  ASSERT_EQ(UserBgm::FindCharacterRecord(b), records + 25);
  EXPECT_EQ(records[25].slots[5].source, 41u * 4);
  EXPECT_EQ(records[25].slots[5].active, 1);

  // A second call finds nothing missing.
  const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(records),
                                    reinterpret_cast<const uint8_t*>(records + 40));
  UserBgm::Refresh();
  EXPECT_EQ(std::memcmp(before.data(), records, before.size()), 0);
  EXPECT_EQ(tracks[3].track, 0);
  UserBgm::SetMasterData(nullptr);
  UserBgm::Clear();
}

}  // namespace

// Reading the tables back gives every field the image's value, whatever
// the store held before (equal, different or zero), and ends every text
// with a zero in its last byte.
TEST(UserBgmTables, ReadingTheTablesRestoresEveryFieldWhateverTheStoreHeld) {
  UserBgm::Clear();
  UserBgm::SetMasterData(nullptr);
  UserBgm::Initialize();
  UserBgm::GetMyCharaTracks()[3] = {77, 1, {}};
  UserBgm::UserMusicEntry* music = UserBgm::GetUserMusicList();
  std::strcpy(music[0].path, "a/first.ogg");
  std::memset(music[3999].fileName, 'x', sizeof(music[3999].fileName));  // no terminator
  music[3999].volume = 0.5f;
  UserBgm::CharacterMusicRecord* records = UserBgm::GetCharacterRecords();
  std::memcpy(records[799].specId, "Z\0\0\0C\x09\x09\0", 8);
  records[799].slots[4].source = 9u * 4 + UserBgm::kUserTrack;
  std::strcpy(records[799].slots[4].rememberedPath, "b/kept.ogg");
  std::strcpy(UserBgm::GetMusicRoot(), "/music");

  SaveLoad::SaveStream out;
  out.Create(SaveLoad::kSaveTypeSystem);
  ASSERT_TRUE(UserBgm::Serialize(out));
  ASSERT_EQ(out.GetUsed(), UserBgm::kStoredSize);
  UserBgm::UserMusicEntry expectedLast = music[3999];
  expectedLast.fileName[sizeof(expectedLast.fileName) - 1] = '\0';
  const UserBgm::CharacterMusicRecord expectedRecord = records[799];

  // Some fields changed, some zeroed, some left equal.
  UserBgm::GetMyCharaTracks()[3].track = 5;
  std::strcpy(music[0].path, "other.ogg");
  music[3999] = UserBgm::UserMusicEntry{};
  records[799].slots[4].rememberedVolume = 2.0f;
  std::strcpy(music[17].album, "not in the image");
  UserBgm::GetMusicRoot()[0] = '\0';

  out.Rewind();
  out.SetReading(true);
  ASSERT_TRUE(UserBgm::Serialize(out));
  EXPECT_EQ(out.GetUsed(), UserBgm::kStoredSize);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[3].track, 77);
  EXPECT_EQ(UserBgm::GetMyCharaTracks()[3].fromStartPosition, 1);
  EXPECT_STREQ(music[0].path, "a/first.ogg");
  EXPECT_EQ(std::memcmp(&music[3999], &expectedLast, sizeof(expectedLast)), 0);
  EXPECT_EQ(music[17].album[0], '\0');
  EXPECT_EQ(std::memcmp(&records[799], &expectedRecord, sizeof(expectedRecord)), 0);
  EXPECT_STREQ(UserBgm::GetMusicRoot(), "/music");
  UserBgm::Clear();
}
