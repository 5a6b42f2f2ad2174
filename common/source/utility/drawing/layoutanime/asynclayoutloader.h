#pragma once
// Loads one package of a layout manager on a worker thread, so that a
// screen can load a large package without stalling its frames.
//
// The screen adds the package to its own manager, stops updating that
// manager, and creates the loader with the manager and the package name.
// The worker holds a GL context of the render device (the renderer's
// context lock: a shared worker context) and steps the manager's packages
// and texture registry every millisecond until the package is ready,
// failed or gone; it never writes the program's pointer record. The screen
// asks IsFinished each frame and, once it answers true, destroys the
// loader and updates its manager again.

#include <atomic>
#include <future>
#include <string>

namespace LayoutAnime {

class LayAniManager;

class AsyncLayoutLoader {
 public:
  AsyncLayoutLoader(LayAniManager* manager, const char* packageName);
  // Stops the worker early when it still runs, and waits for it.
  ~AsyncLayoutLoader();
  AsyncLayoutLoader(const AsyncLayoutLoader&) = delete;
  AsyncLayoutLoader& operator=(const AsyncLayoutLoader&) = delete;

  // True once the worker has stopped; never blocks.
  bool IsFinished() const;

 private:
  void Run();

  LayAniManager* manager_;
  std::string name_;
  std::atomic<bool> stop_{false};
  std::future<void> task_;
};

}  // namespace LayoutAnime
