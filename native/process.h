#pragma once
#include <string>

namespace native {

// Full path of the running program file ("" when it cannot be read).
std::string ExecutablePath();
// Folder of the running program file, with a trailing '/' ("" on failure).
std::string ExecutableDirectory();

}  // namespace native
