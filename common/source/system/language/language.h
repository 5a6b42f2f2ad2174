#pragma once
// The current language and the process-wide list of loaded string tables.
//
// Tables are found by name (case-insensitive). A table loaded from a
// language folder remembers where it came from as a folder template in
// which the language folder is replaced by "<lng>", so a language switch
// reloads it from the new language's folder; a table of any other folder
// keeps its text. The seven tables loaded at start-up are resident: they
// survive UnloadTable.
//
// Threads: the list, the tables and the current language belong to the
// main thread. A switch requested on another thread (the system-data load
// worker) is handed to the main thread through the main-thread queue and
// carried out there between frames, never while main-thread code is in
// the middle of a lookup; SetLanguage on such a thread waits until the
// switch is done, so the caller can report its result afterwards.

#include <cstddef>
#include <cstdint>
#include <future>
#include <vector>

#include "common/source/system/language/stringtable.h"

namespace Language {

// Language index.
using Type = uint8_t;
inline constexpr Type kJapanese = 0;
inline constexpr Type kTraditionalChineseTaiwan = 1;
inline constexpr Type kTraditionalChineseHongKong = 2;
inline constexpr Type kSimplifiedChinese = 3;
inline constexpr Type kKorean = 4;
inline constexpr Type kEnglish = 5;
inline constexpr int kLanguageCount = 6;

// Folder of the default tables, and the marker that stands for the
// language folder in a folder template.
inline constexpr const char* kDefaultFolder = "data/language/";
inline constexpr const char* kLanguageMarker = "<lng>";
// Longest path or template kept.
inline constexpr size_t kMaxPathLength = 1023;
// Message of the window title in "messagestring".
inline constexpr uint32_t kWindowTitleId = 100005;

Type GetLanguage();
// "japanese/", "tchinese/tw/", "tchinese/hk/", "schinese/", "korean/",
// "english/" for 0..5; "" for any other index.
const char* GetFolderName(int language);
// The languages a player may pick: 0, 1, 2, 3, 4, 5.
std::vector<Type> GetSelectableLanguages();

// Loads one table unless a table of that name is listed (then true at
// once). folder null: "data/language/" + language folder + name + ".tbl";
// otherwise folder + name + ".tbl". False, listing nothing, when the file
// is missing or fails the table checks.
bool LoadTable(const char* name, const char* folder = nullptr);
// UnloadTable, then LoadTable.
bool ReloadTable(const char* name, const char* folder = nullptr);
// Removes every non-resident table of that name; true when one was removed.
bool UnloadTable(const char* name);
// The first listed table of that name, or null. The pointer stays valid
// until the table is unloaded; a language switch changes its data in place.
StringTable* FindTable(const char* name);
// Number of listed tables.
size_t GetTableCount();
// True when a table of that name is listed as resident.
bool IsResident(const char* name);

// Start-up (main thread, after the file layer and the boot parameters):
// the language from the boot parameters replaced by the platform's UI
// language, the seven resident tables, the fonts, the window title.
void Initialize();

// Switches the language: every listed table with a language folder is
// reloaded from the new language's folder (a missing one stays listed
// without data), the player's own characters get their default texts
// again, the fonts follow and the window title is set. The same language
// does nothing. On the main thread the switch happens at once; on any
// other thread it is posted to the main thread and this call returns when
// it has been carried out (the main thread must be running its jobs).
void SetLanguage(Type language);
// Posts a switch to the main thread and returns at once; the future is
// ready when the switch has been carried out.
std::future<void> RequestLanguage(Type language);

// Shutdown: the fonts, then every table; the list is empty afterwards.
void ReleaseAllTables();

// Called during every switch after the tables were reloaded, before the
// fonts: the game database resets the own-character records whose default
// texts come from "messagestring". Null removes it.
using SwitchHook = void (*)();
void SetSwitchHook(SwitchHook hook);

// Sets the current language without reloading anything (start-up order
// and tests).
void SetCurrentLanguage(Type language);

// True on the thread that runs the main-thread jobs (the process's first
// thread).
bool IsMainThread();

}  // namespace Language
