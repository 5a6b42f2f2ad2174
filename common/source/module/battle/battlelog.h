#pragma once
// The battle's diagnostic lines: "@<channel>> <message>" for channels
// 0..2 (0 the director's choices, 1 the battle task, 2 its loaders).

namespace Btl {

void Log(int channel, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace Btl
