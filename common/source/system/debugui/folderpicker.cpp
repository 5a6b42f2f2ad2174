#include "common/source/system/debugui/folderpicker.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/source/system/core/appflags.h"
#include "common/source/system/core/frameservices.h"
#include "common/source/system/debugui/imguibackend.h"
#include "common/source/system/input/input.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/platform/platform_window.h"
#include "common/source/system/task/basetaskhandler.h"
#include "engine/platform/filesystem/directoryiterator.h"
#include "engine/platform/filesystem/path.h"
#include "engine/renderer/drawmanager.h"

namespace Platform {
namespace {

constexpr const char* kParentEntry = "..";
// The window, centred on the design area.
constexpr float kWindowWidth = 960.0f;
constexpr float kWindowHeight = 640.0f;
constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoSavedSettings;

// Cursor confinement remembered by PrepareFolderPicker.
bool g_prepared = false;
bool g_clipCursor = false;

// An absolute, lexically normal path without a trailing separator (except
// the root's).
std::string Normalize(const std::string& path) {
  std::filesystem::path p =
      std::filesystem::absolute(std::filesystem::path(path)).lexically_normal();
  std::string text = p.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string DefaultFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && dav::filesystem::IsDirectory(home)) return Normalize(home);
  return "/";
}

bool KeyPressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), true); }

}  // namespace

FolderPicker::FolderPicker(const std::string& initialFolder) {
  if (initialFolder.empty() || !Enter(Normalize(initialFolder))) Enter(DefaultFolder());
}

bool FolderPicker::Enter(const std::string& folder) {
  const std::string path = Normalize(folder);
  if (path.size() > kMostPathBytes || !dav::filesystem::IsDirectory(path)) return false;
  folder_ = path;
  entries_.clear();
  hasParent_ = !dav::filesystem::ParentPath(path).Empty() && path != "/";
  if (hasParent_) entries_.push_back(kParentEntry);
  // A sub-folder is listed when it can be shown in turn: its path (this
  // one's, a separator but after the root, its name) is short enough and
  // names a folder (a path through too many links names none).
  const std::string childBase = path == "/" ? path : path + "/";
  size_t listed = 0;
  for (const dav::filesystem::DirectoryEntry& entry :
       dav::filesystem::DirectoryIterator(dav::filesystem::Path(path))) {
    if (!entry.isDirectory || entry.name.empty() || entry.name[0] == '.' ||
        childBase.size() + entry.name.size() > kMostPathBytes ||
        !dav::filesystem::IsDirectory(childBase + entry.name))
      continue;
    entries_.push_back(entry.name);
    if (++listed == kMostEntries) break;
  }
  highlight_ = -1;
  scrollToHighlight_ = false;
  rects_.assign(entries_.size(), {0.0f, 0.0f, 0.0f, 0.0f});
  ImguiBackend::RequestCharacters(folder_.c_str());
  for (const std::string& name : entries_) ImguiBackend::RequestCharacters(name.c_str());
  return true;
}

void FolderPicker::Open(int index) {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return;
  if (hasParent_ && index == 0) {
    Enter(dav::filesystem::ParentPath(dav::filesystem::Path(folder_)).String());
  } else {
    Enter((dav::filesystem::Path(folder_) / entries_[static_cast<size_t>(index)]).String());
  }
}

void FolderPicker::Pick() {
  const bool onFolder = highlight_ >= 0 && highlight_ < static_cast<int>(entries_.size()) &&
                        !(hasParent_ && highlight_ == 0);
  picked_ =
      onFolder
          ? (dav::filesystem::Path(folder_) / entries_[static_cast<size_t>(highlight_)]).String()
          : folder_;
  result_ = kPicked;
}

bool FolderPicker::GetEntryRect(int index, float rect[4]) const {
  if (index < 0 || index >= static_cast<int>(rects_.size())) return false;
  const auto& r = rects_[static_cast<size_t>(index)];
  if (r[2] <= r[0] || r[3] <= r[1]) return false;
  std::copy(r.begin(), r.end(), rect);
  return true;
}

FolderPicker::Result FolderPicker::Update(const TaskUpdateParam* param) {
  if (result_ != kRunning || !ImguiBackend::IsFrameOpen()) return result_;
  const Input::ButtonState* buttons = param != nullptr ? param->buttons : nullptr;
  const uint32_t triggered = buttons != nullptr ? buttons->triggered : 0;
  const uint32_t repeat = buttons != nullptr ? buttons->repeat : 0;
  const bool ctrl = ImGui::GetIO().KeyCtrl;
  const int count = static_cast<int>(entries_.size());

  if (KeyPressed(ImGuiKey_Escape) || (triggered & Input::kCancel) != 0) {
    result_ = kCancelled;
    return result_;
  }
  if ((KeyPressed(ImGuiKey_Enter) && ctrl) || (triggered & Input::kStart) != 0) {
    Pick();
    return result_;
  }
  if (KeyPressed(ImGuiKey_Enter) || (triggered & Input::kConfirm) != 0) {
    Open(highlight_);
  } else if (KeyPressed(ImGuiKey_Backspace)) {
    if (hasParent_) Open(0);
  } else if ((KeyPressed(ImGuiKey_DownArrow) || (repeat & Input::kDown) != 0) && count > 0) {
    highlight_ = std::min(highlight_ + 1, count - 1);
    scrollToHighlight_ = true;
  } else if ((KeyPressed(ImGuiKey_UpArrow) || (repeat & Input::kUp) != 0) && count > 0) {
    highlight_ = std::max(highlight_ - 1, 0);
    scrollToHighlight_ = true;
  }

  ImGui::SetNextWindowPos(ImVec2((ImguiBackend::kDisplayWidth - kWindowWidth) / 2.0f,
                                 (ImguiBackend::kDisplayHeight - kWindowHeight) / 2.0f));
  ImGui::SetNextWindowSize(ImVec2(kWindowWidth, kWindowHeight));
  ImGui::Begin("Platform::FolderPicker", nullptr, kWindowFlags);
  ImGui::TextUnformatted(folder_.c_str());
  ImGui::Separator();
  const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
  ImGui::BeginChild("entries", ImVec2(0.0f, -footer), true);
  int open = -1;
  rects_.assign(entries_.size(), {0.0f, 0.0f, 0.0f, 0.0f});
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
    ImGui::PushID(i);
    const bool highlighted = i == highlight_;
    // The name is drawn as plain text: folder names may hold "##".
    if (ImGui::Selectable("##entry", highlighted, ImGuiSelectableFlags_AllowDoubleClick)) {
      highlight_ = i;
      if (ImGui::IsMouseDoubleClicked(0)) open = i;
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    rects_[static_cast<size_t>(i)] = {min.x, min.y, max.x, max.y};
    if (highlighted && scrollToHighlight_) ImGui::SetScrollHereY();
    ImGui::SameLine();
    ImGui::TextUnformatted(entries_[static_cast<size_t>(i)].c_str());
    ImGui::PopID();
  }
  scrollToHighlight_ = false;
  ImGui::EndChild();
  if (ImGui::Button("Select")) Pick();
  ImGui::SameLine();
  if (ImGui::Button("Cancel") && result_ == kRunning) result_ = kCancelled;
  ImGui::End();
  if (open >= 0 && result_ == kRunning) Open(open);
  return result_;
}

void PrepareFolderPicker() {
  if (g_prepared) return;
  g_clipCursor = GetClipCursor();
  SetClipCursor(false);
  g_prepared = true;
}

std::string PickFolder(const std::string& initialFolder) {
  FolderPicker picker(initialFolder);
  // A debug-UI frame open around the call (a task calls this) is open
  // again afterwards.
  const bool hadFrame = ImguiBackend::IsFrameOpen();
  ImguiBackend::Acquire();
  TaskUpdateParam param{&Game::FrameButtons(), &Game::FrameMouse(), Game::kFrameUnit};
  while (picker.GetResult() == FolderPicker::kRunning) {
    Game::BeginModalFrame();
    WaitFrame();
    if (Game::IsQuitFlagSet()) break;
    // The picker's frames are frames of their own: the input the idle
    // frame kept is theirs.
    Input::Update(&Game::FrameButtons(), &Game::FrameMouse(), 0.0f);
    const bool graphics = dav::DrawManager::IsInitialized();
    if (graphics) dav::DrawManager::Update(Game::kFrameUnit);
    ImguiBackend::NewFrame(&param);
    picker.Update(&param);
    ImguiBackend::Render();
    if (graphics) {
      dav::DrawManager::Draw();
      dav::DrawManager::EndFrame();
    }
  }
  ImguiBackend::Release();
  if (g_prepared) {
    SetClipCursor(g_clipCursor);
    g_prepared = false;
  }
  if (hadFrame && ImguiBackend::IsAlive() && !ImguiBackend::IsFrameOpen()) {
    TaskUpdateParam idle{&Game::FrameButtons(), &Game::FrameMouse(), 0.0f};
    ImguiBackend::NewFrame(&idle);
  }
  return picker.GetResult() == FolderPicker::kPicked ? picker.GetPickedFolder() : std::string();
}

}  // namespace Platform
