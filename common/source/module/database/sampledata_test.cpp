// The bundled sample data, written by the Python tools, read by the game's
// own readers: boot parameters, the script library, every language's
// string tables and voice texts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/voicetext.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/script/datafile.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"
#include "native/testsupport/sourcedir.h"

namespace {

using native::testing::SourceDir;

class SampleDataTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string command = "cd '" + folder_.Root() +
                                "' && python3 -B -c \"import sys; sys.path.insert(0, '" +
                                SourceDir() +
                                "/tools/sampledata'); import languages, scripts; "
                                "languages.build('.'); scripts.build('.')\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    LuaChunkRegistry::Clear();
    Language::ReleaseAllTables();
  }
  void TearDown() override {
    LuaChunkRegistry::Clear();
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(Language::kJapanese);
    BootParam::Reset();
    while (MainThreadQueue::RunOne()) {
    }
  }
  ScriptTest::DataFolder folder_;
};

TEST_F(SampleDataTest, ScriptsCompileAndRun) {
  native::testing::LogCapture logged;
  BootParam::LoadFrom(folder_.Absolute("param.luac"));
  EXPECT_TRUE(BootParam::Get().loaded);
  EXPECT_EQ(BootParam::GetLanguage(), 0);
  EXPECT_EQ(BootParam::GetRevisionNumber(), 100);

  LoadScriptLibrary();
  folder_.Write("data/inc.lua", "included = libc.clamp(15, 0, 10)");
  LuaState state;
  state.Open(true);
  const std::string run =
      "libc.include('data/inc.lua') r = included .. tostring(libc.contains({1, 2}, 2))";
  logged.Clear();
  state.DoBuffer(run.data(), run.size(), "t");
  EXPECT_EQ(logged.Text(), "");
  lua_getglobal(state.Get(), "r");
  EXPECT_STREQ(lua_tostring(state.Get(), -1), "10true");
}

TEST_F(SampleDataTest, EveryLanguageHasItsTablesAndVoiceTexts) {
  const uint64_t key = Database::VoiceKey::Parse("T0001C00001_B001");
  ASSERT_NE(key, 0u);
  for (int language = 0; language < Language::kLanguageCount; ++language) {
    SCOPED_TRACE(language);
    Language::SetCurrentLanguage(static_cast<Language::Type>(language));
    for (const char* name : {"AbilitySpecList", "MachineSpecList", "StageList", "messagestring",
                             "SpecProfileList", "MiscData", "DlcTitle"}) {
      EXPECT_TRUE(Language::LoadTable(name)) << name;
    }
    EXPECT_STREQ(Database::GetMessageText(Language::kWindowTitleId), "TAVIS");
    EXPECT_GT(std::string(Database::GetMessageText(102320)).size(), 0u);
    Language::ReleaseAllTables();

    Script::DataBuffer image;
    const std::string path =
        std::string("data/sound/voice/EVM/text/") + Language::GetFolderName(language) + "text.tbl";
    ASSERT_TRUE(Script::ReadDataFile(path.c_str(), &image));
    VoiceTextTable voices;
    ASSERT_TRUE(voices.SetData(std::move(image)));
    const auto texts = voices.Find(key);
    ASSERT_NE(texts.first, nullptr);
    EXPECT_GT(std::string(texts.first).size(), 0u);
    EXPECT_STREQ(texts.second, "T0001C00001");
  }
}

}  // namespace
