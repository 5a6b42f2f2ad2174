#include "common/source/module/tmap/view/background.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/source/module/tmap/core/cursor/cursor.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/effect/fade.h"
#include "common/source/module/tmap/eventscriptrunner.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/backgroundmodel.h"
#include "common/source/module/tmap/view/floatingobject.h"
#include "engine/drawer/drawer3d.h"
#include "engine/drawer/modeldrawer.h"
#include "engine/layer/defaultlayers.h"
#include "engine/layer/layer.h"
#include "engine/math/quaternion.h"
#include "engine/renderer/drawmanager.h"
#include "engine/scenegraph/light.h"
#include "engine/scenegraph/renderobject.h"
#include "engine/scenegraph/scene.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint8_t kLinearFilter = 1;
constexpr uint8_t kRepeat = 0;
constexpr float kOutlineWidth = 3.0f;
constexpr float kDegrees = 3.14159265358979f / 180.0f;

Background::ObjectFadeFactory g_objectFadeFactory = nullptr;

dav::Layer* ModelLayer() { return dav::DrawManager::Get3dLayers().defaultLayer; }

// The part's name: "a" and two digits of its number (1-based).
std::string PartName(int part) {
  char name[16];
  std::snprintf(name, sizeof name, "a%02d", part + 1);
  return name;
}

Fade* FindFade(uint16_t type) {
  TaskRegistry* root = GetRoot();
  return root != nullptr ? dynamic_cast<Fade*>(root->FindTask(type)) : nullptr;
}

bool IsEventSkipping() {
  TaskRegistry* root = GetRoot();
  const auto* runner =
      root != nullptr
          ? dynamic_cast<const EventScriptRunner*>(root->FindTask(TaskType::kEventScriptExecuter))
          : nullptr;
  return runner != nullptr && runner->IsSkippingEvent();
}

dav::Texture* CommonDeviceTexture(const char* name) { return FindCommonDeviceTexture(name); }

float TextureWidth(const dav::Texture* texture) {
  float width = 0.0f, height = 0.0f;
  return GetDeviceTextureSize(texture, &width, &height) ? width : 0.0f;
}

std::unique_ptr<dav::Sprite3d> MakeGridSprite(dav::Texture* texture) {
  auto sprite = std::make_unique<dav::Sprite3d>();
  if (texture != nullptr) sprite->SetTexture(texture);
  sprite->textureBinding.minFilter = kLinearFilter;
  sprite->textureBinding.magFilter = kLinearFilter;
  sprite->renderObject.priority = Background::kGridPriority;
  sprite->SetBlendMode(1);
  return sprite;
}

}  // namespace

Background::Background() : floating_(std::make_unique<FloatingObject>()) {}

void Background::SetObjectFadeFactory(ObjectFadeFactory factory) { g_objectFadeFactory = factory; }

Background::~Background() {
  floating_.reset();
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  if (package_) package_.reset();
}

int Background::ReadPartNumber(const char* name) {
  int n = 0;
  if (name == nullptr || std::sscanf(name, "a%d", &n) != 1 || n < 1 || n > kParts) return 0;
  return n;
}

std::vector<dav::RenderObject*> Background::FindNodeObjects(const dav::Scene* scene,
                                                            const char* name) {
  std::vector<dav::RenderObject*> objects;
  if (scene == nullptr || name == nullptr) return objects;
  const auto [first, last] = scene->renderObjectNames.equal_range(std::string_view(name));
  for (auto it = first; it != last; ++it) objects.push_back(it->second);
  return objects;
}

bool IsPlainBackgroundName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
  });
}

std::string Background::PathOf(const Map* map) const {
  return map != nullptr ? kFolder + map->GetInfo().text2 + ".zip" : std::string();
}

Background::CacheEntry* Background::FindCache(const std::string& path) {
  for (const auto& entry : cache_) {
    if (entry->path == path) return entry.get();
  }
  return nullptr;
}

void Background::SetMap(Map* map, bool immediate) {
  if (map == map_) return;
  Map* previous = map_;
  map_ = map;
  if (map == nullptr) return;
  released_ = false;
  const bool sameName = previous != nullptr && map->GetInfo().text2 == name_;
  if (sameName && model_ == nullptr) {
    // No model either way: only the grid changes.
    state_ = kChoosePackage;
    return;
  }
  if (!sameName) {
    state_ = FindFade(kFadeType) != nullptr || immediate ? kChoosePackage : kFadeOut;
    return;
  }
  // The same background: the model rises to the new map's placement while
  // the map's objects fade.
  TaskRegistry* root = GetRoot();
  if (root != nullptr && g_objectFadeFactory != nullptr) {
    if (Task* fade = g_objectFadeFactory()) root->AddTask(fade, Task::kPriorityLast);
  }
  state_ = kRiseStart;
}

void Background::PruneCache() {
  cache_.erase(std::remove_if(cache_.begin(), cache_.end(),
                              [&](const std::unique_ptr<CacheEntry>& entry) {
                                return entry.get() != current_;
                              }),
               cache_.end());
}

bool Background::FinishModel(ZipLoader* package, CacheEntry* entry) {
  dav::Scene* scene = entry->model->GetScene();
  if (scene == nullptr) return false;
  scene->animate = true;
  // The ".dds" entries are the model's ".png" textures of the same stem,
  // or the substitute the map names for a stem.
  TextureSubstitutions substitutions;
  if (map_ != nullptr) {
    for (const auto& setting : map_->GetInfo().otherSettings) {
      if (setting->kind != MapOtherSettings::kChangeTexture) continue;
      const auto& change = static_cast<const MapOtherSettings::ChangeTextureInfo&>(*setting);
      substitutions.emplace_back(change.text1, change.text2);
    }
  }
  BindPackageTextures(package, scene, substitutions);
  for (int part = 0; part < kParts; ++part) {
    const std::vector<dav::RenderObject*> objects = FindNodeObjects(scene, PartName(part).c_str());
    entry->alpha[static_cast<size_t>(part)] =
        objects.empty() ? 0.0f : objects.front()->GetMaterial().alpha;
  }
  return true;
}

void Background::PlaceModel() {
  SetupLights();
  const MapInfo& info = map_->GetInfo();
  if (model_ != nullptr && current_ != nullptr) {
    dav::Scene* scene = model_->GetScene();
    for (int part = 0; part < kParts; ++part) {
      const std::vector<dav::RenderObject*> objects =
          FindNodeObjects(scene, PartName(part).c_str());
      if (objects.empty()) continue;
      partAlpha_[static_cast<size_t>(part)] = current_->alpha[static_cast<size_t>(part)];
      const bool paused = (info.savedValue1 & (1u << part)) != 0;
      if (dav::RenderNode* node = scene->FindNode(PartName(part))) {
        node->animationSpeed = paused ? 0.0f : 1.0f;
      }
    }
    model_->SetScale(info.value80);
    model_->SetPosition(info.value84, info.value88, info.value92);
    if (scene != nullptr && scene->GetRoot() != nullptr) {
      scene->GetRoot()->animationSpeed = info.value96;
    }
    model_->renderObject.priority = 0;
    model_->MarkDirty();
  }
  ApplyPartMask();
}

bool Background::AreMapObjectsReady() const {
  if (map_ == nullptr) return true;
  for (const MapObject* object : map_->GetObjects()) {
    if (object != nullptr && !object->IsReady()) return false;
  }
  return true;
}

void Background::OnStageListsReady() {
  if (state_ == kPlaced) state_ = kFadeIn;
}

void Background::Update(float seconds) {
  floating_->Update();
  // Nothing to show before the stage names a map.
  if (map_ == nullptr) return;
  TaskRegistry* root = GetRoot();
  switch (state_) {
    case kFadeOut:
      if (IsEventSkipping()) {
        state_ = kChoosePackage;
        break;
      }
      released_ = false;
      if (root != nullptr && root->FindTask(kStartFadeType) == nullptr) {
        auto* fade = new Fade(Fade::kFadeOutHoldIn, kFadeSeconds, true);
        fade->SetTypeId(kFadeType);
        fade->priority = kFadePriority;
        root->AddTask(fade, Task::kPriorityLast + 1);
      }
      state_ = kWaitCover;
      break;
    case kWaitCover:
      if (const Fade* fade = FindFade(kFadeType);
          fade != nullptr && (fade->mode == Fade::kFadeIn || fade->alpha < 1.0f)) {
        break;
      }
      state_ = kChoosePackage;
      break;
    case kChoosePackage: {
      if (map_ == nullptr) break;
      BuildGrid();
      readyWait_ = 0.0f;
      const std::string path = PathOf(map_);
      if (CacheEntry* entry = FindCache(path)) {
        current_ = entry;
        model_ = entry->model.get();
        name_ = map_->GetInfo().text2;
        state_ = kPlaceModel;
        break;
      }
      if (map_->GetInfo().text2.empty()) {
        // A map without a background: no model to load.
        current_ = nullptr;
        model_ = nullptr;
        name_.clear();
        state_ = kPlaceModel;
        break;
      }
      if (!IsPlainBackgroundName(map_->GetInfo().text2)) {
        // The name comes from the stage file: it may only name a package
        // of the background folder.
        native::Log("[TMap::Background] the background name \"%s\" leaves %s\n",
                    map_->GetInfo().text2.c_str(), kFolder);
        state_ = kFailed;
        break;
      }
      ResourceManager* manager = FindResourceManager(root);
      package_ = manager != nullptr ? manager->LoadZip(path.c_str(), nullptr, 0, false) : nullptr;
      state_ = package_ != nullptr ? kWaitPackage : kFailed;
      break;
    }
    case kWaitPackage:
      if (package_ == nullptr || package_->IsFailed()) {
        state_ = kFailed;
      } else if (package_->IsReady()) {
        name_ = map_ != nullptr ? map_->GetInfo().text2 : std::string();
        state_ = kStartModel;
      }
      break;
    case kStartModel: {
      auto loading = std::make_unique<CacheEntry>();
      loading->path = PathOf(map_);
      loading->model = std::make_unique<dav::ModelDrawer>();
      // Nothing shows while the next model is read.
      current_ = nullptr;
      model_ = nullptr;
      uint32_t size = 0;
      const uint8_t* data = package_ != nullptr ? package_->GetEntryData(0, &size) : nullptr;
      std::string error;
      // The read builds the model's device buffers, which only the thread
      // that holds the renderer's context may make: it runs here, in this
      // update.
      const bool read = ReadBackgroundModel(data, size, loading->model.get(), &error);
      if (!error.empty() && package_ != nullptr) {
        native::Log("[TMapBackground] %s: %s\n", package_->GetEntryName(0), error.c_str());
      }
      const bool loaded = read && package_ != nullptr && FinishModel(package_.get(), loading.get());
      package_.reset();
      if (!loaded) {
        state_ = kFailed;
        break;
      }
      if (cache_.size() >= kCacheSize) cache_.erase(cache_.begin());
      current_ = loading.get();
      model_ = current_->model.get();
      cache_.push_back(std::move(loading));
      state_ = kPlaceModel;
      break;
    }
    case kPlaceModel:
      if (map_ != nullptr) PlaceModel();
      state_ = kFloating;
      break;
    case kFloating:
      // Refused while the floating object still changes: asked again.
      if (!floating_->SetName(map_->GetInfo().floatingName)) break;
      state_ = kWaitReady;
      break;
    case kWaitReady:
      // The floating object always settles (loaded, dropped or failed).
      if (floating_->GetState() != FloatingObject::kIdle) break;
      readyWait_ += seconds;
      if (!AreMapObjectsReady() && readyWait_ < kReadyWaitSeconds) break;
      if (!AreMapObjectsReady()) {
        native::Log("[TMapBackground] the map's objects are not ready after %.0f s\n",
                    kReadyWaitSeconds);
      }
      state_ = kPlaced;
      break;
    case kPlaced:
      break;
    case kFadeIn: {
      if (Fade* fade = FindFade(kFadeType)) {
        if (!released_ && fade->mode != Fade::kFadeIn && fade->alpha >= 1.0f) {
          fade->ReleaseHold();
          released_ = true;
        }
        break;
      }
      state_ = kShown;
      break;
    }
    case kShown:
      break;
    case kRiseStart:
      if (!floating_->SetName(map_->GetInfo().floatingName)) break;
      state_ = kRise;
      [[fallthrough]];
    case kRise: {
      const auto* objects =
          root != nullptr ? dynamic_cast<const ObjectFadeTask*>(root->FindTask(kFadeObjectsType))
                          : nullptr;
      if (objects != nullptr && !objects->IsHalfDone()) break;
      if (model_ != nullptr) {
        const dav::math::Vector3& at = model_->position;
        riseFrom_ = {at.x, at.y, at.z};
      }
      const MapInfo& info = map_->GetInfo();
      riseTo_ = {info.value84, info.value88, info.value92};
      if (root == nullptr ||
          root->StartTiming(kTimingRise, 0.0f, kRiseSeconds, this, false, true) == nullptr) {
        state_ = kShown;
        break;
      }
      BuildGrid();
      FadePartsToMask();
      state_ = kRising;
      break;
    }
    case kRising:
      break;
    case kFailed:
    default:
      native::Log("!!!! モデルデータの読み込みに失敗しました。 !!!!\n");
      package_.reset();
      state_ = kFadeIn;
      break;
  }
}

void Background::BuildGrid() {
  gridRuns_.clear();
  for (auto& sprite : outline_) sprite.reset();
  if (map_ == nullptr) return;
  const float grid = GetMapConstants().gridSize;
  if (!(grid > 0.0f)) return;
  const MapInfo& info = map_->GetInfo();
  const int32_t xMin = map_->GetXMin(), xMax = map_->GetXMax();
  const int32_t yMin = map_->GetYMin(), yMax = map_->GetYMax();
  if (xMax < xMin || yMax < yMin) return;
  dav::Texture* texture = CommonDeviceTexture("gridLine");
  const float texels = texture != nullptr ? TextureWidth(texture) : 0.0f;
  const auto colourOf = [&](uint8_t index) {
    std::array<float, 4> colour{};
    if (index < 4) {
      for (size_t c = 0; c < 4; ++c) colour[c] = info.colors[index][c];
    }
    return colour;
  };
  uint8_t lastIndex = 0;
  for (int32_t y = yMin; y <= yMax; ++y) {
    int32_t x = xMin;
    while (x <= xMax) {
      const MapCellRecord* record = map_->GetCellRecord(x, y);
      const uint8_t index = record != nullptr ? record->value12 : 0;
      int32_t end = x + 1;
      while (end <= xMax) {
        const MapCellRecord* next = map_->GetCellRecord(end, y);
        if ((next != nullptr ? next->value12 : 0) != index) break;
        ++end;
      }
      lastIndex = index;
      const std::array<float, 4> colour = colourOf(index);
      const int32_t count = end - x;
      if (colour[3] > 0.0f) {
        GridRun run;
        run.sprite = MakeGridSprite(texture);
        // Half a texel on: texel 0's line is centred on the cell border.
        run.sprite->SetTextureRect(0.5f, 0.5f, static_cast<float>(count) * texels + 0.5f,
                                   texels + 0.5f);
        run.sprite->textureBinding.wrapS = kRepeat;
        run.sprite->textureBinding.wrapT = kRepeat;
        run.sprite->textureBinding.wrapR = kRepeat;
        run.sprite->size = {static_cast<float>(count) * grid, grid};
        run.sprite->SetPosition(static_cast<float>(x) * grid, 0.0f, static_cast<float>(y) * grid);
        run.colourIndex = index;
        run.colour = colour;
        gridRuns_.push_back(std::move(run));
      }
      x = end;
    }
  }
  outlineColour_ = colourOf(lastIndex);
  dav::Texture* horizontal = CommonDeviceTexture("gridOutlineH");
  dav::Texture* vertical = CommonDeviceTexture("gridOutlineV");
  const float width = static_cast<float>(xMax - xMin + 1) * grid;
  const float depth = static_cast<float>(yMax - yMin + 1) * grid;
  const float h = horizontal != nullptr ? TextureWidth(horizontal) : 0.0f;
  const float v = vertical != nullptr ? TextureWidth(vertical) : 0.0f;
  const float z[2] = {static_cast<float>(yMin) * grid - 1.0f,
                      static_cast<float>(yMax + 1) * grid - 1.0f};
  const float xs[2] = {static_cast<float>(xMin) * grid - 1.0f,
                       static_cast<float>(xMax + 1) * grid - 1.0f};
  for (int i = 0; i < 2; ++i) {
    auto edge = MakeGridSprite(horizontal);
    edge->SetTextureRect(0.0f, 63.0f, h, 67.0f);
    edge->size = {width, kOutlineWidth};
    edge->SetPosition(static_cast<float>(xMin) * grid, 0.0f, z[i]);
    outline_[static_cast<size_t>(i)] = std::move(edge);
    auto side = MakeGridSprite(vertical);
    side->SetTextureRect(63.0f, 0.0f, 67.0f, v);
    side->size = {kOutlineWidth, depth};
    side->SetPosition(xs[i], 0.0f, static_cast<float>(yMin) * grid);
    outline_[static_cast<size_t>(2 + i)] = std::move(side);
  }
}

void Background::SetupLights() {
  dav::Layer* layer = ModelLayer();
  if (layer == nullptr || layer->scene == nullptr || map_ == nullptr) return;
  dav::Scene* scene = layer->scene;
  const MapInfo& info = map_->GetInfo();
  for (int i = 0; i < 3; ++i) {
    const MapPointColor& record = info.pointColors[i];
    const std::string name = std::to_string(i);
    dav::Light* light = scene->FindLight(name);
    if (record.kind == 0) {
      // A disabled record leaves its light dark.
      if (light != nullptr) light->color = {0.0f, 0.0f, 0.0f};
      continue;
    }
    if (light == nullptr) light = scene->CreateLight(name);
    if (light == nullptr) continue;
    const auto about = [](float ax, float ay, float az, float degrees) {
      const float half = degrees * kDegrees * 0.5f;
      const float s = std::sin(half);
      return dav::math::Quaternion{ax * s, ay * s, az * s, std::cos(half)};
    };
    const dav::math::Quaternion q = dav::math::Quaternion::Multiply(
        dav::math::Quaternion::Multiply(about(1, 0, 0, -record.point[0]),
                                        about(0, 1, 0, record.point[1])),
        about(0, 0, 1, record.point[2]));
    light->orientation = q;
    light->type = dav::Light::kDirectional;
    light->color = {record.color[0], record.color[1], record.color[2]};
    light->Invalidate();
  }
}

void Background::SetPartAlpha(int part, float alpha) {
  if (model_ == nullptr) return;
  for (dav::RenderObject* object : FindNodeObjects(model_->GetScene(), PartName(part).c_str())) {
    object->GetMaterial().alpha = alpha;
  }
  model_->MarkDirty();
}

void Background::ApplyPartMask() {
  const uint32_t hidden = map_ != nullptr ? map_->GetInfo().savedValue2 : 0u;
  dav::Scene* scene = model_ != nullptr ? model_->GetScene() : nullptr;
  for (int part = 0; part < kParts; ++part) {
    const bool shown = (hidden & (1u << part)) == 0;
    partShown_[static_cast<size_t>(part)] = shown;
    if (scene == nullptr) continue;
    if (dav::RenderNode* node = scene->FindNode(PartName(part))) {
      node->visible = shown;
      node->Invalidate();
    }
    if (!shown || current_ == nullptr) continue;
    const std::vector<dav::RenderObject*> objects = FindNodeObjects(scene, PartName(part).c_str());
    if (!objects.empty()) {
      objects.front()->GetMaterial().alpha = current_->alpha[static_cast<size_t>(part)];
    }
  }
  if (model_ != nullptr) model_->MarkDirty();
}

void Background::FadePartsToMask() {
  TaskRegistry* root = GetRoot();
  const uint32_t hidden = map_ != nullptr ? map_->GetInfo().savedValue2 : 0u;
  dav::Scene* scene = model_ != nullptr ? model_->GetScene() : nullptr;
  for (int part = 0; part < kParts; ++part) {
    const bool shown = (hidden & (1u << part)) == 0;
    if (shown == partShown_[static_cast<size_t>(part)]) continue;
    partShown_[static_cast<size_t>(part)] = shown;
    if (shown) {
      if (dav::RenderNode* node = scene != nullptr ? scene->FindNode(PartName(part)) : nullptr) {
        node->visible = true;
        node->Invalidate();
      }
      SetPartAlpha(part, 0.0f);
    }
    if (root != nullptr) {
      root->StartTiming((shown ? kTimingPartIn : kTimingPartOut) + part, 0.0f, kPartFadeSeconds,
                        this, false, true);
    }
  }
}

void Background::OnTiming(TimingParameter* timing) {
  if (timing == nullptr) return;
  const int32_t id = timing->key.id;
  const float t = timing->progress;
  const bool done = timing->IsFinished() || t >= 1.0f;
  if (id == kTimingRise) {
    if (model_ == nullptr || map_ == nullptr) {
      if (done) state_ = kShown;
      return;
    }
    const float y = riseFrom_[1] + (riseTo_[1] - riseFrom_[1]) * t;
    model_->SetPosition(riseFrom_[0] + (riseTo_[0] - riseFrom_[0]) * t, y,
                        riseFrom_[2] + (riseTo_[2] - riseFrom_[2]) * t);
    const uint32_t rise = map_->GetInfo().value104;
    if (dav::Scene* scene = model_->GetScene()) {
      for (int part = 0; part < kParts; ++part) {
        if ((rise & (1u << part)) == 0) continue;
        if (dav::RenderNode* node = scene->FindNode(PartName(part))) {
          node->SetPosition({0.0f, -y, 0.0f});
        }
      }
    }
    model_->MarkDirty();
    if (done) state_ = kShown;
    return;
  }
  if (id >= kTimingPartIn && id < kTimingPartIn + kParts) {
    const int part = id - kTimingPartIn;
    SetPartAlpha(part, done ? partAlpha_[static_cast<size_t>(part)]
                            : t * partAlpha_[static_cast<size_t>(part)]);
    return;
  }
  if (id >= kTimingPartOut && id < kTimingPartOut + kParts) {
    const int part = id - kTimingPartOut;
    SetPartAlpha(part, done ? 0.0f : (1.0f - t) * partAlpha_[static_cast<size_t>(part)]);
    if (done && model_ != nullptr) {
      if (dav::RenderNode* node = model_->GetScene() != nullptr
                                      ? model_->GetScene()->FindNode(PartName(part))
                                      : nullptr) {
        node->visible = false;
        node->Invalidate();
      }
    }
  }
}

void Background::PauseModelAnimation(bool pause) {
  if (state_ < kShown || model_ == nullptr || model_->GetScene() == nullptr) return;
  if (dav::RenderNode* root = model_->GetScene()->GetRoot()) {
    root->animationSpeed = pause ? 0.0f : 1.0f;
  }
}

void Background::PausePart(const char* name, bool pause) {
  if (state_ < kShown || model_ == nullptr || model_->GetScene() == nullptr) return;
  dav::RenderNode* node = name != nullptr ? model_->GetScene()->FindNode(name) : nullptr;
  if (node == nullptr) {
    native::Log("[TMapBackground] 指定されたノード(%s)が見つかりません。\n", name ? name : "");
    return;
  }
  node->animationSpeed = pause ? 0.0f : 1.0f;
  const int n = ReadPartNumber(name);
  if (n > 0 && map_ != nullptr) {
    uint32_t& mask = map_->GetInfo().savedValue1;
    mask = pause ? mask | (1u << (n - 1)) : mask & ~(1u << (n - 1));
  }
}

void Background::SetPartVisible(const char* name, bool visible) {
  if (model_ == nullptr || model_->GetScene() == nullptr || map_ == nullptr) return;
  dav::RenderNode* node = name != nullptr ? model_->GetScene()->FindNode(name) : nullptr;
  if (node == nullptr) {
    native::Log("[TMapBackground] 指定されたノード(%s)が見つかりません。\n", name ? name : "");
    return;
  }
  node->visible = visible;
  node->Invalidate();
  const int n = ReadPartNumber(name);
  if (n > 0) {
    uint32_t& mask = map_->GetInfo().savedValue2;
    mask = visible ? mask & ~(1u << (n - 1)) : mask | (1u << (n - 1));
    partShown_[static_cast<size_t>(n - 1)] = visible;
  }
}

void Background::Draw() {
  drawnGrid_ = 0;
  floatingDrawn_ = false;
  if (state_ == kFailed) return;
  dav::Layer* layer = ModelLayer();
  if (layer == nullptr || layer->scene == nullptr) return;
  if (model_ != nullptr && model_->GetScene() != nullptr &&
      !(state_ >= kChoosePackage && state_ <= kFloating)) {
    layer->Draw(model_);
  }
  if (map_ != nullptr && map_->GetInfo().floatingShown != 0) floatingDrawn_ = floating_->Draw();
  if (!GetMapDisplaySwitches().gridLinesVisible) return;
  const float fade = GetObjectOpacity();
  const auto draw = [&](dav::Sprite3d* sprite, const std::array<float, 4>& colour) {
    if (sprite == nullptr) return;
    const float a = colour[3] * fade;
    sprite->SetColor(colour[0] * a, colour[1] * a, colour[2] * a, a);
    layer->Draw(sprite);
    ++drawnGrid_;
  };
  for (GridRun& run : gridRuns_) draw(run.sprite.get(), run.colour);
  for (auto& edge : outline_) draw(edge.get(), outlineColour_);
}

}  // namespace TMap
