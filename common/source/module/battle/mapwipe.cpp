#include "common/source/module/battle/mapwipe.h"

#include <algorithm>
#include <utility>

#include "common/source/module/battle/battleloader.h"
#include "common/source/module/battle/battlelog.h"
#include "common/source/module/battle/battletasks.h"
#include "common/source/module/battle/slate.h"
#include "common/source/system/file/file.h"

namespace Btl {

namespace {

constexpr const char* kEntries[3] = {"s.fgv", "l.fgv", "e.fgv"};

// Steps of the loader.
enum : int32_t {
  kStepRead = 0,
  kStepWaitRead = 1,
  kStepEffect0 = 2,  // then one per effect
  kStepDone = 5,
};

// A name that could leave the wipe folder names no package.
bool IsSafeName(const std::string& name) {
  return !name.empty() && name.find("..") == std::string::npos &&
         name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
}

// The running battle's map wipe (main thread only).
struct MapWipeState {
  std::string name;
  WipeSet* set = nullptr;  // borrowed from the wipe cache
  bool ready = false;
  std::unique_ptr<MapWipeLoader> loader;
  int32_t index = 0;
  float elapsed = 0.0f;
  bool uncover = false;
  int32_t loadState = 0;
  // The effect shown in place of the one that took over from it, and for how
  // many updates (-1: none).
  int32_t previous = -1;
  int32_t held = 0;
};

// An effect that starts running shows nothing (or a part) in its first
// frames: it runs unseen while the one it takes over from stays on screen
// in its place, until it has reached this frame (or at most this many
// updates), so the screen neither flashes black between the two nor
// shows what the wipe covers. Only one of them is drawn: two see-through
// covers over each other would show a brighter colour.
constexpr int32_t kHandOffFrames = 2;
constexpr int32_t kMostHandOffUpdates = 4;

MapWipeState& Wipe() {
  static MapWipeState state;
  return state;
}

// The wipe name of the first scene's background: its entry 1 for a scene
// of kind 4, else its entry 0.
std::string FirstSceneWipeName() {
  const Slate& slate = GetSlate();
  if (slate.records.empty() || slate.records.front() == nullptr) return {};
  const SceneRecord& record = *slate.records.front();
  const Scene::SceneBgEntry& bg = record.bgs[record.sceneKind == 4 ? 1 : 0];
  return bg.dataA != nullptr ? std::string(bg.dataA) : std::string();
}

}  // namespace

WipeSet* WipeCache::Find(std::string_view name) {
  if (name.empty()) return nullptr;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->name != name) continue;
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().set.get();
  }
  return nullptr;
}

void WipeCache::Add(std::string_view name, std::unique_ptr<WipeSet> set) {
  if (set == nullptr) return;
  while (!entries_.empty() && entries_.size() >= std::max<size_t>(capacity_, 1)) {
    entries_.pop_back();
  }
  entries_.push_front(Entry{std::string(name), std::move(set)});
}

void WipeCache::Clear() { entries_.clear(); }

void WipeCache::Reset() {
  Clear();
  capacity_ = kDefaultCapacity;
}

WipeCache& GetWipeCache() {
  static WipeCache cache;
  return cache;
}

MapWipeLoader::MapWipeLoader(std::string name)
    : name_(std::move(name)), path_("data/battle/bg/wipe/map/" + name_ + ".zip") {}

MapWipeLoader::~MapWipeLoader() = default;

void MapWipeLoader::Fail() {
  Log(0, "エラー：\"%s\"の読み込みに失敗しました", path_.c_str());
  request_.reset();
  package_.reset();
  set_.reset();
  step_ = -1;
}

bool MapWipeLoader::Step() {
  switch (step_) {
    case kStepRead:
      request_ = std::make_unique<File::Handle>();
      if (!IsSafeName(name_) || !request_->open(path_.c_str())) {
        Fail();
        return false;
      }
      request_->read();
      step_ = kStepWaitRead;
      return true;
    case kStepWaitRead: {
      if (request_->wait(false)) return true;
      uint8_t* bytes =
          request_->getState() == File::Handle::kDone ? request_->getData(true) : nullptr;
      const uint32_t size = request_->getSize();
      request_.reset();
      // The holder takes the bytes over (and frees them when it refuses).
      package_ = bytes != nullptr ? MakeZipHolder(bytes, size) : nullptr;
      if (package_ == nullptr) {
        Fail();
        return false;
      }
      set_ = std::make_unique<WipeSet>();
      step_ = kStepEffect0;
      return true;
    }
    case kStepEffect0:
    case kStepEffect0 + 1:
    case kStepEffect0 + 2: {
      const int i = step_ - kStepEffect0;
      if (!set_->effects[i].Create(package_->Zip(), kEntries[i], kMapWipePriority - i,
                                   kMapWipeScale)) {
        Fail();
        return false;
      }
      if (++step_ < kStepDone) return true;
      package_.reset();
      loaded_ = true;
      step_ = -1;
      return false;
    }
    default:
      return false;
  }
}

std::unique_ptr<WipeSet> MapWipeLoader::TakeSet() { return loaded_ ? std::move(set_) : nullptr; }

int32_t GetMapWipeLoadState() { return Wipe().ready ? 2 : Wipe().loadState; }
void SetMapWipeLoadState(int32_t state) { Wipe().loadState = state; }
void RequestMapUncover() { Wipe().uncover = true; }
void ClearMapWipeReady() { Wipe().ready = false; }
int32_t GetMapWipeEffectIndex() { return Wipe().index; }
const WipeEffect* GetMapWipeEffect(int i) {
  const MapWipeState& w = Wipe();
  return w.ready && w.set != nullptr && i >= 0 && i < 3 ? &w.set->effects[i] : nullptr;
}

void MapWipe::Start() {
  MapWipeState& w = Wipe();
  const auto* given = reinterpret_cast<const char*>(GetUserParam());
  std::string name = given != nullptr ? std::string(given) : FirstSceneWipeName();
  w.uncover = false;
  w.elapsed = 0.0f;
  w.index = 0;
  w.previous = -1;
  if (name.empty()) {
    RequestEnd();
    return;
  }
  w.name = std::move(name);
  w.loader.reset();
  w.set = GetWipeCache().Find(w.name);
  w.ready = w.set != nullptr;
  if (!w.ready) {
    w.loader = std::make_unique<MapWipeLoader>(w.name);
    w.loadState = 1;
  }
}

void MapWipe::Update(const TaskUpdateParam& param) {
  MapWipeState& w = Wipe();
  if (w.loader != nullptr) {
    if (w.loader->Step()) return;
    if (!w.loader->IsLoaded()) {
      w.loader.reset();
      w.loadState = 3;
      SetMapWipeCovered(true);
      RequestEnd();
      return;
    }
    GetWipeCache().Add(w.name, w.loader->TakeSet());
    w.loader.reset();
    w.set = GetWipeCache().Find(w.name);
    w.ready = w.set != nullptr;
    w.loadState = 2;
  }
  if (!w.ready || w.set == nullptr) {
    RequestEnd();
    return;
  }
  WipeEffect* effects = w.set->effects;
  if (effects[2].IsFinished()) {
    RequestEnd();
    return;
  }
  if (w.index == 0) {
    w.elapsed += param.deltaTime;
    const int32_t frame = static_cast<int32_t>(w.elapsed / kWipeFrameLength);
    if (frame + 1 >= effects[0].GetFrameCount() || w.uncover) {
      effects[0].ForceFrame(effects[0].GetCurrentFrame());
      w.previous = 0;
      w.held = 0;
      effects[1].SetLooping(true);
      effects[1].Show(true);
      w.index = 1;
      SetMapWipeCovered(true);
    } else {
      effects[0].Show(true);
      effects[0].ForceFrame(frame);
    }
  }
  if (w.index == 1 && w.uncover) {
    if (w.previous >= 0) effects[w.previous].Show(false);
    w.previous = 1;
    w.held = 0;
    effects[2].Show(true);
    w.index = 2;
  } else if (w.index == 2) {
    effects[2].Step(param.deltaTime);
  }
  if (w.previous >= 0 && w.previous != w.index) {
    WipeEffect& held = effects[w.previous];
    if (effects[w.index].GetCurrentFrame() >= kHandOffFrames || ++w.held > kMostHandOffUpdates) {
      held.Show(false);
      w.previous = -1;
    } else if (w.previous == 0) {
      held.ForceFrame(held.GetCurrentFrame());  // the closing effect holds still
    }
  }
}

void MapWipe::Draw() {
  const MapWipeState& w = Wipe();
  if (!w.ready || w.set == nullptr || w.set->effects[2].IsFinished()) return;
  const bool handingOff = w.previous >= 0 && w.previous != w.index;
  w.set->effects[handingOff ? w.previous : w.index].Draw();
}

void MapWipe::End() {
  MapWipeState& w = Wipe();
  if (w.ready && w.set != nullptr) {
    // The cached set is ready for the next battle.
    for (WipeEffect& effect : w.set->effects) {
      effect.Show(false);
      effect.ForceFrame(0);
    }
  }
  // A load cut short by the battle's end is dropped.
  if (w.loader != nullptr) {
    w.loader.reset();
    w.loadState = 0;
  }
  w.set = nullptr;
  w.previous = -1;
  w.ready = false;
  w.name.clear();
  SetMapWipeCovered(true);
}

}  // namespace Btl
