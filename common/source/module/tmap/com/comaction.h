#pragma once
// One step of a computer unit's turn (a move, an attack, the end of its
// action) and the queue that runs a unit's steps front to back, one
// update per frame. An action creates the same map tasks the player's
// commands use and waits for them; it ends itself (done) or asks for a
// new plan, which makes the queue's owner drop the rest and plan the same
// unit again. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

namespace TMap {

class Unit;

class ComAction {
 public:
  // `flags` bits.
  static constexpr uint8_t kDone = 1u << 0;
  static constexpr uint8_t kCursorShown = 1u << 1;
  static constexpr uint8_t kNewPlan = 1u << 2;

  virtual ~ComAction() = default;
  // One step.
  virtual void Update() = 0;

  // The action moves a player-side unit and waits for the player's own
  // command (its end comes from outside: the battle or the unit's end).
  virtual bool IsPlayerMove() const { return false; }

  bool IsDone() const { return (flags & kDone) != 0; }
  bool WantsNewPlan() const { return (flags & kNewPlan) != 0; }

  uint8_t flags = 0;
};

using ComPlan = std::vector<std::unique_ptr<ComAction>>;

class ComActionQueue {
 public:
  // Runs the front action once: true when it asks for a new plan (the
  // queue is left for the caller to clear); a done action is removed.
  // False with an empty queue.
  bool Step();
  void Replace(ComPlan plan) { actions_ = std::move(plan); }
  // A front action that waits for the player's command is done (the
  // battle it led to or the unit's action has ended).
  void FinishPlayerMove();
  void Clear() { actions_.clear(); }
  bool IsEmpty() const { return actions_.empty(); }
  size_t Size() const { return actions_.size(); }
  ComAction* Front() const { return actions_.empty() ? nullptr : actions_.front().get(); }

 private:
  ComPlan actions_;
};

// What decides a computer unit's turn: started on a unit, advanced once a
// frame until done, then its plan is taken. Start with null only resets.
class ComPlanning {
 public:
  virtual ~ComPlanning() = default;
  virtual void Start(Unit* unit) = 0;
  // True when the planning is done.
  virtual bool Update() = 0;
  // The plan, moved out (the planner keeps an empty one).
  virtual ComPlan TakePlan() = 0;
};

}  // namespace TMap
