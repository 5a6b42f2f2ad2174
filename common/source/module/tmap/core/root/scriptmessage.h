#pragma once
// The stage script's talk functions, in its "System" table. A script shows
// a line in three steps: it polls IsReadyMessageWindow (which opens the
// talk window, TMap::TalkWindow) until true, calls ShowMessage (or
// ShowMessageWithCharacterId, ShowMessageOnline, ShowScoutMessage), then
// polls IsShowNextMessage until the player has read the page;
// CloseMessageWindow ends the scene. CloseMessageWindowFront closes the
// front speaker's window and IsCloseMessageWindowFront answers when it has
// gone; CloseMessageWindowRight makes the next close leave the
// communication plate in place.
//
// The same three steps show two speakers at once (IsReadyTwoMessageWindow,
// ShowTwoMessage: TMap::TwoTalkWindow), captions over the map
// (IsReadyTelop; ShowTelop waits for the player, ShowTelopCenter finishes
// by itself 6 s after it is shown, ShowTelopWithoutKeyWait after the
// seconds given: TMap::Telop) and messages in the caption window
// (IsReadyTelopWindow, ShowTelopWindow: TMap::TelopWindow). IsShowNextMessage
// follows the window shown last in that order; CloseMessageWindow closes
// the talk, two-speaker and caption windows. Captions are logged as caption
// entries.
//
// Every shown line goes to the map's message log (a talk entry with the
// speaker, the log colour of the page, the table selector - 1 when the
// stage is not an event battle, else 0 - and the message id; scout lines
// table 2). While an event skip runs no window opens: the lines are still
// logged (the log colour from the voice table alone) and the polls answer
// true at once.
//
// The message formatter's questions to the running map (script variables
// through the script's "GetMessageScriptVariable", stage condition limits,
// army colours, the player's option bytes) are answered by the hooks that
// InstallMessageHooks sets while the map runs. Main thread only.

#include "common/source/module/tmap/script/scriptfunctiontable.h"

namespace TMap {

// The family's entries for the "System" table.
Script::Family MessageScriptFunctions();

// Hands the stage talk the caption functions of its "System" table (the
// captions and the caption window are this library's classes); the scene
// registration does it once, before any stage talk is made.
void InstallStageTalkCaptions();

// Points the formatter's hooks at the running map; RemoveMessageHooks
// puts the defaults back.
void InstallMessageHooks();
void RemoveMessageHooks();

}  // namespace TMap
