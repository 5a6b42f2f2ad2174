#include "common/source/module/flow/pendingsaveload.h"

#include <mutex>

namespace SaveLoad {
namespace {

std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

PendingSaveLoadRequest& Pending() {
  static PendingSaveLoadRequest pending;
  return pending;
}

}  // namespace

void SetPendingSaveLoadRequest(SaveBuffer image, size_t size) {
  std::lock_guard<std::mutex> lock(Mutex());
  Pending().image = std::move(image);
  Pending().size = Pending().image ? size : 0;
}

bool HasPendingSaveLoadRequest() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Pending().image != nullptr;
}

PendingSaveLoadRequest TakePendingSaveLoadRequest() {
  std::lock_guard<std::mutex> lock(Mutex());
  PendingSaveLoadRequest taken = std::move(Pending());
  Pending() = PendingSaveLoadRequest{};
  return taken;
}

}  // namespace SaveLoad
