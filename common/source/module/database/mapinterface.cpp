#include "common/source/module/database/mapinterface.h"

#include "common/source/module/database/records.h"

namespace GameState {
namespace {

const Environment* g_environment = nullptr;

}  // namespace

void MapUnit::ChangeForm(uint8_t kind) {
  Military::Member* member = GetMember();
  if (Military::Machine* machine = member != nullptr ? member->getMachine() : nullptr)
    machine->convertTo(kind);
}

void SetEnvironment(const Environment* environment) { g_environment = environment; }

uint32_t GetFlagWord(int index) {
  return g_environment != nullptr ? g_environment->GetFlagWord(index) : 0;
}

void SetFlagWord(int index, uint32_t value) {
  if (g_environment != nullptr) g_environment->SetFlagWord(index, value);
}

bool IsMapRunning() { return g_environment != nullptr && g_environment->IsMapRunning(); }

int32_t GetStageId() { return g_environment != nullptr ? g_environment->GetStageId() : 0; }

int16_t GetStageBgmNo() { return g_environment != nullptr ? g_environment->GetStageBgmNo() : 0; }

}  // namespace GameState
