#include "common/source/module/database/army.h"

#include "common/source/module/database/militarybuffers.h"

namespace {

Army g_table[Army::kCount];
const float (*g_armyColors)[4] = nullptr;
const float (*g_masterColors)[4] = nullptr;
constexpr float kNoColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

void Army::initTable() {
  struct Row {
    const char* name;
    uint8_t phase, hostility, flags;
  };
  static const Row kRows[kCount] = {
      {"ＰＬＡＹＥＲ", 0, 0x38, 1}, {"ＧＵＥＳＴ", 0, 0x38, 1},   {"ＦＲＩＥＮＤ", 1, 0x38, 0},
      {"ＥＮＥＭＹ１", 2, 0x17, 0}, {"ＥＮＥＭＹ２", 3, 0x0F, 0}, {"ＳＥＣＲＥＴ", 4, 0x07, 0},
  };
  for (int i = 0; i < kCount; ++i) {
    g_table[i].name = kRows[i].name;
    g_table[i].phase = kRows[i].phase;
    g_table[i].hostility = kRows[i].hostility;
    g_table[i].flags = kRows[i].flags;
  }
}

Army* Army::get(uint8_t index) { return index < kCount ? &g_table[index] : nullptr; }

uint8_t Army::indexOf(const Army* army) {
  for (uint8_t i = 0; i < kCount; ++i) {
    if (army == &g_table[i]) return i;
  }
  return kNone;
}

bool Army::isPlayerSide(const Army* army) { return army == &g_table[0] || army == &g_table[1]; }

bool Army::isHostile(const Army* other) const {
  const uint8_t index = indexOf(other);
  if (index >= kCount) return false;
  return (hostility >> index) & 1u;
}

bool Army::isSamePhase(const Army* other) const {
  return other != nullptr && other->phase == phase;
}

void Army::addGroup(Military::Group* group) const {
  if (group == nullptr) return;
  if (group->army < kCount) group->army = kNone;
  group->army = indexOf(this);
}

void Army::removeGroup(Military::Group* group) const {
  if (group != nullptr) group->army = kNone;
}

void Army::setColorTables(const float (*armyColors)[4], const float (*masterColors)[4]) {
  g_armyColors = armyColors;
  g_masterColors = masterColors;
}

const float* Army::getColor(uint8_t index) {
  return index < kCount && g_armyColors != nullptr ? g_armyColors[index] : kNoColor;
}

const float* Army::getColor(const Army* army) { return getColor(indexOf(army)); }

const float* Army::getMasterColor(const Army* army) {
  const uint8_t index = indexOf(army);
  return index < kCount && g_masterColors != nullptr ? g_masterColors[index] : kNoColor;
}
