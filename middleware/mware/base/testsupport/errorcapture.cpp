#include "middleware/mware/base/testsupport/errorcapture.h"

#include <mutex>

#include "middleware/mware/base/mw_error.h"

namespace mwtest {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_messages;

void Collect(const char* message, uintptr_t value1, uintptr_t value2, void*) {
  std::string text = mwErr_GetMessage(message, value1, value2);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.push_back(std::move(text));
}

}  // namespace

ErrorCapture::ErrorCapture() {
  Clear();
  mwErr_SetCallback(nullptr);
  mwErr_SetCallback(Collect);
}

ErrorCapture::~ErrorCapture() { mwErr_SetCallback(nullptr); }

std::vector<std::string> ErrorCapture::Messages() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_messages;
}

void ErrorCapture::Clear() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_messages.clear();
}

int ErrorCapture::Count(const std::string& id) const {
  std::lock_guard<std::mutex> lock(g_mutex);
  int n = 0;
  for (const std::string& m : g_messages) {
    if (m.compare(0, id.size(), id) == 0) ++n;
  }
  return n;
}

std::string ErrorCapture::Dump() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string out;
  for (const std::string& m : g_messages) out += m + "\n";
  return out;
}

}  // namespace mwtest
