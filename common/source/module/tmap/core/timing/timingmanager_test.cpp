#include "common/source/module/tmap/core/timing/timingmanager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

namespace TMap {
namespace {

// Hears every timing: its id, progress, value (float timings) and flags.
class TimingRecorder : public TimingListener {
 public:
  struct Call {
    int32_t id;
    float progress;
    float value;
    bool finished;
    bool isNew;
  };
  void OnTiming(TimingParameter* timing) override {
    const auto* value = dynamic_cast<TimingParameterFloat*>(timing);
    calls.push_back({timing->key.id, timing->progress, value != nullptr ? value->GetValue() : 0.0f,
                     timing->IsFinished(), timing->IsNew()});
    if (removeOnCall) manager->Remove(timing->key);
  }
  std::vector<Call> calls;
  TimingManager* manager = nullptr;
  bool removeOnCall = false;
};

std::vector<float> Progresses(const TimingRecorder& recorder) {
  std::vector<float> out;
  for (const auto& call : recorder.calls) out.push_back(call.progress);
  return out;
}

TEST(TimingManagerTest, ATimingWaitsOutItsDelayReportsOneOnceAndIsDeletedTheUpdateAfter) {
  TimingRecorder recorder;
  TimingManager manager(&recorder);
  TimingParameter* timing =
      manager.StartTiming(MakeKey(&recorder, 3), 0.5f, 1.0f, &recorder, false, false);
  ASSERT_NE(timing, nullptr);
  EXPECT_TRUE(timing->IsNew());
  EXPECT_TRUE(manager.IsActive(MakeKey(&recorder, 3)));
  manager.Update(0.25f);
  EXPECT_TRUE(recorder.calls.empty()) << "still in its delay";
  for (int frame = 0; frame < 5; ++frame) manager.Update(0.25f);
  EXPECT_EQ(Progresses(recorder), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_TRUE(recorder.calls[0].isNew) << "new until its first call";
  EXPECT_FALSE(recorder.calls[1].isNew);
  EXPECT_TRUE(recorder.calls[4].finished);
  EXPECT_FALSE(recorder.calls[3].finished);
  // Found until the next update, but no longer active; then deleted
  // without another call.
  EXPECT_EQ(manager.Find(MakeKey(&recorder, 3)), timing);
  EXPECT_FALSE(manager.IsActive(MakeKey(&recorder, 3)));
  manager.Update(0.25f);
  EXPECT_EQ(recorder.calls.size(), 5u);
  EXPECT_EQ(manager.Find(MakeKey(&recorder, 3)), nullptr);
  EXPECT_EQ(manager.GetActiveCount(), 0u);
}

TEST(TimingManagerTest, LoopsNeverFinishUntilCompletedAndPausedTimingsStandStill) {
  TimingRecorder recorder;
  TimingManager manager(&recorder);
  const TimingKey loop = MakeKey(&recorder, 0);
  ASSERT_NE(manager.StartTiming(loop, 0.0f, 1.0f, &recorder, true, false), nullptr);
  for (int frame = 0; frame < 9; ++frame) manager.Update(0.25f);
  EXPECT_FLOAT_EQ(recorder.calls.back().progress, 0.25f) << "2.25 s into a 1 s loop";
  EXPECT_FALSE(recorder.calls.back().finished);
  manager.Complete(loop);
  manager.Update(0.25f);
  EXPECT_EQ(recorder.calls.back().progress, 1.0f);
  EXPECT_TRUE(recorder.calls.back().finished);

  // A paused finished timing stays, silent, until it is removed.
  const TimingKey held = MakeKey(&recorder, 1);
  TimingParameter* timing = manager.StartTiming(held, 0.0f, 0.5f, &recorder, false, false);
  manager.Update(0.5f);
  ASSERT_TRUE(timing->IsFinished());
  timing->SetPaused(true);
  const size_t calls = recorder.calls.size();
  for (int frame = 0; frame < 3; ++frame) manager.Update(0.5f);
  EXPECT_EQ(recorder.calls.size(), calls);
  EXPECT_EQ(manager.Find(held), timing);
  EXPECT_TRUE(manager.Remove(held));
  EXPECT_FALSE(manager.Remove(held)) << "already removed";
  manager.Update(0.5f);
  EXPECT_EQ(manager.GetActiveCount(), 0u);

  // A paused running timing does not advance.
  TimingParameter* paused = manager.StartTiming(held, 0.0f, 1.0f, &recorder, false, false);
  manager.Update(0.25f);
  paused->SetPaused(true);
  manager.Update(0.25f);
  paused->SetPaused(false);
  manager.Update(0.25f);
  EXPECT_FLOAT_EQ(recorder.calls.back().progress, 0.5f);
}

TEST(TimingManagerTest, KeysAreThePairOfListenerAndIdAndReplaceOrRefuse) {
  TimingRecorder recorder;
  TimingRecorder other;
  TimingManager manager(&recorder);
  auto make = [](TimingListener* listener, int32_t id, float to, float duration = 1.0f) {
    auto t = std::make_unique<TimingParameterFloat>(MakeKey(listener, id));
    t->Set(0.0f, duration, listener, false);
    t->to = to;
    return t;
  };
  EXPECT_TRUE(manager.Add(make(&recorder, 1, 1.0f), false));
  EXPECT_TRUE(manager.Add(make(&other, 1, 8.0f), false)) << "another listener, same id";
  EXPECT_FALSE(manager.Add(make(&recorder, 1, 2.0f), false));
  EXPECT_FALSE(manager.Add(make(&recorder, 2, 2.0f, 0.0f), false)) << "no duration";
  EXPECT_FALSE(manager.Add(make(&recorder, 2, 2.0f, -1.0f), true));
  EXPECT_FALSE(manager.Add(nullptr, true));
  auto replacement = make(&recorder, 1, 4.0f);
  TimingParameterFloat* raw = replacement.get();
  EXPECT_TRUE(manager.Add(std::move(replacement), true));
  EXPECT_EQ(manager.Find(MakeKey(&recorder, 1)), raw) << "the new one, the old one removed";
  EXPECT_EQ(manager.GetPendingCount(), 3u);
  EXPECT_EQ(raw->curve, GetSharedLinearCurve());
  manager.Update(0.5f);
  // The manager's owner hears all, in registration order; the replaced
  // one is deleted unheard.
  ASSERT_EQ(recorder.calls.size(), 2u);
  EXPECT_FLOAT_EQ(recorder.calls[0].value, 4.0f) << "the other listener's, half way to 8";
  EXPECT_FLOAT_EQ(recorder.calls[1].value, 2.0f) << "the replacement, half way to 4";
  EXPECT_EQ(manager.GetActiveCount(), 2u);

  manager.RemoveAllOf(&other);
  EXPECT_EQ(manager.Find(MakeKey(&other, 1)), nullptr);
  EXPECT_NE(manager.Find(MakeKey(&recorder, 1)), nullptr);
}

TEST(TimingManagerTest, ListenersMayStopTimingsAndStartNewOnesFromInsideTheirCall) {
  TimingRecorder recorder;
  TimingManager manager(&recorder);
  recorder.manager = &manager;
  recorder.removeOnCall = true;
  manager.StartTiming(MakeKey(&recorder, 0), 0.0f, 1.0f, &recorder, true, false);
  manager.StartTiming(MakeKey(&recorder, 1), 0.0f, 1.0f, &recorder, true, false);
  manager.Update(0.1f);
  EXPECT_EQ(recorder.calls.size(), 2u);
  manager.Update(0.1f);
  EXPECT_EQ(recorder.calls.size(), 2u);
  EXPECT_EQ(manager.GetActiveCount(), 0u);

  // A timing added during an update is first advanced on the next one.
  class Starter : public TimingListener {
   public:
    void OnTiming(TimingParameter* timing) override {
      ids.push_back(timing->key.id);
      if (timing->key.id == 0)
        manager->StartTiming(MakeKey(this, 9), 0.0f, 1.0f, this, false, false);
      if (timing->key.id == 0) manager->Clear();
    }
    TimingManager* manager = nullptr;
    std::vector<int32_t> ids;
  } starter;
  TimingManager second(&starter);
  starter.manager = &second;
  second.StartTiming(MakeKey(&starter, 0), 0.0f, 1.0f, &starter, false, false);
  second.StartTiming(MakeKey(&starter, 1), 0.0f, 1.0f, &starter, false, false);
  second.Update(0.1f);
  EXPECT_EQ(starter.ids, (std::vector<int32_t>{0})) << "a clear inside the call removes the rest";
  second.Update(0.1f);
  EXPECT_EQ(starter.ids, (std::vector<int32_t>{0}));
  EXPECT_EQ(second.GetActiveCount(), 0u);
}

TEST(TimingManagerTest, CurvesMatchTheirShapes) {
  struct Case {
    const char* what;
    float t;
    float expected;
    TimingCurve* curve;
  };
  LinearCurve linear;
  Pow2Curve pow2;
  Pow3Curve pow3;
  Reduce2Curve reduce2;
  Reduce3Curve reduce3;
  Cos360Curve cos(false, 0.3f);
  Pow3ReturnCurve ret(false, 0.2f, 0.5f);
  const Case cases[] = {
      {"linear", 0.3f, 0.3f, &linear},
      {"pow2", 0.5f, 0.25f, &pow2},
      {"pow3", 0.5f, 0.125f, &pow3},
      {"reduce2", 0.5f, 0.75f, &reduce2},
      {"reduce3", 0.5f, 0.875f, &reduce3},
      {"cos start", 0.0f, 1.0f, &cos},
      {"cos middle", 0.5f, 0.3f, &cos},
      {"cos end", 1.0f, 1.0f, &cos},
      {"return before start", 0.1f, 0.0f, &ret},
      {"return peak", 0.6f, 1.0f, &ret},
      {"return held", 0.7f, 1.0f, &ret},
      {"return end", 1.0f, 0.0f, &ret},
      {"return rising", 0.4f, 0.125f, &ret},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.curve->Evaluate(c.t), c.expected, 1e-6f) << c.what;
  Pow3ReturnCurve late(false, 1.0f, 0.0f);
  EXPECT_EQ(late.Evaluate(1.0f), 0.0f);
  Pow3ReturnCurve alwaysHeld(false, 0.0f, 1.0f);
  EXPECT_EQ(alwaysHeld.Evaluate(0.99f), 1.0f);

  Sin360Curve sine(false, 0.4f, false);
  EXPECT_NEAR(sine.Evaluate(0.0f), 0.4f, 1e-6f);
  EXPECT_NEAR(sine.Evaluate(0.5f), 1.0f, 1e-6f);
  EXPECT_NEAR(sine.Evaluate(1.0f), 0.4f, 1e-6f);
  // Deferred: rises from 0, settles back to the value.
  Sin360Curve deferred(false, 0.4f, true);
  EXPECT_NEAR(deferred.Evaluate(0.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(deferred.Evaluate(0.25f), 0.5f, 1e-6f);
  EXPECT_NEAR(deferred.Evaluate(0.75f), 0.7f, 1e-6f);
  EXPECT_NEAR(deferred.Evaluate(1.0f), 0.4f, 1e-6f);
  EXPECT_NEAR(deferred.Evaluate(0.0f), 0.4f, 1e-6f) << "the minimum stays taken";
  EXPECT_NEAR(Cos360(0.25f, 0.0f), 0.5f, 1e-6f);
  EXPECT_NEAR(Sin360(0.25f, 0.0f), 0.5f, 1e-6f);

  // Values: (to - from) * e + from, component by component.
  EXPECT_EQ(Lerp(dav::math::Vector3{0, 10, -4}, dav::math::Vector3{2, 20, 4}, 0.5f),
            (dav::math::Vector3{1, 15, 0}));
  TimingParameterColor4 colour;
  EXPECT_EQ(colour.GetValue(), (dav::ColorRGBA{1, 1, 1, 1}));
  colour.to = {0.0f, 0.5f, 1.0f, 0.0f};
  colour.curve = new Pow2Curve(true);  // owned: deleted with the timing
  colour.progress = 0.5f;
  EXPECT_EQ(colour.GetValue(), (dav::ColorRGBA{0.75f, 0.875f, 1.0f, 0.75f}));
}

}  // namespace
}  // namespace TMap
