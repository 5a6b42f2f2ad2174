#include "common/source/system/language/language.h"

#include <strings.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "common/source/system/job/mainthreadqueue.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/system/platform/platform_services.h"
#include "common/source/system/script/bootparam.h"
#include "common/source/system/script/datafile.h"
#include "native/log.h"

namespace Language {
namespace {

constexpr const char* kFolderNames[kLanguageCount] = {
    "japanese/", "tchinese/tw/", "tchinese/hk/", "schinese/", "korean/", "english/",
};

// The tables loaded at start-up, in loading order; all resident.
constexpr const char* kResidentTables[] = {
    "AbilitySpecList", "MachineSpecList", "StageList", "messagestring",
    "SpecProfileList", "MiscData",        "DlcTitle",
};

constexpr const char* kTableExtension = ".tbl";

struct Entry {
  std::shared_ptr<StringTable> table;
  bool resident = false;
};

struct SwitchRequest {
  Type language;
  std::promise<void> done;
};

struct State {
  Type language = kJapanese;
  std::vector<Entry> tables;
  SwitchHook hook = nullptr;
  // True while a switch runs on the main thread. File reads inside a
  // switch run idle frames, which run main-thread jobs: a switch job met
  // then leaves its request queued for the running switch to take.
  bool switching = false;
  std::mutex requestLock;
  std::deque<SwitchRequest> requests;
};

State& TheState() {
  static State state;
  return state;
}

bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// Reads a table file; false when missing, unreadable or too long a path.
bool ReadTableFile(const std::string& path, Script::DataBuffer* out) {
  if (path.size() > kMaxPathLength) {
    native::Log("## Language::LoadTable - path too long (%s)\n", path.c_str());
    return false;
  }
  return Script::ReadDataFile(path.c_str(), out);
}

// The folder template of a table loaded from `folder`: the folder cut at
// the last occurrence of the current language's folder name, followed by
// the marker; the folder itself when it holds no language folder.
std::string MakeTemplate(const std::string& folder, Type language) {
  const size_t at = folder.rfind(GetFolderName(language));
  if (at == std::string::npos) return folder;
  return folder.substr(0, at) + kLanguageMarker;
}

void SetTitleFromMessages() {
  const StringTable* messages = FindTable("messagestring");
  if (messages == nullptr) return;
  if (const char* title = messages->Find(kWindowTitleId)) SetWindowTitle(title);
}

// The switch itself (main thread).
void SwitchNow(Type language) {
  State& s = TheState();
  if (language >= kLanguageCount) {
    native::Log("## Language::SetLanguage - unsupported language (%d)\n", language);
    return;
  }
  if (language == s.language) return;
  s.language = language;
  s.switching = true;

  // A snapshot: the file reads run idle frames whose jobs might load or
  // unload tables meanwhile.
  std::vector<std::shared_ptr<StringTable>> tables;
  tables.reserve(s.tables.size());
  for (const Entry& entry : s.tables) tables.push_back(entry.table);
  for (const std::shared_ptr<StringTable>& listed : tables) {
    StringTable& table = *listed;
    if (table.GetName() == nullptr) continue;
    const char* folderTemplate = table.GetTemplate();
    std::string path;
    if (folderTemplate != nullptr) {
      const std::string text = folderTemplate;
      const size_t marker = text.rfind(kLanguageMarker);
      if (marker == std::string::npos) {
        native::Log("言語切替が不要なファイルです。(%s.tbl)\n", table.GetName());
        continue;
      }
      path = text.substr(0, marker) + GetFolderName(language) + table.GetName() + kTableExtension;
    } else {
      path =
          std::string(kDefaultFolder) + GetFolderName(language) + table.GetName() + kTableExtension;
    }
    table.ClearData();
    Script::DataBuffer image;
    if (!ReadTableFile(path, &image)) {
      native::Log("切替先言語に文字列テーブルが存在しませんでした。(%s)\n", path.c_str());
      continue;
    }
    table.setTable(std::move(image));
  }

  if (s.hook != nullptr) s.hook();
  SetupFonts(language);
  SetTitleFromMessages();
  s.switching = false;
}

// Carries out the queued switch requests in order (main thread).
void RunSwitchRequests() {
  State& s = TheState();
  if (s.switching) return;
  for (;;) {
    SwitchRequest request;
    {
      std::lock_guard<std::mutex> hold(s.requestLock);
      if (s.requests.empty()) return;
      request = std::move(s.requests.front());
      s.requests.pop_front();
    }
    SwitchNow(request.language);
    request.done.set_value();
  }
}

}  // namespace

Type GetLanguage() { return TheState().language; }

const char* GetFolderName(int language) {
  return language >= 0 && language < kLanguageCount ? kFolderNames[language] : "";
}

std::vector<Type> GetSelectableLanguages() { return {0, 1, 2, 3, 4, 5}; }

bool LoadTable(const char* name, const char* folder) {
  if (name == nullptr || *name == '\0') return false;
  if (FindTable(name) != nullptr) return true;
  State& s = TheState();
  std::string path;
  std::string folderTemplate;
  if (folder == nullptr) {
    path = std::string(kDefaultFolder) + GetFolderName(s.language) + name + kTableExtension;
  } else {
    path = std::string(folder) + name + kTableExtension;
    folderTemplate = MakeTemplate(folder, s.language);
    if (folderTemplate.size() > kMaxPathLength) return false;
  }
  Script::DataBuffer image;
  if (!ReadTableFile(path, &image)) return false;
  auto table = std::make_shared<StringTable>();
  if (!table->setTable(std::move(image), name,
                       folder != nullptr ? folderTemplate.c_str() : nullptr))
    return false;
  s.tables.push_back(Entry{std::move(table), false});
  return true;
}

bool ReloadTable(const char* name, const char* folder) {
  if (FindTable(name) != nullptr) UnloadTable(name);
  return LoadTable(name, folder);
}

bool UnloadTable(const char* name) {
  State& s = TheState();
  bool removed = false;
  for (size_t i = 0; i < s.tables.size();) {
    Entry& entry = s.tables[i];
    if (!entry.resident && SameName(entry.table->GetName(), name)) {
      s.tables.erase(s.tables.begin() + static_cast<std::ptrdiff_t>(i));
      removed = true;
    } else {
      ++i;
    }
  }
  return removed;
}

StringTable* FindTable(const char* name) {
  for (Entry& entry : TheState().tables) {
    if (SameName(entry.table->GetName(), name)) return entry.table.get();
  }
  return nullptr;
}

size_t GetTableCount() { return TheState().tables.size(); }

bool IsResident(const char* name) {
  for (const Entry& entry : TheState().tables) {
    if (entry.resident && SameName(entry.table->GetName(), name)) return true;
  }
  return false;
}

void Initialize() {
  State& s = TheState();
  s.language = BootParam::GetLanguage();
  s.language = static_cast<Type>(GetSteamLanguage());
  for (const char* name : kResidentTables) LoadTable(name, nullptr);
  for (Entry& entry : s.tables) entry.resident = true;
  SetupFonts(s.language);
  SetTitleFromMessages();
}

void SetLanguage(Type language) {
  if (Script::IsMainThread() && !TheState().switching) {
    SwitchNow(language);
    // Requests that arrived during the switch.
    RunSwitchRequests();
    return;
  }
  std::future<void> done = RequestLanguage(language);
  // On the main thread inside a running switch the request is taken by
  // that switch; waiting here would never end.
  if (!Script::IsMainThread()) done.wait();
}

std::future<void> RequestLanguage(Type language) {
  State& s = TheState();
  std::future<void> done;
  {
    std::lock_guard<std::mutex> hold(s.requestLock);
    s.requests.push_back(SwitchRequest{language, {}});
    done = s.requests.back().done.get_future();
  }
  MainThreadQueue::Post([] { RunSwitchRequests(); });
  return done;
}

void ReleaseAllTables() {
  ReleaseFonts();
  TheState().tables.clear();
}

void SetSwitchHook(SwitchHook hook) { TheState().hook = hook; }

void SetCurrentLanguage(Type language) {
  if (language < kLanguageCount) TheState().language = language;
}

bool IsMainThread() { return Script::IsMainThread(); }

}  // namespace Language
