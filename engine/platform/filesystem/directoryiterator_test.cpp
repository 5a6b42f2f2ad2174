#include "engine/platform/filesystem/directoryiterator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace dav::filesystem {
namespace {

using test::TempFolder;
using Listing = std::vector<std::pair<std::string, bool>>;

Listing List(const Path& folder) {
  Listing out;
  for (DirectoryIterator it(folder); it != DirectoryIterator::End(); ++it)
    out.emplace_back(it->name, (*it).isDirectory);
  return out;
}

TEST(DirectoryIteratorTest, ListsFilesAndFoldersInNameOrder) {
  TempFolder dir;
  dir.WriteFile("music/b.hqa", "1");
  dir.WriteFile("music/A.hqa", "2");
  dir.WriteFile("music/\xE6\x9B\xB2.wav", "3");  // non-ASCII name
  dir.WriteFile("music/album/inner.hqa", "4");   // not listed: no recursion
  dir.MakeFolder("music/Zeta");
  ASSERT_EQ(::symlink((dir / "music/album").c_str(), (dir / "music/link").c_str()), 0);

  const Listing expected = {{"A.hqa", false}, {"album", true}, {"b.hqa", false},
                            {"link", true},   {"Zeta", true},  {"\xE6\x9B\xB2.wav", false}};
  EXPECT_EQ(List(dir / "music"), expected);
  EXPECT_EQ(List(dir.Path() + "\\music\\"), expected);

  Listing ranged;
  for (const DirectoryEntry& e : DirectoryIterator(dir / "music/album"))
    ranged.emplace_back(e.name, e.isDirectory);
  EXPECT_EQ(ranged, (Listing{{"inner.hqa", false}}));

  // Links say so, whatever they point to (a walker that must not loop
  // leaves linked folders aside).
  ASSERT_EQ(::symlink((dir / "music/b.hqa").c_str(), (dir / "music/linkfile").c_str()), 0);
  ASSERT_EQ(::symlink((dir / "music/none").c_str(), (dir / "music/dangling").c_str()), 0);
  std::vector<std::string> links;
  for (const DirectoryEntry& e : DirectoryIterator(dir / "music"))
    if (e.isLink) links.push_back(e.name + (e.isDirectory ? "/" : ""));
  EXPECT_EQ(links, (std::vector<std::string>{"dangling", "link/", "linkfile"}));
}

TEST(DirectoryIteratorTest, EmptyMissingAndFileFoldersEndAtOnce) {
  TempFolder dir;
  dir.MakeFolder("empty");
  dir.WriteFile("file.txt", "x");
  for (const std::string& folder : {dir / "empty", dir / "missing", dir / "file.txt"}) {
    SCOPED_TRACE(folder);
    DirectoryIterator it(folder);
    EXPECT_TRUE(it == DirectoryIterator::End());
    EXPECT_TRUE(it == DirectoryIterator());
    EXPECT_EQ(it->name, "");
  }
}

TEST(DirectoryIteratorTest, CopiesShareOneSearch) {
  TempFolder dir;
  dir.WriteFile("d/1", "");
  dir.WriteFile("d/2", "");
  dir.WriteFile("d/3", "");

  DirectoryIterator a(dir / "d");
  DirectoryIterator b = a;
  EXPECT_TRUE(a == b);
  ++b;
  EXPECT_EQ(a->name, "2");
  DirectoryIterator other(dir / "d");
  EXPECT_TRUE(a != other);  // a second search of the same folder is another search
  EXPECT_EQ(other->name, "1");
  ++a;
  ++a;
  EXPECT_TRUE(a == DirectoryIterator::End());
  EXPECT_TRUE(b == DirectoryIterator::End());
  ++a;  // past the end stays at the end
  EXPECT_TRUE(a == DirectoryIterator::End());

  // The last copy keeps the search alive.
  DirectoryIterator survivor;
  {
    DirectoryIterator first(dir / "d");
    survivor = first;
  }
  EXPECT_EQ(survivor->name, "1");
}

}  // namespace
}  // namespace dav::filesystem
