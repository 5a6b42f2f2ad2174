#include "common/source/system/event/eventhandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace System {
namespace {

struct Call {
  std::string who;
  void* sender;
  uint8_t flag;
  bool operator==(const Call&) const = default;
};

std::shared_ptr<EventHandler> Shared(std::vector<Call>& log, std::string who) {
  return std::shared_ptr<EventHandler>(
      CreateLambdaHandler([&log, who](void* sender, EventArgs args) {
        log.push_back({who, sender, args.inputSourceFlag});
      }));
}

EventHandler* Raw(std::vector<Call>& log, std::string who) {
  return CreateLambdaHandler([&log, who](void* sender, EventArgs args) {
    log.push_back({who, sender, args.inputSourceFlag});
  });
}

// A handler that records its destruction.
class Tracked : public EventHandler {
 public:
  explicit Tracked(int& destroyed) : destroyed_(destroyed) {}
  ~Tracked() override { ++destroyed_; }
  void Invoke(void*, EventArgs) override { ++calls; }
  int calls = 0;

 private:
  int& destroyed_;
};

TEST(EventHandlerListTest, CallsRawHandlersThenSharedHandlersInOrder) {
  std::vector<Call> log;
  EventHandlerList list;
  list.Add(Shared(log, "shared 1"));
  list.Add(Raw(log, "raw 1"));
  list.Add(Shared(log, "shared 2"));
  list.Add(Raw(log, "raw 2"));
  list.Add(static_cast<EventHandler*>(nullptr));
  list.Add(std::shared_ptr<EventHandler>());
  EXPECT_EQ(list.RawCount(), 2u);
  EXPECT_EQ(list.SharedCount(), 2u);

  int sender = 0;
  list.Invoke(&sender, EventArgs{1});
  const std::vector<Call> expected = {{"raw 1", &sender, 1},
                                      {"raw 2", &sender, 1},
                                      {"shared 1", &sender, 1},
                                      {"shared 2", &sender, 1}};
  EXPECT_EQ(log, expected);
}

TEST(EventHandlerListTest, ClearDeletesRawHandlersButOnlyReleasesSharedOnes) {
  int destroyed = 0;
  auto shared = std::make_shared<Tracked>(destroyed);
  {
    EventHandlerList list;
    list.Add(new Tracked(destroyed));
    list.Add(shared);
    list.Add(new Tracked(destroyed));
    EXPECT_EQ(shared.use_count(), 2);
    list.Clear();
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(list.RawCount() + list.SharedCount(), 0u);
    list.Invoke(nullptr, EventArgs{});
    EXPECT_EQ(shared->calls, 0);

    list.Add(new Tracked(destroyed));  // deleted by the list's destructor
  }
  EXPECT_EQ(destroyed, 3);
  shared->Invoke(nullptr, EventArgs{});  // still alive through the other reference
  EXPECT_EQ(shared->calls, 1);
}

TEST(EventHandlerListTest, RemovesSingleHandlers) {
  int destroyed = 0;
  auto* raw = new Tracked(destroyed);
  auto keep = new Tracked(destroyed);
  auto shared = std::make_shared<Tracked>(destroyed);
  EventHandlerList list;
  list.Add(raw);
  list.Add(keep);
  list.Add(shared);

  EXPECT_TRUE(list.Remove(raw));
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(list.Remove(raw));  // no longer held
  EXPECT_TRUE(list.Remove(std::shared_ptr<EventHandler>(shared)));
  EXPECT_EQ(shared.use_count(), 1);
  EXPECT_FALSE(list.Remove(std::shared_ptr<EventHandler>(shared)));
  EXPECT_FALSE(list.Remove(static_cast<EventHandler*>(nullptr)));

  list.Invoke(nullptr, EventArgs{});
  EXPECT_EQ(keep->calls, 1);
  EXPECT_EQ(shared->calls, 0);
}

TEST(EventHandlerListTest, HandlersAddedDuringInvokeWaitForTheNextCall) {
  std::vector<Call> log;
  EventHandlerList list;
  list.Add(CreateLambdaHandler([&](void*, EventArgs) {
    log.push_back({"adder", nullptr, 0});
    for (int i = 0; i < 64; ++i) list.Add(Raw(log, "late"));  // forces the arrays to grow
  }));
  list.Invoke(nullptr, EventArgs{});
  EXPECT_EQ(log.size(), 1u);
  log.clear();
  list.Invoke(nullptr, EventArgs{});
  EXPECT_EQ(log.size(), 65u);
}

TEST(EventHandlerTest, EmptyCallableThrowsBadFunctionCall) {
  EventHandlerList list;
  list.Add(CreateLambdaHandler(nullptr));
  EXPECT_THROW(list.Invoke(nullptr, EventArgs{}), std::bad_function_call);
}

class Dialog {
 public:
  void OnClosed(void* sender, EventArgs args) {
    sender_ = sender;
    self_ = this;
    flag_ = args.inputSourceFlag;
  }
  void* sender_ = nullptr;
  Dialog* self_ = nullptr;
  uint8_t flag_ = 0;
};

TEST(EventHandlerTest, MemberHandlerCallsTheTargetWithTheGivenSender) {
  Dialog target;
  Dialog other;
  int sender = 0;
  EventHandlerList list;
  list.Add(CreateMemberHandler(&target, &Dialog::OnClosed));
  list.Invoke(&sender, EventArgs{7});
  EXPECT_EQ(target.sender_, &sender);
  EXPECT_EQ(target.self_, &target);
  EXPECT_EQ(target.flag_, 7);
  EXPECT_EQ(other.self_, nullptr);
}

}  // namespace
}  // namespace System
