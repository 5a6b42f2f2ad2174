#include "middleware/mware/aura/auraex/mwauraex_scb.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_types.h"

struct MwAuraExScbObj {
  char name[MW_AURAEX_SCB_NAME_MAX] = {};
  MwAuraSwbHn memory_bank = nullptr;
  std::vector<MwAuraSwbHn> stream_banks;
  bool first_stream_bank_borrowed = false;
  void* tables = nullptr;
  int32_t (*cue_index_by_id)(void* tables, int32_t id) = nullptr;
  int32_t (*cue_index_by_name)(void* tables, const char* name) = nullptr;
  void (*release_tables)(void* tables) = nullptr;
  bool async_requested = false;
  MwAuraExScbReleasedFunc on_released = nullptr;
  void* on_released_user = nullptr;
  MwAuraExScbObj* next = nullptr;
};

namespace {

struct ScbList {
  std::mutex lock;
  bool up = false;
  MwAuraExScbObj* head = nullptr;
  MwAuraExScbObj* tail = nullptr;
  int32_t count = 0;
};

ScbList& Scb() {
  static ScbList list;
  return list;
}

// Unlinks sheet under the list lock; false when it is not in the list.
bool ScbUnlinkLocked(ScbList& l, MwAuraExScbObj* sheet) {
  MwAuraExScbObj* previous = nullptr;
  for (MwAuraExScbObj* s = l.head; s != nullptr; previous = s, s = s->next) {
    if (s != sheet) continue;
    (previous != nullptr ? previous->next : l.head) = s->next;
    if (l.tail == s) l.tail = previous;
    s->next = nullptr;
    --l.count;
    return true;
  }
  return false;
}

bool ScbInList(ScbList& l, const MwAuraExScbObj* sheet) {
  for (MwAuraExScbObj* s = l.head; s != nullptr; s = s->next)
    if (s == sheet) return true;
  return false;
}

bool ScbBanksInUse(const MwAuraExScbObj* sheet) {
  if (sheet->memory_bank != nullptr && mwAuraSwb_IsReadyToRelease(sheet->memory_bank) == 0)
    return true;
  for (MwAuraSwbHn bank : sheet->stream_banks)
    if (bank != nullptr && mwAuraSwb_IsReadyToRelease(bank) == 0) return true;
  return false;
}

void ScbReleaseBank(MwAuraSwbHn bank) {
  if (bank == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2018092004", MW_RESULT_INVALID_PARAMETER);
    return;
  }
  mwAuraSwb_Release(bank);  // waits until no player uses it
}

// Releases an unlinked sheet: banks (memory first), tables, record.
void ScbDestroy(MwAuraExScbObj* sheet) {
  mwAuraExPlayer_ForgetCueSheet(sheet);
  if (sheet->memory_bank != nullptr) ScbReleaseBank(sheet->memory_bank);
  for (size_t i = 0; i < sheet->stream_banks.size(); ++i) {
    if (i == 0 && sheet->first_stream_bank_borrowed) continue;
    ScbReleaseBank(sheet->stream_banks[i]);
  }
  if (sheet->release_tables != nullptr) sheet->release_tables(sheet->tables);
  delete sheet;
}

int32_t ScbInitialize(const MwAuraExConfig*, void*, int64_t) {
  std::lock_guard<std::mutex> hold(Scb().lock);
  Scb().up = true;
  return 1;
}

void ScbFinalize() {
  mwAuraExScb_ReleaseAll();
  std::lock_guard<std::mutex> hold(Scb().lock);
  Scb().up = false;
}

int64_t ScbWorkSize(const MwAuraExConfig*) { return 0; }

const MwAuraExModuleOperations kScbModule = {ScbWorkSize, ScbInitialize, ScbFinalize};

}  // namespace

MwAuraExScbHn mwAuraExScb_Register(const MwAuraExScbDescription* d) {
  if (d == nullptr || d->name == nullptr || d->name[0] == '\0' ||
      std::strlen(d->name) >= MW_AURAEX_SCB_NAME_MAX || d->num_stream_banks < 0 ||
      (d->num_stream_banks > 0 && d->stream_banks == nullptr)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121590", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  MwAuraExScbObj* sheet = new (std::nothrow) MwAuraExScbObj;
  if (sheet == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121591", MW_RESULT_NO_MEMORY);
    return nullptr;
  }
  std::memcpy(sheet->name, d->name, std::strlen(d->name) + 1);
  sheet->memory_bank = d->memory_bank;
  sheet->stream_banks.assign(d->stream_banks, d->stream_banks + d->num_stream_banks);
  sheet->first_stream_bank_borrowed = d->first_stream_bank_borrowed != 0;
  sheet->tables = d->tables;
  sheet->cue_index_by_id = d->cue_index_by_id;
  sheet->cue_index_by_name = d->cue_index_by_name;
  sheet->release_tables = d->release_tables;
  ScbList& l = Scb();
  std::lock_guard<std::mutex> hold(l.lock);
  if (!l.up) {
    delete sheet;
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121590", MW_RESULT_NOT_INITIALIZED);
    return nullptr;
  }
  (l.tail != nullptr ? l.tail->next : l.head) = sheet;
  l.tail = sheet;
  ++l.count;
  return sheet;
}

int32_t mwAuraExScb_GetCount() {
  std::lock_guard<std::mutex> hold(Scb().lock);
  return Scb().count;
}

MwAuraExScbHn mwAuraExScb_FindByName(const char* name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(Scb().lock);
  for (MwAuraExScbObj* s = Scb().head; s != nullptr; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

const char* mwAuraExScb_GetName(MwAuraExScbHn sheet) {
  return sheet != nullptr ? sheet->name : nullptr;
}

int32_t mwAuraExScb_GetCueIndexById(MwAuraExScbHn sheet, int32_t id) {
  if (id < 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010053107", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  if (sheet != nullptr)
    return sheet->cue_index_by_id != nullptr ? sheet->cue_index_by_id(sheet->tables, id) : -1;
  std::lock_guard<std::mutex> hold(Scb().lock);
  for (MwAuraExScbObj* s = Scb().head; s != nullptr; s = s->next) {
    const int32_t index = s->cue_index_by_id != nullptr ? s->cue_index_by_id(s->tables, id) : -1;
    if (index >= 0) return index;
  }
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010053106", MW_RESULT_INVALID_PARAMETER);
  return -1;
}

int32_t mwAuraExScb_GetCueIndexByName(MwAuraExScbHn sheet, const char* name) {
  if (name == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010053103", MW_RESULT_INVALID_PARAMETER);
    return -1;
  }
  if (sheet != nullptr)
    return sheet->cue_index_by_name != nullptr ? sheet->cue_index_by_name(sheet->tables, name) : -1;
  std::lock_guard<std::mutex> hold(Scb().lock);
  for (MwAuraExScbObj* s = Scb().head; s != nullptr; s = s->next) {
    const int32_t index =
        s->cue_index_by_name != nullptr ? s->cue_index_by_name(s->tables, name) : -1;
    if (index >= 0) return index;
  }
  mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010053102", MW_RESULT_INVALID_PARAMETER);
  return -1;
}

MwAuraSwbHn mwAuraExScb_GetMemoryWaveBank(MwAuraExScbHn sheet) {
  if (sheet == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011011110", MW_RESULT_INVALID_PARAMETER);
    return nullptr;
  }
  return sheet->memory_bank;
}

MwAuraSwbHn mwAuraExScb_GetStreamWaveBank(MwAuraExScbHn sheet, int32_t i) {
  if (sheet == nullptr || i < 0 || static_cast<size_t>(i) >= sheet->stream_banks.size())
    return nullptr;
  return sheet->stream_banks[static_cast<size_t>(i)];
}

void* mwAuraExScb_GetTables(MwAuraExScbHn sheet, int32_t (*by_id)(void* tables, int32_t id)) {
  if (sheet == nullptr || by_id == nullptr || sheet->cue_index_by_id != by_id) return nullptr;
  return sheet->tables;
}

int32_t mwAuraExScb_IsRegistered(MwAuraExScbHn sheet) {
  if (sheet == nullptr) return 0;
  std::lock_guard<std::mutex> hold(Scb().lock);
  for (MwAuraExScbObj* s = Scb().head; s != nullptr; s = s->next)
    if (s == sheet) return 1;
  return 0;
}

int32_t mwAuraExScb_Release(MwAuraExScbHn sheet) {
  if (sheet == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2010053120", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  {
    std::lock_guard<std::mutex> hold(Scb().lock);
    if (!ScbUnlinkLocked(Scb(), sheet)) {
      mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121589", MW_RESULT_INVALID_PARAMETER);
      return MW_RESULT_INVALID_PARAMETER;
    }
  }
  ScbDestroy(sheet);
  return MW_RESULT_OK;
}

void mwAuraExScb_ReleaseAll() {
  for (;;) {
    MwAuraExScbObj* sheet = nullptr;
    {
      std::lock_guard<std::mutex> hold(Scb().lock);
      sheet = Scb().head;
      if (sheet == nullptr) return;
      ScbUnlinkLocked(Scb(), sheet);
    }
    ScbDestroy(sheet);
  }
}

int32_t mwAuraExScb_RequestAsyncRelease(MwAuraExScbHn sheet, MwAuraExScbReleasedFunc on_released,
                                        void* user) {
  std::lock_guard<std::mutex> hold(Scb().lock);
  if (sheet == nullptr || !ScbInList(Scb(), sheet)) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2026121592", MW_RESULT_INVALID_PARAMETER);
    return MW_RESULT_INVALID_PARAMETER;
  }
  sheet->async_requested = true;
  sheet->on_released = on_released;
  sheet->on_released_user = user;
  return MW_RESULT_OK;
}

void mwAuraExScb_ExecuteAsyncRelease() {
  MwAuraExScbObj* sheet = nullptr;
  {
    std::lock_guard<std::mutex> hold(Scb().lock);
    for (MwAuraExScbObj* s = Scb().head; s != nullptr; s = s->next) {
      if (s->async_requested && !ScbBanksInUse(s)) {
        sheet = s;
        break;
      }
    }
    if (sheet == nullptr) return;
    ScbUnlinkLocked(Scb(), sheet);
  }
  const MwAuraExScbReleasedFunc on_released = sheet->on_released;
  void* const user = sheet->on_released_user;
  ScbDestroy(sheet);
  if (on_released != nullptr) on_released(user);
}

void mwAuraExScb_ServerStage(const MwAuraExStageArgs*) { mwAuraExScb_ExecuteAsyncRelease(); }

const MwAuraExModuleOperations* mwAuraExScb_GetModuleOperations() { return &kScbModule; }
