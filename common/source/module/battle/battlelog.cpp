#include "common/source/module/battle/battlelog.h"

#include <cstdarg>
#include <cstdio>

#include "native/log.h"

namespace Btl {

void Log(int channel, const char* format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  native::Log("@%d> %s\n", channel, message);
}

}  // namespace Btl
