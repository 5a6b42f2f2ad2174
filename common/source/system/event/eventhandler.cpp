#include "common/source/system/event/eventhandler.h"

#include <algorithm>

namespace System {

void EventHandlerList::Add(EventHandler* handler) {
  if (handler != nullptr) raw_.push_back(handler);
}

void EventHandlerList::Add(std::shared_ptr<EventHandler> handler) {
  if (handler != nullptr) shared_.push_back(std::move(handler));
}

bool EventHandlerList::Remove(EventHandler* handler) {
  const auto it = std::find(raw_.begin(), raw_.end(), handler);
  if (handler == nullptr || it == raw_.end()) return false;
  raw_.erase(it);
  delete handler;
  return true;
}

bool EventHandlerList::Remove(const std::shared_ptr<EventHandler>& handler) {
  const auto it = std::find(shared_.begin(), shared_.end(), handler);
  if (handler == nullptr || it == shared_.end()) return false;
  shared_.erase(it);
  return true;
}

void EventHandlerList::Invoke(void* sender, EventArgs args) {
  // Indexes, not iterators: a handler that adds to this list may grow the
  // arrays, and only the entries present at the start are called.
  const size_t rawCount = raw_.size();
  const size_t sharedCount = shared_.size();
  for (size_t i = 0; i < rawCount; ++i) raw_[i]->Invoke(sender, args);
  for (size_t i = 0; i < sharedCount; ++i) {
    const std::shared_ptr<EventHandler> keep = shared_[i];
    keep->Invoke(sender, args);
  }
}

void EventHandlerList::Clear() {
  std::vector<EventHandler*> raw;
  raw.swap(raw_);
  for (EventHandler* handler : raw) delete handler;
  std::vector<std::shared_ptr<EventHandler>> shared;
  shared.swap(shared_);
}

}  // namespace System
