#pragma once
// The things a player does between stages, each played from the top menu
// as it takes input and ending there again, driven only by key events
// pushed into the game window's queue: the management menu's production,
// training, ability equipment, development and exchange, the save and the
// load of the top menu's save/load screen, a group dispatch and its
// return, the gallery's lists and the music editor with the player's own
// music. Each step checks what a player sees and keeps (the capital, the
// rosters, the characters, the dispatch records, the save file, the
// gallery's registrations, the music store) and keeps a picture of its
// main screen as a checkpoint (betweenstages/<n>-<name>.ppm beside the
// test's working folder); a screen that does not come fails under the
// checkpoint's name.
//
// A fixture base: a test starts the game (PlaySession::StartGame) and
// plays a new game up to the top menu (NewGameToTopMenu), then calls the
// steps in the order it wants.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/source/game/testsupport/playsession.h"
#include "common/source/module/database/specid.h"

namespace GameTest {

class CampaignSteps : public PlaySession {
 protected:
  CampaignSteps();
  void TearDown() override;
  // One frame; the texts it drew are noted (Shows).
  void Frame() override;

  // ---- What the screen shows -----------------------------------------------------------
  // The label `node` of the layout `layout` was drawn in the last frame
  // with a text and not wholly transparent.
  bool Shows(const char* layout, const char* node) const;
  // Frames until the label shows; false when it did not come.
  bool AwaitShown(const char* layout, const char* node);
  // `key` pressed, again every 30 frames while `layout`/`node` still
  // shows (a press given in a fade is lost), until `done`.
  bool PressWhileShown(SDL_Scancode key, const char* layout, const char* node,
                       const std::function<bool()>& done);
  // `key` pressed every 30 frames until `done` (for a press that a
  // screen's own animation may hold back).
  bool PressUntil(SDL_Scancode key, const std::function<bool()>& done);
  // `key` pressed every 30 frames while `pressable` holds, until `done`:
  // for a press that opens the next screen, which must not read one
  // itself (a press is read a frame after it is given, so one given in
  // the last frame of the next screen's opening is taken by that screen).
  bool PressWhile(SDL_Scancode key, const std::function<bool()>& pressable,
                  const std::function<bool()>& done);
  // Confirm on the tutorial page a first visit shows (pressed every 30
  // frames while it shows), until `done`.
  bool TutorialThen(const std::function<bool()>& done) {
    return PressWhileShown(SDL_SCANCODE_RETURN, "tutorialDialog", "DialogText", done);
  }
  // The frames the game needs to take a key again after a screen change
  // (its fades), when a screen is not watched for it otherwise.
  void Settle(int frames = 20);

  // ---- The top menu ------------------------------------------------------------------
  static bool SceneRuns(int scene);
  static bool TopMenuTakesInput();
  static int TopMenuCursor();
  // From the title's first start: the first-start message, the logo, the
  // title's start text, New game; ends at the top menu taking input.
  void NewGameToTopMenu();
  // The arrows to the row and Confirm.
  void OpenTopMenuRow(int row);
  // Cancel, pressed while the scene `scene` runs, until the top menu
  // takes input again.
  void BackToTopMenu(int scene);

  // The management menu's top screen is active and shows its entries.
  bool ManagementMenuTakesInput() const;

  // ---- Checkpoints -------------------------------------------------------------------
  // The screen kept under the checkpoint's number and name; a reached one
  // must show something (not one colour) once its fade-in is over. A
  // fixture that plays the steps among others of its own numbers them
  // among its own checkpoints.
  virtual void Checkpoint(const char* name, bool reached);
  int checkpoints_ = 0;

  // ---- The steps ---------------------------------------------------------------------
  void ProduceUnit();
  void TrainCharacter();
  void EquipAbility();
  void DevelopUnit();
  void ExchangeUnit();
  // Saves into the first slot and back at the top menu plays `meanwhile`
  // (a step that changes the campaign), then loads the save back: the
  // campaign is the one saved again.
  void SaveAndLoadBack(const std::function<void()>& meanwhile);
  // The quickest mission of the day, with the first free group; the
  // dispatch returns after the mission's time (the game's clock, as the
  // player's).
  void SendGroupOnDispatch();
  // The top menu runs until its notice of returned groups tells of the
  // group (the game's clock decides when: at most the mission's time);
  // the dispatch screen then shows the return and its report, and the
  // group is home.
  void SeeDispatchReturn();
  void BrowseGallery();
  void PickUserMusic();

  // ---- What the campaign keeps -------------------------------------------------------
  // The spec id of every used unit-roster slot.
  static std::map<int32_t, Database::SpecId> UnitRoster();
  // Against the roster `before`: exactly one unit became `result`, at
  // level 1, and the others stayed.
  static void ExpectOneUnitBecame(const std::map<int32_t, Database::SpecId>& before,
                                  const Database::SpecId& result);
  // What a save keeps of the campaign, for comparing before and after.
  struct Kept {
    int32_t capital = 0;
    std::map<int32_t, Database::SpecId> units;
    std::vector<std::vector<int32_t>> characters;
    std::vector<std::pair<uint16_t, int16_t>> stock;
    std::vector<uint16_t> dispatch;
    bool operator==(const Kept&) const = default;
  };
  static Kept KeptState();

  // The dispatch sent by SendGroupOnDispatch: its group and mission.
  int dispatchedGroup_ = -1;
  uint16_t dispatchedMission_ = 0;
  // The unit bought by ProduceUnit.
  Database::SpecId boughtUnit_{};

 private:
  std::set<std::string> drawing_;
  std::set<std::string> shown_;
  std::optional<std::string> savedHome_;
};

}  // namespace GameTest
