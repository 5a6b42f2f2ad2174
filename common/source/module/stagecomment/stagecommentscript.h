#pragma once
// The stage talk's "System" table: the functions its script calls. They
// carry the names and arguments of the map script's functions and act on
// the running stage talk (StageCommentTask::GetCurrent); while the talk's
// skip has blackened the screen each takes its skip path (messages are
// only logged, waits end at once, the message checks answer true). The
// sound, utility, effect-steering, picture, screen-fade and slide-show
// functions are the map's own, run on the talk through a script context
// of the talk (its sound list, its skip, its children).

struct lua_State;

namespace StageComment {

// Sets the functions into the table on top of the stack.
void RegisterSystemFunctions(lua_State* L);

}  // namespace StageComment
