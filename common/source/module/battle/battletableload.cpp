// Reading the battle tables: one file request per file, adopted together.
#include <string>

#include "common/source/module/battle/battletables.h"
#include "common/source/module/battle/voicetable.h"
#include "common/source/system/file/file.h"
#include "common/source/system/language/language.h"
#include "common/source/system/mwcore/mwcore.h"
#include "engine/platform/filesystem/path.h"

namespace Btl {
namespace {

// The files in request order.
enum Request {
  kVoiceRequest,
  kVoiceIdSetRequest,
  kVoiceTextRequest,
  kInformationRequest,
  kWeaponRequest,
  kAnimationRequest,
  kIdSetRequest,
  kCutinRequest,
  kCutinSameRequest,
  kRequestCount
};

constexpr const char* kTableFolder = "data/battle/table/";

// The battle voice folder is named "btl" by its tables and "BTL" by the
// voice player, which builds "data/sound/voice/BTL/<character>/<line>.hqa".
// The data keeps one folder, "BTL", on a file system where case matters:
// a table is read from "btl" when that file exists (as older data and the
// tests' own folders hold it), else from "BTL"; a file in neither is
// requested under "btl", so its diagnostic names the tables' spelling.
std::string VoiceFolderPath(const std::string& rest) {
  const std::string lower = "data/sound/voice/btl/" + rest;
  const std::string upper = "data/sound/voice/BTL/" + rest;
  const std::string root = MwCore::Fs::GetRootPath();
  if (dav::filesystem::PathExists((root + lower).c_str())) return lower;
  if (dav::filesystem::PathExists((root + upper).c_str())) return upper;
  return lower;
}

std::string RequestPath(int request) {
  switch (request) {
    case kVoiceRequest:
      return VoiceFolderPath("voice_table.tbl");
    case kVoiceIdSetRequest:
      return VoiceFolderPath("idset.tbl");
    case kVoiceTextRequest:
      return VoiceFolderPath(std::string("text/") +
                             Language::GetFolderName(Language::GetLanguage()) + "text.tbl");
    case kInformationRequest:
      return std::string(kTableFolder) + "information.tbl";
    case kWeaponRequest:
      return std::string(kTableFolder) + "weapon.tbl";
    case kAnimationRequest:
      return std::string(kTableFolder) + "animation.tbl";
    case kIdSetRequest:
      return std::string(kTableFolder) + "idset.tbl";
    case kCutinRequest:
      return std::string(kTableFolder) + "cutin.tbl";
    default:
      return std::string(kTableFolder) + "cutin_same.tbl";
  }
}

struct Tables {
  VoiceTable voice;
  Language::StringTable voiceTexts;
  InfomationTable information;
  WeaponTable weapon;
  AnimationTable animation;
  IdSetTable idSets;
  CutinTable cutin;
  CutinSameTable cutinSame;
  File::Handle requests[kRequestCount];
  // Read started and not yet handed to its table.
  bool pending[kRequestCount] = {};
  bool loaded = false;
};

Tables& GetTables() {
  static Tables tables;
  return tables;
}

void StartRead(Tables& tables, int request) {
  tables.pending[request] = tables.requests[request].open(RequestPath(request).c_str());
  if (tables.pending[request]) tables.requests[request].read();
}

// The bytes of a read that was started and succeeded (they stay with the
// request until the tables are reset); null otherwise.
uint8_t* TakeRead(Tables& tables, int request, size_t* size) {
  *size = 0;
  if (!tables.pending[request]) return nullptr;
  tables.pending[request] = false;
  File::Handle& handle = tables.requests[request];
  if (handle.getResult() != File::Handle::kDone) return nullptr;
  *size = handle.getSize();
  return handle.getData();
}

}  // namespace

VoiceTable& GetVoiceTable() { return GetTables().voice; }
IdSetTable& GetIdSetTable() { return GetTables().idSets; }
InfomationTable& GetInfomationTable() { return GetTables().information; }
WeaponTable& GetWeaponTable() { return GetTables().weapon; }
AnimationTable& GetAnimationTable() { return GetTables().animation; }
CutinTable& GetCutinTable() { return GetTables().cutin; }
CutinSameTable& GetCutinSameTable() { return GetTables().cutinSame; }
const Language::StringTable& GetVoiceTexts() { return GetTables().voiceTexts; }

void RequestBattleTables() {
  if (GetTables().loaded) return;
  ResetBattleTables();
  for (int request = 0; request < kRequestCount; ++request) StartRead(GetTables(), request);
}

bool RequestVoiceTable() {
  Tables& tables = GetTables();
  if (tables.voice.SpeakerCount() != 0) return false;
  tables.loaded = false;
  // The table lets go of the old bytes before the request frees them.
  tables.voice.Clear();
  StartRead(tables, kVoiceRequest);
  return true;
}

bool RequestVoiceTableAndTexts() {
  Tables& tables = GetTables();
  if (tables.voice.SpeakerCount() != 0 && tables.voiceTexts.HasData()) return false;
  RequestVoiceTable();
  tables.loaded = false;
  tables.voiceTexts.ClearData();
  StartRead(tables, kVoiceTextRequest);
  return true;
}

bool AdoptBattleTables(bool block) {
  Tables& tables = GetTables();
  for (int request = 0; request < kRequestCount; ++request)
    if (tables.pending[request] && tables.requests[request].wait(block)) return true;

  // Every read has ended: each file that was read goes to its table; a
  // file that was not requested, or could not be read, is skipped.
  size_t size = 0;
  if (uint8_t* data = TakeRead(tables, kVoiceRequest, &size)) tables.voice.SetData(data, size);
  if (uint8_t* data = TakeRead(tables, kVoiceTextRequest, &size))
    tables.voiceTexts.setTable(data, size);
  if (uint8_t* data = TakeRead(tables, kInformationRequest, &size))
    tables.information.SetData(data, size);
  if (uint8_t* data = TakeRead(tables, kWeaponRequest, &size)) tables.weapon.SetData(data, size);
  if (uint8_t* data = TakeRead(tables, kAnimationRequest, &size))
    tables.animation.SetData(data, size);
  size_t secondSize = 0;
  uint8_t* first = TakeRead(tables, kIdSetRequest, &size);
  uint8_t* second = TakeRead(tables, kVoiceIdSetRequest, &secondSize);
  if (first != nullptr || second != nullptr) tables.idSets.SetData(first, size, second, secondSize);
  if (uint8_t* data = TakeRead(tables, kCutinRequest, &size)) tables.cutin.SetData(data, size);
  if (uint8_t* data = TakeRead(tables, kCutinSameRequest, &size))
    tables.cutinSame.SetData(data, size);
  tables.loaded = true;
  return false;
}

bool AreBattleTablesLoaded() { return GetTables().loaded; }

void ResetBattleTables() {
  Tables& tables = GetTables();
  tables.voice.Clear();
  tables.voiceTexts.ClearData();
  tables.information.Clear();
  tables.weapon.Clear();
  tables.animation.Clear();
  tables.idSets.Clear();
  tables.cutin.Clear();
  tables.cutinSame.Clear();
  for (int request = 0; request < kRequestCount; ++request) {
    tables.requests[request].close();
    tables.pending[request] = false;
  }
  tables.loaded = false;
}

}  // namespace Btl
