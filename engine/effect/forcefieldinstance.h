#pragma once
// The per-particle half of the force fields: one instance per field of
// the particle's node, made when the particle object is built and
// re-initialised by OnSpawn at every spawn. Apply runs at the end of each
// particle update, after the particle has integrated its own motion and
// recomputed its world position from its local one; fields that move a
// particle therefore keep their own accumulated offset and add it again
// every frame.

#include <memory>

#include "engine/effect/effectmath.h"
#include "engine/effect/forcefield.h"

namespace dav::effect {

class Particle;

class ForceFieldInstance {
 public:
  virtual ~ForceFieldInstance() = default;
  virtual void OnSpawn(Particle&) {}
  virtual void Apply(Particle& particle) = 0;
};

// The goal a shared goal field steers every particle of one node
// instance to; the node instance advances it before its particles update.
struct SharedGoalState {
  const GoalField* field = nullptr;
  math::Vector3 goal;
  math::Vector3 movement;
};

SharedGoalState CreateSharedGoalState(const GoalField& field);
void ResetSharedGoalState(SharedGoalState& state);
void AdvanceSharedGoalState(SharedGoalState& state, int32_t frame);

// Null for a field this build has no instance for (none today).
std::unique_ptr<ForceFieldInstance> CreateFieldInstance(const AbstractForceField& field);
std::unique_ptr<ForceFieldInstance> CreateSharedGoalInstance(const SharedGoalState& state);

}  // namespace dav::effect
