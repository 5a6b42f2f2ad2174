#pragma once
// The small functions every menu screen uses: cursor steps over a list
// (and over a scrolled window of it) with clamp, wrap or
// wrap-on-new-press rules, each playing its sound (by file name, through
// the sound-effect player) only when something moved; the music
// functions with a one-off fade time; and full-width decimal numbers.

#include <cstdint>
#include <string>

#include "common/source/system/input/inputstate.h"

namespace BriefingTask {

// Steps a list index by the button axis of the repeat mask (the held mask
// with useHeld): +1 for the increment mask, -1 for the decrement mask, 0
// for both or neither. Without wrap the index stops at the ends; with
// wrap it wraps, and with wrapOnNewPress only when one of the two masks
// is newly pressed. Returns the step when the index changed, else 0.
int MoveCursorIndex(const Input::ButtonState& buttons, uint32_t decrementMask,
                    uint32_t incrementMask, int* index, int count, bool wrap, bool wrapOnNewPress,
                    bool useHeld, const char* sound);
// The same over a window of `visible` rows: `cursor` is the row in the
// window, `top` the first item shown. Returns the step when either
// changed, else 0.
int MoveCursorIndexScroll(const Input::ButtonState& buttons, uint32_t decrementMask,
                          uint32_t incrementMask, int* cursor, int* top, int count, int visible,
                          bool wrap, bool wrapOnNewPress, bool useHeld, const char* sound);
// Steps by `step` when every bit of the mask is in the repeat mask; the
// new-press test of wrapOnNewPress is made against the mask. True when
// the index changed.
bool MoveCursorIndexByMask(const Input::ButtonState& buttons, uint32_t mask, int step, int* index,
                           int count, bool wrap, bool wrapOnNewPress, const char* sound);
// Steps by `step` (with wrap it always wraps). True when the index
// changed.
bool StepIndexValue(int step, int* index, int count, bool wrap, const char* sound);
// The scrolled form of StepIndexValue. True when cursor or top changed.
bool StepIndexValueScroll(int step, int* cursor, int* top, int count, int visible, bool wrap,
                          const char* sound);

// Plays music number `number` with the fade time (negative: the music
// player's default) and option flag of this call only; the music player's
// play parameters are restored afterwards.
void PlayBgm(int number, float fadeTime, uint8_t flag);
// Stops the music with the fade time of this call only.
void StopBgm(float fadeTime);
// The number of the music now playing (-1 for none).
int GetPlayingBgmNo();

}  // namespace BriefingTask
