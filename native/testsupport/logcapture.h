#pragma once
// Records every message logged while it lives, for tests that check what
// the program reported. Restores the previous sink when destroyed.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "native/log.h"

namespace native::testing {

class LogCapture {
 public:
  LogCapture() : state_(std::make_shared<State>()) {
    // The sink shares the record rather than pointing into this object, and
    // the record lives on the heap: its mutex ends with it, so a mutex met
    // later at the same stack address is not taken for this one.
    previous_ = SetLogSink([state = state_](std::string_view message) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->messages.emplace_back(message);
    });
  }
  ~LogCapture() { SetLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every message so far, in order.
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->messages;
  }
  // All messages joined, as standard output would have shown them.
  std::string Text() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::string text;
    for (const std::string& m : state_->messages) text += m;
    return text;
  }
  bool Contains(std::string_view part) const { return Text().find(part) != std::string::npos; }
  void Clear() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->messages.clear();
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<std::string> messages;
  };
  std::shared_ptr<State> state_;
  LogSink previous_;
};

}  // namespace native::testing
