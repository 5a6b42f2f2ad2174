#include "common/source/module/tmap/core/data/mapglobals.h"

#include <array>

#include "engine/platform/crc32.h"

namespace TMap {

namespace {

using Database::MakeSpecId;

constexpr std::array<Database::SpecId, kGenericCharacterCount> kGenericCharacters = {
    MakeSpecId("G9980N91700"), MakeSpecId("G9980N91800"), MakeSpecId("G9980N91900"),
    MakeSpecId("G9980N92000"), MakeSpecId("G9980N92100"), MakeSpecId("G9980N92200"),
    MakeSpecId("G9980N92300"), MakeSpecId("G9980N92400"), MakeSpecId("G9980N92500"),
    MakeSpecId("G9980N92600"), MakeSpecId("G9980N92700"), MakeSpecId("G9980N92800"),
    MakeSpecId("G9980N92900"), MakeSpecId("G9980N93000"), MakeSpecId("G9980N93300"),
    MakeSpecId("G9980N93100"), MakeSpecId("G9980N93200"), MakeSpecId("G9980N93400"),
    MakeSpecId("G9980N93500"), MakeSpecId("G9980N93600"), MakeSpecId("G9980N93700"),
};
// Entries per class 1..9; the classes follow each other in the table.
constexpr uint8_t kGenericClassSizes[kGenericClassCount] = {3, 3, 3, 3, 2, 1, 2, 3, 1};

constexpr bool GenericTableIsWhole() {
  size_t total = 0;
  for (uint8_t size : kGenericClassSizes) total += size;
  for (const Database::SpecId& id : kGenericCharacters)
    if (id.IsNone()) return false;
  return total == kGenericCharacterCount;
}
static_assert(GenericTableIsWhole(), "every generic class entry is a valid spec id");

CurrentStageRecord g_currentStageRecord;
ScriptCursorColor g_scriptCursorColor;
MapDisplaySwitches g_displaySwitches;

}  // namespace

std::span<const Database::SpecId, kGenericCharacterCount> GetGenericCharacters() {
  return kGenericCharacters;
}

std::span<const Database::SpecId> GetGenericClass(int32_t generic) {
  if (generic < 1 || generic > kGenericClassCount) return {};
  size_t first = 0;
  for (int32_t c = 1; c < generic; ++c) first += kGenericClassSizes[c - 1];
  return std::span<const Database::SpecId>(kGenericCharacters)
      .subspan(first, kGenericClassSizes[generic - 1]);
}

uint32_t ComputeStageChecksum(const void* image, size_t size) {
  return dav::Crc32::Instance().Compute(image, size);
}

CurrentStageRecord& GetCurrentStageRecord() { return g_currentStageRecord; }

ScriptCursorColor& GetScriptCursorColor() { return g_scriptCursorColor; }

MapDisplaySwitches& GetMapDisplaySwitches() { return g_displaySwitches; }

void ResetMapGlobals() {
  g_currentStageRecord = {};
  g_scriptCursorColor = {};
  g_displaySwitches = {};
}

}  // namespace TMap
