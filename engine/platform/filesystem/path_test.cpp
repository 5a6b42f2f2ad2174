#include "engine/platform/filesystem/path.h"

#include <gtest/gtest.h>

#include <vector>

namespace dav::filesystem {
namespace {

struct Decomposition {
  const char* path;
  const char* filename;
  const char* stem;
  const char* extension;
  const char* parent;
};

TEST(PathTest, TakesPathsApart) {
  const std::vector<Decomposition> cases = {
      // path              filename      stem        extension  parent
      {"", "", "", "", ""},
      {"file", "file", "file", "", ""},
      {"a/b/c", "c", "c", "", "a/b"},
      {"a\\b\\c", "c", "c", "", "a\\b"},
      {"a/b\\c.png", "c.png", "c", ".png", "a/b"},
      {"a/b/", ".", ".", "", "a/b"},
      {"a\\b\\", ".", ".", "", "a\\b"},
      {"a//", ".", ".", "", "a"},
      {"/", "/", "/", "", ""},
      {"\\", "\\", "\\", "", ""},
      {"/a", "a", "a", "", "/"},
      {"c:", "c:", "c:", "", ""},
      {"c:foo", "foo", "foo", "", "c:"},
      {"c:/a", "a", "a", "", "c:/"},
      {"c:\\a\\b.txt", "b.txt", "b", ".txt", "c:\\a"},
      {"c:/", "/", "/", "", "c:"},
      {"//net", "//net", "//net", "", ""},
      {"//net/share", "share", "share", "", "//net/"},
      {"dir.v2/file", "file", "file", "", "dir.v2"},
      {"file.tar.gz", "file.tar.gz", "file.tar", ".gz", ""},
      {"data/.hidden", ".hidden", "", ".hidden", "data"},
      {"data/name.", "name.", "name", ".", "data"},
      {"..", "..", "..", "", ""},
      {"a/..", "..", "..", "", "a"},
      {".", ".", ".", "", ""},
      {"data/images/schips.txd", "schips.txd", "schips", ".txd", "data/images"},
  };
  for (const Decomposition& c : cases) {
    SCOPED_TRACE(c.path);
    const Path p(c.path);
    EXPECT_EQ(p.Filename().String(), c.filename);
    EXPECT_EQ(p.Stem().String(), c.stem);
    EXPECT_EQ(p.Extension().String(), c.extension);
    EXPECT_EQ(p.ParentPath().String(), c.parent);
    EXPECT_EQ(Filename(c.path).String(), c.filename);
    EXPECT_EQ(ParentPath(c.path).String(), c.parent);
  }
}

TEST(PathTest, ReplacesExtensions) {
  struct Case {
    const char* path;
    const char* extension;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"a/b.png", "dds", "a/b.dds"},
      {"a/b", ".txd", "a/b.txd"},
      {"a/b.png", "", "a/b"},
      {"a\\b.tar.gz", ".zip", "a\\b.tar.zip"},
      {"dir.v2/file", "bin", "dir.v2/file.bin"},
      {"a/b/", "x", "a/b/.x"},
      {"", "x", ".x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ReplaceExtension(c.path, c.extension).String(), c.result);
    Path p(c.path);
    EXPECT_EQ(p.ReplaceExtension(c.extension).String(), c.result);
    EXPECT_EQ(p.String(), c.result);
  }
}

TEST(PathTest, AppendsWithForwardSlash) {
  struct Case {
    const char* a;
    const char* b;
    const char* result;
  };
  const std::vector<Case> cases = {
      {"a", "b", "a/b"},    {"a/", "b", "a/b"},    {"a\\", "b", "a\\/b"},
      {"", "b", "b"},       {"a", "", "a"},        {"a", "/b", "a/b"},
      {"a/", "/b", "a//b"}, {"a", "\\b", "a/\\b"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + c.b);
    EXPECT_EQ(Append(c.a, c.b).String(), c.result);
    EXPECT_EQ((Path(c.a) / c.b).String(), c.result);
    Path p(c.a);
    p /= c.b;
    EXPECT_EQ(p.String(), c.result);
  }
}

TEST(PathTest, ComparesStrings) {
  EXPECT_TRUE(Path("a/B.png") == Path("a/B.png"));
  EXPECT_FALSE(Path("a/B.png") == Path("a/b.png"));
  EXPECT_FALSE(Path("a/b") == Path("a\\b"));

  EXPECT_EQ(EqualsNoCase("Data/IMAGES.txd", "data/images.TXD"), 0);
  EXPECT_LT(EqualsNoCase("abc", "ABD"), 0);
  EXPECT_GT(EqualsNoCase("abd", "ABC"), 0);
  EXPECT_LT(EqualsNoCase("ab", "ABC"), 0);
  EXPECT_GT(EqualsNoCase("abc", "AB"), 0);
  EXPECT_LT(EqualsNoCase("_", "A"), 0);  // compared in lower case: '_' < 'a'

  struct Affix {
    const char* text;
    const char* affix;
    bool starts, ends;
  };
  const std::vector<Affix> cases = {
      {"sound.hqa", ".hqa", false, true},
      {"sound.hqa", "sound", true, false},
      {"a", "abc", false, false},
      {"abc", "", true, true},
      {"", "", true, true},
      {"abc", "abc", true, true},
      {"x.HQA", ".hqa", false, false},
  };
  for (const Affix& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
    EXPECT_EQ(StartsWith(c.text, c.affix), c.starts);
    EXPECT_EQ(EndsWith(c.text, c.affix), c.ends);
  }
}

TEST(PathTest, NativeFormUsesForwardSlashes) {
  EXPECT_EQ(ToNativePath("data\\resident/libc.luac"), "data/resident/libc.luac");
  EXPECT_EQ(ToNativePath("Data\\Mixed"), "Data/Mixed");
}

}  // namespace
}  // namespace dav::filesystem
