#pragma once
// The common user-interface data of the layout screens, loaded once at
// start-up and kept for the whole run: the "messagestring" text table, the
// common layouts and textures packed in
// "data/layout/common/commonlayout_static.pkd", and the external layout
// packages read ahead from "data/layout/external/".
//
// The package's zip entries named in the resident-layout table are
// registered as resident packages of the global layout manager (under the
// layout names the screens look for); the other zip entries are kept as
// in-memory copies that screens add to a manager themselves; every ".txd"
// entry gives one common texture per image (among them the button-glyph
// sheets "button", "button_xbox" and "button_pc"). The resident packages
// refer into the package image, so Release (which frees it) runs after the
// global manager has released its packages.
//
// The glyph functions turn a command (a glyph kind 0..28) or a keyboard
// key into the glyph of the sheet for the input device in use: the key
// assigned to the command while the keyboard or mouse is in use (kinds
// 0..17 have a key-configuration button), else the pad glyph, from
// "button" for the PlayStation pads and "button_xbox" for all others.
//
// Main thread only; everything is read synchronously during start-up.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/source/system/drawing/texture.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/commonlayoutfiles.h"

namespace dav {
class Sprite;
}

namespace Language {
class StringTable;
}

namespace LayoutAnime {
class LayoutNodeSprite;
}

namespace CommonDataManager {

inline constexpr const char* kCommonLayoutPath = LayoutAnime::kCommonPackagePath;
inline constexpr const char* kExternalLayoutFolder = "data/layout/external/";
using LayoutAnime::GlyphCell;
using LayoutAnime::kGlyphHeight;
using LayoutAnime::kGlyphKindCount;
using LayoutAnime::kGlyphWidth;
using LayoutAnime::kKeyGlyphSheet;
using LayoutAnime::kPadGlyphSheet;
using LayoutAnime::kXboxGlyphSheet;

// An in-memory copy of a common or external package: its bytes and its
// name (with the extension).
struct DataEntry {
  std::vector<uint8_t> data;
  std::string name;
};

// A common texture and its name (the dictionary entry's name without its
// four-character extension).
struct TextureEntry {
  Drawing::Texture texture;
  std::string name;
};

// The layout name a package entry is registered under, or null when the
// entry is not a resident layout.
const char* GetResidentLayoutName(const char* entryName);
// The external layout files read at start-up, in reading order.
const std::vector<const char*>& GetExternalLayoutNames();

// Loads the text table, the package and the external layouts. A missing or
// damaged package or external file is reported; start-up goes on without
// it. True when everything loaded.
bool Initialize();
// Reads every external layout file; true when each was read once.
bool InitExternalLayout();
// Frees what Initialize loaded; safe when it never ran.
void Release();

// The "messagestring" text of a message id; null without the table or for
// an id it does not hold.
const char* GetMessage(int id);
// The table itself (null before Initialize found it).
const Language::StringTable* GetMessageTable();
// The bytes of a registered external layout file (exact name, ".zip"
// included), or null.
const DataEntry* FindExternalLayoutData(const char* fileName);
// The copy of a common package that was not registered as a resident
// layout (first entry of that exact name), or null.
const DataEntry* FindCommonZipData(const char* name);
// The first common texture of that exact name, or null.
const TextureEntry* FindCommonTexture(const char* name);

// ---- Glyphs ----------------------------------------------------------------

// The key-configuration button mask of a glyph kind (one bit of 0..15); 0
// for kinds without a keyboard equivalent and outside 0..17.
uint32_t GetButtonMaskOfGlyphKind(int kind);
// The glyph kind of a key-configuration button mask; -1 for a value that
// is not one of the sixteen bits.
int GetGlyphKindOfButtonMask(uint32_t mask);
// Top-left texel of a glyph kind's rectangle in the pad sheets; false for
// a kind outside 0..28.
bool GetGlyphKindCell(int kind, float* x, float* y);

// Top-left texel of a keyboard key's cell in "button_pc" (the cell of
// "no glyph" for keys without one).
GlyphCell GetGlyphCell(int keyCode);

// Shows the glyph of `kind` for the device in use on `sprite`: its sheet
// (kept when the sheet is not loaded), the glyph's source rectangle,
// linear filtering and the glyph size. With forcePad the pad glyph is
// shown also while the keyboard or mouse is in use. A null sprite or a
// kind outside 0..28 changes nothing.
void SetButtonGlyph(dav::Sprite* sprite, int kind, bool forcePad);
// Moves a sprite node's texture rectangle to a key's cell of "button_pc";
// nothing for a null node.
void SetGlyphCellOnNode(LayoutAnime::LayoutNodeSprite* node, int keyCode);

}  // namespace CommonDataManager
