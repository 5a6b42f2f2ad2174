#pragma once
// The title-play telemetry event (event key 0, interface 5): value 1 when
// a play resumes or a save has been written (the scene switch serving a
// save load, the save/load screen after a successful save, the title),
// value 0 when the save/load screen returns to the title or starts a
// save. Callers use no result.
//
// The telemetry service installs the sender that turns the value into an
// event and sends, stores or drops it by the player's consent; while none
// is installed the event is dropped.

#include <cstdint>

namespace Kpi {

using TitlePlaySender = void (*)(int32_t value);
// Installs the sender (null: none).
void SetTitlePlaySender(TitlePlaySender sender);

void SendTitlePlay(int32_t value);

}  // namespace Kpi
