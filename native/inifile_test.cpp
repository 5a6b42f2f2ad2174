#include "native/inifile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace native {
namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/inifileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/config.ini";
  }
  void TearDown() override {
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  std::string path_;
};

TEST_F(IniFileTest, ReadsValuesByCaseInsensitiveNames) {
  Write(
      "; settings\r\n[Other]\r\nx=99\r\n[ window ]\r\n X = -12 \r\ny=7abc\r\nz=abc\r\n"
      "big=99999999999\r\nsmall=-99999999999\r\n");
  IniFile ini(path_);
  struct Case {
    const char* section;
    const char* key;
    int expected;
  } cases[] = {
      {"Window", "x", -12},       {"WINDOW", "y", 7},           {"Window", "z", 0},
      {"Window", "big", INT_MAX}, {"Window", "small", INT_MIN}, {"Window", "missing", 42},
      {"Other", "x", 99},         {"Nowhere", "x", 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.GetInt(c.section, c.key, 42), c.expected) << c.section << "." << c.key;
  }
  EXPECT_EQ(ini.GetString("Window", "y", ""), "7abc");
  EXPECT_EQ(IniFile(dir_ + "/absent.ini").GetInt("Window", "x", 0), 0);
}

TEST_F(IniFileTest, WritesKeepEverythingElse) {
  IniFile ini(path_);
  // A missing file is created with the section.
  ASSERT_TRUE(ini.SetString("Window", "x", "10"));
  EXPECT_EQ(Read(), "[Window]\nx=10\n");

  Write("; keep me\n[Window]\nx=10\nother=abc\n\n[Audio]\nvolume=3\n");
  ASSERT_TRUE(ini.SetString("window", "X", "-5"));   // replaced in place
  ASSERT_TRUE(ini.SetString("Window", "y", "20"));   // added inside its section
  ASSERT_TRUE(ini.SetString("Video", "mode", "2"));  // new section at the end
  EXPECT_EQ(Read(),
            "; keep me\n[Window]\nX=-5\nother=abc\ny=20\n\n[Audio]\nvolume=3\n[Video]\nmode=2\n");
  EXPECT_EQ(ini.GetInt("Window", "x", 0), -5);
  EXPECT_EQ(ini.GetInt("Audio", "volume", 0), 3);
}

TEST_F(IniFileTest, FailedWriteReportsAndLeavesNothing) {
  IniFile ini(dir_ + "/no/such/folder/config.ini");
  EXPECT_FALSE(ini.SetString("Window", "x", "1"));
  EXPECT_EQ(ini.GetInt("Window", "x", 0), 0);
}

}  // namespace
}  // namespace native
