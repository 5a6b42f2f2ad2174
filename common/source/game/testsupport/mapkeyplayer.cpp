#include "common/source/game/testsupport/mapkeyplayer.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "common/source/game/testsupport/gamestate.h"
#include "common/source/module/tmap/battle/battleconfirmation.h"
#include "common/source/module/tmap/battle/counteraction.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/battletasklauncher.h"
#include "common/source/module/tmap/core/root/scriptstageend.h"
#include "common/source/module/tmap/core/stage/map.h"
#include "common/source/module/tmap/playerturn/command/unitcommandlist.h"
#include "common/source/module/tmap/playerturn/input/mapcontrolleroperation.h"
#include "common/source/module/tmap/playerturn/select/attackweaponsource.h"
#include "common/source/module/tmap/playerturn/select/selectattacktarget.h"
#include "common/source/module/tmap/view/cameracontrol.h"
#include "common/source/module/tmap/window/counteraction/selectcounteractionwindow.h"
#include "common/source/module/tmap/window/menu/commandmenu.h"
#include "common/source/module/tmap/window/sally/playersally.h"
#include "common/source/module/tmap/window/sally/sallyrules.h"
#include "common/source/module/tmap/window/selectweapon/selectweaponwindow.h"
#include "common/source/system/core/appflags.h"

namespace GameTest {

bool MapKeyPlayer::Play() {
  const bool now =
      MapShown() != nullptr && MapShown()->FindTask(TMap::BattleTaskLauncher::kType) != nullptr;
  if (now && !inScene_) ++scenes_;
  inScene_ = now;
  if (playFrame_++ % 10 != 0) return keys_.frame();
  const SDL_Scancode key = PlayKey(!InMainPart());
  if (key == SDL_SCANCODE_UNKNOWN) return keys_.frame();
  const bool arrow = key == SDL_SCANCODE_LEFT || key == SDL_SCANCODE_RIGHT ||
                     key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN;
  const int focus = FocusType();
  if (arrow && (focus == TMap::TaskType::kFirstCommandOperation ||
                focus == TMap::SelectAttackTarget::kTypeId))
    return HoldArrow(key);
  return keys_.press(key);
}

// An arrow held until the map's cursor has finished its step to the next
// cell (a tap let go early takes a short step back, as a player's would).
bool MapKeyPlayer::HoldArrow(SDL_Scancode key) {
  TMap::RootTask* root = MapShown();
  const TMap::Map* map = root != nullptr ? root->GetCurrentMap() : nullptr;
  if (map == nullptr) return keys_.press(key);
  // The press shows a frame later; the step then runs to its cell.
  bool started = false;
  TMap::CellPos from{};
  int frames = 0;
  return keys_.hold(key, [&] {
    if (!started) {
      started = true;
      from = map->GetCursorCell();
    }
    const bool more =
        frames < 60 && (map->GetCursorCell() == from ? frames < 10 : !map->IsCursorIdle(false));
    ++frames;
    return more;
  });
}

// The key a player presses on the map now, to attack with each of his
// units that can, then to end the phase:
// - in the player's phase, the arrows take the cursor to the next of his
//   units not yet tried this turn, and Confirm opens its command menu;
//   with every unit tried, Confirm on an empty cell opens the system menu,
//   whose first command (End phase) ends the phase;
// - in a unit's command menu the arrows take the cursor to Attack and
//   Confirm chooses it (without Attack, Cancel closes the menu); the weapon
//   list and the target choice take Confirm;
// - the forecast of a battle takes Confirm (the battle scene) the first
//   time, the Accelerate key (C, on the map) after;
// - the sortie places a group with Confirm (its screen's cursor passing over
//   a group that cannot sortie) and begins with Start (right
//   Shift); a reaction window takes Confirm on its first reaction, and on
//   the next one when the counter-attack's list has no weapon that reaches
//   the attacker (the list is closed with Cancel); anything else
//   (questions, talk) takes Confirm.
// SDL_SCANCODE_UNKNOWN: no key now.
SDL_Scancode MapKeyPlayer::PlayKey(bool eventBattle) {
  TMap::RootTask* root = MapShown();
  if (root == nullptr) return SDL_SCANCODE_RETURN;
  const int focus = FocusType();
  if (Turn() != triedTurn_) {
    tried_.clear();
    triedTurn_ = Turn();
  }
  if (focus == TMap::TaskType::kPlayerSallyOperation) {
    sortie_ = true;
    return ++sortieKeys_ % 4 == 0 ? SDL_SCANCODE_RSHIFT : SDL_SCANCODE_RETURN;
  }
  // The sortie screen's cursor passes over a group that cannot sortie
  // (out on a dispatch, or without a crew) to the next row.
  if (focus == TMap::PlayerSally::kTypeId) {
    const auto* screen = dynamic_cast<const TMap::PlayerSally*>(root->GetFocusTask());
    if (screen != nullptr && screen->state == TMap::PlayerSally::kStateInput &&
        screen->groupIndex < TMap::PlayerSally::kBottomRow &&
        (TMap::IsSortieGroupDispatched(screen->groupIndex) ||
         !TMap::IsSortieGroupValid(TMap::GetPlayerSortieGroup(screen->groupIndex))))
      return SDL_SCANCODE_DOWN;
  }
  // A camera move holds the focus while a window opens: a key given
  // meanwhile would reach the window as it takes the focus, before the
  // player has seen it.
  if (focus == TMap::CameraAction::kTypeMove || focus == TMap::CameraAction::kTypeZoom)
    return SDL_SCANCODE_UNKNOWN;
  if (focus == TMap::BattleConfirmation::kType) {
    attacks_ += lastFocus_ != focus;
    lastFocus_ = focus;
    return scenes_ > 0 ? SDL_SCANCODE_C : SDL_SCANCODE_RETURN;
  }
  lastFocus_ = focus;
  const TMap::Map* map = root->GetCurrentMap();
  if (focus == TMap::CommandMenu::kTypeId && map != nullptr) {
    const auto* menu = dynamic_cast<const TMap::CommandMenu*>(root->GetFocusTask());
    // The menu of a confirmed target (its first item attacks).
    if (menu == nullptr || menu->GetOwner() == nullptr ||
        root->FindTask(TMap::SelectAttackTarget::kTypeId) != nullptr)
      return SDL_SCANCODE_RETURN;
    const auto& items = menu->GetItems();
    const bool attack = std::any_of(items.begin(), items.end(), [](const auto& item) {
      return item.id == TMap::UnitCommand::kAttack && item.enabled;
    });
    if (!attack || giveUp_) return SDL_SCANCODE_ESCAPE;
    return menu->GetCurrentCommand() == TMap::UnitCommand::kAttack ? SDL_SCANCODE_RETURN
                                                                   : SDL_SCANCODE_DOWN;
  }
  // The target choice starts on the nearest target in the weapon's
  // reach; a weapon that reaches none is given up for the next one.
  if (focus == TMap::SelectAttackTarget::kTypeId) {
    const auto* choice = dynamic_cast<const TMap::SelectAttackTarget*>(root->GetFocusTask());
    if (choice == nullptr ||
        (choice->GetTarget() != nullptr && TMap::IsStandingEnemy(*choice->GetTarget())))
      return SDL_SCANCODE_RETURN;
    // The choice starts on the nearest unit in reach, which may be a
    // friend: the arrows take the cursor to an enemy in reach.
    const auto* list = dynamic_cast<const TMap::AttackWeaponSource*>(
        root->FindTask(TMap::AttackWeaponSource::kTypeId));
    const auto* targets = list != nullptr ? list->GetSelectedWeaponTargets() : nullptr;
    const TMap::Unit* enemy = nullptr;
    for (const TMap::Unit* unit : targets != nullptr ? *targets : std::vector<TMap::Unit*>{})
      if (enemy == nullptr && unit != nullptr && TMap::IsStandingEnemy(*unit)) enemy = unit;
    if (enemy == nullptr || map == nullptr) {
      giveUp_ = true;
      return SDL_SCANCODE_ESCAPE;
    }
    const TMap::CellPos cursor = map->GetCursorCell();
    if (cursor.x < enemy->cell.x) return SDL_SCANCODE_RIGHT;
    if (cursor.x > enemy->cell.x) return SDL_SCANCODE_LEFT;
    if (cursor.y < enemy->cell.y) return SDL_SCANCODE_DOWN;
    if (cursor.y > enemy->cell.y) return SDL_SCANCODE_UP;
    return SDL_SCANCODE_RETURN;
  }
  // The weapon list: Confirm on the row under the cursor once it is an
  // ordinary weapon whose cells hold a standing enemy (the window's own
  // reading of the weapon and its targets), never a map weapon; else the
  // cursor goes down a row. A unit none of whose first rows reaches an
  // enemy is given up: the list and its menu are closed again.
  // An attacked unit's counter-attack: Confirm on a usable row; with none
  // the list is closed and the reaction window takes the next reaction.
  const auto* reaction = dynamic_cast<const TMap::SelectCounterActionWindow*>(
      root->FindTask(TMap::SelectCounterActionWindow::kTypeId));
  if (reaction != asking_) {
    asking_ = reaction;
    counterRefused_ = false;
  }
  if (focus == TMap::AttackWeaponSource::kTypeId && reaction != nullptr) {
    const auto* list = dynamic_cast<const TMap::SelectWeaponWindow*>(root->GetFocusTask());
    if (list == nullptr || list->IsSliding()) return SDL_SCANCODE_UNKNOWN;
    if (list->GetEntryError(list->GetCursor()) == 0) return SDL_SCANCODE_RETURN;
    counterRefused_ = true;
    return SDL_SCANCODE_ESCAPE;
  }
  if (focus == TMap::SelectCounterActionWindow::kTypeId && reaction != nullptr) {
    if (reaction->GetWindowState() != TMap::SelectCounterActionWindow::kChoosing)
      return SDL_SCANCODE_UNKNOWN;
    const auto& choices = reaction->GetChoices();
    const bool onCounter =
        !choices.empty() && choices[static_cast<size_t>(reaction->GetCursor())].kind ==
                                TMap::CounterActionKind::Counter;
    return counterRefused_ && onCounter ? SDL_SCANCODE_DOWN : SDL_SCANCODE_RETURN;
  }
  if (focus == TMap::AttackWeaponSource::kTypeId) {
    const auto* list = dynamic_cast<const TMap::AttackWeaponSource*>(root->GetFocusTask());
    if (list == nullptr || giveUp_) return SDL_SCANCODE_ESCAPE;
    const auto* targets = list->GetSelectedWeaponTargets();
    const bool reaches = !list->GetSelectedWeapon().isMapWeapon() && targets != nullptr &&
                         std::any_of(targets->begin(), targets->end(), [](const TMap::Unit* unit) {
                           return unit != nullptr && TMap::IsStandingEnemy(*unit);
                         });
    if (reaches) return SDL_SCANCODE_RETURN;
    if (weaponRows_++ < kWeaponRowsTried) return SDL_SCANCODE_DOWN;
    giveUp_ = true;
    return SDL_SCANCODE_ESCAPE;
  }
  if (focus != TMap::CommandMenu::kTypeId) {
    weaponRows_ = 0;
    giveUp_ = false;
  }
  if (focus == TMap::MapControllerOperation::kMoveSelectionType) return SDL_SCANCODE_ESCAPE;
  if (focus != TMap::TaskType::kFirstCommandOperation || root->GetPhase() != 0 || map == nullptr)
    return SDL_SCANCODE_RETURN;
  const auto* stage = dynamic_cast<const TMap::Stage*>(root->FindTask(TMap::TaskType::kStage));
  if (stage == nullptr) return SDL_SCANCODE_RETURN;
  const TMap::Unit* next = nullptr;
  for (const auto& unit : stage->GetUnits()) {
    if (next == nullptr && unit != nullptr && unit->map == map &&
        TMap::IsStandingPlayer(*unit, eventBattle) &&
        (unit->state & TMap::Unit::kStateFinished) == 0 && tried_.count(unit.get()) == 0)
      next = unit.get();
  }
  const TMap::CellPos cursor = map->GetCursorCell();
  if (next != nullptr) {
    if (cursor.x < next->cell.x) return SDL_SCANCODE_RIGHT;
    if (cursor.x > next->cell.x) return SDL_SCANCODE_LEFT;
    if (cursor.y < next->cell.y) return SDL_SCANCODE_DOWN;
    if (cursor.y > next->cell.y) return SDL_SCANCODE_UP;
    tried_.insert(next);
    return SDL_SCANCODE_RETURN;
  }
  // Every unit tried: off the units, Confirm opens the system menu.
  if (map->GetUnitAtCursor(false) != nullptr) {
    static constexpr SDL_Scancode kArrows[] = {SDL_SCANCODE_LEFT, SDL_SCANCODE_UP,
                                               SDL_SCANCODE_RIGHT, SDL_SCANCODE_DOWN};
    return kArrows[steps_++ / 3 % 4];
  }
  return SDL_SCANCODE_RETURN;
}

std::vector<int> MapKeyPlayer::Seen() const {
  const TMap::RootTask* root = MapShown();
  std::vector<int> now = {Turn(),
                          root != nullptr ? int(root->GetPhase()) : -1,
                          FocusType(),
                          StandingUnits(true),
                          StandingUnits(false),
                          attacks_,
                          scenes_,
                          int(inScene_)};
  for (int scene = Scene::kFirst; scene <= Scene::kLast; ++scene)
    now.push_back(SceneRuns(static_cast<Scene::Id>(scene)));
  return now;
}

bool MapKeyPlayer::PlayUntil(const std::function<bool()>& done, const std::function<bool()>& step) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::minutes(15);
  auto moved = Clock::now();
  std::vector<int> seen;
  while (!done()) {
    std::vector<int> now = Seen();
    if (now != seen) {
      seen = std::move(now);
      moved = Clock::now();
    }
    if (Clock::now() - moved > std::chrono::seconds(60) || Clock::now() > end ||
        Game::IsQuitFlagSet() || !(step ? step() : Play()))
      return false;
  }
  return true;
}

std::string MapKeyPlayer::State() const {
  const TMap::RootTask* root = MapShown();
  std::ostringstream out;
  out << "stage " << (root != nullptr ? TMap::GetCurrentStageRecord().stageNumber : 0) << ", turn "
      << Turn() << ", phase " << (root != nullptr ? int(root->GetPhase()) : -1) << ", focus "
      << FocusType() << ", enemies " << StandingUnits(true) << ", players " << StandingUnits(false)
      << ", forecasts " << attacks_ << ", scenes " << scenes_ << (inScene_ ? " (one running)" : "")
      << ", scenes whose task runs:";
  for (int scene = Scene::kFirst; scene <= Scene::kLast; ++scene)
    if (SceneRuns(static_cast<Scene::Id>(scene)))
      out << " " << scene << " (" << Scene::GetTaskName(scene) << ")";
  return out.str();
}

}  // namespace GameTest
