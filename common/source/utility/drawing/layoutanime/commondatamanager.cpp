#include "common/source/utility/drawing/layoutanime/commondatamanager.h"

#include <cstring>
#include <map>
#include <memory>

#include "common/source/system/file/file.h"
#include "common/source/system/file/pkd.h"
#include "common/source/system/file/txd.h"
#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"
#include "common/source/utility/drawing/layoutanime/spritenodes.h"
#include "engine/drawer/sprite.h"
#include "native/log.h"

namespace CommonDataManager {
namespace {

// The common textures are named after their dictionary entries without
// this many characters of extension.
constexpr size_t kTextureExtensionLength = 4;

// ---- Glyph tables ------------------------------------------------------------

// The key-configuration button of kinds 0..17 (0: none).
constexpr uint32_t kButtonMaskOfKind[] = {
    0x80, 0x100, 0x40,   0x200,  0x2, 0x1, 0x400, 0x1000, 0x4000,
    0,    0x800, 0x2000, 0x8000, 0,   0x4, 0x10,  0x20,   0x8,
};

// The cell of a key without a glyph.
constexpr int kNoKeyCell = 74;

struct KeyCell {
  int code;
  int cell;
};

// Engine key codes (1..83 the keyboard scan codes) with a glyph of their
// own.
constexpr KeyCell kKeyCells[] = {
    {1, 0},    {2, 2},    {3, 3},    {4, 4},    {5, 5},    {6, 6},    {7, 7},    {8, 8},
    {9, 9},    {10, 10},  {11, 1},   {12, 101}, {13, 113}, {14, 45},  {15, 25},  {16, 91},
    {17, 97},  {18, 79},  {19, 92},  {20, 94},  {21, 99},  {22, 95},  {23, 83},  {24, 89},
    {25, 90},  {26, 105}, {27, 108}, {28, 12},  {29, 26},  {30, 75},  {31, 93},  {32, 78},
    {33, 80},  {34, 81},  {35, 82},  {36, 84},  {37, 85},  {38, 86},  {39, 106}, {40, 119},
    {42, 35},  {43, 112}, {44, 100}, {45, 98},  {46, 77},  {47, 96},  {48, 76},  {49, 88},
    {50, 87},  {51, 109}, {52, 110}, {53, 111}, {54, 36},  {55, 68},  {56, 28},  {57, 11},
    {58, 34},  {59, 13},  {60, 14},  {61, 15},  {62, 16},  {63, 17},  {64, 18},  {65, 19},
    {66, 20},  {67, 21},  {68, 22},  {71, 64},  {72, 65},  {73, 66},  {74, 69},  {75, 61},
    {76, 62},  {77, 63},  {78, 70},  {79, 58},  {80, 59},  {81, 60},  {82, 57},  {83, 71},
    {84, 139}, {85, 23},  {86, 24},  {94, 103}, {97, 102}, {98, 104}, {99, 107}, {106, 73},
    {107, 27}, {116, 67}, {118, 29}, {120, 47}, {121, 52}, {122, 48}, {123, 53}, {124, 54},
    {125, 50}, {126, 55}, {127, 51}, {128, 46}, {129, 49},
};

// Minification and magnification of a glyph.
constexpr uint8_t kFilterLinear = 1;

// ---- Module data ---------------------------------------------------------------

const Language::StringTable* g_messageTable = nullptr;
uint8_t* g_image = nullptr;
std::vector<std::unique_ptr<TextureEntry>> g_textures;
std::vector<std::unique_ptr<DataEntry>> g_commonPackages;
std::map<std::string, std::unique_ptr<DataEntry>> g_externalLayouts;

// One texture per image of a dictionary entry of the package.
void AddTextures(const uint8_t* data, uint32_t size) {
  // A damaged dictionary still gives the images found before the damage
  // (the archive reader reports it).
  Txd::Handle dictionary;
  dictionary.open(data, size);
  dictionary.load(-1);
  dictionary.isAnyBusy(true);
  for (int i = 0; i < dictionary.getCount(); ++i) {
    auto entry = std::make_unique<TextureEntry>();
    const std::string name = dictionary.getName(i);
    // Names shorter than the extension leave nothing.
    entry->name = name.substr(
        0, name.size() >= kTextureExtensionLength ? name.size() - kTextureExtensionLength : 0);
    if (!dictionary.isFailed(i)) entry->texture = dictionary.getTexture(i);
    g_textures.push_back(std::move(entry));
  }
}

// Registers, copies or reads each entry of the package image.
void ReadPackage(uint8_t* image, uint32_t size) {
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  const int count = Pkd::Decode::GetCount(image, size);
  for (int i = 0; i < count; ++i) {
    const char* name = Pkd::Decode::GetName(image, size, i);
    uint32_t entrySize = 0;
    const uint8_t* data = Pkd::Decode::GetData(image, size, i, &entrySize);
    if (name == nullptr || data == nullptr) continue;
    if (const char* layout = GetResidentLayoutName(name)) {
      manager.AddResidentLayout(data, entrySize, layout);
    } else if (std::strcmp(name, LayoutAnime::kSkippedCommonEntry) == 0) {
      continue;
    } else if (std::strstr(name, ".zip") != nullptr) {
      auto entry = std::make_unique<DataEntry>();
      entry->data.assign(data, data + entrySize);
      entry->name = name;
      g_commonPackages.push_back(std::move(entry));
    } else if (std::strstr(name, ".txd") != nullptr) {
      AddTextures(data, entrySize);
    }
  }
}

}  // namespace

const char* GetResidentLayoutName(const char* entryName) {
  if (entryName == nullptr) return nullptr;
  for (const LayoutAnime::ResidentLayoutEntry& row : LayoutAnime::kResidentLayouts) {
    if (std::strcmp(row.entry, entryName) == 0) return row.layout;
  }
  return nullptr;
}

const std::vector<const char*>& GetExternalLayoutNames() {
  static const std::vector<const char*> names(std::begin(LayoutAnime::kExternalLayoutFiles),
                                              std::end(LayoutAnime::kExternalLayoutFiles));
  return names;
}

bool Initialize() {
  // The language module loaded the table at start-up; its data changes in
  // place when the language does.
  g_messageTable = Language::FindTable("messagestring");
  bool ok = true;
  if (g_image == nullptr) {  // the package is read once for the run
    uint32_t size = 0;
    uint8_t* image = File::LoadWholeFileSync(kCommonLayoutPath, &size);
    if (image == nullptr) {
      native::Log("[CommonDataManager] ファイル読み込み失敗\n");
      ok = false;
    } else if (!Pkd::Decode::CheckHeader(image, size)) {
      native::Log("[CommonDataManager] PKD ファイルではありません。\n");
      File::FreeBuffer(image);
      ok = false;
    } else {
      g_image = image;
      ReadPackage(image, size);
    }
  }
  return InitExternalLayout() && ok;
}

bool InitExternalLayout() {
  bool ok = true;
  for (const char* name : LayoutAnime::kExternalLayoutFiles) {
    const std::string path = std::string(kExternalLayoutFolder) + name;
    uint32_t size = 0;
    uint8_t* data = File::LoadWholeFileSync(path.c_str(), &size);
    if (data == nullptr) {
      native::Log("[CommonDataManager::InitExternalLayout] ファイル読み込み失敗 %s\n",
                  path.c_str());
      ok = false;
      continue;
    }
    auto entry = std::make_unique<DataEntry>();
    entry->data.assign(data, data + size);
    entry->name = name;
    File::FreeBuffer(data);
    if (g_externalLayouts.count(name) != 0) {
      native::Log("[CommonDataManager::InitExternalLayout] 多重登録です %s\n", name);
      ok = false;
      continue;
    }
    g_externalLayouts.emplace(name, std::move(entry));
  }
  return ok;
}

void Release() {
  while (!g_textures.empty()) {
    g_textures.back()->texture.Release();
    g_textures.pop_back();
  }
  while (!g_commonPackages.empty()) g_commonPackages.pop_back();
  g_externalLayouts.clear();
  File::FreeBufferAndClear(&g_image);
  // The table stays the language module's; only this module forgets it, so
  // nothing reads it after the language tables are gone.
  g_messageTable = nullptr;
}

const char* GetMessage(int id) {
  return g_messageTable != nullptr ? g_messageTable->Find(static_cast<uint32_t>(id)) : nullptr;
}

const Language::StringTable* GetMessageTable() { return g_messageTable; }

const DataEntry* FindExternalLayoutData(const char* fileName) {
  if (fileName == nullptr) return nullptr;
  const auto it = g_externalLayouts.find(fileName);
  return it != g_externalLayouts.end() ? it->second.get() : nullptr;
}

const DataEntry* FindCommonZipData(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& entry : g_commonPackages) {
    if (entry->name == name) return entry.get();
  }
  return nullptr;
}

const TextureEntry* FindCommonTexture(const char* name) {
  if (name == nullptr) return nullptr;
  for (const auto& entry : g_textures) {
    if (entry->name == name) return entry.get();
  }
  return nullptr;
}

// ---- Glyphs ----------------------------------------------------------------------

uint32_t GetButtonMaskOfGlyphKind(int kind) {
  if (kind < 0 || kind >= static_cast<int>(std::size(kButtonMaskOfKind))) return 0;
  return kButtonMaskOfKind[kind];
}

int GetGlyphKindOfButtonMask(uint32_t mask) {
  if (mask == 0) return -1;
  for (int kind = 0; kind < static_cast<int>(std::size(kButtonMaskOfKind)); ++kind) {
    if (kButtonMaskOfKind[kind] == mask) return kind;
  }
  return -1;
}

bool GetGlyphKindCell(int kind, float* x, float* y) {
  if (kind < 0 || kind >= kGlyphKindCount) return false;
  *x = LayoutAnime::kPadGlyphCells[kind].x;
  *y = LayoutAnime::kPadGlyphCells[kind].y;
  return true;
}

GlyphCell GetGlyphCell(int keyCode) {
  int cell = kNoKeyCell;
  for (const KeyCell& row : kKeyCells) {
    if (row.code == keyCode) {
      cell = row.cell;
      break;
    }
  }
  return LayoutAnime::KeyCellOrigin(cell);
}

void SetButtonGlyph(dav::Sprite* sprite, int kind, bool forcePad) {
  float x = 0.0f;
  float y = 0.0f;
  if (sprite == nullptr || !GetGlyphKindCell(kind, &x, &y)) return;
  const uint32_t mask =
      Input::IsPointerGroupActive() && !forcePad ? GetButtonMaskOfGlyphKind(kind) : 0;
  const char* sheet = mask != 0                 ? kKeyGlyphSheet
                      : Input::UsesXboxLayout() ? kXboxGlyphSheet
                                                : kPadGlyphSheet;
  if (const TextureEntry* entry = FindCommonTexture(sheet)) {
    sprite->SetTexture(entry->texture.texture);
  }
  if (mask != 0) {
    const Input::KeyPair keys = Input::GetKeyBinding(mask);
    const GlyphCell cell = GetGlyphCell(keys.primary != 0 ? keys.primary : keys.secondary);
    x = cell.x;
    y = cell.y;
  }
  sprite->SetSourceRect(x, y, x + kGlyphWidth, y + kGlyphHeight);
  dav::TextureSampler& sampler = sprite->textureBinding;
  if (sampler.minFilter != kFilterLinear || sampler.magFilter != kFilterLinear) {
    sampler.minFilter = kFilterLinear;
    sampler.magFilter = kFilterLinear;
    sprite->MarkDirty();
  }
  sprite->SetSize(kGlyphWidth, kGlyphHeight);
}

void SetGlyphCellOnNode(LayoutAnime::LayoutNodeSprite* node, int keyCode) {
  if (node == nullptr) return;
  const GlyphCell cell = GetGlyphCell(keyCode);
  node->SetTexturePosition(cell.x, cell.y);
}

}  // namespace CommonDataManager
