#include "common/source/module/tmap/effect/mapeffectplayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/source/module/tmap/core/resource/resourceloader.h"
#include "common/source/module/tmap/core/resource/resourcemanager.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/stage/stage.h"
#include "common/source/module/tmap/core/timing/timingmanager.h"
#include "common/source/module/tmap/core/unit/unit.h"
#include "common/source/module/tmap/effect/texteffector.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/file/zip.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/script/luastate.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"
#include "common/source/utility/drawing/effectplayer/effectplayer3d.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

namespace {

ParticleEffectFactory& MapEffectParticleFactory() {
  static ParticleEffectFactory factory;
  return factory;
}

float MapEffectGridSize() { return GetMapConstants().gridSize; }

// A turn of -90 degrees about the x axis.
dav::math::Quaternion MapEffectBaseRotation() {
  constexpr float kHalfRoot = 0.70710678f;
  return {-kHalfRoot, 0.0f, 0.0f, kHalfRoot};
}

float MapEffectNumberAt(lua_State* L, int table, int index) {
  lua_rawgeti(L, table, index);
  const float value = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : 0;
  lua_pop(L, 1);
  return value;
}

int32_t MapEffectGlobalInteger(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  const int32_t value =
      lua_type(L, -1) == LUA_TNUMBER ? static_cast<int32_t>(lua_tonumber(L, -1)) : 0;
  lua_pop(L, 1);
  return value;
}

void MapEffectGlobalBool(lua_State* L, const char* name, bool* out) {
  PushGlobalRaw(L, name);
  if (lua_type(L, -1) == LUA_TBOOLEAN) *out = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
}

}  // namespace

void SetParticleEffectFactory(ParticleEffectFactory factory) {
  MapEffectParticleFactory() = std::move(factory);
}

EffectPlayer::EffectPlayer(const std::string& name, int16_t x, int16_t y, uint8_t index)
    : Task(kType, false),
      ssaIndex(index),
      cellX(x),
      cellY(y),
      name_(name),
      outcome_(std::make_shared<EffectHandle::State>()) {
  outcome_->task = this;
}

EffectPlayer::~EffectPlayer() {
  if (TaskRegistry* root = GetRoot()) root->CancelTimings(this);
  // A task deleted without ending (the map torn down) has not finished.
  if (outcome_->outcome == EffectHandle::kRunning) {
    outcome_->outcome = state == kStateFinished ? EffectHandle::kFinished : EffectHandle::kFailed;
  }
  outcome_->task = nullptr;
}

void EffectPlayer::End() {
  if (outcome_->outcome == EffectHandle::kRunning) {
    outcome_->outcome = state == kStateFailed ? EffectHandle::kFailed : EffectHandle::kFinished;
  }
  Task::End();
}

void EffectPlayer::GetInformationMessageId(int32_t* messageId, int32_t* hideCount) {
  (void)hideCount;
  if (messageId != nullptr) *messageId = -2;
}

void EffectPlayer::RequestPackage() {
  ResourceManager* manager = FindResourceManager(GetRoot());
  if (manager == nullptr) {
    package_.reset();
    return;
  }
  uint32_t size = 0;
  const uint8_t* image =
      name_.empty() ? nullptr : manager->GetEffectPackageData(name_.c_str(), &size);
  package_ = manager->LoadEffectPackage(name_.c_str(), image, size, false);
}

void EffectPlayer::Update(const TaskParam& param) {
  switch (state) {
    case kStateNew:
      RequestPackage();
      state = kStateLoading;
      [[fallthrough]];
    case kStateLoading:
      if (package_ == nullptr || package_->IsFailed()) {
        native::Log("[TMapEffectPlayer] %s 読み込み中にエラーが発生しました。\n", name_.c_str());
        state = kStateFailed;
        break;
      }
      if (!package_->IsReady()) break;
      state = kStateBuilding;
      [[fallthrough]];
    case kStateBuilding:
      if (!BuildPlayer(package_->GetZipHandle())) {
        state = kStateFailed;
        break;
      }
      state = kStatePlaying;
      PlayStep(param);
      break;
    case kStatePlaying:
      PlayStep(param);
      break;
    case kStateFinished:
      StopKeptChannels();
      End();
      break;
    case kStateFailed:
      Sound::Specific::GetSe().StopAll();
      End();
      break;
    default:
      break;
  }
}

void EffectPlayer::ReadConfiguration(Zip::Handle* zip) {
  const int entry = zip != nullptr ? zip->find("config.luac") : -1;
  if (entry < 0) return;
  const uint8_t* bytes = zip->getData(entry);
  if (bytes == nullptr) return;
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr) return;
  if (lua.DoBuffer(bytes, zip->getLoadedSize(entry), name_.c_str()) != LUA_OK) {
    native::Log("[TMapEffectPlayer] %s: config.luac が実行できません。既定の設定で再生します。\n",
                name_.c_str());
    return;
  }
  lua_settop(L, 0);
  useType = MapEffectGlobalInteger(L, "UseType");
  loopPoints.clear();
  if (CallGlobalForTable(lua, "GetLoopPoint")) {
    const size_t count = std::min<size_t>(lua_rawlen(L, -1), kMaxConfigEntries);
    for (size_t i = 1; i <= count; ++i) {
      lua_rawgeti(L, -1, static_cast<lua_Integer>(i));
      if (lua_type(L, -1) == LUA_TTABLE) {
        const int pair = lua_absindex(L, -1);
        loopPoints.push_back({MapEffectNumberAt(L, pair, 1), MapEffectNumberAt(L, pair, 2)});
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  effectType = MapEffectGlobalInteger(L, "EffectType");
  soundCues.clear();
  if (CallGlobalForTable(lua, "GetPlaySe")) {
    const size_t count = std::min<size_t>(lua_rawlen(L, -1), kMaxConfigEntries);
    for (size_t i = 1; i <= count; ++i) {
      lua_rawgeti(L, -1, static_cast<lua_Integer>(i));
      if (lua_type(L, -1) == LUA_TTABLE) {
        const int item = lua_absindex(L, -1);
        SoundCue cue;
        cue.time = MapEffectNumberAt(L, item, 1);
        lua_rawgeti(L, item, 2);
        if (lua_type(L, -1) == LUA_TSTRING) cue.name = lua_tostring(L, -1);
        lua_pop(L, 1);
        lua_rawgeti(L, item, 3);
        cue.loop = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        if (!cue.name.empty()) soundCues.push_back(std::move(cue));
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  rotationType = MapEffectGlobalInteger(L, "RotationType");
  MapEffectGlobalBool(L, "IsStopSe", &stopSoundsAtEnd);
  MapEffectGlobalBool(L, "ZTest", &depthTest);
  auto text = std::make_unique<TextEffector>();
  text->ReadSettings(L);
  if (text->HasText()) textEffector_ = std::move(text);
}

bool EffectPlayer::AcceptsKind(int32_t) const { return true; }

bool EffectPlayer::BuildPlayer(Zip::Handle* zip) {
  if (zip == nullptr) return false;
  if (!released_) ReadConfiguration(zip);
  if (!AcceptsKind(effectType)) return false;
  const float grid = MapEffectGridSize();
  const dav::math::Vector3 base =
      dav::math::Vector3{(static_cast<float>(cellX) + 0.5f) * grid, 20.0f,
                         (static_cast<float>(cellY) + 0.5f) * grid} +
      AttachedOffset();
  const bool particle = effectType == kKindParticle || effectType == kKindParticleScreen;
  const bool screen = effectType == kKindScreen || effectType == kKindParticleScreen;
  player_.reset();
  if (particle && MapEffectParticleFactory()) player_ = MapEffectParticleFactory()(screen);
  if (player_ == nullptr) {
    if (screen) {
      player_ = std::make_unique<EffectPlayerScreen>();
    } else {
      // The animation's plane laid onto the map (its +y up the screen,
      // towards -z), facing the map's camera above it.
      auto flat = std::make_unique<EffectPlayerMap>();
      flat->SetRotation(MapEffectBaseRotation());
      player_ = std::move(flat);
    }
  }
  drawPriority = screen ? kScreenPriority : kMapPriority;
  if (priorityOverride >= 0) drawPriority = priorityOverride;
  if (effectType == kKindScreen) {
    const dav::math::Size2 size = dav::DrawManager::GetScreenSize();
    player_->position = {size.width * 0.5f, size.height * 0.5f, 0.0f};
  } else {
    player_->position = base;
  }
  if (!released_) position_ = player_->position;
  player_->Load(zip);
  player_->SetStopOnInput(stopOnInput_);
  player_->SetFlip(flipHorizontal_, flipVertical_);
  for (const LoopPoint& loop : loopPoints) player_->AddLoopRange(loop.from, loop.to);
  int index = ssaIndex;
  if (rotationType == 2 && direction < kNoDirection) {
    static constexpr int kByDirection[4] = {0, 3, 1, 2};
    index = kByDirection[direction];
  }
  player_->setSSAIndex(index);
  if (Unit* unit = FindAttachedObject()) {
    if (useType == 1) {
      // Large machines get a larger effect.
      float scale = 1.0f;
      const uint8_t size = unit->GetSizeClass();
      if (size == 4) scale = 1.1f;
      if (size == 5) scale = 1.3f;
      if (size == 6) {
        const Footprint footprint = unit->GetFootprint();
        scale = 1.0f + 0.1f * static_cast<float>(std::max(footprint.width, footprint.height));
      }
      player_->SetUniformScale(scale);
    }
    if (rotationType == 0 && unit->direction != 2) {
      static constexpr float kFacing[4] = {180.0f, 90.0f, 0.0f, -90.0f};
      if (unit->direction < 4) player_->SetAngle(kFacing[unit->direction]);
    }
  }
  player_->speed = speed;
  if (textEffector_ != nullptr) {
    // The package's "tex@font" image, when it has one, colours the glyphs.
    dav::TexturePtr font;
    if (package_ != nullptr) {
      package_->CollectTextures();
      font = package_->FindTexture("tex@font");
    }
    textEffector_->Render(font.get());
  }
  if (released_) {
    // Back from a battle scene: the frame it was showing, paused as it was.
    player_->position = position_;
    player_->SetPause(false);
    player_->SetTime(keptTime_);
    player_->Update(0.0f);
    player_->SetPause(keptPaused_);
    released_ = false;
  } else if ((flags & kFlagStartPaused) != 0) {
    player_->SetPause(true);
  }
  return true;
}

void EffectPlayer::SetFlipVertical(bool on) {
  if (player_ == nullptr) return;
  flipVertical_ = on;
  player_->SetFlip(flipHorizontal_, flipVertical_);
}

void EffectPlayer::SetFlipHorizontal(bool on) {
  if (player_ == nullptr) return;
  flipHorizontal_ = on;
  player_->SetFlip(flipHorizontal_, flipVertical_);
}

void EffectPlayer::SetStopOnInput(bool on) {
  stopOnInput_ = on;
  if (player_ != nullptr) player_->SetStopOnInput(on);
}

void EffectPlayer::PlayStep(const TaskParam& param) {
  if (startListener != nullptr && (flags & kFlagStartTold) == 0) {
    flags |= kFlagStartTold;
    startListener->OnStart(this);
  }
  player_->Update(param.deltaTime);
  if (param.buttons != nullptr && param.mouse != nullptr) {
    player_->StopOnInput(param.buttons->triggered, param.mouse->released);
  }
  PlayDueCues();
  if (!player_->IsPlaying()) state = kStateFinished;
}

// A cue fires when the effect time passes it; a looping effect whose time
// fell back below the last check fires its non-looping cues again.
void EffectPlayer::PlayDueCues() {
  if ((flags & kFlagSound) == 0 || player_ == nullptr || player_->IsPaused()) return;
  const float now = player_->GetTime();
  Sound::Specific::Se& se = Sound::Specific::GetSe();
  for (SoundCue& cue : soundCues) {
    if (cue.played) continue;
    if (!(cue.time >= lastSoundTime_ && now > cue.time)) continue;
    se.PushParams();
    se.GetParams().playVolume = 1.0f;
    se.GetParams().pause = false;
    se.GetParams().loop = cue.loop;
    const int channel = se.Play((cue.name + ".hqa").c_str(), nullptr);
    se.PopParams();
    cue.played = cue.loop;
    if (cue.loop || stopSoundsAtEnd) cue.channel = channel;
  }
  lastSoundTime_ = now;
}

void EffectPlayer::StopKeptChannels() {
  Sound::Specific::Se& se = Sound::Specific::GetSe();
  for (SoundCue& cue : soundCues) {
    if (cue.channel >= 0) se.Stop(cue.channel);
    cue.channel = -1;
  }
}

void EffectPlayer::Draw(const TaskParam& param) {
  (void)param;
  if (state != kStatePlaying || (flags & kFlagVisible) == 0 || player_ == nullptr) return;
  player_->SetColor(colour[0], colour[1], colour[2], colour[3]);
  if (auto* screen = dynamic_cast<EffectPlayerScreen*>(player_.get())) {
    screen->DrawAt(drawPriority, nullptr);
  } else if (auto* particles = dynamic_cast<EffectPlayer3D*>(player_.get())) {
    particles->SetPriority(drawPriority);
    particles->Draw();
  } else if (auto* flat = dynamic_cast<EffectPlayerMap*>(player_.get())) {
    // Sorted by the effect's priority: the map's ground, drawn before it,
    // must not paint over it.
    flat->SetPriority(drawPriority);
    flat->Draw(nullptr);
  }
  if (textEffector_ != nullptr) {
    const dav::math::Vector3& at = player_->position;
    if (effectType == kKindScreen || effectType == kKindParticleScreen) {
      textEffector_->DrawOnScreen(at.x, at.y, 1.0f, 1.0f, colour[3], drawPriority);
    } else {
      textEffector_->DrawOnGround(at.x, at.z, 1.0f, 1.0f, colour[3], drawPriority);
    }
  }
}

void EffectPlayer::Terminate(const TaskParam& param) {
  Task::Terminate(param);
  if (player_ != nullptr) player_->Stop();
  if (state != kStateFailed) state = kStateFinished;
}

void EffectPlayer::SetPosition(const dav::math::Vector3& worldPosition) {
  if (player_ == nullptr) return;
  const dav::math::Vector3 placed = worldPosition + AttachedOffset();
  player_->position = placed;
  position_ = placed;
}

Unit* EffectPlayer::FindAttachedObject() const {
  TaskRegistry* root = GetRoot();
  const auto* stage =
      root != nullptr ? dynamic_cast<const Stage*>(root->FindTask(TaskType::kStage)) : nullptr;
  Map* map = stage != nullptr ? stage->GetCurrentMap() : nullptr;
  const Cell* cell = map != nullptr ? map->GetCellAt(cellX, cellY) : nullptr;
  return cell != nullptr ? cell->occupant : nullptr;
}

dav::math::Vector3 EffectPlayer::AttachedOffset() const {
  if ((effectType != kKindMap && effectType != kKindParticle) || (flags & kFlagFollowUnit) == 0) {
    return {0.0f, 0.0f, 0.0f};
  }
  const Unit* unit = FindAttachedObject();
  return unit != nullptr ? unit->GetPieceOffset(unit->GetTerrainLayer()) : dav::math::Vector3{};
}

void EffectPlayer::SetCellPosition(int16_t x, int16_t y) {
  const float grid = MapEffectGridSize();
  SetPosition({(static_cast<float>(x) + 0.5f) * grid, 0.0f, (static_cast<float>(y) + 0.5f) * grid});
}

void EffectPlayer::OnTiming(TimingParameter* timing) {
  if (timing == nullptr || timing->key.id != kTimingMove || player_ == nullptr) return;
  const float t = timing->GetEased();
  player_->position = position_ + (moveTarget_ - position_) * t;
}

void EffectPlayer::MoveTo(const dav::math::Vector3& target, float seconds) {
  TaskRegistry* root = GetRoot();
  if (player_ == nullptr || root == nullptr) return;
  // A move starts where the effect stands, also when an earlier move is
  // under way or over (the later call takes over with its own time).
  position_ = player_->position;
  moveTarget_ = target;
  // One of no time (or none given) lands with the next frame's timings.
  constexpr float kShortestMove = 0.001f;
  root->StartTiming(kTimingMove, 0.0f, seconds > kShortestMove ? seconds : kShortestMove, this,
                    false, true);
}

void EffectPlayer::ReleaseResources() {
  if (state != kStatePlaying || player_ == nullptr) return;
  keptTime_ = player_->GetTime();
  keptPaused_ = player_->IsPaused();
  position_ = player_->position;
  player_.reset();
  if (package_ != nullptr) {
    if (ResourceManager* manager = FindResourceManager(GetRoot())) manager->Remove(package_);
    package_->Release();
    package_.reset();
  }
  released_ = true;
}

void EffectPlayer::ReloadResources() {
  if (released_) RequestPackage();
}

bool EffectPlayer::IsReloaded() {
  if (!released_) return true;
  if (package_ == nullptr || package_->IsFailed()) {
    native::Log("[TMapEffectPlayer] %s 読み込み中にエラーが発生しました。\n", name_.c_str());
    released_ = false;
    state = kStateFailed;
    return true;
  }
  if (!package_->IsReady()) return false;
  if (!BuildPlayer(package_->GetZipHandle())) {
    released_ = false;
    state = kStateFailed;
  }
  return true;
}

void EffectPlayer::SetSsaIndex(uint8_t index) {
  if (player_ != nullptr) player_->setSSAIndex(index);
  ssaIndex = index;
}

void EffectPlayer::SetRotation(float degrees) {
  if (player_ != nullptr) player_->SetAngle(degrees);
}

void EffectPlayer::GetCell(int16_t* x, int16_t* y) const {
  int16_t cx = -1;
  int16_t cy = -1;
  if (player_ != nullptr) {
    const float grid = MapEffectGridSize();
    if (grid > 0.0f) {
      cx = static_cast<int16_t>(std::trunc(player_->position.x / grid - 0.5f));
      cy = static_cast<int16_t>(std::trunc(player_->position.z / grid - 0.5f));
    }
  }
  if (x != nullptr) *x = cx;
  if (y != nullptr) *y = cy;
}

bool EffectPlayer::RemoveLoopPoint() {
  if (player_ == nullptr) return false;
  return player_->ExitLoop() || loopPoints.empty();
}

void EffectPlayer::SetPaused(bool paused) {
  if (player_ != nullptr) player_->SetPause(paused);
}

void EffectPlayer::SetLoop(bool loop) {
  if (player_ != nullptr) player_->SetLoop(loop);
}

void EffectPlayer::SetEngineScale(float scale) {
  if (player_ != nullptr) player_->SetScale({scale, scale, scale});
}

void EffectPlayer::SetEngineSpeed(float factor) {
  speed = factor;
  if (player_ != nullptr) player_->speed = factor;
}

void EffectPlayer::SetEngineTime(float seconds) {
  if (player_ != nullptr) player_->SetTime(seconds);
}

float EffectPlayer::GetPlayTime() const { return player_ != nullptr ? player_->GetTime() : 0.0f; }

void EffectPlayer::Stop() {
  if (player_ != nullptr) player_->Stop();
  state = kStateFinished;
}

}  // namespace TMap
