#include <mutex>

#include "middleware/mware/base/mw_types.h"

const char* const MW_BASE_VERSION_BANNER =
    "\nMW Base/PCx86 Ver.2.45.06 Build:Feb 26 2019 16:48:13\n";
const char* const MW_ERROR_VERSION_BANNER =
    "\nMW Error/PCx86 Ver.1.04.04 Build:Feb 26 2019 16:48:13\n";
const char* const MW_THREAD_VERSION_BANNER =
    "\nMW Thread/PCx86 Ver.1.04.08 Build:Feb 26 2019 16:48:13\n";
const char* const MW_CS_VERSION_BANNER =
    "\nMW Critical Section/PCx86 Ver.1.00.13 Build:Feb 26 2019 16:48:13\n";
const char* const MW_HNMGR_VERSION_BANNER =
    "\nMW Handle Manager/PCx86 Ver.1.01.00 Build:Feb 26 2019 16:48:13\n";
const char* const MW_UTF_VERSION_BANNER =
    "\nMW UTF Retriever/PCx86 Ver.1.00.02 Build:Feb 26 2019 16:48:13\n";
const char* const MW_TIMER_VERSION_BANNER =
    "\nMW Timer/PCx86 Ver.0.50.05 Build:Feb 26 2019 16:48:13\n";

namespace {

constexpr int kMaxVersions = 32;

struct VersionRegistry {
  std::mutex mutex;
  const char* banners[kMaxVersions] = {};
  int count = 0;
};

VersionRegistry& Registry() {
  static VersionRegistry registry;
  return registry;
}

}  // namespace

void mwBase_RecordVersion(const char* banner) {
  if (banner == nullptr) return;
  VersionRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  for (int i = 0; i < r.count; ++i) {
    if (r.banners[i] == banner) return;
  }
  if (r.count < kMaxVersions) r.banners[r.count++] = banner;
}

int32_t mwBase_GetVersionCount() {
  VersionRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.count;
}

const char* mwBase_GetVersion(int32_t index) {
  VersionRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (index < 0 || index >= r.count) return nullptr;
  return r.banners[index];
}

void mwTimer_RecordVersion() { mwBase_RecordVersion(MW_TIMER_VERSION_BANNER); }
