#pragma once
// The stage talk's "System" table: the functions its script calls. They
// carry the names and arguments of the map script's functions and act on
// the running stage talk (StageCommentTask::GetCurrent); while the talk's
// skip has blackened the screen each takes its skip path (messages are
// only logged, waits end at once, the message checks answer true). The
// sound, utility, effect-steering, picture, screen-fade and slide-show
// functions are the map's own, run on the talk through a script context
// of the talk (its sound list, its skip, its children).

#include "common/source/module/tmap/script/scriptfunctiontable.h"

struct lua_State;

namespace TMap {
class Task;
}

namespace StageComment {

// Sets the functions into the table on top of the stack.
void RegisterSystemFunctions(lua_State* L);

// The talk's captions (task type 56) and caption window (type 58) are the
// map's classes, whose library stands above this one: it installs their
// script functions (ShowTelop, ShowTelopCenter, ShowTelopWithoutKeyWait,
// ShowTelopWindow, IsReadyTelop, IsReadyTelopWindow) here, with what
// IsShowNextMessage and CloseMessageWindow ask of such a child. Talks
// made before the installation have no captions.
struct CaptionHooks {
  TMap::Script::Family functions;
  // Whether the child has finished its page; `skipFinished` fades a
  // caption block out.
  bool (*isPageRead)(TMap::Task& child, bool skipFinished) = nullptr;
  // Folds the caption window away.
  void (*close)(TMap::Task& child) = nullptr;
};
void InstallCaptionHooks(const CaptionHooks& hooks);

}  // namespace StageComment
