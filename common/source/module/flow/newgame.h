#pragma once
// The new-game scene: it empties the campaign and builds the starting one
// from the Lua chunk "data/resident/NewGameParam.luac" (source text: first
// characters and abilities, the first two groups with warships, crews,
// teams and carriers, the starting product lists and unit levels), then
// ends, and the scene switch opens the top menu.
//
// The chunk runs in the data-script sandbox of the Lua host (a state with
// the script libraries, no io, os, package or debug) and only defines
// globals; every spec id is its 11-character text and "0" marks an empty
// entry. A missing or malformed item is skipped with its line
// "[NewGameParams] ..." and the rest is applied. A file that cannot be
// read, or a chunk that does not run, leaves the campaign as reset; either
// way the scene ends after that one attempt with its diagnostic: it never
// runs the set-up again on a half-built campaign.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/source/system/task/basetaskhandler.h"

namespace File {
class Handle;
}

namespace NewGame {

inline constexpr const char* kParameterPath = "data/resident/NewGameParam.luac";

class NewGameParams {
 public:
  NewGameParams();
  virtual ~NewGameParams();
  NewGameParams(const NewGameParams&) = delete;
  NewGameParams& operator=(const NewGameParams&) = delete;

  // Closes any earlier request and starts reading the whole file.
  void Load(const char* path = kParameterPath);
  // False while the read is pending (polled, never waited for). Then
  // applies the file once and answers true: after a failed read
  // ("[NewGameParams] ファイル読み込み失敗"), after a failed set-up
  // ("[NewGameParams] lua展開に失敗") and after a successful one. Later
  // calls answer true without doing anything again.
  bool Apply();
  // Whether the applied set-up succeeded (false before Apply finished).
  bool IsSucceeded() const { return succeeded_; }

  // Builds the starting campaign from a source-text chunk on the
  // reset campaign; true on success. False for a null chunk, without the
  // player's pool ("[SetNewGameParameter] プレイヤーデータ取得に失敗"),
  // for a chunk that does not load or run, and when no group is free
  // ("[SetNewGameParameter] グループ枠に空きがありません").
  bool SetNewGameParameter(const uint8_t* chunk, size_t length);

 private:
  std::unique_ptr<File::Handle> file_;
  bool applied_ = false;
  bool succeeded_ = false;
  bool groupHasWarship_ = false;
};

// Scene 4.
class InitNewGame : public BaseTaskHandler {
 public:
  InitNewGame();
  ~InitNewGame() override;

  // Resets the campaign and starts reading the parameter file.
  void Start() override;
  // Applies the file once it is read, then ends the task.
  void Update(const TaskUpdateParam& param) override;
  void Draw() override {}
  void End() override {}

  const NewGameParams* GetReader() const { return reader_.get(); }

 private:
  std::unique_ptr<NewGameParams> reader_;
};

// The campaign emptied for a new game: content packs other than the base
// game off, the player's pool and the campaign block cleared, progress
// flags cleared (with the user name), quests, war record and tutorial
// flags reset, and a main save still waiting for the scene switch dropped.
void ResetCampaign();

// Registers the scene's factory with the scene switch.
void RegisterScene();

}  // namespace NewGame
