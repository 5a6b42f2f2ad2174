#include "common/source/system/script/bootparam.h"

#include <strings.h>

#include <cmath>

#include "common/source/system/script/datafile.h"
#include "common/source/system/script/luastate.h"
#include "native/log.h"
#include "native/process.h"

namespace BootParam {
namespace {

constexpr const char* kLanguageCodes[] = {"JP", "TW", "HK", "CH", "KR", "EN"};
constexpr const char* kPackageCodes[] = {"UNKNOWN", "JP", "ASIA", "EN"};

Values& TheValues() {
  static Values values;
  return values;
}

// Index of text among codes[first..count), compared without case; -1 when
// absent.
int FindCode(const char* text, const char* const* codes, int first, int count) {
  for (int i = first; i < count; ++i) {
    if (strcasecmp(text, codes[i]) == 0) return i;
  }
  return -1;
}

// Lua's number-to-integer conversion, kept to the 32-bit field: values
// are truncated toward zero; a value no integer can hold is refused.
bool ToInt32(double number, int32_t* out) {
  if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(number)));
  return true;
}

void ReadGlobals(lua_State* L, Values& values) {
  PushGlobalRaw(L, "Language");
  if (lua_type(L, -1) == LUA_TSTRING) {
    const int index = FindCode(lua_tostring(L, -1), kLanguageCodes, 0, 6);
    if (index >= 0) values.language = static_cast<uint8_t>(index);
  }
  lua_pop(L, 1);

  PushGlobalRaw(L, "PatchRev");
  if (lua_type(L, -1) == LUA_TNUMBER) {
    int32_t revision = 0;
    if (ToInt32(lua_tonumber(L, -1), &revision)) values.PatchRev = revision;
  }
  lua_pop(L, 1);

  PushGlobalRaw(L, "Pkg");
  if (lua_type(L, -1) == LUA_TSTRING) {
    const int index = FindCode(lua_tostring(L, -1), kPackageCodes, 1, 4);
    if (index >= 0) values.package = index;
  }
  lua_pop(L, 1);
}

void PrintReport(const Values& values) {
  const uint32_t revision = static_cast<uint32_t>(values.PatchRev);
  native::Log(">> BootParam::Load() ---------------\n");
  native::Log(">> TitleId      = %s\n", values.TitleId);
  native::Log(">> ServiceId    = %s\n", values.ServiceId);
  native::Log(">> Language     = %s\n", LanguageCode(values.language));
  native::Log(">> PatchRev     = %x.%x%x\n", revision >> 16, (revision >> 8) & 0xFF,
              revision & 0xFF);
  native::Log(">> Pkg          = %s\n", PackageCode(values.package));
  native::Log(">> ---------------------------------\n");
}

}  // namespace

void LoadFrom(const std::string& path) {
  Values& values = TheValues();
  values.loaded = false;
  Script::DataBuffer buffer;
  if (Script::ReadLocalFile(path.c_str(), &buffer)) {
    // A bare state: the boot chunk sees no library and no script library.
    LuaState state;
    if (lua_State* L = state.Open(false)) {
      state.DoBuffer(buffer.Data(), buffer.Size(), nullptr);
      buffer.Reset();
      ReadGlobals(L, values);
      state.Close();
      values.loaded = true;
    }
  }
  PrintReport(values);
}

void Load() { LoadFrom(native::ExecutableDirectory() + kFileName); }

void Reset() { TheValues() = Values(); }

const Values& Get() { return TheValues(); }
uint8_t GetLanguage() { return TheValues().language; }
int32_t GetPatchRev() { return TheValues().PatchRev; }

int GetRevisionNumber() {
  const uint32_t revision = static_cast<uint32_t>(TheValues().PatchRev);
  return static_cast<int>((revision >> 16) * 100 + ((revision >> 8) & 0xFF));
}

const char* LanguageCode(int language) {
  return language >= 0 && language < 6 ? kLanguageCodes[language] : "";
}
const char* PackageCode(int package) {
  return package >= 0 && package < 4 ? kPackageCodes[package] : "";
}

}  // namespace BootParam
