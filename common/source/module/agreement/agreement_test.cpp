#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/source/module/agreement/agreementlanguagesetting.h"
#include "common/source/module/agreement/agreementpagedialog.h"
#include "common/source/module/agreement/analyticsoption.h"
#include "common/source/module/agreement/pagestepping.h"
#include "common/source/module/telemetry/kpiservice.h"
#include "common/source/module/telemetry/systemparameter.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/system/sound/sound.h"
#include "common/source/system/sound/testsupport/pkdbuilder.h"
#include "common/source/system/task/testsupport/frametime.h"
#include "common/source/system/telemetry/httprequestdispatcher.h"
#include "common/source/system/telemetry/kpisettings.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/layaniobject.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "engine/renderer/renderer.h"
#include "native/client/platformclient.h"
#include "native/client/testsupport/httpserver.h"
#include "native/client/testsupport/tempdatahome.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"

namespace Agreement {
namespace {

using TaskTest::kFrame;

// ---- Stepping ----------------------------------------------------------------------

TEST(PageSteppingTest, StepsStopAtTheEndsUnlessAFreshPressWraps) {
  struct Case {
    uint32_t triggered;
    uint32_t repeat;
    bool wrap;
    int32_t from;
    int32_t to;
    bool changed;
  };
  const Case cases[] = {
      {Input::kDown, Input::kDown, false, 0, 1, true},
      {0, Input::kUp, false, 2, 1, true},
      {Input::kDown, Input::kDown, false, 5, 5, false},  // no wrap at the end
      {Input::kUp, Input::kUp, true, 0, 5, true},        // fresh press wraps
      {0, Input::kUp, true, 0, 0, false},                // a key repeat stops
      {Input::kDown, Input::kDown, true, 5, 0, true},
      {0, 0, true, 3, 3, false},
  };
  for (const Case& c : cases) {
    Input::ButtonState buttons{};
    buttons.triggered = c.triggered;
    buttons.repeat = c.repeat;
    int32_t value = c.from;
    EXPECT_EQ(StepByMasks(buttons, Input::kUp, Input::kDown, 6, c.wrap, &value), c.changed)
        << c.from;
    EXPECT_EQ(value, c.to) << c.from;
  }
  int32_t value = 0;
  Input::ButtonState down{};
  down.triggered = down.repeat = Input::kDown;
  EXPECT_FALSE(StepByMasks(down, Input::kUp, Input::kDown, 0, true, &value)) << "nothing to step";
  EXPECT_EQ(FormatFraction(2, 13), "2/13");
}

TEST(PagePathTest, PagesAreNamedPerKindInTheLanguageFolder) {
  Language::SetCurrentLanguage(Language::kEnglish);
  EXPECT_EQ(AgreementPageDialogBase::PagePath(kKindPrivacyPolicy, 1),
            "data/images/consent/pp/english/PP_001.txd");
  EXPECT_EQ(AgreementPageDialogBase::PagePath(kKindAnalytics, 7),
            "data/images/consent/analytics/english/QA-MeLo_007.txd");
  Language::SetCurrentLanguage(Language::kTraditionalChineseHongKong);
  EXPECT_EQ(AgreementPageDialogBase::PagePath(kKindAnalytics, 2),
            "data/images/consent/analytics/tchinese/hk/QA-MeLo_002.txd");
  Language::SetCurrentLanguage(Language::kJapanese);
  EXPECT_EQ(AgreementPageDialogBase::PagePath(kKindLicence, 12),
            "data/images/consent/eula/EULA_steam_012.txd");
}

// ---- Screens on the sample layouts and pages -------------------------------------

// The message table of a language: decline, accept, heading, option
// heading, option explanation, each naming the language.
std::string MessageTable(const std::string& language) {
  std::string out;
  for (uint32_t value :
       {GameAnalyticsTable::kSignature, GameAnalyticsTable::kVersion, 0u, 1u, 2u, 3u, 4u, 0u})
    LanguageTest::PutU32(out, value);
  return out + LanguageTest::BuildTable({{1, "no " + language},
                                         {2, "yes " + language},
                                         {3, "heading " + language},
                                         {4, "option " + language},
                                         {5, "send " + language}});
}

class ConsentScreenTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    window_ = native::NativeWindow::Create(64, 48, "consent test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(dav::Renderer::Create(window_));
    WriteFile("data/sound/se/system.pkd", SoundTest::BuildPkd({{Design::kDecideSound, "HQA-decide"},
                                                               {Design::kCancelSound, "HQA-cancel"},
                                                               {kCursorSound, "HQA-cursor"},
                                                               {kRefusedSound, "HQA-refused"}}));
    Sound::LoadSystemBank();
    for (int language : {Language::kJapanese, Language::kEnglish})
      WriteFile(GameAnalyticsTable::PathFor(language),
                MessageTable(Language::GetFolderName(language)));
    GetSystemParameter().Reset();
    Kpi::SetSettings(Kpi::Settings{});
    Kpi::ResetServiceState();
    Kpi::Initialize();
  }
  void TearDown() override {
    Kpi::SetSettings(Kpi::Settings{});
    Kpi::ResetServiceState();
    GetSystemParameter().Reset();
    Sound::Finalize();
    dav::Renderer::Destroy();
    if (window_ != nullptr) native::NativeWindow::Destroy(window_);
    PackageTest::TearDown();
  }

  // One frame with these buttons newly pressed (and on the repeat mask),
  // or only repeating.
  static void Step(Design::LayoutBase& screen, uint32_t pressed = 0, uint32_t repeat = 0) {
    Input::ButtonState buttons{};
    buttons.triggered = pressed;
    buttons.repeat = pressed | repeat;
    Input::MouseState mouse;
    Input::ClearMouseState(mouse);
    screen.Update(TaskUpdateParam{&buttons, &mouse, kFrame});
    screen.Draw();
  }
  template <typename Screen>
  static bool Until(Screen& screen, const std::function<bool()>& done) {
    for (int frame = 0; frame < 5000 && !done(); ++frame) {
      Step(screen);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  // Loaded, opened and the current page loaded.
  template <typename Screen>
  static bool OpenFully(Screen& screen) {
    if (!Until(screen, [&] { return screen.IsReady(); })) return false;
    if (!screen.Open()) return false;
    return Until(screen, [&] { return screen.IsOpened() && !screen.IsCurrentPageLoading(); });
  }
  template <typename Screen>
  static bool CloseFully(Screen& screen) {
    return Until(screen, [&] { return !screen.IsShown(); });
  }
  // The effects played since the last call.
  static std::vector<std::string> Played() {
    std::vector<std::string> names;
    for (int i = 0; i < Sound::kChannelCount; ++i) {
      if (Sound::Owners()[i].kind == Sound::ChannelKind::kSe && !Sound::Channels()[i].IsStopping())
        names.emplace_back(Sound::Owners()[i].name);
    }
    Sound::Specific::GetSe().StopAll();
    Sound::Update(10.0f);
    return names;
  }
  static LayoutAnime::LayAniPackage* PackageOf(Design::ComponentBase& screen) {
    return screen.GetReadyPackage();
  }
  static std::string TextOf(Design::ComponentBase& screen, const char* node) {
    return PackageOf(screen)->GetNodeText(screen.GetLayoutName(), node)->GetText();
  }
  static bool Visible(Design::ComponentBase& screen, const char* node) {
    return PackageOf(screen)->GetNodeBase(screen.GetLayoutName(), node)->IsVisible();
  }
  static bool Enabled(Design::ComponentBase& screen, const char* node) {
    return PackageOf(screen)->GetNodeButton(screen.GetLayoutName(), node)->IsButtonEnabled();
  }
  static dav::Texture* Image(Design::ComponentBase& screen) {
    return PackageOf(screen)->GetNodeSprite(screen.GetLayoutName(), "consent_image")->GetTexture();
  }
  // The dialog counts pages by their files and shows only the first, so
  // every page file holds the first page's image: drawing a hundred pages
  // was most of a test's time under the sanitizers.
  static void WritePages(const std::string& folder, const std::vector<int>& pages) {
    const std::string first = AgreementPageDialogBase::PageName(kKindPrivacyPolicy, 1);
    const std::string image = LayoutSample::BuildConsentPage(first, 0, 1);
    for (int page : pages)
      WriteFile(folder + AgreementPageDialogBase::PageName(kKindPrivacyPolicy, page) + ".txd",
                image);
  }

  native::NativeWindow* window_ = nullptr;
};

TEST_F(ConsentScreenTest, PagesAreCountedUpToTheFirstGapAndAtMostAHundred) {
  const std::string folder = "data/images/consent/pp/";
  struct Case {
    std::vector<int> pages;
    int32_t count;
  };
  std::vector<int> many;
  for (int page = 1; page <= 120; ++page) many.push_back(page);
  const Case cases[] = {{{1, 2, 4}, 2}, {many, 100}, {{}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::filesystem::remove_all(folder);
    WritePages(folder, c.pages);
    PpDialog dialog;
    ASSERT_TRUE(OpenFully(dialog));
    EXPECT_EQ(dialog.GetPageCount(), c.count);
    EXPECT_EQ(dialog.GetCurrentPage(), 1);
    EXPECT_EQ(Visible(dialog, "page"), c.count > 1);
    EXPECT_EQ(Image(dialog) != nullptr, c.count > 0);
    // Without pages the answers still work.
    Step(dialog, Design::kDecideButton);
    EXPECT_EQ(dialog.GetResult(), kResultAccept);
  }
}

TEST_F(ConsentScreenTest, ThePrivacyPolicyPagesThroughItsImagesAndRecordsTheAnswer) {
  PpDialog dialog;
  ASSERT_TRUE(OpenFully(dialog));
  EXPECT_EQ(dialog.GetPageCount(), LayoutSample::kPrivacyPolicyPages);
  ASSERT_NE(Image(dialog), nullptr);
  ASSERT_NE(Image(dialog)->Get(), nullptr);
  EXPECT_EQ(Image(dialog)->Get()->GetWidth(), LayoutSample::kConsentPageWidth);
  EXPECT_EQ(TextOf(dialog, "page_num"), "1/3");
  EXPECT_EQ(TextOf(dialog, "yes_text"), "yes japanese/");
  EXPECT_EQ(TextOf(dialog, "no_text"), "no japanese/");
  EXPECT_FALSE(Visible(dialog, "heading")) << "only the analytics question has a heading";
  EXPECT_TRUE(Visible(dialog, "change_language"));
  EXPECT_FALSE(Enabled(dialog, "minus_button"));
  EXPECT_TRUE(Enabled(dialog, "plus_button"));
  Played();

  dav::Texture* first = Image(dialog);
  Step(dialog, Input::kDown);
  EXPECT_EQ(dialog.GetCurrentPage(), 2);
  EXPECT_EQ(Played(), std::vector<std::string>{kCursorSound});
  ASSERT_TRUE(Until(dialog, [&] { return !dialog.IsCurrentPageLoading() && Image(dialog); }));
  EXPECT_NE(Image(dialog), first);
  Step(dialog, 0, Input::kDown);  // a key repeat steps too
  ASSERT_TRUE(Until(dialog, [&] { return !dialog.IsCurrentPageLoading(); }));
  Step(dialog);
  EXPECT_EQ(dialog.GetCurrentPage(), 3);
  EXPECT_EQ(TextOf(dialog, "page_num"), "3/3");
  EXPECT_FALSE(Enabled(dialog, "plus_button"));
  EXPECT_TRUE(Enabled(dialog, "minus_button"));
  Played();
  Step(dialog, Input::kDown);
  EXPECT_EQ(dialog.GetCurrentPage(), 3) << "no wrap";
  EXPECT_EQ(Played(), std::vector<std::string>{kRefusedSound});

  struct Case {
    uint32_t button;
    int32_t result;
    bool agreed;
    const char* sound;
  };
  const Case cases[] = {{Design::kDecideButton, kResultAccept, true, Design::kDecideSound},
                        {Design::kCancelButton, kResultDecline, false, Design::kCancelSound}};
  for (const Case& c : cases) {
    GetSystemParameter().SetPrivacyPolicyAgreed(!c.agreed);
    if (!dialog.IsShown()) {
      ASSERT_TRUE(OpenFully(dialog));
    }
    Played();
    Step(dialog, c.button);
    EXPECT_EQ(dialog.GetResult(), c.result);
    EXPECT_EQ(GetSystemParameter().IsPrivacyPolicyAgreed(), c.agreed);
    EXPECT_EQ(Played(), std::vector<std::string>{c.sound});
    ASSERT_TRUE(CloseFully(dialog));
  }
}

TEST_F(ConsentScreenTest, TheLicenceDialogRecordsItsAnswer) {
  for (const bool accept : {true, false}) {
    EulaDialog dialog;
    GetSystemParameter().SetLicenseAgreed(!accept);
    ASSERT_TRUE(OpenFully(dialog));
    EXPECT_EQ(dialog.GetPageCount(), LayoutSample::kLicencePages);
    ASSERT_NE(Image(dialog), nullptr);
    Step(dialog, accept ? Design::kDecideButton : Design::kCancelButton);
    EXPECT_EQ(dialog.GetResult(), accept ? kResultAccept : kResultDecline);
    EXPECT_EQ(GetSystemParameter().IsLicenseAgreed(), accept);
    EXPECT_FALSE(GetSystemParameter().IsLicenseAgreementPending());
  }
}

TEST_F(ConsentScreenTest, ALanguageChosenInsideTheDialogShowsItsPagesAndLastsUntilTheDialogCloses) {
  PpDialog dialog;
  ASSERT_TRUE(OpenFully(dialog));
  Step(dialog, Input::kDown);
  ASSERT_EQ(dialog.GetCurrentPage(), 2);
  // Input waits while the new page loads.
  ASSERT_TRUE(Until(dialog, [&] { return !dialog.IsCurrentPageLoading(); }));
  AgreementLanguageSetting& picker = dialog.GetLanguagePicker();
  Played();
  Step(dialog, Input::kShowDetail);
  EXPECT_TRUE(picker.IsShown());
  EXPECT_EQ(picker.GetPriority(), dialog.GetPriority() + 1000);
  EXPECT_EQ(Played(), std::vector<std::string>{Design::kDecideSound});
  ASSERT_TRUE(Until(dialog, [&] { return picker.IsOpened(); }));
  // Up from the first language wraps to English; the dialog gets no input
  // meanwhile.
  Step(dialog, Input::kUp);
  EXPECT_EQ(picker.GetCursor(), 5);
  EXPECT_EQ(dialog.GetCurrentPage(), 2);
  Step(dialog, Design::kDecideButton);
  EXPECT_EQ(picker.GetResult(), Design::kResultDecide);
  ASSERT_TRUE(Until(dialog, [&] { return !picker.IsShown(); }));
  EXPECT_EQ(Language::GetLanguage(), Language::kEnglish);
  EXPECT_EQ(dialog.GetPageLanguage(), Language::kEnglish);
  EXPECT_EQ(dialog.GetCurrentPage(), 1) << "the new language starts at its first page";
  EXPECT_EQ(dialog.GetPageCount(), LayoutSample::kPrivacyPolicyPages);
  ASSERT_TRUE(Until(dialog, [&] { return !dialog.IsCurrentPageLoading() && Image(dialog); }));
  EXPECT_EQ(TextOf(dialog, "yes_text"), "yes english/");

  Step(dialog, Design::kCancelButton);
  ASSERT_TRUE(CloseFully(dialog));
  EXPECT_EQ(Language::GetLanguage(), Language::kJapanese) << "back to the language of the opening";
  // Opened again: the Japanese pages are read again.
  ASSERT_TRUE(OpenFully(dialog));
  Step(dialog);
  EXPECT_EQ(dialog.GetPageLanguage(), Language::kJapanese);
  EXPECT_EQ(TextOf(dialog, "yes_text"), "yes japanese/");
}

TEST_F(ConsentScreenTest, ThePickerStartsOnTheFirstLanguageAndOnlyAChangeFiresItsEvent) {
  Language::SetCurrentLanguage(Language::kKorean);
  AgreementLanguageSetting picker;
  int changes = 0;
  picker.GetLanguageChangedEvent().Add(
      System::CreateLambdaHandler([&](void*, System::EventArgs) { ++changes; }));
  ASSERT_TRUE(Until(picker, [&] { return picker.IsReady(); }));
  struct Case {
    std::vector<uint32_t> presses;  // after opening
    Language::Type language;        // afterwards
    int changes;
  };
  const Case cases[] = {
      // Choosing the current language: no event.
      {{Input::kDown, Input::kDown, Input::kDown, Input::kDown, Design::kDecideButton},
       Language::kKorean,
       0},
      // Cancel after moving the cursor changes nothing.
      {{Input::kDown, Design::kCancelButton}, Language::kKorean, 0},
      // Another language: switched, one event.
      {{Design::kDecideButton}, Language::kJapanese, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presses.size());
    changes = 0;
    ASSERT_TRUE(picker.Open());
    EXPECT_EQ(picker.GetCursor(), 0) << "always the first language";
    EXPECT_EQ(picker.GetSelectedLanguage(), Language::GetLanguage());
    ASSERT_TRUE(Until(picker, [&] { return picker.IsOpened(); }));
    for (uint32_t press : c.presses) Step(picker, press);
    ASSERT_TRUE(CloseFully(picker));
    EXPECT_EQ(Language::GetLanguage(), c.language);
    EXPECT_EQ(changes, c.changes);
  }
  // Up on the first entry wraps on a fresh press and stops on a repeat.
  ASSERT_TRUE(picker.Open());
  ASSERT_TRUE(Until(picker, [&] { return picker.IsOpened(); }));
  Step(picker, 0, Input::kUp);
  EXPECT_EQ(picker.GetCursor(), 0);
  Step(picker, Input::kUp);
  EXPECT_EQ(picker.GetCursor(), 5);
  Step(picker, 0, Input::kDown);
  EXPECT_EQ(picker.GetCursor(), 5);
  EXPECT_EQ(AgreementLanguageSetting::LanguageNameId(3), 100038);
  EXPECT_EQ(AgreementLanguageSetting::LanguageNameId(6), 0);
}

// A telemetry server on 127.0.0.1 that answers every call with success.
std::string Answer(const std::string* text = nullptr) {
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  pk.pack_array(2);
  pk.pack_map(0);
  pk.pack_array(text ? 2 : 1);
  pk.pack(0);
  if (text) pk.pack(*text);
  return std::string(buffer.data(), buffer.size());
}

TEST_F(ConsentScreenTest, TheAnalyticsAnswerIsRecordedAndSynchronisedAFrameBeforeTheDialogCloses) {
  testsupport::TempDataHome home;
  ASSERT_TRUE(native::client::Init());
  testsupport::LoopbackHttpServer server([&server](const testsupport::SeenRequest& r) {
    const std::string env = server.Url("/env/");
    const std::string user = "U-1";
    if (r.path == "/000000/api/sys/get_env") return testsupport::Reply(200, Answer(&env));
    if (r.path == "/env/user/login") return testsupport::Reply(200, Answer(&user));
    return testsupport::Reply(200, Answer());
  });
  HttpRequestDispatcher::Initialize();
  Kpi::Settings settings;
  settings.baseUrl = server.Url("/000000/api/");
  settings.allowPlainHttp = true;
  Kpi::SetSettings(settings);

  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    AnalyticsDialog dialog;
    ASSERT_TRUE(OpenFully(dialog));
    EXPECT_TRUE(Visible(dialog, "heading"));
    EXPECT_EQ(TextOf(dialog, "heading_text"), "heading japanese/");
    EXPECT_EQ(dialog.GetPageCount(), LayoutSample::kAnalyticsPages);
    Step(dialog, accept ? Design::kDecideButton : Design::kCancelButton);
    EXPECT_TRUE(GetSystemParameter().IsAnalyticsAnswered());
    EXPECT_EQ(GetSystemParameter().IsAnalyticsConsent(), accept);
    EXPECT_EQ(Kpi::IsLoggedIn(), accept);
    EXPECT_FALSE(dialog.IsClosing()) << "closing starts in the next frame";
    // Input is ignored from the answer on.
    Step(dialog, accept ? Design::kCancelButton : Design::kDecideButton);
    EXPECT_TRUE(dialog.IsClosing());
    EXPECT_EQ(dialog.GetResult(), accept ? kResultAccept : kResultDecline);
    EXPECT_EQ(GetSystemParameter().IsAnalyticsConsent(), accept);
    // Nothing reaches the server before the player agreed.
    std::vector<std::string> paths;
    for (const testsupport::SeenRequest& r : server.Requests()) paths.push_back(r.path);
    if (accept) {
      EXPECT_EQ(paths, (std::vector<std::string>{"/000000/api/sys/get_env", "/env/user/login",
                                                 "/env/sys/agree_kpi"}));
    } else {
      EXPECT_TRUE(paths.empty());
    }
    ASSERT_TRUE(CloseFully(dialog));
  }
  HttpRequestDispatcher::Stop();
  native::client::Shutdown();
}

TEST_F(ConsentScreenTest, TheOptionPageSwitchesTheConsentOnlyWhenTheChoiceDiffers) {
  struct Case {
    bool consent;        // before
    uint32_t cursorKey;  // 0 stays on "on", kRight moves to "off"
    int32_t result;
    bool synchronised;
  };
  const Case cases[] = {
      {true, 0, Design::kResultNone, false},
      {false, 0, kResultAccept, true},
      {true, Input::kRight, kResultDecline, true},
      {false, Input::kRight, Design::kResultNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.consent * 10 + (c.cursorKey != 0));
    GetSystemParameter().SetAnalyticsConsent(c.consent);
    AnalyticsOption page;
    ASSERT_TRUE(OpenFully(page));
    EXPECT_EQ(page.GetCursor(), AnalyticsOption::kCursorOn) << "whatever the consent";
    EXPECT_EQ(Visible(page, "on_check_mark"), c.consent);
    EXPECT_EQ(Visible(page, "off_check_mark"), !c.consent);
    EXPECT_EQ(TextOf(page, "heading_text"), "option japanese/");
    EXPECT_EQ(TextOf(page, "send_text"), "send japanese/");
    if (c.cursorKey != 0) {
      Step(page, c.cursorKey);
      ASSERT_EQ(page.GetCursor(), AnalyticsOption::kCursorOff);
      EXPECT_TRUE(Visible(page, "off_cursor_anime"));
      EXPECT_FALSE(Visible(page, "on_cursor_anime"));
    }
    Played();
    native::testing::LogCapture logged;
    Step(page, Design::kDecideButton);
    EXPECT_EQ(page.GetResult(), c.result);
    EXPECT_TRUE(page.IsClosing());
    EXPECT_EQ(GetSystemParameter().IsAnalyticsConsent(), c.cursorKey == 0);
    EXPECT_EQ(logged.Contains("KPIサービス"), c.synchronised) << logged.Text();
    EXPECT_EQ(Played(), std::vector<std::string>{Design::kDecideSound});
  }
}

TEST_F(ConsentScreenTest, TheOptionPagePagesCyclesItsCursorAndClosesWithoutChange) {
  AnalyticsOption page;
  ASSERT_TRUE(OpenFully(page));
  ASSERT_EQ(page.GetPageCount(), 2);
  Played();
  Step(page, Input::kDown);
  EXPECT_EQ(page.GetCurrentPage(), 2);
  EXPECT_EQ(Played(), std::vector<std::string>{kCursorSound});
  ASSERT_TRUE(Until(page, [&] { return !page.IsCurrentPageLoading(); }));
  Step(page, Input::kDown);
  EXPECT_EQ(page.GetCurrentPage(), 2);
  EXPECT_EQ(Played(), std::vector<std::string>{kRefusedSound});
  // Left from "on" wraps to "off" on a fresh press.
  Step(page, Input::kLeft);
  EXPECT_EQ(page.GetCursor(), AnalyticsOption::kCursorOff);
  Step(page, 0, Input::kRight);
  EXPECT_EQ(page.GetCursor(), AnalyticsOption::kCursorOff) << "a repeat does not wrap";
  Played();
  Step(page, Design::kCancelButton);
  EXPECT_EQ(page.GetResult(), Design::kResultNone);
  EXPECT_EQ(Played(), std::vector<std::string>{Design::kCancelSound});
  ASSERT_TRUE(CloseFully(page));
  // The second pointer button closes it too.
  ASSERT_TRUE(OpenFully(page));
  Input::ButtonState buttons{};
  Input::MouseState mouse;
  Input::ClearMouseState(mouse);
  mouse.released = 0x2;
  page.Update(TaskUpdateParam{&buttons, &mouse, kFrame});
  EXPECT_TRUE(page.IsClosing());
  EXPECT_FALSE(GetSystemParameter().IsAnalyticsConsent());
}

TEST_F(ConsentScreenTest, WithASinglePageTheCounterIsHiddenAndUpAndDownAreSilent) {
  std::filesystem::remove("data/images/consent/analytics/QA-MeLo_002.txd");
  AnalyticsOption page;
  ASSERT_TRUE(OpenFully(page));
  EXPECT_EQ(page.GetPageCount(), 1);
  EXPECT_FALSE(Visible(page, "page"));
  Played();
  Step(page, Input::kDown);
  Step(page, Input::kUp);
  EXPECT_EQ(page.GetCurrentPage(), 1);
  EXPECT_TRUE(Played().empty());
}

}  // namespace
}  // namespace Agreement
