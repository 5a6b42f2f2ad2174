#include "common/source/module/flow/newgame.h"

#include <lua.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/source/module/database/abilityspec.h"
#include "common/source/module/database/briefingbuffers.h"
#include "common/source/module/database/campaignlists.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/messagetext.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/database/statusrecords.h"
#include "common/source/module/database/warrecord.h"
#include "common/source/module/flow/flowservices.h"
#include "common/source/module/flow/gameflags.h"
#include "common/source/module/flow/pendingsaveload.h"
#include "common/source/module/flow/scene.h"
#include "common/source/system/file/file.h"
#include "common/source/system/kernel/add_content/dlclist.h"
#include "common/source/system/script/luastate.h"
#include "native/log.h"

namespace NewGame {
namespace {

constexpr int kGroupCount = 4;
constexpr int kGroupNameMessage = 106760;
constexpr int kContentPackCount = 128;

using Strings = std::vector<std::string>;

// The global `name` as a sequence of strings read from index 1 (numbers
// are taken in their text form); nothing when it is not a table.
std::optional<Strings> ReadStrings(lua_State* L, int table) {
  if (!lua_istable(L, table)) return std::nullopt;
  Strings out;
  const lua_Unsigned length = lua_rawlen(L, table);
  for (lua_Unsigned i = 1; i <= length; ++i) {
    lua_rawgeti(L, table, static_cast<int>(i));
    size_t size = 0;
    const char* text = lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER
                           ? lua_tolstring(L, -1, &size)
                           : nullptr;
    out.emplace_back(text != nullptr ? std::string(text, size) : std::string());
    lua_pop(L, 1);
  }
  return out;
}

std::optional<Strings> GlobalStrings(lua_State* L, const char* name) {
  PushGlobalRaw(L, name);
  std::optional<Strings> out = ReadStrings(L, -1);
  lua_pop(L, 1);
  return out;
}

std::optional<Strings> FieldStrings(lua_State* L, int table, const char* name) {
  PushFieldRaw(L, table, name);
  std::optional<Strings> out = ReadStrings(L, -1);
  lua_pop(L, 1);
  return out;
}

// A field that must be a string; nothing otherwise.
std::optional<std::string> FieldString(lua_State* L, int table, const char* name) {
  PushFieldRaw(L, table, name);
  std::optional<std::string> out;
  if (lua_type(L, -1) == LUA_TSTRING) out = lua_tostring(L, -1);
  lua_pop(L, 1);
  return out;
}

// A decimal text in the 32-bit range, nothing otherwise.
std::optional<int32_t> ParseDecimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
    return std::nullopt;
  return static_cast<int32_t>(value);
}

bool IsEmptyId(const std::string& text) { return text.empty() || text == "0"; }

Military::Buffers* PlayerPool() { return Military::Buffers::get(0); }

// The character of the spec from the roster, else newly added to it.
Military::Character* FindOrAddCharacter(const std::string& text) {
  const Database::CharacterSpec spec = Database::FindCharacterSpecByText(text.c_str());
  if (!spec) return nullptr;
  int32_t slot = Briefing::BBCharaList::FindBySpec(spec.GetId());
  if (slot < 0) slot = Briefing::BBCharaList::CreateAddList(spec, -1, true);
  return slot >= 0 ? Briefing::BBCharaList::GetCharacter(slot) : nullptr;
}

// A unit of the spec newly created in the unit list.
Military::Machine* CreateUnit(const std::string& text) {
  const Database::MachineSpec spec = Database::FindUnitSpecByText(text.c_str());
  if (!spec || spec.IsSfs()) return nullptr;
  const int32_t slot = Briefing::BBUnitList::CreateAddList(spec, -1, true);
  return slot >= 0 ? Briefing::BBUnitList::GetMachine(slot) : nullptr;
}

Military::Machine* CreateSfs(const std::string& text) {
  const Database::MachineSpec spec = Database::FindMachineSpecByText(text.c_str());
  if (!spec || !spec.IsSfs()) return nullptr;
  const int32_t slot = Briefing::BBSFSList::CreateAddList(spec, -1, true);
  return slot >= 0 ? Briefing::BBSFSList::GetMachine(slot) : nullptr;
}

// A new member of the player's pool with the machine and the pilot (either
// may be null).
Military::Member* NewMember(Military::Machine* machine, Military::Character* pilot) {
  Military::Member* member = PlayerPool()->allocMember();
  if (member == nullptr) return nullptr;
  if (machine != nullptr) member->setMachine(machine, false, nullptr, true);
  if (pilot != nullptr) member->setCharacter(pilot, 0, false);
  return member;
}

void ApplyCharacters(lua_State* L) {
  const std::optional<Strings> ids = GlobalStrings(L, "CharaList");
  if (!ids) {
    native::Log("[NewGameParams] %s の展開に失敗\n", "CharaList");
    return;
  }
  for (const std::string& id : *ids) {
    const Database::CharacterSpec spec = Database::FindCharacterSpecByText(id.c_str());
    if (spec) Briefing::BBCharaList::CreateAddList(spec, -1, true);
  }
}

void ApplyAbilities(lua_State* L) {
  const std::optional<Strings> ids = GlobalStrings(L, "CharaAbilityList");
  if (!ids) {
    native::Log("[NewGameParams] %s の展開に失敗\n", "CharaAbilityList");
    return;
  }
  for (const std::string& text : *ids) {
    const std::optional<int32_t> id = ParseDecimal(text);
    if (!id || *id < 0 || *id > 0xFFFF) continue;
    const uint16_t code = static_cast<uint16_t>(*id);
    if (Database::FindAbilityEffect(code)) Briefing::BBAbilityStockList::AddAbilityNum(code, 1);
  }
}

void ApplyTeam(lua_State* L, int table, Military::Group* group, int team) {
  const char* field = team == 0 ? "GroupTeam1" : "GroupTeam2";
  const std::optional<Strings> pairs = FieldStrings(L, table, field);
  if (!pairs) {
    native::Log("[NewGameParams] チーム%d の展開に失敗\n", team + 1);
    return;
  }
  Military::GroupTeam* slots = group->getTeam(team);
  for (size_t k = 0; k * 2 < pairs->size(); ++k) {
    const std::string& unitId = (*pairs)[k * 2];
    const std::string pilotId = k * 2 + 1 < pairs->size() ? (*pairs)[k * 2 + 1] : std::string();
    Military::Machine* unit = IsEmptyId(unitId) ? nullptr : CreateUnit(unitId);
    Military::Character* pilot = IsEmptyId(pilotId) ? nullptr : FindOrAddCharacter(pilotId);
    if ((!IsEmptyId(unitId) && unit == nullptr) || (!IsEmptyId(pilotId) && pilot == nullptr)) {
      native::Log("[NewGameParams] チーム%d の展開に失敗(2)\n", team + 1);
    }
    if (unit == nullptr && pilot == nullptr) continue;
    if (k >= static_cast<size_t>(Military::kTeamSlots) || slots == nullptr) continue;
    Military::Member* member = NewMember(unit, pilot);
    if (member != nullptr) slots->setMember(static_cast<int>(k), member);
  }
}

void ApplyCarriers(lua_State* L, int table, Military::Group* group) {
  const std::optional<Strings> ids = FieldStrings(L, table, "GroupSFS");
  if (!ids) {
    native::Log("[NewGameParams] SFS の展開に失敗\n");
    return;
  }
  if (ids->empty()) {
    native::Log("[NewGameParams] SFS の展開に失敗(2)\n");
    return;
  }
  for (size_t i = 0; i < ids->size() && i < 9; ++i) {
    if (IsEmptyId((*ids)[i])) continue;
    Military::Machine* carrier = CreateSfs((*ids)[i]);
    if (carrier == nullptr) continue;
    Military::Member* member = NewMember(carrier, nullptr);
    if (member == nullptr) continue;
    const size_t entry = i + 1;  // 1-based, as in the file
    if (entry == 1) {
      group->setMasterSfs(member);
    } else {
      Military::GroupTeam* team = group->getTeam(entry <= 5 ? 0 : 1);
      if (team != nullptr) team->setSfsMember(static_cast<int>((entry - 2) % 4), member);
    }
  }
}

// Builds one group from the table at the top of the stack.
void ApplyGroup(lua_State* L, Military::Group* group, bool* hasWarship) {
  const int table = lua_gettop(L);
  *hasWarship = false;
  if (!FieldString(L, table, "GroupName")) {
    native::Log("[NewGameParams] グループ名の展開に失敗\n");
  } else {
    Briefing::GroupRecords::SetGroupRecordName(group->getIndex(),
                                               Database::GetMessageText(kGroupNameMessage));
  }
  const std::optional<std::string> warshipId = FieldString(L, table, "GroupWS");
  if (!warshipId) {
    native::Log("[NewGameParams] グループ戦艦の展開に失敗\n");
  } else if (!IsEmptyId(*warshipId)) {
    const Database::MachineSpec spec = Database::FindWarshipSpecByText(warshipId->c_str());
    if (spec) {
      const int32_t slot = Briefing::BBWarshipList::CreateAddList(spec, -1, true);
      Military::Machine* warship = slot >= 0 ? Briefing::BBWarshipList::GetMachine(slot) : nullptr;
      if (warship != nullptr) {
        *hasWarship = true;
        const std::optional<Strings> crew = FieldStrings(L, table, "GroupCrew");
        if (!crew) {
          native::Log("[NewGameParams] グループ クルーの展開に失敗\n");
        } else {
          Military::Member* member = NewMember(warship, nullptr);
          if (member != nullptr) {
            for (size_t s = 0; s < crew->size() && s < static_cast<size_t>(Military::kCrewSlots);
                 ++s) {
              if (IsEmptyId((*crew)[s])) continue;
              if (Military::Character* c = FindOrAddCharacter((*crew)[s]))
                member->setCharacter(c, static_cast<int>(s), false);
            }
            group->setWarship(member);
          }
        }
      }
    }
  }
  group->setRaid(!*hasWarship);
  if (*hasWarship) {
    const std::optional<Strings> master = FieldStrings(L, table, "GroupMaster");
    if (!master || master->size() < 2) {
      native::Log("[NewGameParams] マスター の展開に失敗\n");
    } else {
      Military::Machine* unit = CreateUnit((*master)[0]);
      Military::Character* pilot = FindOrAddCharacter((*master)[1]);
      if (unit == nullptr || pilot == nullptr) {
        native::Log("[NewGameParams] マスター の展開に失敗(2)\n");
      } else if (Military::Member* member = NewMember(unit, pilot)) {
        group->setMaster(member);
      }
    }
  }
  ApplyTeam(L, table, group, 0);
  ApplyTeam(L, table, group, 1);
  ApplyCarriers(L, table, group);
}

void ApplyProducts(lua_State* L) {
  struct ProductList {
    const char* global;
    bool (*enter)(const Database::SpecId&);
  };
  const ProductList lists[] = {
      {"ProductUnit",
       [](const Database::SpecId& id) {
         return Database::FindUnitSpec(id) && Briefing::RegisterUnitProduct(id, true);
       }},
      {"ProductWS",
       [](const Database::SpecId& id) {
         return Database::FindWarshipSpec(id) && Briefing::RegisterWarshipProduct(id, true);
       }},
      {"ProductSFS",
       [](const Database::SpecId& id) {
         const Database::MachineSpec spec = Database::FindMachineSpec(id);
         return spec && spec.IsSfs() && Briefing::RegisterSfsProduct(id, true);
       }},
      {"ProductChara",
       [](const Database::SpecId& id) {
         return Database::FindCharacterSpec(id) &&
                !Briefing::ProductListCharas::Get().Contains(id) &&
                Briefing::RegisterCharacterProduct(id, true);
       }},
  };
  for (const ProductList& list : lists) {
    const std::optional<Strings> ids = GlobalStrings(L, list.global);
    if (!ids) {
      native::Log("[NewGameParams] %s の展開に失敗\n", list.global);
      continue;
    }
    for (const std::string& text : *ids) {
      if (IsEmptyId(text)) continue;
      const Database::SpecId id = Database::ParseSpecId(text.c_str());
      if (!id.IsNone()) list.enter(id);
    }
  }
  const std::optional<Strings> parts = GlobalStrings(L, "ProductOparts");
  if (!parts) {
    native::Log("[NewGameParams] %s の展開に失敗\n", "ProductOparts");
    return;
  }
  for (const std::string& text : *parts) {
    if (text.size() < 3 || text.compare(0, 2, "op") != 0) continue;
    const std::optional<int32_t> id = ParseDecimal(text.substr(2));
    if (!id || *id < 0 || *id > 0xFFFF) continue;
    const uint16_t ability = static_cast<uint16_t>(*id);
    if (Database::FindAbilitySpec(ability) && !Briefing::IsOptionPartInProductList(ability))
      Briefing::AddOptionPartProduct(ability, true);
  }
}

void ApplyUnitLevels(lua_State* L) {
  const std::optional<Strings> pairs = GlobalStrings(L, "ListUnitLevel");
  if (!pairs) {
    native::Log("[NewGameParams] %s の展開に失敗\n", "ListUnitLevel");
    return;
  }
  for (size_t i = 0; i + 1 < pairs->size(); i += 2) {
    const Database::MachineSpec spec = Database::FindMachineSpecByText((*pairs)[i].c_str());
    if (!spec || spec.IsWarship()) continue;
    if (spec.IsSfs()) {
      Briefing::BBSFSList::CreateAddList(spec, -1, true);
      continue;
    }
    const int32_t slot = Briefing::BBUnitList::CreateAddList(spec, -1, true);
    Military::Machine* machine = slot >= 0 ? Briefing::BBUnitList::GetMachine(slot) : nullptr;
    const std::optional<int32_t> level = ParseDecimal((*pairs)[i + 1]);
    if (machine != nullptr && level && *level > 1 && machine->spec.GetId() == spec.GetId())
      machine->setLevel(*level, true);
  }
}

}  // namespace

NewGameParams::NewGameParams() = default;
NewGameParams::~NewGameParams() = default;

void NewGameParams::Load(const char* path) {
  file_.reset();
  applied_ = false;
  succeeded_ = false;
  file_ = std::make_unique<File::Handle>();
  if (file_->open(path)) file_->read();
}

bool NewGameParams::Apply() {
  if (applied_) return true;
  if (file_ != nullptr && file_->getState() == File::Handle::kLoading) return false;
  applied_ = true;
  uint8_t* bytes =
      file_ != nullptr && file_->getState() == File::Handle::kDone ? file_->getData() : nullptr;
  if (bytes == nullptr) {
    native::Log("[NewGameParams] ファイル読み込み失敗\n");
    return true;
  }
  succeeded_ = SetNewGameParameter(bytes, file_->getSize());
  if (!succeeded_) native::Log("[NewGameParams] lua展開に失敗\n");
  file_.reset();
  return true;
}

bool NewGameParams::SetNewGameParameter(const uint8_t* chunk, size_t length) {
  if (chunk == nullptr) return false;
  Military::Buffers* pool = PlayerPool();
  if (pool == nullptr || pool->capacities().groups == 0) {
    native::Log("[SetNewGameParameter] プレイヤーデータ取得に失敗\n");
    return false;
  }
  LuaState lua;
  lua_State* L = lua.Open(true);
  if (L == nullptr) return false;
  // A chunk that does not run builds nothing: the campaign stays as reset.
  if (lua.DoBuffer(chunk, length, "NewGameParam") != LUA_OK) return false;

  ApplyCharacters(L);
  ApplyAbilities(L);

  Military::Group* groups[kGroupCount] = {};
  for (int i = 0; i < kGroupCount; ++i) {
    groups[i] = pool->allocGroup();
    if (groups[i] == nullptr) {
      native::Log("[SetNewGameParameter] グループ枠に空きがありません\n");
      return false;
    }
  }
  groups[kGroupCount - 1]->setRaid(true);

  const char* tables[] = {"Group1", "Group2"};
  for (int g = 0; g < 2; ++g) {
    PushGlobalRaw(L, tables[g]);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      native::Log("[NewGameParams] %s の展開に失敗\n", tables[g]);
      continue;
    }
    ApplyGroup(L, groups[g], &groupHasWarship_);
    lua_pop(L, 1);
  }

  ApplyProducts(L);
  ApplyUnitLevels(L);
  return true;
}

void ResetCampaign() {
  for (int pack = 1; pack < kContentPackCount; ++pack) DlcList::SetCampaignPack(pack, false);
  if (Military::Buffers* pool = PlayerPool()) pool->clear();
  resetBriefingBuffers();
  GameFlags::Clear(true);
  Briefing::QuestStatusBuffer::Init();
  for (int i = 0; i < Briefing::QuestStatusBuffer::GetCount(); ++i) {
    if (Briefing::QuestStatusBuffer::GetEntryStatus(i) > 0)
      Briefing::QuestStatusBuffer::SetNew(Briefing::QuestStatusBuffer::GetEntryId(i), 0);
  }
  BriefingBuffer::GetUserWarRecord().Clear();
  Tutorials::ResetFlags();
  SaveLoad::TakePendingSaveLoadRequest();
}

InitNewGame::InitNewGame() = default;
InitNewGame::~InitNewGame() = default;

void InitNewGame::Start() {
  ResetCampaign();
  reader_ = std::make_unique<NewGameParams>();
  reader_->Load();
}

void InitNewGame::Update(const TaskUpdateParam& /*param*/) {
  if (reader_ == nullptr || reader_->Apply()) RequestEnd();
}

void RegisterScene() {
  Scene::SetFactory(Scene::kNewGame, []() -> BaseTaskHandler* { return new InitNewGame; });
}

}  // namespace NewGame
