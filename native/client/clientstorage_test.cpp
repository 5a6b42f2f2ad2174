#include "native/client/clientstorage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "native/client/platformclient.h"
#include "native/client/testsupport/tempdatahome.h"

namespace client = native::client;

namespace {

class ClientStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(client::Init()); }
  void TearDown() override {
    client::Shutdown();
    unsetenv("TAVIS_CLIENT_CLOUD");
    unsetenv("TAVIS_CLIENT_CLOUD_QUOTA");
  }
  static std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
  }
  std::vector<std::string> FilesInCloud() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : std::filesystem::recursive_directory_iterator(client::CloudFolder(), ec))
      if (e.is_regular_file())
        names.push_back(std::filesystem::relative(e.path(), client::CloudFolder()).string());
    return names;
  }
  testsupport::TempDataHome home;
};

TEST_F(ClientStorageTest, FilesLiveInTheCloudFolderAndRoundTrip) {
  client::RemoteStorageInterface* rs = client::RemoteStorage();
  ASSERT_NE(rs, nullptr);
  EXPECT_EQ(client::CloudFolder(), home.Path() + "/TAVIS/cloud");
  EXPECT_TRUE(rs->IsCloudEnabledForAccount());
  EXPECT_TRUE(rs->IsCloudEnabledForApp());

  const std::vector<uint8_t> data = Bytes(5000, 3);
  ASSERT_TRUE(rs->FileWrite("SaveData\\savedata1.dat", data.data(), 5000));
  EXPECT_EQ(FilesInCloud(), std::vector<std::string>{"SaveData/savedata1.dat"});
  // Either separator names the same file.
  EXPECT_TRUE(rs->FileExists("SaveData/savedata1.dat"));
  EXPECT_EQ(rs->GetFileSize("SaveData/savedata1.dat"), 5000);

  std::vector<uint8_t> back(6000, 0xEE);
  EXPECT_EQ(rs->FileRead("SaveData\\savedata1.dat", back.data(), 6000), 5000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_EQ(back[5000], 0xEE);
  // A shorter read takes the start of the file.
  std::vector<uint8_t> head(10);
  EXPECT_EQ(rs->FileRead("SaveData\\savedata1.dat", head.data(), 10), 10);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));

  // Rewriting replaces the whole file; an empty file exists with size 0.
  ASSERT_TRUE(rs->FileWrite("SaveData\\savedata1.dat", data.data(), 7));
  EXPECT_EQ(rs->GetFileSize("SaveData\\savedata1.dat"), 7);
  ASSERT_TRUE(rs->FileWrite("empty.dat", nullptr, 0));
  EXPECT_TRUE(rs->FileExists("empty.dat"));
  EXPECT_EQ(rs->FileRead("empty.dat", back.data(), 10), 0);

  EXPECT_TRUE(rs->FileDelete("SaveData\\savedata1.dat"));
  EXPECT_FALSE(rs->FileExists("SaveData\\savedata1.dat"));
  EXPECT_FALSE(rs->FileDelete("SaveData\\savedata1.dat"));
  EXPECT_EQ(rs->FileRead("SaveData\\savedata1.dat", back.data(), 10), 0);
  EXPECT_EQ(rs->GetFileSize("SaveData\\savedata1.dat"), 0);
}

TEST_F(ClientStorageTest, NamesThatLeaveTheCloudFolderAreRefused) {
  client::RemoteStorageInterface* rs = client::RemoteStorage();
  const uint8_t byte = 1;
  const std::string tooLong(client::kMaxCloudNameLength + 1, 'a');
  for (const char* name :
       {"", "/etc/x", "\\x", "../x", "a/../../x", "a//b", "a/./b", "a/", ".", tooLong.c_str()}) {
    EXPECT_FALSE(rs->FileWrite(name, &byte, 1)) << name;
    EXPECT_FALSE(rs->FileExists(name)) << name;
    EXPECT_FALSE(rs->FileDelete(name)) << name;
  }
  EXPECT_FALSE(rs->FileWrite(nullptr, &byte, 1));
  EXPECT_TRUE(FilesInCloud().empty());
  EXPECT_FALSE(std::filesystem::exists(home.Path() + "/x"));
}

TEST_F(ClientStorageTest, SwitchedOffCloudFailsEveryOperationAndKeepsItsFiles) {
  client::RemoteStorageInterface* rs = client::RemoteStorage();
  const uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_TRUE(rs->FileWrite("a.dat", data, 4));

  setenv("TAVIS_CLIENT_CLOUD", "0", 1);
  EXPECT_FALSE(rs->IsCloudEnabledForAccount());
  EXPECT_TRUE(rs->IsCloudEnabledForApp());
  uint8_t back[4] = {};
  EXPECT_FALSE(rs->FileWrite("b.dat", data, 4));
  EXPECT_EQ(rs->FileRead("a.dat", back, 4), 0);
  EXPECT_FALSE(rs->FileExists("a.dat"));
  EXPECT_EQ(rs->GetFileSize("a.dat"), 0);
  EXPECT_FALSE(rs->FileDelete("a.dat"));

  unsetenv("TAVIS_CLIENT_CLOUD");
  EXPECT_EQ(rs->FileRead("a.dat", back, 4), 4);

  client::Shutdown();
  EXPECT_EQ(client::RemoteStorage(), nullptr);
}

TEST_F(ClientStorageTest, WritesBeyondTheQuotaFailAndLeaveTheOldFile) {
  client::RemoteStorageInterface* rs = client::RemoteStorage();
  setenv("TAVIS_CLIENT_CLOUD_QUOTA", "1000", 1);
  const std::vector<uint8_t> a = Bytes(600, 1), b = Bytes(700, 2);
  ASSERT_TRUE(rs->FileWrite("a.dat", a.data(), 600));
  uint64_t total = 0, available = 0;
  ASSERT_TRUE(rs->GetQuota(&total, &available));
  EXPECT_EQ(total, 1000u);
  EXPECT_EQ(available, 400u);

  EXPECT_FALSE(rs->FileWrite("b.dat", b.data(), 401));
  EXPECT_TRUE(rs->FileWrite("b.dat", b.data(), 400));
  // Replacing a file counts only the difference; a refused one stays.
  EXPECT_TRUE(rs->FileWrite("a.dat", b.data(), 600));
  EXPECT_FALSE(rs->FileWrite("a.dat", b.data(), 601));
  std::vector<uint8_t> back(700);
  EXPECT_EQ(rs->FileRead("a.dat", back.data(), 700), 600);
  EXPECT_TRUE(std::equal(back.begin(), back.begin() + 600, b.begin()));
  // No temporary file was left behind.
  EXPECT_EQ(FilesInCloud().size(), 2u);
}

}  // namespace
