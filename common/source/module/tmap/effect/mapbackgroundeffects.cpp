#include "common/source/module/tmap/effect/mapbackgroundeffects.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/core/task/maptask.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/utility/drawing/effectplayer/effectplayer.h"

namespace TMap {

namespace {

constexpr float kMaxTurnDegrees = 180.0f;

bool IsSkipping() {
  const TaskRegistry* root = GetRoot();
  return root != nullptr && (root->GetFlags() & TaskRegistry::kFlagEventSkipRunning) != 0;
}

// Silent, paused and without a unit to follow: the background effects
// play on the ground wherever they are placed.
void MakeBackgroundPlayer(EffectPlayer* player) {
  player->flags = static_cast<uint8_t>(
      (player->flags | EffectPlayer::kFlagStartPaused) &
      ~(EffectPlayer::kFlagSound | EffectPlayer::kFlagFollowUnit | EffectPlayer::kFlagVisible));
}

void SetShownFlag(EffectPlayer* player, bool shown) {
  if (player == nullptr) return;
  if (shown) {
    player->flags |= EffectPlayer::kFlagVisible;
  } else {
    player->flags = static_cast<uint8_t>(player->flags & ~EffectPlayer::kFlagVisible);
  }
}

int32_t RandomInt(int32_t a, int32_t b) {
  return MersenneTwister::NextInt(GetSharedRandom(), std::min(a, b), std::max(a, b));
}

}  // namespace

Donpachi::Definition Donpachi::Definition::From(const MapOtherSettings::DonpachiInfo& record) {
  Definition d;
  d.count = record.value16;
  d.scaleMin = record.scaleX;
  d.scaleMax = record.scaleY;
  d.fixedRotation = record.value17 != 0;
  d.heightMin = static_cast<int16_t>(record.value18);
  d.heightMax = static_cast<int16_t>(record.value20);
  d.front = record.value23 != 0;
  d.speed = record.value24;
  d.heading = static_cast<int16_t>(record.value26);
  d.wanders = record.value32 != 0;
  d.animation = record.value22;
  d.effect = record.name;
  return d;
}

Donpachi::Donpachi() = default;

Donpachi::~Donpachi() { ReleaseAll(); }

void Donpachi::Setup(const Map* map) {
  definitions_.clear();
  xMin_ = yMin_ = 0;
  xMax_ = yMax_ = -1;
  if (map != nullptr) {
    for (const auto& s : map->GetInfo().otherSettings) {
      if (s->kind == MapOtherSettings::kDonpachi) {
        definitions_.push_back(
            Definition::From(static_cast<const MapOtherSettings::DonpachiInfo&>(*s)));
      }
    }
    xMin_ = map->GetXMin();
    yMin_ = map->GetYMin();
    xMax_ = map->GetXMax();
    yMax_ = map->GetYMax();
  }
  if (IsSkipping()) {
    ReleaseAll();
    state_ = kDeferred;
    return;
  }
  Spawn();
}

void Donpachi::Spawn() {
  ReleaseAll();
  for (size_t d = 0; d < definitions_.size() && d <= UINT8_MAX; ++d) {
    const Definition& definition = definitions_[d];
    if (definition.effect.empty()) continue;
    float delay = 0.0f;
    for (uint8_t i = 0; i < definition.count; ++i) {
      Entry entry;
      entry.player = std::make_unique<EffectPlayer>(definition.effect, 0, 0, 0);
      MakeBackgroundPlayer(entry.player.get());
      if (definition.wanders) entry.player->SetSsaIndex(definition.animation);
      delay += MersenneTwister::NextFloat(delays_, kDelayMin, kDelayMax);
      entry.startTime = delay;
      entry.definition = static_cast<uint8_t>(d);
      entry.wanders = definition.wanders;
      entry.front = definition.front;
      entries_.push_back(std::move(entry));
    }
  }
  time_ = 0.0f;
  state_ = kLoading;
}

void Donpachi::Update(const TaskParam& param) {
  for (Entry& entry : entries_) entry.player->Update(param);
  // A player that failed (or ended) has said so once; it is let go, so
  // nothing waits for it.
  std::erase_if(entries_, [](const Entry& entry) { return entry.player->GetHandle().IsDone(); });
  switch (state_) {
    case kLoading:
      if (!entries_.empty() && std::all_of(entries_.begin(), entries_.end(),
                                           [](const Entry& e) { return e.player->IsPlaying(); })) {
        for (Entry& entry : entries_) entry.player->SetLoop(true);
        time_ = 0.0f;
        state_ = kRunning;
      }
      break;
    case kRunning: {
      time_ += param.deltaTime;
      for (Entry& entry : entries_) {
        const float now = entry.player->GetPlayTime();
        if (!entry.started) {
          if (time_ > entry.startTime) {
            entry.startTime = std::numeric_limits<float>::max();
            entry.started = true;
            ShowEntry(entry);
          }
        } else if (entry.lastTime > now) {
          // The animation started over: somewhere else this time.
          Place(entry);
        } else if (entry.wanders) {
          const Definition& d = definitions_[entry.definition];
          const float distance = static_cast<float>(d.speed) * param.deltaTime;
          const float heading = static_cast<float>(d.heading) * std::numbers::pi_v<float> / 180.0f;
          const EffectPlayerBase* engine = entry.player->GetEnginePlayer();
          if (engine != nullptr) {
            entry.player->SetPosition(engine->position +
                                      dav::math::Vector3{std::sin(heading) * distance, 0.0f,
                                                         std::cos(heading) * distance});
          }
        }
        entry.lastTime = now;
      }
      break;
    }
    case kDeferred:
      if (!IsSkipping()) Spawn();
      break;
    default:
      break;
  }
}

void Donpachi::ShowEntry(Entry& entry) {
  SetShownFlag(entry.player.get(), visible_);
  entry.player->SetPaused(false);
  Place(entry);
}

void Donpachi::Place(Entry& entry) {
  const Definition& d = definitions_[entry.definition];
  const float grid = GetMapConstants().gridSize;
  dav::math::Vector3 at{0.0f, 0.0f, 0.0f};
  if (entry.wanders) {
    const int32_t x = RandomInt(xMin_ - kWanderMargin, xMax_ + kWanderMargin);
    const int32_t z = RandomInt(yMin_ - kWanderMargin, yMax_ + kWanderMargin);
    const int32_t height = RandomInt(d.heightMin, d.heightMax);
    at = {(static_cast<float>(x) + 0.5f) * grid, static_cast<float>(height),
          (static_cast<float>(z) + 0.5f) * grid};
  } else {
    GroundRect view;
    if (const CameraControl* camera = GetCameraControl()) view = camera->GetViewGroundRect();
    const float x = RandomFloatBetween(view.minX, view.maxX);
    const float z = RandomFloatBetween(view.minZ, view.maxZ);
    at = {x, static_cast<float>(RandomInt(d.heightMin, d.heightMax)), z};
  }
  entry.player->SetPosition(at);
  entry.player->SetEngineScale(d.scaleMax > d.scaleMin ? RandomFloatBetween(d.scaleMin, d.scaleMax)
                                                       : d.scaleMin);
  if (!d.fixedRotation) entry.player->SetRotation(RandomFloatBetween(0.0f, kMaxTurnDegrees));
  SetShownFlag(entry.player.get(), visible_);
  entry.player->drawPriority = entry.front ? kFrontPriority : kBackPriority;
}

void Donpachi::Draw(const TaskParam& param) {
  for (Entry& entry : entries_) {
    if (entry.started) entry.player->Draw(param);
  }
}

void Donpachi::SetVisible(bool visible) {
  visible_ = visible;
  for (Entry& entry : entries_) SetShownFlag(entry.player.get(), visible && entry.started);
}

void Donpachi::ReleaseAll() {
  for (Entry& entry : entries_) {
    entry.player->Stop();
    entry.player->state = EffectPlayer::kStateFinished;
  }
  entries_.clear();
}

MapSsaList::~MapSsaList() { ReleaseAll(); }

void MapSsaList::Setup(Map* map) {
  ReleaseAll();
  entries_.clear();
  started_ = 0;
  TaskRegistry* root = GetRoot();
  if (map == nullptr || root == nullptr) return;
  for (auto& s : map->GetInfo().otherSettings) {
    if (s->kind != MapOtherSettings::kSsa) continue;
    auto& record = static_cast<MapOtherSettings::MapSSAInfo&>(*s);
    auto* player = new EffectPlayer(record.text1, -1, -1, 0);
    MakeBackgroundPlayer(player);
    root->AddTask(player, Task::kPriorityLast);
    entries_.push_back({player->GetHandle(), &record});
  }
}

void MapSsaList::Update() {
  if (started_ != 0 || entries_.empty()) return;
  // A failed effect is done: it is not waited for.
  const bool ready = std::all_of(entries_.begin(), entries_.end(), [](const Entry& entry) {
    const EffectPlayer* player = entry.player.Get();
    return player == nullptr || player->IsPlaying();
  });
  if (!ready) return;
  const float grid = GetMapConstants().gridSize;
  for (Entry& entry : entries_) {
    EffectPlayer* player = entry.player.Get();
    if (player == nullptr) continue;
    const MapOtherSettings::MapSSAInfo& r = *entry.record;
    float height = std::bit_cast<float>(r.value16);
    if (!std::isfinite(height)) height = 0.0f;
    player->SetPosition({static_cast<float>(static_cast<int16_t>(r.value10)) / 100.0f * grid,
                         height,
                         static_cast<float>(static_cast<int16_t>(r.value12)) / 100.0f * grid});
    player->SetEngineScale(static_cast<float>(r.value20) / 10.0f);
    player->SetPaused(false);
    SetShownFlag(player, r.active != 0);
    player->drawPriority = kPriority;
  }
  started_ = 1;
}

void MapSsaList::ReleaseAll() {
  for (Entry& entry : entries_) {
    if (EffectPlayer* player = entry.player.Get()) {
      player->Stop();
      player->state = EffectPlayer::kStateFinished;
    }
  }
}

bool MapSsaList::Position(const std::string& name, CellPos cell) {
  for (Entry& entry : entries_) {
    if (entry.record->text2 != name) continue;
    if (EffectPlayer* player = entry.player.Get()) player->SetCellPosition(cell.x, cell.y);
    // Kept in hundredths of a cell, the cell's centre, so that setting the
    // map up again puts it where the script left it.
    entry.record->value10 = static_cast<uint16_t>(static_cast<int16_t>(cell.x * 100 + 50));
    entry.record->value12 = static_cast<uint16_t>(static_cast<int16_t>(cell.y * 100 + 50));
    return true;
  }
  return false;
}

bool MapSsaList::SetShown(const std::string& name, bool shown) {
  bool found = false;
  for (Entry& entry : entries_) {
    if (entry.record->text2 != name) continue;
    SetShownFlag(entry.player.Get(), shown);
    entry.record->active = shown ? 1 : 0;
    found = true;
  }
  return found;
}

}  // namespace TMap
