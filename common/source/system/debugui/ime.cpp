#include "common/source/system/debugui/ime.h"

#include <imgui.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/debugui/steamtextinput.h"
#include "common/source/system/input/input.h"
#include "common/source/system/task/basetaskhandler.h"
#include "engine/platform/textencoding.h"
#include "native/client/clienttext.h"
#include "native/log.h"

namespace Ime {
namespace {

// Title bar, resizing, moving, collapsing and navigation off.
constexpr ImGuiWindowFlags kTextWindowFlags = ImGuiWindowFlags_NoTitleBar |
                                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                              ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoNav;

struct Module {
  State state = kIdle;
  bool open = false;
  bool firstFrame = false;
  std::vector<char> buffer;  // UTF-8 edit buffer, 3 x maxLength + 1 bytes
  int maxLength = 0;
  bool multiLine = false;
  float left = 0, top = 0, right = 0, bottom = 0;
  Callback callback;
  std::unique_ptr<SteamTextInput> platformKeyboard;
};

Module& M() {
  static Module module;
  return module;
}

FrameHook g_frameHook = nullptr;

void Reset() {
  Module& m = M();
  m.state = kIdle;
  m.firstFrame = false;
  m.buffer.clear();
  m.buffer.shrink_to_fit();
  m.maxLength = 0;
  m.multiLine = false;
  m.left = m.top = m.right = m.bottom = 0.0f;
  m.callback = nullptr;
  m.platformKeyboard.reset();
  ClearFrameHook();
}

// The UTF-8 text as UTF-16 of at most maxLength units (a pair is never
// split).
std::u16string ToResult(const char* utf8, int maxLength) {
  std::u16string text = dav::ToUtf16(utf8);
  if (text.size() > static_cast<size_t>(maxLength)) {
    text.resize(static_cast<size_t>(maxLength));
    if (!text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();
  }
  return text;
}

// Copies a UTF-8 text into the edit buffer, cut at a character boundary.
void FillBuffer(std::vector<char>& buffer, const std::string& text) {
  size_t length = text.size();
  if (length > buffer.size() - 1) {
    length = buffer.size() - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin());
  buffer[length] = '\0';
}

// Ends the entry and tells the callback (state first: the callback may
// close the mode).
void Finish(const char16_t* text, bool accepted) {
  Module& m = M();
  m.state = kFinished;
  Callback callback = m.callback;
  if (callback) callback(text, accepted);
}

void OnGamepadTextInputDismissed() {
  native::Log("Ime::OnGamepadTextInputDismissed called\n");
  Module& m = M();
  if (m.platformKeyboard && m.platformKeyboard->GetState() == SteamTextInput::kSubmitted) {
    const std::u16string text = dav::ToUtf16(m.platformKeyboard->GetText());
    Finish(text.c_str(), true);
  } else {
    Finish(nullptr, false);
  }
}

void UpdateTextBox(const TaskUpdateParam* param) {
  Module& m = M();
  if (!ImguiBackend::IsFrameOpen()) return;
  const uint32_t triggered =
      param != nullptr && param->buttons != nullptr ? param->buttons->triggered : 0;
  ImGuiIO& io = ImGui::GetIO();
  if (m.firstFrame) {
    m.firstFrame = false;
  } else if ((triggered & Input::kConfirm) != 0 ||
             (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), true) && !io.KeyCtrl)) {
    const std::u16string text = ToResult(m.buffer.data(), m.maxLength);
    Finish(text.c_str(), true);
  } else if ((triggered & Input::kCancel) != 0 ||
             ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
    Finish(nullptr, false);
  }
  if (m.state != kTextBox) return;

  ImGui::SetNextWindowPos(ImVec2(m.left, m.top));
  ImGui::SetNextWindowSize(ImVec2(m.right - m.left, m.bottom - m.top));
  ImGui::Begin("CommonDialog::Ime::TextWindow", nullptr, kTextWindowFlags);
  if (!ImGui::IsAnyItemActive() && !ImGui::IsMouseClicked(0)) ImGui::SetKeyboardFocusHere();
  if (m.multiLine) {
    const float height = ImGui::GetWindowHeight() - 2.0f * ImGui::GetStyle().WindowPadding.y;
    ImGui::InputTextMultiline("##text", m.buffer.data(), m.buffer.size(), ImVec2(-FLT_MIN, height),
                              ImGuiInputTextFlags_CtrlEnterForNewLine);
  } else {
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputText("##text", m.buffer.data(), m.buffer.size(),
                     ImGuiInputTextFlags_CtrlEnterForNewLine);
  }
  ImGui::End();
}

}  // namespace

void Open() {
  Module& m = M();
  if (m.open) return;
  ImguiBackend::Acquire();
  Reset();
  m.open = true;
}

void Close() {
  Module& m = M();
  if (!m.open) return;
  Reset();
  ImguiBackend::Release();
  m.open = false;
}

bool IsOpen() { return M().open; }

bool BeginTextInput(const char16_t* description, const char16_t* text, int maxLength,
                    bool multiLine, float left, float top, float width, float height,
                    Callback callback) {
  Module& m = M();
  if (m.state == kPlatformKeyboard || m.state == kTextBox) return false;
  if (!m.open || maxLength < 1) return false;
  m.firstFrame = true;
  m.state = kIdle;
  m.multiLine = multiLine;
  m.maxLength = maxLength;
  m.left = left;
  m.top = top;
  m.right = left + width;
  m.bottom = top + height;
  ClearFrameHook();
  m.callback = std::move(callback);
  const std::string initial = text != nullptr ? dav::ToUtf8(text) : std::string();

  if (native::client::IsBigPictureMode() && !Input::IsPointerGroupActive()) {
    m.platformKeyboard = std::make_unique<SteamTextInput>();
    const std::string prompt = description != nullptr ? dav::ToUtf8(description) : std::string();
    if (!m.platformKeyboard->Show(native::client::kGamepadTextInputModeNormal,
                                  multiLine ? native::client::kGamepadTextInputLineModeMultipleLines
                                            : native::client::kGamepadTextInputLineModeSingleLine,
                                  prompt.c_str(), static_cast<uint32_t>(maxLength),
                                  initial.c_str())) {
      m.platformKeyboard.reset();
      m.callback = nullptr;
      return false;
    }
    SetFrameHook(&Update);
    m.state = kPlatformKeyboard;
    return true;
  }

  m.buffer.assign(static_cast<size_t>(maxLength) * 3 + 1, '\0');
  FillBuffer(m.buffer, initial);
  ImguiBackend::RequestCharacters(m.buffer.data());
  SetFrameHook(&Update);
  m.state = kTextBox;
  return true;
}

bool IsFinished() { return M().state == kFinished; }

State GetState() { return M().state; }

void Update(const TaskUpdateParam* param) {
  Module& m = M();
  switch (m.state) {
    case kPlatformKeyboard: {
      const SteamTextInput* keyboard = m.platformKeyboard.get();
      if (keyboard == nullptr || keyboard->GetState() == SteamTextInput::kSubmitted ||
          keyboard->GetState() == SteamTextInput::kClosed) {
        OnGamepadTextInputDismissed();
      }
      break;
    }
    case kTextBox:
      UpdateTextBox(param);
      break;
    default:
      break;
  }
}

void SetFrameHook(FrameHook hook) { g_frameHook = hook; }
void ClearFrameHook() { g_frameHook = nullptr; }
FrameHook GetFrameHook() { return g_frameHook; }

void CallFrameHook(const TaskUpdateParam* param) {
  if (FrameHook hook = g_frameHook) hook(param);
}

}  // namespace Ime
