// The unit's record in the map's save. One routine moves every field in
// the stream's direction, so writer and reader share one sequence:
//
//   cell (u32: x low, y high), settings (map index u8, cell x and y s16,
//   name and label as u32 n, u32 n, n bytes, three u16, four u8, three
//   u32), auxWord, restrictions, overridesA (8 bytes), sealedWeapons,
//   overridesB (26 bytes), overridesC (52), overridesD (44), the weapon
//   upgrades (u32 count, 8 bytes each: number, 0, power bonus s16, hit
//   bonus, 0, range shape u16), placement u8, state u32, hp s32, value16A
//   s16, en s32, perTurnCount u8, battleTotal u32, value32B u32, value16C
//   s16, skillUseCount u8, 36 extra abilities (u16), baseSpec and
//   pilotPictureSpec (8 bytes each), randomSeed u32, moveOverride u8,
//   u32 48 and the six crew spec slots, u32 10 and the five sealed
//   abilities (u16), sealedCrewSkills u32, value16E, value16F (s16),
//   pictureSpec, nameTextId u32, unitNumber u8, then the layer,
//   direction (u8), MP (u16) and piece variant (u8) that the reader
//   applies through their setters instead of storing them.
//
// The computer player's settings (`com`) are written into their places of
// the override blocks and read back from there.
//
// A reader takes the record into a copy first and changes the unit only
// when every field arrived, so a cut or lying record leaves the unit as
// it was, with one diagnostic.

#include <cstring>
#include <span>
#include <string>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint32_t kSavedSpecSlotsLength = 48;
constexpr uint32_t kSavedSealedAbilitiesLength = 10;
constexpr size_t kSavedOverridesBLength = 26;
constexpr size_t kSavedWeaponUpgradeSize = 8;

// Every field the record carries, in a form that can be filled from a
// unit, moved through a stream and put back.
struct UnitSaveRecord {
  CellPos cell = CellPos::None();
  Setting1 settings;
  uint32_t auxWord = 0;
  uint32_t restrictions = 0;
  std::array<uint8_t, 8> overridesA{};
  uint32_t sealedWeapons = 0;
  std::array<uint8_t, kSavedOverridesBLength> overridesB{};
  std::array<uint8_t, 52> overridesC{};
  std::array<uint8_t, 44> overridesD{};
  std::vector<GameState::WeaponUpgrade> weaponUpgrades;
  uint8_t placement = 0;
  uint32_t state = 0;
  int32_t hp = 0;
  int16_t value16A = 0;
  int32_t en = 0;
  uint8_t perTurnCount = 0;
  uint32_t battleTotal = 0;
  uint32_t value32B = 0;
  int16_t value16C = 0;
  uint8_t skillUseCount = 0;
  std::array<uint16_t, Unit::kExtraAbilityCount> extraAbilities{};
  Database::SpecId baseSpec;
  Database::SpecId pilotPictureSpec;
  uint32_t randomSeed = 0;
  uint8_t moveOverride = 0;
  std::array<Database::SpecId, Unit::kSpecSlotCount> specSlots{};
  std::array<uint16_t, Unit::kSealedAbilityCount> sealedAbilities{};
  uint32_t sealedCrewSkills = 0;
  int16_t value16E = 0;
  int16_t value16F = 0;
  Database::SpecId pictureSpec;
  uint32_t nameTextId = 0;
  uint8_t unitNumber = 0;
  uint8_t terrainLayer = 0;
  uint8_t direction = 0;
  uint16_t mp = 0;
  uint8_t pieceVariant = 0;
};

UnitSaveRecord CaptureUnitSaveRecord(const Unit& u) {
  UnitSaveRecord r;
  r.cell = u.cell;
  r.settings = u.settings;
  r.auxWord = u.auxWord;
  r.restrictions = u.restrictions;
  r.overridesA = u.overridesA;
  r.sealedWeapons = u.sealedWeapons;
  std::memcpy(r.overridesB.data(), u.overridesB.data(), kSavedOverridesBLength);
  r.overridesC = u.overridesC;
  r.overridesD = u.overridesD;
  // The computer player's settings travel in their places of the blocks.
  WriteComSettings(u.com, r.overridesB, r.overridesC, r.overridesD);
  r.weaponUpgrades = u.weaponUpgrades;
  r.placement = u.placement;
  r.state = u.state;
  r.hp = u.hp;
  r.value16A = u.value16A;
  r.en = u.en;
  r.perTurnCount = u.perTurnCount;
  r.battleTotal = u.battleTotal;
  r.value32B = u.value32B;
  r.value16C = u.value16C;
  r.skillUseCount = u.skillUseCount;
  r.extraAbilities = u.extraAbilities;
  r.baseSpec = u.baseSpec;
  r.pilotPictureSpec = u.pilotPictureSpec;
  r.randomSeed = u.randomSeed;
  r.moveOverride = u.moveOverride;
  r.specSlots = u.specSlots;
  r.sealedAbilities = u.sealedAbilities;
  r.sealedCrewSkills = u.sealedCrewSkills;
  r.value16E = u.value16E;
  r.value16F = u.value16F;
  r.pictureSpec = u.pictureSpec;
  r.nameTextId = u.nameTextId;
  r.unitNumber = u.unitNumber;
  r.terrainLayer = u.terrainLayer;
  r.direction = u.direction;
  r.mp = u.mp;
  r.pieceVariant = u.pieceVariant;
  return r;
}

// Moves the record's fields in the stream's direction and tells why it
// stopped; the first refusal ends the transfer.
class UnitRecordTransfer {
 public:
  explicit UnitRecordTransfer(SaveLoad::SaveStream& stream) : s_(stream) {}

  const char* GetFailure() const { return failure_; }

  template <typename T>
  void Value(T* v) {
    if (failure_ == nullptr && !s_.SerializeValue(v)) failure_ = "the record is cut short";
  }
  template <typename T, size_t N>
  void Values(std::array<T, N>* values) {
    for (T& v : *values) Value(&v);
  }
  void Spec(Database::SpecId* id) {
    Value(&id->series);
    Value(&id->second);
  }
  // A length word written as `length` and skipped on reading.
  void FixedLength(uint32_t length) {
    uint32_t word = length;
    Value(&word);
  }
  void Text(std::string* text) {
    if (failure_ != nullptr) return;
    if (!s_.IsReading()) {
      if (text->size() > Unit::kMaxSavedTextLength) {
        failure_ = "a text is too long to save";
      } else if (!s_.SerializeString(text)) {
        failure_ = "the record is cut short";
      }
      return;
    }
    uint32_t length = 0, repeated = 0;
    Value(&length);
    Value(&repeated);
    if (failure_ != nullptr) return;
    if (length > Unit::kMaxSavedTextLength || length > s_.GetRemaining()) {
      failure_ = "a text length is invalid";
      return;
    }
    std::string read(length, '\0');
    if (!s_.ReadBytes(read.data(), length)) {
      failure_ = "the record is cut short";
      return;
    }
    *text = std::move(read);
  }
  void Upgrades(std::vector<GameState::WeaponUpgrade>* list) {
    if (failure_ != nullptr) return;
    uint32_t count = static_cast<uint32_t>(list->size());
    if (!s_.IsReading() && list->size() > Unit::kMaxSavedWeaponUpgrades) {
      failure_ = "too many weapon upgrades to save";
      return;
    }
    Value(&count);
    if (failure_ != nullptr) return;
    if (s_.IsReading()) {
      if (count > Unit::kMaxSavedWeaponUpgrades ||
          count > s_.GetRemaining() / kSavedWeaponUpgradeSize) {
        failure_ = "the weapon upgrade count is invalid";
        return;
      }
      list->assign(count, GameState::WeaponUpgrade());
    }
    for (GameState::WeaponUpgrade& w : *list) {
      uint8_t gap1 = 0, gap5 = 0;
      Value(&w.weaponNumber);
      Value(&gap1);
      Value(&w.powerBonus);
      Value(&w.hitBonus);
      Value(&gap5);
      Value(&w.rangeShape);
    }
  }

 private:
  SaveLoad::SaveStream& s_;
  const char* failure_ = nullptr;
};

// The one sequence of the record; null when it went through, else why not.
const char* TransferUnitSaveRecord(SaveLoad::SaveStream& stream, UnitSaveRecord* r) {
  UnitRecordTransfer t(stream);
  uint32_t cellWord = r->cell.ToWord();
  t.Value(&cellWord);
  r->cell = CellPos::FromWord(cellWord);
  Setting1& st = r->settings;
  t.Value(&st.mapIndex);
  t.Value(&st.cellX);
  t.Value(&st.cellY);
  t.Text(&st.name);
  t.Text(&st.label);
  t.Value(&st.value60);
  t.Value(&st.tag);
  t.Value(&st.value64);
  t.Value(&st.byte66);
  t.Value(&st.byte67);
  t.Value(&st.byte68);
  t.Value(&st.carrierSlot);
  t.Value(&st.value72);
  t.Value(&st.value76);
  t.Value(&st.flags);
  t.Value(&r->auxWord);
  t.Value(&r->restrictions);
  t.Values(&r->overridesA);
  t.Value(&r->sealedWeapons);
  t.Values(&r->overridesB);
  t.Values(&r->overridesC);
  t.Values(&r->overridesD);
  t.Upgrades(&r->weaponUpgrades);
  t.Value(&r->placement);
  t.Value(&r->state);
  t.Value(&r->hp);
  t.Value(&r->value16A);
  t.Value(&r->en);
  t.Value(&r->perTurnCount);
  t.Value(&r->battleTotal);
  t.Value(&r->value32B);
  t.Value(&r->value16C);
  t.Value(&r->skillUseCount);
  t.Values(&r->extraAbilities);
  t.Spec(&r->baseSpec);
  t.Spec(&r->pilotPictureSpec);
  t.Value(&r->randomSeed);
  t.Value(&r->moveOverride);
  t.FixedLength(kSavedSpecSlotsLength);
  for (Database::SpecId& id : r->specSlots) t.Spec(&id);
  t.FixedLength(kSavedSealedAbilitiesLength);
  t.Values(&r->sealedAbilities);
  t.Value(&r->sealedCrewSkills);
  t.Value(&r->value16E);
  t.Value(&r->value16F);
  t.Spec(&r->pictureSpec);
  t.Value(&r->nameTextId);
  t.Value(&r->unitNumber);
  t.Value(&r->terrainLayer);
  t.Value(&r->direction);
  t.Value(&r->mp);
  t.Value(&r->pieceVariant);
  return t.GetFailure();
}

}  // namespace

bool Unit::SaveRecord(SaveLoad::SaveStream& stream) const {
  UnitSaveRecord record = CaptureUnitSaveRecord(*this);
  const size_t mark = stream.GetUsed();
  if (const char* failure = TransferUnitSaveRecord(stream, &record); failure != nullptr) {
    stream.Seek(mark);
    native::Log("[TMapUnit] the unit cannot be saved: %s (offset %zu)\n", failure, mark);
    return false;
  }
  return true;
}

bool Unit::LoadRecord(SaveLoad::SaveStream& stream) {
  if (!stream.IsReading()) return SaveRecord(stream);
  UnitSaveRecord r;
  const size_t mark = stream.GetUsed();
  if (const char* failure = TransferUnitSaveRecord(stream, &r); failure != nullptr) {
    stream.Seek(mark);
    native::Log("[TMapUnit] the unit's save record is damaged: %s (offset %zu)\n", failure, mark);
    return false;
  }
  settings = std::move(r.settings);
  auxWord = r.auxWord;
  restrictions = r.restrictions;
  overridesA = r.overridesA;
  sealedWeapons = r.sealedWeapons;
  std::memcpy(overridesB.data(), r.overridesB.data(), kSavedOverridesBLength);
  overridesC = r.overridesC;
  overridesD = r.overridesD;
  ReadComSettingsFromBlocks();
  weaponUpgrades = std::move(r.weaponUpgrades);
  placement = r.placement;
  state = r.state;
  hp = r.hp;
  value16A = r.value16A;
  en = r.en;
  perTurnCount = r.perTurnCount;
  battleTotal = r.battleTotal;
  value32B = r.value32B;
  value16C = r.value16C;
  skillUseCount = r.skillUseCount;
  extraAbilities = r.extraAbilities;
  baseSpec = r.baseSpec;
  pilotPictureSpec = r.pilotPictureSpec;
  randomSeed = r.randomSeed;
  moveOverride = r.moveOverride;
  specSlots = r.specSlots;
  sealedAbilities = r.sealedAbilities;
  sealedCrewSkills = r.sealedCrewSkills;
  value16E = r.value16E;
  value16F = r.value16F;
  pictureSpec = r.pictureSpec;
  nameTextId = r.nameTextId;
  unitNumber = r.unitNumber;
  // The cell last of the plain fields, so OnCellChanged sees the rest.
  SetCell(r.cell);

  // What the stored values mean for the presentation and the rules.
  const uint32_t saved = state;
  if ((restrictions & kRestrictNoStatusMarker) == 0)
    SetStatusMarker((saved & kStateStatusMarker) != 0);
  ChangeTerrainLayer(r.terrainLayer, false);
  SetDirection(r.direction, false);
  SetMp(r.mp);
  if (placement == kPlaced && map != nullptr && map->IsEnabled()) {
    RequestPiece(r.pieceVariant);
  } else {
    pieceVariant = r.pieceVariant;
  }
  SetHp(hp);
  if ((saved & kStateSparkForced) != 0) SetSparkForced(true);
  RefreshOccupiedRenderer();
  return true;
}

void Unit::ReadComSettingsFromBlocks() {
  ReadComSettings(std::span<const uint8_t>(overridesB).first<kSavedOverridesBLength>(), overridesC,
                  overridesD, &com);
  com.actionOrder = settings.value60;
}

void Unit::Write(SaveLoad::SaveStream& stream) const {
  if (stream.IsReading()) {
    // Moves the cursor past the record without touching the unit.
    UnitSaveRecord skipped;
    TransferUnitSaveRecord(stream, &skipped);
    return;
  }
  SaveRecord(stream);
}

void Unit::Serialize(SaveLoad::SaveStream& stream) {
  if (stream.IsReading()) {
    LoadRecord(stream);
  } else {
    SaveRecord(stream);
  }
}

}  // namespace TMap
