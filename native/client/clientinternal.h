#pragma once
// Links between the parts of the offline platform client; not for game
// code.

namespace native::client::internal {

// Called by Shutdown before the callback queue is emptied: aborts and
// joins every HTTP request still running (no worker posts afterwards).
void ShutdownHttp();
// Forgets the loaded achievements; the next RequestCurrentStats reads the
// store file again.
void ShutdownUserStats();
// Forgets the cached local user id.
void ShutdownUser();

}  // namespace native::client::internal
