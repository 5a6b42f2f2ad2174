#pragma once
// The scenes of the root task's scene switch: their numbers, the task
// names their tasks are entered under, the factories that create them,
// the transition table, and the global scene result code, which the
// switch clears whenever it creates a scene and which only the running
// scene writes.
//
// A game mode registers the factory of its scene at start-up; a scene
// without one runs a placeholder task (placeholderscene.h) so that the
// switch goes on through it.

#include <cstdint>

class BaseTaskHandler;

namespace Scene {

enum Id : int {
  kNone = 0,
  kBootCheck = 1,
  kBootLogo = 2,
  kTitle = 3,
  kNewGame = 4,
  kTopMenu = 5,
  kBriefingRoom = 6,
  kStageCommentOpening = 7,
  kTacticalMap = 8,
  kQuestList = 9,
  kGroupDispatch = 10,
  kGallery = 11,
  kEditBgm = 12,
  kConfig = 13,
  kStageCommentClosing = 14,
  kEndroll = 15,
};
inline constexpr int kFirst = kBootCheck;
inline constexpr int kLast = kEndroll;

// Result codes the switch reads (the writers are the ending scenes).
enum ResultCode : int {
  kResultDefault = 0,
  kResultTitle = 1,  // title again, or back to the title
  kResultNewGame = 2,
  kResultBriefingRoom = 3,
  kResultQuestList = 5,
  kResultGroupDispatch = 6,
  kResultGallery = 7,
  kResultEditBgm = 8,
  kResultConfig = 9,
  kResultClosingTalk = 10,
};

int GetSceneResultCode();
void SetSceneResultCode(int code);

bool IsValid(int id);
// The scene's task name as entered in the tree (group dispatch is cut to
// its first 31 characters there); null outside 1..15.
const char* GetTaskName(int id);

// Creates the scene's task with its default constructor.
using Factory = BaseTaskHandler* (*)();
// Registers the factory of a scene (null: the placeholder again);
// nothing outside 1..15.
void SetFactory(int id, Factory factory);
// The registered factory, null when the scene runs a placeholder.
Factory GetFactory(int id);

// The scene that follows an ended scene with a result code (the
// transition table of the switch). `completionWord` is progress word 0:
// the closing stage talk leads to the staff roll only when it is 1.
Id NextScene(int ended, int resultCode, uint32_t completionWord);

}  // namespace Scene
