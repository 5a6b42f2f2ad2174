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

struct NamedChip {
  std::string name;  // the icon's name; empty for a file-read chip or none
  dav::Texture* texture = nullptr;
};

struct UnitChips {
  NamedChip unit;
  NamedChip character;
};

// Reads one effect package whole, a step per call: 0 start the read, 28
// wait for it, -1 done (with the unpacked package, or none after one line).
struct UiZipLoader {
  explicit UiZipLoader(const char* file) : path(file) {}
  // True while the read is still running.
  bool Step() {
    if (state == 0) {
      request = std::make_unique<File::Handle>();
      if (!request->open(path.c_str())) return Fail();
      request->read();
      state = 28;
    }
    if (state != 28) return false;
    if (request->wait(false)) return true;
    uint8_t* bytes = request->getState() == File::Handle::kDone ? request->getData(true) : nullptr;
    const uint32_t size = request->getSize();
    request.reset();
    // The holder takes the bytes over (and frees them when it refuses).
    package = bytes != nullptr ? MakeZipHolder(bytes, size) : nullptr;
    if (package == nullptr) return Fail();
    state = -1;
    return false;
  }
  bool Fail() {
    Log(0, "エラー：\"%s\"の読み込みに失敗しました", path.c_str());
    request.reset();
    package.reset();
    state = -1;
    return false;
  }

  std::string path;
  std::unique_ptr<File::Handle> request;
  std::shared_ptr<ZipHolder> package;
  int32_t state = 0;
};

// The five effects, in the order the steps make them.
enum UiEffectIndex {
  kUiBaseEffect,
  kUiBlueEffect,
  kUiCriticalEffect,
  kUiSuperCriticalEffect,
  kUiOverEffect,
  kUiEffectCount
};

struct Resources {
  std::unique_ptr<LayoutAnime::LayAniManager> manager;
  int32_t effectStatus = 0;
  int32_t effectStep = -1;
  std::unique_ptr<UiZipLoader> zip;
  WipeEffect effects[kUiEffectCount];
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

// A warship's unit chip from its file; a missing or undecodable file
// leaves the chip empty.
void TakeWarshipChip(uint32_t packed, int side, int unit) {
  Resources& r = Res();
  const std::string name = ChipIdText(packed);
  if (name.empty()) return;
  uint32_t size = 0;
  uint8_t* data = ReadFile(std::string(kUiWarshipChipFolder) + name, &size, false);
  if (data == nullptr) return;
  std::shared_ptr<dav::Texture> texture = DecodeDdsTexture(data, size);
  File::FreeBuffer(data);
  if (!texture) return;
  r.owned[side][unit] = texture;
  r.chips[side][unit].unit.texture = texture.get();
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
          TakeWarshipChip(q.slotUnitId, r.side, r.unit);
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

// One effect of the loaded package (absent when the package or its entry
// is missing).
void CreateUiEffect(UiEffectIndex index, const char* entry) {
  Resources& r = Res();
  r.effects[index].Release();
  if (r.zip == nullptr || r.zip->package == nullptr) return;
  r.effects[index].Create(r.zip->package->Zip(), entry, kUiEffectPriority, kUiEffectInstanceScale);
}

// Starts reading the next package; true when it has to be waited for.
bool OpenUiPackage(const char* path) {
  Resources& r = Res();
  r.zip = std::make_unique<UiZipLoader>(path);
  return r.zip->Step();
}

// One layout and effect step; false when it waits (for the layout package
// or a read), true when it made progress. `worker`: off the main thread,
// where the layout manager is stepped without the pointer record.
bool StepUiEffects(bool worker) {
  Resources& r = Res();
  LayoutAnime::LayAniManager& manager = GetUiLayoutManager();
  switch (r.effectStep) {
    case 0:
      r.effectStatus = 1;
      // Every External node gets a package of its own: each panel's HP
      // bar moves by itself.
      manager.AddLayoutFile(kUiPackagePath, 1, nullptr, false);
      r.effectStep = 34;
      return true;
    case 34:
      if (!manager.IsPackageReady(kUiPackageName) &&
          !manager.IsPackageUnavailable(kUiPackageName)) {
        if (worker) {
          manager.UpdatePackages(0.0f);
        } else {
          manager.UpdateNoInput(0.0f);
        }
        return false;
      }
      r.effectStep = OpenUiPackage(kUiFlashPackage) ? 35 : 36;
      return true;
    case 35:
    case 39:
    case 42:
      if (r.zip->Step()) return false;
      ++r.effectStep;
      return true;
    case 36:
      CreateUiEffect(kUiBaseEffect, "base.fgv");
      r.effectStep = 37;
      return true;
    case 37:
      CreateUiEffect(kUiBlueEffect, "blue.fgv");
      r.effectStep = 38;
      return true;
    case 38:
      r.effectStep = OpenUiPackage(kUiCriticalPackage) ? 39 : 40;
      return true;
    case 40:
      CreateUiEffect(kUiCriticalEffect, "critical.fgv");
      CreateUiEffect(kUiSuperCriticalEffect, "super_critical.fgv");
      r.effectStep = 41;
      return true;
    case 41:
      r.effectStep = OpenUiPackage(kUiOverkillPackage) ? 42 : 43;
      return true;
    case 43:
      CreateUiEffect(kUiOverEffect, "over.fgv");
      r.zip.reset();
      r.effectStep = -1;
      r.effectStatus = 2;
      return true;
    default:
      return false;
  }
}

WipeEffect* LoadedUiEffect(UiEffectIndex index) {
  Resources& r = Res();
  if (r.effectStatus != 2 || !r.effects[index].Exists()) return nullptr;
  return &r.effects[index];
}

}  // namespace

int32_t GetUiEffectStatus() { return Res().effectStatus; }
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
  if (r.effectStatus != 0) return;
  GetUiLayoutManager().ResetTextureCache();
  r.effectStep = 0;
}

void StepUiResources() {
  Resources& r = Res();
  StepChips();
  if (r.chipStatus == 1) {
    StepChips();
    return;
  }
  StepUiEffects(false);
  if (r.effectStatus == 1) StepUiEffects(false);
}

bool AreUiResourcesReady() { return Res().chipStatus == 2 && Res().effectStatus == 2; }
bool AreUiEffectsReady() { return Res().effectStatus == 2; }

void LoadUiEffectsSync() {
  while (StepUiEffects(true)) {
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
  r.chipStep = -1;
  r.chipStatus = 0;
}

void ShutdownUiResources() {
  Resources& r = Res();
  if (!r.started) return;
  r.started = false;
  r.zip.reset();
  if (r.manager) r.manager->Release();
  for (WipeEffect& effect : r.effects) effect.Release();
  r.effectStatus = 0;
  r.effectStep = -1;
  ResetUiChips();
  for (auto& requests : r.requests) requests.clear();
}

WipeEffect* GetUiBaseEffect() { return LoadedUiEffect(kUiBaseEffect); }
WipeEffect* GetUiBlueEffect() { return LoadedUiEffect(kUiBlueEffect); }
WipeEffect* GetUiCriticalEffect() { return LoadedUiEffect(kUiCriticalEffect); }
WipeEffect* GetUiSuperCriticalEffect() { return LoadedUiEffect(kUiSuperCriticalEffect); }
WipeEffect* GetUiOverEffect() { return LoadedUiEffect(kUiOverEffect); }
float GetUiEffectScale() { return 15.0f; }

UiChips GetUiChips(int side, int unitIndex) {
  if (side < 0 || side >= kSides || unitIndex < 0 || unitIndex >= kUnits) return {};
  const UnitChips& chips = Res().chips[side][unitIndex];
  return {chips.unit.texture, chips.character.texture};
}

dav::Texture* GetUiCrewChip(int side, int crewIndex) {
  if (side < 0 || side >= kSides || crewIndex < 0 || crewIndex >= kCrew) return nullptr;
  return Res().crew[side][crewIndex].texture;
}

}  // namespace Btl
