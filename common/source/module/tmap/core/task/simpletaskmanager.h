#pragma once
// A map task that runs a private group of child tasks on a schedule:
// child k starts k x interval seconds after the group was last scheduled,
// or, with a negative interval, only once the child before it has been
// removed (strictly one after another). Phase changes, stage starts, unit
// removal, simple battles and skill execution are built on it.
//
// The manager owns its children: it initialises, updates, resumes, draws,
// reaps (listener's OnTaskRemoved, Terminate, deletion) and terminates
// them itself, with its own argument, so they get the frame's input only
// when the manager does. Adding a child reschedules the whole group: the
// clock restarts at 0 and child k runs again only once the clock reaches
// its start time. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"

namespace TMap {

class SimpleTaskManager : public Task {
 public:
  // Flag bits of the manager's own.
  static constexpr uint8_t kFlagEndWhenEmpty = 1u << 0;

  // Applies a new interval to its manager when the child it watches is
  // removed, rescheduling the remaining children from that moment.
  class IntervalChanger : public Task::EventListener {
   public:
    IntervalChanger(SimpleTaskManager* manager, float interval)
        : manager_(manager), interval_(interval) {}
    bool OnTaskEnd(Task* task) override;
    void OnTaskRemoved(Task* task) override;

   private:
    SimpleTaskManager* manager_;
    float interval_;
  };

  SimpleTaskManager(uint16_t typeId, bool inputEnabled, float interval);
  // Deletes children still held (Terminate has normally taken them).
  ~SimpleTaskManager() override;

  // Takes the task; it joins the schedule on the next update. Null is
  // ignored.
  void Add(Task* task);
  // Stores the interval and reschedules the group from now.
  void SetInterval(float seconds);
  float GetInterval() const { return interval_; }
  // When the last child (the last scheduled one, or the last pending one
  // when none is scheduled) is removed, the interval becomes `seconds`.
  // False when there is no child or it already has a listener.
  bool ChangeIntervalAfterLast(float seconds);
  // Gives the last child (chosen as above) a listener; false when there is
  // no child or it already has one.
  bool SetLastChildListener(Task::EventListener* listener);
  // Bit kFlagEndWhenEmpty: the manager ends itself once it holds no child.
  void SetManagerFlags(uint8_t flags) { managerFlags_ = flags; }
  uint8_t GetManagerFlags() const { return managerFlags_; }

  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override;
  // Draws every running scheduled child in schedule order.
  void Draw(const TaskParam& param) override;
  // The base first, then every scheduled and every pending child is
  // terminated and deleted.
  void Terminate(const TaskParam& param) override;

  size_t GetScheduledCount() const { return schedule_.size(); }
  size_t GetPendingCount() const { return pending_.size(); }
  // The scheduled child at `index` and its start time; null out of range.
  Task* GetScheduled(size_t index) const;
  // The child added at `index` and not yet scheduled; null out of range.
  Task* GetPending(size_t index) const;
  float GetStartTime(size_t index) const;
  float GetClock() const { return clock_; }

 private:
  struct Entry {
    Task* task;
    float start;
  };

  // Start times k x max(interval, 0) in schedule order; the clock restarts.
  void Reschedule();
  Task* LastChild() const;

  std::vector<Entry> schedule_;
  std::vector<Entry> pending_;
  float interval_;
  float clock_ = 0.0f;
  std::vector<std::unique_ptr<IntervalChanger>> changers_;
  uint8_t managerFlags_ = 0;
  Input::ButtonState clearedButtons_{};
};

}  // namespace TMap
