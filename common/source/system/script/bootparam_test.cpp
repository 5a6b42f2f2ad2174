#include "common/source/system/script/bootparam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/source/system/script/testsupport/datafolder.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/process.h"
#include "native/testsupport/logcapture.h"

namespace {

std::string Report(const char* language, const char* revision, const char* package) {
  return std::string(">> BootParam::Load() ---------------\n") + ">> TitleId      = \n" +
         ">> ServiceId    = \n" + ">> Language     = " + language + "\n" +
         ">> PatchRev     = " + revision + "\n" + ">> Pkg          = " + package + "\n" +
         ">> ---------------------------------\n";
}

class BootParamTest : public testing::Test {
 protected:
  void SetUp() override { BootParam::Reset(); }
  void TearDown() override { BootParam::Reset(); }

  // Writes the chunk as the file and loads it; returns what was printed.
  std::string LoadSource(const std::string& source) {
    temp_.WriteFile("param.luac", source);
    native::testing::LogCapture logged;
    BootParam::LoadFrom(temp_ / "param.luac");
    return logged.Text();
  }

  dav::filesystem::test::TempFolder temp_;
};

TEST_F(BootParamTest, ReadsTheThreeGlobalsFromTheChunk) {
  struct Case {
    const char* source;
    int language;
    int32_t patchRev;
    int package;
    const char* printed;  // expected report, error lines first
  };
  const std::string kr = Report("KR", "1.00", "UNKNOWN");
  const std::string xx = Report("JP", "1.00", "UNKNOWN");
  const std::string rev = Report("JP", "1.23", "UNKNOWN");
  const std::string asia = Report("EN", "2.ff0", "ASIA");
  const std::string tw = Report("TW", "1.00", "JP");
  const std::string wrongTypes = Report("JP", "1.00", "UNKNOWN");
  const std::string partial =
      "## lua_error 2: [string \"noname\"]:1: attempt to call global 'print' (a nil value)\n" +
      Report("HK", "1.00", "UNKNOWN");
  const Case cases[] = {
      {"Language = 'kr'", 4, 0x00010000, 0, kr.c_str()},
      {"Language = 'XX'", 0, 0x00010000, 0, xx.c_str()},
      {"PatchRev = 0x00010203", 0, 0x00010203, 0, rev.c_str()},
      {"Language = 'en' PatchRev = 0x2FF00 + 0.75 Pkg = 'asia' TitleId = 'x' ServiceId = 'y'", 5,
       0x2FF00, 2, asia.c_str()},
      {"Language = 'Tw' Pkg = 'jp'", 1, 0x00010000, 1, tw.c_str()},
      // Wrong types leave the defaults: a number for a text, a text for the
      // revision, an impossible revision.
      {"Language = 4 PatchRev = '0x20000' Pkg = true", 0, 0x00010000, 0, wrongTypes.c_str()},
      {"PatchRev = 1e300", 0, 0x00010000, 0, wrongTypes.c_str()},
      {"PatchRev = 0/0", 0, 0x00010000, 0, wrongTypes.c_str()},
      // The state is bare: no print. What ran before the error counts.
      {"Language = 'HK' print('x') Language = 'KR'", 2, 0x00010000, 0, partial.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    BootParam::Reset();
    EXPECT_EQ(LoadSource(c.source), c.printed);
    const BootParam::Values& v = BootParam::Get();
    EXPECT_TRUE(v.loaded);
    EXPECT_EQ(v.language, c.language);
    EXPECT_EQ(v.PatchRev, c.patchRev);
    EXPECT_EQ(v.package, c.package);
    EXPECT_STREQ(v.TitleId, "");
    EXPECT_STREQ(v.ServiceId, "");
  }
}

// A precompiled chunk is refused and an endless one stopped, each with one
// line; start-up goes on with what the chunk set before (the defaults).
TEST_F(BootParamTest, PrecompiledOrEndlessChunksGiveOneLineAndTheDefaults) {
  struct Case {
    std::string chunk;
    std::string printed;
    int language;
  } cases[] = {
      {ScriptTest::CompileChunk("Language = 'KR'"),
       "## lua_error 3: noname: precompiled chunk refused; scripts are read as source text "
       "only\n" +
           Report("JP", "1.00", "UNKNOWN"),
       0},
      {"Language = 'KR' while true do end",
       "## lua_error 2: [string \"noname\"]:1: script stopped: it ran past its budget of "
       "10000000 instructions\n" +
           Report("KR", "1.00", "UNKNOWN"),
       4},
  };
  for (const Case& c : cases) {
    BootParam::Reset();
    EXPECT_EQ(LoadSource(c.chunk), c.printed);
    EXPECT_EQ(BootParam::GetLanguage(), c.language);
    EXPECT_EQ(BootParam::GetPatchRev(), BootParam::kDefaultPatchRev);
  }
}

TEST_F(BootParamTest, RevisionNumberIsTheDecimalForm) {
  LoadSource("PatchRev = 0x00010203");
  EXPECT_EQ(BootParam::GetRevisionNumber(), 102);
  BootParam::Reset();
  EXPECT_EQ(BootParam::GetRevisionNumber(), 100);
}

TEST_F(BootParamTest, MissingOrEmptyFileKeepsTheDefaults) {
  native::testing::LogCapture logged;
  BootParam::LoadFrom(temp_ / "none.luac");
  EXPECT_EQ(logged.Text(), Report("JP", "1.00", "UNKNOWN"));
  EXPECT_FALSE(BootParam::Get().loaded);
  EXPECT_EQ(BootParam::GetPatchRev(), BootParam::kDefaultPatchRev);

  temp_.WriteFile("empty.luac", "");
  logged.Clear();
  BootParam::LoadFrom(temp_ / "empty.luac");
  EXPECT_EQ(logged.Text(), Report("JP", "1.00", "UNKNOWN"));
  EXPECT_TRUE(BootParam::Get().loaded);
}

// The file is found beside the program, whatever the working folder.
TEST_F(BootParamTest, LoadReadsTheFileBesideTheProgram) {
  const std::string beside = native::ExecutableDirectory() + BootParam::kFileName;
  ASSERT_NE(native::ExecutableDirectory(), "");
  {
    std::FILE* f = std::fopen(beside.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string chunk = "Language = 'CH' Pkg = 'EN'";
    std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
  }
  // A decoy in the working folder must not be read.
  temp_.WriteFile(BootParam::kFileName, "Language = 'KR'");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  ASSERT_EQ(chdir(temp_.Path().c_str()), 0);
  native::testing::LogCapture logged;
  BootParam::Load();
  const std::string printed = logged.Text();
  EXPECT_EQ(chdir(previous), 0);
  std::remove(beside.c_str());
  EXPECT_EQ(printed, Report("CH", "1.00", "EN"));
  EXPECT_EQ(BootParam::GetLanguage(), 3);
}

}  // namespace
