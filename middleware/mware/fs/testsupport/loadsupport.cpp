#include "middleware/mware/fs/testsupport/loadsupport.h"

#include <chrono>
#include <thread>

#include "middleware/mware/fs/mwfs_binder.h"
#include "middleware/mware/fs/mwfs_loader.h"

namespace mwfstest {
namespace {

constexpr auto kTimeout = std::chrono::seconds(60);

}  // namespace

void InstallLoaderAndBinder() {
  mwFsLoader_InstallModule();
  mwFsBinder_InstallModule();
}

MwFsConfig ProgramConfig() {
  MwFsConfig c;
  mwFs_SetDefaultConfig(&c);
  c.num_loaders = 18;
  c.max_binds = 200;
  c.max_files = 200;
  return c;
}

std::string Pattern(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

int32_t WaitBinding(uint32_t bind_id) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  int32_t status = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    if (mwFsBinder_GetStatus(bind_id, &status) != 0) return status;
    if (status != MWFS_BIND_STATUS_ANALYZING) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

int32_t WaitLoader(void* loader) {
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  int32_t status = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    mwFsLoader_GetStatus(static_cast<MwFsLoaderHn>(loader), &status);
    if (status != MWFS_LOADER_STATUS_LOADING) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

DeviceBlocker::DeviceBlocker(MwFsDevice* device) : device_(device) {
  mwFsJob_Init(&job_, Step, this, 0);
  mwFsDevice_QueueJob(device, &job_);
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (!running_.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

DeviceBlocker::~DeviceBlocker() {
  Release();
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (running_.load() && !finished_.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void DeviceBlocker::Release() { released_.store(true); }

bool DeviceBlocker::WaitQueuedBehind() const {
  // The blocker is the device's current job or running: never in the list.
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      MwCsLock lock(device_->cs);
      if (device_->head != nullptr) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

int32_t DeviceBlocker::Step(void* user) {
  auto* self = static_cast<DeviceBlocker*>(user);
  self->running_.store(true);
  if (!self->released_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return MWFS_JOB_AGAIN_FIRST;
  }
  self->finished_.store(true);
  return MWFS_JOB_DONE;
}

}  // namespace mwfstest
