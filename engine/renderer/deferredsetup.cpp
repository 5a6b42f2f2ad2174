#include "engine/renderer/deferredsetup.h"

#include <algorithm>
#include <vector>

namespace dav {
namespace {

struct DeferredSetupState {
  std::vector<DeferredSetupEntry*> entries;
  bool requested = false;
};

DeferredSetupState& DeferredSetups() {
  static DeferredSetupState state;
  return state;
}

}  // namespace

DeferredSetupEntry::DeferredSetupEntry() { DeferredSetups().entries.push_back(this); }

DeferredSetupEntry::~DeferredSetupEntry() {
  std::vector<DeferredSetupEntry*>& entries = DeferredSetups().entries;
  entries.erase(std::remove(entries.begin(), entries.end(), this), entries.end());
}

void RequestDeferredSetup() { DeferredSetups().requested = true; }

bool IsDeferredSetupRequested() { return DeferredSetups().requested; }

void RunDeferredSetup() {
  DeferredSetupState& state = DeferredSetups();
  if (!state.requested) return;
  state.requested = false;
  // Copy: building an entry may register or remove others.
  const std::vector<DeferredSetupEntry*> entries = state.entries;
  for (DeferredSetupEntry* entry : entries) {
    const std::vector<DeferredSetupEntry*>& live = state.entries;
    if (std::find(live.begin(), live.end(), entry) == live.end()) continue;
    if (!entry->IsBuilt()) entry->Build();
  }
}

}  // namespace dav
