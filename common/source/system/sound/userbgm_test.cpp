#include "common/source/system/sound/userbgm.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "common/source/system/save/savestream.h"

namespace {

// Pages of [begin, begin + size) in memory.
size_t ResidentPages(const void* begin, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(begin) / page * page;
  const size_t length = reinterpret_cast<uintptr_t>(begin) + size - first;
  std::vector<unsigned char> resident((length + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(first), length, resident.data()) != 0) return 0;
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

std::vector<uint8_t> WrittenStore() {
  SaveLoad::SaveStream stream;
  stream.Create(SaveLoad::kSaveTypeSystem);
  stream.SetReading(false);
  EXPECT_TRUE(UserBgm::Serialize(stream));
  const uint8_t* bytes = stream.GetBuffer();
  return std::vector<uint8_t>(bytes, bytes + stream.GetUsed());
}

// A cleared store hands its pages back, so most of the user music list is
// untouched, as in a program that never had any, whatever ran before.
TEST(UserBgmStoreTest, WritingTheStoreReadsNoUntouchedPageAndGivesTheSameBytesAsReadingThemAll) {
  UserBgm::Clear();
  UserBgm::Initialize();
  UserBgm::UserMusicEntry* list = UserBgm::GetUserMusicList();
  std::strcpy(list[2000].path, "album/track.mp3");
  list[2000].volume = 0.5f;
  std::strcpy(UserBgm::GetMusicRoot(), "/home/player/Music");
  const size_t listSize = sizeof(UserBgm::UserMusicEntry) * UserBgm::kUserMusicCount;
  const size_t residentBefore = ResidentPages(list, listSize);
  ASSERT_LT(residentBefore, listSize / static_cast<size_t>(sysconf(_SC_PAGESIZE)) / 2);

  const std::vector<uint8_t> written = WrittenStore();
  EXPECT_EQ(written.size(), UserBgm::kStoredSize);
  EXPECT_EQ(ResidentPages(list, listSize), residentBefore);

  // Every page of the list touched: the bytes written are the same.
  volatile uint8_t sink = 0;
  const auto* bytes = reinterpret_cast<const volatile uint8_t*>(list);
  for (size_t i = 0; i < listSize; ++i) sink = sink + bytes[i];
  std::memset(static_cast<void*>(&list[3999]), 0, sizeof(list[3999]));
  EXPECT_EQ(WrittenStore(), written);
  UserBgm::Clear();
  EXPECT_EQ(ResidentPages(list, listSize), 0u) << "a cleared store touches no page";
}

}  // namespace
