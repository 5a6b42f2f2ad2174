#include "common/source/system/language/language.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/client/platformclient.h"
#include "native/testsupport/logcapture.h"

namespace {

using LanguageTest::BuildTable;

const char* Text(const char* table, uint32_t id) {
  const Language::StringTable* t = Language::FindTable(table);
  return t != nullptr ? t->Find(id) : nullptr;
}

void DrainJobs() {
  while (MainThreadQueue::RunOne()) {
  }
}

int g_hookCalls = 0;

class LanguageTest : public testing::Test {
 protected:
  void SetUp() override {
    DrainJobs();
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(Language::kJapanese);
    Language::SetSwitchHook(nullptr);
    g_hookCalls = 0;
  }
  void TearDown() override {
    Language::ReleaseAllTables();
    Language::SetCurrentLanguage(Language::kJapanese);
    Language::SetSwitchHook(nullptr);
    DrainJobs();
    native::client::Shutdown();
    unsetenv("TAVIS_UI_LANGUAGE");
  }

  // A table of one message in a language folder of the default folder.
  void WriteMessage(int language, const std::string& name, uint32_t id, const std::string& text) {
    folder_.Write(
        std::string(Language::kDefaultFolder) + Language::GetFolderName(language) + name + ".tbl",
        BuildTable({{id, text}}));
  }

  // Start-up as the game does it: the platform's UI language, then
  // Initialize; what it printed is returned.
  std::string Initialize(const char* uiLanguage) {
    setenv("TAVIS_UI_LANGUAGE", uiLanguage, 1);
    native::client::Init();
    native::testing::LogCapture logged;
    Language::Initialize();
    return logged.Text();
  }

  ScriptTest::DataFolder folder_;
};

TEST_F(LanguageTest, FolderNamesAndSelectableLanguages) {
  const char* folders[] = {"japanese/", "tchinese/tw/", "tchinese/hk/",
                           "schinese/", "korean/",      "english/"};
  for (int i = 0; i < Language::kLanguageCount; ++i)
    EXPECT_STREQ(Language::GetFolderName(i), folders[i]);
  EXPECT_STREQ(Language::GetFolderName(6), "");
  EXPECT_STREQ(Language::GetFolderName(-1), "");
  EXPECT_EQ(Language::GetSelectableLanguages(), (std::vector<Language::Type>{0, 1, 2, 3, 4, 5}));
}

TEST_F(LanguageTest, LoadsTablesFromTheFolderOfEveryLanguage) {
  for (int language = 0; language < Language::kLanguageCount; ++language) {
    WriteMessage(language, "messagestring", 100005, "title-" + std::to_string(language));
  }
  for (int language = 0; language < Language::kLanguageCount; ++language) {
    SCOPED_TRACE(language);
    Language::SetCurrentLanguage(static_cast<Language::Type>(language));
    ASSERT_TRUE(Language::LoadTable("messagestring"));
    EXPECT_EQ(std::string(Text("MessageString", 100005)), "title-" + std::to_string(language));
    EXPECT_EQ(Language::FindTable("messagestring")->GetTemplate(), nullptr);
    EXPECT_TRUE(Language::UnloadTable("MESSAGESTRING"));
    EXPECT_EQ(Language::FindTable("messagestring"), nullptr);
    EXPECT_FALSE(Language::UnloadTable("messagestring"));
  }
}

TEST_F(LanguageTest, LoadTableKeepsTheFirstTableOfANameAndListsNothingOnFailure) {
  WriteMessage(0, "menu", 1, "first");
  folder_.Write("data/other/menu.tbl", BuildTable({{1, "second"}}));
  folder_.Write("data/language/japanese/broken.tbl", BuildTable({{1, "x"}}, 0x00020000));

  ASSERT_TRUE(Language::LoadTable("menu"));
  // Listed already: true at once, even from another folder.
  EXPECT_TRUE(Language::LoadTable("Menu", "data/other/"));
  EXPECT_STREQ(Text("menu", 1), "first");
  EXPECT_EQ(Language::GetTableCount(), 1u);
  // A reload takes the new folder.
  EXPECT_TRUE(Language::ReloadTable("menu", "data/other/"));
  EXPECT_STREQ(Text("menu", 1), "second");
  EXPECT_EQ(Language::GetTableCount(), 1u);

  native::testing::LogCapture logged;
  EXPECT_FALSE(Language::LoadTable("missing"));  // the file layer reports the miss
  logged.Clear();
  EXPECT_FALSE(Language::LoadTable("broken"));
  EXPECT_EQ(logged.Text(), "## Language::StringTable::setTable - version error (20000 != 10100)\n");
  // Folders outside the data folder are refused.
  EXPECT_FALSE(Language::LoadTable("passwd", "/etc/"));
  EXPECT_FALSE(Language::LoadTable("menu2", "data/../"));
  EXPECT_EQ(Language::GetTableCount(), 1u);
  EXPECT_EQ(Language::FindTable("missing"), nullptr);
  EXPECT_EQ(Language::FindTable("broken"), nullptr);
}

TEST_F(LanguageTest, FolderTemplatesMarkTheLanguageFolder) {
  const std::string stage = "data/tmap/stage/001_001/stringTable/";
  folder_.Write(stage + "japanese/talk.tbl", BuildTable({{1, "ja"}}));
  folder_.Write(stage + "english/talk.tbl", BuildTable({{1, "en"}}));
  folder_.Write(stage + "english/fixed.tbl", BuildTable({{1, "fixed"}}));

  ASSERT_TRUE(Language::LoadTable("talk", (stage + "japanese/").c_str()));
  EXPECT_EQ(std::string(Language::FindTable("talk")->GetTemplate()), stage + "<lng>");
  // The English folder while the language is Japanese: no marker.
  ASSERT_TRUE(Language::LoadTable("fixed", (stage + "english/").c_str()));
  EXPECT_EQ(std::string(Language::FindTable("fixed")->GetTemplate()), stage + "english/");
  // The last occurrence of the language folder is the one replaced.
  folder_.Write("data/japanese/x/japanese/deep.tbl", BuildTable({{1, "deep"}}));
  ASSERT_TRUE(Language::LoadTable("deep", "data/japanese/x/japanese/"));
  EXPECT_STREQ(Language::FindTable("deep")->GetTemplate(), "data/japanese/x/<lng>");
}

TEST_F(LanguageTest, InitializeLoadsTheResidentTablesInThePlatformLanguage) {
  const char* resident[] = {"AbilitySpecList", "MachineSpecList", "StageList", "messagestring",
                            "SpecProfileList", "MiscData",        "DlcTitle"};
  for (const char* name : resident) WriteMessage(4, name, 1, std::string(name) + "-ko");
  WriteMessage(4, "messagestring", Language::kWindowTitleId, "타이틀");
  WriteMessage(0, "messagestring", Language::kWindowTitleId, "タイトル");
  BootParam::Reset();  // boot language 0, replaced by the platform's

  Initialize("koreana");
  EXPECT_EQ(Language::GetLanguage(), Language::kKorean);
  EXPECT_EQ(Language::GetTableCount(), 7u);
  EXPECT_STREQ(Text("messagestring", Language::kWindowTitleId), "타이틀");
  for (const char* name : resident) {
    EXPECT_TRUE(Language::IsResident(name)) << name;
    EXPECT_FALSE(Language::UnloadTable(name)) << name;
  }
  EXPECT_EQ(Language::GetTableCount(), 7u);
  // The window title is set through a main-thread job.
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 1u);
  // The fonts of the language are set up.
  EXPECT_STREQ(Language::GetLanguageFontFile(4), "data/resident/qz06.rnm");
  EXPECT_NE(Language::GetMainFontId(0), 0u);

  // Tables loaded later are not resident.
  WriteMessage(4, "extra", 1, "x");
  ASSERT_TRUE(Language::LoadTable("extra"));
  EXPECT_FALSE(Language::IsResident("extra"));
  EXPECT_TRUE(Language::UnloadTable("extra"));

  Language::ReleaseAllTables();
  EXPECT_EQ(Language::GetTableCount(), 0u);
  EXPECT_EQ(Language::GetMainFontIds(), nullptr);
}

TEST_F(LanguageTest, SwitchReloadsEveryTableOfALanguageFolder) {
  WriteMessage(0, "messagestring", Language::kWindowTitleId, "ja-title");
  WriteMessage(5, "messagestring", Language::kWindowTitleId, "en-title");
  WriteMessage(0, "onlyJapanese", 1, "ja-only");
  const std::string stage = "data/tmap/stage/002_001/stringTable/";
  folder_.Write(stage + "japanese/talk.tbl", BuildTable({{1, "ja-talk"}}));
  folder_.Write(stage + "english/talk.tbl", BuildTable({{1, "en-talk"}}));
  folder_.Write("data/misc/credits.tbl", BuildTable({{1, "credits"}}));
  Initialize("japanese");
  ASSERT_TRUE(Language::LoadTable("onlyJapanese"));
  ASSERT_TRUE(Language::LoadTable("talk", (stage + "japanese/").c_str()));
  ASSERT_TRUE(Language::LoadTable("credits", "data/misc/"));
  Language::StringTable* messages = Language::FindTable("messagestring");
  const uint32_t japaneseFont = Language::GetMainFontId(0);
  Language::SetSwitchHook([] { ++g_hookCalls; });
  DrainJobs();

  native::testing::LogCapture logged;
  Language::SetLanguage(Language::kEnglish);
  const std::string printed = logged.Text();
  EXPECT_EQ(Language::GetLanguage(), Language::kEnglish);
  EXPECT_EQ(Language::FindTable("messagestring"), messages);  // same object, new data
  EXPECT_STREQ(Text("messagestring", Language::kWindowTitleId), "en-title");
  EXPECT_STREQ(Text("talk", 1), "en-talk");
  EXPECT_STREQ(Text("credits", 1), "credits");
  EXPECT_EQ(Text("onlyJapanese", 1), nullptr);  // listed without data
  EXPECT_NE(Language::FindTable("onlyJapanese"), nullptr);
  EXPECT_NE(printed.find("言語切替が不要なファイルです。(credits.tbl)\n"), std::string::npos)
      << printed;
  EXPECT_NE(printed.find("切替先言語に文字列テーブルが存在しませんでした。(data/language/english/"
                         "onlyJapanese.tbl)\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(Language::GetMainFontId(0), japaneseFont);  // Japanese and English share the font file
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 1u);        // the title
  DrainJobs();

  // The same language again does nothing.
  Language::SetLanguage(Language::kEnglish);
  EXPECT_EQ(g_hookCalls, 1);
  EXPECT_EQ(MainThreadQueue::QueuedCount(), 0u);

  // Back to Japanese: the missing table is back.
  logged.Clear();
  Language::SetLanguage(Language::kJapanese);
  EXPECT_STREQ(Text("onlyJapanese", 1), "ja-only");
  EXPECT_STREQ(Text("talk", 1), "ja-talk");
  EXPECT_STREQ(Text("messagestring", Language::kWindowTitleId), "ja-title");
  EXPECT_EQ(g_hookCalls, 2);

  // Korean has its own font file; an unknown language changes nothing.
  logged.Clear();
  Language::SetLanguage(Language::kKorean);
  EXPECT_NE(Language::GetMainFontId(0), japaneseFont);
  Language::SetLanguage(9);
  const std::string unknown = logged.Text();
  EXPECT_NE(unknown.find("## Language::SetLanguage - unsupported language (9)\n"),
            std::string::npos);
  EXPECT_EQ(Language::GetLanguage(), Language::kKorean);
}

// A switch asked for on a worker thread happens on the main thread, when
// it runs its jobs, and the worker learns when it is done.
TEST_F(LanguageTest, SwitchFromAWorkerRunsOnTheMainThread) {
  WriteMessage(0, "messagestring", 7, "ja");
  WriteMessage(5, "messagestring", 7, "en");
  Initialize("japanese");
  DrainJobs();

  std::atomic<bool> returned{false};
  std::atomic<bool> hookOnMain{false};
  static std::atomic<bool>* s_hookOnMain;
  s_hookOnMain = &hookOnMain;
  Language::SetSwitchHook([] { *s_hookOnMain = Language::IsMainThread(); });
  std::thread worker([&] {
    EXPECT_FALSE(Language::IsMainThread());
    Language::SetLanguage(Language::kEnglish);
    returned = true;
  });
  // Until the main thread runs its jobs nothing changes, however long.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (MainThreadQueue::QueuedCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(MainThreadQueue::QueuedCount(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(returned);
  EXPECT_EQ(Language::GetLanguage(), Language::kJapanese);
  EXPECT_STREQ(Text("messagestring", 7), "ja");

  native::testing::LogCapture logged;
  EXPECT_TRUE(MainThreadQueue::RunOne());
  worker.join();
  EXPECT_TRUE(returned);
  EXPECT_TRUE(hookOnMain);
  EXPECT_EQ(Language::GetLanguage(), Language::kEnglish);
  EXPECT_STREQ(Text("messagestring", 7), "en");

  // RequestLanguage does not wait.
  std::future<void> done = Language::RequestLanguage(Language::kJapanese);
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  DrainJobs();
  EXPECT_EQ(done.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
  EXPECT_STREQ(Text("messagestring", 7), "ja");
}

}  // namespace
