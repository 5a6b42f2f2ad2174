#include "common/source/utility/drawing/layoutanime/layanipackage.h"

#include <algorithm>

#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/layoutloader.h"
#include "common/source/utility/drawing/layoutanime/layouttexture.h"
#include "native/log.h"

namespace LayoutAnime {

// ---- Construction ------------------------------------------------------------

LayAniPackage::LayAniPackage(std::string name, LayoutTexture* textures, LayAniManager* manager,
                             LayAniPackage* parent, bool resident, bool shareExternals,
                             bool synchronous)
    : manager_(manager),
      textures_(textures),
      parent_(parent),
      name_(std::move(name)),
      resident_(resident ? 1 : 0),
      synchronous_(synchronous ? 1 : 0),
      shareExternals_(shareExternals ? 1 : 0) {}

std::unique_ptr<LayAniPackage> LayAniPackage::CreateFromFile(
    const char* path, LayoutTexture* textures, LayAniManager* manager, LayAniPackage* parent,
    bool shareExternals, bool synchronous) {
  std::unique_ptr<LayAniPackage> package(new LayAniPackage(
      PackageNameFromPath(path), textures, manager, parent, false, shareExternals, synchronous));
  package->loader_ = std::make_unique<LayoutLoader>(textures, &package->layouts_, package.get(),
                                                    parent, synchronous);
  package->loader_->Load(path);
  return package;
}

std::unique_ptr<LayAniPackage> LayAniPackage::CreateFromMemory(
    const uint8_t* zip, size_t size, const char* name, LayoutTexture* textures, bool resident,
    LayAniManager* manager, bool synchronous) {
  // A resident package is complete before the first frame that needs it.
  const bool sync = resident || synchronous;
  std::unique_ptr<LayAniPackage> package(new LayAniPackage(name != nullptr ? name : "", textures,
                                                           manager, nullptr, resident, true, sync));
  package->loader_ =
      std::make_unique<LayoutLoader>(textures, &package->layouts_, package.get(), nullptr, sync);
  package->loader_->LoadFromMemory(zip, size, resident);
  return package;
}

std::unique_ptr<LayAniPackage> LayAniPackage::CreateSubPackageFromMemory(
    const uint8_t* zip, size_t size, const char* name, LayoutTexture* textures,
    LayAniManager* manager, LayAniPackage* parent, bool shareExternals, bool synchronous) {
  std::unique_ptr<LayAniPackage> package(new LayAniPackage(
      name != nullptr ? name : "", textures, manager, parent, false, shareExternals, synchronous));
  package->loader_ = std::make_unique<LayoutLoader>(textures, &package->layouts_, package.get(),
                                                    parent, synchronous);
  package->loader_->LoadFromMemory(zip, size, false);
  return package;
}

LayAniPackage::~LayAniPackage() {
  ReleaseSubPackages();
  layouts_.clear();
  loader_.reset();
}

void LayAniPackage::ReleaseSubPackages() {
  for (auto& sub : subPackages_) {
    if (textures_ != nullptr) textures_->RemoveDictionary(fullName_ + sub->name_);
    sub.reset();
  }
  subPackages_.clear();
}

// ---- Loading -------------------------------------------------------------------

int LayAniPackage::GetDepth() const {
  int depth = 0;
  for (const LayAniPackage* p = parent_; p != nullptr; p = p->parent_) ++depth;
  return depth;
}

void LayAniPackage::AddExternalPackage(const std::string& name) {
  if (shareExternals_ != 0 && FindSubPackage(name.c_str()) != nullptr) return;
  if (!IsPlainFileName(name)) {
    native::Log(
        "## LayAniPackage: package %s: the external package name \"%s\" is not a plain file name "
        "(no \"..\", separators, drive or control characters); not loaded\n",
        name_.c_str(), name.c_str());
    return;
  }
  if (GetDepth() + 1 > kMaxExternalDepth) {
    native::Log(
        "## LayAniPackage: package %s: external package %s would nest deeper than %d packages; "
        "not loaded\n",
        name_.c_str(), name.c_str(), kMaxExternalDepth);
    return;
  }
  // Sub-packages all come from the external folder: one that embeds a
  // package of a sub-package above it would embed itself for ever.
  for (const LayAniPackage* p = this; p != nullptr && p->parent_ != nullptr; p = p->parent_) {
    if (p->name_ == name) {
      native::Log(
          "## LayAniPackage: package %s: external package %s embeds itself; not loaded again\n",
          name_.c_str(), name.c_str());
      return;
    }
  }
  // The external files read ahead at start-up come from memory; any other
  // is read from the external folder.
  const std::string fileName = name + kPackageExtension;
  if (const CommonDataManager::DataEntry* data =
          CommonDataManager::FindExternalLayoutData(fileName.c_str())) {
    subPackages_.push_back(CreateSubPackageFromMemory(data->data.data(), data->data.size(),
                                                      name.c_str(), textures_, manager_, this,
                                                      shareExternals_ != 0, synchronous_ != 0));
    return;
  }
  const std::string path = std::string(kExternalPackageFolder) + fileName;
  subPackages_.push_back(CreateFromFile(path.c_str(), textures_, manager_, this,
                                        shareExternals_ != 0, synchronous_ != 0));
}

void LayAniPackage::AttachSubPackages() {
  std::vector<const LayAniPackage*> given;
  for (const LayoutLoader::NodeRecord& record : loader_->GetExternalNodes()) {
    LayAniPackage* chosen = nullptr;
    for (const auto& sub : subPackages_) {
      if (sub->name_ != record.name) continue;
      if (shareExternals_ == 0 && std::find(given.begin(), given.end(), sub.get()) != given.end()) {
        continue;
      }
      chosen = sub.get();
      break;
    }
    if (chosen != nullptr) given.push_back(chosen);
    static_cast<LayoutNodeExternal*>(record.node)->SetPackage(chosen);
  }
}

void LayAniPackage::Complete() {
  loader_.reset();
  loadState_ = kStateComplete;
  loaded_ = 1;
  ready_ = 1;
}

void LayAniPackage::Fail(const char* why) {
  if (why != nullptr)
    native::Log("## LayAniPackage: package %s: %s; it will not become ready\n", name_.c_str(), why);
  ReleaseSubPackages();
  loader_.reset();
  loadState_ = kStateFailed;
}

void LayAniPackage::StepLoad(float dt) {
  switch (loadState_) {
    case kStateLoading:
      if (loader_->Step()) return;
      if (loader_->IsFailed()) {
        Fail(nullptr);  // the loader has reported why
        return;
      }
      if (textures_ != nullptr && !textures_->IsReady()) return;
      fullName_ = parent_ != nullptr ? parent_->fullName_ + name_ : name_;
      for (const LayoutLoader::NodeRecord& record : loader_->GetExternalNodes()) {
        AddExternalPackage(record.name);
      }
      if (loader_->GetExternalNodes().empty()) {
        Complete();
        return;
      }
      loadState_ = kStateWaitingForSubPackages;
      return;
    case kStateWaitingForSubPackages: {
      // A sub-package that cannot load has reported why; the host goes on
      // without it (its External nodes stay empty) rather than never
      // becoming ready, so a screen shows what it has.
      bool allReady = true;
      for (size_t i = 0; i < subPackages_.size();) {
        LayAniPackage* sub = subPackages_[i].get();
        sub->Update(dt);
        if (sub->IsFailed()) {
          if (textures_ != nullptr) textures_->RemoveDictionary(fullName_ + sub->name_);
          subPackages_.erase(subPackages_.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        if (!sub->IsReady()) allReady = false;
        ++i;
      }
      if (!allReady) return;
      AttachSubPackages();
      Complete();
      return;
    }
    default:
      Complete();
      return;
  }
}

bool LayAniPackage::Update(float dt) {
  const bool loading = loader_ != nullptr;
  if (loading) StepLoad(dt);
  for (auto& [name, layout] : layouts_) layout->Update(dt);
  return loading;
}

void LayAniPackage::Draw() {
  if (!IsReady()) return;
  for (auto& [name, layout] : layouts_) {
    if (!layout->IsInExternal()) layout->Draw(textures_, this);
  }
}

// ---- Per-layout operations -----------------------------------------------------

template <typename Action>
void LayAniPackage::ForLayouts(const char* layout, Action action) const {
  if (layout != nullptr) {
    if (LayAniObject* object = FindLayout(layout)) action(object);
    return;
  }
  for (const auto& [name, object] : layouts_) action(object.get());
}

LayAniObject* LayAniPackage::FindLayout(const char* layout) const {
  if (layout == nullptr) return nullptr;
  const auto it = layouts_.find(layout);
  return it != layouts_.end() ? it->second.get() : nullptr;
}

LayAniPackage* LayAniPackage::FindSubPackage(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& sub : subPackages_) {
    if (sub->name_ == name) return sub.get();
  }
  return nullptr;
}

int LayAniPackage::SetAnime(int index, const char* layout, float startTime, bool play, bool loop,
                            float speed, bool reverse) {
  int previous = 0;
  ForLayouts(layout, [&](LayAniObject* object) {
    previous = object->SetAnime(index, startTime, play, loop, speed, reverse);
  });
  return layout != nullptr ? previous : 0;
}

int LayAniPackage::PlayAnime(int index, bool play, const char* layout, bool reverse, bool loop,
                             float startTime, float speed) {
  return SetAnime(index, layout, startTime, play, loop, speed, reverse);
}

void LayAniPackage::StartAnime(int startFrame, const char* layout, float speed, bool reverse) {
  const float time = static_cast<float>(startFrame) * kFrameSeconds;
  ForLayouts(layout, [&](LayAniObject* object) { object->Start(time, speed, reverse); });
}

void LayAniPackage::StopAnime(const char* layout) {
  ForLayouts(layout, [](LayAniObject* object) { object->SetPlaying(false); });
}

void LayAniPackage::SetFrame(int frame, const char* layout) {
  const float time = static_cast<float>(frame) * kFrameSeconds;
  ForLayouts(layout, [&](LayAniObject* object) { object->SetTime(time); });
}

bool LayAniPackage::SetLoop(bool loop, const char* layout) {
  bool previous = false;
  ForLayouts(layout, [&](LayAniObject* object) { previous = object->SetLoop(loop); });
  return layout != nullptr && previous;
}

void LayAniPackage::SetSpeed(float speed, const char* layout) {
  ForLayouts(layout, [&](LayAniObject* object) { object->SetSpeed(speed); });
}

void LayAniPackage::SetInputEnable(bool enable, bool alsoExternal, const char* layout) {
  ForLayouts(layout, [&](LayAniObject* object) { object->SetInputEnable(enable, alsoExternal); });
}

bool LayAniPackage::SetVisible(bool visible, const char* layout) {
  bool result = false;
  ForLayouts(layout, [&](LayAniObject* object) { result = object->SetVisible(visible); });
  return layout != nullptr && result;
}

bool LayAniPackage::IsAnimePlaying(const char* layout) const {
  bool playing = false;
  ForLayouts(layout, [&](LayAniObject* object) { playing = playing || object->IsPlaying(); });
  return playing;
}

int LayAniPackage::GetCurrentFrame(const char* layout) const {
  const LayAniObject* object = FindLayout(layout);
  return object != nullptr ? TruncateToInt32(object->GetCurrentFrame()) : 0;
}

int LayAniPackage::GetPlayedFrames(const char* layout) const {
  const LayAniObject* object = FindLayout(layout);
  if (object == nullptr) return 0;
  const int32_t frame = TruncateToInt32(object->GetCurrentFrame());
  return object->IsReverse() ? SaturateToInt32(int64_t{object->GetEndFrame()} - frame) : frame;
}

}  // namespace LayoutAnime
