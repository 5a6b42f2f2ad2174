#include "common/source/module/tmap/core/resource/movielist.h"

#include <gtest/gtest.h>

#include "common/source/module/tmap/testsupport/listbytes.h"
#include "native/testsupport/logcapture.h"

namespace TMap {
namespace {

using TMapTest::ListBytes;

TEST(MovieListTest, KindOneSearchesTheFirstTableAndKindZeroTheSecond) {
  ListBytes file;
  file.Magic("TMML").U16(2);
  file.U8(1).U8(7).U16(300).U8(0).U8(8).U16(0);  // first table: 7 fades, 8 does not
  file.U16(1).U8(1).U8(9).U16(0);                // second table: 9 fades
  MovieList list;
  ASSERT_TRUE(list.Read(file.Data(), file.Size()));
  EXPECT_EQ(list.GetFirstTable()[0].value, 300);
  const struct {
    int32_t kind;
    int32_t id;
    bool fade;
  } cases[] = {{1, 7, true},  {0, 7, false}, {1, 8, false},  {0, 9, true},
               {1, 9, false}, {2, 7, false}, {-1, 9, false}, {0, 200, false}};
  for (const auto& c : cases)
    EXPECT_EQ(list.IsBgmFade(c.kind, c.id), c.fade) << c.kind << "/" << c.id;
}

TEST(MovieListTest, ForeignAndCutFilesAreReported) {
  native::testing::LogCapture logged;
  MovieList foreign;
  const ListBytes wrong = ListBytes().Magic("TMMX").U16(0).U16(0);
  EXPECT_FALSE(foreign.Read(wrong.Data(), wrong.Size()));
  EXPECT_TRUE(logged.Contains("[TMapMovieList] 違うタイプのデータです。(FourCC = 544D4D58)\n"))
      << logged.Text();

  // A count far beyond the image: the whole records are kept.
  const ListBytes cut = ListBytes().Magic("TMML").U16(0xFFFF).U8(1).U8(4).U16(0).U8(1);
  MovieList list;
  EXPECT_FALSE(list.Read(cut.Data(), cut.Size()));
  EXPECT_EQ(list.GetFirstTable().size(), 1u);
  EXPECT_TRUE(list.IsBgmFade(1, 4));
  EXPECT_TRUE(logged.Contains("[TMapMovieList] データが途中で切れています。(1 / 65535)\n"))
      << logged.Text();
}

}  // namespace
}  // namespace TMap
