#pragma once
// A replayed run: the game played from an input script (inputscript.h) on
// a fixed frame step, so that every run of one script sees the same frames.
// Before each frame's update the run waits until the loads and worker jobs
// begun so far have ended and the jobs they handed to the main thread have
// run (so a load always ends at the same frame), moves the game's clock by
// one step of 1/59.94 s, and gives the OS layer's input queue the events
// of the frame. The scene that runs is reported on standard output as it
// changes ("[Replay] frame 412: scene 5 TopMenu"), and so is the end.
//
// Work that has not ended after the wait limit ends the run with one
// diagnostic: the frames that would follow are no longer the script's.
//
// At a checkpoint of the script the run reads what a player sees and
// keeps (ReadCheckpoint), reports it ("[Replay] frame 700: checkpoint
// top-menu scene 5 funds 50000 units 4 save 1a2b3c4d") and renders frames
// from there until the screen shows more than one colour (at most
// kCheckpointFrames), kept as "<name>.ppm" (half size) in the checkpoint
// folder when one is set. A value unlike the checkpoint's expectation or a
// screen of one colour fails the run there: one diagnostic naming the
// checkpoint (and its picture), and the run ends.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/source/game/inputscript.h"
#include "common/source/game/screenpicture.h"

namespace native {
class ScriptedInput;
}

class ScriptedRun {
 public:
  static constexpr int64_t kWaitLimitMs = 60000;
  // The fixed seed of the game's random generators in a replayed run.
  static constexpr uint32_t kSeed = 0x5EED1234u;
  // The most frames a checkpoint renders waiting for a screen with content
  // (a screen's fade-in).
  static constexpr int kCheckpointFrames = 180;
  // The share of one colour in a screen's samples from which it counts as
  // showing nothing.
  static constexpr double kOneColourShare = 0.97;

  // `waitLimitMs` bounds each frame's wait for the work begun before it.
  explicit ScriptedRun(std::vector<Game::ScriptEvent> events, int64_t waitLimitMs = kWaitLimitMs);
  ~ScriptedRun();
  ScriptedRun(const ScriptedRun&) = delete;
  ScriptedRun& operator=(const ScriptedRun&) = delete;

  // Called by the frame loop before the update of each frame.
  void BeforeUpdate();
  // Lets go of the scripted input devices (before the window goes); the
  // loads are no longer held.
  void ReleaseInput();

  // The script's checkpoints (the kCheckpoint events' codes index them).
  void SetCheckpoints(std::vector<Game::ScriptCheckpoint> checkpoints) {
    checkpoints_ = std::move(checkpoints);
  }
  // The folder the checkpoints' pictures are kept in (empty: not kept).
  void SetCheckpointFolder(std::string folder) { folder_ = std::move(folder); }
  // Frames are rendered only at checkpoints (the layouts' draw runs in
  // every frame all the same) and follow each other as fast as they can;
  // by default every frame is rendered, each begun no sooner than its
  // time by the wall clock (a player watches the run at the game's pace).
  void SetRenderedOnlyAtCheckpoints(bool only) { onlyCheckpoints_ = only; }
  // Whether the frame begun last is rendered.
  bool RendersFrame() const { return !onlyCheckpoints_ || shot_.has_value(); }
  // Called by the frame loop after the frame's draw: a checkpoint's
  // picture is read back.
  void AfterDraw();

  // What a player sees and keeps now, as a checkpoint named `name` would
  // expect it: the scene that runs, the campaign's funds, the units on its
  // roster, the main save's checksum.
  static Game::ScriptCheckpoint ReadCheckpoint(std::string name);
  // The number of the scene that runs (0 between scenes).
  static int RunningScene();
  // The checksum a checkpoint line gives a main save: eight hex digits.
  static std::string SaveChecksum(const std::string& bytes);

  // A screen read back: rows of RGB from the top.
  using Picture = Game::ScreenPicture;

  // The frames begun so far.
  uint64_t GetFrame() const { return frame_; }
  // True once a wait ran out or a checkpoint failed.
  bool Failed() const { return failed_; }

 private:
  bool WaitForWork();
  // The end of the run: the quit flag, loads no longer held.
  void End();
  void Give(const Game::ScriptEvent& event);
  void ReportScene();
  void Look(const Game::ScriptCheckpoint& expected);
  // The awaited picture judged and kept as it stands.
  void FinishShot();

  std::vector<Game::ScriptEvent> events_;
  size_t next_ = 0;
  // A click's press and release, due in the frames after its move.
  std::vector<Game::ScriptEvent> pending_;
  std::unique_ptr<native::ScriptedInput> input_;
  int64_t waitLimitMs_ = kWaitLimitMs;
  uint64_t frame_ = 0;
  int scene_ = -1;
  bool failed_ = false;
  bool ended_ = false;
  std::vector<Game::ScriptCheckpoint> checkpoints_;
  std::string folder_;
  bool onlyCheckpoints_ = false;
  // The wall clock's time of frame 0 (the pace of a watched run).
  std::chrono::steady_clock::time_point paceStart_;
  // The checkpoint whose picture is awaited: its name, what was unlike its
  // expectation, the frames rendered for it so far, the last of them (rows
  // of RGB) and whether it shows more than one colour.
  // (Constructors of their own: a nested class's member initializers
  // are not seen by std::optional within the class.)
  struct Shot {
    Shot() : frames(0), content(false) {}
    std::string name;
    std::string mismatch;
    int frames;
    Picture screen;
    bool content;
  };
  std::optional<Shot> shot_;
};

// The replayed run the frame loop serves (null: a normal run; not owned).
// Set before GameMain together with dav::SetFixedStep(true).
void SetScriptedRun(ScriptedRun* run);
ScriptedRun* GetScriptedRun();
