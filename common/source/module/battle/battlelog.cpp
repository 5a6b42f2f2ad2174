#include "common/source/module/battle/battlelog.h"

#include <cstdarg>
#include <cstdio>

#include "native/log.h"

namespace Btl {

void Log(int channel, const char* format, ...) {
  if (channel < 0 || channel > 2) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  native::Log("@%d> %s\n", channel, message);
}

}  // namespace Btl
