#include "common/source/module/battle/assetloader.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/hud/uiresources.h"
#include "common/source/module/battle/mapwipe.h"
#include "common/source/module/battle/resourcecache.h"
#include "common/source/module/battle/scene/sceneloader.h"
#include "common/source/module/battle/scene/scenemanager.h"
#include "common/source/module/database/misctables.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/sound/sebank.h"
#include "common/source/system/thread/thread.h"
#include "native/log.h"

namespace Btl {

namespace {

constexpr auto kStepPause = std::chrono::milliseconds(5);
// Longest wait of the map's end for the sound bank job the thread posted.
constexpr auto kBankJobTimeout = std::chrono::seconds(10);

// Shared by the main thread and the loader thread: `cancel` is written by
// the main thread and polled by the thread; `assets` is written before the
// thread starts; `seBankJob` is written by the thread and read after the
// join; `seBank` is the main thread's.
struct AssetLoader {
  std::atomic<bool> cancel{false};
  MapBattleAssets assets;
  dav::Thread* thread = nullptr;
  std::future<void> seBankJob;
  Sound::SeBank* seBank = nullptr;
};

AssetLoader& Shared() {
  static AssetLoader loader;
  return loader;
}

bool Cancelled() { return Shared().cancel.load(std::memory_order_acquire); }

// The map wipes into the wipe cache; false when cancelled.
bool LoadMapWipes(const MapBattleAssets& assets) {
  for (const std::string& name : assets.mapWipes.Names()) {
    native::Log("[戦闘ローダ]マップワイプ「%s」のロード開始\n", name.c_str());
    MapWipeLoader loader(name);
    while (loader.Step()) {
      if (Cancelled()) return false;
      std::this_thread::sleep_for(kStepPause);
    }
    if (!loader.IsLoaded()) continue;
    GetWipeCache().Add(name, loader.TakeSet());
    native::Log("[戦闘ローダ]マップワイプ「%s」のロード完了\n", name.c_str());
  }
  return true;
}

// The HUD's layout and effects (kept until the map ends); false when
// cancelled.
bool LoadHudEffects() {
  if (Cancelled()) return false;
  native::Log("[戦闘ローダ]UIのロード開始\n");
  StartUiEffects();
  while (!AreUiEffectsReady()) {
    if (Cancelled()) return false;
    LoadUiEffectsSync();
    std::this_thread::sleep_for(kStepPause);
  }
  native::Log("[戦闘ローダ]UIのロード完了\n");
  return true;
}

// The background scenes, set up, into the preloaded scenes.
void LoadBackgroundScenes(const MapBattleAssets& assets) {
  for (const std::string& name : assets.backgrounds.Names()) {
    if (Cancelled()) return;
    const std::string path = "data/battle/bg/scene/" + name + ".asp";
    Scene::SceneLoader loader;
    std::unique_ptr<Scene::SceneManager> manager = loader.Load(path.c_str());
    if (manager == nullptr) continue;
    native::Log("[戦闘ローダ]BGシーン「%s」のロード開始\n", name.c_str());
    manager->Setup();
    // A set-up the map's end cut short is not kept.
    if (!manager->IsAbortRequested() && !Cancelled()) {
      GetPreloadedScenes().Add(path, std::move(manager));
    }
    native::Log("[戦闘ローダ]BGシーン「%s」のロード完了\n", name.c_str());
  }
}

void AssetLoaderJob() {
  AssetLoader& shared = Shared();
  const MapBattleAssets& assets = shared.assets;
  if (assets.backgrounds.Size() == 0) {
    SetAssetLoaderState(0);
    return;
  }
  AcquireLoaderContext();
  if (LoadMapWipes(assets)) {
    SetAssetLoaderState(3);
    const bool hudLoaded = LoadHudEffects();
    SetAssetLoaderState(4);
    if (hudLoaded && !Cancelled()) {
      // The bank is the main thread's; the thread does not wait for it.
      shared.seBankJob = MainThreadQueue::Post([] {
        Sound::SeBank* bank = Sound::SeBankList::Create();
        if (bank != nullptr) bank->Add("battle.pkd");
        Shared().seBank = bank;
      });
      LoadBackgroundScenes(assets);
    }
  }
  ReleaseLoaderContext();
  SetAssetLoaderState(5);
}

}  // namespace

bool NameSet::Insert(std::string_view name) {
  if (name.empty()) return false;
  std::string text(name);
  if (!seen_.insert(text).second) return false;
  order_.push_back(std::move(text));
  return true;
}

void AddCellBattleAssets(MapBattleAssets* assets, const Database::CellAttribute& cell) {
  if (assets == nullptr || !cell) return;
  for (const Database::BattleBackground& bg :
       {cell.GetBattleBackground1(), cell.GetBattleBackground2()}) {
    if (!bg) continue;
    const char* name = bg.GetName();
    const char* wipe = bg.GetMapWipeName();
    if (name != nullptr) assets->backgrounds.Insert(name);
    if (wipe != nullptr) assets->mapWipes.Insert(wipe);
  }
}

bool StartAssetLoader(MapBattleAssets assets) {
  AssetLoader& shared = Shared();
  if (GetAssetLoaderState() != 0) return false;
  if (shared.thread != nullptr) {
    Platform::Thread::Join(shared.thread);
    Platform::Thread::Destroy(shared.thread);
    shared.thread = nullptr;
  }
  SetAssetLoaderState(1);
  shared.cancel.store(false, std::memory_order_release);
  shared.assets = std::move(assets);
  Platform::ThreadDesc desc;
  desc.name = "btl_asset_loader";
  desc.priorityClass = 3;
  desc.stackSize = 1024 * 1024;
  shared.thread = Platform::Thread::Create(desc, [] { AssetLoaderJob(); });
  if (shared.thread == nullptr) {
    native::Log("[Btl] the battle-asset loader thread could not be started\n");
    // Battles then load their wipes themselves.
    SetAssetLoaderState(0);
    return false;
  }
  return true;
}

void StopAssetLoader() {
  AssetLoader& shared = Shared();
  shared.cancel.store(true, std::memory_order_release);
  if (shared.thread != nullptr) {
    Platform::Thread::Join(shared.thread);
    Platform::Thread::Destroy(shared.thread);
    shared.thread = nullptr;
  }
  // The bank job runs on the main thread's idle frames.
  if (shared.seBankJob.valid()) {
    const auto until = std::chrono::steady_clock::now() + kBankJobTimeout;
    while (shared.seBankJob.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      if (std::chrono::steady_clock::now() >= until) {
        native::Log("[Btl] the battle sound bank job did not run; its bank is not released\n");
        break;
      }
      WaitFrame();
    }
    shared.seBankJob = {};
  }
  if (shared.seBank != nullptr) Sound::SeBankList::Release(shared.seBank);
  shared.seBank = nullptr;
  shared.assets = MapBattleAssets{};
}

Sound::SeBank* GetAssetSeBank() { return Shared().seBank; }

}  // namespace Btl
