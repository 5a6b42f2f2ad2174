#pragma once
// The battle core's part in the scene's voice nodes: a group line is chosen
// among the speaker's lines of the voice table on the scene's cast, and a
// speaker's display name comes from the battle's scene requests. The game's
// start-up installs them once; main thread only.

namespace Btl {

void InstallSceneVoiceServices();
// Back to none (shutdown, tests).
void RemoveSceneVoiceServices();

}  // namespace Btl
