#include "common/source/utility/drawing/layoutanime/layanimanager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/file/file.h"
#include "common/source/system/language/language.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/mwcore/mwcore.h"
#include "common/source/utility/drawing/layoutanime/asynclayoutloader.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutloader.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "engine/renderer/renderer.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

namespace Pb = LayoutAnimakerPb;
using LayoutAnime::LayAniManager;
using LayoutAnime::LayAniPackage;

const uint8_t* Bytes(const std::string& image) {
  return reinterpret_cast<const uint8_t*>(image.data());
}

// A layout whose root holds External items naming `externals`.
std::string LayoutWithExternals(const char* name, const std::vector<std::string>& externals) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = message.mutable_root();
  root->set_item_type(Pb::Root);
  root->set_name(name);
  root->mutable_base_parameter()->add_parameters()->set_duration(60);
  int index = 0;
  for (const std::string& external : externals) {
    Pb::BaseItem* item = root->add_children();
    item->set_item_type(Pb::External);
    item->set_name("external" + std::to_string(index++));
    item->mutable_base_parameter()->add_parameters()->set_duration(60);
    item->mutable_file_item()->set_file_name(external);
  }
  return message.SerializeAsString();
}

// A package named after itself: "<name>.lab" and "<name>.txd".
std::string Package(const std::string& name, const std::vector<std::string>& externals = {}) {
  LayoutSample::ZipWriter zip;
  zip.Add(name + ".lab", LayoutWithExternals(name.c_str(), externals));
  zip.Add(name + ".txd", LayoutSample::BuildTextureDictionary(), false);
  return zip.Finish();
}

// The sample data read through the real file layer and threads.
class LayAniManagerTest : public LayoutTest::PackageTest {};

TEST_F(LayAniManagerTest, AFilePackageLoadsWithItsExternalPackageAndGoesWithItsDictionaries) {
  manager_.AddLayoutFile(LayoutSample::kSamplePackagePath);
  LayAniPackage* package = manager_.FindPackage("sample_ui");
  ASSERT_NE(package, nullptr);
  EXPECT_FALSE(manager_.IsPackageReady("sample_ui"));
  std::vector<bool> results;
  ASSERT_TRUE(Settle("sample_ui", &results));
  ASSERT_TRUE(package->IsReady()) << "load state " << package->GetLoadState();
  // The update that completes the package still reports loading; the next
  // one does not.
  EXPECT_TRUE(results.back());
  EXPECT_FALSE(manager_.UpdateNoInput(kSixtieth));

  std::vector<std::string> names;
  for (const auto& [name, layout] : package->GetLayouts()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"sample_embed", "sample_title"}));
  LayoutAnime::LayAniObject* title = package->FindLayout("sample_title");
  EXPECT_EQ(title->GetTag(), "sample_ui");

  // The External item shows the embedded package read from the external
  // folder; its layouts are drawn only through that node.
  auto* external = static_cast<LayoutAnime::LayoutNodeExternal*>(title->FindNode("embedded"));
  ASSERT_NE(external, nullptr);
  LayAniPackage* sub = package->FindSubPackage("sample_embed");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(external->GetPackage(), sub);
  EXPECT_EQ(sub->GetFullName(), "sample_uisample_embed");
  ASSERT_NE(external->GetLayout(nullptr), nullptr);
  EXPECT_TRUE(external->GetLayout(nullptr)->IsInExternal());
  package->Draw();

  LayoutAnime::LayoutTexture* textures = manager_.GetTextures();
  EXPECT_TRUE(textures->HasDictionary("sample_ui"));
  EXPECT_TRUE(textures->HasDictionary("sample_uisample_embed"));
  EXPECT_TRUE(manager_.RemoveLayout("sample_ui", false));
  EXPECT_EQ(manager_.GetPackageCount(), 0u);
  EXPECT_EQ(textures->GetDictionaryCount(), 0u);
}

TEST_F(LayAniManagerTest, ResidentPackagesStayThroughTheSoftResetAndGoOnlyWhenForced) {
  const std::string resident = Package("resident");
  const std::string screen = Package("screen");
  const std::string menu = Package("menu");
  manager_.AddResidentLayout(Bytes(resident), resident.size(), "resident");
  manager_.AddLayout(Bytes(screen), screen.size(), "screen");
  manager_.AddLayout(Bytes(menu), menu.size(), "menu.zip");
  manager_.AddLayout(Bytes(menu), menu.size(), "screen");  // the first keeps the name
  EXPECT_EQ(manager_.GetPackageCount(), 3u);
  EXPECT_TRUE(manager_.FindPackage("resident")->IsResident());
  ASSERT_TRUE(Settle("screen"));
  ASSERT_TRUE(Settle("menu.zip"));
  ASSERT_TRUE(manager_.IsPackageReady("resident"));
  EXPECT_NE(manager_.FindPackage("screen")->FindLayout("screen"), nullptr);

  LayoutAnime::LayoutTexture* textures = manager_.GetTextures();
  EXPECT_TRUE(textures->HasTexture("panel"));
  EXPECT_GT(textures->GetNameCacheSize(), 0u);
  // "menu.zip" goes with the dictionary named up to its last dot.
  EXPECT_TRUE(manager_.RemoveLayout("menu.zip", false));
  EXPECT_FALSE(textures->HasDictionary("menu"));

  manager_.ClearNonResident();
  EXPECT_EQ(manager_.FindPackage("screen"), nullptr);
  EXPECT_FALSE(textures->HasDictionary("screen"));
  EXPECT_TRUE(manager_.IsPackageReady("resident"));
  EXPECT_TRUE(textures->HasDictionary("resident"));
  EXPECT_EQ(textures->GetNameCacheSize(), 0u);

  EXPECT_FALSE(manager_.RemoveLayout("resident", false));
  EXPECT_FALSE(manager_.RemoveLayout(nullptr, true));
  EXPECT_FALSE(manager_.RemoveLayout("nothing", true));
  manager_.AddLayout(Bytes(screen), screen.size(), "screen");
  EXPECT_TRUE(manager_.RemoveLayout(nullptr, false));
  EXPECT_EQ(manager_.GetPackageCount(), 1u);
  EXPECT_TRUE(manager_.RemoveLayout("resident", true));
  EXPECT_EQ(textures->GetDictionaryCount(), 0u);
}

TEST_F(LayAniManagerTest, NullZipDataIsReportedAndAddsNothing) {
  native::testing::LogCapture logged;
  manager_.AddLayout(nullptr, 0, "menu");
  manager_.AddResidentLayout(nullptr, 0, "common");
  EXPECT_EQ(manager_.GetPackageCount(), 0u);
  EXPECT_TRUE(logged.Contains("error:LayAniManager::AddLayout:zipdataが不正です。{menu}\n"));
  EXPECT_TRUE(
      logged.Contains("error:LayAniManager::AddResidentLayout:zipdataが不正です。{common}\n"));
}

TEST_F(LayAniManagerTest, EveryUpdateWritesThePointerRecordEvenAfterRelease) {
  auto mouse = [](float x) {
    Input::MouseState state{};
    state.x = x;
    state.y = x + 1.0f;
    state.wheelPosition = x + 2.0f;
    state.triggered = 1;
    return state;
  };
  LayAniManager other;
  LayoutAnime::PointerInputState& pointer = LayoutAnime::GetPointerInputState();
  manager_.Update(kSixtieth, mouse(1.0f));
  other.Update(kSixtieth, mouse(5.0f));
  other.Update(kSixtieth, mouse(7.0f));
  // The last manager updated wins; each keeps its own previous position.
  EXPECT_EQ(pointer.previous[0], 5.0f);
  EXPECT_EQ(pointer.previous[2], 7.0f);
  EXPECT_EQ(pointer.current.x, 7.0f);
  manager_.Update(kSixtieth, mouse(9.0f));
  EXPECT_EQ(pointer.previous[0], 1.0f);
  EXPECT_EQ(pointer.previous[1], 2.0f);

  manager_.Release();
  EXPECT_EQ(manager_.GetTextures(), nullptr);
  EXPECT_FALSE(manager_.Update(kSixtieth, mouse(11.0f)));
  EXPECT_EQ(pointer.previous[0], 9.0f);
  EXPECT_EQ(pointer.current.x, 11.0f);
  EXPECT_FALSE(manager_.UpdateNoInput(kSixtieth));
  EXPECT_EQ(pointer.current.x, 0.0f);
  EXPECT_EQ(pointer.current.triggered, 0u);
}

// A package whose own file cannot load fails; a missing or damaged
// external package only leaves its node empty: the host still becomes
// ready (a screen shows what it has). Either way one line says why.
TEST_F(LayAniManagerTest, PackagesThatCannotLoadFailAndTheHostOfABrokenExternalGoesOnWithout) {
  WriteFile("data/layout/test/garbage.zip", "this is not a zip archive");
  WriteFile("data/layout/test/host.zip", Package("host", {"missing", "sample_embed"}));
  WriteFile("data/layout/test/nested.zip", Package("nested", {"broken"}));
  WriteFile("data/layout/external/broken.zip", Package("broken", {"garbage"}));
  WriteFile("data/layout/external/garbage.zip", "PK\x03\x04 cut short");
  struct Case {
    const char* path;
    const char* name;
    const char* message;
    bool ready;
  };
  const Case cases[] = {
      {"data/layout/test/none.zip", "none",
       "## LayoutLoader: package none: its file cannot be read", false},
      {"data/layout/test/garbage.zip", "garbage", "its archive is damaged before its first entry",
       false},
      {"data/layout/test/host.zip", "host",
       "## LayoutLoader: package missing: its file cannot be read", true},
      {"data/layout/test/nested.zip", "nested", "## LayoutLoader: package garbage: its archive",
       true},
  };
  for (const Case& c : cases) {
    native::testing::LogCapture logged;
    manager_.AddLayoutFile(c.path);
    ASSERT_TRUE(Settle(c.name)) << c.path;
    EXPECT_EQ(manager_.IsPackageFailed(c.name), !c.ready) << c.path;
    EXPECT_EQ(manager_.IsPackageReady(c.name), c.ready) << c.path;
    EXPECT_TRUE(logged.Contains(c.message)) << logged.Text();
    size_t lines = 0;
    for (const std::string& line : logged.Messages())
      if (line.rfind("## Layout", 0) == 0 || line.rfind("## LayAni", 0) == 0) ++lines;
    EXPECT_EQ(lines, 1u) << logged.Text();
    // The packages are no longer loading and draw what they have.
    EXPECT_FALSE(manager_.UpdateNoInput(kSixtieth));
    manager_.FindPackage(c.name)->Draw();
  }
  // The host's missing external stays empty, its other one is there.
  LayAniPackage* host = manager_.FindPackage("host");
  EXPECT_EQ(host->FindSubPackage("missing"), nullptr);
  EXPECT_NE(host->FindSubPackage("sample_embed"), nullptr);
  EXPECT_EQ(host->GetNodeExternal("host", "external0")->GetPackage(), nullptr);
  EXPECT_EQ(host->GetNodeExternal("host", "external1")->GetPackage(),
            host->FindSubPackage("sample_embed"));
  EXPECT_FALSE(manager_.GetTextures()->HasDictionary("hostmissing"));
  // The nested host keeps its ready external whose own external was damaged.
  LayAniPackage* broken = manager_.FindPackage("nested")->FindSubPackage("broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_TRUE(broken->IsReady());
  EXPECT_EQ(broken->FindSubPackage("garbage"), nullptr);
}

// Packages wait for their manager's texture registry; a dictionary of it
// that cannot be read must not hold them up.
TEST_F(LayAniManagerTest, AMissingDictionaryOfTheRegistryDoesNotHoldItsPackagesUp) {
  manager_.GetTextures()->AddTxdFile("data/ui/none.txd", false, true, 1, 0.0f);
  manager_.AddLayoutFile(LayoutSample::kSamplePackagePath);
  ASSERT_TRUE(Settle("sample_ui"));
  EXPECT_TRUE(manager_.IsPackageReady("sample_ui"));
  EXPECT_TRUE(manager_.GetTextures()->IsReady());
}

TEST_F(LayAniManagerTest, UnsafeAndSelfEmbeddingExternalNamesAreRefusedAndTheHostStillLoads) {
  WriteFile("data/layout/test/unsafe.zip",
            Package("unsafe", {"../secret", "/etc/passwd", "a\\b", "sample_embed"}));
  WriteFile("data/layout/external/cycle.zip", Package("cycle", {"cycle"}));
  native::testing::LogCapture logged;
  manager_.AddLayoutFile("data/layout/test/unsafe.zip");
  manager_.AddLayoutFile("data/layout/external/cycle.zip");
  ASSERT_TRUE(Settle("unsafe"));
  ASSERT_TRUE(Settle("cycle"));
  ASSERT_TRUE(manager_.IsPackageReady("unsafe"));
  ASSERT_TRUE(manager_.IsPackageReady("cycle"));

  LayAniPackage* unsafe = manager_.FindPackage("unsafe");
  ASSERT_EQ(unsafe->GetSubPackages().size(), 1u);
  EXPECT_STREQ(unsafe->GetSubPackages()[0]->GetName(), "sample_embed");
  EXPECT_TRUE(logged.Contains("\"../secret\" is not a plain file name"));
  EXPECT_TRUE(logged.Contains("\"/etc/passwd\" is not a plain file name"));
  EXPECT_TRUE(logged.Contains("\"a\\b\" is not a plain file name"));
  LayoutAnime::LayAniObject* layout = unsafe->FindLayout("unsafe");
  EXPECT_EQ(
      static_cast<LayoutAnime::LayoutNodeExternal*>(layout->FindNode("external0"))->GetPackage(),
      nullptr);

  // The top package of that name may embed the file once; the embedded
  // copy may not embed itself again.
  LayAniPackage* cycle = manager_.FindPackage("cycle");
  ASSERT_EQ(cycle->GetSubPackages().size(), 1u);
  EXPECT_TRUE(cycle->GetSubPackages()[0]->GetSubPackages().empty());
  EXPECT_TRUE(
      logged.Contains("## LayAniPackage: package cycle: external package cycle embeds "
                      "itself; not loaded again"));
}

TEST_F(LayAniManagerTest, ExternalsShareOneSubPackageOrEachGetTheirOwnFromOneFileRead) {
  WriteFile("data/layout/test/shared.zip", Package("shared", {"sub", "sub"}));
  WriteFile("data/layout/test/own.zip", Package("own", {"sub", "sub"}));
  WriteFile("data/layout/external/sub.zip", Package("sub"));
  auto packagesOf = [](LayAniPackage* package) {
    LayoutAnime::LayAniObject* layout = package->FindLayout(package->GetName());
    return std::vector<LayAniPackage*>{
        static_cast<LayoutAnime::LayoutNodeExternal*>(layout->FindNode("external0"))->GetPackage(),
        static_cast<LayoutAnime::LayoutNodeExternal*>(layout->FindNode("external1"))->GetPackage()};
  };

  manager_.AddLayoutFile("data/layout/test/shared.zip");
  ASSERT_TRUE(Settle("shared"));
  LayAniPackage* shared = manager_.FindPackage("shared");
  ASSERT_TRUE(shared->IsReady());
  EXPECT_EQ(shared->GetSubPackages().size(), 1u);
  EXPECT_EQ(packagesOf(shared), (std::vector<LayAniPackage*>{shared->GetSubPackages()[0].get(),
                                                             shared->GetSubPackages()[0].get()}));

  File::Manager::SetTrace(true);
  native::testing::LogCapture logged;
  manager_.AddLayoutFile("data/layout/test/own.zip", 0, nullptr, false);
  ASSERT_TRUE(Settle("own"));
  File::Manager::SetTrace(false);
  LayAniPackage* own = manager_.FindPackage("own");
  ASSERT_TRUE(own->IsReady());
  ASSERT_EQ(own->GetSubPackages().size(), 2u);
  EXPECT_EQ(packagesOf(own), (std::vector<LayAniPackage*>{own->GetSubPackages()[0].get(),
                                                          own->GetSubPackages()[1].get()}));
  EXPECT_TRUE(own->GetSubPackages()[0]->IsReady());
  EXPECT_TRUE(own->GetSubPackages()[1]->IsReady());
  int reads = 0;
  for (const std::string& line : logged.Messages()) {
    if (line.find("Reading file") != std::string::npos &&
        line.find("external/sub.zip") != std::string::npos) {
      ++reads;
    }
  }
  EXPECT_EQ(reads, 1);
}

TEST_F(LayAniManagerTest, OnlyTheFirstDictionaryAndExactCaseLayoutEntriesAreRead) {
  auto root = [](const char* name) { return LayoutWithExternals(name, {}); };
  LayoutSample::ZipWriter zip;
  zip.Add("menu.lab", root("first"));
  zip.Add("Title.LAB", root("title"));
  zip.Add("first.txd", LayoutSample::BuildTextureDictionary(), false);
  zip.Add("menu.lab", root("second"));
  zip.Add("damaged.lab", "\x0a\xff\xff not a layout");
  zip.Add("second.txd", LayoutSample::BuildTextureDictionary(), false);
  const std::string image = zip.Finish();
  manager_.AddLayout(Bytes(image), image.size(), "entries");
  ASSERT_TRUE(Settle("entries"));
  LayAniPackage* package = manager_.FindPackage("entries");
  ASSERT_TRUE(package->IsReady());
  ASSERT_EQ(package->GetLayouts().size(), 1u);
  EXPECT_STREQ(package->FindLayout("menu")->GetRoot()->GetName(), "first");
  EXPECT_TRUE(manager_.GetTextures()->HasDictionary("first"));
  EXPECT_FALSE(manager_.GetTextures()->HasDictionary("second"));
  EXPECT_EQ(package->FindLayout("menu")->GetTag(), "first");
}

TEST(LayAniManagerPathTest, PackageNamesComeFromTheFileNameAfterEitherSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"data/layout/battle/btl_ui.zip", "btl_ui"},
      {"title.zip", "title"},
      {"data\\layout\\menu.zip", "menu"},
      {"data\\layout/menu.zip", "menu"},
      {"data/layout\\menu.zip", "menu"},
      {"data/layout/plain", "plain"},
      {"noext", "noext"},
      {"a.b.zip", "a.b"},
      {"", ""},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(LayoutAnime::PackageNameFromPath(path), name) << path;
  }
}

TEST(LayAniManagerPathTest, LocalizedPathsInsertTheLanguageFolderAndStayRelative) {
  struct Case {
    Language::Type language;
    const char* path;
    const char* localized;
  };
  const Case cases[] = {
      {Language::kJapanese, "data/layout/common/config.zip", "data/layout/common/config.zip"},
      {Language::kEnglish, "data/layout/common/config.zip",
       "data/layout/common/english/config.zip"},
      {Language::kTraditionalChineseTaiwan, "data/a.zip", "data/tchinese/tw/a.zip"},
      {Language::kTraditionalChineseHongKong, "data/a.zip", "data/tchinese/hk/a.zip"},
      {Language::kSimplifiedChinese, "data/a.zip", "data/schinese/a.zip"},
      {Language::kKorean, "config.zip", "korean/config.zip"},
  };
  for (const Case& c : cases) {
    Language::SetCurrentLanguage(c.language);
    EXPECT_EQ(LayoutAnime::GetLocalizedLayoutPath(c.path), c.localized) << c.path;
  }
  EXPECT_EQ(LayoutAnime::GetLocalizedLayoutPath(nullptr), "");
  Language::SetCurrentLanguage(Language::kJapanese);
}

// The same data folder with a render device for a hidden window: the
// dictionaries make real device textures.
class LayAniManagerGlTest : public LayAniManagerTest {
 protected:
  void SetUp() override {
    LayAniManagerTest::SetUp();
    window_ = native::NativeWindow::Create(64, 48, "layout test", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(dav::Renderer::Create(window_));
  }
  void TearDown() override {
    manager_.Release();
    dav::Renderer::Destroy();
    if (window_ != nullptr) native::NativeWindow::Destroy(window_);
    LayAniManagerTest::TearDown();
  }
  native::NativeWindow* window_ = nullptr;
};

TEST_F(LayAniManagerGlTest, AWorkerLoadsAPackageInASharedContextAndLeavesThePointerAlone) {
  LayoutAnime::PointerInputState& pointer = LayoutAnime::GetPointerInputState();
  pointer.current.x = 123.0f;
  pointer.previous[0] = 45.0f;
  manager_.AddLayoutFile(LayoutSample::kSamplePackagePath);
  {
    LayoutAnime::AsyncLayoutLoader loader(&manager_, "sample_ui");
    for (int i = 0; i < 20000 && !loader.IsFinished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(loader.IsFinished());
  }
  EXPECT_TRUE(manager_.IsPackageReady("sample_ui"));
  EXPECT_EQ(pointer.current.x, 123.0f);
  EXPECT_EQ(pointer.previous[0], 45.0f);

  LayoutAnime::DecorateTexture* dictionary = manager_.GetTextures()->FindDictionary("sample_ui");
  ASSERT_NE(dictionary, nullptr);
  EXPECT_TRUE(dictionary->IsLoaded());
  EXPECT_EQ(dictionary->GetSubTextureCount(), 3u);
  EXPECT_NE(dictionary->FindSubTexture(LayoutSample::kPanelTexture), nullptr);
  EXPECT_NE(dictionary->FindSubTexture(LayoutSample::kDigitsTexture), nullptr);

  // A loader for a package that is not there, or that fails, stops.
  manager_.AddLayoutFile("data/layout/test/none.zip");
  for (const char* name : {"no_such_package", "none"}) {
    LayoutAnime::AsyncLayoutLoader loader(&manager_, name);
    for (int i = 0; i < 20000 && !loader.IsFinished(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(loader.IsFinished()) << name;
  }
  EXPECT_TRUE(manager_.IsPackageFailed("none"));
}

}  // namespace
