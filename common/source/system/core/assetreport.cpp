#include "common/source/system/core/assetreport.h"

#include <mutex>
#include <set>
#include <utility>

namespace AssetReport {
namespace {

struct State {
  std::mutex mutex;
  Observer observer;
  std::set<std::pair<Kind, std::string>> seen;
};

State& GetState() {
  static State* state = new State;  // reports may come while the program ends
  return *state;
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kTextId:
      return "text id";
    case Kind::kLayoutNode:
      return "layout node";
    case Kind::kTexture:
      return "texture";
    case Kind::kFile:
      return "file";
  }
  return "?";
}

void SetObserver(Observer observer) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.observer = std::move(observer);
}

bool Missing(Kind kind, const std::string& name, const std::string& where) {
  State& s = GetState();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.observer) s.observer(kind, name, where);
  return s.seen.emplace(kind, name).second;
}

}  // namespace AssetReport
