// The debug-UI back end on the game window: the library context's
// lifetime, the input fed to it, its font taken from the engine's glyph
// cache and its draw lists rendered by the real draw manager.

#include "common/source/system/debugui/imguibackend.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/source/system/debugui/testsupport/debuguitest.h"
#include "common/source/system/language/languagefonts.h"
#include "engine/font/fontcache.h"
#include "engine/layer/layer.h"
#include "engine/renderer/devicetexture.h"
#include "engine/renderer/drawmanager.h"
#include "engine/renderer/shaderset.h"
#include "engine/scenegraph/scene.h"
#include "native/window.h"

namespace ImguiBackend {
namespace {

using Fixture = DebugUiTest::Fixture;

class ImguiBackendTest : public Fixture {};

// A window of the library at a fixed place with one line of text.
void DrawProbeWindow() {
  ImGui::SetNextWindowPos(ImVec2(40, 30));
  ImGui::SetNextWindowSize(ImVec2(200, 100));
  ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoTitleBar);
  ImGui::TextUnformatted("HELLO WORLD");
  ImGui::End();
}

TEST_F(ImguiBackendTest, ContextLivesWhileHeldAndTakesTheKeyboard) {
  EXPECT_FALSE(IsAlive());
  EXPECT_FALSE(native::IsTextInputEnabled());
  // Without a context only the frame time is kept; the next context starts
  // with it.
  TaskUpdateParam idle{nullptr, nullptr, 0.25f};
  NewFrame(&idle);
  Render();
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);

  Acquire();
  ASSERT_TRUE(IsAlive());
  EXPECT_TRUE(IsFrameOpen());
  EXPECT_EQ(ImGui::GetIO().DeltaTime, 0.25f);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 1920.0f);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 1080.0f);
  Acquire();
  EXPECT_EQ(GetReferenceCount(), 2);
  EXPECT_TRUE(native::IsTextInputEnabled()) << "the input method is attached";
  SetDrawPriority(5000);

  // Keys reach the library, not the game's button record.
  Key(native::kScancodeSpace, true);
  Frame([] { EXPECT_TRUE(ImGui::IsKeyDown(native::kScancodeSpace)); });
  EXPECT_EQ(buttons_.held, 0u);

  Release();
  EXPECT_TRUE(IsAlive()) << "one holder is left";
  EXPECT_EQ(GetDrawPriority(), 5000);
  Release();
  EXPECT_FALSE(IsAlive());
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(GetReferenceCount(), 0);
  EXPECT_EQ(GetDrawPriority(), 0);
  EXPECT_FALSE(native::IsTextInputEnabled());
  Frame();
  EXPECT_TRUE(buttons_.IsHeld(Input::kConfirm)) << "the held key reaches the game again";
  Release();
  EXPECT_EQ(GetReferenceCount(), 0);

  // A new context starts with clean key states; shutdown lets every
  // holder go.
  Key(native::kScancodeSpace, false);
  Frame();
  Acquire();
  Acquire();
  EXPECT_FALSE(ImGui::IsKeyDown(native::kScancodeSpace));
  Shutdown();
  EXPECT_FALSE(IsAlive());
  EXPECT_EQ(GetReferenceCount(), 0);
  EXPECT_FALSE(native::IsTextInputEnabled());
}

TEST_F(ImguiBackendTest, PadAndPointerDriveTheLibrary) {
  using namespace Input;
  struct Case {
    const char* what;
    uint32_t held;
    float leftX, leftY;
    ImGuiNavInput input;
  } cases[] = {
      {"confirm activates", kConfirm, 0, 0, ImGuiNavInput_Activate},
      {"cancel", kCancel, 0, 0, ImGuiNavInput_Cancel},
      {"call function opens the menu", kCallFunction, 0, 0, ImGuiNavInput_Menu},
      {"d-pad left", kLeft, 0, 0, ImGuiNavInput_DpadLeft},
      {"d-pad right", kRight, 0, 0, ImGuiNavInput_DpadRight},
      {"d-pad up", kUp, 0, 0, ImGuiNavInput_DpadUp},
      {"d-pad down", kDown, 0, 0, ImGuiNavInput_DpadDown},
      {"stick left", 0, -0.5f, 0, ImGuiNavInput_LStickLeft},
      {"stick right", 0, 0.5f, 0, ImGuiNavInput_LStickRight},
      {"stick up (y grows downward)", 0, 0, -0.5f, ImGuiNavInput_LStickUp},
      {"stick down", 0, 0, 0.5f, ImGuiNavInput_LStickDown},
      {"left 2 focuses the previous window", kLeft2, 0, 0, ImGuiNavInput_FocusPrev},
      {"right 2 the next", kRight2, 0, 0, ImGuiNavInput_FocusNext},
      {"accelerate tweaks fast", kAccelerate, 0, 0, ImGuiNavInput_TweakFast},
  };
  Acquire();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ButtonState buttons{};
    buttons.held = c.held;
    buttons.leftX = c.leftX;
    buttons.leftY = c.leftY;
    Frame(
        [&] {
          const ImGuiIO& io = ImGui::GetIO();
          for (int n = 0; n <= ImGuiNavInput_TweakFast; ++n) {
            EXPECT_EQ(io.NavInputs[n], n == c.input ? 1.0f : 0.0f) << n;
          }
          // Holding Accelerate repeats at once and fast.
          const bool fast = c.held == kAccelerate;
          EXPECT_EQ(io.KeyRepeatDelay, fast ? 0.0f : 0.18f);
          EXPECT_EQ(io.KeyRepeatRate, fast ? 0.01f : 0.1f);
        },
        &buttons);
  }

  struct Pointer {
    MouseState mouse;
    ImVec2 position;
    bool down[3];
    float wheel;
  } pointers[] = {
      {{0, 0, 0b101, 0, 0, 0, 3.0f, 100.0f, 200.0f, 0}, {100, 200}, {true, false, true}, 0.2f},
      {{0, 0, 0b010, 0, 0, 0, -1.0f, 5.0f, 6.0f, 0}, {5.0f, 6.0f}, {false, true, false}, -0.2f},
      {{0, 0, 0, 0, 0, 0, 0, kNoPointer, kNoPointer, kNoPointer},
       {kNoPointer, kNoPointer},
       {false, false, false},
       0.0f},
  };
  for (const Pointer& p : pointers) {
    Frame(
        [&] {
          const ImGuiIO& io = ImGui::GetIO();
          EXPECT_EQ(io.MousePos.x, p.position.x);
          EXPECT_EQ(io.MousePos.y, p.position.y);
          for (int b = 0; b < 3; ++b) EXPECT_EQ(io.MouseDown[b], p.down[b]) << b;
          EXPECT_EQ(io.MouseWheel, p.wheel);
        },
        nullptr, &p.mouse);
  }
  Release();
}

// The library draws its window into the 2-D layer through the engine's
// drawers: the window's fill and its text change the layer's pixels, at
// the draw priority, and nothing is left once the back end is gone.
TEST_F(ImguiBackendTest, RendersTheDebugWindowIntoThe2dLayer) {
  if (!StartGraphics()) GTEST_SKIP() << "no graphics device";
  SetDrawPriority(5000);
  Acquire();
  Frame();
  const auto empty = Texel2d(140, 80);
  EXPECT_EQ(empty[3], 0) << "nothing drawn yet";

  // One frame by hand to see what the render submits.
  Frame([] { DrawProbeWindow(); });
  dav::DrawManager::Update(0.0f);
  NewFrame(&param_);
  DrawProbeWindow();
  Render();
  const std::vector<dav::RenderObject*>& submitted =
      dav::DrawManager::Get2dLayer().layer->scene->renderList;
  ASSERT_FALSE(submitted.empty());
  for (const dav::RenderObject* object : submitted) {
    EXPECT_EQ(object->priority, 5000);
    EXPECT_EQ(object->shader, dav::GetImguiShaderProgram(1))
        << "the glyph atlas is an alpha texture";
  }
  dav::DrawManager::Draw();
  dav::DrawManager::EndFrame();
  Frame([] { DrawProbeWindow(); });

  // The window's fill (a dark, nearly opaque background) inside, nothing
  // outside.
  const auto inside = Texel2d(140, 110);
  EXPECT_GT(inside[3], 200) << "the background is drawn with the atlas's white texel";
  EXPECT_LT(inside[0], 64);
  EXPECT_EQ(Texel2d(300, 170)[3], 0);
  EXPECT_EQ(Texel2d(20, 20)[3], 0);
  // The text: bright texels on the first line of the window.
  int bright = 0;
  for (int y = 30; y < 60; ++y) {
    for (int x = 40; x < 240; ++x) {
      const auto t = Texel2d(x, y);
      if (t[0] > 160 && t[1] > 160 && t[2] > 160) ++bright;
    }
  }
  EXPECT_GT(bright, 30) << "glyphs are sampled from the atlas";

  Release();
  Frame();
  EXPECT_EQ(Texel2d(140, 110)[3], 0) << "no drawers once released";
}

// Glyphs the cache placed on a later atlas page are drawn from that page:
// the font carries the page in the whole part of u, and the render splits
// the text's triangles by page.
TEST_F(ImguiBackendTest, GlyphsOnLaterAtlasPagesAreDrawn) {
  if (!StartGraphics()) GTEST_SKIP() << "no graphics device";
  Acquire();
  Frame();
  dav::FontCache* cache = dav::FontCache::GetByKey(Language::GetMainFontId(0));
  ASSERT_NE(cache, nullptr);
  // Fill the first page: every glyph from now on lands on a later one.
  uint32_t page = 0;
  int x = 0, y = 0;
  ASSERT_TRUE(
      cache->Place(dav::FontCache::kAtlasSize - 8, dav::FontCache::kAtlasSize - 8, &page, &x, &y));
  const char* text = "\xC3\x80\xC3\x89\xC3\x8E\xC3\x95\xC3\x9C";  // ÀÉÎÕÜ
  RequestCharacters(text);
  auto draw = [text] {
    ImGui::SetNextWindowPos(ImVec2(40, 30));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("paged", nullptr, ImGuiWindowFlags_NoTitleBar);
    ImGui::SetWindowFontScale(3.0f);
    ImGui::TextUnformatted(text);
    ImGui::End();
  };
  Frame(draw);
  const uint32_t last = static_cast<uint32_t>(cache->GetCurrentPage());
  ASSERT_GE(last, 1u);
  const ImFontGlyph* glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0xC0);
  ASSERT_NE(glyph, nullptr);
  dav::FontCache::Glyph g;
  ASSERT_TRUE(cache->GetGlyph(0xC0, &g));
  ASSERT_EQ(g.page, last);
  EXPECT_FLOAT_EQ(glyph->U0, static_cast<float>(last) + g.x0 / dav::FontCache::kAtlasSize);

  // What one frame submits: objects bound to the later page.
  dav::DrawManager::Update(0.0f);
  NewFrame(&param_);
  draw();
  Render();
  int onLastPage = 0;
  for (const dav::RenderObject* object : dav::DrawManager::Get2dLayer().layer->scene->renderList) {
    const dav::TextureSampler* sampler =
        dav::RenderObject::FindTextureBinding(object->GetMaterial(), 0);
    if (sampler && sampler->texture == cache->GetAtlas(last).get()) ++onLastPage;
  }
  EXPECT_EQ(onLastPage, 1);
  dav::DrawManager::Draw();
  dav::DrawManager::EndFrame();
  Frame(draw);

  int bright = 0;
  for (int py = 30; py < 100; ++py) {
    for (int px = 40; px < 240; ++px) {
      const auto t = Texel2d(px, py);
      if (t[0] > 160 && t[1] > 160 && t[2] > 160) ++bright;
    }
  }
  EXPECT_GT(bright, 100) << "the glyphs are sampled from their page";
  Release();
}

// A command without a texture (an image of the null texture) is drawn in
// its vertex colours by the vertex-colour program, where the library put
// it.
TEST_F(ImguiBackendTest, CommandsWithoutATextureAreDrawnInTheirVertexColours) {
  if (!StartGraphics()) GTEST_SKIP() << "no graphics device";
  Acquire();
  auto draw = [] {
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->PushTextureID(nullptr);
    list->AddRectFilled(ImVec2(200, 120), ImVec2(260, 160), IM_COL32(255, 0, 0, 255));
    list->PopTextureID();
  };
  dav::DrawManager::Update(0.0f);
  NewFrame(&param_);
  draw();
  Render();
  int vertexColoured = 0;
  for (const dav::RenderObject* object : dav::DrawManager::Get2dLayer().layer->scene->renderList) {
    if (object->shader == dav::GetVertexColorShaderProgram(*object)) ++vertexColoured;
  }
  EXPECT_EQ(vertexColoured, 1);
  dav::DrawManager::Draw();
  dav::DrawManager::EndFrame();
  Frame(draw);

  const auto inside = Texel2d(230, 140);
  EXPECT_GT(inside[0], 200);
  EXPECT_LT(inside[1], 40);
  EXPECT_GT(inside[3], 200);
  EXPECT_EQ(Texel2d(230, 170)[3], 0) << "below the rectangle";
  EXPECT_EQ(Texel2d(180, 140)[3], 0) << "left of it";
  Release();
}

// The library font is made from the 22-pixel language font's glyph cache.
TEST_F(ImguiBackendTest, FontIsBuiltFromTheGlyphCache) {
  if (!StartGraphics()) GTEST_SKIP() << "no graphics device";
  const char* noto = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  ASSERT_TRUE(std::filesystem::exists(noto) && std::filesystem::exists(dejavu))
      << "run tools/install-deps.sh";
  char pattern[] = "/tmp/imguifont-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "data/resident");
  for (int i = 0; i <= 6; ++i) {
    std::filesystem::create_symlink(i == 1 ? dejavu : noto,
                                    root / ("data/resident/qz0" + std::to_string(i) + ".rnm"));
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(root);
  Language::SetupFonts(0);

  Acquire();
  dav::FontCache* cache = dav::FontCache::GetByKey(Language::GetMainFontId(0));
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(GetFontCacheId(), static_cast<int64_t>(cache->GetId()));
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  EXPECT_EQ(font->FontSize, 18.0f) << "22 pixels less 4";
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  dav::DeviceTexture* page = cache->GetAtlas(0)->Get();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(atlas->TexID, static_cast<ImTextureID>(cache->GetAtlas(0).get()));

  // The white texel really is white.
  const int wx = static_cast<int>(atlas->TexUvWhitePixel.x * page->GetWidth());
  const int wy = static_cast<int>(atlas->TexUvWhitePixel.y * page->GetHeight());
  EXPECT_EQ(page->GetPixels()[static_cast<size_t>(wy) * page->GetRowBytes() + wx], 255);

  // Text drawn asks for its characters; typed ones arrive by themselves.
  RequestCharacters("Ab");
  Text("\xE3\x81\x82");  // U+3042
  Frame();
  for (uint32_t c : {uint32_t{'A'}, uint32_t{'b'}, uint32_t{' '}, uint32_t{0x3042}}) {
    SCOPED_TRACE(c);
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    ASSERT_NE(glyph, nullptr);
    dav::FontCache::Glyph g;
    ASSERT_TRUE(cache->GetGlyph(c, &g));
    const float w = static_cast<float>(page->GetWidth());
    const float h = static_cast<float>(page->GetHeight());
    EXPECT_EQ(glyph->X0, g.left);
    EXPECT_EQ(glyph->Y0, g.top);
    EXPECT_EQ(glyph->X1 - glyph->X0, g.x1 - g.x0);
    EXPECT_EQ(glyph->Y1 - glyph->Y0, g.y1 - g.y0);
    EXPECT_EQ(glyph->U0, g.x0 / w);
    EXPECT_EQ(glyph->V1, g.y1 / h);
    EXPECT_GE(glyph->U0, 0.0f);
    EXPECT_LE(glyph->U1, 1.0f);
    EXPECT_GE(glyph->V0, 0.0f);
    EXPECT_LE(glyph->V1, 1.0f);
    EXPECT_EQ(glyph->AdvanceX, g.advance);
  }
  // A character no font draws stays out of the font, and is not asked for
  // again.
  RequestCharacters("\xCD\xB8");  // U+0378, unassigned
  Frame();
  EXPECT_EQ(font->FindGlyphNoFallback(0x0378), nullptr);
  const int glyphs = font->Glyphs.Size;
  RequestCharacters("\xCD\xB8");
  Frame();
  EXPECT_EQ(font->Glyphs.Size, glyphs);

  // A rebuilt cache (another id) gives the font its glyphs again.
  const int64_t oldId = GetFontCacheId();
  dav::FontCache::RebuildResident();
  Frame();
  cache = dav::FontCache::GetByKey(Language::GetMainFontId(0));
  EXPECT_NE(GetFontCacheId(), oldId);
  EXPECT_EQ(GetFontCacheId(), static_cast<int64_t>(cache->GetId()));
  dav::FontCache::Glyph g;
  ASSERT_TRUE(cache->GetGlyph(0x3042, &g));
  ASSERT_NE(font->FindGlyphNoFallback(0x3042), nullptr);
  EXPECT_EQ(font->FindGlyphNoFallback(0x3042)->U0, g.x0 / cache->GetAtlas(0)->Get()->GetWidth());
  EXPECT_EQ(ImGui::GetIO().Fonts->TexID, static_cast<ImTextureID>(cache->GetAtlas(0).get()));

  Release();
  Language::ReleaseFonts();
  dav::FontCache::ClearRegistry();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace ImguiBackend
