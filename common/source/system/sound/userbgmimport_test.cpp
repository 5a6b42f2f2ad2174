#include "common/source/system/sound/userbgmimport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/source/system/save/savestream.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/mp3builder.h"
#include "common/source/system/sound/userbgm.h"
#include "common/source/system/sound/userbgmplay.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/testsupport/logcapture.h"

namespace {

// Character "A" has default track 21; "B" 22.
const uint8_t kImportCharA[8] = {'A', 0, 0, 0, 'C', 1, 0, 0};
const uint8_t kImportCharB[8] = {'B', 0, 0, 0, 'C', 2, 0, 0};

class ImportCatalogue : public UserBgm::MasterData {
 public:
  std::vector<int32_t> MyCharaTracks() const override { return {}; }
  std::vector<UserBgm::MusicCharacter> MusicCharacters() const override {
    UserBgm::MusicCharacter a, b;
    std::memcpy(a.specId, kImportCharA, 8);
    a.defaultTrack = 21;
    std::memcpy(b.specId, kImportCharB, 8);
    b.defaultTrack = 22;
    return {a, b};
  }
};

class UserBgmImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UserBgm::Clear();
    UserBgm::SetMasterData(&catalogue_);
    UserBgm::Initialize();
  }
  void TearDown() override {
    UserBgm::Clear();
    UserBgm::SetMasterData(nullptr);
    UserBgm::SetCustomMusicOn(true);
    UserBgm::SetCrossfadeOn(true);
    Sound::Finalize();
  }
  void Write(const char* name) { folder_.WriteFile(name, SoundTest::SilentMpegAudio(2, true)); }
  // The index of the entry with that path, -1 when none.
  static int Find(const char* path) {
    for (int i = 0; i < UserBgm::kUserMusicCount; ++i)
      if (std::strcmp(UserBgm::GetUserMusicList()[i].path, path) == 0) return i;
    return -1;
  }
  static int Listed() {
    int n = 0;
    for (int i = 0; i < UserBgm::kUserMusicCount; ++i)
      n += UserBgm::GetUserMusicList()[i].path[0] != '\0';
    return n;
  }

  ImportCatalogue catalogue_;
  dav::filesystem::test::TempFolder folder_;
};

TEST_F(UserBgmImportTest, FilesAreListedWithTheirAlbumsAndKeepTheirEntriesOnAnotherImport) {
  Write("top.mp3");
  Write("LOUD.MP3");  // not an ".mp3" file
  Write("Album/a.mp3");
  Write("Album/deep/er/b.mp3");
  folder_.WriteFile("Album/notes.txt", "x");
  Write("Other/x.mp3");
  UserBgm::Import(folder_.Path().c_str());
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), folder_.Path() + "/");
  ASSERT_EQ(Listed(), 4);
  struct Want {
    const char* path;
    const char* album;
    const char* file;
  };
  const Want wants[] = {{"Album/a.mp3", "Album", "a.mp3"},
                        {"Album/deep/er/b.mp3", "Album", "b.mp3"},
                        {"Other/x.mp3", "Other", "x.mp3"},
                        {"top.mp3", "", "top.mp3"}};
  UserBgm::UserMusicEntry* list = UserBgm::GetUserMusicList();
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(wants[i].path);
    EXPECT_STREQ(list[i].path, wants[i].path);
    EXPECT_STREQ(list[i].album, wants[i].album);
    EXPECT_STREQ(list[i].fileName, wants[i].file);
    EXPECT_EQ(list[i].volume, 1.0f);
    EXPECT_EQ(list[i].startMilliseconds, 0.0f);
  }
  // The player's settings stay through another import (the folder given
  // with its separator this time).
  list[1].volume = 0.3f;
  list[1].startMilliseconds = 900.0f;
  const std::vector<UserBgm::UserMusicEntry> before(list, list + 4);
  UserBgm::Import((folder_.Path() + "/").c_str());
  EXPECT_EQ(Listed(), 4);
  EXPECT_EQ(std::memcmp(before.data(), list, sizeof(UserBgm::UserMusicEntry) * 4), 0);
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), folder_.Path() + "/");

  // An empty or over-long folder text changes nothing.
  UserBgm::Import("");
  UserBgm::Import(std::string(1023, 'a').c_str());
  EXPECT_EQ(Listed(), 4);
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), folder_.Path() + "/");
}

// The walk looks at a bounded number of entries: a folder picked high up
// a large disk ends it there, with the music found so far.
TEST_F(UserBgmImportTest, TheWalkEndsAfterItsEntryBudgetWithTheFilesFoundSoFar) {
  for (const char* file : {"a/1.mp3", "a/2.mp3", "a/3.mp3"}) Write(file);
  const struct {
    size_t budget;  // the folder "a" and its three files are four entries
    int listed;
    bool said;
  } cases[] = {{4, 3, false}, {3, 2, true}, {0, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    UserBgm::RemoveAll();
    native::testing::LogCapture logged;
    UserBgm::Import(folder_.Path().c_str(), c.budget);
    EXPECT_EQ(Listed(), c.listed);
    EXPECT_EQ(logged.Contains("the rest is not read"), c.said);
  }
}

TEST_F(UserBgmImportTest, AssignmentsFollowARenamedFileAndComeBackAfterARemoval) {
  Write("Album/a.mp3");
  Write("Album/b.mp3");
  UserBgm::Import(folder_.Path().c_str());
  const int a = Find("Album/a.mp3");
  ASSERT_GE(a, 0);
  UserBgm::GetUserMusicList()[a].volume = 0.4f;
  UserBgm::MusicSlot& menu = UserBgm::GetMenuSlots()[3];
  menu.source = static_cast<uint32_t>(a) * 4 + UserBgm::kUserTrack;
  UserBgm::CharacterMusicRecord* record = UserBgm::FindCharacterRecord(kImportCharB);
  ASSERT_NE(record, nullptr);
  record->slots[2].source = static_cast<uint32_t>(a) * 4 + UserBgm::kUserTrack;

  // Renamed: the old entry is emptied and its slots remember it.
  std::filesystem::rename(folder_ / "Album/a.mp3", folder_ / "Album/c.mp3");
  UserBgm::Import(folder_.Path().c_str());
  EXPECT_EQ(Find("Album/a.mp3"), -1);
  EXPECT_GE(Find("Album/c.mp3"), 0);
  for (const UserBgm::MusicSlot* slot : {&menu, &record->slots[2]}) {
    EXPECT_EQ(slot->active, 0);
    EXPECT_STREQ(slot->rememberedPath, "Album/a.mp3");
    EXPECT_EQ(slot->rememberedVolume, 0.4f);
    EXPECT_STREQ(UserBgm::GetSlotFileName(slot), "a.mp3");
  }
  EXPECT_EQ(UserBgm::PlaySlot(&menu, false), -1) << "an inactive slot plays nothing";

  // Renamed back: the slots are relinked with their volume.
  std::filesystem::rename(folder_ / "Album/c.mp3", folder_ / "Album/a.mp3");
  UserBgm::Import(folder_.Path().c_str());
  const int back = Find("Album/a.mp3");
  ASSERT_GE(back, 0);
  EXPECT_EQ(Listed(), 2);
  for (const UserBgm::MusicSlot* slot : {&menu, &record->slots[2]}) {
    EXPECT_EQ(slot->active, 1);
    EXPECT_EQ(slot->Kind(), UserBgm::kUserTrack);
    EXPECT_EQ(slot->Number(), static_cast<uint32_t>(back));
    EXPECT_EQ(slot->rememberedPath[0], '\0');
  }
  EXPECT_EQ(UserBgm::GetUserMusicList()[back].volume, 0.4f);

  // Removal empties the library; importing the folder again brings every
  // assignment back.
  UserBgm::RemoveAll();
  EXPECT_EQ(Listed(), 0);
  EXPECT_EQ(UserBgm::GetMusicRoot()[0], '\0');
  EXPECT_EQ(menu.active, 0);
  EXPECT_STREQ(menu.rememberedPath, "Album/a.mp3");
  UserBgm::Import(folder_.Path().c_str());
  EXPECT_EQ(menu.active, 1);
  EXPECT_EQ(record->slots[2].active, 1);
  EXPECT_STREQ(UserBgm::GetUserMusicList()[menu.Number()].path, "Album/a.mp3");
  EXPECT_EQ(UserBgm::GetUserMusicList()[menu.Number()].volume, 0.4f);

  // The reset keeps the library and drops every user track.
  UserBgm::ResetAll();
  EXPECT_EQ(Listed(), 2);
  EXPECT_EQ(std::string(UserBgm::GetMusicRoot()), folder_.Path() + "/");
  for (const UserBgm::MusicSlot* slot : UserBgm::GetSlotRegistry()) {
    ASSERT_NE(slot->Kind(), UserBgm::kUserTrack);
    ASSERT_EQ(slot->active, 1);
  }
  EXPECT_EQ(menu.Number(), 107u) << "menu slot 3's default";
  EXPECT_EQ(record->slots[2].source, 22u * 4) << "B's default";
}

// A link back up the tree and a tree deeper than any music collection:
// the walk ends, takes what lies within its depth and enters no link.
TEST_F(UserBgmImportTest, TheWalkEntersNoLinkedFolderAndStopsAtItsDepth) {
  Write("Loop/song.mp3");
  ASSERT_EQ(::symlink("..", (folder_ / "Loop/up").c_str()), 0);
  ASSERT_EQ(::symlink((folder_ / "Loop").c_str(), (folder_ / "Again").c_str()), 0);
  std::string deep = "Deep";
  for (int level = 1; level <= UserBgm::kMaxImportDepth + 2; ++level) {
    deep += "/d";
    if (level == UserBgm::kMaxImportDepth - 1) Write((deep + "/last.mp3").c_str());
  }
  Write((deep + "/toodeep.mp3").c_str());
  UserBgm::Import(folder_.Path().c_str());
  EXPECT_EQ(Listed(), 2);
  EXPECT_GE(Find("Loop/song.mp3"), 0);
  EXPECT_EQ(UserBgm::GetUserMusicList()[Find("Loop/song.mp3")].album, std::string("Loop"));
  bool last = false;
  for (int i = 0; i < UserBgm::kUserMusicCount; ++i)
    last = last || std::strstr(UserBgm::GetUserMusicList()[i].path, "/last.mp3") != nullptr;
  EXPECT_TRUE(last);
}

// More files than the list holds: the walk below the folders stops at
// 4,000 files; what finds no empty entry is not listed, and another
// import keeps the list as it is.
TEST_F(UserBgmImportTest, AtMostTheListsCapacityIsTaken) {
  for (int i = 0; i < UserBgm::kUserMusicCount + 5; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "Big/%04d.mp3", i);
    folder_.WriteFile(name, "x");  // the import lists names, it reads no file
  }
  folder_.WriteFile("direct.mp3", "x");
  UserBgm::Import(folder_.Path().c_str());
  EXPECT_EQ(Listed(), UserBgm::kUserMusicCount);
  EXPECT_GE(Find("Big/3999.mp3"), 0);
  EXPECT_EQ(Find("Big/4000.mp3"), -1);
  EXPECT_EQ(Find("direct.mp3"), -1) << "no empty entry left";
  const int last = Find("Big/3999.mp3");
  UserBgm::Import(folder_.Path().c_str());
  EXPECT_EQ(Listed(), UserBgm::kUserMusicCount);
  EXPECT_EQ(Find("Big/3999.mp3"), last);
}

// The section read from a save: user-track numbers outside the list go
// back to their defaults, a vanished file makes its slots inactive with
// the path remembered, records of other characters get their defaults.
TEST_F(UserBgmImportTest, ALoadedSectionIsMadeSafeAndCompletedByTheAfterLoadSteps) {
  Write("Album/here.mp3");
  Write("Album/gone.mp3");
  UserBgm::Import(folder_.Path().c_str());
  const int here = Find("Album/here.mp3");
  const int gone = Find("Album/gone.mp3");
  UserBgm::GetUserMusicList()[gone].volume = 0.25f;
  UserBgm::GetMenuSlots()[0].source = static_cast<uint32_t>(here) * 4 + UserBgm::kUserTrack;
  UserBgm::GetMenuSlots()[1].source = static_cast<uint32_t>(gone) * 4 + UserBgm::kUserTrack;
  UserBgm::GetMenuSlots()[2].source = 4000u * 4 + UserBgm::kUserTrack;
  UserBgm::GetSceneSlot(4)->source = 0xFFFFFFFFu;  // number 0x3FFFFFFF, kind 3
  UserBgm::GetCharacterRecords()[3].slots[1].source = 5000u * 4 + UserBgm::kUserTrack;
  UserBgm::CharacterMusicRecord* a = UserBgm::FindCharacterRecord(kImportCharA);
  ASSERT_NE(a, nullptr);
  a->slots[0].source = 0;  // kind 0 takes the default on load
  a->slots[1].source = 99u * 4 + UserBgm::kMyCharaTrack;

  SaveLoad::SaveStream stream;
  stream.Create(SaveLoad::kSaveTypeSystem);
  ASSERT_TRUE(UserBgm::SaveSection(stream));
  ASSERT_EQ(stream.GetUsed(), UserBgm::kStoredSize);
  std::filesystem::remove(folder_ / "Album/gone.mp3");
  UserBgm::Clear();
  stream.Rewind();
  ASSERT_TRUE(UserBgm::LoadSection(stream));
  UserBgm::Initialize();  // the registry (its tables are replaced again below)
  stream.Rewind();
  ASSERT_TRUE(UserBgm::LoadSection(stream));

  const UserBgm::MusicSlot* menu = UserBgm::GetMenuSlots();
  EXPECT_EQ(menu[0].active, 1);
  EXPECT_EQ(menu[0].Number(), static_cast<uint32_t>(here));
  EXPECT_EQ(menu[1].active, 0);
  EXPECT_STREQ(menu[1].rememberedPath, "Album/gone.mp3");
  EXPECT_EQ(menu[1].rememberedVolume, 0.25f);
  EXPECT_STREQ(UserBgm::GetUserMusicList()[gone].path, "Album/gone.mp3") << "the entry stays";
  EXPECT_EQ(menu[2].source, 93u * 4);
  EXPECT_EQ(menu[2].active, 1);
  EXPECT_EQ(UserBgm::GetSceneSlot(4)->source, 18u * 4);
  EXPECT_EQ(UserBgm::GetCharacterRecords()[3].slots[1].source, 0u);
  EXPECT_EQ(a->slots[0].source, 21u * 4);
  EXPECT_EQ(a->slots[1].source, 99u * 4 + UserBgm::kMyCharaTrack);
  // The playable assignment plays; the others play nothing.
  const int channel = UserBgm::PlaySlot(&menu[0], false);
  EXPECT_GE(channel, Sound::kFirstUserMusicChannel);
  EXPECT_EQ(UserBgm::PlaySlot(&menu[1], false), -1);

  // A stream too short for the section changes nothing.
  SaveLoad::SaveStream shortStream;
  shortStream.Create(SaveLoad::kSaveTypeSystem);
  shortStream.SetReading(false);
  const uint8_t zeros[64] = {};
  shortStream.WriteBytes(zeros, sizeof(zeros));
  shortStream.Rewind();
  shortStream.SetReadableLength(sizeof(zeros));
  EXPECT_FALSE(UserBgm::LoadSection(shortStream));
  EXPECT_EQ(menu[0].Number(), static_cast<uint32_t>(here));
}

// Map battle and stage music, and character music by record.
TEST_F(UserBgmImportTest, BattleStageAndCharacterMusicPlayTheirAssignments) {
  Write("Album/theme.mp3");
  UserBgm::Import(folder_.Path().c_str());
  const int theme = Find("Album/theme.mp3");
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  UserBgm::CharacterMusicRecord* b = UserBgm::FindCharacterRecord(kImportCharB);
  b->slots[1].source = static_cast<uint32_t>(theme) * 4 + UserBgm::kUserTrack;
  UserBgm::CharacterMusicRecord* own = &UserBgm::GetCharacterRecords()[4];
  own->slots[0].source = 60u * 4 + UserBgm::kGameTrackAlt;

  const int user = UserBgm::PlayBattleMusic(-1, kImportCharB, 1);
  EXPECT_GE(user, Sound::kFirstUserMusicChannel);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), &b->slots[1]);
  EXPECT_EQ(Sound::Channels()[user].fadeInTime, 0.0f) << "nothing played before";
  struct Case {
    const char* what;
    int own;
    const uint8_t* id;
    int situation;
    int wantTrack;  // -1: nothing played, the caller's default
  };
  const Case cases[] = {
      {"own character's assignment", 4, nullptr, 0, 60},
      {"kind 0 is the caller's default", -1, kImportCharB, 0, -1},
      {"no record for the id", -1, reinterpret_cast<const uint8_t*>("nobody!!"), 0, -1},
      {"situation outside 0..5", 4, nullptr, 6, -1},
      {"negative situation", -1, kImportCharB, -1, -1},
      {"own index outside the records", 25, kImportCharB, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int channel = UserBgm::PlayBattleMusic(c.own, c.id, c.situation);
    if (c.wantTrack < 0) {
      EXPECT_EQ(channel, -1);
      EXPECT_EQ(UserBgm::GetCurrentSlot(), nullptr);
      continue;
    }
    ASSERT_GE(channel, 0);
    EXPECT_EQ(bgm.CurrentTrack(), c.wantTrack);
    EXPECT_EQ(UserBgm::GetCurrentSlot(), &own->slots[0]);
  }
  // The options: crossfade on fades in the battle music; custom music off
  // leaves every assignment aside.
  bgm.SetCrossfade(false, 1.25f);
  const int faded = UserBgm::PlayBattleMusic(-1, kImportCharB, 1);
  ASSERT_GE(faded, 0);
  EXPECT_FLOAT_EQ(Sound::Channels()[faded].fadeInTime, 1.25f);
  EXPECT_FALSE(bgm.IsCrossfade());
  UserBgm::SetCustomMusicOn(false);
  EXPECT_EQ(UserBgm::PlayBattleMusic(4, nullptr, 0), -1);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), nullptr);
  UserBgm::GetSceneSlot(2)->source = 70u * 4 + UserBgm::kGameTrackAlt;
  EXPECT_EQ(UserBgm::PlayStageMusic(2), -1);
  UserBgm::SetCustomMusicOn(true);
  ASSERT_GE(UserBgm::PlayStageMusic(2), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 70);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), UserBgm::GetSceneSlot(2));
  EXPECT_EQ(UserBgm::PlayStageMusic(3), -1) << "kind 0: the map's own default";
  EXPECT_EQ(UserBgm::PlayStageMusic(8), -1);
  EXPECT_EQ(UserBgm::GetCurrentSlot(), nullptr);

  // Character music: own characters fall back to the given default, the
  // others to their spec's; an index of -1 never reads a record.
  ASSERT_GE(UserBgm::PlayOwnCharacterMusic(4, 0, false, 33), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 60);
  ASSERT_GE(UserBgm::PlayOwnCharacterMusic(4, 1, false, 33), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 33);
  EXPECT_EQ(UserBgm::PlayOwnCharacterMusic(-1, 0, false, 33), -1);
  ASSERT_GE(UserBgm::PlayCharacterMusicById(kImportCharA, 5, false), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 21);
  UserBgm::FindCharacterRecord(kImportCharA)->slots[5].active = 0;
  ASSERT_GE(UserBgm::PlayCharacterMusicById(kImportCharA, 5, false), 0);
  EXPECT_EQ(bgm.CurrentTrack(), 21) << "inactive: the spec's default";
  EXPECT_EQ(UserBgm::PlayCharacterMusicById(reinterpret_cast<const uint8_t*>("nobody!!"), 0, false),
            -1);
}

}  // namespace
