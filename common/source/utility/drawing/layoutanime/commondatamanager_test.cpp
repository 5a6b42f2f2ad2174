#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/testsupport/tablebuilder.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "common/source/utility/drawing/layoutanime/testsupport/layoutbuilder.h"
#include "common/source/utility/drawing/layoutanime/testsupport/packagefixture.h"
#include "common/source/utility/drawing/layoutanime/testsupport/screenfixture.h"
#include "native/client/clientinput.h"
#include "native/client/platformclient.h"
#include "native/testsupport/inputevents.h"
#include "native/testsupport/logcapture.h"
#include "native/window.h"
#include "tools/layoutsample/samplelayouts.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

namespace Pb = LayoutAnimakerPb;
namespace ts = native::testsupport;
using native::testing::LogCapture;

// The sample data folder written by the generator, read through the real
// file layer and decompression threads into the global layout manager.
class CommonDataManagerTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
  }
  void TearDown() override {
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    PackageTest::TearDown();
  }
};

TEST_F(CommonDataManagerTest, ResidentLayoutsCommonPackagesAndExternalFilesLoadOnceForTheRun) {
  LogCapture log;
  EXPECT_TRUE(CommonDataManager::Initialize());
  EXPECT_EQ(log.Text().find("[CommonDataManager"), std::string::npos) << log.Text();
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  EXPECT_EQ(manager.GetPackageCount(), std::size(LayoutAnime::kResidentLayouts));
  // Their entries are inflated already; the external packages some of them
  // embed are read on the file thread, so updates complete them soon.
  const auto allReady = [&] {
    for (const LayoutAnime::ResidentLayoutEntry& resident : LayoutAnime::kResidentLayouts) {
      const LayoutAnime::LayAniPackage* package = manager.FindPackage(resident.layout);
      if (package == nullptr || !package->IsReady()) return false;
    }
    return true;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!allReady() && std::chrono::steady_clock::now() < limit) {
    manager.UpdateNoInput(0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const LayoutAnime::ResidentLayoutEntry& resident : LayoutAnime::kResidentLayouts) {
    const LayoutAnime::LayAniPackage* package = manager.FindPackage(resident.layout);
    ASSERT_NE(package, nullptr) << resident.layout;
    EXPECT_TRUE(package->IsResident());
    EXPECT_TRUE(package->IsReady()) << resident.layout;
  }
  EXPECT_NE(manager.FindPackage("ListCapture")->FindLayout("List_Capture"), nullptr);
  EXPECT_NE(manager.FindPackage("nowloading")->FindLayout("nowloading"), nullptr);
  // The message box and the scroll bar come with their nodes.
  EXPECT_NE(manager.FindPackage("dialog")->FindNode("dialog", "Btn2"), nullptr);
  EXPECT_NE(manager.FindPackage("scrollBar")->FindNode("scrollBar", "LowerBarButton"), nullptr);

  const CommonDataManager::DataEntry* backlog = CommonDataManager::FindCommonZipData("backlog.zip");
  ASSERT_NE(backlog, nullptr);
  EXPECT_EQ(std::string(backlog->data.begin(), backlog->data.end()),
            LayoutSample::BuildBacklogPackage());
  for (const char* absent : {"guidance.zip", "readme.txt", "nowloading.zip", "Backlog.zip"}) {
    EXPECT_EQ(CommonDataManager::FindCommonZipData(absent), nullptr) << absent;
  }
  // Without a render device the sheets are named entries without images.
  ASSERT_NE(CommonDataManager::FindCommonTexture("button_pc"), nullptr);
  EXPECT_EQ(CommonDataManager::FindCommonTexture("button_pc.tex"), nullptr);

  EXPECT_EQ(CommonDataManager::GetExternalLayoutNames().size(), 107u);
  for (const char* name : CommonDataManager::GetExternalLayoutNames()) {
    const CommonDataManager::DataEntry* entry = CommonDataManager::FindExternalLayoutData(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->name, name);
  }
  EXPECT_EQ(CommonDataManager::FindExternalLayoutData("capital"), nullptr) << "exact names only";

  // A second reading of the external files keeps the first copies.
  EXPECT_FALSE(CommonDataManager::InitExternalLayout());
  EXPECT_TRUE(log.Contains("[CommonDataManager::InitExternalLayout] 多重登録です 1P_sub.zip\n"));

  manager.ClearNonResident();
  EXPECT_TRUE(manager.IsPackageReady("nowloading")) << "resident packages stay";
}

TEST_F(CommonDataManagerTest, EntriesAreRegisteredCopiedOrSkippedByName) {
  EXPECT_STREQ(CommonDataManager::GetResidentLayoutName("CaptureList.zip"), "ListCapture");
  EXPECT_STREQ(CommonDataManager::GetResidentLayoutName("caption.zip"), "subtitle");
  EXPECT_EQ(CommonDataManager::GetResidentLayoutName("captureList.zip"), nullptr);
  EXPECT_EQ(CommonDataManager::GetResidentLayoutName("guidance.zip"), nullptr);

  const std::string zip = LayoutSample::BuildNowLoadingPackage();
  const std::string pkd = LayoutSample::BuildPkd({{"backlog.zip", zip},
                                                  {"guidance.zip", zip},
                                                  {"CaptureList.zip", zip},
                                                  {"sheets.txd", LayoutSample::BuildGlyphSheets()},
                                                  {"ab", LayoutSample::BuildGlyphSheets()},
                                                  {"notes.bin", "x"}});
  WriteFile(CommonDataManager::kCommonLayoutPath, pkd);
  CommonDataManager::Initialize();

  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  EXPECT_NE(manager.FindPackage("ListCapture"), nullptr);
  EXPECT_EQ(manager.GetPackageCount(), 1u);
  const CommonDataManager::DataEntry* backlog = CommonDataManager::FindCommonZipData("backlog.zip");
  ASSERT_NE(backlog, nullptr);
  EXPECT_EQ(std::string(backlog->data.begin(), backlog->data.end()), zip);
  EXPECT_EQ(CommonDataManager::FindCommonZipData("guidance.zip"), nullptr);
  // One texture per dictionary image, named without its extension; an
  // entry without ".txd" in its name is no dictionary.
  for (const char* name : {"button", "button_xbox", "button_pc"}) {
    EXPECT_NE(CommonDataManager::FindCommonTexture(name), nullptr) << name;
  }
  EXPECT_EQ(CommonDataManager::FindCommonTexture("butt"), nullptr);
}

TEST_F(CommonDataManagerTest, MissingDamagedOrForeignFilesAreReportedAndTheRestLoads) {
  struct Case {
    const char* content;  // null: no file
    const char* message;
  };
  const Case cases[] = {
      {nullptr, "[CommonDataManager] ファイル読み込み失敗\n"},
      {"PK\x03\x04 not a package", "[CommonDataManager] PKD ファイルではありません。\n"}};
  for (const Case& c : cases) {
    std::remove(CommonDataManager::kCommonLayoutPath);
    if (c.content != nullptr) std::ofstream(CommonDataManager::kCommonLayoutPath) << c.content;
    LogCapture logged;
    EXPECT_FALSE(CommonDataManager::Initialize());
    EXPECT_TRUE(logged.Contains(c.message)) << logged.Text();
    EXPECT_EQ(LayoutAnime::GetGlobalManager().GetPackageCount(), 0u);
    EXPECT_NE(CommonDataManager::FindExternalLayoutData("capital.zip"), nullptr)
        << "the external layouts are read all the same";
    CommonDataManager::Release();
    EXPECT_EQ(CommonDataManager::FindExternalLayoutData("capital.zip"), nullptr);
  }

  // A damaged glyph dictionary still gives the images before the damage.
  std::string sheets = LayoutSample::BuildGlyphSheets();
  sheets.resize(sheets.size() * 2 / 3);
  WriteFile(CommonDataManager::kCommonLayoutPath, LayoutSample::BuildPkd({{"sheets.txd", sheets}}));
  std::remove("data/layout/external/capital.zip");
  LogCapture logged;
  EXPECT_FALSE(CommonDataManager::Initialize());
  EXPECT_TRUE(
      logged.Contains("[CommonDataManager::InitExternalLayout] ファイル読み込み失敗 "
                      "data/layout/external/capital.zip\n"))
      << logged.Text();
  EXPECT_NE(CommonDataManager::FindCommonTexture("button"), nullptr);
  EXPECT_NE(CommonDataManager::FindExternalLayoutData("cursol_3.zip"), nullptr);
}

TEST_F(CommonDataManagerTest, ExternalNodesTakeTheRegisteredCopyBeforeTheFile) {
  CommonDataManager::Initialize();
  // A package whose External node embeds "capital", whose file is gone
  // since start-up.
  Pb::LayoutManager host;
  Pb::BaseItem* root = LayoutTest::Fill(host.mutable_root(), Pb::Root, "host");
  LayoutTest::Add(root, Pb::External, "money")->mutable_file_item()->set_file_name("capital");
  LayoutSample::ZipWriter zip;
  zip.Add("host.lab", host.SerializeAsString());
  WriteFile("data/layout/sample/host.zip", zip.Finish());
  ASSERT_TRUE(std::filesystem::remove("data/layout/external/capital.zip"));

  manager_.AddLayoutFile("data/layout/sample/host.zip");
  ASSERT_TRUE(Settle("host"));
  ASSERT_TRUE(manager_.IsPackageReady("host"));
  LayoutAnime::LayAniPackage* capital = manager_.FindPackage("host")->FindSubPackage("capital");
  ASSERT_NE(capital, nullptr);
  EXPECT_NE(capital->FindLayout("capital"), nullptr);
}

TEST_F(CommonDataManagerTest, MessagesComeFromTheMessageStringTable) {
  WriteFile("data/language/japanese/messagestring.tbl",
            LanguageTest::BuildTable({{12, "決定"}, {100005, "TAVIS"}}));
  EXPECT_EQ(CommonDataManager::GetMessage(12), nullptr) << "nothing before Initialize";
  ASSERT_TRUE(Language::LoadTable("messagestring"));  // what start-up loads
  CommonDataManager::Initialize();
  ASSERT_NE(CommonDataManager::GetMessageTable(), nullptr);
  EXPECT_STREQ(CommonDataManager::GetMessage(12), "決定");
  EXPECT_STREQ(CommonDataManager::GetMessage(100005), "TAVIS");
  EXPECT_EQ(CommonDataManager::GetMessage(13), nullptr);
  EXPECT_EQ(CommonDataManager::GetMessage(-1), nullptr);
  Language::UnloadTable("messagestring");
}

// ---- Glyph tables ----------------------------------------------------------------

TEST(ButtonGlyphs, KeysAndButtonMasksFindTheirCells) {
  struct KeyCase {
    int code;
    float x, y;
  };
  const KeyCase keys[] = {
      {1, 2, 2},                                                         // Escape: cell 0
      {11, 48, 2},                                                       // 0: cell 1
      {28, 94, 42},                                                      // Enter: cell 12
      {57, 48, 42},                                                      // Space: cell 11
      {84, 416, 522},                                                    // cell 139
      {129, 416, 162},                                                   // Delete: cell 49
      {0, 186, 282},   {41, 186, 282}, {200, 186, 282}, {-3, 186, 282},  // no glyph: cell 74
  };
  for (const KeyCase& k : keys) {
    const CommonDataManager::GlyphCell cell = CommonDataManager::GetGlyphCell(k.code);
    EXPECT_EQ(cell.x, k.x) << k.code;
    EXPECT_EQ(cell.y, k.y) << k.code;
  }
  // Kinds 0..17 with a key-configuration button are the inverse of the
  // masks; the others have none.
  int withMask = 0;
  for (int kind = -1; kind <= 29; ++kind) {
    const uint32_t mask = CommonDataManager::GetButtonMaskOfGlyphKind(kind);
    if (mask == 0) continue;
    ++withMask;
    EXPECT_EQ(CommonDataManager::GetGlyphKindOfButtonMask(mask), kind);
  }
  EXPECT_EQ(withMask, 16);
  EXPECT_EQ(CommonDataManager::GetButtonMaskOfGlyphKind(0), 0x80u);
  EXPECT_EQ(CommonDataManager::GetButtonMaskOfGlyphKind(9), 0u);
  EXPECT_EQ(CommonDataManager::GetGlyphKindOfButtonMask(0), -1);
  EXPECT_EQ(CommonDataManager::GetGlyphKindOfButtonMask(0x180), -1);
}

// The glyph sheets as device textures, and the input devices of a window
// that gets its keyboard and pads from pushed events (hidden, so that other
// test programs' windows do not take its focus).
class ButtonGlyphTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    ASSERT_TRUE(native::client::Init());
    ASSERT_TRUE(native::client::Input()->Init());
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    sdl_ = screen_.GetWindow()->GetHandle()->GetSdlWindow();
    ts::HideWindow(sdl_);
    ts::AllowBackgroundPads(true);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    padsAvailable_ = SDL_NumJoysticks() == 0;
    native::PumpEvents();
    Input::Initialize(screen_.GetWindow(), {400.0f, 240.0f});
    ASSERT_TRUE(ts::PushFocus(sdl_, true));
    native::PumpEvents();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
  }
  void TearDown() override {
    pads_.clear();
    Input::Finalize();
    native::client::CloseControllers();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    ts::AllowBackgroundPads(false);
    native::client::Shutdown();
    Input::SetKeyBinding(Input::kConfirm, Input::GetDefaultKeyBinding(Input::kConfirm));
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    screen_.Close();
    PackageTest::TearDown();
  }

  void Frame() {
    native::PumpEvents();
    Input::ButtonState buttons;
    Input::MouseState mouse;
    Input::Update(&buttons, &mouse, 1.0f);
  }
  // A bound key (C: accelerate) pressed and let go: the keyboard becomes
  // the device in use.
  void UseKeyboard() {
    ASSERT_TRUE(ts::PushKey(sdl_, SDL_SCANCODE_C, true));
    Frame();
    ASSERT_TRUE(ts::PushKey(sdl_, SDL_SCANCODE_C, false));
    Frame();
    ASSERT_EQ(Input::GetCurrentGroup(), Input::kGroupKeyboard);
  }

  static dav::Texture* Sheet(const char* name) {
    const CommonDataManager::TextureEntry* entry = CommonDataManager::FindCommonTexture(name);
    return entry != nullptr ? entry->texture.texture : nullptr;
  }
  // The sheet and source rectangle SetButtonGlyph gives a new sprite.
  struct Shown {
    dav::Texture* sheet;
    float x, y;
  };
  static Shown Glyph(int kind, bool forcePad) {
    dav::Sprite sprite;
    CommonDataManager::SetButtonGlyph(&sprite, kind, forcePad);
    EXPECT_EQ(sprite.sourceRect.right - sprite.sourceRect.left, 44.0f);
    EXPECT_EQ(sprite.sourceRect.bottom - sprite.sourceRect.top, 38.0f);
    EXPECT_EQ(sprite.corners[2].x, 44.0f);
    EXPECT_EQ(sprite.corners[2].y, -38.0f);
    EXPECT_EQ(sprite.textureBinding.minFilter, 1);
    EXPECT_EQ(sprite.textureBinding.magFilter, 1);
    return {sprite.textureBinding.texture, sprite.sourceRect.left, sprite.sourceRect.top};
  }

  LayoutTest::Screen screen_;
  SDL_Window* sdl_ = nullptr;
  bool padsAvailable_ = false;
  std::vector<std::unique_ptr<ts::VirtualPad>> pads_;
};

TEST_F(ButtonGlyphTest, CommandsShowTheGlyphOfTheDeviceInUse) {
  dav::Texture* xbox = Sheet("button_xbox");
  dav::Texture* keys = Sheet("button_pc");
  ASSERT_TRUE(xbox && keys && Sheet("button"));
  Frame();
  struct Case {
    const char* what;
    int kind;
    bool forcePad;
    Input::KeyPair confirmKeys;
    dav::Texture* sheet;
    float x, y;
  };
  // No pad: the pad glyphs are the Xbox ones.
  const Case beforeKeys[] = {
      {"no pad, nothing used: kind 0", 0, false, {57, 28}, xbox, 2, 2},
      {"kind 8", 8, false, {57, 28}, xbox, 48, 162},
      {"kind 28", 28, false, {57, 28}, xbox, 140, 202},
  };
  const Case withKeys[] = {
      {"decide: Space", 0, false, {57, 28}, keys, 48, 42},
      {"decide: Enter", 0, false, {28, 0}, keys, 94, 42},
      {"decide: only a second key", 0, false, {0, 57}, keys, 48, 42},
      {"decide: no key", 0, false, {0, 0}, keys, 186, 282},
      {"forced to the pad", 0, true, {57, 28}, xbox, 2, 2},
      {"kind 9 has no key", 9, false, {57, 28}, xbox, 94, 82},
      {"cancel: the default Backspace", 1, false, {57, 28}, keys, 232, 162},
  };
  auto run = [](const Case& c) {
    SCOPED_TRACE(c.what);
    Input::SetKeyBinding(Input::kConfirm, c.confirmKeys);
    const Shown shown = Glyph(c.kind, c.forcePad);
    EXPECT_EQ(shown.sheet, c.sheet);
    EXPECT_EQ(shown.x, c.x);
    EXPECT_EQ(shown.y, c.y);
  };
  for (const Case& c : beforeKeys) run(c);
  UseKeyboard();
  for (const Case& c : withKeys) run(c);

  // Kinds outside the sheets and a missing sprite change nothing.
  dav::Sprite sprite;
  CommonDataManager::SetButtonGlyph(&sprite, 3, false);
  const dav::math::Rect shown = sprite.sourceRect;
  CommonDataManager::SetButtonGlyph(&sprite, 29, false);
  CommonDataManager::SetButtonGlyph(&sprite, -1, false);
  EXPECT_EQ(sprite.sourceRect, shown);
  CommonDataManager::SetButtonGlyph(nullptr, 3, false);

  // A PlayStation pad in use: its own glyphs.
  if (!padsAvailable_) GTEST_SKIP() << "a real controller is connected";
  pads_.push_back(std::make_unique<ts::VirtualPad>(true, 0x054C, 0x05C4));
  ASSERT_TRUE(pads_.back()->ok()) << SDL_GetError();
  pads_.back()->Button(SDL_CONTROLLER_BUTTON_A, true);
  Frame();
  ASSERT_EQ(Input::GetCurrentGroup(), Input::kGroupPad);
  const Shown pad = Glyph(0, false);
  EXPECT_EQ(pad.sheet, Sheet("button"));
  EXPECT_EQ(pad.x, 2.0f);
}

// ---- On screen -------------------------------------------------------------------

// A shown screen with the glyph sheets (the pad glyphs are the Xbox ones:
// the input devices are not started, so no pad is known).
class GlyphScreenTest : public LayoutTest::PackageTest {
 protected:
  void SetUp() override {
    PackageTest::SetUp();
    if (!screen_.Open()) GTEST_SKIP() << "no graphics device";
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Initialize();
  }
  void TearDown() override {
    layout_.reset();
    LayoutAnime::GetGlobalManager().ResetTextureCache();
    CommonDataManager::Release();
    screen_.Close();
    PackageTest::TearDown();
  }
  template <typename Inspect>
  void Frame(Inspect inspect) {
    LayoutTest::Screen::Frame([this] { layout_->Draw(nullptr, nullptr); }, inspect);
  }
  static std::array<int, 3> Pixel(int x, int y) { return LayoutTest::Screen::Pixel(x, y); }

  LayoutTest::Screen screen_;
  std::unique_ptr<LayoutAnime::LayAniObject> layout_;
};

TEST_F(GlyphScreenTest, ControllerNodesAndKeyIconsShowTheirGlyphs) {
  Pb::LayoutManager message;
  Pb::BaseItem* root = LayoutTest::Fill(message.mutable_root(), Pb::Root, "root");
  Pb::BaseItem* glyph = LayoutTest::Add(root, Pb::Controller, "glyph");
  LayoutTest::SetVec2(LayoutTest::Base(glyph)->mutable_position(), 20.0f, 20.0f);
  glyph->mutable_controller_item()->set_button_id(Pb::CONTROLLER_BUTTON_3);
  Pb::BaseItem* key = LayoutTest::Add(root, Pb::Sprite, "key");
  LayoutTest::SetVec2(LayoutTest::Base(key)->mutable_position(), 100.0f, 20.0f);
  Pb::SpriteParameter* p =
      key->mutable_texture_holder_item()->mutable_sprite_parameter()->add_parameters();
  LayoutTest::SetSize(p->mutable_texture_size(), 44.0f, 38.0f);
  LayoutTest::SetSize(p->mutable_size(), 44.0f, 38.0f);
  layout_ = LayoutTest::Parse(message);
  auto* controller =
      LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeController>(layout_->FindNode("glyph"));
  auto* icon = LayoutAnime::AsNodeOfClass<LayoutAnime::LayoutNodeSprite>(layout_->FindNode("key"));
  ASSERT_TRUE(controller && icon);
  icon->SetTexture(CommonDataManager::FindCommonTexture("button_pc")->texture.texture, 1.0f, false);
  CommonDataManager::SetGlyphCellOnNode(icon, 28);  // Enter: cell 12

  Frame([] {
    EXPECT_TRUE(LayoutTest::Near(Pixel(42, 39), LayoutSample::PadGlyphColor(false, 3)));
    EXPECT_TRUE(LayoutTest::Near(Pixel(20, 20), LayoutSample::kGlyphRimColor));
    // Inside the plate's corner, clear of the key's name written on it.
    EXPECT_TRUE(LayoutTest::Near(Pixel(104, 24), LayoutSample::KeyGlyphColor(12)));
  });
  controller->SetButtonMask(Input::kCancel);  // kind 1
  Frame(
      [] { EXPECT_TRUE(LayoutTest::Near(Pixel(42, 39), LayoutSample::PadGlyphColor(false, 1))); });
  controller->SetButtonId(-1);
  Frame([] { EXPECT_TRUE(LayoutTest::Near(Pixel(42, 39), 0, 0, 0)); });
}

}  // namespace
