#pragma once
// The end of a test that ran on the platform client and the save folder:
// the client shut down, and the save content, the save icon, the flags
// and the application's flags as the test found them.

#include "common/source/module/flow/gameflags.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/save/savecontent.h"
#include "common/source/system/save/saveicon.h"
#include "native/client/platformclient.h"

namespace GroupDispatchTest {

inline void EndSaveSession() {
  native::client::Shutdown();
  SaveLoad::SetSaveContent(nullptr);
  SaveLoad::SaveIcon::Release();
  GameFlags::Clear(false);
  Game::ResetAppFlagsForTest();
}

}  // namespace GroupDispatchTest
