#pragma once
// The number label of a music track entry of the own-character parts
// table: the string its first word points to, counted from the entry
// itself (0: no label).

#include "common/source/module/database/characterspec.h"

namespace Database {

// The entry's label; null when it has none, when the entry is not one of
// the loaded table's, or when the string would start or run past the
// table's end.
const char* GetMusicTrackLabel(const MyCharaPart& entry);

}  // namespace Database
