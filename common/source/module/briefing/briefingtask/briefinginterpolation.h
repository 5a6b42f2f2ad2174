#pragma once
// Keyed groups of eased 0..1 values ("IPO" groups) that menu screens
// animate their fades, slides, pulses and blinks with. A screen creates a
// manager, creates groups under ids of its own, adds members
// (interpolations) to each group, starts a group forwards or backwards,
// updates the manager once per frame with the frame time, and reads each
// member's value mapped onto a range (CalcIPO). Members of a group can
// start one after another with a fixed stagger. Independent of the layout
// engine and the task tree; main thread only.

#include <cstdint>
#include <map>
#include <vector>

namespace BriefingTask {

// Curve kinds (x = elapsed / duration): 0 (and any other value) x; 1 x^2;
// 2 x^3; 3 x^4; 4 1-(1-x)^2; 5 1-(1-x)^3; 6 1-(1-x)^4; 7 0.5 sin(2 pi x) +
// 0.5; 8 0.5 cos(2 pi x) + 0.5; 9 (3-2x) x^2.
enum CurveKind : int32_t {
  kCurveLinear = 0,
  kCurveQuadIn = 1,
  kCurveCubicIn = 2,
  kCurveQuartIn = 3,
  kCurveQuadOut = 4,
  kCurveCubicOut = 5,
  kCurveQuartOut = 6,
  kCurveSine = 7,
  kCurveCosine = 8,
  kCurveSmoothStep = 9,
};
// The eased value of a curve kind at x in 0..1.
float EvaluateCurve(int32_t kind, float x);

// One eased value.
class BriefingInterpolation {
 public:
  BriefingInterpolation(int32_t index, int32_t curveKind, float offset, float duration, bool loop);
  virtual ~BriefingInterpolation() = default;

  // New curve, offset, duration and loop; value 0, elapsed 0, reverse
  // clear; the index stays.
  void Reset(int32_t curveKind, float offset, float duration, bool loop);
  // elapsed = t; the value is the curve at t / duration while t is below
  // the duration, else 1; reported as 1 minus that while reversed.
  void Evaluate(float t);
  // At its end from now on: duration 0, elapsed the largest float.
  void Finish();

  float GetValue() const { return value_; }
  int32_t GetIndex() const { return index_; }
  int32_t GetCurveKind() const { return curveKind_; }
  float GetOffset() const { return offset_; }
  float GetDuration() const { return duration_; }
  bool IsLoop() const { return loop_; }
  float GetElapsed() const { return elapsed_; }
  bool IsReverse() const { return reverse_; }
  void SetReverse(bool reverse) { reverse_ = reverse; }
  bool IsEnded() const { return elapsed_ >= duration_; }

 private:
  float value_ = 0.0f;
  int32_t index_;
  int32_t curveKind_;
  float offset_;  // kept for the callers; no computation uses it
  float duration_;
  bool loop_;
  float elapsed_ = 0.0f;
  bool reverse_ = false;
};

// A group of members that start together (or staggered) and share a
// clock.
class BriefingIPOGroup {
 public:
  explicit BriefingIPOGroup(int32_t id, float stagger = 0.0f) : id_(id), stagger_(stagger) {}
  virtual ~BriefingIPOGroup();
  BriefingIPOGroup(const BriefingIPOGroup&) = delete;
  BriefingIPOGroup& operator=(const BriefingIPOGroup&) = delete;

  // Runs from `time`: clears the pause, sets the clock and evaluates
  // every member there (no stagger), reversed or not.
  void Start(float time, bool reverse);
  // Evaluates the members at the clock (member i of a staggered group at
  // max(0, time - i * stagger)), then advances the clock; a group that
  // has ended restarts from 0 when its first member loops. Nothing while
  // paused.
  void Update(float dt);
  // from + (to - from) * value of member `index`; 0 and a message for an
  // index outside the members.
  float CalcIPO(int index, float from, float to) const;
  // Every member's elapsed time has reached its duration (true without
  // members).
  bool IsEnd() const;
  // Some member runs reversed.
  bool IsReverse() const;
  void SetPause(bool paused) { paused_ = paused; }

  void AddInterpolation(int32_t curveKind, float offset, float duration, bool loop);
  // Member `index` (every member for a negative index) starts over with
  // the new curve; the clock goes back to 0. A missing member is ignored
  // and leaves the clock.
  void ResetInterpolation(int index, int32_t curveKind, float offset, float duration, bool loop);
  // Member `index` (every member for a negative index) at its end; a
  // missing member is ignored.
  void Finish(int index);
  // Elapsed time of the member whose index is `index`; 0 when none.
  float GetElapsedTime(int index) const;

  int32_t GetId() const { return id_; }
  bool IsOwned() const { return owned_; }
  void SetOwned(bool owned) { owned_ = owned; }
  bool IsPaused() const { return paused_; }
  float GetTime() const { return time_; }
  float GetStagger() const { return stagger_; }
  void SetStagger(float stagger) { stagger_ = stagger; }
  const std::vector<BriefingInterpolation*>& GetMembers() const { return members_; }

 private:
  int32_t id_;
  bool owned_ = false;
  bool paused_ = false;
  float time_ = 0.0f;
  float stagger_;
  std::vector<BriefingInterpolation*> members_;  // owned
};

// The groups of one screen or panel, by id (ascending).
class BriefingIPOGroupManager {
 public:
  BriefingIPOGroupManager() = default;
  // Deletes the groups it owns.
  virtual ~BriefingIPOGroupManager();
  BriefingIPOGroupManager(const BriefingIPOGroupManager&) = delete;
  BriefingIPOGroupManager& operator=(const BriefingIPOGroupManager&) = delete;

  // An owned group, clock 0, not paused. False, with
  // "**** error:既存のIPOIDが指定されました。(id = %d)[file, line]", for an
  // id in use.
  bool CreateGroup(int32_t id, float stagger);
  // Registers a group made by the caller (owned or not). False, with
  // "**** error:既存のIPOIDが指定されました。[file, line]", for an id in use.
  bool AddGroup(BriefingIPOGroup* group, bool owned);
  // Appends a member to the group. False, with
  // "**** error:IPOIDが見つかりません。[file, line]", for a missing group.
  bool AddInterpolation(int32_t id, int32_t curveKind, float offset, float duration, bool loop);
  // Start of the group (of every group for a negative id); a missing
  // group is ignored.
  void StartIPO(int32_t id, float time, bool reverse);
  // Update of every group in ascending id order.
  void Update(float dt);
  // The group's CalcIPO; `from` for a missing group.
  float CalcIPO(int32_t id, int index, float from, float to) const;
  // Whether the group has ended (false when missing); for a negative id
  // whether every group has (false without groups).
  bool IsEnd(int32_t id) const;
  // The group's Finish; a missing group is ignored.
  void FinishIPO(int32_t id, int index);
  // The group's ResetInterpolation; a missing group gives
  // "**** error:IPOIDが見つかりません。[file, line]".
  void ResetInterpolation(int32_t id, int index, int32_t curveKind, float offset, float duration,
                          bool loop);
  BriefingIPOGroup* FindGroup(int32_t id) const;
  // The group's GetElapsedTime; 0 for a negative id or a missing group.
  float GetElapsedTime(int32_t id, int index) const;

 private:
  std::map<int32_t, BriefingIPOGroup*> groups_;
};

}  // namespace BriefingTask
