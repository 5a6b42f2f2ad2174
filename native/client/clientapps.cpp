#include "native/client/clientapps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "native/client/platformclient.h"

namespace native::client {

bool AppsInterface::GetCurrentBetaName(char* name, int nameSize) const {
  const char* branch = std::getenv("TAVIS_CLIENT_BRANCH");
  const bool beta = branch && branch[0] != '\0';
  if (name && nameSize > 0) {
    size_t n = beta ? std::min(std::strlen(branch), static_cast<size_t>(nameSize - 1)) : 0;
    if (n > 0) std::memcpy(name, branch, n);
    name[n] = '\0';
  }
  return beta;
}

AppsInterface* Apps() {
  static AppsInterface apps;
  return IsInitialized() ? &apps : nullptr;
}

}  // namespace native::client
