#include "engine/platform/criticalsection.h"

namespace dav {

CriticalSection::CriticalSection() = default;

CriticalSection::~CriticalSection() = default;

bool CriticalSection::Enter() {
  mutex_.lock();
  return true;
}

bool CriticalSection::Leave() {
  mutex_.unlock();
  return true;
}

bool CriticalSection::TryEnter() { return mutex_.try_lock(); }

}  // namespace dav
