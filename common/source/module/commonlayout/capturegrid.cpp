#include "common/source/module/commonlayout/capturegrid.h"

#include <algorithm>

#include "common/source/module/briefing/briefingtask/briefingcursor.h"
#include "common/source/system/sound/sound.h"

namespace CommonLayout {
namespace {

using Input::kAccelerate;
using Input::kDown;
using Input::kLeft;
using Input::kLeft1;
using Input::kRight;
using Input::kRight1;
using Input::kUp;
constexpr const char* kMoveSound = "sa00080.hqa";
constexpr float kScreenHeight = 1080.0f;
constexpr float kBottomMargin = 100.0f;

}  // namespace

void CaptureGrid::SetTop(int top) {
  const int index = top_ + row_;
  top_ = std::clamp(top, 0, std::max(GetRowCount() - visible_, 0));
  row_ = std::clamp(index - top_, 0, std::max(visible_ - 1, 0));
}

void CaptureGrid::Select(int column, int row) {
  if (column < 0 || column >= kColumns || row < 0 || row >= visible_) return;
  column_ = column;
  row_ = row;
}

bool CaptureGrid::Move(const Input::ButtonState& buttons, const std::function<bool(int)>& exists,
                       int capacity) {
  const bool useHeld = (buttons.held & kAccelerate) != 0;
  const int before = GetIndex();
  const int rows = GetRowCount();
  bool moved = BriefingTask::MoveCursorIndexScroll(buttons, kUp, kDown, &row_, &top_, rows,
                                                   std::min(visible_, rows), true, true, useHeld,
                                                   kMoveSound) != 0;
  moved |= BriefingTask::MoveCursorIndex(buttons, kLeft, kRight, &column_, kColumns, true, true,
                                         useHeld, kMoveSound) != 0;
  int jump = 0;
  if (buttons.triggered & kLeft1) jump = -1;
  if (buttons.triggered & kRight1) jump = 1;
  if (jump != 0 && rows > 0) {
    bool any = false;
    for (int i = 0; i < size_ && !any; ++i) any = exists(i);
    for (int steps = 0; any && steps < capacity; ++steps) {
      column_ += jump;
      if (column_ < 0 || column_ >= kColumns) {
        column_ = (column_ + kColumns) % kColumns;
        int index = top_ + row_ + jump;
        index = (index + rows) % rows;
        if (index < top_) {
          top_ = index;
        } else if (index >= top_ + visible_) {
          top_ = index - visible_ + 1;
        }
        row_ = index - top_;
      }
      if (exists(GetIndex())) break;
    }
    if (GetIndex() != before) {
      Sound::Specific::GetSe().Play(kMoveSound, nullptr);
      moved = true;
    }
  }
  return moved && GetIndex() != before;
}

CaptureGrid::Place CaptureGrid::MenuPlace(float baseX, float baseY, float columnStep, float rowStep,
                                          float menuWidth, float menuHeight) const {
  Place place;
  const float cell = baseX + static_cast<float>(column_) * columnStep;
  place.x = column_ == kColumns - 1 ? cell - menuWidth : cell + columnStep;
  place.y = baseY + static_cast<float>(row_) * rowStep;
  if (place.y + menuHeight > kScreenHeight - kBottomMargin)
    place.y = kScreenHeight - kBottomMargin - menuHeight;
  return place;
}

}  // namespace CommonLayout
