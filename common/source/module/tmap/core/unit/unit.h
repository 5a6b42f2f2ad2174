#pragma once
// A unit on the tactical map: the live side of a member of the owner
// pools, linked both ways for the whole life of the unit (the member
// points to the unit through Military::Member::setUnit, the unit back to
// the member). The unit keeps what exists only on the map: its cell,
// terrain layer and direction, its current HP, EN and MP, its per-turn
// and state flags, the extra abilities granted on the map, the override
// values set by the stage and its script, and its presentation state. It
// does not own its member, and the member does not own it.
//
// A unit is a map object (kind 1) that a TMap::Map places, updates and
// draws, and a reloader that drops and requests its piece around a
// battle scene. Everything the game rules ask beyond what the map keeps
// is the plain unit's answer of GameState::MapUnit. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/mapinterface.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/specid.h"
#include "common/source/module/tmap/core/piece/uniteffect.h"
#include "common/source/module/tmap/core/resource/resourcereloadmanager.h"
#include "common/source/module/tmap/core/stage/mapobject.h"
#include "common/source/module/tmap/core/stage/stagefile.h"
#include "common/source/module/tmap/core/unit/comsettings.h"
#include "common/source/module/tmap/core/unit/footprint.h"
#include "common/source/module/tmap/core/utility/cellpos.h"
#include "common/source/system/save/savestream.h"
#include "engine/math/vector.h"

struct Army;

namespace TMap {

class Map;
struct Cell;
class KomaLoader;
class KomaPlayer;
class PkdLoader;
class OccupiedRangeRenderer;

class Unit final : public MapObject,
                   public SaveLoad::Serializable,
                   public GameState::MapUnit,
                   public ResourceReloadManager::Reloader {
 public:
  // State bits (`state`).
  static constexpr uint32_t kStateFinished = 1u << 0;       // done for this turn
  static constexpr uint32_t kStateStatusMarker = 1u << 1;   // status marker shown
  static constexpr uint32_t kStateAboard = 1u << 2;         // aboard its group's warship
  static constexpr uint32_t kStateAirborne = 1u << 3;       // on a layer of class 1
  static constexpr uint32_t kStateNoAction = 1u << 4;       // no action, attack, form change
  static constexpr uint32_t kStateTopTension = 1u << 5;     // tension at level 5
  static constexpr uint32_t kStateOverflowGroup = 1u << 6;  // not a slot leader
  static constexpr uint32_t kStateWarningHp = 1u << 7;
  static constexpr uint32_t kStateSparkForced = 1u << 12;
  static constexpr uint32_t kStateAltWeapons = 1u << 15;
  static constexpr uint32_t kStateNoLayers = 1u << 16;  // the map has no layer distinction
  static constexpr uint32_t kStateColorModeShift = 19;
  static constexpr uint32_t kStateColorModeMask = 3u << kStateColorModeShift;
  static constexpr uint32_t kStateSelectValueE = 1u << 30;

  // Restriction bits (`restrictions`).
  static constexpr uint32_t kRestrictOutOfAction = 1u << 0;
  static constexpr uint32_t kRestrictNoAct = 1u << 1;
  static constexpr uint32_t kRestrictNoAttack = 1u << 2;
  static constexpr uint32_t kRestrictNoCommandArea = 1u << 6;
  static constexpr uint32_t kRestrictFormLocked = 1u << 8;
  static constexpr uint32_t kRestrictNoStatusMarker = 1u << 15;

  // `drawFlags`, `pieceFlags` and `tintFlags` bits set at construction.
  static constexpr uint8_t kDrawBright = 1u << 0;
  static constexpr uint8_t kDrawVisible = 1u << 1;
  static constexpr uint8_t kDrawSquares = 1u << 2;
  static constexpr uint8_t kDrawNoSpark = 1u << 7;
  static constexpr uint8_t kPieceDropVariant = 1u << 0;
  static constexpr uint8_t kPieceRaised = 1u << 4;
  static constexpr uint8_t kTintLayerMark = 1u << 1;

  // Terrain layers: 0..4 (4 under water), 5 unset.
  static constexpr uint8_t kLayerUnder = 4;
  static constexpr uint8_t kLayerNone = 5;
  // `placement`.
  static constexpr uint8_t kNotPlaced = 0;
  static constexpr uint8_t kPlaced = 1;
  static constexpr uint8_t kNeverAboard = 2;

  static constexpr size_t kExtraAbilityCount = 36;
  static constexpr size_t kSealedAbilityCount = 5;
  static constexpr size_t kSpecSlotCount = 6;
  // Saved texts and weapon upgrade lists longer than these are refused.
  static constexpr uint32_t kMaxSavedTextLength = 255;
  static constexpr uint32_t kMaxSavedWeaponUpgrades = 256;

  // A unit built by hand: no member, every field at its construction
  // value (the stage's unit builder links the member itself).
  Unit();
  // The unit of `member` (null: none): takes over the member's link from
  // any unit it had, starts at the member's maximum HP and EN and half its
  // pilot's tension maximum.
  explicit Unit(Military::Member* member);
  // Cuts the link with the member from both sides.
  ~Unit() override;

  // ---- Map object ----
  // Stores the cell; OnCellChanged when it differs.
  using MapObject::SetCell;
  void SetCell(int16_t x, int16_t y) { SetCell(CellPos{x, y}); }
  // (x * GridSize, 0, y * GridSize) of the cell, half a cell more on x and
  // z with `centre`; the plane position is its x and z.
  dav::math::Vector3 GetWorldPosition(bool centre) const { return cell.ToWorld(centre); }
  dav::math::Vector2 GetPlanePosition(bool centre) const;
  void OnCellChanged() override;
  // Piece players built and any variant finished (pieceState 3).
  bool IsReady() const override { return pieceState == 3; }
  // Sets or clears kStateNoLayers by the map's type; a warship first
  // carries the units of its group that sit aboard to the same map.
  void SetMap(Map* newMap) override;
  // The piece: loaded, built and drawn as the block "piece and drawing"
  // below says (piece/unitpiece.cpp).
  void Update(const TaskParam& param) override;
  void Draw(const TaskParam& param) override;

  // ---- Saving ----
  // Both move the unit's save record in the stream's direction (Write
  // skips it on a reading stream).
  void Write(SaveLoad::SaveStream& stream) const override;
  void Serialize(SaveLoad::SaveStream& stream) override;
  // The same with the outcome: false, with one "[TMapUnit]" diagnostic,
  // when the record does not fit the stream or a stored count or length
  // lies. A refused read changes nothing of the unit.
  bool SaveRecord(SaveLoad::SaveStream& stream) const;
  bool LoadRecord(SaveLoad::SaveStream& stream);
  // The computer player's settings from their stored form (the override
  // blocks, and the placement record's order value for the acting order);
  // the stage's placement and the save's reader call it. The save writes
  // `com` back into the blocks it carries.
  void ReadComSettingsFromBlocks();
  // The unit's number in the stage (the placement record's admiral id),
  // which the computer player's settings and the battle's releases name.
  uint16_t GetStageNumber() const { return settings.tag; }

  // ---- Reloader ----
  void ReleaseResources() override;
  void ReloadResources() override;
  bool IsReloaded() override;

  // ---- Markers (piece/unitpiece.cpp) ----
  // Nothing with restrictions bit 15. On: `state` bit 1 set and the
  // marker shown (one at most); off: the bit cleared and the marker
  // stopped and removed.
  void SetStatusMarker(bool on);
  bool HasStatusMarker() const { return statusMarkerOn_; }
  // Whether the low-HP spark effect is on.
  bool HasSparkEffect() const { return sparkShown; }
  // kStateSparkForced on or off, the spark effect following it.
  void SetSparkForced(bool on);
  // Whether the occupied squares follow the unit (created with it).
  bool HasOccupiedRenderer() const { return occupiedRenderer_ != nullptr; }
  // The square under the unit's footprint; null only once the unit is
  // being destroyed.
  OccupiedRangeRenderer* GetOccupiedRenderer() const { return occupiedRenderer_.get(); }

  // ---- Footprint and cells ----
  // The map cell under the unit; null without map or off the map.
  Cell* GetCurrentCell() const;
  // The machine spec's footprint turned to `direction`; empty without a
  // machine.
  Footprint GetFootprintForDirection(uint8_t dir) const;
  Footprint GetFootprint() const { return GetFootprintForDirection(direction); }
  // Not a carrier platform and a machine of size class below 6.
  bool HasRegularFootprint() const;
  // The map cells under the footprint, in footprint order (emptied
  // first); none without map, off the map, or when another unit that is
  // neither a warship nor the platform carrying this one holds its cell.
  void CollectOccupiedCells(std::vector<Cell*>* list) const;
  void CopyOccupiedCells(std::vector<Cell*>* list) const;
  // Smallest and largest x and y of the occupied cells; (32767, 32767)
  // and (-32768, -32768) when there are none.
  void GetOccupiedBounds(CellPos* low, CellPos* high) const;

  // ---- Direction ----
  // The direction from `from` towards `to`: along y when |dx| < |dy|,
  // else along x (equal spans turn along x).
  static uint8_t DirectionTowards(CellPos from, CellPos to);
  // Turns the unit (0..3). A size-class-6 unit turns only into a free
  // footprint unless forced or off the map.
  void SetDirection(uint8_t dir, bool forced);
  // With `regularOnly` units of size class 6 and 7 do not turn.
  void TurnTowardsCell(CellPos target, bool regularOnly);
  // Towards the nearest of the other unit's occupied cells.
  void TurnTowardsUnit(const Unit* other, bool regularOnly);
  // The lowest platform of the mount chain has no fit for its layer.
  bool IsOnUnusableLayer() const;

  // ---- Terrain layer ----
  // SetTerrainLayer with the map's water-map flag (false without map).
  void ChangeTerrainLayer(uint8_t layer, bool forced);
  // Layer 5 or forced: this unit only. Otherwise the unit and then each
  // rider, while the deciding machine has aptitude 1..5 for the layer and
  // the map's type gives it class 1..3.
  void SetTerrainLayer(uint8_t layer, bool forced, bool waterMap);
  // The machine's aptitude for the layer; 0 without machine.
  uint8_t GetTerrainAptitude(int layer, bool waterMap) const override;
  uint8_t GetTerrainLayer() const override { return terrainLayer; }
  // On a map that distinguishes layers, and on `layer`.
  bool IsOnLayer(uint8_t layer) const;
  void SetAirborne(bool on);

  // ---- Other state setters ----
  void SetColorMode(uint8_t mode);
  void SetAltWeaponSet(bool on);
  // pieceFlags bit 4 for the unit and every rider up the chain.
  void SetRaisedOrder(bool on);

  // ---- Form change ----
  using GameState::MapUnit::CanChangeForm;
  using GameState::MapUnit::GetFormChangeTarget;
  // The spec the unit would become by conversion `kind`; null when it
  // may not change form, lacks the ability the kind needs, the machine
  // has no such conversion, or the target does not fit on its cell.
  Database::MachineSpec GetFormChangeTarget(uint8_t kind, uint8_t parameter) const;
  bool CanChangeForm(uint8_t kind) const;
  // Converts the machine (back to `baseSpec` when the kind gives no
  // target), taking the unit off and placing it again when its size
  // changes; `reload` requests the piece of the new form.
  void ChangeForm(uint8_t kind, bool reload);
  void ChangeForm(uint8_t kind) override { ChangeForm(kind, true); }
  // Gives the machine the spec of `id` directly (no conversion).
  void SetMachineSpec(const Database::SpecId& id, bool reload);

  // ---- Member link and game-state answers ----
  Military::Member* GetMember() const override { return member_; }
  // Linking a member builds the unit's square for its machine anew.
  void SetMember(Military::Member* member) override;
  int16_t GetTension() const override { return static_cast<int16_t>(mp); }
  int32_t GetStageDestroyCount() const override { return 0; }
  uint8_t GetCommandOverride() const override { return settings.byte66; }
  uint32_t GetFlags() const override { return state; }
  uint8_t GetSortieMark() const override { return 0; }
  int16_t GetMusicOverride() const override { return 0; }
  Database::SpecId GetPilotPictureOverride() const override { return specSlots[0]; }
  Database::SpecId GetSecondPictureOverride() const override { return Database::SpecId(); }
  Database::SpecId GetCrewPictureOverride(int crewSlot) const override;
  // Bit (slot x 3 + skill) of sealedCrewSkills (IsCrewSkillSealed).
  bool IsInnateSkillSuppressed(int crewSlot, int skill) const override;
  // The name override of the pilot (GetNameOverride).
  const char* GetPilotNameOverride() const override { return GetNameOverride(); }
  bool SuppressesCommand() const override { return false; }
  bool IsExcludedFromGroupCommand() const override { return false; }
  int16_t GetPerTurnCount() const override { return perTurnCount; }
  void SetPerTurnCount(int16_t count) override { perTurnCount = static_cast<uint8_t>(count); }
  int32_t GetHp() const override { return hp; }
  int32_t GetEn() const override { return en; }
  // Clamped to 0..maximum (values below 1 give 0); the spark effect
  // follows the HP (on while 0 < HP / maximum < 0.5) unless it is forced
  // on (unitvalues.cpp).
  void SetHp(int32_t value) override;
  void SetEn(int32_t value) override;
  // The member's maxima; 0 without machine.
  int32_t GetMaxHp() const override;
  int32_t GetMaxEn() const override;
  uint8_t GetAptitudeOverride(int terrain) const override;
  // Terrain layers 0..4; others are ignored.
  void SetAptitudeOverride(int terrain, uint8_t grade);
  const GameState::WeaponUpgrade* FindWeaponUpgrade(uint8_t weaponNumber) const override;
  uint32_t GetAbilityStateWord() const override {
    return settings.flags & Setting1::kFlagNoTension ? GameState::kTensionWaived : 0;
  }

  // The starting MP (the pilot's tension scale).
  void SetTension(int16_t value) { mp = static_cast<uint16_t>(value); }

  // ---- values, abilities, weapons, groups and carriers -------------------
  // (unitvalues.cpp, unitgroups.cpp; one block so that it merges apart
  // from the record above)
  // Current values and their caps.
  int16_t GetMp() const { return static_cast<int16_t>(mp); }
  // MP clamped to 0..the pilot's tension maximum (kept at 1 for a pilot
  // with a minimum-tension ability); answers the pilot's tension level.
  int SetMp(int32_t value);
  void SetTensionLevel(int level);
  void SetBattleTotal(uint32_t value);
  int16_t CalcPerTurnCount() const override;
  bool IsPerTurnEffectAvailable(uint16_t code) const override;
  // Whether the pilot's skill (2201..2203) is paid from the per-turn
  // budget of the member's machine.
  static bool IsPerTurnSkillActive(const Military::Member* member, const Military::SkillRef& skill);
  bool CanAct() const;
  bool HasExtraAction() const;
  int PairRoll(const Unit& other) const;

  // Extra abilities granted on the map (skill records of the ability list).
  int FindExtraAbilitySlot(const Database::SkillSpec& ability) const;
  bool CanAddExtraAbility(uint16_t id) const;
  int AddExtraAbility(uint16_t id);
  void RemoveExtraAbility(uint16_t id);
  void RemoveExtraAbilityGroup(uint8_t group);
  bool HasExtraAbility(uint16_t id) const override;
  Database::SkillSpec FindExtraAbility(uint16_t id) const;
  void CollectExtraAbilities(std::vector<Database::SkillSpec>* list) const override;
  bool HasAbility740() const;

  // Sealed machine abilities and crew skills.
  int SealAbility(uint16_t id);
  void UnsealAbility(uint16_t id);
  bool IsAbilitySealed(uint16_t id) const;
  bool SuppressesMachineAbility(uint16_t id) const override { return IsAbilitySealed(id); }
  void SetCrewSkillSealed(int crewSlot, int skill, bool on);
  bool IsCrewSkillSealed(int crewSlot, int skill) const;

  // The machine and its crew.
  Military::Machine* GetUnitRecord() const;
  Military::Character* GetCharacter(int crewSlot) const;
  Database::SpecId GetCrewSpecId(int crewSlot) const;
  int32_t GetAttack() const;
  int32_t GetDefense() const;
  int32_t GetMobility() const;
  int32_t GetMovePower() const;
  uint8_t GetSizeClass() const;
  Military::OptionPart FindUnitAbility(uint16_t id) const;
  Military::OptionPart GetUnitAbilitySlot(int slot) const;
  bool HasUnitAbility(uint16_t id) const;
  bool HasPartAbility(uint16_t id) const;
  Military::OptionPart* FindPartByAbility(uint16_t id) const;
  Military::OptionPart* GetPartSlot(int slot) const;
  bool PilotHasAbility(uint16_t id) const;
  Military::SkillRef FindPilotSkill(uint16_t id) const;
  const char* GetPilotName() const;
  Database::MachineSpec GetBaseSpecRecord() const;
  Database::SpecId GetSpecSlot(int crewSlot) const;
  void SetSpecSlot(int crewSlot, const Database::SpecId& id);
  void SetCharacterOverride(const char* specText, uint32_t textId);
  // The text of nameTextId in the map's string table ("TMapStringTable"
  // on an event battle, a stage number ending in 1, else
  // "TMapStringTable2"); null when that table is not loaded, the id is
  // not in it, or no override is set (id 0).
  const char* GetNameOverride() const;
  // The value a defeat of the unit is worth (the sum of the database's
  // defeat values, Database::CalcTable::ComputeDefeatExperience) when the
  // player's army regards the unit's army as hostile; else 0.
  int32_t CalcOpponentValue() const;
  int16_t* GetSelectedValue16() {
    return (state & kStateSelectValueE) != 0 ? &value16E : &value16F;
  }
  int16_t* GetValue16E() { return &value16E; }
  int16_t* GetValue16F() { return &value16F; }
  int CountValue16() const { return (value16E != 0 ? 1 : 0) + (value16F != 0 ? 1 : 0); }
  // Bright (draw flag bit 0) or dimmed; with `alsoMount` the carrier
  // platform it rides follows (without the no-tint mark); tint flag bit 2
  // takes `noTint` (SetUnitBright).
  void SetBright(bool bright, bool alsoMount, bool noTint);

  // The GUEST army's get gauge: the spec whose points count, the percent
  // (253 already produced, 254 no map or not GUEST, 255 no gauge), and
  // adding points up to what the gauge still needs (true once full).
  Database::SpecId GetGaugeSpecId() const;
  uint8_t GetGetGaugePercent() const;
  uint8_t GetGetGauge() const override { return GetGetGaugePercent(); }
  bool AddGaugePoints(int32_t points);

  // Weapons: usability codes (kWeapon*) of slots, of weapon numbers and of
  // the listed weapons (non-empty, not sealed; n counts from 1).
  uint16_t GetWeaponUsability(int slot, const Unit* target, bool toCell, bool attack) const;
  uint16_t GetWeaponUsabilityById(uint8_t number, const Unit* target, bool toCell,
                                  bool attack) const;
  uint16_t GetListedWeaponUsability(int n, const Unit* target, bool toCell, bool attack) const;
  int CountUsableWeapons() const;
  Military::MachineWeapon GetUsableWeapon(int n) const;
  Military::MachineWeapon GetWeaponView(int slot) const;
  Military::MachineWeapon GetWeaponViewById(uint8_t number) const;
  bool CanUseWeaponSlot(int slot, const Unit* target) const;
  bool CanUseListedWeapon(int n, const Unit* target, bool toCell, bool attack) const;
  bool HasTargetInRange(const Unit* target, bool toCell, bool attack) const;
  // Some listed weapon gives the query a value above 0.
  bool AnyWeapon(int32_t (Military::MachineWeapon::*query)() const) const;
  bool CanAttack(bool weaponCheck) const;

  // Groups (unitgroups.cpp).
  Army* GetForce() const;
  Military::Group* GetGroupRecord() const;
  uint8_t GetPhase() const;
  Military::GroupTeam* GetGroupSlot() const;
  bool IsRaidGroupMember() const;
  bool IsGroupMaster() const;
  bool IsSlotLeader() const;
  bool IsAboard() const;
  bool IsWarship() const;
  bool IsCarrierPlatform() const;
  // The status panels and the forecast show the HP of a hostile unit
  // (ENEMY1, ENEMY2, SECRET) with kUnknownHp or more as unknown.
  static constexpr int32_t kUnknownHp = 100000;
  bool IsHpShownUnknown() const;
  Unit* GetGroupWarship() const;
  Unit* GetMasterUnit() const;
  Unit* GetMasterCarrierUnit() const;
  Unit* GetMasterCarrierUnitUnlessFlag(bool flag) const;
  int GetTeamCount() const;
  bool IsSameForce(const Unit* other) const;
  bool IsOpponent(const Unit* other) const;
  int32_t GetCaptainCommandRange() const;
  int CountGroupMembersAboard() const;
  void CollectGroupUnits(std::vector<Unit*>* list) const;
  void CollectTeamMembers(int team, std::vector<Unit*>* list) const;
  void CollectTeamCarriers(int team, std::vector<Unit*>* list) const;
  void CollectTeamCarriersByNumber(int n, std::vector<Unit*>* list) const;
  int32_t GetCommandRange() const override;
  int32_t GetRaidCommandRange() const;
  int32_t GetSlotLeaderCommandRange() const;
  bool IsLoneOpponent() const;
  void CollectCommandAreaUnits(std::vector<Unit*>* list, const Unit* target, bool toCell,
                               bool skip) const;
  void FindCommandSkillSources(uint16_t skill, std::vector<Military::SkillRef>* list) const;
  // Riding and boarding.
  // The rider and mount links (the `rider` and `mount` fields) follow the
  // members' references.
  Unit* GetRiderOrSelf() { return rider != nullptr ? rider : this; }
  bool CanCarry(const Unit* candidate) const;
  void SetRider(Unit* rider);
  void SetVisible(bool visible, bool showSquares);
  bool CanGoAboard() const;
  void GoAboard();
  // RGBA.
  std::array<float, 4> GetSideColor() const;

  // State bit: the pilot's abilities no longer count as ability 740.
  static constexpr uint32_t kStateNo740 = 1u << 29;
  // Weapon usability bits.
  static constexpr uint16_t kWeaponNone = 0x1;
  static constexpr uint16_t kWeaponSealed = 0x2;
  static constexpr uint16_t kWeaponLayer = 0x4;
  static constexpr uint16_t kWeaponEn = 0x8;
  static constexpr uint16_t kWeaponMp = 0x10;
  static constexpr uint16_t kWeaponTension = 0x20;
  static constexpr uint16_t kWeaponRange = 0x40;
  static constexpr uint16_t kWeaponMapWeapon = 0x100;
  static constexpr uint16_t kWeaponTargetLayer = 0x200;

  // ---- end of values, abilities, weapons, groups and carriers ------------

  // ---- piece and drawing (piece/unitpiece.cpp) ---------------------------
  // The unit's piece: its spec's piece package "data/tmap/koma/<id>.pkd"
  // (entries "<id>a.zip", the main piece, and optionally "<id>t.zip", the
  // second piece), an optional variant package "<id><letter>.zip" from the
  // piece folder, and the piece players built over them. A missing or
  // damaged package gives one "[TMapUnit]" diagnostic and a unit that is
  // ready without a piece (nothing is drawn), never a wait without end.
  struct PiecePlayerDeleter {
    void operator()(KomaPlayer* player) const;
  };
  using PiecePlayerPtr = std::unique_ptr<KomaPlayer, PiecePlayerDeleter>;

  // More `drawFlags`, `pieceFlags` and `tintFlags` bits.
  static constexpr uint8_t kDrawSecondPiece = 1u << 5;
  static constexpr uint8_t kDrawRepeatVariant = 1u << 6;
  static constexpr uint8_t kPieceVariantWithoutParts = 1u << 1;
  static constexpr uint8_t kPieceShake = 1u << 2;
  static constexpr uint8_t kPieceShakePhase = 1u << 3;
  static constexpr uint8_t kPieceHighBand = 1u << 5;
  static constexpr uint8_t kPieceHalfAlpha = 1u << 6;
  static constexpr uint8_t kPieceTopOrder = 1u << 7;
  static constexpr uint8_t kTintNoDive = 1u << 2;
  // The piece is drawn in front of the others (a stage script sets it).
  static constexpr uint8_t kTintFront = 1u << 5;

  // Requests the piece with `variant` (0: none); `repeat` loops a variant
  // motion. Returns the new drawFlags bit 6.
  bool LoadPiece(uint8_t variant, bool repeat);
  // Forgets the spec package (when only the unit and the manager hold it),
  // drops the resources and players; pieceState 0.
  void ReleasePiece();
  // No variant player, or its animation has ended.
  bool IsVariantDone() const;
  bool IsMapEnabled() const;
  void SetPieceColor(float r, float g, float b, float a) { pieceColor = {r, g, b, a}; }
  // The piece is drawn where `object` stands.
  void FollowObject(const MapObject* object);
  void SetShake(bool on);
  void SetTensionTop(bool on);
  // Kind 4: the high mark; kind 5: the high and the top mark.
  void SetPieceMark(bool on, uint8_t kind);
  void SetPiecesDirection(uint8_t dir);
  void PlayTurn(uint8_t from, uint8_t to, bool flag);
  void StartNonTargetAbilityEffect();
  void RefreshOccupied() { RefreshOccupiedRenderer(); }
  // The machine spec's piece kind byte; 255 without machine.
  uint8_t GetPieceKind() const;
  // The lift of the piece on `layer` (map type class 1 flies, 3 dives).
  dav::math::Vector3 GetPieceOffset(uint8_t layer) const;
  // Sort key of the piece; a carrier platform and its rider move
  // `position` apart on z.
  int32_t GetDrawKey(dav::math::Vector3* position) const;
  // The carrier depth rule of a piece drawn with `key` at `position`: a
  // carrier platform carrying a rider draws 2 earlier and its SfsOffset
  // lower, a rider on a platform that much higher. Returns the key.
  int32_t ApplyCarrierDepth(int32_t key, dav::math::Vector3* position) const;
  int32_t GetSecondPieceKey() const;
  // The variant resource's name for `variant` ("%s%c"); empty for
  // variants without a letter.
  std::string GetVariantPieceName(uint8_t variant) const;

  std::shared_ptr<PkdLoader> specPackage;
  std::shared_ptr<KomaLoader> mainPieceData;
  std::shared_ptr<KomaLoader> variantPieceData;
  std::shared_ptr<KomaLoader> secondPieceData;
  PiecePlayerPtr mainPiece;
  PiecePlayerPtr variantPiece;
  PiecePlayerPtr secondPiece;
  std::unique_ptr<UnitEffect> statusMarker;
  std::unique_ptr<UnitEffect> sparkEffect;
  // The package failed: the unit stays without a piece until released.
  bool pieceFailed = false;
  // ---- end of piece and drawing ------------------------------------------

  // ---- Fields (stored in this order in the save, see unitsave.cpp) ----
  Setting1 settings;
  uint32_t auxWord = 0;  // bit 0 starts aboard, bit 1 terrain layer 2
  uint32_t restrictions = 0;
  std::array<uint8_t, 8> overridesA{};
  uint32_t sealedWeapons = 0;
  // 26 bytes are saved; the stage file's record carries two more that
  // nothing sets.
  std::array<uint8_t, 28> overridesB{};
  std::array<uint8_t, 52> overridesC{};
  std::array<uint8_t, 44> overridesD{};
  std::vector<GameState::WeaponUpgrade> weaponUpgrades;

  uint8_t drawFlags = kDrawBright | kDrawVisible | kDrawSquares;
  uint8_t pieceFlags = kPieceDropVariant;
  uint8_t tintFlags = kTintLayerMark;
  // A second display byte: bit 1 is set and cleared by the stage script
  // (SetUnitFlag 32) and only kept here.
  static constexpr uint8_t kDisplay2Scripted = 1u << 1;
  uint8_t displayFlags2 = 0;
  Footprint footprint;
  std::array<float, 4> pieceColor{1.0f, 1.0f, 1.0f, 1.0f};
  std::array<float, 2> cellOffset{};
  std::array<float, 2> shakeOffset{};
  std::array<float, 3> extraOffset{};
  uint8_t pieceState = 0;  // 0 none, 1 package requested, 2 players built, 3 ready
  // Two values of the computer player's planning for this unit; not saved.
  // The stage script's clearing of the no-dive tint (SetUnitFlag 15, false)
  // zeroes both.
  int32_t aiValueA = 0;
  int32_t aiValueB = 0;
  CellPos explosionCell = CellPos::None();
  float pieceAlpha = 1.0f;
  uint8_t placement = kNotPlaced;
  uint32_t state = 0;
  uint8_t terrainLayer = kLayerNone;
  uint8_t direction = 0;
  int32_t hp = 0;
  int16_t value16A = 0;
  int32_t en = 0;
  uint8_t perTurnCount = 0;
  uint16_t mp = 0;
  uint32_t battleTotal = 0;
  uint32_t value32B = 0;
  int16_t value16C = 0;
  uint8_t pieceVariant = 0;
  uint8_t skillUseCount = 0;
  std::array<uint16_t, kExtraAbilityCount> extraAbilities{};
  Database::SpecId baseSpec;
  Database::SpecId pilotPictureSpec;
  uint32_t randomSeed = 0;
  uint8_t moveOverride = 0;
  // Per crew slot: the spec a generic crew member takes its picture and
  // name from (all-zero: its own).
  std::array<Database::SpecId, kSpecSlotCount> specSlots{};
  std::array<uint16_t, kSealedAbilityCount> sealedAbilities{};
  uint32_t sealedCrewSkills = 0;
  int16_t value16E = 0;
  int16_t value16F = 0;
  Database::SpecId pictureSpec;
  uint32_t nameTextId = 0;
  uint8_t unitNumber = 50;
  // What the computer player reads and the stage script sets.
  ComSettings com;
  // The low-HP spark effect is on (SetHp, SetSparkForced); the piece
  // drawing shows it.
  bool sparkShown = false;

  // --- What the unit information overlay reads ---
  // The two held abilities are value16E (the first) and value16F (the
  // second): the stage's power-ups fill them, a defeat hands the current
  // one to the defeating pilot, and state bit 30 selects the first.
  uint16_t GetFirstHeldAbility() const { return static_cast<uint16_t>(value16E); }
  uint16_t GetSecondHeldAbility() const { return static_cast<uint16_t>(value16F); }
  uint16_t GetCurrentHeldAbility() const {
    return static_cast<uint16_t>((state & kStateSelectValueE) != 0 ? value16E : value16F);
  }
  // The marks the overlay blinks over the unit when the player's turn
  // starts.
  static constexpr uint8_t kMarkAttention = 1u << 0;
  static constexpr uint8_t kMarkStar = 1u << 1;
  uint8_t overlayMarks = 0;
  // --- end of the overlay's values ---

  // --- What the map's grid keeps on the unit (grid placement) ---
  // Draw flag: the unit is on a computer move, from its plan until it
  // arrives; other units may stop on the cells it leaves (on another
  // unit's cells they only pass), not on the destination it reserved.
  static constexpr uint8_t kDrawMoving = 1u << 3;
  // The unit riding this carrier platform, and the platform this unit
  // rides.
  Unit* rider = nullptr;
  Unit* mount = nullptr;
  GameState::MapUnit* GetMount() const override { return mount; }
  GameState::MapUnit* GetRider() const override { return rider; }
  bool IsPlaced() const override { return placement == kPlaced; }
  // The quests: a unit placed on the map counts as deployed; its battles
  // of the stage.
  uint8_t GetDeployedByte() const override { return IsPlaced() ? 1 : 0; }
  int32_t GetBattleCounter() const override { return value16C; }
  int32_t GetUsedSkillCount() const override { return skillUseCount; }
  // The units a skill used by this unit reaches now (CollectSkillTargets).
  void CollectSkillTargets(const Military::SkillRef& skill,
                           std::vector<GameState::MapUnit*>* list) const override;
  // The map the unit stands on, and the terrain of its cell there (a null
  // view off the map).
  const GameState::Map* GetMap() const override;
  Database::CellAttribute GetCellAttribute() const override;
  // --- end of grid placement ---

 private:
  // Construction steps shared by both constructors.
  void InitFields();
  void RefreshSparkEffect();
  void RefreshOccupiedRenderer();
  // Drops the piece and requests it again with `variant`.
  void RequestPiece(uint8_t variant);
  // Steps after a spec change (reload of the piece, new squares, placing
  // again); `sizeChanged` and where the unit stood before it.
  void AfterSpecChange(bool reload, bool sizeChanged, Map* oldMap, CellPos oldCell);

  Military::Member* member_ = nullptr;
  bool statusMarkerOn_ = false;
  std::unique_ptr<OccupiedRangeRenderer> occupiedRenderer_;
};

}  // namespace TMap
