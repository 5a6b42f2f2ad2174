#pragma once
// Event callbacks of the component and dialog frameworks.
//
// A listener is a System::EventHandler taking the sender and EventArgs. It
// is made from a callable (CreateLambdaHandler, the list then owns the raw
// pointer) or from an object and one of its member functions
// (CreateMemberHandler, held through a shared pointer). An
// EventHandlerList calls its raw handlers in the order they were added,
// then its shared handlers in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace System {

// Passed by value; one byte.
struct EventArgs {
  // The input-source flag, filled by senders from the input module's event
  // source flag.
  uint8_t inputSourceFlag = 0;
};
static_assert(sizeof(EventArgs) == 1);

template <class Result, class... Args>
class EventHandlerBase {
 public:
  virtual ~EventHandlerBase() = default;
  virtual Result Invoke(Args... args) = 0;
};

// The type every event list stores.
class EventHandler : public EventHandlerBase<void, void*, EventArgs> {};

template <class... Args>
struct pack {};

template <class Handler, class Pack>
class EventHandlerLambdaBase;

// Holds one callable taking the handler's arguments.
template <class Handler, class... Args>
class EventHandlerLambdaBase<Handler, pack<Args...>> : public Handler {
 public:
  using Function = std::function<void(Args...)>;
  explicit EventHandlerLambdaBase(Function function) : function_(std::move(function)) {}
  // An empty callable throws std::bad_function_call.
  void Invoke(Args... args) override { function_(args...); }

 private:
  Function function_;
};

namespace Detail {

class EventHandlerLabmdaImpl : public EventHandlerLambdaBase<EventHandler, pack<void*, EventArgs>> {
 public:
  using EventHandlerLambdaBase::EventHandlerLambdaBase;
};

}  // namespace Detail

// A target object and one of its member functions.
template <class T>
struct Delegate {
  using Method = void (T::*)(void* sender, EventArgs args);
  Delegate(T* target, Method method) : target(target), method(method) {}
  T* target;
  Method method;
};

template <class T>
class EventHandlerImplBase : public EventHandler, public Delegate<T> {
 public:
  using Delegate<T>::Delegate;
};

namespace Detail {

template <class T>
class EventHandlerImpl : public EventHandlerImplBase<T> {
 public:
  using EventHandlerImplBase<T>::EventHandlerImplBase;
  // Calls the member function on the target with the given sender.
  void Invoke(void* sender, EventArgs args) override {
    (this->target->*this->method)(sender, args);
  }
};

}  // namespace Detail

// A new handler holding function; the caller hands it to an event's raw
// list (EventHandlerList::Add), which then owns it.
inline EventHandler* CreateLambdaHandler(std::function<void(void*, EventArgs)> function) {
  return new Detail::EventHandlerLabmdaImpl(std::move(function));
}

// A shared handler calling target->method(sender, args). The target must
// outlive every call.
template <class T>
std::shared_ptr<EventHandler> CreateMemberHandler(T* target, typename Delegate<T>::Method method) {
  return std::make_shared<Detail::EventHandlerImpl<T>>(target, method);
}

class EventHandlerList {
 public:
  EventHandlerList() = default;
  ~EventHandlerList() { Clear(); }
  EventHandlerList(const EventHandlerList&) = delete;
  EventHandlerList& operator=(const EventHandlerList&) = delete;

  // Takes ownership of a raw handler; null is ignored.
  void Add(EventHandler* handler);
  // Holds one reference to a shared handler; null is ignored.
  void Add(std::shared_ptr<EventHandler> handler);
  // Deletes an owned raw handler. False when the list does not hold it.
  bool Remove(EventHandler* handler);
  // Drops the list's reference to a shared handler. False when the list
  // does not hold it.
  bool Remove(const std::shared_ptr<EventHandler>& handler);

  // Calls every raw handler in the order added, then every shared handler
  // in order, each shared one kept alive for its own call. Handlers added
  // during the call are not called by it; a handler must not remove
  // handlers from the list that is calling it.
  void Invoke(void* sender, EventArgs args);

  // Deletes every raw handler, then releases every shared handler.
  void Clear();

  size_t RawCount() const { return raw_.size(); }
  size_t SharedCount() const { return shared_.size(); }

 private:
  std::vector<EventHandler*> raw_;
  std::vector<std::shared_ptr<EventHandler>> shared_;
};

}  // namespace System
