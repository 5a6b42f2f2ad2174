#include "common/source/module/tmap/core/resource/residentlists.h"

#include <cstdio>

#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "native/log.h"

namespace TMap {

ResidentListLoader::ResidentListLoader(ResidentLists* lists)
    : Task(TaskType::kNone, false), lists_(lists) {}

bool ResidentListLoader::ReadFile(ResourceManager* manager, const char* path, bool resident) {
  if (file_ == nullptr) file_ = manager->LoadBinary(path, resident);
  if (file_ == nullptr) return true;
  if (!file_->IsReady() && !file_->IsFailed()) return false;
  if (file_->IsReady()) {
    Parse(file_->GetData(), file_->GetSize());
  } else {
    native::Log("[TMapInitialize] ファイルを読み込めません。(%s)\n", path);
  }
  file_.reset();
  return true;
}

void ResidentListLoader::Parse(const uint8_t* data, uint32_t size) {
  switch (step_) {
    case kStepMapTypes:
      lists_->mapTypes = MapTypeTable::Check(data, size);
      if (lists_->mapTypes == nullptr)
        native::Log("[TMapInitialize] マップタイプ表を読めません。(%s)\n", MapTypeTable::kPath);
      return;
    case kStepEffectList:
      lists_->effects.ReadEffectList(data, size);
      return;
    case kStepMapWeaponList:
      lists_->effects.ReadMapWeaponList(data, size);
      return;
    case kStepMovieList:
      lists_->movies.Read(data, size);
      return;
    default:
      return;
  }
}

void ResidentListLoader::Update(const TaskParam& param) {
  (void)param;
  TaskRegistry* root = GetRoot();
  auto* manager = root != nullptr
                      ? dynamic_cast<ResourceManager*>(root->FindTask(TaskType::kResourceManager))
                      : nullptr;
  if (manager == nullptr) {
    native::Log("[TMapInitialize] リソースマネージャーがありません。\n");
    step_ = kStepDone;
    End();
    return;
  }
  static constexpr const char* kFiles[] = {MapTypeTable::kPath, EffectList::kEffectListPath,
                                           EffectList::kMapWeaponListPath, MovieList::kPath};
  // Each step falls through to the next as long as nothing has to be
  // waited for.
  while (step_ <= kStepMovieList) {
    if (!ReadFile(manager, kFiles[step_], step_ == kStepMapTypes)) return;
    ++step_;
  }
  if (step_ == kStepPackages) {
    packages_[0] = manager->LoadTextureDictionary(ResourceManager::kCommonDictionary, true, false,
                                                  ResourceManager::kDictionaryMap);
    packages_[1] = manager->LoadZip(ResourceManager::kCommonLuaPath, nullptr, 0, true);
    packages_[2] = manager->LoadPkd(ResourceManager::kLayoutPackagePath, true);
    step_ = kStepEffectPackage;
  }
  if (step_ == kStepEffectPackage) {
    if (manager->GetLoadingCount() != 0) return;
    packages_[3] = manager->LoadPkd(ResourceManager::kEffectPackagePath, true);
    step_ = kStepMiniMap;
  }
  if (step_ == kStepMiniMap) {
    if (manager->GetLoadingCount() != 0) return;
    // The dictionary is keyed by the stage's own folder name.
    const int32_t stage = GetCurrentStageRecord().stageNumber;
    if (stage > 0) {
      char folder[32];
      std::snprintf(folder, sizeof folder, "%03d_%03d", stage / 1000, stage % 1000);
      packages_[4] =
          manager->LoadTextureDictionary(folder, true, false, ResourceManager::kDictionaryMiniMap);
    }
    step_ = kStepLastWait;
  }
  if (step_ == kStepLastWait) {
    if (manager->GetLoadingCount() != 0) return;
    for (std::shared_ptr<ResourceLoader>& package : packages_) {
      if (package != nullptr && package->IsFailed())
        native::Log("[TMapInitialize] 常駐リソースを読み込めません。(%s)\n",
                    package->GetKey().c_str());
      package.reset();
    }
    step_ = kStepDone;
    End();
  }
}

}  // namespace TMap
