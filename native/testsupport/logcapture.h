#pragma once
// Records every message logged while it lives, for tests that check what
// the program reported. Restores the previous sink when destroyed.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "native/log.h"

namespace native::testing {

class LogCapture {
 public:
  LogCapture() {
    previous_ = SetLogSink([this](std::string_view message) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.emplace_back(message);
    });
  }
  ~LogCapture() { SetLogSink(std::move(previous_)); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every message so far, in order.
  std::vector<std::string> Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  // All messages joined, as standard output would have shown them.
  std::string Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string text;
    for (const std::string& m : messages_) text += m;
    return text;
  }
  bool Contains(std::string_view part) const { return Text().find(part) != std::string::npos; }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  LogSink previous_;
};

}  // namespace native::testing
