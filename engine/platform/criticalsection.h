#pragma once
// The engine's lock: a recursive mutual-exclusion section. The thread that
// holds it may enter it again; it is free once every Enter has been matched
// by a Leave. Guards the main-thread job queue, the memory manager, the
// render core's lists and pools, the scene graph, the effect system and the
// telemetry sender.

#include <mutex>

namespace dav {

class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  // Waits until the section is free (or already held by this thread) and
  // takes it. Always true.
  bool Enter();
  // Gives up one level of ownership. Only the holding thread may call it.
  // Always true.
  bool Leave();
  // Takes the section when that is possible without waiting.
  bool TryEnter();

  // Lockable interface, so std::lock_guard, std::unique_lock and
  // std::condition_variable_any work on a CriticalSection.
  void lock() { Enter(); }
  void unlock() { Leave(); }
  bool try_lock() { return TryEnter(); }

 private:
  std::recursive_mutex mutex_;
};

// Holds a CriticalSection for the lifetime of the object.
class ScopedCriticalSection {
 public:
  explicit ScopedCriticalSection(CriticalSection& section) : section_(section) { section_.Enter(); }
  ~ScopedCriticalSection() { section_.Leave(); }
  ScopedCriticalSection(const ScopedCriticalSection&) = delete;
  ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

 private:
  CriticalSection& section_;
};

}  // namespace dav
