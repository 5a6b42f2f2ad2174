#include "common/source/game/inputrecording.h"

#include <algorithm>
#include <cstdio>

#include "common/source/game/scriptedrun.h"
#include "common/source/system/core/appflags.h"
#include "common/source/system/platform/platform_window.h"
#include "engine/platform/window.h"
#include "native/inputrecorder.h"
#include "native/log.h"

InputRecording::InputRecording(const ScriptedRun* run)
    : run_(run),
      recorder_(std::make_unique<native::InputRecorder>(
          [this](const native::RecordedInput& input) { Take(input); })) {}

InputRecording::~InputRecording() = default;

void InputRecording::Take(const native::RecordedInput& input) {
  using Game::ScriptEvent;
  using native::RecordedInput;
  // What the teardown's pumps take is past the session's end.
  if (Game::IsQuitFlagSet()) return;
  ScriptEvent event;
  // The pump runs inside the frame begun last; a script's events of that
  // frame are given just before it.
  const uint64_t begun = run_->GetFrame();
  event.frame = begun > 0 ? begun - 1 : 0;
  float point[2] = {static_cast<float>(input.x), static_cast<float>(input.y)};
  if (dav::Window* window = Platform::GetWindow())
    dav::ClientToVirtual(*window, point, {1920.0f, 1080.0f});
  event.x = std::clamp(static_cast<float>(static_cast<long>(point[0] + 0.5f)), 0.0f, 1919.0f);
  event.y = std::clamp(static_cast<float>(static_cast<long>(point[1] + 0.5f)), 0.0f, 1079.0f);
  event.code = input.code;
  switch (input.kind) {
    case RecordedInput::kKeyDown:
    case RecordedInput::kKeyUp:
      if (Game::ScriptKeyName(input.code) == nullptr) {
        ++leftOut_;
        return;
      }
      event.kind =
          input.kind == RecordedInput::kKeyDown ? ScriptEvent::kKeyDown : ScriptEvent::kKeyUp;
      event.x = event.y = 0.0f;
      break;
    case RecordedInput::kPadDown:
    case RecordedInput::kPadUp:
      if (Game::ScriptPadButtonName(input.code) == nullptr) {
        ++leftOut_;
        return;
      }
      event.kind =
          input.kind == RecordedInput::kPadDown ? ScriptEvent::kPadDown : ScriptEvent::kPadUp;
      event.x = event.y = 0.0f;
      break;
    case RecordedInput::kPointerMove:
      event.kind = ScriptEvent::kPointerMove;
      event.code = 0;
      break;
    case RecordedInput::kPointerDown:
    case RecordedInput::kPointerUp:
      if (input.code != 1) {
        ++leftOut_;
        return;
      }
      event.kind =
          input.kind == RecordedInput::kPointerDown ? ScriptEvent::kPress : ScriptEvent::kRelease;
      event.code = 0;
      break;
  }
  events_.push_back(event);
}

void InputRecording::AddCheckpoint(Game::ScriptCheckpoint checkpoint) {
  Game::ScriptEvent event;
  event.kind = Game::ScriptEvent::kCheckpoint;
  event.frame = run_->GetFrame();
  event.code = static_cast<uint32_t>(checkpoints_.size());
  checkpoints_.push_back(std::move(checkpoint));
  events_.push_back(event);
}

bool InputRecording::Write(const std::string& path, std::string* error) {
  recorder_.reset();
  Game::ScriptEvent quit;
  const uint64_t begun = run_->GetFrame();
  quit.frame =
      std::max<uint64_t>(begun > 0 ? begun - 1 : 0, events_.empty() ? 0 : events_.back().frame);
  quit.kind = Game::ScriptEvent::kQuit;
  std::vector<Game::ScriptEvent> events = events_;
  events.push_back(quit);
  std::string text;
  for (size_t at = 0; at < header_.size();) {
    const size_t end = std::min(header_.find('\n', at), header_.size());
    text += "# " + header_.substr(at, end - at) + "\n";
    at = end + 1;
  }
  text += Game::FormatInputScript(events, checkpoints_);
  if (leftOut_ != 0) {
    native::Log("[Replay] %llu inputs without a script name were not recorded\n",
                static_cast<unsigned long long>(leftOut_));
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written) *error = path + ": cannot be written";
  return written;
}
