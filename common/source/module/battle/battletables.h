#pragma once
// The battle tables besides the voice table, read whole from the data
// folder and used in place (loaded with the voice table, see voicetable.h):
//
//   "data/sound/voice/btl/idset.tbl"   IdSetTable, second blob (sets 300..512)
//   "data/battle/table/information.tbl"  InfomationTable (per unit)
//   "data/battle/table/weapon.tbl"       WeaponTable
//   "data/battle/table/animation.tbl"    AnimationTable (scene conditions)
//   "data/battle/table/idset.tbl"        IdSetTable, first blob (sets 1..299)
//   "data/battle/table/cutin.tbl"        CutinTable
//   "data/battle/table/cutin_same.tbl"   CutinSameTable
//
// Every file is little-endian and begins with a u32 magic and a u32
// version whose low byte is free. Tables with texts hold 32-bit text ids
// into a language string table that begins right after their records; an
// id the string table lacks reads as the empty text. A table keeps the
// file's bytes (not owned: they stay with the file request until the
// tables are reset) and checks, before it accepts them, that every count
// and offset of the file stays inside the data; a refused table is unset
// and finds nothing.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/source/system/language/stringtable.h"

namespace Btl {

// One fixed-size record of a table, or none. The readers take a byte
// offset within the record and give 0 for none or a field past its end.
class RecordView {
 public:
  RecordView() = default;
  RecordView(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  explicit operator bool() const { return bytes_ != nullptr; }
  bool operator==(const RecordView& other) const { return bytes_ == other.bytes_; }
  const uint8_t* Bytes() const { return bytes_; }

  uint8_t U8(size_t at) const;
  int8_t S8(size_t at) const { return static_cast<int8_t>(U8(at)); }
  uint16_t U16(size_t at) const;
  uint32_t U32(size_t at) const;
  float F32(size_t at) const;

 protected:
  const uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

// Slot of a motion kind in the tables' per-class fields: 1 for the g
// class (kinds 2 and 128), 2 for the gm class (16 and 1024), 0 otherwise.
int MotionClassSlot(uint32_t motionKind);

// Id sets: which ids belong to the numbered sets 1..512.
class IdSetTable {
 public:
  static constexpr uint32_t kMagic = 0x49445354;
  static constexpr uint32_t kVersion = 0x20100;
  static constexpr size_t kHeaderSize = 24;
  static constexpr size_t kRecordSize = 68;
  static constexpr size_t kIndexSize = 12;
  // Sets below this number are in the first blob, the others in the second.
  static constexpr int kSecondBlobFirstSet = 300;
  static constexpr int kMaxSet = 512;

  // Keeps each blob that passes its checks; true only when both did.
  bool SetData(uint8_t* first, size_t firstSize, uint8_t* second, size_t secondSize);
  void Clear();
  bool HasBlob(int blob) const { return blob >= 0 && blob < 2 && blobs_[blob].data != nullptr; }

  // Units and warships (kind 0 or 1) or characters (kind 2 or 3).
  bool InUnitSet(uint32_t key, int kind, int set) const;
  // Other ids (stages, scene codes).
  bool InIdSet(uint32_t key, int set) const;
  // The first sub-key record of the key (weapons of a unit); false for a
  // negative sub-key.
  bool InSubKeySet(uint32_t key, int subKey, int set) const;

 private:
  struct Blob {
    uint8_t* data = nullptr;
    size_t size = 0;
    uint32_t counts[4] = {0, 0, 0, 0};
  };
  static bool AcceptBlob(uint8_t* data, size_t size, Blob* blob);
  const Blob* BlobOf(int set) const;
  bool InSection(int section, uint32_t key, int set) const;

  Blob blobs_[2];
};

// A unit's battle information record (1,472 bytes).
class InfoRecord : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 1472;

  uint32_t UnitId() const { return U32(0); }
  uint32_t MotionKinds() const { return U32(4); }
  // Vertical model offset: row 0 the g row, 1 the plain row, 2 the row of
  // the special terrains; role 0..2 within the row.
  float YOffset(int row, int role) const;
  float Height() const { return F32(20); }
  uint32_t ReactionKey(uint32_t motionKind) const {
    return U32(44 + 4 * MotionClassSlot(motionKind));
  }
  // Category number for the terrain slot 0 other, 1 g, 2 gm, 3 um.
  uint8_t Category(int slot) const;
  uint32_t EffectCode(int index) const;  // 0..11
  uint32_t AliasUnitId() const { return U32(108); }
  uint32_t ModelUnitId() const { return U32(112); }
  float ShadowScaleX() const { return F32(116); }
  float ShadowScaleZ() const { return F32(120); }
  uint8_t ShadowVariation() const { return U8(124); }
  bool NoGMotionInScenes() const { return U8(125) == 1; }
  bool NoGmMotionInScenes() const { return U8(126) == 1; }
  uint8_t CockpitTension() const { return U8(127); }
  uint16_t EvasionWeaponCond(int index) const;  // 0..2
  uint8_t EvasionMinTension(int index) const;   // 0..2
  bool HasWeaponScene() const { return U8(1400) == 1; }
  bool ForceGAction() const { return U8(1401) == 1; }
  bool OwnWeapon() const { return U8(1402) == 1; }
  // Scene keys of scene kinds 8/9, 10, 11, 12 (index 0..3).
  uint32_t SceneKey(int index) const;
  uint32_t TargetSceneKey() const { return U32(1420); }
  uint32_t WeaponEffectCode() const { return U32(1424); }
  int8_t BulletCount() const { return S8(1428); }
  int8_t ImpactCount() const { return S8(1429); }
};

class InfomationTable {
 public:
  static constexpr uint32_t kMagic = 0x494E4654;
  static constexpr uint32_t kVersion = 0x20400;
  static constexpr size_t kHeaderSize = 12;

  bool SetData(uint8_t* data, size_t size);
  void Clear();
  uint32_t Count() const { return count_; }
  InfoRecord Find(uint32_t unitId) const;

  // Texts of the record's id fields; "" for none or an unknown id.
  const char* Text(uint32_t textId) const;
  const char* NameText(const InfoRecord& record, int group, int index) const;
  const char* WeaponNameText(const InfoRecord& record, int group, int index) const;
  // The low-tension cockpit name while the record has a cockpit tension
  // and the level is below it + 2; the other one otherwise.
  const char* CockpitName(const InfoRecord& record, int tensionLevel) const;
  const char* DestructionName(const InfoRecord& record, uint32_t motionKind) const;
  // Result state 0..2.
  const char* ResultName(const InfoRecord& record, uint32_t motionKind, int resultState) const;
  const char* EvasionName(const InfoRecord& record, int index) const;
  // Position 0..17, index 0..1, ability class 0..3.
  const char* ActionCode(const InfoRecord& record, int position, int index, bool support,
                         int abilityClass) const;
  const char* WeaponText(const InfoRecord& record) const { return Text(record.U32(1432)); }

 private:
  uint8_t* data_ = nullptr;
  uint32_t count_ = 0;
  Language::StringTable strings_;
};

// True when the stored key is a link (bit 15 set), the key is not (bit 15
// clear) and their low 10 bits are equal.
bool MatchLinkKey(uint16_t stored, uint16_t key);

// A weapon record (80 bytes).
class WeaponRecord : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 80;

  uint8_t WeaponNo() const { return U8(0); }
  uint8_t CutinTension() const { return U8(1); }
  uint16_t LinkKey() const { return U16(2); }
  uint32_t EffectCode() const { return U32(4); }
  uint32_t BulletModel() const { return U32(8); }
  uint8_t HitBullets() const { return U8(12); }
  uint8_t HitImpacts() const { return U8(13); }
  uint8_t MissBullets() const { return U8(14); }
  uint8_t MissImpacts() const { return U8(15); }
  bool AutoPick() const { return U8(16) == 1; }
  uint8_t AnimType() const { return U8(18); }
  uint32_t SceneKey(int index) const;  // 0..4
};

class WeaponTable {
 public:
  static constexpr uint32_t kMagic = 0x57504E54;
  static constexpr uint32_t kVersion = 0x20000;
  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kIndexSize = 12;

  bool SetData(uint8_t* data, size_t size);
  void Clear();
  // The unit's first record with that weapon number.
  WeaponRecord Find(uint32_t unitId, int weaponNo) const;
  // One of the unit's records that may be picked automatically, drawn on
  // the shared random engine; none when the unit has none.
  WeaponRecord PickRandom(uint32_t unitId) const;
  // (unit, record) of the first record, in unit order, whose link key
  // links to the key; (0, none) when none.
  std::pair<uint32_t, WeaponRecord> FindLinked(uint16_t linkKey) const;
  const char* Text(uint32_t textId) const;
  const char* NameText(const WeaponRecord& record, int group, int index) const;

 private:
  WeaponRecord Record(uint32_t index) const;

  uint8_t* data_ = nullptr;
  uint32_t recordCount_ = 0;
  uint32_t unitCount_ = 0;
  Language::StringTable strings_;
};

// A scene condition record (316 bytes); the matcher reads its fields by
// their offsets.
class SceneConditionRecord : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 316;

  uint32_t Key() const { return U32(0); }
  uint32_t NameId(int index) const;  // 0..5
  uint8_t BulletMode() const { return U8(140); }
  uint32_t UseCount() const { return U32(312); }
};

class AnimationTable {
 public:
  static constexpr uint32_t kMagic = 0x414E4D54;
  static constexpr uint32_t kVersion = 0x20500;
  static constexpr size_t kHeaderSize = 12;

  AnimationTable();
  bool SetData(uint8_t* data, size_t size);
  void Clear();
  uint32_t Count() const { return count_; }
  SceneConditionRecord GetByIndex(uint32_t index) const;
  SceneConditionRecord Find(uint32_t key) const;
  // Nothing for key 0; the exact record for a key with a variant
  // (key % 100 not 0); else every record of the scene key / 100.
  std::vector<SceneConditionRecord> FindGroup(uint32_t key) const;
  // The record of evasion scenes: all zero but the bullet allocation.
  SceneConditionRecord Default() const;
  const char* Text(uint32_t textId) const;
  const char* NameText(const SceneConditionRecord& record, int index) const;
  // Counts one more play of the record.
  void AddUse(const SceneConditionRecord& record);

 private:
  uint8_t* data_ = nullptr;
  uint32_t count_ = 0;
  Language::StringTable strings_;
  uint8_t default_[SceneConditionRecord::kSize];
};

// A character cut-in record (28 bytes).
class CutinRecord : public RecordView {
 public:
  using RecordView::RecordView;
  static constexpr size_t kSize = 28;

  uint32_t NameId() const { return U32(0); }
  uint8_t Type() const { return U8(4); }
  uint8_t Mask() const { return U8(6); }
  uint8_t Army() const { return U8(7); }
  uint8_t Tension() const { return U8(8); }
  uint16_t WeaponCond() const { return U16(10); }
  uint32_t Owner() const { return U32(12); }
  uint32_t UnitCond() const { return U32(16); }
  uint32_t TargetCond() const { return U32(20); }
  uint32_t StageCond() const { return U32(24); }
};

class CutinTable {
 public:
  static constexpr uint32_t kMagic = 0x43555454;
  static constexpr uint32_t kVersion = 0x10100;
  static constexpr size_t kHeaderSize = 12;

  bool SetData(uint8_t* data, size_t size);
  void Clear();
  // Every record of the owner, in file order.
  std::vector<CutinRecord> FindAll(uint32_t owner) const;
  // The cut-in's file name.
  const char* GetName(const CutinRecord& record) const;

 private:
  uint8_t* data_ = nullptr;
  uint32_t count_ = 0;
  Language::StringTable strings_;
};

// Cut-in aliases: pairs (id, same as).
class CutinSameTable {
 public:
  static constexpr uint32_t kMagic = 0x4353414D;
  static constexpr uint32_t kVersion = 0x10000;
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kPairSize = 8;

  bool SetData(uint8_t* data, size_t size);
  void Clear();
  // The alias of the first pair of the id; the id itself when none.
  uint32_t Map(uint32_t id) const;

 private:
  uint8_t* data_ = nullptr;
  uint32_t count_ = 0;
};

// The tables of the battle tables (see voicetable.h for their loading).
IdSetTable& GetIdSetTable();
InfomationTable& GetInfomationTable();
WeaponTable& GetWeaponTable();
AnimationTable& GetAnimationTable();
CutinTable& GetCutinTable();
CutinSameTable& GetCutinSameTable();
// The subtitles of the voice lines ("text.tbl" of the current language).
const Language::StringTable& GetVoiceTexts();

}  // namespace Btl
