#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "middleware/mware/base/testsupport/errorcapture.h"
#include "middleware/mware/fs/mwfs_device.h"
#include "middleware/mware/fs/testsupport/fslibrary.h"

namespace {

using mwfstest::FsLibrary;
using mwtest::ErrorCapture;

// The order in which jobs ran, shared by the jobs of one test.
struct Journal {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> entries;
  bool gate_open = false;

  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(entry);
    changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60),
                            [&] { return entries.size() >= count; });
  }
  void OpenGate() {
    std::lock_guard<std::mutex> lock(mutex);
    gate_open = true;
    changed.notify_all();
  }
};

// A job that records each step. Its script gives the result of each step;
// before returning, a step may queue another job on the same device.
struct ScriptedJob {
  MwFsJob job;
  std::string name;
  Journal* journal = nullptr;
  MwFsDevice* device = nullptr;
  std::vector<int32_t> results;  // one per step; the last one repeats
  ScriptedJob* queue_on_first_step = nullptr;
  bool gate = false;  // the first step blocks until the gate opens
  size_t step = 0;

  static int32_t Step(void* user) {
    auto* self = static_cast<ScriptedJob*>(user);
    ++self->step;
    const std::string entry = self->name + std::to_string(self->step);
    Journal* journal = self->journal;
    if (self->gate && self->step == 1) {
      journal->Add(entry);  // the device is now busy
      std::unique_lock<std::mutex> lock(journal->mutex);
      journal->changed.wait(lock, [&] { return journal->gate_open; });
      return MWFS_JOB_DONE;
    }
    if (self->step == 1 && self->queue_on_first_step != nullptr) {
      mwFsDevice_QueueJob(self->device, &self->queue_on_first_step->job);
    }
    const size_t i =
        self->step - 1 < self->results.size() ? self->step - 1 : self->results.size() - 1;
    const int32_t result = self->results[i];
    // Recorded last: once the test has seen every entry it may destroy the
    // jobs, so the step touches nothing of them afterwards.
    journal->Add(entry);
    return result;
  }
};

TEST(MwFsDevice, QueueServesByPriorityWhileTheDeviceIsBusy) {
  struct JobPlan {
    const char* name;
    int32_t priority;
    std::vector<int32_t> results;
    int queue_on_first_step;  // index of a job queued from the first step, or -1
  };
  struct Case {
    const char* title;
    std::vector<JobPlan> jobs;  // queued in this order while the gate job blocks the device
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"highest priority first, equal priorities in arrival order",
       {{"a", 1, {2}, -1}, {"b", 5, {2}, -1}, {"c", 3, {2}, -1}, {"d", 5, {2}, -1}},
       {"b1", "d1", "c1", "a1"}},
      {"a kept job runs again before a higher priority that arrived meanwhile",
       {{"x", 0, {1, 2}, 2}, {"z", 0, {2}, -1}, {"y", 9, {2}, -1}},
       {"x1", "x2", "y1", "z1"}},
      {"a job put back goes to the front of its priority",
       {{"p", 0, {0, 2}, 2}, {"q", 0, {2}, -1}, {"r", 5, {2}, -1}},
       {"p1", "r1", "p2", "q1"}},
  };
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  for (int32_t device_id : {MWFS_DEVICE_FILE_ACCESS, MWFS_DEVICE_MEMORY}) {
    MwFsDevice* device = mwFsIoDevice_Get(device_id);
    ASSERT_NE(device, nullptr);
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(k.title) + " on device " + std::to_string(device_id));
      Journal journal;
      ScriptedJob gate;
      gate.name = "gate";
      gate.journal = &journal;
      gate.results = {2};
      gate.gate = true;
      mwFsJob_Init(&gate.job, ScriptedJob::Step, &gate, 0);
      std::vector<ScriptedJob> jobs(k.jobs.size());
      for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].name = k.jobs[i].name;
        jobs[i].journal = &journal;
        jobs[i].device = device;
        jobs[i].results = k.jobs[i].results;
        mwFsJob_Init(&jobs[i].job, ScriptedJob::Step, &jobs[i], k.jobs[i].priority);
        if (k.jobs[i].queue_on_first_step >= 0)
          jobs[i].queue_on_first_step = &jobs[k.jobs[i].queue_on_first_step];
      }
      mwFsDevice_QueueJob(device, &gate.job);
      ASSERT_TRUE(journal.WaitFor(1));  // the device is inside the gate job
      for (size_t i = 0; i < jobs.size(); ++i) {
        // Jobs queued from another job's first step arrive later.
        bool deferred = false;
        for (const ScriptedJob& j : jobs) deferred = deferred || j.queue_on_first_step == &jobs[i];
        if (!deferred) mwFsDevice_QueueJob(device, &jobs[i].job);
      }
      journal.OpenGate();
      std::vector<std::string> expected = {"gate1"};
      expected.insert(expected.end(), k.expected.begin(), k.expected.end());
      ASSERT_TRUE(journal.WaitFor(expected.size()));
      {
        std::lock_guard<std::mutex> lock(journal.mutex);
        EXPECT_EQ(journal.entries, expected);
      }
      // Nothing is left: every job ended with 2.
      for (int i = 0; i < 200 && mwFsDevice_GetQueuedCount(device) != 0; ++i) mwThread_Sleep(5);
      EXPECT_EQ(mwFsDevice_GetQueuedCount(device), 0);
    }
  }
}

TEST(MwFsDevice, AQueuedJobWakesTheDeviceAtOnce) {
  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  Journal journal;
  ScriptedJob job;
  job.name = "j";
  job.journal = &journal;
  job.results = {2};
  mwFsJob_Init(&job.job, ScriptedJob::Step, &job, 0);
  const auto start = std::chrono::steady_clock::now();
  mwFsDevice_QueueJob(mwFsIoDevice_Get(MWFS_DEVICE_FILE_ACCESS), &job.job);
  ASSERT_TRUE(journal.WaitFor(1));
  // Far less than the 64 server ticks (about a second) of the periodic signal.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(MwFsDevice, DeviceTableRefusesBadRequests) {
  ErrorCapture errors;
  // Before initialisation there is no table.
  EXPECT_EQ(mwFsIoDevice_Create(1, mwFsIo_GetFileAccessInterface(), nullptr, 0, 0), -6);
  EXPECT_TRUE(errors.Has("E2012051025"));

  FsLibrary lib;
  ASSERT_EQ(lib.result(), 0);
  errors.Clear();
  auto claim = [](const char*, int32_t* flag) -> int32_t {
    *flag = 0;
    return 0;
  };
  EXPECT_EQ(mwFsIoDevice_Create(8, mwFsIo_GetFileAccessInterface(), claim, 0, 0), -1);
  EXPECT_TRUE(errors.Has("E2012042505:Device ID 8 is out of range.(0-7)")) << errors.Dump();
  EXPECT_EQ(mwFsIoDevice_Create(0, mwFsIo_GetFileAccessInterface(), claim, 0, 0), -1);
  EXPECT_TRUE(errors.Has("E2012042504:Device 0 is already created.")) << errors.Dump();
  EXPECT_EQ(mwFsIoDevice_Create(3, nullptr, claim, 0, 0), -2);
  EXPECT_TRUE(errors.Has("E2012051004"));
  EXPECT_EQ(mwFsIoDevice_Get(9), nullptr);
  EXPECT_TRUE(errors.Has("E2008072803:Invalid parameter."));
  EXPECT_EQ(mwFsIoDevice_Get(3), nullptr);
  EXPECT_TRUE(errors.Has("E2012051421"));
  EXPECT_EQ(mwFsIoDevice_Detach(8), -2);
  EXPECT_TRUE(errors.Has("E2012051027:Device ID 8 is out of range.(0-7)"));

  MwFsDevice named;
  EXPECT_EQ(mwFsDevice_Create(&named, "a device name of thirty-two chars", 0, 0), -2);
  EXPECT_TRUE(errors.Has("E2012042052:device thread name is too long.(length must be under 31.)"))
      << errors.Dump();

  // Codecs without a decoder.
  EXPECT_EQ(mwFsDecodeDevice_GetDecoder(0, MWFS_CODEC_SLOT_128), nullptr);
  EXPECT_TRUE(errors.Has("E2011121404:mwFsDecodeDevice_GetDecoder return NULL."));

  // A further device (ID 3, unthreaded) joins the selection from ID 7 down.
  auto claim_tagged = [](const char* path, int32_t* flag) -> int32_t {
    *flag = path[0] == '@' ? 1 : 0;
    return 0;
  };
  ASSERT_EQ(mwFsIoDevice_Create(3, mwFsIo_GetMemoryInterface(), claim_tagged, 0, 0), 0);
  EXPECT_STREQ(mwFsIoDevice_Get(3)->name, "MW FS File Access 3");
  int32_t id = -1;
  const MwFsIoInterface* io = nullptr;
  ASSERT_EQ(mwFsIoDevice_Select("@tagged", &id, &io), 0);
  EXPECT_EQ(id, 3);
  ASSERT_EQ(mwFsIoDevice_Select("plain/file.bin", &id, &io), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(io, mwFsIo_GetFileAccessInterface());
  EXPECT_EQ(mwFsIoDevice_Detach(3), 0);
  ASSERT_EQ(mwFsIoDevice_Select("@tagged", &id, &io), 0);
  EXPECT_EQ(id, 0);
}

}  // namespace
