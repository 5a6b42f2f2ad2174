#include "native/log.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace native {
namespace {

// Messages longer than this are formatted into a heap buffer instead.
constexpr size_t kStackMessageBytes = 1024;

std::mutex& SinkMutex() {
  static std::mutex* mutex = new std::mutex;  // outlives every static destructor
  return *mutex;
}

LogSink& CurrentSink() {
  static LogSink* sink = new LogSink;
  return *sink;
}

void WriteToStdout(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void LogV(const char* format, va_list args) {
  char stack[kStackMessageBytes];
  std::string heap;
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(stack, sizeof stack, format, args);
  std::string_view message;
  if (length < 0) {
    va_end(copy);
    return;  // an encoding error in the arguments: nothing sensible to print
  }
  if (static_cast<size_t>(length) < sizeof stack) {
    message = std::string_view(stack, static_cast<size_t>(length));
  } else {
    heap.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(heap.data(), heap.size(), format, copy);
    heap.resize(static_cast<size_t>(length));
    message = heap;
  }
  va_end(copy);
  std::lock_guard<std::mutex> lock(SinkMutex());
  const LogSink& sink = CurrentSink();
  if (sink) {
    sink(message);
  } else {
    WriteToStdout(message);
  }
}

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return std::exchange(CurrentSink(), std::move(sink));
}

}  // namespace native
