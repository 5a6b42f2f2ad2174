#include "engine/platform/filesystem/file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace dav::filesystem {
namespace {

using test::TempFolder;

std::string Content(const std::string& path) {
  const auto data = ReadWholeFile(path);
  return data ? std::string(data->begin(), data->end()) : std::string("<missing>");
}

TEST(FileTest, OpenFlagsChooseHowTheFileIsOpened) {
  struct Case {
    const char* name;
    bool exists;  // whether the file is there before Open
    uint32_t flags;
    bool opens;
    const char* after;  // content after writing "new" (when opened with write access) and closing
  };
  const uint32_t R = File::kRead, W = File::kWrite, A = File::kAppend, OA = File::kOpenAlways,
                 T = File::kTruncateExisting, CN = File::kCreateNew;
  const std::vector<Case> cases = {
      {"read existing", true, R, true, "old"},
      {"read missing", false, R, false, "<missing>"},
      {"write existing overwrites in place", true, W, true, "new"},
      {"write missing", false, W, false, "<missing>"},
      {"open always creates", false, W | OA, true, "new"},
      {"open always keeps content", true, R | W | OA, true, "new"},
      {"create new on missing", false, W | CN, true, "new"},
      {"create new on existing fails", true, W | CN, false, "old"},
      {"truncate existing", true, W | T, true, "new"},
      {"truncate missing fails", false, W | T, false, "<missing>"},
      {"truncate without write access fails", true, R | T, false, "old"},
      {"append existing", true, A, true, "oldnew"},
      {"append creates", false, A, true, "new"},
      {"open always wins over create new", true, W | OA | CN, true, "new"},
      {"create new wins over truncate", true, W | CN | T, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const std::string path = dir / "f.bin";
    if (c.exists) dir.WriteFile("f.bin", "old");
    File file;
    ASSERT_EQ(file.Open(path, c.flags), c.opens);
    EXPECT_EQ(file.IsOpen(), c.opens);
    if (c.opens && (c.flags & (File::kWrite | File::kAppend))) {
      EXPECT_EQ(file.Write("new", 3), 3u);
    }
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(Content(path), c.after);
  }
}

TEST(FileTest, ReadsAndSizes) {
  TempFolder dir;
  std::string content;
  for (int i = 0; i < 70000; ++i) content.push_back(static_cast<char>(i * 7));
  dir.WriteFile("data/big.bin", content);

  File file(dir / "data/big.bin", File::kRead);
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.GetSize(), content.size());
  std::vector<char> head(10);
  EXPECT_EQ(file.Read(head.data(), head.size()), 10u);
  EXPECT_EQ(std::string(head.begin(), head.end()), content.substr(0, 10));
  std::vector<char> rest(content.size());
  EXPECT_EQ(file.Read(rest.data(), rest.size()), content.size() - 10);  // short read at the end
  EXPECT_EQ(std::string(rest.begin(), rest.begin() + (content.size() - 10)), content.substr(10));
  EXPECT_EQ(file.Read(rest.data(), 1), 0u);
  EXPECT_EQ(file.Write("x", 1), 0u);  // not opened for writing

  // Reopening closes the first file; a failed open leaves the object closed.
  EXPECT_FALSE(file.Open(dir / "nothing.bin", File::kRead));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.GetSize(), 0u);
  EXPECT_EQ(file.Read(head.data(), head.size()), 0u);
  EXPECT_TRUE(file.Close());
}

TEST(FileTest, AcceptsBothSeparatorsAndRefusesFolders) {
  TempFolder dir;
  dir.WriteFile("sub/deeper/x.txt", "xyz");
  File file;
  EXPECT_TRUE(file.Open(dir.Path() + "\\sub\\deeper/x.txt", File::kRead));
  EXPECT_EQ(file.GetSize(), 3u);
  EXPECT_FALSE(file.Open(dir / "sub", File::kRead));
  EXPECT_FALSE(file.Open("", File::kRead));
  // Case is kept: no other spelling finds the file.
  EXPECT_FALSE(file.Open(dir / "sub/deeper/X.txt", File::kRead));
}

TEST(FileTest, MovingHandsTheFileOver) {
  TempFolder dir;
  dir.WriteFile("a.txt", "abc");
  File first(dir / "a.txt", File::kRead);
  File second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  ASSERT_TRUE(second.IsOpen());
  char buf[3];
  EXPECT_EQ(second.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(FileTest, ReadsWholeFiles) {
  TempFolder dir;
  dir.WriteFile("empty.bin", "");
  dir.WriteFile("text.txt", std::string("a\0b\xff", 4));
  dir.MakeFolder("folder");

  const auto empty = ReadWholeFile(dir / "empty.bin");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  const auto text = ReadWholeFile(dir.Path() + "\\text.txt");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, (std::vector<uint8_t>{'a', 0, 'b', 0xff}));

  EXPECT_FALSE(ReadWholeFile(dir / "missing.bin").has_value());
  EXPECT_FALSE(ReadWholeFile(dir / "folder").has_value());
}

TEST(FileTest, MapsWholeFilesReadOnly) {
  TempFolder dir;
  dir.WriteFile("empty.bin", "");
  dir.WriteFile("text.txt", std::string("a\0b\xff", 4));
  dir.MakeFolder("folder");
  struct Case {
    std::string path;
    bool opens;
    std::string content;
  };
  const Case cases[] = {
      {dir / "text.txt", true, std::string("a\0b\xff", 4)},
      {dir.Path() + "\\text.txt", true, std::string("a\0b\xff", 4)},
      {dir / "empty.bin", true, ""},
      {dir / "missing.bin", false, ""},
      {dir / "folder", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MappedFile mapped(c.path);
    ASSERT_EQ(mapped.IsOpen(), c.opens);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.Data()), mapped.Size()), c.content);
  }

  // Moving hands the mapping over; reopening a closed one maps afresh.
  MappedFile first(dir / "text.txt");
  MappedFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(first.Size(), 0u);
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(second.Data()[3], 0xff);
  first = std::move(second);
  EXPECT_EQ(first.Size(), 4u);
  EXPECT_FALSE(first.Open(dir / "missing.bin"));
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(first.Data(), nullptr);
}

TEST(FileTest, ExistenceTests) {
  TempFolder dir;
  dir.WriteFile("music/caf\xC3\xA9.hqa", "x");
  struct Case {
    std::string path;
    bool exists, isDirectory;
  };
  const std::vector<Case> cases = {
      {dir / "music/caf\xC3\xA9.hqa", true, false},
      {dir.Path() + "\\music\\caf\xC3\xA9.hqa", true, false},
      {dir / "music", true, true},
      {dir.Path() + "\\music\\", true, true},
      {dir / "music/cafe.hqa", false, false},
      {dir / "MUSIC", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Exists(c.path), c.exists);
    EXPECT_EQ(PathExists(c.path.c_str()), c.exists);
    EXPECT_EQ(IsDirectory(c.path), c.isDirectory);
  }
  EXPECT_FALSE(PathExists(nullptr));
}

TEST(FileTest, CreatesFolderChains) {
  TempFolder dir;
  EXPECT_TRUE(CreateDirectories(dir.Path() + "\\save\\TAVIS//slot1/"));
  EXPECT_TRUE(IsDirectory(dir / "save/TAVIS/slot1"));
  EXPECT_TRUE(CreateDirectories(dir / "save/TAVIS"));  // already there

  dir.WriteFile("plain", "x");
  EXPECT_FALSE(CreateDirectories(dir / "plain"));
  EXPECT_FALSE(CreateDirectories(dir / "plain/below"));
  EXPECT_FALSE(CreateDirectories(""));
}

}  // namespace
}  // namespace dav::filesystem
