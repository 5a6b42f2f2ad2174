#include "common/source/module/battle/battlenaming.h"

#include <cstdio>
#include <cstring>

#include "common/source/module/database/misctables.h"

namespace Btl {

namespace {

struct MotionKind {
  uint32_t kind;
  const char* suffix;
  uint32_t fallback;
};
constexpr MotionKind kMotionKinds[] = {
    {1, "", 1},      {2, "_g", 1},     {4, "_u", 1},       {8, "_sm", 1},
    {16, "_gm", 2},  {32, "_um", 4},   {64, "_sx", 1},     {128, "_gx", 2},
    {256, "_ux", 4}, {512, "_smx", 8}, {1024, "_gmx", 16}, {2048, "_umx", 32},
};

const MotionKind* FindKind(uint32_t kind) {
  for (const MotionKind& k : kMotionKinds) {
    if (k.kind == kind) return &k;
  }
  return nullptr;
}

// Replaces the entry with the code of the cell when the code is not empty.
void Overlay(ActionCodes& out, const InfomationTable& table, const InfoRecord& record, int layer,
             int abilityClass, bool support) {
  for (int position = 0; position < kActionPositions; ++position) {
    const char* code = table.ActionCode(record, position, layer, support, abilityClass);
    if (code != nullptr && code[0] != '\0') {
      std::snprintf(out[position], sizeof(out[position]), "%s", code);
    }
  }
}

}  // namespace

std::string FormatSceneNumber(uint32_t key) {
  if (key == 0) return std::string();
  char text[24];
  std::snprintf(text, sizeof(text), "#%05u_%02u", static_cast<unsigned>(key / 100),
                static_cast<unsigned>(key % 100));
  return text;
}

const char* MotionSuffix(uint32_t kind) {
  const MotionKind* k = FindKind(kind);
  return k != nullptr ? k->suffix : "";
}

uint32_t MotionFallback(uint32_t kind) {
  const MotionKind* k = FindKind(kind);
  return k != nullptr ? k->fallback : 1;
}

bool IsMotionBarred(const InfoRecord& record, uint32_t kind) {
  if (!record) return false;
  if (IsGmMotion(kind)) return record.NoGmMotionInScenes();
  if (IsGMotion(kind)) return record.NoGMotionInScenes();
  return false;
}

const char* ChooseMotionSuffix(const InfoRecord& record, uint32_t kind, int sceneKind) {
  const bool barred = sceneKind >= 6 && sceneKind <= 10 && IsMotionBarred(record, kind);
  const uint32_t kinds = record ? record.MotionKinds() : 0;
  for (int i = 0; i < 12; ++i) {
    if ((kinds & kind) != 0 && !(IsAnyGMotion(kind) && barred)) return MotionSuffix(kind);
    kind = MotionFallback(kind);
  }
  return MotionSuffix(kind);
}

void FillActionCodes(ActionCodes& out, const InfoRecord& record, int sceneKind, bool support,
                     int abilityClass) {
  const InfomationTable& table = GetInfomationTable();
  for (int position = 0; position < kActionPositions; ++position) {
    const char* code = record ? table.ActionCode(record, position, 0, support, 0) : "";
    std::snprintf(out[position], sizeof(out[position]), "%s", code != nullptr ? code : "");
  }
  if (!record) return;
  if (abilityClass != 0) Overlay(out, table, record, 0, abilityClass, support);
  if (sceneKind != 4) {
    Overlay(out, table, record, 1, 0, support);
    if (abilityClass != 0) Overlay(out, table, record, 1, abilityClass, support);
  }
  if (record.ForceGAction() && (sceneKind == 6 || sceneKind == 8 || sceneKind == 9)) {
    for (auto& entry : out) {
      if (entry[0] != '\0') entry[0] = 'g';
    }
  }
}

}  // namespace Btl
