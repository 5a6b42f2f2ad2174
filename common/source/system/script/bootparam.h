#pragma once
// Boot parameters: read once at start-up from "param.luac", a Lua chunk
// (source text) beside the program, run in a bare Lua state. Only the globals
// "Language", "PatchRev" and "Pkg" are read. The language is replaced later
// in start-up by the platform's UI language; the package region is only
// printed; the patch revision is written into saves.

#include <cstdint>
#include <string>

namespace BootParam {

inline constexpr const char* kFileName = "param.luac";
inline constexpr int32_t kDefaultPatchRev = 0x00010000;

struct Values {
  char TitleId[10] = {};
  uint8_t language = 0;  // 0 JP, 1 TW, 2 HK, 3 CH, 4 KR, 5 EN
  char ServiceId[20] = {};
  int package = 0;  // 0 unknown, 1 JP, 2 ASIA, 3 EN
  bool loaded = false;
  int32_t PatchRev = kDefaultPatchRev;
};

// Reads "param.luac" from the program's folder and prints the report.
void Load();
// The same from a given file path (tests, tools).
void LoadFrom(const std::string& path);
// Back to the defaults.
void Reset();

const Values& Get();
uint8_t GetLanguage();
int32_t GetPatchRev();
// The patch revision in decimal form: (PatchRev >> 16) * 100 +
// ((PatchRev >> 8) & 0xFF), so 0x00010000 is 100.
int GetRevisionNumber();

// "JP", "TW", "HK", "CH", "KR", "EN" for 0..5, "" otherwise.
const char* LanguageCode(int language);
// "UNKNOWN", "JP", "ASIA", "EN" for 0..3, "" otherwise.
const char* PackageCode(int package);

}  // namespace BootParam
