#include "common/source/system/language/languagefonts.h"

#include <cstring>
#include <memory>

#include "engine/font/fontcache.h"
#include "engine/font/fontdescription.h"
#include "engine/font/textlayout.h"
#include "native/log.h"

namespace Language {

const char kCommonFontFile[] = "data/resident/qz01.rnm";
const char kAlternateFontFile[] = "data/resident/qz00.rnm";
const char kSymbolCharacters[] = "\u00A9\u00AE\u24C7\u2122";

namespace {

struct SlotDefinition {
  int height;  // pixels
  bool bold;
  bool italic;
  bool commonFile;      // the common file instead of the language's
  const char* prepare;  // characters to pre-render, or null
};

constexpr SlotDefinition kSlots[kFontSlotCount] = {
    {22, false, false, false, nullptr}, {32, false, false, false, nullptr},
    {48, false, false, false, nullptr}, {22, false, false, true, nullptr},
    {32, false, false, true, nullptr},  {48, false, false, true, nullptr},
    {22, true, false, false, nullptr},
};

constexpr const char* kLanguageFiles[kLastFontLanguage + 1] = {
    "data/resident/qz02.rnm",  // Japanese
    "data/resident/qz03.rnm",  // Traditional Chinese (Taiwan)
    "data/resident/qz04.rnm",  // Traditional Chinese (Hong Kong)
    "data/resident/qz05.rnm",  // Simplified Chinese
    "data/resident/qz06.rnm",  // Korean
    "data/resident/qz02.rnm",  // English: the Japanese file
};

struct State {
  std::unique_ptr<uint32_t[]> mainIds;
  std::unique_ptr<uint32_t[]> alternateIds;
  std::vector<SymbolCache> symbolCaches;
};

State& GetState() {
  static State state;
  return state;
}

uint32_t RegisterSlot(const SlotDefinition& slot, const char* face) {
  dav::FontDescription description;
  description.SetFace(face);
  description.height = static_cast<uint16_t>(slot.height * 256);
  uint16_t flags = description.flags;
  flags = static_cast<uint16_t>((flags & ~dav::kFontWeightMask) |
                                (slot.bold ? dav::kFontWeightBold : dav::kFontWeightNormal));
  flags = static_cast<uint16_t>(slot.italic ? flags | dav::kFontItalic : flags & ~dav::kFontItalic);
  description.flags = flags;
  const int id = dav::RegisterFontDescription(description);
  if (slot.prepare != nullptr) {
    dav::FontCache::GetByKey(dav::MakeFontCacheKey(id))->Prepare(slot.prepare);
  }
  return static_cast<uint32_t>(id);
}

dav::FontCache* GetSymbolCache(uint32_t mainId, uint32_t alternateId, const std::string& chars) {
  return dav::FontCache::Get(mainId, alternateId, chars.data(), chars.size());
}

}  // namespace

const char* GetLanguageFontFile(int language) {
  if (language < 0 || language > kLastFontLanguage) return nullptr;
  return kLanguageFiles[language];
}

void SetupFonts(int language) {
  if (language < 0 || language > kLastFontLanguage) {
    native::Log("error: Unsupported Language::Type\n");
    return;
  }
  State& state = GetState();
  state.mainIds = std::make_unique<uint32_t[]>(kFontSlotCount);
  for (int slot = 0; slot < kFontSlotCount; ++slot) {
    state.mainIds[slot] = RegisterSlot(
        kSlots[slot], kSlots[slot].commonFile ? kCommonFontFile : kLanguageFiles[language]);
  }
  state.alternateIds = std::make_unique<uint32_t[]>(kFontSlotCount);
  for (int slot = 0; slot < kFontSlotCount; ++slot) {
    state.alternateIds[slot] = RegisterSlot(kSlots[slot], kAlternateFontFile);
  }

  dav::TextDrawerDefaults& defaults = dav::GetTextDrawerDefaults();
  defaults.secondaryKey = state.alternateIds[1];
  defaults.secondaryCharacters = kSymbolCharacters;

  // The caches made resident for the previous language go, with every
  // other cache nobody keeps resident.
  for (const SymbolCache& record : state.symbolCaches) {
    GetSymbolCache(record.mainId, record.alternateId, record.characters)->SetResident(false);
  }
  dav::FontCache::RemoveNonResident();
  state.symbolCaches.clear();

  for (int slot : {0, 6}) {
    SymbolCache record{state.mainIds[slot], state.alternateIds[slot], kSymbolCharacters};
    GetSymbolCache(record.mainId, record.alternateId, record.characters)->SetResident(true);
    state.symbolCaches.push_back(std::move(record));
  }
}

void ReleaseFonts() {
  State& state = GetState();
  state.mainIds.reset();
  state.alternateIds.reset();
}

const uint32_t* GetMainFontIds() { return GetState().mainIds.get(); }
const uint32_t* GetAlternateFontIds() { return GetState().alternateIds.get(); }

uint32_t GetMainFontId(int slot) {
  const uint32_t* ids = GetMainFontIds();
  return ids != nullptr && slot >= 0 && slot < kFontSlotCount ? ids[slot] : 0;
}

uint32_t GetAlternateFontId(int slot) {
  const uint32_t* ids = GetAlternateFontIds();
  return ids != nullptr && slot >= 0 && slot < kFontSlotCount ? ids[slot] : 0;
}

const std::vector<SymbolCache>& GetSymbolCaches() { return GetState().symbolCaches; }

}  // namespace Language
