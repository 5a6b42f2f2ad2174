#include "common/source/module/briefing/briefingtask/briefingcursor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "common/source/system/sound/sound.h"

namespace BriefingTask {
namespace {

void PlayCursorSound(const char* sound) {
  if (sound) Sound::Specific::GetSe().Play(sound, nullptr);
}

// Steps 2 to 5 of a list step: the index to take, or the index itself
// when it stays. `newPress`: one of the step's buttons is newly pressed.
int Stepped(int index, int step, int count, bool wrap, bool wrapOnNewPress, bool newPress) {
  const int next = index + step;
  const bool inside = next >= 0 && next < count;
  if (!wrap) return inside ? next : index;
  if (inside) return next;
  if (wrapOnNewPress && !newPress) return index;
  return ((next % count) + count) % count;
}

// Steps 4 to 7 of a scrolled step; true when something moved.
bool ScrollStep(int step, int* cursor, int* top, int count, int visible, bool wrap) {
  const int target = *top + *cursor + step;
  int shown = visible;
  int rows = std::min(visible, count);
  if (count<visible&& * top> 0) {
    shown = count - *top;
    rows = std::min(count, count - *top);
  }
  const int oldCursor = *cursor, oldTop = *top;
  if (*cursor + step >= 0 && *cursor + step < rows) {
    *cursor += step;
  } else if (target < 0) {
    if (!wrap) return false;
    if (rows < shown) {
      *top = 0;
      if (rows > 0) *cursor = rows - 1;
    } else {
      *top = count - shown;
      *cursor = shown - 1;
    }
  } else if (target < count) {
    *top = ((*top + step) % count + count) % count;
  } else {
    if (!wrap) return false;
    *top = 0;
    *cursor = 0;
  }
  return *cursor != oldCursor || *top != oldTop;
}

}  // namespace

int MoveCursorIndex(const Input::ButtonState& buttons, uint32_t decrementMask,
                    uint32_t incrementMask, int* index, int count, bool wrap, bool wrapOnNewPress,
                    bool useHeld, const char* sound) {
  const int step =
      Input::GetButtonAxis(useHeld ? buttons.held : buttons.repeat, decrementMask, incrementMask);
  if (!index || count <= 0 || step == 0) return 0;
  const bool newPress = (buttons.triggered & (decrementMask | incrementMask)) != 0;
  const int next = Stepped(*index, step, count, wrap, wrapOnNewPress, newPress);
  if (next == *index) return 0;
  *index = next;
  PlayCursorSound(sound);
  return step;
}

int MoveCursorIndexScroll(const Input::ButtonState& buttons, uint32_t decrementMask,
                          uint32_t incrementMask, int* cursor, int* top, int count, int visible,
                          bool wrap, bool wrapOnNewPress, bool useHeld, const char* sound) {
  const int step =
      Input::GetButtonAxis(useHeld ? buttons.held : buttons.repeat, decrementMask, incrementMask);
  if (!cursor || !top || step == 0) return 0;
  const int target = *top + *cursor + step;
  const bool outside = target < 0 || target >= count;
  const bool newPress = (buttons.triggered & (decrementMask | incrementMask)) != 0;
  if (outside && wrapOnNewPress && !newPress) return 0;
  if (!ScrollStep(step, cursor, top, count, visible, wrap)) return 0;
  PlayCursorSound(sound);
  return step;
}

bool MoveCursorIndexByMask(const Input::ButtonState& buttons, uint32_t mask, int step, int* index,
                           int count, bool wrap, bool wrapOnNewPress, const char* sound) {
  if (!index || count <= 0 || step == 0 || (buttons.repeat & mask) != mask) return false;
  const bool newPress = (buttons.triggered & mask) != 0;
  const int next = Stepped(*index, step, count, wrap, wrapOnNewPress, newPress);
  if (next == *index) return false;
  *index = next;
  PlayCursorSound(sound);
  return true;
}

bool StepIndexValue(int step, int* index, int count, bool wrap, const char* sound) {
  if (!index || count <= 0 || step == 0) return false;
  const int next = Stepped(*index, step, count, wrap, false, true);
  if (next == *index) return false;
  *index = next;
  PlayCursorSound(sound);
  return true;
}

bool StepIndexValueScroll(int step, int* cursor, int* top, int count, int visible, bool wrap,
                          const char* sound) {
  if (!cursor || !top || step == 0) return false;
  if (!ScrollStep(step, cursor, top, count, visible, wrap)) return false;
  PlayCursorSound(sound);
  return true;
}

void PlayBgm(int number, float fadeTime, uint8_t flag) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = fadeTime;
  bgm.GetParams().option = flag;
  bgm.Play(number);
  bgm.PopParams();
}

void StopBgm(float fadeTime) {
  Sound::Specific::Bgm& bgm = Sound::Specific::GetBgm();
  bgm.PushParams();
  bgm.GetParams().fadeTime = fadeTime;
  bgm.StopAll();
  bgm.PopParams();
}

int GetPlayingBgmNo() { return Sound::Specific::GetBgm().CurrentTrack(); }

}  // namespace BriefingTask
