#pragma once
// The six armies that take part in a stage: in which phase each moves and
// which armies are hostile to which. A fixed table, filled once at
// start-up by Army::initTable and never changed afterwards.
//
// | index | name          | phase | hostile to (mask) | player side |
// | 0     | ＰＬＡＹＥＲ  | 0     | 3, 4, 5 (0x38)    | yes         |
// | 1     | ＧＵＥＳＴ    | 0     | 3, 4, 5 (0x38)    | yes         |
// | 2     | ＦＲＩＥＮＤ  | 1     | 3, 4, 5 (0x38)    | no          |
// | 3     | ＥＮＥＭＹ１  | 2     | 0, 1, 2, 4 (0x17) | no          |
// | 4     | ＥＮＥＭＹ２  | 3     | 0, 1, 2, 3 (0x0F) | no          |
// | 5     | ＳＥＣＲＥＴ  | 4     | 0, 1, 2 (0x07)    | no          |

#include <cstdint>

namespace Military {
struct Group;
}

// Each army also has two display colours (four floats each) from the
// map constants: the "ArmyColor" and "MasterColor" entries of its index.

struct Army {
  static constexpr int kCount = 6;
  // The index that means "no army".
  static constexpr uint8_t kNone = 6;
  // The phase of a record that was never filled.
  static constexpr uint8_t kNoPhase = 5;

  uint8_t phase = kNoPhase;
  const char* name = "";
  uint8_t hostility = 0;  // bit n: hostile to army n
  uint8_t flags = 0;      // bit 0: the player's side

  // Fills the six records.
  static void initTable();
  // The record of index 0..5; null otherwise.
  static Army* get(uint8_t index);
  // 0..5, or 6 for null or a pointer outside the table.
  static uint8_t indexOf(const Army* army);
  // True exactly for the records at index 0 and 1.
  static bool isPlayerSide(const Army* army);

  // Bit indexOf(other) of this army's mask; false for null or a pointer
  // outside the table.
  bool isHostile(const Army* other) const;
  bool isSamePhase(const Army* other) const;
  // The group leaves the army it had and joins this one.
  void addGroup(Military::Group* group) const;
  // The group is left without army.
  void removeGroup(Military::Group* group) const;

  // The colour tables (six colours each, in army order) the colours are
  // read from; start-up hands over the map constants' tables. Null: none.
  static void setColorTables(const float (*armyColors)[4], const float (*masterColors)[4]);
  // The army's "ArmyColor" (by index or record) and "MasterColor"; a
  // shared all-zero colour for an index above 5, a pointer outside the
  // table, or before the tables are set.
  static const float* getColor(uint8_t index);
  static const float* getColor(const Army* army);
  static const float* getMasterColor(const Army* army);
};
