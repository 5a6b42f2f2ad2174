#pragma once
// The tactical map played by keys as a player plays it: in his phase each
// of his units that can attacks an enemy in its reach, then the system
// menu ends the phase; the computer players' phases, their forecasts and
// the battle scenes are waited through, the talk and the questions read
// with Confirm, the sortie placed and begun. A test drives it through its
// own game's frames and keys (MapKeys), so that every play test plays the
// map the same way.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "native/testsupport/inputevents.h"

namespace TMap {
class SelectCounterActionWindow;
class Unit;
}  // namespace TMap

namespace GameTest {

// How a test runs its game: each returns false once the game cannot go on
// (it quit, or the test failed).
struct MapKeys {
  // One frame of the game loop.
  std::function<bool()> frame;
  // `key` pressed and let go, with the frames that takes.
  std::function<bool(SDL_Scancode)> press;
  // `key` held down while `held` says so (asked after each frame, first
  // after the frame that read the press), then let go.
  std::function<bool(SDL_Scancode, const std::function<bool()>& held)> hold;
};

class MapKeyPlayer {
 public:
  explicit MapKeyPlayer(MapKeys keys) : keys_(std::move(keys)) {}

  // One step of play: a frame, or on every tenth a key as a player gives
  // it (see the key choice in the source). Until the stage's main part
  // begins the guests count as the player's units.
  bool Play();
  // Steps of play (or of `step`, when given) until `done` (asked before
  // each); false once the game's state (turn, phase, focus, units
  // standing, battles begun, scenes running) has stood still for a minute
  // (a wait that cannot end), after fifteen minutes in all, or when the
  // game cannot go on.
  bool PlayUntil(const std::function<bool()>& done, const std::function<bool()>& step = {});
  // What the play saw last: stage, turn, phase, focus, units standing, the
  // battles and scenes; for a failure's message.
  std::string State() const;

  // The battle forecasts shown (each counted once, as it takes the focus).
  int Attacks() const { return attacks_; }
  // The battles shown as a scene, and whether one runs now.
  int Scenes() const { return scenes_; }
  bool InScene() const { return inScene_; }
  // Whether the sortie's placement has been played.
  bool Sortie() const { return sortie_; }

 private:
  SDL_Scancode PlayKey(bool eventBattle);
  bool HoldArrow(SDL_Scancode key);
  std::vector<int> Seen() const;

  MapKeys keys_;
  int playFrame_ = 0;
  int scenes_ = 0;
  bool inScene_ = false;
  int attacks_ = 0;
  int lastFocus_ = -1;
  int steps_ = 0;
  int sortieKeys_ = 0;
  static constexpr int kWeaponRowsTried = 4;
  int weaponRows_ = 0;
  bool giveUp_ = false;
  bool sortie_ = false;
  int32_t triedTurn_ = -1;
  std::set<const TMap::Unit*> tried_;
  // The reaction window answering and whether its counter-attack found no
  // weapon that reaches.
  const TMap::SelectCounterActionWindow* asking_ = nullptr;
  bool counterRefused_ = false;
};

}  // namespace GameTest
