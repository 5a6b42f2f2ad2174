#include "common/source/system/task/basetaskhandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/source/system/task/taskmanager.h"

namespace {

using Log = std::vector<std::string>;

// A task that writes every call it receives into a shared log as
// "<label>:<call>", with hooks to act inside Start, Update, Draw and OnEvent.
class RecTask : public BaseTaskHandler {
 public:
  using Hook = std::function<void(RecTask&)>;
  RecTask(Log& log, std::string label) : log_(log), label_(std::move(label)) {}
  ~RecTask() override { Note("~"); }

  void Start() override {
    Note("Start");
    if (onStart) onStart(*this);
  }
  void Update(const TaskUpdateParam& param) override {
    Note("Update");
    if (onUpdate) onUpdate(*this);
    if (hostsChildren) UpdateChildren(param);
  }
  void Draw() override {
    Note("Draw");
    if (onDraw) onDraw(*this);
    if (hostsChildren) DrawChildren();
  }
  void End() override {
    Note("End");
    KillAllChildren();
  }
  void OnEvent(int code) override {
    Note("Event" + std::to_string(code));
    if (onEvent) onEvent(*this);
  }

  void Note(const std::string& what) { log_.push_back(label_ + ":" + what); }
  const std::string& label() const { return label_; }

  Hook onStart, onUpdate, onDraw, onEvent;
  bool hostsChildren = false;

 private:
  Log& log_;
  std::string label_;
};

class TaskTree : public testing::Test {
 public:
  void TearDown() override { root_.KillAllChildren(); }

  RecTask* Make(const std::string& label) { return new RecTask(log_, label); }

  // Adds a task named after its label under `owner`; the hook, if any, is
  // installed before the task starts.
  RecTask* Add(BaseTaskHandler& owner, const std::string& label, int priority,
               std::function<void(RecTask&)> setup = {}) {
    RecTask* task = Make(label);
    if (setup) setup(*task);
    EXPECT_TRUE(owner.AddChild(TaskCreateInfo(task, label.c_str()), priority)) << label;
    return task;
  }

  // Names of the children of `owner` in sibling order, checking that the
  // backward links agree.
  static std::vector<std::string> Children(const BaseTaskHandler& owner) {
    std::vector<std::string> names;
    const BaseTaskHandler* prev = nullptr;
    for (const BaseTaskHandler* t = owner.GetFirstChild(); t; t = t->GetNextSibling()) {
      EXPECT_EQ(t->GetPrevSibling(), prev) << t->GetName();
      EXPECT_EQ(t->GetOwner(), &owner) << t->GetName();
      EXPECT_TRUE(t->IsLinked()) << t->GetName();
      names.push_back(t->GetName());
      prev = t;
    }
    return names;
  }

  void Frame(float dt = 0.5f) {
    TaskUpdateParam param;
    param.deltaTime = dt;
    root_.UpdateChildren(param);
    root_.DrawChildren();
  }

  Log TakeLog() {
    Log out;
    out.swap(log_);
    return out;
  }

  Log log_;
  RecTask root_{log_, "root"};
};

TEST_F(TaskTree, ChildrenAreOrderedByPriorityWithNewTasksAfterEqualOnes) {
  struct Case {
    int priority;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {5, {"a1", "b5", "c5", "new"}}, {0, {"new", "a1", "b5", "c5"}},
      {1, {"a1", "new", "b5", "c5"}}, {3, {"a1", "new", "b5", "c5"}},
      {9, {"a1", "b5", "c5", "new"}}, {-4, {"new", "a1", "b5", "c5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    root_.KillAllChildren();
    Add(root_, "a1", 1);
    Add(root_, "b5", 5);
    Add(root_, "c5", 5);
    RecTask* added = Add(root_, "new", c.priority);
    EXPECT_EQ(Children(root_), c.expected);
    EXPECT_EQ(added->GetPriority(), c.priority);

    TakeLog();
    TaskUpdateParam param;
    root_.UpdateChildren(param);
    Log updates;
    for (const std::string& name : c.expected) updates.push_back(name + ":Update");
    EXPECT_EQ(TakeLog(), updates);
  }
}

TEST_F(TaskTree, StartTaskPreparesTheTaskAndEndStateTwoRefusesIt) {
  // A normal start: fields set from the record, new flag only.
  RecTask* task = Make("t");
  BaseTaskHandler* seenOwner = task;
  int seenPriority = -1;
  task->onStart = [&](RecTask& self) {
    seenOwner = self.GetOwner();
    seenPriority = self.GetPriority();
  };
  ASSERT_TRUE(root_.AddChild(TaskCreateInfo(task, "t", 1234), 7));
  EXPECT_EQ(seenOwner, nullptr);
  EXPECT_EQ(seenPriority, 0);
  EXPECT_EQ(task->GetFlags(), BaseTaskHandler::kFlagLinked | BaseTaskHandler::kFlagNew);
  EXPECT_EQ(task->GetUserParam(), 1234);
  EXPECT_EQ(task->GetPriority(), 7);
  EXPECT_STREQ(task->GetName(), "t");

  // Adding a linked task again is refused and leaves it alone.
  EXPECT_FALSE(root_.AddChild(TaskCreateInfo(task, "again"), 0));
  EXPECT_STREQ(task->GetName(), "t");
  EXPECT_FALSE(root_.AddChild(TaskCreateInfo(nullptr, "none"), 0));

  // End state 2 in Start: deleted at once, End never called, not linked.
  TakeLog();
  RecTask* refusing = Make("r");
  refusing->onStart = [](RecTask& self) { self.SetEndState(BaseTaskHandler::kEndRefused); };
  EXPECT_FALSE(root_.AddChild(TaskCreateInfo(refusing, "r"), 0));
  EXPECT_EQ(TakeLog(), (Log{"r:Start", "r:~"}));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"t"}));

  // The same refusal through ReplaceChild leaves the old task in place.
  RecTask* refusing2 = Make("r2");
  refusing2->onStart = [](RecTask& self) { self.SetEndState(BaseTaskHandler::kEndRefused); };
  EXPECT_FALSE(root_.ReplaceChild(task, TaskCreateInfo(refusing2, "r2")));
  EXPECT_EQ(TakeLog(), (Log{"r2:Start", "r2:~"}));
  EXPECT_EQ(task->GetReplacedBy(), nullptr);
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"t"}));

  // End state 1 in Start: linked, then reaped before it is ever updated.
  Add(root_, "e", 9, [](RecTask& t) { t.onStart = [](RecTask& self) { self.RequestEnd(); }; });
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"t", "e"}));
  TakeLog();
  Frame();
  EXPECT_EQ(TakeLog(), (Log{"e:End", "e:~", "t:Update", "t:Draw"}));
}

TEST_F(TaskTree, NamesKeepAtMost31Characters) {
  const std::string longName = "GroupDispatch::GroupDispatchTask";  // 32 characters
  TaskCreateInfo info(Make("g"), longName.c_str());
  EXPECT_EQ(std::strlen(info.name), 31u);
  EXPECT_EQ(std::string(info.name), longName.substr(0, 31));
  ASSERT_TRUE(root_.AddChild(info, 0));
  BaseTaskHandler* task = root_.GetFirstChild();
  EXPECT_EQ(std::string(task->GetName()), longName.substr(0, 31));
  EXPECT_EQ(root_.FindChild(longName.c_str()), task);
  EXPECT_EQ(root_.FindChild(longName.substr(0, 31).c_str()), task);
  EXPECT_EQ(root_.FindChild(longName.substr(0, 30).c_str()), nullptr);
}

TEST_F(TaskTree, EndRequestedInUpdateStillDrawsAndIsReapedAtTheNextUpdate) {
  RecTask* a =
      Add(root_, "a", 1, [](RecTask& t) { t.onUpdate = [](RecTask& self) { self.RequestEnd(); }; });
  Add(root_, "b", 2);
  TakeLog();
  Frame();
  EXPECT_EQ(TakeLog(), (Log{"a:Update", "b:Update", "a:Draw", "b:Draw"}));
  EXPECT_EQ(a->GetEndState(), BaseTaskHandler::kEndRequested);

  root_.SendEventToChildren(3);
  EXPECT_EQ(TakeLog(), (Log{"a:Event3", "b:Event3"}));

  Frame();
  EXPECT_EQ(TakeLog(), (Log{"a:End", "a:~", "b:Update", "b:Draw"}));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"b"}));
}

TEST_F(TaskTree, NewFlagElapsedTimeAndPausing) {
  RecTask* a = Add(root_, "a", 0);
  RecTask* b = Add(root_, "b", 0);
  b->SetPaused(true);
  TakeLog();
  Frame(0.25f);
  EXPECT_FALSE(a->IsNew());
  EXPECT_FLOAT_EQ(a->GetElapsed(), 0.25f);
  // A paused child gets no update, draw, event or time, and keeps its new
  // flag since it has not had its first update.
  root_.SendEventToChildren(1);
  EXPECT_EQ(TakeLog(), (Log{"a:Update", "a:Draw", "a:Event1"}));
  EXPECT_TRUE(b->IsNew());
  EXPECT_FLOAT_EQ(b->GetElapsed(), 0.0f);

  b->SetPaused(false);
  Frame(0.25f);
  EXPECT_FALSE(b->IsNew());
  EXPECT_FLOAT_EQ(a->GetElapsed(), 0.5f);
  EXPECT_FLOAT_EQ(b->GetElapsed(), 0.25f);
  TakeLog();

  // Still reaped while paused.
  b->SetPaused(true);
  b->RequestEnd();
  Frame();
  EXPECT_EQ(TakeLog(), (Log{"b:End", "b:~", "a:Update", "a:Draw"}));
}

TEST_F(TaskTree, ReplacementDuringOwnUpdateRunsInTheSameFrameAndTheOldTaskReturns) {
  Add(root_, "first", 1);
  RecTask* old = Add(root_, "old", 5, [this](RecTask& t) {
    t.onUpdate = [this](RecTask& self) {
      if (self.GetElapsed() > 0.6f) return;  // first update only
      RecTask* repl = Make("new");
      repl->onUpdate = [](RecTask& r) {
        if (r.GetElapsed() > 0.6f) r.RequestEnd();  // ends in its second update
      };
      EXPECT_TRUE(self.ReplaceSelf(TaskCreateInfo(repl, "new")));
    };
  });
  Add(root_, "last", 9);
  TakeLog();

  Frame();  // old replaced in its update; new runs in the same frame, in its place
  EXPECT_EQ(TakeLog(), (Log{"first:Update", "old:Update", "new:Start", "new:Update", "last:Update",
                            "first:Draw", "new:Draw", "last:Draw"}));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"first", "new", "last"}));
  BaseTaskHandler* repl = root_.FindChild("new");
  ASSERT_NE(repl, nullptr);
  EXPECT_EQ(repl->GetPriority(), 5);
  EXPECT_EQ(repl->GetReplaced(), old);
  EXPECT_EQ(old->GetReplacedBy(), repl);
  EXPECT_EQ(root_.FindChild("old"), nullptr) << "a parked task is not a listed child";
  EXPECT_TRUE(old->IsLinked());

  Frame();  // new ends
  EXPECT_EQ(TakeLog(), (Log{"first:Update", "new:Update", "last:Update", "first:Draw", "new:Draw",
                            "last:Draw"}));
  Frame();  // new reaped; old is back in its place with its priority
  EXPECT_EQ(TakeLog(), (Log{"new:End", "new:~", "first:Update", "old:Update", "last:Update",
                            "first:Draw", "old:Draw", "last:Draw"}));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"first", "old", "last"}));
  EXPECT_EQ(old->GetPriority(), 5);
  EXPECT_EQ(old->GetReplacedBy(), nullptr);
  EXPECT_FLOAT_EQ(old->GetElapsed(), 1.0f);  // its first update and this one
}

TEST_F(TaskTree, AParkedTaskThatReturnsIsNotReapedInTheSamePass) {
  RecTask* old = Add(root_, "old", 0);
  RecTask* repl = Make("new");
  ASSERT_TRUE(root_.ReplaceChild(old, TaskCreateInfo(repl, "new")));
  old->RequestEnd();
  repl->RequestEnd();
  TakeLog();
  root_.ReapEndedChildren();
  EXPECT_EQ(TakeLog(), (Log{"new:End", "new:~"}));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"old"}));
  root_.ReapEndedChildren();
  EXPECT_EQ(TakeLog(), (Log{"old:End", "old:~"}));
  EXPECT_FALSE(root_.HasChildren());
}

TEST_F(TaskTree, ReplaceChildRefusesWhatIsNotAnActiveChild) {
  RecTask other{log_, "other"};
  RecTask* foreign = Add(other, "foreign", 0);
  RecTask* a = Add(root_, "a", 0);
  RecTask* n = Make("n");
  ASSERT_TRUE(root_.ReplaceChild(a, TaskCreateInfo(n, "n")));
  TakeLog();

  for (BaseTaskHandler* bad :
       {static_cast<BaseTaskHandler*>(nullptr), static_cast<BaseTaskHandler*>(foreign),
        static_cast<BaseTaskHandler*>(a)}) {  // a is parked
    RecTask* spare = Make("spare");
    EXPECT_FALSE(root_.ReplaceChild(bad, TaskCreateInfo(spare, "spare")));
    EXPECT_FALSE(spare->IsLinked());
    delete spare;
  }
  RecTask* spare = Make("spare");
  EXPECT_FALSE(root_.ReplaceSelf(TaskCreateInfo(spare, "spare"))) << "root has no owner";
  delete spare;
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"n"}));
  EXPECT_FALSE(root_.RemoveChild(foreign));
  other.KillAllChildren();
}

TEST_F(TaskTree, FindChildLooksAtDirectChildrenAndTakesTheFirstOfEqualNames) {
  RecTask* parent = Add(root_, "parent", 0);
  Add(*parent, "grandchild", 0);
  RecTask* first = Add(root_, "twin", 1);
  RecTask* second = Add(root_, "twin", 2);
  EXPECT_EQ(root_.FindChild("twin"), first);
  EXPECT_EQ(root_.FindChild("Twin"), nullptr);
  EXPECT_EQ(root_.FindChild("grandchild"), nullptr);
  EXPECT_EQ(root_.FindChild(nullptr), nullptr);
  EXPECT_TRUE(parent->HasChildren());

  TakeLog();
  EXPECT_TRUE(root_.RemoveChildByName("twin"));
  EXPECT_EQ(TakeLog(), (Log{"twin:End", "twin:~"}));
  EXPECT_EQ(root_.FindChild("twin"), second);
  EXPECT_FALSE(root_.RemoveChildByName("missing"));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"parent", "twin"}));
}

TEST_F(TaskTree, KillAllChildrenEndsReplacementChainsNewestFirst) {
  RecTask* oldest = Add(root_, "c0", 1);
  Add(root_, "d", 2);
  RecTask* middle = Make("c1");
  ASSERT_TRUE(root_.ReplaceChild(oldest, TaskCreateInfo(middle, "c1")));
  RecTask* newest = Make("c2");
  ASSERT_TRUE(middle->ReplaceSelf(TaskCreateInfo(newest, "c2")));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"c2", "d"}));
  EXPECT_EQ(newest->GetReplaced(), middle);
  EXPECT_EQ(middle->GetReplaced(), oldest);
  TakeLog();

  root_.KillAllChildren();
  EXPECT_EQ(TakeLog(), (Log{"c2:End", "c2:~", "c1:End", "c1:~", "c0:End", "c0:~", "d:End", "d:~"}));
  EXPECT_FALSE(root_.HasChildren());
}

TEST_F(TaskTree, RemovingAParkedTaskKeepsTheChainIntact) {
  RecTask* oldest = Add(root_, "c0", 1);
  RecTask* middle = Make("c1");
  ASSERT_TRUE(root_.ReplaceChild(oldest, TaskCreateInfo(middle, "c1")));
  RecTask* newest = Make("c2");
  ASSERT_TRUE(root_.ReplaceChild(middle, TaskCreateInfo(newest, "c2")));
  Add(root_, "d", 2);
  TakeLog();
  EXPECT_TRUE(root_.RemoveChild(middle));
  EXPECT_EQ(TakeLog(), (Log{"c1:End", "c1:~"}));
  EXPECT_EQ(newest->GetReplaced(), oldest);
  EXPECT_EQ(oldest->GetReplacedBy(), newest);
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"c2", "d"}));
  EXPECT_TRUE(root_.RemoveChild(newest));
  EXPECT_EQ(Children(root_), (std::vector<std::string>{"c0", "d"}));
  EXPECT_EQ(oldest->GetReplacedBy(), nullptr);
}

// A task removed while one of its own operations runs (directly, or by
// removing its owner) leaves the tree at once but is ended and deleted only
// after that operation returns; the walk goes on with the next task.
TEST_F(TaskTree, RemovalOfARunningTaskIsDeferredUntilItReturns) {
  struct Case {
    const char* what;
    std::function<void(TaskTree&)> build;
    Log expected;
  };
  const Case cases[] = {
      {"self-removal in Update",
       [](TaskTree& f) {
         f.Add(f.root_, "a", 0, [&f](RecTask& t) {
           t.onUpdate = [&f](RecTask& self) {
             EXPECT_TRUE(f.root_.RemoveChild(&self));
             EXPECT_FALSE(f.root_.RemoveChild(&self)) << "already removed";
             EXPECT_EQ(f.root_.FindChild("a"), nullptr);
             self.Note("still alive");
           };
         });
         f.Add(f.root_, "b", 1);
       },
       {"a:Update", "a:still alive", "a:End", "a:~", "b:Update", "b:Draw"}},
      {"self-removal plus the next sibling",
       [](TaskTree& f) {
         f.Add(f.root_, "a", 0, [&f](RecTask& t) {
           t.onUpdate = [&f](RecTask& self) {
             EXPECT_TRUE(f.root_.RemoveChild(&self));
             EXPECT_TRUE(f.root_.RemoveChildByName("b"));
           };
         });
         f.Add(f.root_, "b", 1);
         f.Add(f.root_, "c", 2);
       },
       {"a:Update", "b:End", "b:~", "a:End", "a:~", "c:Update", "c:Draw"}},
      {"child removes its owner",
       [](TaskTree& f) {
         RecTask* owner = f.Add(f.root_, "o", 0, [](RecTask& t) { t.hostsChildren = true; });
         f.Add(*owner, "k", 0, [&f](RecTask& t) {
           t.onUpdate = [&f](RecTask& self) {
             EXPECT_TRUE(f.root_.RemoveChild(self.GetOwner()));
             self.Note("still alive");
           };
         });
         f.Add(*owner, "k2", 1);
         f.Add(f.root_, "z", 1);
       },
       {"o:Update", "k:Update", "k:still alive", "k2:Update", "o:End", "k:End", "k:~", "k2:End",
        "k2:~", "o:~", "z:Update", "z:Draw"}},
      {"self-removal in Draw",
       [](TaskTree& f) {
         f.Add(f.root_, "a", 0, [&f](RecTask& t) {
           t.onDraw = [&f](RecTask& self) {
             f.root_.RemoveChild(&self);
             self.Note("still alive");
           };
         });
         f.Add(f.root_, "b", 1);
       },
       {"a:Update", "b:Update", "a:Draw", "a:still alive", "a:End", "a:~", "b:Draw"}},
      {"replaced, then removed, in its own Update",
       [](TaskTree& f) {
         f.Add(f.root_, "a", 0, [&f](RecTask& t) {
           t.onUpdate = [&f](RecTask& self) {
             EXPECT_TRUE(self.ReplaceSelf(TaskCreateInfo(f.Make("n"), "n")));
             EXPECT_TRUE(f.root_.RemoveChild(&self));
           };
         });
         f.Add(f.root_, "b", 1);
       },
       {"a:Update", "n:Start", "a:End", "a:~", "n:Update", "b:Update", "n:Draw", "b:Draw"}},
      {"owner kills all children from a child's Update",
       [](TaskTree& f) {
         f.Add(f.root_, "a", 0);
         f.Add(f.root_, "b", 1, [&f](RecTask& t) {
           t.onUpdate = [&f](RecTask& self) {
             f.root_.KillAllChildren();
             self.Note("still alive");
           };
         });
         f.Add(f.root_, "c", 2);
       },
       {"a:Update", "b:Update", "a:End", "a:~", "c:End", "c:~", "b:still alive", "b:End", "b:~"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root_.KillAllChildren();
    c.build(*this);
    TakeLog();
    Frame();
    EXPECT_EQ(TakeLog(), c.expected);
  }
}

TEST_F(TaskTree, RemovalFromOnEventIsDeferredToo) {
  Add(root_, "a", 0, [this](RecTask& t) {
    t.onEvent = [this](RecTask& self) {
      root_.RemoveChild(&self);
      self.Note("still alive");
    };
  });
  Add(root_, "b", 1);
  TakeLog();
  root_.SendEventToChildren(4);
  EXPECT_EQ(TakeLog(), (Log{"a:Event4", "a:still alive", "a:End", "a:~", "b:Event4"}));
}

TEST(TaskManager, IsTheGlobalRootAndBroadcastsToTopLevelTasksOnly) {
  Log log;
  auto* top = new RecTask(log, "top");
  top->hostsChildren = true;
  ASSERT_TRUE(TaskManager::AddTask(TaskCreateInfo(top, "RootTask"), 1));
  ASSERT_TRUE(top->AddChild(TaskCreateInfo(new RecTask(log, "inner"), "inner"), 0));
  auto* paused = new RecTask(log, "paused");
  ASSERT_TRUE(TaskManager::AddTask(TaskCreateInfo(paused, "paused"), 2));
  paused->SetPaused(true);
  EXPECT_EQ(TaskManager::Get().FindChild("RootTask"), top);
  log.clear();

  BroadcastTaskEvent(0);
  EXPECT_EQ(log, (Log{"top:Event0"}));
  log.clear();

  TaskManager& manager = TaskManager::Get();
  TaskUpdateParam param;
  manager.Update(param);
  manager.Draw();
  EXPECT_EQ(log, (Log{"top:Update", "inner:Update", "top:Draw", "inner:Draw"}));
  log.clear();

  manager.End();
  EXPECT_EQ(log, (Log{"top:End", "inner:End", "inner:~", "top:~", "paused:End", "paused:~"}));
  EXPECT_FALSE(manager.HasChildren());
}

}  // namespace
