#include "middleware/mware/aura/sound/mwauraex_cue.h"

#include <algorithm>
#include <cstring>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/sound/mwauraex_paramcmd.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_sequencer.h"
#include "middleware/mware/aura/sound/mwauraex_table.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/sound/mwaurasound_voicepool.h"
#include "middleware/mware/aura/sound/mwaurasound_vvoice.h"
#include "middleware/mware/base/mw_error.h"

namespace {

// Stream-bank names come from the sheet's stream table from this version on.
constexpr uint32_t kCueStreamNameVersion = 0x01260000;
// Nested synths inside one playback level (a synth naming itself must end).
constexpr int32_t kCueMaxSynthNesting = 16;
// Items a shuffle order keeps; a larger synth shuffles its first ones only.
constexpr int32_t kCueShuffleItems = 64;
constexpr int32_t kCueChoiceStates = 32;
// AISAC references a synth row gives at most (a parameter set holds fewer).
constexpr int32_t kCueSynthAisacs = 64;

// Choice rules of synths.
enum : uint8_t {
  kCueRuleAll = 0,
  kCueRuleSequential = 1,
  kCueRuleShuffle = 2,
  kCueRuleRandom = 3,
  kCueRuleRandomNoRepeat = 4,
  kCueRuleTime = 5,
  kCueRuleCombo = 6,
  kCueRuleSelector = 7,
  kCueRuleTransition = 8,
};

// What a shuffle or combo synth keeps between starts (its current index
// lives in the table): the shuffled order and the time of the last start.
struct CueChoiceState {
  const void* tables;
  int32_t synth;
  uint32_t age;
  int64_t last_start_us;
  int32_t count;
  uint16_t order[kCueShuffleItems];
};
struct CueChoiceStates {
  CueChoiceState entries[kCueChoiceStates];
  uint32_t clock;
};
CueChoiceStates g_cue_choice;

// The state of (tables, synth), taking the oldest entry for a new one.
CueChoiceState* CueChoiceFor(const void* tables, int32_t synth) {
  CueChoiceState* oldest = &g_cue_choice.entries[0];
  for (CueChoiceState& e : g_cue_choice.entries) {
    if (e.tables == tables && e.synth == synth) {
      e.age = ++g_cue_choice.clock;
      return &e;
    }
    if (e.age < oldest->age) oldest = &e;
  }
  *oldest = CueChoiceState{};
  oldest->tables = tables;
  oldest->synth = synth;
  oldest->age = ++g_cue_choice.clock;
  oldest->last_start_us = -1;
  return oldest;
}

// Waveforms a waveform index list names at most.
constexpr int32_t kCueWaveList = 8;
constexpr uint32_t kCueNoSelectorName = 0xFFFFFFFFu;

// One walk.
struct CueWalk {
  const MwAuraExCueStartRequest* request;
  MwAuraExScbHn sheet;
  MwAuraExCueTables* tables;
  MwAuraExPlaybackInfo* info;  // the current level
  int32_t cue_index;           // the cue of the current level
  int32_t pending;             // slots waiting for the current level's sound
  int32_t sounds;              // sounds created
  int32_t synth_nesting;
  MwAuraExRngHn rng;
  // What the command lists on the way set: the selector that selector
  // synths choose by (a string row, command 99), the label the playback
  // holds for a selector (commands 100 / 125), and the waveform index list
  // (command 109: waveform rows that play in place of the waveform reached).
  uint32_t selector_name;
  int32_t selector;
  int32_t selector_label;
  int32_t waves[kCueWaveList];
  int32_t wave_count;
  bool cancelled;  // the start ends with nothing
};

void CueWalkBegin(CueWalk& w) {
  w.selector_name = kCueNoSelectorName;
  w.selector = -1;
  w.selector_label = -1;
  w.wave_count = 0;
  w.cancelled = false;
}

MwAuraExCueTables* CueTablesOf(MwAuraExScbHn sheet) {
  return static_cast<MwAuraExCueTables*>(
      mwAuraExScb_GetTables(sheet, mwAuraExCueTables_FindCueById));
}

const MwAuraExTable* CueTable(const MwAuraExCueTables* t, MwAuraExCueTableRole role) {
  return t != nullptr ? mwAuraExCueTables_GetConst(t, role) : nullptr;
}

int32_t CueRows(const MwAuraExCueTables* t, MwAuraExCueTableRole role) {
  const MwAuraExTable* table = CueTable(t, role);
  return table != nullptr ? mwAuraExTable_GetNumRows(table) : 0;
}

const char* CueSheetName(MwAuraExScbHn sheet) {
  const char* name = mwAuraExScb_GetName(sheet);
  return name != nullptr ? name : "";
}

// The name row of a cue index without reporting (null when none).
const char* CueFindName(const MwAuraExCueTables* t, int32_t index) {
  const MwAuraExTable* names = CueTable(t, MW_AURAEX_CUE_TABLE_CUE_NAME);
  const int32_t rows = names != nullptr ? mwAuraExTable_GetNumRows(names) : 0;
  for (int32_t r = 0; r < rows; ++r) {
    MwAuraExCueNameRow row{};
    if (mwAuraExTable_ReadCueName(names, r, &row) == 1 && row.cue_index == index) return row.name;
  }
  return nullptr;
}

// A string of the sheet's string table ("" when none).
const char* CueString(const MwAuraExCueTables* t, int32_t row) {
  const MwAuraExTable* strings = CueTable(t, MW_AURAEX_CUE_TABLE_STRING);
  if (strings == nullptr || row < 0 || row >= mwAuraExTable_GetNumRows(strings)) return "";
  return mwAuraExTable_ReadName(strings, row);
}

uintptr_t CueArg(int32_t v) { return static_cast<uintptr_t>(static_cast<uint32_t>(v)); }
uintptr_t CueArg(const char* s) { return reinterpret_cast<uintptr_t>(s); }

// ---- Waveforms ---------------------------------------------------------------------------

// Format bit of an encode type (0 for types without a decoder family).
int32_t CueFormatBit(int32_t encode_type) {
  switch (encode_type) {
    case 0:
    case 14:
    case 15:
      return MW_AURA_FORMAT_BIT_APX;
    case 2:
    case 16:
    case 17:
      return MW_AURA_FORMAT_BIT_HQA;
    case 3:
      return MW_AURA_FORMAT_BIT_PCM;
    case 4:
    case 5:
    case 7:
    case 9:
    case 10:
    case 12:
    case 13:
      return MW_AURA_FORMAT_BIT_HW_CODEC1;
    case 6:
      return MW_AURA_FORMAT_BIT_HQA_MX;
    case 8:
    case 11:
    case 18:
      return MW_AURA_FORMAT_BIT_HW_CODEC2;
    case 19:
      return 512;
    case 20:
    case 21:
      return MW_AURA_FORMAT_BIT_WAVE;
    case 22:
      return MW_AURA_FORMAT_BIT_RAW_PCM_FLOAT;
    default:
      return 0;
  }
}

// The sound renderer an encode type asks for, -1 for none.
int32_t CueRenderer(int32_t encode_type) {
  if (encode_type == 14 || encode_type == 16) return 2;
  if (encode_type == 15 || encode_type == 17) return 1;
  return -1;
}

// The name a missing stream bank is reported by.
const char* CueStreamBankName(const CueWalk& w, int32_t bank) {
  if (w.tables->version >= kCueStreamNameVersion) {
    MwAuraExStreamBankRow row{};
    if (mwAuraExTable_ReadStreamBank(CueTable(w.tables, MW_AURAEX_CUE_TABLE_STREAM_BANK), bank,
                                     w.tables->version, &row) == 1 &&
        row.name != nullptr && row.name[0] != '\0')
      return row.name;
  }
  return CueSheetName(w.sheet);
}

void CueAddSlot(CueWalk& w, const MwAuraExCueWaveform& wave) {
  if (w.request->add_waveform == nullptr) return;
  if (w.request->add_waveform(w.request->user, w.info, &wave) >= 0) ++w.pending;
}

// The start-time control of a waveform on the level's set: the request's
// start time limit as parameter 118 and, for a waveform that ends, the
// waveform's length plus one second less that limit as parameter 119 (the
// first value set stays, so a level of several waveforms keeps the first).
void CueStartTimeControl(CueWalk& w, const MwAuraExWaveformRow& row) {
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(w.info);
  const int64_t limit = w.request->start_time_limit_ms;
  if (set == nullptr || limit <= 0) return;
  // Add keeps a value that is already set (the rule of 118 and 119).
  mwAuraExParameter_Add(set, MW_AURAEX_PARAM_TIME_LIMIT, static_cast<float>(limit));
  if (row.loop != 0 || row.sampling_rate == 0) return;  // endless, or no length to give
  const int64_t length = int64_t{row.sample_count} * 1000 / row.sampling_rate + 1000;
  const int64_t end = std::max<int64_t>(std::min(length, length - limit), 0);
  mwAuraExParameter_Add(set, MW_AURAEX_PARAM_TIME_LIMIT + 1, static_cast<float>(end));
}

void CueWaveformRow(CueWalk& w, int32_t index);

// A waveform reached by the walk: the rows of the waveform index list when
// the command lists gave one, else the waveform itself.
void CueWaveform(CueWalk& w, int32_t index) {
  if (w.wave_count == 0) return CueWaveformRow(w, index);
  for (int32_t i = 0; i < w.wave_count; ++i) CueWaveformRow(w, w.waves[i]);
}

void CueWaveformRow(CueWalk& w, int32_t index) {
  MwAuraExWaveformRow row{};
  if (mwAuraExTable_ReadWaveform(CueTable(w.tables, MW_AURAEX_CUE_TABLE_WAVEFORM), index, &row) !=
      1)
    return;
  MwAuraExCueWaveform wave{};
  wave.sheet = w.sheet;
  wave.index = index;
  const bool memory = row.memory_id >= 0;
  const bool stream = row.stream_id >= 0;
  if (!memory && !stream) return;  // no location this table can give
  if (memory) {
    wave.memory_bank = mwAuraExScb_GetMemoryWaveBank(w.sheet);
    wave.memory_id = row.memory_id;
  }
  if (stream) {
    wave.stream_bank = mwAuraExScb_GetStreamWaveBank(w.sheet, row.stream_bank);
    wave.stream_id = row.stream_id;
  }
  if ((memory && wave.memory_bank == nullptr) || (stream && wave.stream_bank == nullptr)) {
    mwErr_NotifyFormat(
        MW_ERR_LEVEL_WARNING, "W2010053100:An SWB file [%s.swb] is not attached to an SCB handle.",
        CueArg(stream && wave.stream_bank == nullptr ? CueStreamBankName(w, row.stream_bank)
                                                     : CueSheetName(w.sheet)));
    return;
  }
  CueStartTimeControl(w, row);
  wave.source_kind = memory && stream ? MW_AURA_SOUND_SOURCE_SWB_PAIR : MW_AURA_SOUND_SOURCE_SWB;
  wave.format_bit = CueFormatBit(row.encode_type);
  wave.renderer = CueRenderer(row.encode_type);
  wave.channels = row.channels;
  wave.sampling_rate = row.sampling_rate;
  wave.loop = row.loop;
  wave.voice_limit_group = -1;
  wave.raw_pcm_loop = row.encode_type == 22 ? 1 : 0;
  CueAddSlot(w, wave);
}

void CueSoundGenerator(CueWalk& w, int32_t index) {
  MwAuraExSoundGeneratorRow row{};
  if (mwAuraExTable_ReadSoundGenerator(CueTable(w.tables, MW_AURAEX_CUE_TABLE_SOUND_GENERATOR),
                                       index, &row) != 1)
    return;
  MwAuraExCueWaveform wave{};
  wave.sheet = w.sheet;
  wave.index = index;
  wave.source_kind = MW_AURA_SOUND_SOURCE_SAMPLES;
  wave.format_bit = MW_AURA_FORMAT_BIT_SOUND_GENERATOR;
  wave.renderer = -1;
  wave.channels = 1;
  wave.sampling_rate = 48000;
  wave.voice_limit_group = -1;
  CueAddSlot(w, wave);
}

// The current level's slots become its sound.
void CueFlush(CueWalk& w) {
  if (w.pending == 0) return;
  w.pending = 0;
  if (w.request->create_sound != nullptr && w.request->create_sound(w.request->user, w.info) >= 0)
    ++w.sounds;
}

// ---- AISACs --------------------------------------------------------------------------------

// Attaches the AISACs named by a list of AISAC rows; each then sets its
// default control value and starts its auto-modulation on the level's set.
void CueAttachAisacs(CueWalk& w, const uint16_t* aisacs, int32_t count, const char* overflow) {
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(w.info);
  const int32_t rows = CueRows(w.tables, MW_AURAEX_CUE_TABLE_AISAC);
  for (int32_t i = 0; set != nullptr && i < count; ++i) {
    if (aisacs[i] == 0xFFFF || aisacs[i] >= rows) continue;
    if (mwAuraExAisac_Attach(set, aisacs[i], w.tables) != 1) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, overflow, CueArg(mwAuraEx_GetNumAisacs()));
      return;
    }
    mwAuraExAisac_StartRow(set, &w.tables->aisac_tables, aisacs[i]);
  }
}

// The global AISACs the playback's set already carries (from its player)
// set their default control values and start their auto-modulations, as
// the AISACs the cue data attaches do.
void CueStartGlobalAisacs(MwAuraExParameterSetHn set) {
  // The attached list ends at its first empty position.
  for (int32_t i = 0; set != nullptr; ++i) {
    const int32_t index = mwAuraExAisac_GetAttachedIndex(set, i);
    if (index == 0xFFFF) break;
    const void* table = mwAuraExAisac_GetAttachedTable(set, i);
    if (mwAuraExScf_IsGlobalAisacTables(table) == 1)
      mwAuraExAisac_StartRow(set, static_cast<const MwAuraExAisacTables*>(table), index);
  }
}

// ---- Choices -------------------------------------------------------------------------------

int32_t CueRandom(CueWalk& w, int32_t low, int32_t high) {
  return mwAuraEx_RandomRange(w.rng, low, high);
}

// Weight of item i (1 each when the row gives no weight per item).
int32_t CueWeight(const MwAuraExSynthRow& row, int32_t items, int32_t i) {
  if (mwAuraExTable_DataCountU16(row.values4.size) < items) return 1;
  return mwAuraExTable_DataU16(row.values4.data, row.values4.size, i);
}

// Draws an item by weight, `excluded` left out (-1: none). -1 when every
// weight is 0.
int32_t CueDrawWeighted(CueWalk& w, const MwAuraExSynthRow& row, int32_t items, int32_t excluded) {
  int64_t total = 0;
  for (int32_t i = 0; i < items; ++i)
    if (i != excluded) total += CueWeight(row, items, i);
  if (total <= 0) return -1;
  // Every item is reached with its share: r lies in 0 .. total - 1 and the
  // item whose running sum first passes r plays.
  const int64_t r = CueRandom(w, 0, static_cast<int32_t>(std::min<int64_t>(total, 0x7FFFFFFF) - 1));
  int64_t sum = 0;
  for (int32_t i = 0; i < items; ++i) {
    if (i == excluded) continue;
    sum += CueWeight(row, items, i);
    if (sum > r) return i;
  }
  return -1;
}

void CueShuffle(CueWalk& w, CueChoiceState* s, int32_t n) {
  const int32_t previous_last = s->count == n && n > 0 ? s->order[n - 1] : -1;
  if (s->count != n) {
    for (int32_t i = 0; i < n; ++i) s->order[i] = static_cast<uint16_t>(i);
    s->count = n;
  }
  for (int32_t i = 0; i < n; ++i) std::swap(s->order[i], s->order[CueRandom(w, 0, n - 1)]);
  // Never the same item twice in a row across a reshuffle.
  if (n > 2 && s->order[0] == previous_last)
    std::swap(s->order[0], s->order[CueRandom(w, 1, n - 1)]);
}

// The item that plays under rules 1-6, or -1. Writes the new current index
// back where the rule keeps one.
int32_t CueChooseOne(CueWalk& w, int32_t synth, const MwAuraExSynthRow& row, int32_t items) {
  MwAuraExTable* table = mwAuraExCueTables_Get(w.tables, MW_AURAEX_CUE_TABLE_SYNTH);
  const uint16_t stored = row.current_index;
  switch (row.choice_rule) {
    case kCueRuleSequential:
    case kCueRuleShuffle:
    case kCueRuleCombo: {
      int32_t next = stored == 0xFFFF ? 0 : stored + 1;
      const bool combo = row.choice_rule == kCueRuleCombo;
      const int32_t loop_start = combo && row.value5 < items ? row.value5 : 0;
      if (next >= items) next = combo ? loop_start : 0;
      CueChoiceState* state = nullptr;
      if (combo || row.choice_rule == kCueRuleShuffle) state = CueChoiceFor(w.tables, synth);
      if (combo) {
        // The clock of the last server step plus what passed since.
        const int64_t now = mwAuraExClock_GetTime() + mwAuraExClock_GetTimeSinceUpdate();
        if (state->last_start_us >= 0 && now - state->last_start_us > int64_t{row.value6} * 1000)
          next = 0;
        state->last_start_us = now;
      }
      mwAuraExTable_SetU16(table, synth, MW_AURAEX_SYNTH_CURRENT_INDEX_COLUMN,
                           static_cast<uint16_t>(next));
      if (row.choice_rule != kCueRuleShuffle) return next;
      const int32_t n = std::min(items, kCueShuffleItems);
      if (next >= n) return next;  // beyond the kept order: in stored order
      if (next == 0 || state->count != n) CueShuffle(w, state, n);
      return state->order[next];
    }
    case kCueRuleRandom:
      return CueDrawWeighted(w, row, items, -1);
    case kCueRuleRandomNoRepeat: {
      const int32_t previous = stored < items ? stored : -1;
      const int32_t chosen = CueDrawWeighted(w, row, items, items > 1 ? previous : -1);
      if (items > 1 && chosen >= 0)
        mwAuraExTable_SetU16(table, synth, MW_AURAEX_SYNTH_CURRENT_INDEX_COLUMN,
                             static_cast<uint16_t>(chosen));
      return chosen;
    }
    case kCueRuleTime: {
      float sum = 0.0f;
      for (int32_t i = 0; i < items; ++i) {
        sum += static_cast<float>(mwAuraExTable_DataU16(row.values4.data, row.values4.size, i)) *
               0.001f;
        if (sum >= w.request->control_value) return i;
      }
      return -1;
    }
    default:
      return -1;
  }
}

// ---- The walk ------------------------------------------------------------------------------

void CueReference(CueWalk& w, int32_t type, int32_t index);
int32_t CueApplyCommands(CueWalk& w, int32_t list_row, int32_t kind);
void CueSequence(CueWalk& w, int32_t index);
void CueBlockSequence(CueWalk& w, int32_t index);

// The label a selector has for this start: the one the playback's command
// lists set, else the player's, else the SCF selector's global label.
int32_t CueCurrentLabel(const CueWalk& w, int32_t selector) {
  if (w.selector == selector && w.selector_label >= 0) return w.selector_label;
  const int32_t mine =
      mwAuraExPlayer_GetSelectorLabel(mwAuraExPlaybackInfo_GetPlayer(w.info), selector);
  if (mine >= 0) return mine;
  return mwAuraExScf_GetSelectorState(selector);
}

// Whether item i of a selector synth plays: its label (a string row in
// column 4) is the current label of the walk's selector.
bool CueSelectorChooses(const CueWalk& w, const MwAuraExSynthRow& row, int32_t i) {
  if (w.selector_name == kCueNoSelectorName || mwAuraExScf_IsAttached() == 0) return false;
  const char* selector = CueString(w.tables, static_cast<int32_t>(w.selector_name));
  const uint16_t label_row = mwAuraExTable_DataU16(row.values4.data, row.values4.size, i);
  if (selector[0] == '\0' || label_row == 0xFFFF) return false;
  int32_t si = -1;
  int32_t li = -1;
  if (mwAuraExScf_FindSelectorLabel(selector, CueString(w.tables, label_row), &si, &li) != 1)
    return false;
  return li == CueCurrentLabel(w, si);
}

void CueWarnNoSelector(const CueWalk& w) {
  switch (w.request->key_kind) {
    case MW_AURAEX_CUE_KEY_ID:
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2013122000:This cue(id:%d) need selector information. Please set "
                         "selector information to player.",
                         CueArg(w.request->key));
      return;
    case MW_AURAEX_CUE_KEY_NAME:
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2013122001:This cue(name:%s) need selector information. Please set "
                         "selector information to player.",
                         CueArg(w.request->name != nullptr ? w.request->name : ""));
      return;
    default:
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2013122002:This cue(index:%d) need selector information. Please set "
                         "selector information to player.",
                         CueArg(w.cue_index));
      return;
  }
}

// Whether the walk's selector has a label at all (the playback's, the
// player's or the SCF's current one); a selector the SCF does not know
// ("E2013081350") has none.
bool CueSelectorHasLabel(const CueWalk& w) {
  if (w.selector_name == kCueNoSelectorName || mwAuraExScf_IsAttached() == 0) return false;
  const char* name = CueString(w.tables, static_cast<int32_t>(w.selector_name));
  MwAuraExScfSelector selector{};
  if (name[0] == '\0' || mwAuraExScf_GetSelectorByName(name, &selector) != 1) return false;
  return CueCurrentLabel(w, selector.index) >= 0;
}

void CueWarnNoTransitionSelector(const CueWalk& w) {
  switch (w.request->key_kind) {
    case MW_AURAEX_CUE_KEY_ID:
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2018121300:The SCF does not have the selector information that "
                         "Cue(id:%d) needs.",
                         CueArg(w.request->key));
      return;
    case MW_AURAEX_CUE_KEY_NAME:
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2018121301:The SCF does not have the selector information that "
                         "Cue(name:%s) needs.",
                         CueArg(w.request->name != nullptr ? w.request->name : ""));
      return;
    default:
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2018121302:The SCF does not have the selector information that "
                         "Cue(index:%d) needs.",
                         CueArg(w.cue_index));
      return;
  }
}

void CueSynth(CueWalk& w, int32_t synth) {
  MwAuraExSynthRow row{};
  if (mwAuraExTable_ReadSynth(CueTable(w.tables, MW_AURAEX_CUE_TABLE_SYNTH), synth, &row) != 1)
    return;
  if (w.synth_nesting >= kCueMaxSynthNesting) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2013112803:Data hierarchy overflow.");
    return;
  }
  const int32_t items = mwAuraExSynthRow_GetNumItems(&row);
  if (items <= 0) {
    const char* name = CueFindName(w.tables, w.cue_index);
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2012082702:The synth has no track.(CueName:%s)",
                       CueArg(name != nullptr ? name : ""));
    return;
  }
  // The synth's two parameter-command lists and its AISACs shape the level
  // it plays in; a list that cancels drops the synth's branch.
  if (CueApplyCommands(w, row.index2, MW_AURAEX_COMMANDS_TRACK) == 0 ||
      CueApplyCommands(w, row.index10, MW_AURAEX_COMMANDS_TRACK) == 0)
    return;
  {
    uint16_t aisacs[kCueSynthAisacs];
    const int32_t n = std::min(mwAuraExTable_DataCountU16(row.data9.size), kCueSynthAisacs);
    for (int32_t i = 0; i < n; ++i)
      aisacs[i] = mwAuraExTable_DataU16(row.data9.data, row.data9.size, i);
    CueAttachAisacs(w, aisacs, n, "W2012112701:This sound uses AISAC more than %d.");
  }
  ++w.synth_nesting;
  auto play = [&](int32_t i) {
    uint16_t type = 0;
    uint16_t index = 0;
    if (mwAuraExSynthRow_GetItem(&row, i, &type, &index) == 1) CueReference(w, type, index);
  };
  if (row.choice_rule == kCueRuleAll) {
    for (int32_t i = 0; i < items; ++i) play(i);
  } else if (row.choice_rule <= kCueRuleCombo) {
    const int32_t chosen = CueChooseOne(w, synth, row, items);
    if (chosen >= 0 && chosen < items) play(chosen);
  } else if (row.choice_rule == kCueRuleSelector) {
    int32_t played = 0;
    for (int32_t i = 0; i < items; ++i) {
      if (!CueSelectorChooses(w, row, i)) continue;
      play(i);
      ++played;
    }
    if (played == 0) CueWarnNoSelector(w);
  } else if (row.choice_rule == kCueRuleTransition) {
    // Track transitions by selector live in a registered SCF: without one
    // the playback is cancelled. The items of the selector's current label
    // play; with no item and no label the SCF lacks what the cue needs.
    if (mwAuraExScf_IsAttached() == 0) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2016061003:Playback has been canceled. The track-transition data must be "
                   "registered SCF.");
      w.cancelled = true;
    } else {
      int32_t played = 0;
      for (int32_t i = 0; i < items && !w.cancelled; ++i) {
        if (!CueSelectorChooses(w, row, i)) continue;
        play(i);
        ++played;
      }
      if (played == 0 && !CueSelectorHasLabel(w)) CueWarnNoTransitionSelector(w);
    }
  } else {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2026121660:Choice rule %d of a synth is not supported.",
                       CueArg(static_cast<int32_t>(row.choice_rule)));
  }
  --w.synth_nesting;
}

// The walk continues in a child playback of the current level.
void CueInChild(CueWalk& w, MwAuraExScbHn sheet, MwAuraExCueTables* tables, int32_t cue_index,
                int32_t type, int32_t index) {
  if (mwAuraExPlaybackInfo_GetDepth(w.info) + 1 >= MW_AURAEX_CUE_MAX_DEPTH) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2011052403:Data hierarchy overflow.");
    return;
  }
  CueFlush(w);
  MwAuraExPlaybackInfo* child = mwAuraExPlaybackInfo_CreateChild(w.info);
  if (child == nullptr) return;
  child->source_kind = MW_AURAEX_CUE_KEY_INDEX;
  child->source.pointer = sheet;
  child->source_size = cue_index;
  CueWalk inner = w;
  inner.sheet = sheet;
  inner.tables = tables;
  inner.info = child;
  inner.cue_index = cue_index;
  inner.pending = 0;
  inner.sounds = 0;
  inner.synth_nesting = 0;
  CueReference(inner, type, index);
  CueFlush(inner);
  w.sounds += inner.sounds;
}

// A link row (type 5): to a cue of this or another sheet, by id or name.
void CueLink(CueWalk& w, int32_t link) {
  MwAuraExLinkRow row{};
  if (mwAuraExTable_ReadLink(CueTable(w.tables, MW_AURAEX_CUE_TABLE_LINK), link, &row) != 1) return;
  if (mwAuraExPlaybackInfo_GetDepth(w.info) + 1 >= MW_AURAEX_CUE_MAX_DEPTH) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2011052403:Data hierarchy overflow.");
    return;
  }
  // Row 0 of the string table is the empty string: 0 (or 0xFFFF) names
  // nothing, and a link without a sheet name stays in this sheet.
  const char* cue_name = row.value1 != 0xFFFF ? CueString(w.tables, row.value1) : "";
  MwAuraExScbHn sheet = w.sheet;
  MwAuraExCueTables* tables = w.tables;
  int32_t target = -1;
  if (row.value2 != 0 && row.value2 != 0xFFFF) {
    const char* sheet_name = CueString(w.tables, row.value2);
    sheet = mwAuraExScb_FindByName(sheet_name);
    tables = CueTablesOf(sheet);
    if (tables == nullptr) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2017041910:The SCB(%s) is not loaded.",
                         CueArg(sheet_name));
      return;
    }
    if (row.id >= 0) {
      target = mwAuraExCueTables_FindCueById(tables, row.id);
      if (target < 0)
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2017041912:Not exist cue 'ID:%d'", CueArg(row.id));
    } else {
      target = mwAuraExCueTables_FindCueByName(tables, cue_name);
      if (target < 0)
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2017041911:Not exist cue 'Name:%s'",
                           CueArg(cue_name));
    }
  } else if (row.id >= 0) {
    target = mwAuraExCueTables_FindCueById(tables, row.id);
    if (target < 0)
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2012082703:Could not find specified link-cue(ID:%d).", CueArg(row.id));
  } else {
    target = mwAuraExCueTables_FindCueByName(tables, cue_name);
    if (target < 0)
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                         "W2012082704:Could not find specified link-cue(Name:%s).",
                         CueArg(cue_name));
  }
  if (target < 0) return;
  MwAuraExCueRow cue{};
  if (mwAuraExTable_ReadCue(CueTable(tables, MW_AURAEX_CUE_TABLE_CUE), target, &cue) != 1) return;
  CueInChild(w, sheet, tables, target, cue.reference_type, cue.reference_index);
}

// ---- Sequences -----------------------------------------------------------------------------

// What the sequencer reads of a sheet (strings by row of the string table).
// One view per registered sheet; a view whose sheet is gone is reused.
constexpr int32_t kCueViews = 32;
struct CueViewEntry {
  MwAuraExScbHn sheet;
  MwAuraExCueSheetView view;
};
CueViewEntry g_cue_views[kCueViews];

const char* CueViewString(const void* sheet, uint32_t index) {
  auto handle = static_cast<MwAuraExScbHn>(const_cast<void*>(sheet));
  if (mwAuraExScb_IsRegistered(handle) == 0) return nullptr;
  const MwAuraExCueTables* t = CueTablesOf(handle);
  const MwAuraExTable* strings = CueTable(t, MW_AURAEX_CUE_TABLE_STRING);
  if (strings == nullptr || index >= static_cast<uint32_t>(mwAuraExTable_GetNumRows(strings)))
    return nullptr;
  return mwAuraExTable_ReadName(strings, static_cast<int32_t>(index));
}

const MwAuraExCueSheetView* CueViewOf(MwAuraExScbHn sheet, const MwAuraExCueTables* tables) {
  CueViewEntry* spare = nullptr;
  for (CueViewEntry& e : g_cue_views) {
    if (e.sheet == sheet) return &e.view;
    if (spare == nullptr && (e.sheet == nullptr || mwAuraExScb_IsRegistered(e.sheet) == 0))
      spare = &e;
  }
  if (spare == nullptr) return nullptr;  // the sequence runs without strings
  spare->sheet = sheet;
  spare->view = MwAuraExCueSheetView{sheet, tables->version, CueViewString, nullptr};
  return &spare->view;
}

void CueAddTracks(CueWalk& w, MwAuraExSequenceItem* item, const MwAuraExDataBlock& list);

// The child playback a sequence runs in, with its sequence (null when the
// level or a pool does not allow one; an empty child goes at the next
// update).
MwAuraExSequence* CueSequenceChild(CueWalk& w) {
  if (mwAuraExPlaybackInfo_GetDepth(w.info) + 1 >= MW_AURAEX_CUE_MAX_DEPTH) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2013112803:Data hierarchy overflow.");
    return nullptr;
  }
  CueFlush(w);
  MwAuraExPlaybackInfo* child = mwAuraExPlaybackInfo_CreateChild(w.info);
  if (child == nullptr) return nullptr;
  child->source_kind = MW_AURAEX_CUE_KEY_INDEX;
  child->source.pointer = w.sheet;
  child->source_size = w.cue_index;
  return mwAuraExSequence_Create(child);
}

// A sequence (type 3) plays in a child playback of its own, which lives
// while the sequencer runs it; its tracks run the command streams of the
// sheet's first command table.
void CueSequence(CueWalk& w, int32_t index) {
  MwAuraExSequenceRow row{};
  if (mwAuraExTable_ReadSequence(CueTable(w.tables, MW_AURAEX_CUE_TABLE_SEQUENCE), index, &row) !=
      1)
    return;
  MwAuraExSequence* sequence = CueSequenceChild(w);
  if (sequence == nullptr) return;
  MwAuraExSequenceItemDesc desc{};
  mwAuraExSequenceItem_SetDefaultDesc(&desc);
  desc.sheet = CueViewOf(w.sheet, w.tables);
  desc.type = row.value1 == 8 ? 8 : 0;  // 8: a playlist
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(sequence, &desc);
  if (item == nullptr) return;
  if (row.volume != 1.0f) {
    MwAuraExParameterSetHn set = mwAuraExSequenceItem_GetParameterSet(item);
    if (set != nullptr) mwAuraExParameter_Set(set, MW_AURAEX_PARAM_VOLUME, row.volume);
  }
  CueAddTracks(w, item, row.tracks);
  ++w.sounds;  // a running sequence counts as started
}

// A block sequence (type 8): its blocks are items of one block sequence,
// each with its own tracks; it starts at the player's requested block.
void CueBlockSequence(CueWalk& w, int32_t index) {
  MwAuraExBlockSequenceRow row{};
  if (mwAuraExTable_ReadBlockSequence(CueTable(w.tables, MW_AURAEX_CUE_TABLE_BLOCK_SEQUENCE), index,
                                      &row) != 1)
    return;
  MwAuraExSequence* sequence = CueSequenceChild(w);
  MwAuraExBlockSequence* blocks = mwAuraExSequence_AddBlockSequence(sequence);
  if (blocks == nullptr) return;
  MwAuraExSequenceItemDesc desc{};
  mwAuraExSequenceItem_SetDefaultDesc(&desc);
  desc.sheet = CueViewOf(w.sheet, w.tables);
  const int32_t count = mwAuraExTable_DataCountU16(row.blocks.size);
  for (int32_t i = 0; i < count; ++i) {
    MwAuraExBlockRow block{};
    if (mwAuraExTable_ReadBlock(CueTable(w.tables, MW_AURAEX_CUE_TABLE_BLOCK),
                                mwAuraExTable_DataU16(row.blocks.data, row.blocks.size, i),
                                &block) != 1) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015091703:Track resources can not be found.");
      continue;
    }
    desc.block_index = static_cast<uint16_t>(i);
    MwAuraExSequenceItem* item = mwAuraExBlockSequence_AddBlock(blocks, &desc);
    if (item == nullptr) break;
    CueAddTracks(w, item, block.tracks);
  }
  int32_t start = w.request->requested_block > 0 ? w.request->requested_block : 0;
  MwAuraExSequenceItem* first = mwAuraExBlockSequence_FindBlock(blocks, start);
  if (first == nullptr && start != 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2012021401:Can not find specified block.");
    start = 0;
  }
  if (start != 0) {
    mwAuraExBlockSequence_SetNext(blocks, first);
    mwAuraExBlockSequence_Transit(blocks);
  }
  ++w.sounds;
}

// ---- Action targets -------------------------------------------------------------------

// The cues that action tracks name, by (sheet, cue index); a track's action
// index is the entry's position. Entries of released sheets are reused.
constexpr int32_t kCueActionTargets = 64;
struct CueActionTarget {
  MwAuraExScbHn sheet;
  int32_t cue;
};
CueActionTarget g_cue_targets[kCueActionTargets];

int32_t CueActionTargetEntry(MwAuraExScbHn sheet, int32_t cue) {
  int32_t spare = -1;
  for (int32_t i = 0; i < kCueActionTargets; ++i) {
    const CueActionTarget& t = g_cue_targets[i];
    if (t.sheet == sheet && t.cue == cue) return i;
    if (spare < 0 && (t.sheet == nullptr || mwAuraExScb_IsRegistered(t.sheet) == 0)) spare = i;
  }
  if (spare >= 0) g_cue_targets[spare] = CueActionTarget{sheet, cue};
  return spare;  // -1: every entry names a live cue; the track has no target
}

// Action-track row kinds (column 0).
enum : uint8_t {
  kCueActionCueById = 1,
  kCueActionCueByName = 2,
  kCueActionCategoryById = 3,
  kCueActionCategoryByName = 4,
  kCueActionNone = 7,
};

// Resolves action-track row `row` into the track's target (kind 0 when it
// names none, or what it names cannot be found).
void CueActionTargetOf(CueWalk& w, int32_t row, MwAuraExSequenceTrackDesc* t) {
  const MwAuraExTable* actions = CueTable(w.tables, MW_AURAEX_CUE_TABLE_ACTION_TRACK);
  if (actions == nullptr || row < 0 || row >= mwAuraExTable_GetNumRows(actions)) return;
  const uint8_t kind = mwAuraExTable_GetU8(actions, row, 0);
  const int32_t id = static_cast<int32_t>(mwAuraExTable_GetU32(actions, row, 1));
  const char* name = CueString(w.tables, mwAuraExTable_GetU16(actions, row, 2));
  const uint16_t sheet_row = mwAuraExTable_GetU16(actions, row, 3);
  if (kind == kCueActionCategoryById || kind == kCueActionCategoryByName) {
    const int32_t category = kind == kCueActionCategoryById
                                 ? mwAuraExScf_GetCategoryIndexById(static_cast<uint32_t>(id))
                                 : mwAuraExScf_GetCategoryIndexByName(name);
    if (category < 0) return;
    t->action_kind = 2;
    t->action_index = category;
    return;
  }
  if (kind != kCueActionCueById && kind != kCueActionCueByName) return;  // 7 and others: none
  MwAuraExScbHn sheet = w.sheet;
  MwAuraExCueTables* tables = w.tables;
  if (sheet_row != 0 && sheet_row != 0xFFFF) {
    const char* sheet_name = CueString(w.tables, sheet_row);
    sheet = mwAuraExScb_FindByName(sheet_name);
    tables = CueTablesOf(sheet);
    if (tables == nullptr) {
      mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2013072610:The SCB(%s) is not loaded.",
                         CueArg(sheet_name));
      return;
    }
  }
  const int32_t cue = kind == kCueActionCueById ? mwAuraExCueTables_FindCueById(tables, id)
                                                : mwAuraExCueTables_FindCueByName(tables, name);
  if (cue < 0) {
    if (kind == kCueActionCueById)
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2013072612:Not exist cue 'ID:%d'", CueArg(id));
    else
      mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2013072614:Not exist cue '%s'", CueArg(name));
    return;
  }
  t->action_kind = 1;
  t->action_index = CueActionTargetEntry(sheet, cue);
}

void CueAddTracks(CueWalk& w, MwAuraExSequenceItem* item, const MwAuraExDataBlock& list) {
  const MwAuraExTable* tracks = CueTable(w.tables, MW_AURAEX_CUE_TABLE_TRACK);
  const MwAuraExTable* commands = CueTable(w.tables, MW_AURAEX_CUE_TABLE_COMMAND0);
  const int32_t count = mwAuraExTable_DataCountU16(list.size);
  for (int32_t i = 0; i < count; ++i) {
    const uint16_t track_index = mwAuraExTable_DataU16(list.data, list.size, i);
    MwAuraExTrackRow track{};
    MwAuraExDataBlock stream{};
    if (mwAuraExTable_ReadTrack(tracks, track_index, &track) != 1 ||
        mwAuraExTable_ReadCommandData(commands, track.command_index, &stream) != 1 ||
        stream.data == nullptr) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2015091703:Track resources can not be found.");
      continue;
    }
    MwAuraExSequenceTrackDesc t{};
    t.index = static_cast<uint16_t>(i);
    t.time_control = 0xFFFF;
    // The stream lies in the sheet's writable copy (the sequencer writes
    // back into it).
    t.main_begin = const_cast<uint8_t*>(stream.data);
    t.main_end = t.main_begin + stream.size;
    t.action_index = -1;
    CueActionTargetOf(w, track.index1, &t);
    mwAuraExSequenceItem_AddTrack(item, &t);
  }
}

// What a note of a sequence track hands back: the sounds its target made.
struct CueNoteCollector {
  const MwAuraExCueStartRequest* player;
  int32_t* sounds;
  int32_t max;
  int32_t count;
};

int32_t CueNoteAdd(void* user, MwAuraExPlaybackInfo* info, const MwAuraExCueWaveform* w) {
  auto* c = static_cast<CueNoteCollector*>(user);
  return c->player->add_waveform(c->player->user, info, w);
}

int32_t CueNoteCreate(void* user, MwAuraExPlaybackInfo* info) {
  auto* c = static_cast<CueNoteCollector*>(user);
  const int32_t sound = c->player->create_sound(c->player->user, info);
  if (sound >= 0 && info == c->player->playback && c->count < c->max) c->sounds[c->count++] = sound;
  return sound;
}

void CueWalkCue(CueWalk& w, int32_t cue_index);

// The sequencer's note: target = a cue of the sequence's sheet by index,
// whose waveforms play as sounds of the sequence's playback.
int32_t CueStartTarget(MwAuraCuePlayConfig* config, MwAuraExBlockSequence*, int32_t target, int32_t,
                       int32_t* sounds, int32_t max, MwAuraExPlaybackId* nested) {
  if (nested != nullptr) *nested = MW_AURAEX_PLAYBACK_ID_NONE;
  if (config == nullptr || config->info == nullptr || config->sheet == nullptr) return 0;
  auto sheet = static_cast<MwAuraExScbHn>(const_cast<void*>(config->sheet->sheet));
  MwAuraExCueTables* tables = mwAuraExScb_IsRegistered(sheet) != 0 ? CueTablesOf(sheet) : nullptr;
  if (tables == nullptr || target < 0 || target >= CueRows(tables, MW_AURAEX_CUE_TABLE_CUE)) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2012082705:Could not find specified link-cue(Index:%d).", CueArg(target));
    return 0;
  }
  MwAuraExCueStartRequest player{};
  if (mwAuraExPlayer_FillCueRequest(mwAuraExPlaybackInfo_GetPlayer(config->info), &player) != 1)
    return 0;
  player.playback = config->info;
  CueNoteCollector collector{&player, sounds, max, 0};
  MwAuraExCueStartRequest request = player;
  request.add_waveform = CueNoteAdd;
  request.create_sound = CueNoteCreate;
  request.user = &collector;
  CueWalk w{};
  CueWalkBegin(w);
  w.request = &request;
  w.sheet = sheet;
  w.tables = tables;
  w.info = config->info;
  w.rng = request.rng != nullptr ? request.rng : mwAuraEx_GetRng();
  const MwAuraExPlaybackInfo* last_child = config->info->child_tail;
  CueWalkCue(w, target);
  // A sequence the note started runs in a child playback of its own: the
  // track keeps it as a nested sequence (it lives and stops with the track).
  MwAuraExPlaybackInfo* child = config->info->child_tail;
  if (nested != nullptr && child != nullptr && child != last_child && child->sequence != nullptr)
    *nested = mwAuraExPlaybackInfo_GetId(child);
  return collector.count;
}

// ---- The cues' own limits ------------------------------------------------------------

// Reason a playback stopped to make room in its cue's limit carries.
constexpr int32_t kCueLimitStopReason = 54;
uint32_t g_cue_limit_order;

struct CueLimitCount {
  const MwAuraExPlaybackInfo* newcomer;
  int32_t count;
  MwAuraExPlaybackInfo* oldest;
};

void CueLimitVisit(MwAuraExPlaybackInfo* info, void* user) {
  auto* c = static_cast<CueLimitCount*>(user);
  const MwAuraExPlaybackInfo* n = c->newcomer;
  if (info == n || info->own_cue_limited == 0 || info->stopping != 0 ||
      info->source_kind != MW_AURAEX_CUE_KEY_INDEX || info->source.pointer != n->source.pointer ||
      info->source_size != n->source_size)
    return;
  ++c->count;
  if (c->oldest == nullptr ||
      info->own_cue_limit_order - c->oldest->own_cue_limit_order > 0x80000000u)
    c->oldest = info;
}

// Commands 73 / 79 of a cue's lists: the playbacks of one cue (of one
// sheet) hold at most the limit's count at a time. When it is full, limit
// type 1 refuses the newcomer (the cancel callback hears of it); any other
// type stops the oldest one, which makes room. A stopped or ended playback
// no longer counts.
int32_t CueRegisterLimit(MwAuraExPlaybackInfo* info, const MwAuraExCueLimitRecord* limit) {
  const uint32_t count = limit->count_word & 0xFFFFu;
  if (limit->count_word >= 0xFFFF0000u || count == 0 || count == 0xFFFF ||
      info->source_kind != MW_AURAEX_CUE_KEY_INDEX)
    return 1;
  CueLimitCount c{info, 0, nullptr};
  mwAuraExPlaybackInfo_ForEachInUse(CueLimitVisit, &c);
  if (c.count >= static_cast<int32_t>(count)) {
    if (limit->type == 1 || c.oldest == nullptr) {
      mwAuraExPlayer_NotifyCancel(MW_AURAEX_CANCEL_CUE_LIMIT, info->player,
                                  mwAuraExPlaybackInfo_GetId(info));
      return 0;
    }
    c.oldest->own_cue_limited = 0;
    mwAuraExPlaybackInfo_Stop(c.oldest, 0, kCueLimitStopReason);
  }
  if (info->own_cue_limited == 0) {
    info->own_cue_limited = 1;
    info->own_cue_limit_order = g_cue_limit_order++;
  }
  return 1;
}

// The live playbacks of a cue target (the action commands act on them).
struct CueTargetVisit {
  const CueActionTarget* target;
  MwAuraExPlaybackId* ids;
  int32_t max;
  int32_t count;
};

void CueCollectVisit(MwAuraExPlaybackInfo* info, void* user) {
  auto* v = static_cast<CueTargetVisit*>(user);
  if (v->count >= v->max || info->stopping != 0 || info->source_kind != MW_AURAEX_CUE_KEY_INDEX ||
      info->source.pointer != v->target->sheet || info->source_size != v->target->cue)
    return;
  v->ids[v->count++] = mwAuraExPlaybackInfo_GetId(info);
}

int32_t CueCollectTargets(const MwAuraCuePlayConfig*, int32_t kind, int32_t index,
                          MwAuraExPlaybackId* ids, int32_t max) {
  if (kind != 1 || index < 0 || index >= kCueActionTargets || ids == nullptr) return 0;
  const CueActionTarget& t = g_cue_targets[index];
  if (t.sheet == nullptr || mwAuraExScb_IsRegistered(t.sheet) == 0) return 0;
  CueTargetVisit v{&t, ids, max, 0};
  mwAuraExPlaybackInfo_ForEachInUse(CueCollectVisit, &v);
  return v.count;
}

// Commands 7099 / 7100: the track's target cue starts in a child playback
// of the sequence's playback.
void CueStartActionTarget(MwAuraCuePlayConfig* config, const uint8_t*, int32_t) {
  int32_t index = -1;
  const int32_t kind = config != nullptr && config->track != nullptr
                           ? mwAuraExSequenceTrack_GetActionTarget(config->track, &index)
                           : 0;
  const CueActionTarget* t =
      kind == 1 && index >= 0 && index < kCueActionTargets ? &g_cue_targets[index] : nullptr;
  MwAuraExCueTables* tables =
      t != nullptr && mwAuraExScb_IsRegistered(t->sheet) != 0 ? CueTablesOf(t->sheet) : nullptr;
  if (tables == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2013102101:Can't playback undesignated target cue.");
    return;
  }
  MwAuraExPlaybackInfo* child = nullptr;
  MwAuraExCueStartRequest player{};
  if (config->info != nullptr &&
      mwAuraExPlaybackInfo_GetDepth(config->info) + 1 < MW_AURAEX_CUE_MAX_DEPTH &&
      mwAuraExPlayer_FillCueRequest(mwAuraExPlaybackInfo_GetPlayer(config->info), &player) == 1)
    child = mwAuraExPlaybackInfo_CreateChild(config->info);
  if (child == nullptr) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017121400:Can not start target cue for action track.");
    return;
  }
  child->source_kind = MW_AURAEX_CUE_KEY_INDEX;
  child->source.pointer = t->sheet;
  child->source_size = t->cue;
  player.playback = child;
  CueWalk w{};
  CueWalkBegin(w);
  w.request = &player;
  w.sheet = t->sheet;
  w.tables = tables;
  w.info = child;
  w.rng = player.rng != nullptr ? player.rng : mwAuraEx_GetRng();
  CueWalkCue(w, t->cue);
}

// The cue of a track's sheet by name (commands 8003-8006), or -1: a cue
// that does not exist is reported as a link-cue the walk cannot find.
int32_t CueIndexForTrack(const MwAuraCuePlayConfig* config, const char* name) {
  if (config == nullptr || config->sheet == nullptr || name == nullptr) return -1;
  auto sheet = static_cast<MwAuraExScbHn>(const_cast<void*>(config->sheet->sheet));
  if (mwAuraExScb_IsRegistered(sheet) == 0) return -1;
  const int32_t index = mwAuraExCue_GetIndexByName(sheet, name);
  if (index < 0)
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2012082704:Could not find specified link-cue(Name:%s).", CueArg(name));
  return index;
}

const MwAuraExSequencerHooks kCueSequencerHooks = {CueStartTarget, nullptr, CueCollectTargets,
                                                   CueStartActionTarget, CueIndexForTrack};

void CueReference(CueWalk& w, int32_t type, int32_t index) {
  switch (type) {
    case MW_AURAEX_CUE_REF_WAVEFORM:
      CueWaveform(w, index);
      return;
    case MW_AURAEX_CUE_REF_SYNTH:
      CueSynth(w, index);
      return;
    case MW_AURAEX_CUE_REF_SOUND_GENERATOR:
      CueSoundGenerator(w, index);
      return;
    case MW_AURAEX_CUE_REF_LINK:
      CueLink(w, index);
      return;
    case MW_AURAEX_CUE_REF_LINK_SYNTH:
      CueInChild(w, w.sheet, w.tables, w.cue_index, MW_AURAEX_CUE_REF_SYNTH, index);
      return;
    case MW_AURAEX_CUE_REF_SEQUENCE:
    case MW_AURAEX_CUE_REF_LINK_SEQUENCE:
      CueSequence(w, index);
      return;
    case MW_AURAEX_CUE_REF_BLOCK_SEQUENCE:
    case MW_AURAEX_CUE_REF_LINK_BLOCK_SEQUENCE:
      CueBlockSequence(w, index);
      return;
    default:
      return;
  }
}

// Runs one parameter-command list of the sheet's second command table
// (row 0xFFFF or -1: none) on the current level's set, and takes what it
// set for the rest of the walk: the selector, the playback's selector
// label and the waveform index list. 0 when a command cancelled.
int32_t CueApplyCommands(CueWalk& w, int32_t list_row, int32_t kind) {
  if (list_row < 0 || list_row == 0xFFFF) return 1;
  MwAuraExDataBlock list{};
  if (mwAuraExTable_ReadCommandData(
          CueTable(w.tables, static_cast<MwAuraExCueTableRole>(MW_AURAEX_CUE_TABLE_COMMAND0 + 1)),
          list_row, &list) != 1 ||
      list.data == nullptr)
    return 1;
  MwAuraCuePlayConfig config;
  mwAuraCuePlayConfig_Clear(&config);
  config.info = w.info;
  config.sheet = CueViewOf(w.sheet, w.tables);
  MwAuraExCueLimitRecord limit{};
  MwAuraExParameterCommandArgs args{};
  args.set = mwAuraExPlaybackInfo_GetParameterSet(w.info);
  // The list lies in the sheet's writable copy (timestamps are written back).
  args.begin = const_cast<uint8_t*>(list.data);
  args.end = args.begin + list.size;
  args.config = &config;
  args.cue_limit = &limit;
  args.rng = w.rng;
  args.kind = kind;
  args.sheet = config.sheet;
  if (args.set == nullptr) return 1;
  if (mwAuraExSequencer_ApplyParameterCommands(&args) == 0) return 0;
  if (config.selector_name_index != kCueNoSelectorName)
    w.selector_name = config.selector_name_index;
  if (config.selector >= 0) {
    w.selector = config.selector;
    w.selector_label = config.selector_label;
  }
  for (uint8_t slot : config.slots) {
    if (slot == 0xFF || w.wave_count >= kCueWaveList) continue;
    if (std::find(w.waves, w.waves + w.wave_count, slot) == w.waves + w.wave_count)
      w.waves[w.wave_count++] = slot;
  }
  return 1;
}

// The cue's own parameter commands (column 4 names a row of the second
// command table; sheets without the column have none) on the playback's
// set. 0 when a command cancelled the start.
int32_t CueApplyCueCommands(CueWalk& w, const MwAuraExCueRow& cue) {
  const MwAuraExTable* cues = CueTable(w.tables, MW_AURAEX_CUE_TABLE_CUE);
  if (cues == nullptr || mwAuraExTable_GetNumColumns(cues) <= 4) return 1;
  return CueApplyCommands(w, cue.value4, MW_AURAEX_COMMANDS_CUE);
}

// Walks a cue of the walk's sheet at the current level.
void CueWalkCue(CueWalk& w, int32_t cue_index) {
  MwAuraExCueRow cue{};
  if (mwAuraExTable_ReadCue(CueTable(w.tables, MW_AURAEX_CUE_TABLE_CUE), cue_index, &cue) != 1)
    return;
  w.cue_index = cue_index;
  CueReference(w, cue.reference_type, cue.reference_index);
  CueFlush(w);
}

}  // namespace

// ---- Lookups -----------------------------------------------------------------------------

int32_t mwAuraExCue_GetNumCues(MwAuraExScbHn sheet) {
  return CueRows(CueTablesOf(sheet), MW_AURAEX_CUE_TABLE_CUE);
}

int32_t mwAuraExCue_GetIndexById(MwAuraExScbHn sheet, int32_t id) {
  MwAuraExCueTables* t = CueTablesOf(sheet);
  return t != nullptr ? mwAuraExCueTables_FindCueById(t, id) : -1;
}

int32_t mwAuraExCue_GetIndexByName(MwAuraExScbHn sheet, const char* name) {
  MwAuraExCueTables* t = CueTablesOf(sheet);
  if (t == nullptr || name == nullptr) return -1;
  if (CueRows(t, MW_AURAEX_CUE_TABLE_CUE) > 0 && CueRows(t, MW_AURAEX_CUE_TABLE_CUE_NAME) == 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2015121605:The cuesheet(%s) has no cue name information.",
                       CueArg(CueSheetName(sheet)));
    return -1;
  }
  return mwAuraExCueTables_FindCueByName(t, name);
}

int32_t mwAuraExCue_GetIndexByIndex(MwAuraExScbHn sheet, int32_t index) {
  return index >= 0 && index < mwAuraExCue_GetNumCues(sheet) ? index : -1;
}

const char* mwAuraExCue_GetNameByIndex(MwAuraExScbHn sheet, int32_t index) {
  MwAuraExCueTables* t = CueTablesOf(sheet);
  if (t == nullptr) return nullptr;
  if (CueRows(t, MW_AURAEX_CUE_TABLE_CUE_NAME) == 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2015121603:The cuesheet(%s) has no cue name information.",
                       CueArg(CueSheetName(sheet)));
    return nullptr;
  }
  const char* name = CueFindName(t, index);
  if (name == nullptr) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2009121503:Can not find specified cue. (Index:%d)",
                       CueArg(index));
  }
  return name;
}

const char* mwAuraExCue_GetNameById(MwAuraExScbHn sheet, int32_t id) {
  MwAuraExCueTables* t = CueTablesOf(sheet);
  if (t == nullptr) return nullptr;
  if (CueRows(t, MW_AURAEX_CUE_TABLE_CUE_NAME) == 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2015121604:The cuesheet(%s) has no cue name information.",
                       CueArg(CueSheetName(sheet)));
    return nullptr;
  }
  const int32_t index = mwAuraExCueTables_FindCueById(t, id);
  return index >= 0 ? mwAuraExCue_GetNameByIndex(sheet, index) : nullptr;
}

// ---- Starting -------------------------------------------------------------------------------

int32_t mwAuraExCue_Resolve(const MwAuraExCueStartRequest* request) {
  if (request == nullptr) return -1;
  int32_t index = -1;
  switch (request->key_kind) {
    case MW_AURAEX_CUE_KEY_ID:
      index = mwAuraExCue_GetIndexById(request->sheet, request->key);
      if (index < 0)
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2009121700:Not exist cue 'ID:%d'",
                           CueArg(request->key));
      return index;
    case MW_AURAEX_CUE_KEY_NAME: {
      const char* name = request->name != nullptr ? request->name : "";
      MwAuraExCueTables* t = CueTablesOf(request->sheet);
      // A sheet without names has reported that; no second message.
      const bool nameless = t != nullptr && CueRows(t, MW_AURAEX_CUE_TABLE_CUE) > 0 &&
                            CueRows(t, MW_AURAEX_CUE_TABLE_CUE_NAME) == 0;
      index = mwAuraExCue_GetIndexByName(request->sheet, name);
      if (index < 0 && !nameless)
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2009121701:Not exist cue '%s'", CueArg(name));
      return index;
    }
    case MW_AURAEX_CUE_KEY_INDEX:
      index = mwAuraExCue_GetIndexByIndex(request->sheet, request->key);
      if (index < 0)
        mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2009121702:Not exist cue 'Index:%d'",
                           CueArg(request->key));
      return index;
    default:
      return -1;
  }
}

int32_t mwAuraExCue_Start(const MwAuraExCueStartRequest* request) {
  if (request == nullptr || request->playback == nullptr) return 0;
  const int32_t index = mwAuraExCue_Resolve(request);
  if (index < 0) return 0;
  CueWalk w{};
  CueWalkBegin(w);
  w.request = request;
  w.sheet = request->sheet;
  w.tables = CueTablesOf(request->sheet);
  w.info = request->playback;
  w.cue_index = index;
  w.rng = request->rng != nullptr ? request->rng : mwAuraEx_GetRng();
  MwAuraExCueRow cue{};
  if (mwAuraExTable_ReadCue(CueTable(w.tables, MW_AURAEX_CUE_TABLE_CUE), index, &cue) != 1) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2012082701:Could not find specified cue.");
    return 0;
  }
  // The playback now names its cue by index (what cue_of reports).
  w.info->source_kind = MW_AURAEX_CUE_KEY_INDEX;
  w.info->source.pointer = w.sheet;
  w.info->source_size = index;
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(w.info);
  if (set != nullptr && w.tables->volume != 1.0f)
    mwAuraExParameterSet_SetScale(set, mwAuraExParameterSet_GetScale(set) * w.tables->volume);
  // The player's start time moves where the playback's sounds begin.
  if (set != nullptr && request->start_time_ms > 0) {
    float offset = 0.0f;
    if (mwAuraExParameter_GetStoredBits(set, MW_AURAEX_PARAM_START_OFFSET) !=
        MW_AURAEX_PARAMETER_UNSET)
      mwAuraExParameter_Get(set, MW_AURAEX_PARAM_START_OFFSET, &offset);
    mwAuraExParameter_Set(set, MW_AURAEX_PARAM_START_OFFSET,
                          offset + static_cast<float>(request->start_time_ms));
  }
  CueStartGlobalAisacs(set);
  uint16_t aisacs[64];
  const int32_t count = std::min(mwAuraExCueRow_GetNumAisacs(&cue), 64);
  for (int32_t i = 0; i < count; ++i) aisacs[i] = mwAuraExCueRow_GetAisac(&cue, i);
  CueAttachAisacs(w, aisacs, count, "W2012051502:This sound uses AISAC more than %d.");
  if (CueApplyCueCommands(w, cue) == 0) return 0;  // a command cancelled the start
  CueReference(w, cue.reference_type, cue.reference_index);
  if (w.cancelled) return 0;  // what was made goes with the playback
  CueFlush(w);
  return w.sounds;
}

int32_t mwAuraExCue_CueOf(const MwAuraExPlaybackInfo* info, const char** sheet_name,
                          int32_t* index) {
  if (info == nullptr || info->source_kind != MW_AURAEX_CUE_KEY_INDEX) return 0;
  auto sheet = static_cast<MwAuraExScbHn>(const_cast<void*>(info->source.pointer));
  if (mwAuraExScb_IsRegistered(sheet) == 0) return 0;
  if (sheet_name != nullptr) *sheet_name = CueSheetName(sheet);
  if (index != nullptr) *index = static_cast<int32_t>(info->source_size);
  return 1;
}

const MwAuraExSequencerHooks* mwAuraExCue_GetSequencerHooks() { return &kCueSequencerHooks; }

void mwAuraExCue_FillCommandHooks(MwAuraExParameterCommandHooks* hooks) {
  if (hooks != nullptr) hooks->register_cue_limit = CueRegisterLimit;
}

void mwAuraExCue_FillPlaybackHooks(MwAuraExPlaybackHooks* hooks) {
  if (hooks != nullptr) hooks->cue_of = mwAuraExCue_CueOf;
}
