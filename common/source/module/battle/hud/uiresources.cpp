#include "common/source/module/battle/hud/uiresources.h"

#include <array>
#include <memory>
#include <string>

#include "common/source/module/battle/battlelog.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/resourceloaders.h"
#include "common/source/module/battle/scenerequest.h"
#include "common/source/module/battle/wipes.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/drawing/texturecache.h"
#include "common/source/system/file/file.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"

namespace Btl {

namespace {

constexpr int kSides = 2;
constexpr int kUnits = 10;
constexpr int kCrew = 5;
constexpr int32_t kEffectPriority = 8000000;
constexpr float kEffectScale = 7.5f;

// The five screen effects: their package (path without ".zip") and entry.
struct EffectSource {
  const char* package;
  const char* entry;
};
constexpr EffectSource kEffects[kUiEffectCount] = {
    {"data/battle_ui/effect/flash", "base.fgv"},
    {"data/battle_ui/effect/flash", "blue.fgv"},
    {"data/battle_ui/effect/critical", "critical.fgv"},
    {"data/battle_ui/effect/critical", "super_critical.fgv"},
    {"data/battle_ui/effect/overkill", "over.fgv"},
};

struct NamedChip {
  std::string name;  // the icon's name; empty for a file-read chip or none
  dav::Texture* texture = nullptr;
};

struct UnitChips {
  NamedChip unit;
  NamedChip character;
};

struct Resources {
  std::unique_ptr<LayoutAnime::LayAniManager> manager;
  int32_t layoutStatus = 0;
  int32_t layoutStep = -1;
  bool started = false;
  int32_t chipStatus = 0;
  int32_t chipStep = -1;
  // Where the chip steps resume: side, request, item (0 unit chip,
  // 1 character chip, 2.. crew chips).
  int side = 0;
  int unit = 0;
  int item = 0;
  std::array<std::array<UnitChips, kUnits>, kSides> chips{};
  std::array<std::array<NamedChip, kCrew>, kSides> crew{};
  std::array<std::array<std::shared_ptr<dav::Texture>, kUnits>, kSides> owned{};
  // The requests the chips are taken from, copied at the start.
  std::array<std::vector<SceneRequest>, kSides> requests;
  // The screen effects, and the package the next ones come from.
  std::array<std::unique_ptr<WipeEffect>, kUiEffectCount> effects;
  int nextEffect = 0;
  std::shared_ptr<ZipHolder> effectPackage;
  std::string effectPackageName;
  // The effect package being read by the file thread, when one is.
  std::unique_ptr<File::Handle> effectRead;
  // The warship chip being read, when one is.
  std::unique_ptr<File::Handle> chipRead;
};

// Kept for the whole run: the HUD's layout manager holds device objects,
// which ShutdownUiResources releases while the renderer is up; nothing of
// it may be destroyed after the renderer at exit.
Resources& Res() {
  static Resources* r = new Resources;
  return *r;
}

std::string ChipIdText(uint32_t packed) { return Database::PackedSpecId{packed}.ToString(); }

bool IsUnitId(uint32_t packed) { return packed < 0x40000000u; }
bool IsWarshipId(uint32_t packed) { return (packed >> 30) == 1u; }

// One icon into `chip`; false while the cache still loads it.
bool TakeIcon(uint32_t packed, NamedChip* chip) {
  const std::string name = ChipIdText(packed);
  if (name.empty()) return true;
  const Drawing::TextureCache::Entry entry = Drawing::TextureCache::Get(name);
  if (entry.index < 0) return true;  // the cache has no icon of it
  if (entry.loaded == 0) return false;
  chip->name = name;
  chip->texture = entry.texture;
  return true;
}

// A warship's unit chip from its file, read by the file thread: false
// while the read runs. A missing or undecodable file leaves the chip
// empty.
bool TakeWarshipChip(uint32_t packed, int side, int unit) {
  Resources& r = Res();
  const std::string name = ChipIdText(packed);
  if (name.empty()) return true;
  if (!r.chipRead) {
    r.chipRead = std::make_unique<File::Handle>();
    const std::string path = std::string(kUiWarshipChipFolder) + name;
    if (r.chipRead->open(path.c_str())) r.chipRead->read(0, 0, nullptr);
  }
  if (r.chipRead->getState() == File::Handle::kLoading) return false;
  std::shared_ptr<dav::Texture> texture;
  if (r.chipRead->getState() == File::Handle::kDone && r.chipRead->getData() != nullptr) {
    texture = DecodeDdsTexture(r.chipRead->getData(), r.chipRead->getSize());
  }
  r.chipRead.reset();
  if (!texture) return true;
  r.owned[side][unit] = texture;
  r.chips[side][unit].unit.texture = texture.get();
  return true;
}

// One chip step; false while it waits for an icon.
bool StepChip() {
  Resources& r = Res();
  const std::vector<SceneRequest>& requests = r.requests[r.side];
  if (r.unit < static_cast<int>(requests.size()) && r.unit < kUnits) {
    const SceneRequest& q = requests[r.unit];
    if (r.item == 0) {
      r.chipStep = 30;
      if (q.slotUnitId != 0) {
        if (IsUnitId(q.slotUnitId)) {
          if (!TakeIcon(q.slotUnitId, &r.chips[r.side][r.unit].unit)) return false;
        } else {
          r.chipStep = 31;
          if (!TakeWarshipChip(q.slotUnitId, r.side, r.unit)) return false;
        }
      }
      r.item = 1;
      return true;
    }
    r.chipStep = 32;
    if (q.pilotPictureId != 0 && !TakeIcon(q.pilotPictureId, &r.chips[r.side][r.unit].character))
      return false;
    r.item = 0;
    ++r.unit;
    return true;
  }
  // The crew of a side led by a warship.
  if (!requests.empty() && IsWarshipId(requests.front().unitId) && r.item < kCrew) {
    r.chipStep = 33;
    const uint32_t id = requests.front().crewPictureIds[r.item + 1];
    if (id != 0 && !TakeIcon(id, &r.crew[r.side][r.item])) return false;
    ++r.item;
    return true;
  }
  r.item = 0;
  r.unit = 0;
  if (++r.side >= kSides) {
    r.chipStep = -1;
    r.chipStatus = 2;
  }
  return true;
}

void StepChips() {
  Resources& r = Res();
  if (r.chipStep == -1) return;
  if (r.chipStep == 0) {
    r.chipStatus = 1;
    r.side = r.unit = r.item = 0;
    r.chipStep = 30;
  }
  StepChip();
}

// The package of the next effect, read by the file thread: false while
// the read runs (the step is resumed at the next call). A package the
// file cache still holds is taken from it. A package that cannot be read
// or unpacked is reported once and leaves its effects out.
bool TakeEffectPackage(const char* package) {
  Resources& r = Res();
  if (r.effectPackageName == package) return true;
  if (!r.effectRead) {
    if (auto hit = std::dynamic_pointer_cast<ZipHolder>(GetFileCache().Find(package))) {
      r.effectPackage = std::move(hit);
      r.effectPackageName = package;
      return true;
    }
    r.effectRead = std::make_unique<File::Handle>();
    const std::string path = std::string(package) + ".zip";
    if (r.effectRead->open(path.c_str())) r.effectRead->read(0, 0, nullptr);
  }
  File::Handle& read = *r.effectRead;
  const int32_t state = read.getState();
  if (state == File::Handle::kLoading) return false;
  std::shared_ptr<ZipHolder> holder;
  if (state == File::Handle::kDone) {
    const uint32_t size = read.getSize();
    uint8_t* bytes = read.getData(true);
    if (bytes != nullptr) holder = MakeZipHolder(bytes, size);
  }
  r.effectRead.reset();
  // Bytes that are no zip open as a package of no entries.
  if (holder != nullptr && holder->Zip()->getCount() <= 0) holder.reset();
  if (holder != nullptr) {
    GetFileCache().Insert(package, holder);
  } else {
    Log(2, "エラー：\"%s.zip\"の読み込みに失敗しました", package);
  }
  r.effectPackage = std::move(holder);
  r.effectPackageName = package;
  return true;
}

// One effect from its package; false while its package is still read.
bool LoadNextEffect() {
  Resources& r = Res();
  const EffectSource& source = kEffects[r.nextEffect];
  if (!TakeEffectPackage(source.package)) return false;
  if (r.effectPackage != nullptr) {
    auto effect = std::make_unique<WipeEffect>();
    if (effect->Create(r.effectPackage->Zip(), source.entry, kEffectPriority, kEffectScale)) {
      r.effects[r.nextEffect] = std::move(effect);
    }
  }
  ++r.nextEffect;
  return true;
}

// One step of the layout and effects: the layout package first (waited
// for across calls), then one effect per call. False when it waits for the
// layout package or an effect package's read or has nothing to do, true
// when it made progress.
// The layout manager is stepped for its packages only, on the main thread
// as off it: the pointer record is the frame's, shared by every manager,
// and the screens drawn with the HUD (the map coming back under it) read it.
bool StepLayout() {
  Resources& r = Res();
  LayoutAnime::LayAniManager& manager = GetUiLayoutManager();
  switch (r.layoutStep) {
    case 0:
      r.layoutStatus = 1;
      // Every External node gets a package of its own: each panel's HP
      // bar moves by itself.
      manager.AddLayoutFile(kUiPackagePath, 1, nullptr, false);
      r.layoutStep = 34;
      [[fallthrough]];
    case 34:
      if (!manager.IsPackageReady(kUiPackageName) &&
          !manager.IsPackageUnavailable(kUiPackageName)) {
        manager.UpdatePackages(0.0f);
        return false;
      }
      r.layoutStep = 35;
      r.nextEffect = 0;
      r.effectPackageName.clear();
      return true;
    case 35:
      if (!LoadNextEffect()) return false;
      if (r.nextEffect < kUiEffectCount) return true;
      // The packages stay in the file cache; the effects hold what they use.
      r.effectPackage.reset();
      r.effectPackageName.clear();
      r.layoutStep = -1;
      r.layoutStatus = 2;
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t GetUiLayoutStatus() { return Res().layoutStatus; }
int32_t GetUiChipStatus() { return Res().chipStatus; }

LayoutAnime::LayAniManager& GetUiLayoutManager() {
  Resources& r = Res();
  if (!r.manager) r.manager = std::make_unique<LayoutAnime::LayAniManager>();
  return *r.manager;
}

void StartUiResources(const Slate* slate) {
  Resources& r = Res();
  ResetUiChips();
  r.chipStep = 0;
  for (int side = 0; side < kSides; ++side) {
    r.requests[side] = slate != nullptr ? slate->requests[side] : std::vector<SceneRequest>();
  }
  StartUiEffects();
}

void StartUiEffects() {
  Resources& r = Res();
  if (r.started) return;
  r.started = true;
  if (r.layoutStatus != 0) return;
  GetUiLayoutManager().ResetTextureCache();
  r.layoutStep = 0;
}

void StepUiResources() {
  Resources& r = Res();
  StepChips();
  if (r.chipStatus == 1) {
    StepChips();
    return;
  }
  StepLayout();
  if (r.layoutStatus == 1) StepLayout();
}

bool AreUiResourcesReady() { return Res().chipStatus == 2 && Res().layoutStatus == 2; }
bool AreUiEffectsReady() { return Res().layoutStatus == 2; }

void LoadUiEffectsSync() {
  while (StepLayout()) {
  }
}

void TouchUiChips() {
  Resources& r = Res();
  const auto touch = [](NamedChip& chip) {
    if (chip.name.empty()) return;
    chip.texture = Drawing::TextureCache::Get(chip.name).texture;
  };
  for (auto& side : r.chips) {
    for (UnitChips& chips : side) {
      touch(chips.unit);
      touch(chips.character);
    }
  }
  for (auto& side : r.crew) {
    for (NamedChip& chip : side) touch(chip);
  }
}

void ResetUiChips() {
  Resources& r = Res();
  r.chips = {};
  r.crew = {};
  r.owned = {};
  r.chipRead.reset();
  r.chipStep = -1;
  r.chipStatus = 0;
}

void ShutdownUiResources() {
  Resources& r = Res();
  if (!r.started) return;
  r.started = false;
  if (r.manager) r.manager->Release();
  // An instance reads its factory's definition: both go together.
  for (auto& effect : r.effects) effect.reset();
  r.effectRead.reset();
  r.effectPackage.reset();
  r.effectPackageName.clear();
  r.layoutStatus = 0;
  r.layoutStep = -1;
  ResetUiChips();
  for (auto& requests : r.requests) requests.clear();
}

UiChips GetUiChips(int side, int unitIndex) {
  if (side < 0 || side >= kSides || unitIndex < 0 || unitIndex >= kUnits) return {};
  const UnitChips& chips = Res().chips[side][unitIndex];
  return {chips.unit.texture, chips.character.texture};
}

WipeEffect* GetUiEffect(UiEffect effect) {
  const int index = static_cast<int>(effect);
  if (index < 0 || index >= kUiEffectCount) return nullptr;
  return Res().effects[index].get();
}

dav::Texture* GetUiCrewChip(int side, int crewIndex) {
  if (side < 0 || side >= kSides || crewIndex < 0 || crewIndex >= kCrew) return nullptr;
  return Res().crew[side][crewIndex].texture;
}

}  // namespace Btl
