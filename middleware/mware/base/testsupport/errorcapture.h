#pragma once
// Collects the middleware's error reports during a test: installs an error
// callback for its lifetime (and removes it afterwards) and keeps every
// report formatted with mwErr_GetMessage.
#include <string>
#include <vector>

namespace mwtest {

class ErrorCapture {
 public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  // Every message reported since construction or the last Clear.
  std::vector<std::string> Messages() const;
  void Clear();
  // Number of messages that begin with id (e.g. "E06100311").
  int Count(const std::string& id) const;
  // True when some message begins with id.
  bool Has(const std::string& id) const { return Count(id) > 0; }
  // All messages on one line each, for failure output.
  std::string Dump() const;
};

}  // namespace mwtest
