#include "common/source/module/battle/battleresident.h"

#include "common/source/module/battle/assetloader.h"
#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/mapwipe.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/residenttables.h"
#include "common/source/module/battle/voicetable.h"

namespace Btl {

namespace {
int32_t g_residentStep = kResidentRequest;
}  // namespace

bool InitializeResidentData() {
  switch (g_residentStep) {
    case kResidentRequest:
      RequestBattleTables();
      g_residentStep = kResidentAdopt;
      return true;
    case kResidentAdopt:
      if (!AdoptBattleTables(false)) g_residentStep = kResidentSceneTables;
      return true;
    case kResidentSceneTables:
      Scene::LoadResidentTables();
      g_residentStep = kResidentFinishing;
      return true;
    case kResidentFinishing:
      g_residentStep = kResidentDone;
      return false;
    default:  // done
      return false;
  }
}

void ResetResidentInit() {
  if (g_residentStep == kResidentDone) return;
  g_residentStep = kResidentRequest;
  SetAssetLoaderState(0);
}

int32_t GetResidentStep() { return g_residentStep; }

void Shutdown() {
  // The asset loader reads the stores and tables: it stops first.
  StopAssetLoader();
  SetAssetLoaderState(0);
  if (g_residentStep != kResidentRequest) ResetBattleTables();
  ResetResources();  // the resident scene tables among them
  GetWipeCache().Reset();
  ShutdownUiResources();
  g_residentStep = kResidentRequest;
  SetLaunchMode(kLaunchNone);
  SetHandOverState(kHandOverIdle);
}

}  // namespace Btl
