#include "common/source/module/groupdispatch/newsarticle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/testsupport/logcapture.h"

namespace GroupDispatch {
namespace {

struct Expected {
  NewsChunk::Kind kind;
  std::string text;
  bool requestable = false;
};

std::vector<Expected> Cut(const std::string& article) {
  std::vector<Expected> found;
  for (const NewsChunk& chunk : CutNewsArticle(article))
    found.push_back({chunk.kind, chunk.text, chunk.requestable});
  return found;
}

bool operator==(const Expected& a, const Expected& b) {
  return a.kind == b.kind && a.text == b.text && a.requestable == b.requestable;
}
void PrintTo(const Expected& e, std::ostream* os) {
  *os << (e.kind == NewsChunk::kText ? "text " : "picture ") << e.text.size() << " bytes \""
      << e.text.substr(0, 20) << "\"" << (e.requestable ? " requestable" : "");
}

constexpr NewsChunk::Kind T = NewsChunk::kText;
constexpr NewsChunk::Kind P = NewsChunk::kPicture;

// Pictures are lines of exactly img_src="<name>"; the text between them is
// gathered into chunks of at most 1023 bytes, a line that would overflow
// the chunk starting the next one.
TEST(NewsArticleTest, TheArticleIsCutIntoTextAndPictureChunksInOrder) {
  const std::string a599(599, 'a'), b499(499, 'b'), c299(299, 'c');
  struct Case {
    const char* what;
    std::string article;
    std::vector<Expected> chunks;
  };
  const Case cases[] = {
      {"a picture line", "img_src=\"news01\"", {{P, "news01", true}}},
      {"no quotes", "img_src=news01", {{T, "img_src=news01"}}},
      {"no closing quote", "img_src=\"news01", {{T, "img_src=\"news01"}}},
      {"a picture first: no empty text before it",
       "img_src=\"p\"\nafter",
       {{P, "p", true}, {T, "after"}}},
      {"text, picture, text",
       "one\ntwo\nimg_src=\"p\"\nthree",
       {{T, "one\ntwo\n"}, {P, "p", true}, {T, "three"}}},
      {"600 and 500 bytes", a599 + "\n" + b499 + "\n", {{T, a599 + "\n"}, {T, b499 + "\n"}}},
      {"three lines of 300 bytes",
       c299 + "\n" + c299 + "\n" + c299 + "\n",
       {{T, c299 + "\n" + c299 + "\n" + c299 + "\n"}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Cut(c.article), c.chunks) << c.what;

  const std::vector<NewsChunk> counted = CutNewsArticle("one\ntwo\n");
  ASSERT_EQ(counted.size(), 1u);
  EXPECT_EQ(counted[0].lineCount, 3);
}

// A name that could leave the picture folder, or that no dictionary could
// carry, keeps its place in the page but is never asked for, and says so.
TEST(NewsArticleTest, UnsafePictureNamesAreNeverRequested) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {{"news01", true},
                        {std::string(kMaxNewsPictureName, 'n'), true},
                        {std::string(kMaxNewsPictureName + 1, 'n'), false},
                        {"", false},
                        {"../news01", false},
                        {"a..b", false},
                        {"sub/news01", false},
                        {"sub\\news01", false},
                        {"c:news01", false},
                        {"news\t01", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsSafeNewsPictureName(c.name), c.safe) << c.name;
    native::testing::LogCapture log;
    const std::vector<NewsChunk> chunks = CutNewsArticle("img_src=\"" + c.name + "\"");
    ASSERT_EQ(chunks.size(), 1u) << c.name;
    EXPECT_EQ(chunks[0].kind, NewsChunk::kPicture);
    EXPECT_EQ(chunks[0].requestable, c.safe) << c.name;
    int refusals = 0;
    for (const std::string& line : log.Messages())
      refusals += line.rfind("[WhatsNew] picture name refused", 0) == 0;
    EXPECT_EQ(refusals, c.safe ? 0 : 1) << c.name;
  }
}

}  // namespace
}  // namespace GroupDispatch
