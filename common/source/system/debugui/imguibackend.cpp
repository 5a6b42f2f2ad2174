#include "common/source/system/debugui/imguibackend.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/source/system/input/input.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/memory/memory.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/task/basetaskhandler.h"
#include "engine/font/codepoint.h"
#include "engine/font/fontcache.h"
#include "engine/font/fontdescription.h"
#include "engine/layer/layer.h"
#include "engine/platform/window.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/imguidrawer.h"
#include "native/scancode.h"
#include "native/window.h"

namespace ImguiBackend {
namespace {

static_assert(sizeof(ImDrawVert) == sizeof(dav::ImguiVertex), "library vertices are 20 bytes");
static_assert(sizeof(ImDrawIdx) == 2, "library indices are 16-bit");

// Side of the all-white cell reserved in the glyph atlas; its centre is
// the library's white pixel (solid fills sample it).
constexpr int kWhiteCellSize = 4;

struct Record {
  ImGuiContext* context = nullptr;
  ImFont* font = nullptr;
  // The glyph cache the font was built from, by id (never dereferenced:
  // a rebuild may have freed it), its first atlas page (the library's
  // texture id) and every page its glyphs are on. A glyph on page n has
  // its u coordinates raised by n; rendering splits the font's triangles
  // by page and lowers them again.
  int64_t cacheId = -1;
  dav::TexturePtr texture;
  std::vector<dav::TexturePtr> pages;
  // Scratch of the rendering: a list's vertices with u lowered to their
  // page, the page of every vertex, and one index run per page.
  std::vector<ImDrawVert> vertices;
  std::vector<uint32_t> vertexPages;
  std::vector<std::vector<uint16_t>> pageIndices;
  // Every character the font should hold (kept to rebuild the font from
  // a new cache), the ones asked for since the last update, and the ones
  // the cache cannot give (never asked for again).
  std::set<uint32_t> known;
  std::vector<uint32_t> requested;
  std::set<uint32_t> refused;
  bool frameOpen = false;
  // UTF-16 units typed since the last frame opened; handed over when the
  // next one opens (ending a frame empties the library's own queue).
  std::vector<uint16_t> typed;
};

struct State {
  int referenceCount = 0;
  float lastFrameTime = 1.0f / 60.0f;
  int drawPriority = 0;
  Record* record = nullptr;
  std::string clipboard;  // the last read, kept for the library's pointer
};

State& S() {
  static State state;
  return state;
}

// The configuration every font of the library shares (defaults).
const ImFontConfig& SharedFontConfig() {
  static const ImFontConfig config;
  return config;
}

void* AllocateForLibrary(size_t size, void*) { return Memory::Alloc(size, 16, 0, 0); }
void FreeForLibrary(void* pointer, void*) { Memory::Free(pointer); }

const char* GetClipboard(void*) {
  State& s = S();
  s.clipboard = native::GetClipboardText();
  return s.clipboard.c_str();
}

void SetClipboard(void*, const char* text) { native::SetClipboardText(text); }

// Places the input method's candidate window at the library's text cursor
// (design coordinates of the game window).
void PlaceIme(int x, int y) {
  dav::Window* window = Platform::GetWindow();
  if (window == nullptr || window->GetHandle() == nullptr) return;
  // The library reports "no position" as a huge value.
  if (std::abs(x) > 1000000 || std::abs(y) > 1000000) return;
  const dav::math::Size2 design{static_cast<float>(Platform::GetScreenWidth()),
                                static_cast<float>(Platform::GetScreenHeight())};
  const float lineHeight = ImGui::GetCurrentContext() != nullptr ? ImGui::GetFontSize() : 0.0f;
  float top[2] = {static_cast<float>(x), static_cast<float>(y)};
  float bottom[2] = {static_cast<float>(x), static_cast<float>(y) + lineHeight};
  dav::VirtualToClient(*window, top, design);
  dav::VirtualToClient(*window, bottom, design);
  native::SetTextInputArea(static_cast<int>(top[0]), static_cast<int>(top[1]), 1,
                           std::max(1, static_cast<int>(bottom[1] - top[1])));
}

void Request(Record& r, uint32_t codePoint) {
  // The library's characters are 16-bit; controls are never drawn.
  if (codePoint < 0x20 || codePoint > 0xFFFF || codePoint == 0x7F) return;
  if (r.known.count(codePoint) != 0 || r.refused.count(codePoint) != 0) return;
  if (std::find(r.requested.begin(), r.requested.end(), codePoint) != r.requested.end()) return;
  r.requested.push_back(codePoint);
}

void RequestUtf8(Record& r, const char* text) {
  if (text == nullptr) return;
  const char* p = text;
  while (*p != '\0') {
    uint32_t codePoint = 0;
    const char* next = dav::NextCodePointUtf8(p, &codePoint);
    if (next == nullptr || next == p) break;
    Request(r, codePoint);
    p = next;
  }
}

// Typed characters of this frame and the text of the active text field.
void RequestFrameCharacters(Record& r) {
  ImGuiContext& g = *r.context;
  for (ImWchar c : g.IO.InputQueueCharacters) Request(r, c);
  const ImGuiInputTextState& field = g.InputTextState;
  if (g.ActiveId != 0 && g.ActiveId == field.ID) {
    for (int i = 0; i < field.CurLenW && i < field.TextW.Size; ++i) Request(r, field.TextW[i]);
  }
}

void ClearGlyphs(ImFont* font) {
  font->Glyphs.clear();
  font->IndexAdvanceX.clear();
  font->IndexLookup.clear();
  font->FallbackGlyph = nullptr;
  font->FallbackAdvanceX = 0.0f;
  font->MetricsTotalSurface = 0;
  std::memset(font->Used4kPagesMap, 0, sizeof(font->Used4kPagesMap));
}

// Brings the library font up to date with the glyph cache of the main
// language font: on a new cache every glyph is taken again, otherwise only
// the characters asked for are added.
void UpdateFont(Record& r) {
  const int fontId = static_cast<int>(Language::GetMainFontId(0));
  dav::FontCache* cache = dav::FontCache::GetByKey(dav::MakeFontCacheKey(fontId));
  if (cache == nullptr) return;
  const bool newCache = r.cacheId != static_cast<int64_t>(cache->GetId());
  if (!newCache && r.requested.empty()) return;

  ImFont* font = r.font;
  ImFontAtlas* atlas = r.context->IO.Fonts;
  if (newCache) {
    for (uint32_t c : r.known) r.requested.push_back(c);
    r.known.clear();
    r.refused.clear();
    ClearGlyphs(font);

    const dav::FontDescription& description = dav::GetFontDescription(fontId);
    font->FontSize = static_cast<float>(description.height) / 256.0f - 4.0f;
    r.texture = cache->GetAtlas(0);
    const dav::DeviceTexture* device = r.texture ? r.texture->Get() : nullptr;
    const int width = device != nullptr ? device->GetWidth() : dav::FontCache::kAtlasSize;
    const int height = device != nullptr ? device->GetHeight() : dav::FontCache::kAtlasSize;
    atlas->TexWidth = width;
    atlas->TexHeight = height;
    atlas->TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));

    // Solid fills sample one white texel. A glyph's edge is anti-aliased,
    // so a cell of its own is reserved in the atlas and filled white; only
    // when that lands on another page is the inside of "|" used.
    uint32_t page = 0;
    int x = 0, y = 0;
    if (cache->Place(kWhiteCellSize, kWhiteCellSize, &page, &x, &y) && page == 0) {
      if (device != nullptr) {
        const std::vector<uint8_t> white(kWhiteCellSize * kWhiteCellSize, 0xFF);
        r.texture->Get()->UpdateRegion(x, y, kWhiteCellSize, kWhiteCellSize,
                                       dav::FontCache::kAtlasFormat, white.data());
      }
      atlas->TexUvWhitePixel = ImVec2((static_cast<float>(x) + kWhiteCellSize / 2.0f) / width,
                                      (static_cast<float>(y) + kWhiteCellSize / 2.0f) / height);
    } else {
      dav::FontCache::Glyph bar;
      if (cache->GetGlyph('|', &bar)) {
        const std::array<float, 2> padding = cache->GetPadding();
        atlas->TexUvWhitePixel = ImVec2((padding[0] + bar.x0 + 1.0f + 0.5f) / width,
                                        (padding[1] + bar.y0 + 1.0f + 0.5f) / height);
      }
    }
    atlas->TexID = r.texture.get();
    r.cacheId = cache->GetId();
  }
  // The fallback character is always held (the lookup table needs it).
  Request(r, font->FallbackChar);

  const float width = static_cast<float>(atlas->TexWidth);
  const float height = static_cast<float>(atlas->TexHeight);
  for (uint32_t c : r.requested) {
    dav::FontCache::Glyph g;
    if (!cache->GetGlyph(c, &g)) {
      r.refused.insert(c);
      continue;
    }
    const auto page = static_cast<float>(g.page);
    font->AddGlyph(&SharedFontConfig(), static_cast<ImWchar>(c), g.left, g.top,
                   g.left + (g.x1 - g.x0), g.top + (g.y1 - g.y0), page + g.x0 / width,
                   g.y0 / height, page + g.x1 / width, g.y1 / height, g.advance);
    r.known.insert(c);
  }
  r.pages.clear();
  for (size_t page = 0; page < cache->GetPageCount(); ++page)
    r.pages.push_back(cache->GetAtlas(page));
  r.requested.clear();
  r.requested.shrink_to_fit();

  // The lookup rebuild appends a tab glyph made from the space: drop the
  // previous one first so that they do not pile up.
  for (int i = font->Glyphs.Size - 1; i >= 0; --i) {
    if (font->Glyphs[i].Codepoint == '\t') font->Glyphs.erase(font->Glyphs.Data + i);
  }
  if (font->Glyphs.empty()) {
    // Not even a space from the cache: an invisible one keeps the font
    // usable.
    font->AddGlyph(&SharedFontConfig(), static_cast<ImWchar>(' '), 0, 0, 0, 0, 0, 0, 0, 0,
                   font->FontSize / 2.0f);
  }
  font->BuildLookupTable();
}

void CreateRecord() {
  State& s = S();
  IMGUI_CHECKVERSION();
  ImGui::SetAllocatorFunctions(&AllocateForLibrary, &FreeForLibrary, nullptr);
  auto* r = new Record;
  r->context = ImGui::CreateContext();
  ImGui::SetCurrentContext(r->context);

  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
  // Not ImGuiBackendFlags_RendererHasVtxOffset: the library then splits its
  // lists before 16-bit indices run out, so every command's vertex offset
  // is 0 and the drawer reads the indices against the list's first vertex.
  io.BackendFlags |= ImGuiBackendFlags_HasGamepad;
  io.BackendPlatformName = "tavis";
  io.BackendRendererName = "tavis";
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ImeWindowHandle = Platform::GetWindowHandle();
  io.ImeSetInputScreenPosFn = &PlaceIme;
  io.GetClipboardTextFn = &GetClipboard;
  io.SetClipboardTextFn = &SetClipboard;

  const struct {
    ImGuiKey key;
    native::Scancode scancode;
  } keys[] = {
      {ImGuiKey_Tab, native::kScancodeTab},
      {ImGuiKey_LeftArrow, native::kScancodeLeft},
      {ImGuiKey_RightArrow, native::kScancodeRight},
      {ImGuiKey_UpArrow, native::kScancodeUp},
      {ImGuiKey_DownArrow, native::kScancodeDown},
      {ImGuiKey_PageUp, native::kScancodePageUp},
      {ImGuiKey_PageDown, native::kScancodePageDown},
      {ImGuiKey_Home, native::kScancodeHome},
      {ImGuiKey_End, native::kScancodeEnd},
      {ImGuiKey_Insert, native::kScancodeInsert},
      {ImGuiKey_Delete, native::kScancodeDelete},
      {ImGuiKey_Backspace, native::kScancodeBackspace},
      {ImGuiKey_Space, native::kScancodeSpace},
      {ImGuiKey_Enter, native::kScancodeReturn},
      {ImGuiKey_Escape, native::kScancodeEscape},
      {ImGuiKey_A, native::kScancodeA},
      {ImGuiKey_C, native::kScancodeC},
      {ImGuiKey_V, native::kScancodeV},
      {ImGuiKey_X, native::kScancodeX},
      {ImGuiKey_Y, native::kScancodeY},
      {ImGuiKey_Z, native::kScancodeZ},
  };
  for (const auto& k : keys) io.KeyMap[k.key] = k.scancode;

  // The glyphs come from the engine's cache, not from the library's own
  // rasteriser: no baked lines or cursors, and the atlas counts as built.
  ImFontAtlas* atlas = io.Fonts;
  atlas->Flags |= ImFontAtlasFlags_NoBakedLines | ImFontAtlasFlags_NoMouseCursors;
  ImGui::GetStyle().AntiAliasedLinesUseTex = false;
  ImFont* font = IM_NEW(ImFont);
  font->ConfigData = &SharedFontConfig();
  font->ConfigDataCount = 1;
  font->ContainerAtlas = atlas;
  font->FallbackChar = static_cast<ImWchar>(' ');
  atlas->Fonts.push_back(font);
  atlas->TexReady = true;
  r->font = font;
  // Printable ASCII is always there; other characters come when asked for.
  for (uint32_t c = 0x20; c < 0x7F; ++c) Request(*r, c);
  s.record = r;
  UpdateFont(*r);
}

void DestroyRecord() {
  State& s = S();
  Record* r = s.record;
  if (r == nullptr) return;
  s.record = nullptr;
  ImGui::DestroyContext(r->context);
  delete r;
}

// The library frame: display, time and font, then the frame opens.
void OpenFrame(Record& r, float deltaTime) {
  ImGui::SetCurrentContext(r.context);
  ImGuiIO& io = ImGui::GetIO();
  // The library needs time to pass between frames; idle frames report 0.
  io.DeltaTime = deltaTime > 0.0f ? deltaTime : 1.0e-4f;
  io.DisplaySize = ImVec2(kDisplayWidth, kDisplayHeight);
  for (uint16_t unit : r.typed) io.AddInputCharacterUTF16(unit);
  r.typed.clear();
  RequestFrameCharacters(r);
  UpdateFont(r);
  ImGui::NewFrame();
  r.frameOpen = true;
}

void FeedInput(const TaskUpdateParam& param) {
  ImGuiIO& io = ImGui::GetIO();
  if (param.mouse != nullptr) {
    const Input::MouseState& m = *param.mouse;
    io.MousePos = ImVec2(m.x, m.y);
    for (int b = 0; b < 3; ++b) io.MouseDown[b] = (m.held & (1u << b)) != 0;
    io.MouseWheel = m.wheelDelta > 0.0f ? 0.2f : m.wheelDelta < 0.0f ? -0.2f : 0.0f;
  }
  Input::ButtonState buttons{};
  if (param.buttons != nullptr) buttons = *param.buttons;
  const uint32_t held = buttons.held;
  auto nav = [&](ImGuiNavInput input, bool on) { io.NavInputs[input] = on ? 1.0f : 0.0f; };
  nav(ImGuiNavInput_Activate, held & Input::kConfirm);
  nav(ImGuiNavInput_Cancel, held & Input::kCancel);
  nav(ImGuiNavInput_Menu, held & Input::kCallFunction);
  nav(ImGuiNavInput_DpadLeft, held & Input::kLeft);
  nav(ImGuiNavInput_DpadRight, held & Input::kRight);
  nav(ImGuiNavInput_DpadUp, held & Input::kUp);
  nav(ImGuiNavInput_DpadDown, held & Input::kDown);
  nav(ImGuiNavInput_LStickLeft, buttons.leftX < 0.0f);
  nav(ImGuiNavInput_LStickRight, buttons.leftX > 0.0f);
  nav(ImGuiNavInput_LStickUp, buttons.leftY < 0.0f);
  nav(ImGuiNavInput_LStickDown, buttons.leftY > 0.0f);
  nav(ImGuiNavInput_FocusPrev, held & Input::kLeft2);
  nav(ImGuiNavInput_FocusNext, held & Input::kRight2);
  nav(ImGuiNavInput_TweakFast, held & Input::kAccelerate);
  if (held & Input::kAccelerate) {
    io.KeyRepeatDelay = 0.0f;
    io.KeyRepeatRate = 0.01f;
  } else {
    io.KeyRepeatDelay = 0.18f;
    io.KeyRepeatRate = 0.1f;
  }
  // Modifiers from the key table, which the window messages keep.
  io.KeyCtrl = io.KeysDown[native::kScancodeLeftCtrl] || io.KeysDown[native::kScancodeRightCtrl];
  io.KeyShift = io.KeysDown[native::kScancodeLeftShift] || io.KeysDown[native::kScancodeRightShift];
  io.KeyAlt = io.KeysDown[native::kScancodeLeftAlt] || io.KeysDown[native::kScancodeRightAlt];
  io.KeySuper = false;
}

// Draws one command's triangles with its texture; for the font texture,
// one draw per atlas page the triangles' vertices are on. A command of
// fewer than three indices holds no triangle: the drawer would keep the
// command before's geometry, so it is not drawn.
void DrawCommand(Record& r, dav::ImguiDrawer& drawer, dav::Layer* layer, const ImDrawCmd& command,
                 const uint16_t* indices, bool paged) {
  if (command.ElemCount < 3) return;
  auto* texture = static_cast<dav::Texture*>(command.GetTexID());
  if (!paged || texture != r.texture.get()) {
    drawer.SetTexture(texture);
    drawer.SetIndices(indices, static_cast<int32_t>(command.ElemCount));
    layer->Draw(&drawer);
    return;
  }
  r.pageIndices.resize(r.pages.size());
  for (std::vector<uint16_t>& run : r.pageIndices) run.clear();
  for (uint32_t i = 0; i + 2 < command.ElemCount; i += 3) {
    const uint32_t page = r.vertexPages[indices[i]];
    r.pageIndices[page].insert(r.pageIndices[page].end(), indices + i, indices + i + 3);
  }
  for (size_t page = 0; page < r.pages.size(); ++page) {
    const std::vector<uint16_t>& run = r.pageIndices[page];
    if (run.empty()) continue;
    drawer.SetTexture(r.pages[page].get());
    drawer.SetIndices(run.data(), static_cast<int32_t>(run.size()));
    // The scratch vertices and runs are reused from list to list: equal
    // pointers and counts do not mean equal contents.
    drawer.MarkDirty();
    layer->Draw(&drawer);
  }
}

void RenderFrame(Record& r) {
  ImGui::SetCurrentContext(r.context);
  r.frameOpen = false;
  ImGui::Render();
  ImDrawData* data = ImGui::GetDrawData();
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (data == nullptr || !data->Valid || layer == nullptr || layer->scene == nullptr) return;
  // One drawer per render: its setters compare with the previous command
  // of this render only, so the lists the library refills every frame are
  // always built anew.
  dav::ImguiDrawer drawer;
  drawer.SetPriority(S().drawPriority);
  const bool paged = r.pages.size() > 1;
  const float lastPage = static_cast<float>(r.pages.size()) - 1.0f;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const auto count = static_cast<uint32_t>(list->VtxBuffer.Size);
    if (paged) {
      // Font glyphs carry their page in the whole part of u.
      r.vertices.assign(list->VtxBuffer.begin(), list->VtxBuffer.end());
      r.vertexPages.resize(count);
      for (uint32_t v = 0; v < count; ++v) {
        const float page = std::clamp(std::floor(r.vertices[v].uv.x), 0.0f, lastPage);
        r.vertices[v].uv.x -= page;
        r.vertexPages[v] = static_cast<uint32_t>(page);
      }
      drawer.SetVertices(r.vertices.data(), static_cast<int32_t>(count));
    } else {
      drawer.SetVertices(list->VtxBuffer.Data, static_cast<int32_t>(count));
    }
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    for (const ImDrawCmd& command : list->CmdBuffer) {
      if (command.UserCallback != nullptr) {
        // The library's own marker asks the renderer to reset its state;
        // the drawers keep none.
        if (command.UserCallback != ImDrawCallback_ResetRenderState) {
          command.UserCallback(list, &command);
        }
      } else {
        DrawCommand(r, drawer, layer, command, indices, paged);
      }
      indices += command.ElemCount;
    }
  }
}

}  // namespace

void Acquire() {
  State& s = S();
  if (s.referenceCount != 0) {
    ++s.referenceCount;
    return;
  }
  DestroyRecord();
  CreateRecord();
  OpenFrame(*s.record, s.lastFrameTime);
  Platform::EnableIme(true);
  Input::SetKeyboardEnabled(false);
  Platform::SetDebugUiMessageHandler(&HandleWindowMessage);
  s.referenceCount = 1;
}

void Release() {
  State& s = S();
  if (s.referenceCount <= 0) return;
  if (--s.referenceCount != 0) return;
  Platform::SetDebugUiMessageHandler(nullptr);
  DestroyRecord();
  s.drawPriority = 0;
  Platform::EnableIme(false);
  Input::SetKeyboardEnabled(true);
  std::string().swap(s.clipboard);
}

void Shutdown() {
  State& s = S();
  if (s.referenceCount > 1) s.referenceCount = 1;
  Release();
}

int GetReferenceCount() { return S().referenceCount; }
bool IsAlive() { return S().record != nullptr; }
bool IsFrameOpen() { return S().record != nullptr && S().record->frameOpen; }

void SetDrawPriority(int priority) { S().drawPriority = priority; }
int GetDrawPriority() { return S().drawPriority; }

void NewFrame(const TaskUpdateParam* param) {
  State& s = S();
  const float deltaTime = param != nullptr ? param->deltaTime : 0.0f;
  if (Record* r = s.record) {
    // A frame left open is rendered first: ending it clears the library's
    // navigation inputs.
    if (r->frameOpen) RenderFrame(*r);
    ImGui::SetCurrentContext(r->context);
    if (param != nullptr) FeedInput(*param);
    OpenFrame(*r, deltaTime);
  }
  s.lastFrameTime = deltaTime;
}

void Render() {
  Record* r = S().record;
  if (r == nullptr || !r->frameOpen) return;
  RenderFrame(*r);
}

bool HandleWindowMessage(uint32_t message, uintptr_t wParam, intptr_t /*lParam*/) {
  Record* r = S().record;
  if (r == nullptr) return false;
  ImGuiContext& g = *r->context;
  ImGuiIO& io = g.IO;
  constexpr uintptr_t kKeyCount = sizeof(io.KeysDown) / sizeof(io.KeysDown[0]);
  switch (message) {
    case native::kMsgSize:
      // The window still has to take its new size.
      g.PlatformImeLastPos = ImVec2(FLT_MAX, FLT_MAX);
      return false;
    case native::kMsgActivate:
      // Key ups are not seen without the focus.
      if (wParam == 0) std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
      return false;
    case native::kMsgKeyDown:
    case native::kMsgSysKeyDown:
      if (wParam < kKeyCount) io.KeysDown[wParam] = true;
      return true;
    case native::kMsgKeyUp:
    case native::kMsgSysKeyUp:
      if (wParam < kKeyCount) io.KeysDown[wParam] = false;
      return true;
    case native::kMsgChar:
      r->typed.push_back(static_cast<uint16_t>(wParam));
      return true;
    default:
      return false;
  }
}

void RequestCharacters(const char* utf8) {
  if (Record* r = S().record) RequestUtf8(*r, utf8);
}

int64_t GetFontCacheId() {
  const Record* r = S().record;
  return r != nullptr ? r->cacheId : -1;
}

}  // namespace ImguiBackend
