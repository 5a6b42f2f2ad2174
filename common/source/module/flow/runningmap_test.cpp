#include "common/source/module/flow/runningmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace GameFlow {
namespace {

// A reading stream over a map block: the length word, then `present`
// bytes of state (the image ends there).
struct Block {
  explicit Block(uint32_t length, size_t present) {
    stream.Create(SaveLoad::kSaveTypeMap);
    stream.SerializeValue(&length);
    for (size_t i = 0; i < present; ++i) {
      uint8_t byte = static_cast<uint8_t>(i + 1);
      stream.SerializeValue(&byte);
    }
    stream.SetReading(true);
    stream.Rewind();
    stream.SetReadableLength(4 + present);
  }
  SaveLoad::SaveStream stream;
};

size_t Count(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// The block's length comes from a file: one that claims more bytes than
// the image holds fails the load with one line, and drops what an earlier
// load kept; an honest one keeps exactly its bytes.
TEST(MapSaveBlock, ALengthIsBoundByTheBytesPresent) {
  {
    Block honest(3, 3);
    ASSERT_TRUE(LoadMapState(honest.stream));
    EXPECT_EQ(honest.stream.GetUsed(), 7u);
  }
  ASSERT_TRUE(HasLoadedMapState());
  const struct {
    const char* name;
    uint32_t length;
    size_t present;
    const char* printed;
  } lies[] = {
      {"one byte more than present", 9, 8, "マップデータの長さが不正です (9 > 8)"},
      {"past a save's capacity", 0xFFFFFFFFu, 16, "マップデータの長さが不正です (4294967295 > 16)"},
      {"the length word cut short", 0, 0, "マップデータが途中で切れています"},
  };
  for (const auto& lie : lies) {
    SCOPED_TRACE(lie.name);
    Block block(lie.length, lie.present);
    if (lie.present == 0) block.stream.SetReadableLength(2);
    native::testing::LogCapture log;
    EXPECT_FALSE(LoadMapState(block.stream));
    EXPECT_FALSE(HasLoadedMapState()) << "nothing is kept";
    EXPECT_EQ(Count(log.Text(), lie.printed), 1u) << log.Text();
    EXPECT_EQ(Count(log.Text(), "## "), 1u) << log.Text();
  }
  {
    Block honest(3, 3);
    ASSERT_TRUE(LoadMapState(honest.stream));
  }
  EXPECT_EQ(TakeLoadedMapState(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(HasLoadedMapState()) << "handed over once";
}

}  // namespace
}  // namespace GameFlow
