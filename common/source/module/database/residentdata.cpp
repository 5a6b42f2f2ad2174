#include "common/source/module/database/residentdata.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/source/module/database/lereader.h"
#include "common/source/module/database/tablecheck.h"
#include "common/source/module/tmap/compatibleversion.h"
#include "common/source/system/file/file.h"
#include "common/source/system/file/pkd.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/datafile.h"
#include "native/log.h"

namespace Database {
namespace {

constexpr size_t kBlobHeaderSize = 8;

constexpr TableHeader kHeaders[kTableCount] = {
    {MakeMagic("CATL"), 0x01030000, false, "CellAttributeList"},
    {MakeMagic("BTBG"), 0x01000000, false, "BattleBackgroundList"},
    {MakeMagic("RNGL"), 0x01000001, false, "RangeShapeList"},
    {MakeMagic("MCGR"), 0x01010000, true, "MachineGrowthList"},
    {MakeMagic("WPSL"), 0x01000000, false, "WeaponSpecList"},
    {MakeMagic("MCSL"), 0x02050003, false, "MachineSpecList"},
    {MakeMagic("MCNV"), 0x01020000, false, "MachineConversionList"},
    {MakeMagic("PMCL"), 0x01000000, false, "PilotMachineList"},
    {MakeMagic("MDEV"), 0x01020000, false, "MachineDevelopList"},
    {MakeMagic("MDSI"), 0x01020000, false, "MachineDesignList"},
    {MakeMagic("CHSL"), 0x02070000, false, "CharacterSpecList"},
    {MakeMagic("CHGR"), 0x01000000, false, "CharacterGrowthList"},
    {MakeMagic("SAQL"), 0x01000000, false, "SaqList"},
    {MakeMagic("MCHC"), 0x01020001, false, "MyCharaPartsList"},
    {MakeMagic("STGL"), 0x010B0000, false, "StageList"},
    {MakeMagic("QETL"), 0x01020000, false, "QuestList"},
    {MakeMagic("GUTL"), 0x01000000, true, "GuestUnitList"},
    {MakeMagic("ABLL"), 0x010C0001, false, "AbilitySpecList"},
    {MakeMagic("SPPL"), 0x01030000, false, "SpecProfileList"},
    {MakeMagic("CALC"), 0x01060000, false, "CalcTable"},
    {MakeMagic("SERL"), 0x01020001, false, "SeriesList"},
    {MakeMagic("GPSL"), 0x01070000, false, "GroupSendingMissionList"},
    {MakeMagic("TUTO"), 0x01010000, false, "TutorialList"},
    {MakeMagic("CCVL"), 0x01000000, false, "CharacterConversionList"},
    {MakeMagic("GMVL"), 0x01000000, false, "GalleryMovieList"},
    {MakeMagic("SRPL"), 0x01010000, false, "SeriesProfileList"},
};

// One file of the start-up load: a package whose blobs fill consecutive
// tables, or a stand-alone table (the whole image).
struct ResidentFile {
  const char* name;
  bool package;
  Table first;
  int count;
};
constexpr ResidentFile kFiles[] = {
    {"CellAttributeList.pkd", true, kCellAttributeList, 2},
    {"MachineSpecList.pkd", true, kRangeShapeList, 8},
    {"CharacterSpecList_ps.pkd", true, kCharacterSpecList, 4},
    {"StageList.pkd", true, kStageList, 3},
    {"AbilitySpecList.cdb", false, kAbilitySpecList, 1},
    {"SpecProfileList.cdb", false, kSpecProfileList, 1},
    {"MiscData.pkd", true, kCalcTable, 4},
};

constexpr const char* kTextNames[kTextTableCount] = {
    "MachineSpecList", "CharacterSpecList_ps", "AbilitySpecList",
    "StageList",       "SpecProfileList",      "MiscData",
    "MiscData",        "SeriesProfileList",
};

struct Slot {
  const uint8_t* blob = nullptr;
  size_t size = 0;
};

// An on-demand list: its file, its table and the read in flight.
struct OnDemand {
  const char* path;
  Table table;
  std::unique_ptr<File::Handle> handle;
  Script::DataBuffer image;
};

struct Store {
  Slot tables[kTableCount];
  Language::StringTable* texts[kTextTableCount] = {};
  // The resident images; each owns the memory of its blobs.
  std::vector<Script::DataBuffer> images;
  OnDemand onDemand[3] = {
      {"data/resident/CharacterConversionList.cdb", kCharacterConversionList, nullptr, {}},
      {"data/resident/GalleryMovieList.cdb", kGalleryMovieList, nullptr, {}},
      {"data/resident/SeriesProfileList.cdb", kSeriesProfileList, nullptr, {}},
  };
};

Store& S() {
  static Store store;
  return store;
}

bool CheckLayout(Table table, const BlobView& blob, std::string* why) {
  switch (table) {
    case kRangeShapeList:
    case kMachineGrowthList:
    case kWeaponSpecList:
    case kMachineSpecList:
    case kMachineConversionList:
    case kPilotMachineList:
    case kMachineDevelopList:
    case kMachineDesignList:
      return CheckMachineTables(table, blob, why);
    case kCharacterSpecList:
    case kCharacterGrowthList:
    case kSaqList:
    case kMyCharaPartsList:
      return CheckCharacterTables(table, blob, why);
    case kStageList:
    case kQuestList:
    case kGuestUnitList:
      return CheckStageTables(table, blob, why);
    case kAbilitySpecList:
      return CheckAbilityTable(blob, why);
    case kCalcTable:
      return CheckCalcTable(blob, why);
    case kGroupSendingMissionList:
      return CheckMissionTable(blob, why);
    case kCellAttributeList:
    case kBattleBackgroundList:
    case kSpecProfileList:
    case kSeriesList:
    case kTutorialList:
    case kCharacterConversionList:
    case kGalleryMovieList:
    case kSeriesProfileList:
      return CheckMiscTables(table, blob, why);
    case kTableCount:
      break;
  }
  *why = "unknown table";
  return false;
}

void FindText(TextTable slot) { S().texts[slot] = Language::FindTable(kTextNames[slot]); }

// Loads a text table (no folder) and finds it into its slot on success.
void LoadText(TextTable slot) {
  S().texts[slot] = nullptr;
  if (Language::LoadTable(kTextNames[slot])) FindText(slot);
}

OnDemand& List(Table table) {
  for (OnDemand& list : S().onDemand) {
    if (list.table == table) return list;
  }
  return S().onDemand[0];
}

void ReleaseList(Table table) {
  OnDemand& list = List(table);
  if (table == kSeriesProfileList) {
    Language::UnloadTable(kTextNames[kSeriesProfileText]);
    S().texts[kSeriesProfileText] = nullptr;
  }
  S().tables[table] = Slot{};
  list.image.Reset();
  if (list.handle) {
    list.handle->close();
    list.handle.reset();
  }
}

void StartList(Table table) {
  ReleaseList(table);
  OnDemand& list = List(table);
  list.handle = std::make_unique<File::Handle>();
  list.handle->open(list.path);
  list.handle->read();
}

bool PollList(Table table) {
  OnDemand& list = List(table);
  if (!list.handle) return true;
  if (list.handle->wait(false)) return false;
  const uint32_t size = list.handle->getSize();
  uint8_t* bytes =
      list.handle->getState() == File::Handle::kDone ? list.handle->detachData() : nullptr;
  list.handle->close();
  list.handle.reset();
  list.image = Script::DataBuffer(bytes, bytes != nullptr ? size : 0);
  if (CheckTable(table, list.image.Data(), list.image.Size()) == nullptr) {
    list.image.Reset();
    return true;
  }
  S().tables[table] = Slot{list.image.Data(), list.image.Size()};
  return true;
}

}  // namespace

const TableHeader& GetTableHeader(Table table) { return kHeaders[table]; }

bool CheckTableHeader(const uint8_t* blob, size_t size, const TableHeader& expected) {
  if (blob == nullptr || size < kBlobHeaderSize) return false;
  const uint32_t first = ReadU32(blob, 0);
  const uint32_t second = ReadU32(blob, 4);
  const uint32_t magic = expected.versionFirst ? second : first;
  const uint32_t version = expected.versionFirst ? first : second;
  return magic == expected.magic && TMap::IsCompatibleVersion(expected.version, version);
}

const uint8_t* CheckTable(Table table, const uint8_t* blob, size_t size) {
  if (table < 0 || table >= kTableCount) return nullptr;
  if (!CheckTableHeader(blob, size, kHeaders[table])) return nullptr;
  std::string why;
  if (!CheckLayout(table, BlobView{blob, size}, &why)) {
    native::Log("## Database::%s::Check - %s\n", kHeaders[table].name, why.c_str());
    return nullptr;
  }
  switch (table) {
    case kMachineSpecList:
      FindText(kMachineText);
      break;
    case kAbilitySpecList:
      FindText(kAbilityText);
      break;
    case kStageList:
      FindText(kStageText);
      break;
    case kSeriesList:
      FindText(kSeriesText);
      break;
    case kGroupSendingMissionList:
      FindText(kMissionText);
      break;
    case kSpecProfileList:
      LoadText(kProfileText);
      break;
    case kSeriesProfileList:
      LoadText(kSeriesProfileText);
      break;
    default:
      break;
  }
  return blob;
}

bool openResidentFile(const char* name, Script::DataBuffer* out) {
  *out = Script::DataBuffer();
  if (name == nullptr) return false;
  const std::string path = std::string("data/resident/") + name;
  return Script::ReadDataFile(path.c_str(), out);
}

bool loadResidentData() {
  ReleaseResidentData();
  Store& s = S();
  for (const ResidentFile& f : kFiles) {
    Script::DataBuffer file;
    if (!openResidentFile(f.name, &file)) return false;
    s.images.push_back(std::move(file));
    const uint8_t* bytes = s.images.back().Data();
    const size_t size = s.images.back().Size();
    if (!f.package) {
      if (CheckTable(f.first, bytes, size) == nullptr) return false;
      s.tables[f.first] = Slot{bytes, size};
      continue;
    }
    if (!Pkd::Decode::CheckHeader(bytes, size)) return false;
    // The character texts are loaded by this step itself; their absence
    // does not stop the load.
    if (f.first == kCharacterSpecList) LoadCharacterSpecText();
    for (int i = 0; i < f.count; ++i) {
      uint32_t blobSize = 0;
      const uint8_t* blob = Pkd::Decode::GetData(bytes, size, i, &blobSize);
      const Table table = static_cast<Table>(f.first + i);
      if (CheckTable(table, blob, blobSize) == nullptr) return false;
      s.tables[table] = Slot{blob, blobSize};
    }
  }
  return true;
}

void ReleaseResidentData() {
  Store& s = S();
  for (int t = 0; t < kResidentTableCount; ++t) s.tables[t] = Slot{};
  for (int t = 0; t < kTextTableCount; ++t) {
    if (t != kSeriesProfileText) s.texts[t] = nullptr;
  }
  s.images.clear();
  UnloadCharacterSpecText();
}

const uint8_t* GetTable(Table table, size_t* size) {
  if (table < 0 || table >= kTableCount) {
    if (size) *size = 0;
    return nullptr;
  }
  const Slot& slot = S().tables[table];
  if (size) *size = slot.size;
  return slot.blob;
}

const char* GetTableText(TextTable table, int index) {
  if (table < 0 || table >= kTextTableCount) return nullptr;
  const Language::StringTable* texts = S().texts[table];
  return texts != nullptr ? texts->GetString(index) : nullptr;
}

std::string MakeCharacterSpecListName(const char* extension) {
  std::string name = "CharacterSpecList_ps";
  if (extension != nullptr && extension[0] != '\0') {
    if (extension[0] != '.') name += '.';
    name += extension;
  }
  return name;
}

bool LoadCharacterSpecText() {
  const std::string name = MakeCharacterSpecListName(nullptr);
  Language::UnloadTable(name.c_str());
  S().texts[kCharacterText] = nullptr;
  if (!Language::LoadTable(name.c_str())) return false;
  S().texts[kCharacterText] = Language::FindTable(name.c_str());
  return true;
}

void UnloadCharacterSpecText() {
  Language::UnloadTable(MakeCharacterSpecListName(nullptr).c_str());
  S().texts[kCharacterText] = nullptr;
}

void StartLoadCharacterConversionList() { StartList(kCharacterConversionList); }
bool PollCharacterConversionList() { return PollList(kCharacterConversionList); }
void ReleaseCharacterConversionList() { ReleaseList(kCharacterConversionList); }
void StartLoadGalleryMovieList() { StartList(kGalleryMovieList); }
bool PollGalleryMovieList() { return PollList(kGalleryMovieList); }
void ReleaseGalleryMovieList() { ReleaseList(kGalleryMovieList); }
void StartLoadSeriesProfileList() { StartList(kSeriesProfileList); }
bool PollSeriesProfileList() { return PollList(kSeriesProfileList); }
void ReleaseSeriesProfileList() { ReleaseList(kSeriesProfileList); }

}  // namespace Database
