#include "middleware/mware/aura/sound/mwauraex_cue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_aisac.h"
#include "middleware/mware/aura/auraex/mwauraex_player.h"
#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/auraex/mwauraex_swb.h"
#include "middleware/mware/aura/auraex/mwauraex_tween.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_sequencer.h"
#include "middleware/mware/aura/sound/mwauraex_table.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/aura/sound/mwaurasound_fader.h"
#include "middleware/mware/aura/sound/mwaurasound_testbed.h"
#include "middleware/mware/base/mw_utf.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scbwriter/scbwriter.h"
#include "tools/scfwriter/scfwriter.h"
#include "tools/seqasm/seqasm.h"
#include "tools/swbwriter/swbwriter.h"
#include "tools/utfwriter/utfwriter.h"

namespace {

using mwtest::UtfCell;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

// ---- Cue sheets for the tests ------------------------------------------------------------

struct CuePlanCue {
  int32_t id;
  std::string name;  // "" : no name row
  uint8_t type;
  uint16_t index;
  uint16_t commands = 0xFFFF;  // row of cue_commands
  std::vector<uint16_t> aisacs = {};
};
struct CuePlanSynth {
  uint8_t rule = 0;
  std::vector<std::pair<uint16_t, uint16_t>> items = {};  // (reference type, index)
  std::vector<uint16_t> values = {};                      // weights or times (column 4)
  uint16_t loop_start = 0;
  uint16_t combo_ms = 0;
  uint16_t current = 0xFFFF;
  uint16_t commands = 0xFFFF;         // rows of cue_commands (column 2)
  uint16_t commands2 = 0xFFFF;        // (column 10)
  std::vector<uint16_t> aisacs = {};  // column 9
};
struct CuePlanWave {
  int32_t memory_id = -1;
  int32_t stream_id = -1;
  uint8_t encode = 22;
  uint8_t streaming = 0;
  uint16_t stream_bank = 0;
  uint8_t loop = 0;
};
struct CuePlanLink {
  int32_t id = -1;
  uint16_t name = 0;   // string row
  uint16_t sheet = 0;  // string row, 0: this sheet
};
struct CuePlanAction {
  uint8_t kind;  // 1 cue by id, 2 cue by name, 3 category by id, 4 by name, 7 none
  int32_t id = 0;
  uint16_t name = 0;   // string row
  uint16_t sheet = 0;  // string row, 0: this sheet
};
struct CuePlanSheet {
  std::string name = "sheet";
  uint32_t version = 0x01260000;
  std::vector<CuePlanCue> cues;  // ascending ids
  std::vector<CuePlanSynth> synths;
  std::vector<CuePlanWave> waves;
  int32_t wave_columns = 10;
  std::vector<CuePlanLink> links;
  std::vector<std::string> strings = {""};
  std::vector<std::string> stream_banks;
  std::vector<std::vector<uint16_t>> sequences;        // track rows of each sequence
  std::vector<uint16_t> sequence_types;                // of each (none: 0)
  std::vector<uint16_t> tracks;                        // command row of each track
  std::vector<uint16_t> track_actions;                 // action row of each (none: 0xFFFF)
  std::vector<CuePlanAction> actions;                  // the action-track table
  std::vector<std::vector<uint8_t>> commands;          // the first command table
  std::vector<std::vector<uint16_t>> block_sequences;  // block rows of each
  std::vector<std::vector<uint16_t>> blocks;           // track rows of each block
  std::vector<std::vector<uint8_t>> cue_commands;      // the second command table
  int32_t aisac_rows = 0;                              // rows of the AISAC table
  std::vector<uint8_t> aisac_table;                    // in place of the plain one
  std::vector<uint8_t> aisac_modulations;              // the auto-modulation table
};

std::vector<uint8_t> CuePlanBuild(const CuePlanSheet& plan) {
  scbwriter::CueSheet sheet;
  sheet.name = plan.name;
  sheet.version = plan.version;
  {
    UtfWriter w("Cue");
    w.AddColumn("Id", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
    w.AddColumn("Type", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
    w.AddColumn("Index", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    const bool aisacs = plan.aisac_rows > 0;
    const bool commands = !plan.cue_commands.empty() || aisacs;
    if (commands) {
      w.AddColumn("UserData", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
      w.AddColumn("Commands", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    }
    if (aisacs) {  // eight columns: the AISAC references are a data column
      w.AddColumn("Aisacs", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
      w.AddColumn("Length", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
      w.AddColumn("Value7", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
    }
    for (const CuePlanCue& c : plan.cues) {
      std::vector<UtfCell> row = {UtfCell::Int(c.id), UtfCell::Int(c.type), UtfCell::Int(c.index)};
      if (commands) {
        row.push_back(UtfCell::Str(""));
        row.push_back(UtfCell::Int(c.commands));
      }
      if (aisacs) {
        row.push_back(UtfCell::Data(scbwriter::BigEndian16(c.aisacs)));
        row.push_back(UtfCell::Int(0));
        row.push_back(UtfCell::Int(4));
      }
      w.AddRow(std::move(row));
    }
    if (aisacs) {
      UtfWriter aw("Aisac");
      aw.AddColumn("Id", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
      aw.AddColumn("Type", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
      for (int32_t i = 0; i < plan.aisac_rows; ++i) aw.AddRow({UtfCell::Int(i), UtfCell::Int(0)});
      sheet.tables[MW_AURAEX_CUE_TABLE_AISAC] =
          plan.aisac_table.empty() ? aw.Build() : plan.aisac_table;
      if (!plan.aisac_modulations.empty())
        sheet.tables[MW_AURAEX_CUE_TABLE_AISAC_AUTO_MODULATION] = plan.aisac_modulations;
    }
    sheet.tables[MW_AURAEX_CUE_TABLE_CUE] = w.Build();
    if (commands) {
      UtfWriter cw("CueCommand");
      cw.AddColumn("Data", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
      for (const std::vector<uint8_t>& c : plan.cue_commands) cw.AddRow({UtfCell::Data(c)});
      sheet.tables[MW_AURAEX_CUE_TABLE_COMMAND0 + 1] = cw.Build();
    }
  }
  std::vector<std::pair<std::string, int32_t>> names;
  for (size_t i = 0; i < plan.cues.size(); ++i)
    if (!plan.cues[i].name.empty()) names.emplace_back(plan.cues[i].name, static_cast<int32_t>(i));
  std::sort(names.begin(), names.end());
  if (!names.empty()) {
    UtfWriter w("CueName");
    w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
    w.AddColumn("Index", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    for (const auto& [name, index] : names) w.AddRow({UtfCell::Str(name), UtfCell::Int(index)});
    sheet.tables[MW_AURAEX_CUE_TABLE_CUE_NAME] = w.Build();
  }
  if (!plan.synths.empty()) {
    UtfWriter w("Synth");
    const std::pair<const char*, uint8_t> columns[] = {
        {"Rule", MW_UTF_TYPE_UINT8},     {"Name", MW_UTF_TYPE_STRING},
        {"Index2", MW_UTF_TYPE_UINT16},  {"Items", MW_UTF_TYPE_DATA},
        {"Values", MW_UTF_TYPE_DATA},    {"LoopStart", MW_UTF_TYPE_UINT16},
        {"ComboMs", MW_UTF_TYPE_UINT16}, {"Current", MW_UTF_TYPE_UINT16}};
    for (const auto& [name, type] : columns) w.AddColumn(name, type, UtfStorage::kPerRow);
    // Eleven columns when a synth has a second list or AISACs.
    const bool wide = std::any_of(plan.synths.begin(), plan.synths.end(), [](const auto& s) {
      return s.commands2 != 0xFFFF || !s.aisacs.empty();
    });
    if (wide) {
      w.AddColumn("Value8", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
      w.AddColumn("Aisacs", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
      w.AddColumn("Commands2", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    }
    for (const CuePlanSynth& s : plan.synths) {
      std::vector<uint16_t> items;
      for (const auto& [type, index] : s.items) {
        items.push_back(type);
        items.push_back(index);
        if (s.rule == 2) {  // shuffle items take 8 bytes
          items.push_back(0);
          items.push_back(0);
        }
      }
      std::vector<UtfCell> row = {UtfCell::Int(s.rule),
                                  UtfCell::Str(""),
                                  UtfCell::Int(s.commands),
                                  UtfCell::Data(scbwriter::BigEndian16(items)),
                                  UtfCell::Data(scbwriter::BigEndian16(s.values)),
                                  UtfCell::Int(s.loop_start),
                                  UtfCell::Int(s.combo_ms),
                                  UtfCell::Int(s.current)};
      if (wide) {
        row.push_back(UtfCell::Int(0));
        row.push_back(UtfCell::Data(scbwriter::BigEndian16(s.aisacs)));
        row.push_back(UtfCell::Int(s.commands2));
      }
      w.AddRow(std::move(row));
    }
    sheet.tables[MW_AURAEX_CUE_TABLE_SYNTH] = w.Build();
  }
  if (!plan.waves.empty()) {
    UtfWriter w("Waveform");
    const std::pair<const char*, uint8_t> columns[] = {
        {"Id", MW_UTF_TYPE_UINT32},         {"Encode", MW_UTF_TYPE_UINT8},
        {"Streaming", MW_UTF_TYPE_UINT8},   {"Channels", MW_UTF_TYPE_UINT8},
        {"Loop", MW_UTF_TYPE_UINT8},        {"Rate", MW_UTF_TYPE_UINT16},
        {"Samples", MW_UTF_TYPE_UINT32},    {"Extension", MW_UTF_TYPE_UINT16},
        {"StreamBank", MW_UTF_TYPE_UINT16}, {"StreamId", MW_UTF_TYPE_UINT32}};
    for (int32_t c = 0; c < plan.wave_columns; ++c)
      w.AddColumn(columns[c].first, columns[c].second, UtfStorage::kPerRow);
    for (const CuePlanWave& v : plan.waves) {
      const int32_t first = v.memory_id >= 0 ? v.memory_id : v.stream_id;
      std::vector<UtfCell> row = {UtfCell::Int(first),         UtfCell::Int(v.encode),
                                  UtfCell::Int(v.streaming),   UtfCell::Int(1),
                                  UtfCell::Int(v.loop),        UtfCell::Int(48000),
                                  UtfCell::Int(2400),          UtfCell::Int(0xFFFF),
                                  UtfCell::Int(v.stream_bank), UtfCell::Int(v.stream_id)};
      row.resize(static_cast<size_t>(plan.wave_columns));
      w.AddRow(std::move(row));
    }
    sheet.tables[MW_AURAEX_CUE_TABLE_WAVEFORM] = w.Build();
  }
  if (!plan.links.empty()) {
    UtfWriter w("Link");
    w.AddColumn("Id", MW_UTF_TYPE_SINT32, UtfStorage::kPerRow);
    w.AddColumn("Name", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    w.AddColumn("Sheet", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    for (const CuePlanLink& l : plan.links)
      w.AddRow({UtfCell::Int(l.id), UtfCell::Int(l.name), UtfCell::Int(l.sheet)});
    sheet.tables[MW_AURAEX_CUE_TABLE_LINK] = w.Build();
  }
  {
    UtfWriter w("String");
    w.AddColumn("String", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
    for (const std::string& s : plan.strings) w.AddRow({UtfCell::Str(s)});
    sheet.tables[MW_AURAEX_CUE_TABLE_STRING] = w.Build();
  }
  if (!plan.stream_banks.empty()) {
    UtfWriter w("StreamBank");
    w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
    for (const std::string& s : plan.stream_banks) w.AddRow({UtfCell::Str(s)});
    sheet.tables[MW_AURAEX_CUE_TABLE_STREAM_BANK] = w.Build();
  }
  if (!plan.sequences.empty()) {
    UtfWriter w("Sequence");
    w.AddColumn("Volume", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    w.AddColumn("Value1", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    w.AddColumn("Tracks", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
    for (size_t i = 0; i < plan.sequences.size(); ++i)
      w.AddRow({UtfCell::Int(0),
                UtfCell::Int(i < plan.sequence_types.size() ? plan.sequence_types[i] : 0),
                UtfCell::Data(scbwriter::BigEndian16(plan.sequences[i]))});
    sheet.tables[MW_AURAEX_CUE_TABLE_SEQUENCE] = w.Build();
  }
  if (!plan.block_sequences.empty()) {
    UtfWriter w("BlockSequence");
    const std::pair<const char*, uint8_t> columns[] = {
        {"Volume", MW_UTF_TYPE_UINT16}, {"Value1", MW_UTF_TYPE_UINT16},
        {"Tracks", MW_UTF_TYPE_DATA},   {"Index3", MW_UTF_TYPE_UINT16},
        {"Value4", MW_UTF_TYPE_UINT16}, {"Blocks", MW_UTF_TYPE_DATA}};
    for (const auto& [name, type] : columns) w.AddColumn(name, type, UtfStorage::kPerRow);
    for (const std::vector<uint16_t>& blocks : plan.block_sequences)
      w.AddRow({UtfCell::Int(0), UtfCell::Int(0), UtfCell::Data({}), UtfCell::Int(0xFFFF),
                UtfCell::Int(0), UtfCell::Data(scbwriter::BigEndian16(blocks))});
    sheet.tables[MW_AURAEX_CUE_TABLE_BLOCK_SEQUENCE] = w.Build();
  }
  if (!plan.blocks.empty()) {
    UtfWriter w("Block");
    w.AddColumn("Value0", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    w.AddColumn("Tracks", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
    for (const std::vector<uint16_t>& tracks : plan.blocks)
      w.AddRow({UtfCell::Int(0), UtfCell::Data(scbwriter::BigEndian16(tracks))});
    sheet.tables[MW_AURAEX_CUE_TABLE_BLOCK] = w.Build();
  }
  if (!plan.tracks.empty()) {
    UtfWriter w("Track");
    w.AddColumn("Commands", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    w.AddColumn("Action", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    for (size_t i = 0; i < plan.tracks.size(); ++i)
      w.AddRow({UtfCell::Int(plan.tracks[i]),
                UtfCell::Int(i < plan.track_actions.size() ? plan.track_actions[i] : 0xFFFF)});
    sheet.tables[MW_AURAEX_CUE_TABLE_TRACK] = w.Build();
  }
  if (!plan.actions.empty()) {
    UtfWriter w("ActionTrack");
    w.AddColumn("Kind", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
    w.AddColumn("Id", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
    w.AddColumn("Name", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    w.AddColumn("Sheet", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
    for (const CuePlanAction& a : plan.actions)
      w.AddRow(
          {UtfCell::Int(a.kind), UtfCell::Int(a.id), UtfCell::Int(a.name), UtfCell::Int(a.sheet)});
    sheet.tables[MW_AURAEX_CUE_TABLE_ACTION_TRACK] = w.Build();
  }
  if (!plan.commands.empty()) {
    UtfWriter w("Command");
    w.AddColumn("Data", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
    for (const std::vector<uint8_t>& c : plan.commands) w.AddRow({UtfCell::Data(c)});
    sheet.tables[MW_AURAEX_CUE_TABLE_COMMAND0] = w.Build();
  }
  return scbwriter::Write(sheet);
}

// ---- What a walk hands the player ------------------------------------------------------

struct CueRecorder {
  struct Slot {
    MwAuraExPlaybackInfo* info;
    MwAuraExCueWaveform wave;
  };
  std::vector<Slot> slots;
  std::vector<std::pair<MwAuraExPlaybackInfo*, int32_t>> sounds;  // info, slots in it
  int32_t pending = 0;

  static int32_t Add(void* user, MwAuraExPlaybackInfo* info, const MwAuraExCueWaveform* w) {
    auto* r = static_cast<CueRecorder*>(user);
    r->slots.push_back({info, *w});
    ++r->pending;
    return static_cast<int32_t>(r->slots.size()) - 1;
  }
  static int32_t Create(void* user, MwAuraExPlaybackInfo* info) {
    auto* r = static_cast<CueRecorder*>(user);
    r->sounds.emplace_back(info, r->pending);
    r->pending = 0;
    return static_cast<int32_t>(r->sounds.size());
  }
  // Waveform rows in the order they were handed over.
  std::vector<int32_t> Rows() const {
    std::vector<int32_t> rows;
    for (const Slot& s : slots) rows.push_back(s.wave.index);
    return rows;
  }
};

constexpr int32_t kCueFloatPoolId = 0x20000000;
constexpr int32_t kCueFloatVoices = 3;  // the testbed's core holds six voices in all

class CueTest : public mwtest::SoundTestbed {
 protected:
  void SetUp() override {
    mwAuraEx_InstallStandardModules();
    max_virtual_voices_ = 16;  // a cue eight levels deep has eight playbacks
    SoundTestbed::SetUp();
    // Voices for RawPCM Float waveforms (encode type 22).
    MwAuraSoundVoicePoolConfig pc{kCueFloatVoices};
    float_work_.assign(static_cast<size_t>(mwAuraSoundVoicePool_CalculateWorkSize(&pc)), 0);
    float_pool_ = mwAuraSoundVoicePool_Create(&pc, float_work_.data(),
                                              static_cast<int32_t>(float_work_.size()));
    ASSERT_NE(float_pool_, nullptr);
    const MwAuraRawPcmPlayerConfig vc{1, 1, kRate, MW_AURA_VOICE_OUTPUT_DEFAULT, 0};
    mwtest::ErrorCapture errors;
    for (int32_t i = 0; i < kCueFloatVoices; ++i) {
      MwAuraPlayer* voice = mwAuraPlayer_CreateRawPcmPlayer(&vc, nullptr, 0);
      ASSERT_NE(voice, nullptr) << errors.Dump();
      ASSERT_NE(mwAuraSoundVoicePool_AddVoice(float_pool_, voice), 0);
    }
    mwAuraSoundVoicePool_SetIdentity(
        float_pool_, kCueFloatPoolId, MW_AURA_FORMAT_BIT_RAW_PCM_FLOAT,
        mwAuraSoundSpec_Pack(kRate, MW_AURA_VOICE_OUTPUT_DEFAULT, 2, 0));
    mwAuraSoundVoicePool_Register(float_pool_);
  }
  void TearDown() override {
    mwAuraExPlayer_SetCancelCallback(nullptr, nullptr);
    for (MwAuraExPlayerHn p : players_) mwAuraExPlayer_Destroy(p);
    DropPlaybacks();
    mwAuraExScb_ReleaseAll();
    if (float_pool_ != nullptr) {
      mwAuraEx_Lock();
      mwAuraSoundVoicePool_StopAll(float_pool_);
      mwAuraSoundVoicePool_Unregister(float_pool_);
      mwAuraEx_Unlock();
      mwAuraSoundVoicePool_FreeVoices(float_pool_);
    }
    SoundTestbed::TearDown();
    mwAuraEx_RemoveStandardModules();
  }

  // A memory wave bank of float waveforms (ids 10.., ms long each).
  static MwAuraSwbHn FloatBank(int32_t count, int32_t ms) {
    std::vector<SwbWriter::Content> contents;
    for (int32_t i = 0; i < count; ++i) {
      std::vector<float> pcm(static_cast<size_t>(kRate / 1000 * ms), 0.25f);
      std::vector<uint8_t> bytes(pcm.size() * 4);
      std::memcpy(bytes.data(), pcm.data(), bytes.size());
      contents.push_back({10 + i, bytes});
    }
    const std::vector<uint8_t> image = SwbWriter::Build(contents);
    // The bank owns its image (allocated as the engine allocates).
    void* copy = std::malloc(image.size());
    std::memcpy(copy, image.data(), image.size());
    return mwAuraSwb_CreateMemoryBank(copy, static_cast<int64_t>(image.size()), 1);
  }
  static void ReleaseTables(void* tables) {
    mwAuraExCueTables_Destroy(static_cast<MwAuraExCueTables*>(tables));
  }
  // Registers the sheet as a cue-sheet loader would: its tables opened into
  // their own writable copy, its memory bank (by default four short
  // waveforms, ids 10..13) released with it.
  MwAuraExScbHn Register(const CuePlanSheet& plan, MwAuraSwbHn memory_bank = nullptr) {
    if (memory_bank == nullptr) memory_bank = FloatBank(4, 10);
    const std::vector<uint8_t> image = CuePlanBuild(plan);
    MwAuraExCueTables* tables =
        mwAuraExCueTables_Create(image.data(), static_cast<int64_t>(image.size()), nullptr, 0);
    EXPECT_NE(tables, nullptr);
    MwAuraExScbDescription d{};
    d.name = plan.name.c_str();
    d.memory_bank = memory_bank;
    d.tables = tables;
    d.cue_index_by_id = mwAuraExCueTables_FindCueById;
    d.cue_index_by_name = mwAuraExCueTables_FindCueByName;
    d.release_tables = ReleaseTables;
    MwAuraExScbHn sheet = mwAuraExScb_Register(&d);
    EXPECT_NE(sheet, nullptr);
    return sheet;
  }

  static void PassMs(int32_t ms) { shift_us.fetch_add(int64_t{ms} * 1000); }

  MwAuraExPlaybackInfo* Playback() {
    mwAuraEx_Lock();
    MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_Create(walk_player_);
    mwAuraEx_Unlock();
    EXPECT_NE(info, nullptr);
    infos_.push_back(info);
    return info;
  }
  // Lets go of the walks' playbacks (the pool holds six).
  void DropPlaybacks() {
    mwAuraEx_Lock();
    for (MwAuraExPlaybackInfo* info : infos_) mwAuraExPlaybackInfo_Destroy(info);
    mwAuraEx_Unlock();
    infos_.clear();
  }
  // One walk of a cue by key; the recorder sees what it hands over.
  int32_t Walk(MwAuraExScbHn sheet, int32_t kind, int32_t key, const char* name,
               CueRecorder* recorder, float control = 0.0f) {
    MwAuraExCueStartRequest r{};
    r.add_waveform = CueRecorder::Add;
    r.create_sound = CueRecorder::Create;
    r.user = recorder;
    r.playback = Playback();
    r.sheet = sheet;
    r.key_kind = kind;
    r.key = key;
    r.name = name;
    r.control_value = control;
    r.start_time_limit_ms = walk_start_limit_ms_;
    mwAuraEx_Lock();
    const int32_t sounds = mwAuraExCue_Start(&r);
    mwAuraEx_Unlock();
    return sounds;
  }
  // Walks cue index 0 on a playback the test prepared.
  int32_t WalkOn(MwAuraExPlaybackInfo* info, MwAuraExScbHn sheet, CueRecorder* recorder) {
    MwAuraExCueStartRequest r{};
    r.add_waveform = CueRecorder::Add;
    r.create_sound = CueRecorder::Create;
    r.user = recorder;
    r.playback = info;
    r.sheet = sheet;
    r.key_kind = MW_AURAEX_CUE_KEY_INDEX;
    mwAuraEx_Lock();
    const int32_t sounds = mwAuraExCue_Start(&r);
    mwAuraEx_Unlock();
    return sounds;
  }
  // The waveform row each of n starts of cue index 0 chooses.
  std::vector<int32_t> Choices(MwAuraExScbHn sheet, int32_t n) {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < n; ++i) {
      CueRecorder r;
      Walk(sheet, MW_AURAEX_CUE_KEY_INDEX, 0, nullptr, &r);
      rows.push_back(r.slots.size() == 1 ? r.slots[0].wave.index : -1);
      DropPlaybacks();
    }
    return rows;
  }

  // The player the walks' playbacks belong to, and their start time limit.
  MwAuraExPlayerHn walk_player_ = nullptr;
  int64_t walk_start_limit_ms_ = 0;
  std::vector<uint8_t> float_work_;
  MwAuraSoundVoicePoolHn float_pool_ = nullptr;
  std::vector<MwAuraExPlayerHn> players_;
  std::vector<MwAuraExPlaybackInfo*> infos_;
};

// A synth over three waveforms (rows 0..2) with the rule, as cue 0.
CuePlanSheet CueSynthSheet(uint8_t rule, std::vector<uint16_t> values = {},
                           uint16_t current = 0xFFFF, int32_t items = 3) {
  CuePlanSheet s;
  s.cues = {{100, "synth", MW_AURAEX_CUE_REF_SYNTH, 0}};
  CuePlanSynth synth;
  synth.rule = rule;
  for (int32_t i = 0; i < items; ++i)
    synth.items.emplace_back(MW_AURAEX_CUE_REF_WAVEFORM, static_cast<uint16_t>(i));
  synth.values = std::move(values);
  synth.current = current;
  s.synths = {synth};
  for (int32_t i = 0; i < items; ++i) s.waves.push_back({10 + i});
  return s;
}

// ---- Lookups -------------------------------------------------------------------------------

TEST_F(CueTest, CuesAreFoundByIdNameAndIndexAndMissingOnesAreReportedByKeyKind) {
  CuePlanSheet plan;
  plan.cues = {{-5, "minus", 1, 0}, {3, "bravo", 1, 0}, {40, "alpha", 1, 0}, {41, "", 1, 0}};
  plan.waves = {{10}};
  MwAuraExScbHn sheet = Register(plan);
  EXPECT_EQ(mwAuraExCue_GetNumCues(sheet), 4);
  EXPECT_EQ(mwAuraExCue_GetIndexById(sheet, -5), 0);  // ids compare signed
  EXPECT_EQ(mwAuraExCue_GetIndexById(sheet, 40), 2);
  EXPECT_EQ(mwAuraExCue_GetIndexById(sheet, 4), -1);
  EXPECT_EQ(mwAuraExCue_GetIndexByName(sheet, "alpha"), 2);
  EXPECT_EQ(mwAuraExCue_GetIndexByName(sheet, "bravo"), 1);
  EXPECT_EQ(mwAuraExCue_GetIndexByName(sheet, "charlie"), -1);
  EXPECT_EQ(mwAuraExCue_GetIndexByIndex(sheet, 3), 3);
  EXPECT_EQ(mwAuraExCue_GetIndexByIndex(sheet, 4), -1);
  EXPECT_EQ(mwAuraExCue_GetIndexByIndex(sheet, -1), -1);
  EXPECT_STREQ(mwAuraExCue_GetNameByIndex(sheet, 1), "bravo");
  EXPECT_STREQ(mwAuraExCue_GetNameById(sheet, 40), "alpha");
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExCue_GetNameByIndex(sheet, 3), nullptr);
    EXPECT_TRUE(errors.Has("E2009121503:Can not find specified cue. (Index:3)")) << errors.Dump();
  }
  const struct {
    int32_t kind;
    int32_t key;
    const char* name;
    const char* message;  // null: found (or silently refused)
    int32_t expected;
  } cases[] = {
      {MW_AURAEX_CUE_KEY_ID, 3, nullptr, nullptr, 1},
      {MW_AURAEX_CUE_KEY_ID, 7, nullptr, "E2009121700:Not exist cue 'ID:7'", -1},
      {MW_AURAEX_CUE_KEY_NAME, 0, "alpha", nullptr, 2},
      {MW_AURAEX_CUE_KEY_NAME, 0, "zulu", "E2009121701:Not exist cue 'zulu'", -1},
      {MW_AURAEX_CUE_KEY_INDEX, 3, nullptr, nullptr, 3},
      {MW_AURAEX_CUE_KEY_INDEX, 9, nullptr, "E2009121702:Not exist cue 'Index:9'", -1},
      {9, 0, nullptr, nullptr, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind * 100 + c.key);
    mwtest::ErrorCapture errors;
    MwAuraExCueStartRequest r{};
    r.sheet = sheet;
    r.key_kind = c.kind;
    r.key = c.key;
    r.name = c.name;
    EXPECT_EQ(mwAuraExCue_Resolve(&r), c.expected);
    if (c.message != nullptr) {
      EXPECT_TRUE(errors.Has(c.message)) << errors.Dump();
    } else {
      EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    }
  }
}

TEST_F(CueTest, ASheetWithoutCueNamesSaysSoInsteadOfNotExist) {
  CuePlanSheet plan;
  plan.name = "nameless";
  plan.cues = {{1, "", 1, 0}};
  plan.waves = {{10}};
  MwAuraExScbHn sheet = Register(plan);
  mwtest::ErrorCapture errors;
  MwAuraExCueStartRequest r{};
  r.sheet = sheet;
  r.key_kind = MW_AURAEX_CUE_KEY_NAME;
  r.name = "one";
  EXPECT_EQ(mwAuraExCue_Resolve(&r), -1);
  EXPECT_TRUE(errors.Has("E2015121605:The cuesheet(nameless) has no cue name information."))
      << errors.Dump();
  EXPECT_FALSE(errors.Has("Not exist cue"));
  EXPECT_EQ(mwAuraExCue_GetNameByIndex(sheet, 0), nullptr);
  EXPECT_TRUE(errors.Has("E2015121603:The cuesheet(nameless) has no cue name information."));
  EXPECT_EQ(mwAuraExCue_GetNameById(sheet, 1), nullptr);
  EXPECT_TRUE(errors.Has("E2015121604:The cuesheet(nameless) has no cue name information."));
}

// ---- Choice rules --------------------------------------------------------------------------

TEST_F(CueTest, SequentialAndComboSynthsAdvanceBeforeChoosingAndKeepTheirIndexInTheSheet) {
  EXPECT_EQ(Choices(Register(CueSynthSheet(1, {}, 0)), 5), (std::vector<int32_t>{1, 2, 0, 1, 2}));
  mwAuraExScb_ReleaseAll();
  EXPECT_EQ(Choices(Register(CueSynthSheet(1, {}, 0xFFFF)), 4), (std::vector<int32_t>{0, 1, 2, 0}));
  mwAuraExScb_ReleaseAll();
  // Combo: past the end back to the loop-start item (1); more than the
  // combo time after the previous start back to 0.
  CuePlanSheet combo = CueSynthSheet(6);
  combo.synths[0].loop_start = 1;
  combo.synths[0].combo_ms = 100;
  MwAuraExScbHn sheet = Register(combo);
  EXPECT_EQ(Choices(sheet, 5), (std::vector<int32_t>{0, 1, 2, 1, 2}));
  PassMs(150);
  EXPECT_EQ(Choices(sheet, 2), (std::vector<int32_t>{0, 1}));
}

TEST_F(CueTest, AShuffleSynthPlaysEveryItemOncePerRoundAndNeverTheSameTwiceInARow) {
  MwAuraExScbHn sheet = Register(CueSynthSheet(2, {}, 0xFFFF, 4));
  const std::vector<int32_t> rows = Choices(sheet, 80);
  for (size_t round = 0; round < rows.size(); round += 4) {
    std::set<int32_t> seen(rows.begin() + static_cast<ptrdiff_t>(round),
                           rows.begin() + static_cast<ptrdiff_t>(round + 4));
    EXPECT_EQ(seen, (std::set<int32_t>{0, 1, 2, 3})) << "round " << round / 4;
  }
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i], rows[i - 1]) << i;
}

TEST_F(CueTest, RandomSynthsDrawByWeightAndTheNoRepeatRuleAlternatesTwoItems) {
  // Weights 0, 3, 1: item 0 never plays, item 1 about three times as often as 2.
  std::vector<int32_t> rows = Choices(Register(CueSynthSheet(3, {0, 3, 1})), 400);
  const auto count = [&](int32_t row) { return std::count(rows.begin(), rows.end(), row); };
  EXPECT_EQ(count(0), 0);
  EXPECT_GT(count(1), 240);
  EXPECT_GT(count(2), 50);
  mwAuraExScb_ReleaseAll();
  // Without weights every item is reached, the last one too.
  rows = Choices(Register(CueSynthSheet(3)), 300);
  for (int32_t row : {0, 1, 2}) EXPECT_GT(count(row), 50) << row;
  mwAuraExScb_ReleaseAll();
  rows = Choices(Register(CueSynthSheet(4, {}, 0xFFFF, 2)), 20);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_NE(rows[i], rows[i - 1]) << i;
  EXPECT_NE(rows[0], -1);
}

TEST_F(CueTest, ATimeBasedSynthPlaysTheFirstItemWhoseSummedTimeReachesTheControlValue) {
  MwAuraExScbHn sheet = Register(CueSynthSheet(5, {100, 200, 300}));
  const std::pair<float, int32_t> cases[] = {
      {0.05f, 0}, {0.1f, 0}, {0.25f, 1}, {0.6f, 2}, {0.7f, -1}};
  for (const auto& [control, row] : cases) {
    SCOPED_TRACE(control);
    CueRecorder r;
    Walk(sheet, MW_AURAEX_CUE_KEY_INDEX, 0, nullptr, &r, control);
    EXPECT_EQ(r.Rows(), row < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{row});
    DropPlaybacks();
  }
}

TEST_F(CueTest, AnEmptySynthWarnsWithTheCueName) {
  CuePlanSheet plan = CueSynthSheet(0, {}, 0xFFFF, 0);
  MwAuraExScbHn sheet = Register(plan);
  mwtest::ErrorCapture errors;
  CueRecorder r;
  EXPECT_EQ(Walk(sheet, MW_AURAEX_CUE_KEY_ID, 100, nullptr, &r), 0);
  EXPECT_TRUE(errors.Has("W2012082702:The synth has no track.(CueName:synth)")) << errors.Dump();
}

// ---- Levels, links and waveforms -------------------------------------------------------------

TEST_F(CueTest, AllItemsPlayAsOneSoundAndLinksContinueInChildPlaybacks) {
  // Cue 0: synth 0 = {waveform 0, synth 1 = {waveform 1}, link 0 -> cue "leaf"
  // (waveform 2), link synth 1 as a child}.
  CuePlanSheet plan;
  plan.cues = {{1, "root", MW_AURAEX_CUE_REF_SYNTH, 0}, {2, "leaf", MW_AURAEX_CUE_REF_WAVEFORM, 2}};
  plan.synths = {{0,
                  {{MW_AURAEX_CUE_REF_WAVEFORM, 0},
                   {MW_AURAEX_CUE_REF_SYNTH, 1},
                   {MW_AURAEX_CUE_REF_LINK, 0},
                   {MW_AURAEX_CUE_REF_LINK_SYNTH, 1}}},
                 {0, {{MW_AURAEX_CUE_REF_WAVEFORM, 1}}}};
  plan.waves = {{10}, {11}, {12}};
  plan.strings = {"", "leaf"};
  plan.links = {{-1, 1, 0}};
  MwAuraSwbHn bank = FloatBank(3, 50);
  MwAuraExScbHn sheet = Register(plan, bank);
  CueRecorder r;
  mwtest::ErrorCapture errors;
  EXPECT_EQ(Walk(sheet, MW_AURAEX_CUE_KEY_NAME, 0, "root", &r), 3) << errors.Dump();
  EXPECT_EQ(r.Rows(), (std::vector<int32_t>{0, 1, 2, 1}));
  MwAuraExPlaybackInfo* root = infos_.back();
  ASSERT_EQ(r.sounds.size(), 3u);
  // The root's two waveforms become its sound before the first link.
  EXPECT_EQ(r.sounds[0], std::make_pair(root, 2));
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumChildren(root), 2);
  MwAuraExPlaybackInfo* first = mwAuraExPlaybackInfo_GetFirstChild(root);
  MwAuraExPlaybackInfo* second = mwAuraExPlaybackInfo_GetNextSibling(first);
  EXPECT_EQ(r.sounds[1], std::make_pair(first, 1));
  EXPECT_EQ(r.sounds[2], std::make_pair(second, 1));
  // Slots name the sheet's memory bank and the waveform's id.
  EXPECT_EQ(r.slots[2].wave.memory_bank, bank);
  EXPECT_EQ(r.slots[2].wave.memory_id, 12);
  EXPECT_EQ(r.slots[2].wave.source_kind, MW_AURA_SOUND_SOURCE_SWB);
  EXPECT_EQ(r.slots[2].wave.format_bit, MW_AURA_FORMAT_BIT_RAW_PCM_FLOAT);
  EXPECT_EQ(r.slots[2].wave.raw_pcm_loop, 1);
  // Each level knows its cue.
  const char* sheet_name = nullptr;
  int32_t cue = -1;
  ASSERT_EQ(mwAuraExCue_CueOf(first, &sheet_name, &cue), 1);
  EXPECT_STREQ(sheet_name, "sheet");
  EXPECT_EQ(cue, 1);
  ASSERT_EQ(mwAuraExCue_CueOf(root, &sheet_name, &cue), 1);
  EXPECT_EQ(cue, 0);
}

TEST_F(CueTest, LinksFindTheirCuesHereOrInAnotherSheetAndReportWhatIsMissing) {
  CuePlanSheet other;
  other.name = "other";
  other.cues = {{7, "far", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  other.waves = {{20}};
  Register(other);
  CuePlanSheet plan;
  plan.cues = {{1, "near", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  plan.strings = {"", "near", "far", "other", "gone", "nowhere"};
  // Link rows: by id here, by name here, missing id, missing name, by name
  // in "other", by id in "other", missing id in "other", an unloaded sheet.
  plan.links = {{1, 0, 0},  {-1, 1, 0}, {9, 0, 0}, {-1, 5, 0},
                {-1, 2, 3}, {7, 0, 3},  {8, 0, 3}, {-1, 2, 4}};
  // Cue i + 1 links through link row i.
  for (uint16_t i = 0; i < plan.links.size(); ++i)
    plan.cues.push_back({10 + i, "", MW_AURAEX_CUE_REF_LINK, i});
  MwAuraExScbHn sheet = Register(plan);
  const struct {
    int32_t cue_id;
    const char* sheet;  // of the child's cue, null: no child
    const char* message;
  } cases[] = {
      {10, "sheet", nullptr},
      {11, "sheet", nullptr},
      {12, nullptr, "W2012082703:Could not find specified link-cue(ID:9)."},
      {13, nullptr, "W2012082704:Could not find specified link-cue(Name:nowhere)."},
      {14, "other", nullptr},
      {15, "other", nullptr},
      {16, nullptr, "E2017041912:Not exist cue 'ID:8'"},
      {17, nullptr, "W2017041910:The SCB(gone) is not loaded."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cue_id);
    mwtest::ErrorCapture errors;
    CueRecorder r;
    Walk(sheet, MW_AURAEX_CUE_KEY_ID, c.cue_id, nullptr, &r);
    MwAuraExPlaybackInfo* child = mwAuraExPlaybackInfo_GetFirstChild(infos_.back());
    if (c.sheet == nullptr) {
      EXPECT_EQ(child, nullptr);
      EXPECT_TRUE(errors.Has(c.message)) << errors.Dump();
      DropPlaybacks();
      continue;
    }
    ASSERT_NE(child, nullptr);
    const char* name = nullptr;
    ASSERT_EQ(mwAuraExCue_CueOf(child, &name, nullptr), 1);
    EXPECT_STREQ(name, c.sheet);
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_EQ(r.slots[0].info, child);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    DropPlaybacks();
  }
}

TEST_F(CueTest, ACueNestedNineLevelsDeepStopsAtTheNinth) {
  CuePlanSheet plan;
  for (uint16_t i = 0; i < 9; ++i) {
    plan.cues.push_back({i, "", MW_AURAEX_CUE_REF_LINK, i});
    plan.links.push_back({i + 1, 0, 0});
  }
  plan.cues.push_back({9, "", MW_AURAEX_CUE_REF_WAVEFORM, 0});
  plan.waves = {{10}};
  MwAuraExScbHn sheet = Register(plan);
  mwtest::ErrorCapture errors;
  CueRecorder r;
  EXPECT_EQ(Walk(sheet, MW_AURAEX_CUE_KEY_ID, 0, nullptr, &r), 0);
  EXPECT_TRUE(errors.Has("W2011052403:Data hierarchy overflow.")) << errors.Dump();
  int32_t levels = 1;
  for (MwAuraExPlaybackInfo* i = infos_.back(); mwAuraExPlaybackInfo_GetFirstChild(i) != nullptr;
       i = mwAuraExPlaybackInfo_GetFirstChild(i))
    ++levels;
  EXPECT_EQ(levels, MW_AURAEX_CUE_MAX_DEPTH);
  DropPlaybacks();
  // Eight levels (seven links) are still fine.
  CueRecorder shallow;
  EXPECT_EQ(Walk(sheet, MW_AURAEX_CUE_KEY_ID, 2, nullptr, &shallow), 1);
}

TEST_F(CueTest, HostileSheetsEndTheirWalks) {
  // Cue 0: a synth that holds itself; cue 1: a link to itself; cue 2: a
  // synth whose items name rows and types the sheet does not have; cue 3
  // refers to a synth row beyond the table.
  CuePlanSheet plan;
  plan.cues = {{0, "", MW_AURAEX_CUE_REF_SYNTH, 0},
               {1, "", MW_AURAEX_CUE_REF_LINK, 0},
               {2, "", MW_AURAEX_CUE_REF_SYNTH, 1},
               {3, "", MW_AURAEX_CUE_REF_SYNTH, 40}};
  plan.synths = {{0, {{MW_AURAEX_CUE_REF_SYNTH, 0}, {MW_AURAEX_CUE_REF_WAVEFORM, 0}}},
                 {1,
                  {{MW_AURAEX_CUE_REF_WAVEFORM, 7},
                   {MW_AURAEX_CUE_REF_LINK, 9},
                   {0xFFFF, 0xFFFF},
                   {MW_AURAEX_CUE_REF_SOUND_GENERATOR, 3}},
                  {},
                  0,
                  0,
                  2}};
  plan.waves = {{10}};
  plan.links = {{1, 0, 0}};
  MwAuraExScbHn sheet = Register(plan);
  const struct {
    int32_t id;
    const char* message;  // null: nothing said
    size_t slots;
  } cases[] = {{0, "W2013112803:Data hierarchy overflow.", 16},
               {1, "W2011052403:Data hierarchy overflow.", 0},
               {2, nullptr, 0},
               {3, nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    mwtest::ErrorCapture errors;
    CueRecorder r;
    Walk(sheet, MW_AURAEX_CUE_KEY_ID, c.id, nullptr, &r);
    EXPECT_EQ(r.slots.size(), c.slots);
    if (c.message != nullptr) {
      EXPECT_TRUE(errors.Has(c.message)) << errors.Dump();
    } else {
      EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    }
    DropPlaybacks();
  }
}

TEST_F(CueTest, WaveformLocationsFormatsAndMissingStreamBanks) {
  // Encode type to format bit and renderer.
  const struct {
    uint8_t encode;
    int32_t bit;
    int32_t renderer;
  } formats[] = {{0, 1, -1},       {1, 0, -1},        {2, 4, -1},   {3, 16, -1},   {6, 8, -1},
                 {9, 0x10000, -1}, {18, 0x20000, -1}, {14, 1, 2},   {15, 1, 1},    {16, 4, 2},
                 {17, 4, 1},       {19, 512, -1},     {21, 32, -1}, {22, 2048, -1}};
  CuePlanSheet plan;
  for (uint16_t i = 0; i < std::size(formats); ++i) {
    plan.cues.push_back({i, "", MW_AURAEX_CUE_REF_WAVEFORM, i});
    plan.waves.push_back({10, -1, formats[i].encode});
  }
  // Streamed from bank 1 ("music", not attached), and memory plus stream.
  plan.cues.push_back(
      {100, "", MW_AURAEX_CUE_REF_WAVEFORM, static_cast<uint16_t>(plan.waves.size())});
  plan.waves.push_back({-1, 30, 22, 1, 1});
  plan.stream_banks = {"voice", "music"};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 10));
  for (uint16_t i = 0; i < std::size(formats); ++i) {
    SCOPED_TRACE(formats[i].encode);
    CueRecorder r;
    Walk(sheet, MW_AURAEX_CUE_KEY_INDEX, i, nullptr, &r);
    ASSERT_EQ(r.slots.size(), 1u);
    EXPECT_EQ(r.slots[0].wave.format_bit, formats[i].bit);
    EXPECT_EQ(r.slots[0].wave.renderer, formats[i].renderer);
    DropPlaybacks();
  }
  for (uint32_t version : {0x01260000u, 0x01250000u}) {
    mwtest::ErrorCapture errors;
    plan.version = version;
    plan.name = version == 0x01260000u ? "new" : "old";
    MwAuraExScbHn s = Register(plan);
    CueRecorder r;
    EXPECT_EQ(Walk(s, MW_AURAEX_CUE_KEY_ID, 100, nullptr, &r), 0);
    EXPECT_TRUE(r.slots.empty());
    EXPECT_TRUE(errors.Has(version == 0x01260000u
                               ? "W2010053100:An SWB file [music.swb] is not attached"
                               : "W2010053100:An SWB file [old.swb] is not attached"))
        << errors.Dump();
  }
  // Nine columns cannot hold both locations: nothing plays, nothing is said.
  CuePlanSheet nine;
  nine.name = "nine";
  nine.cues = {{1, "", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  nine.waves = {{10, 20, 22, 2}};
  nine.wave_columns = 9;
  MwAuraExScbHn s = Register(nine, FloatBank(1, 10));
  mwtest::ErrorCapture errors;
  CueRecorder r;
  EXPECT_EQ(Walk(s, MW_AURAEX_CUE_KEY_ID, 1, nullptr, &r), 0);
  EXPECT_TRUE(r.slots.empty());
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
}

// ---- Through the player ------------------------------------------------------------------

TEST_F(CueTest, APlayerStartsACueOfARegisteredSheetAndItPlaysToItsEnd) {
  CuePlanSheet plan;
  plan.cues = {{1, "pair", MW_AURAEX_CUE_REF_SYNTH, 0}, {2, "linked", MW_AURAEX_CUE_REF_LINK, 0}};
  plan.synths = {{0, {{MW_AURAEX_CUE_REF_WAVEFORM, 0}, {MW_AURAEX_CUE_REF_WAVEFORM, 1}}}};
  plan.waves = {{10}, {11}};
  plan.links = {{1, 0, 0}};
  MwAuraExScbHn sheet = Register(plan, FloatBank(2, 100));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);

  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCueName(p, sheet, "pair");
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0) << errors.Dump();
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(mwAuraExPlaybackInfo_GetNumSounds(info), 1);
  // Both waveforms are elements of the playback's one sound.
  EXPECT_EQ(mwAuraSoundPlayer_GetNumElements(mwAuraExPlaybackInfo_GetFirstSound(info)->sound_id),
            2);
  mwAuraEx_Unlock();
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 2; }));
  ASSERT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
  ASSERT_TRUE(
      StepUntil([&] { return mwAuraExPlayer_GetStatus(p) == MW_AURAEX_PLAYER_STATUS_PLAYEND; }));
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(float_pool_), 0);

  // A link plays in a child playback; the id of the start follows it.
  mwAuraExPlayer_SetCueId(p, sheet, 2);
  const MwAuraExPlaybackId linked = mwAuraExPlayer_Start(p);
  ASSERT_GE(linked, 0) << errors.Dump();
  ASSERT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(linked) == MW_AURAEX_PLAYBACK_STATUS_PLAYING; }));
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraExPlaybackInfo_GetNumChildren(mwAuraExPlaybackInfo_FromId(linked)), 1);
  mwAuraEx_Unlock();
  mwAuraExPlayer_Stop(p, 0);
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();

  // A cue that does not exist: reported, no playback.
  mwAuraExPlayer_SetCueIndex(p, sheet, 5);
  EXPECT_EQ(mwAuraExPlayer_Start(p), MW_AURAEX_PLAYBACK_ID_NONE);
  EXPECT_TRUE(errors.Has("E2009121702:Not exist cue 'Index:5'")) << errors.Dump();
  EXPECT_EQ(mwAuraExPlayer_GetNumPlaybacks(p), 0);

  // A released sheet takes the player's source with it.
  mwAuraExPlayer_SetCueName(p, sheet, "pair");
  ASSERT_EQ(mwAuraExScb_Release(sheet), MW_RESULT_OK);
  EXPECT_EQ(mwAuraExPlayer_Start(p), MW_AURAEX_PLAYBACK_ID_NONE);
  EXPECT_TRUE(errors.Has("W2010021604:Need to set data before starting playback."));
}

// What the sequencer's callback reported.
struct CueSequenceLog {
  std::vector<int32_t> values;
  std::vector<MwAuraExPlayer*> players;
  static void Record(void* user, const MwAuraExSequenceCallbackInfo* info) {
    auto* log = static_cast<CueSequenceLog*>(user);
    log->values.push_back(info->value);
    log->players.push_back(info->player);
  }
};

TEST_F(CueTest, ASequenceCuePlaysItsTrackNotesThroughThePlayer) {
  // Cue 0: sequence 0 with one track whose stream plays cue 1 (a
  // waveform), reports 7, waits, plays it again and reports 8; cue 2: a
  // sequence whose note names a cue the sheet does not have.
  seqasm::Stream notes;
  notes.Note(1).Callback(7).Wait(60).Note(1).Callback(8).EndTrack();
  seqasm::Stream missing;
  missing.Note(9).EndTrack();
  CuePlanSheet plan;
  plan.cues = {{1, "seq", MW_AURAEX_CUE_REF_SEQUENCE, 0},
               {2, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0},
               {3, "broken", MW_AURAEX_CUE_REF_SEQUENCE, 1}};
  plan.waves = {{10}};
  plan.sequences = {{0}, {1}};
  plan.tracks = {0, 1};
  plan.commands = {notes.bytes(), missing.bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 40));
  CueSequenceLog log;
  mwAuraExSequencer_SetSequenceCallback(CueSequenceLog::Record, &log);
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);

  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCueName(p, sheet, "seq");
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0) << errors.Dump();
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 1; }));
  ASSERT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
  mwAuraExSequencer_SetSequenceCallback(nullptr, nullptr);
  EXPECT_EQ(log.values, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(log.players, (std::vector<MwAuraExPlayer*>{p, p}));
  EXPECT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 0; }));
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();

  mwAuraExPlayer_SetCueName(p, sheet, "broken");
  ASSERT_GE(mwAuraExPlayer_Start(p), 0);
  ASSERT_TRUE(StepUntil([&] { return errors.Has("W2012082705"); }));
  EXPECT_TRUE(errors.Has("W2012082705:Could not find specified link-cue(Index:9)."));
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(float_pool_), 0);
}

TEST_F(CueTest, ReleasingASheetStopsThePlaybacksThatPlayFromIt) {
  // A sequence that plays for a long time from the sheet's streams.
  seqasm::Stream notes;
  notes.Note(1).Wait(5000).Note(1).EndTrack();
  CuePlanSheet plan;
  plan.cues = {{1, "seq", MW_AURAEX_CUE_REF_SEQUENCE, 0},
               {2, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  plan.sequences = {{0}};
  plan.tracks = {0};
  plan.commands = {notes.bytes()};
  MwAuraExScbHn sheet = Register(plan);
  CuePlanSheet other_plan;
  other_plan.name = "other";
  other_plan.cues = {{1, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  other_plan.waves = {{10}};
  MwAuraExScbHn other = Register(other_plan, FloatBank(1, 3000));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  mwAuraExPlayer_SetCueName(p, sheet, "seq");
  const MwAuraExPlaybackId seq = mwAuraExPlayer_Start(p);
  mwAuraExPlayer_SetCueName(p, other, "tone");
  const MwAuraExPlaybackId tone = mwAuraExPlayer_Start(p);
  ASSERT_GE(seq, 0);
  ASSERT_GE(tone, 0);
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 2; }));
  ASSERT_EQ(mwAuraExScb_Release(sheet), MW_RESULT_OK);
  EXPECT_EQ(mwAuraExPlayback_GetStatus(seq), MW_AURAEX_PLAYBACK_STATUS_REMOVED);
  for (int i = 0; i < 5; ++i) Step();  // the sequencer has nothing left to read
  EXPECT_EQ(mwAuraExPlayback_GetStatus(tone), MW_AURAEX_PLAYBACK_STATUS_PLAYING);
  EXPECT_EQ(mwAuraExPlayer_GetNumPlaybacks(p), 1);
}

TEST_F(CueTest, ABlockSequenceStartsAtThePlayersRequestedBlock) {
  // Cue 0: a block sequence of two blocks; each block's one track reports
  // its block (10, 11) and plays cue 1.
  CuePlanSheet plan;
  plan.cues = {{1, "blocks", MW_AURAEX_CUE_REF_BLOCK_SEQUENCE, 0},
               {2, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  plan.block_sequences = {{0, 1}};
  plan.blocks = {{0}, {1}};
  plan.tracks = {0, 1};
  for (int32_t b = 0; b < 2; ++b) {
    seqasm::Stream stream;
    stream.Callback(10 + b).Note(1).Wait(30).EndTrack();
    plan.commands.push_back(stream.bytes());
  }
  MwAuraExScbHn sheet = Register(plan);
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  mwAuraExPlayer_SetCueId(p, sheet, 1);
  const struct {
    int32_t requested;
    int32_t first;
    const char* warning;
  } cases[] = {
      {0, 10, nullptr}, {1, 11, nullptr}, {5, 10, "W2012021401:Can not find specified block."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    CueSequenceLog log;
    mwAuraExSequencer_SetSequenceCallback(CueSequenceLog::Record, &log);
    mwtest::ErrorCapture errors;
    mwAuraExPlayer_SetRequestedBlock(p, c.requested);
    ASSERT_GE(mwAuraExPlayer_Start(p), 0) << errors.Dump();
    const bool reported = StepUntil([&] { return !log.values.empty(); });
    mwAuraExSequencer_SetSequenceCallback(nullptr, nullptr);
    ASSERT_TRUE(reported);
    EXPECT_EQ(log.values[0], c.first);
    EXPECT_EQ(errors.Has("W2012021401"), c.warning != nullptr) << errors.Dump();
    mwAuraExPlayer_Stop(p, 0);
  }
}

TEST_F(CueTest, ASequenceANoteStartedEndsWithTheTrackThatStartedIt) {
  // "outer" starts "inner" (a sequence holding a 3 s tone), reports 5 after
  // 50 ms and ends its track: the nested sequence and its tone stop with it.
  seqasm::Stream outer;
  outer.Note(1).Wait(50).Callback(5).EndTrack();
  seqasm::Stream inner;
  inner.Note(2).Wait(3000).EndTrack();
  CuePlanSheet plan;
  plan.cues = {{1, "outer", MW_AURAEX_CUE_REF_SEQUENCE, 0},
               {2, "inner", MW_AURAEX_CUE_REF_SEQUENCE, 1},
               {3, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  plan.sequences = {{0}, {1}};
  plan.tracks = {0, 1};
  plan.commands = {outer.bytes(), inner.bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 3000));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  CueSequenceLog log;
  mwAuraExSequencer_SetSequenceCallback(CueSequenceLog::Record, &log);
  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCueName(p, sheet, "outer");
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0) << errors.Dump();
  EXPECT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 1; }));
  const bool ended = StepUntil([&] { return !log.values.empty(); });
  mwAuraExSequencer_SetSequenceCallback(nullptr, nullptr);
  ASSERT_TRUE(ended);
  const int64_t end_us = mwAuraExClock_GetTime();
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 0; }));
  EXPECT_LT(mwAuraExClock_GetTime() - end_us, 1500 * 1000) << "the tone would play 3 s";
  ASSERT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
}

TEST_F(CueTest, ATrackStartsACueByNameAsOneOfItsNotes) {
  // Cue 0's track starts "tone" by name (command 8003, string 1), then a
  // name no cue has (string 2), then 8004 without a parameter set of its
  // play config (nothing starts), reports 9 and holds the track (its end
  // stops its sounds).
  seqasm::Stream stream;
  stream.Command(8003, {0x00, 0x01})
      .Command(8003, {0x00, 0x02})
      .Command(8004, {0x00, 0x01, 10, 1})
      .Callback(9)
      .Wait(100)
      .EndTrack();
  CuePlanSheet plan;
  plan.cues = {{1, "song", MW_AURAEX_CUE_REF_SEQUENCE, 0},
               {2, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.strings = {"", "tone", "silence"};
  plan.waves = {{10}};
  plan.sequences = {{0}};
  plan.tracks = {0};
  plan.commands = {stream.bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 200));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  CueSequenceLog log;
  mwAuraExSequencer_SetSequenceCallback(CueSequenceLog::Record, &log);
  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCueName(p, sheet, "song");
  ASSERT_GE(mwAuraExPlayer_Start(p), 0) << errors.Dump();
  const bool reported = StepUntil([&] { return !log.values.empty(); });
  mwAuraExSequencer_SetSequenceCallback(nullptr, nullptr);
  ASSERT_TRUE(reported);
  EXPECT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 1; }))
      << errors.Dump();
  for (int32_t i = 0; i < 5; ++i) Step();
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(float_pool_), 1) << "one start only";
  EXPECT_TRUE(errors.Has("W2012082704:Could not find specified link-cue(Name:silence)."))
      << errors.Dump();
  EXPECT_EQ(errors.Count("W2012082704"), 1);
  mwAuraExPlayer_Stop(p, 0);
}

// What the player's cancel callback was told.
struct CueCancelLog {
  std::vector<std::pair<int32_t, MwAuraExPlayerHn>> calls;
  static void Record(void* user, int32_t kind, MwAuraExPlayerHn player, MwAuraExPlaybackId) {
    static_cast<CueCancelLog*>(user)->calls.emplace_back(kind, player);
  }
};

TEST_F(CueTest, ACuesParameterCommandsShapeItsPlaybackOrCancelItsStart) {
  // "low": an octave down (command 5); "never": a probability of 0
  // (command 43) cancels every start; "plain": no list.
  CuePlanSheet plan;
  plan.cues = {{1, "low", MW_AURAEX_CUE_REF_WAVEFORM, 0, 0},
               {2, "never", MW_AURAEX_CUE_REF_WAVEFORM, 0, 1},
               {3, "plain", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  plan.cue_commands = {seqasm::Stream().Command(5, {0xFB, 0x50}).bytes(),
                       seqasm::Stream().Command(43, {0}).bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 200));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  CueCancelLog cancels;
  mwAuraExPlayer_SetCancelCallback(CueCancelLog::Record, &cancels);

  mwAuraExPlayer_SetCueName(p, sheet, "low");
  const MwAuraExPlaybackId low = mwAuraExPlayer_Start(p);
  ASSERT_GE(low, 0);
  float pitch = 0.0f;
  EXPECT_EQ(mwAuraExPlayback_GetParameterFloat32(low, MW_AURAEX_PARAM_PITCH, &pitch), 1);
  EXPECT_FLOAT_EQ(pitch, -1200.0f);
  mwAuraExPlayer_SetCueName(p, sheet, "plain");
  const MwAuraExPlaybackId plain = mwAuraExPlayer_Start(p);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(mwAuraExPlayback_GetParameterFloat32(plain, MW_AURAEX_PARAM_PITCH, &pitch), 0);
  EXPECT_TRUE(cancels.calls.empty());

  mwAuraExPlayer_SetCueName(p, sheet, "never");
  const int32_t before = mwAuraExPlayer_GetNumPlaybacks(p);
  EXPECT_EQ(mwAuraExPlayer_Start(p), MW_AURAEX_PLAYBACK_ID_NONE);
  EXPECT_EQ(mwAuraExPlayer_GetNumPlaybacks(p), before);
  mwAuraExPlayer_SetCancelCallback(nullptr, nullptr);
  ASSERT_EQ(cancels.calls.size(), 1u);
  EXPECT_EQ(cancels.calls[0], std::make_pair(int32_t{MW_AURAEX_CANCEL_PROBABILITY}, p));
}

TEST_F(CueTest, ACuesAisacsAreAttachedToItsPlaybackUpToTheSetsCapacity) {
  // Cue 1: AISACs 2 and 0 (and row 30, which the table lacks); cue 2: one
  // more than a playback's set holds.
  CuePlanSheet plan;
  plan.aisac_rows = 12;
  std::vector<uint16_t> many;
  for (uint16_t i = 0; i <= static_cast<uint16_t>(mwAuraEx_GetNumAisacs()); ++i) many.push_back(i);
  plan.cues = {{1, "", MW_AURAEX_CUE_REF_WAVEFORM, 0, 0xFFFF, {2, 30, 0}},
               {2, "", MW_AURAEX_CUE_REF_WAVEFORM, 0, 0xFFFF, many}};
  plan.waves = {{10}};
  MwAuraExScbHn sheet = Register(plan);
  {
    mwtest::ErrorCapture errors;
    CueRecorder r;
    Walk(sheet, MW_AURAEX_CUE_KEY_ID, 1, nullptr, &r);
    MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(infos_.back());
    EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(set, 0), 2);
    EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(set, 1), 0);
    EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(set, 2), 0xFFFF);
    EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
    DropPlaybacks();
  }
  mwtest::ErrorCapture errors;
  CueRecorder r;
  Walk(sheet, MW_AURAEX_CUE_KEY_ID, 2, nullptr, &r);
  EXPECT_TRUE(errors.Has("W2012051502:This sound uses AISAC more than " +
                         std::to_string(mwAuraEx_GetNumAisacs()) + "."))
      << errors.Dump();
  EXPECT_EQ(r.slots.size(), 1u);  // the cue still plays
}

TEST_F(CueTest, BadCueSourcesAreRefusedAndClearTheSource) {
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  CuePlanSheet plan;
  plan.cues = {{1, "one", 1, 0}};
  plan.waves = {{10}};
  MwAuraExScbHn sheet = Register(plan);
  const std::string long_name(MW_AURAEX_PLAYER_CUE_NAME_MAX + 1, 'x');
  for (int32_t c = 0; c < 5; ++c) {
    SCOPED_TRACE(c);
    mwtest::ErrorCapture errors;
    mwAuraExPlayer_SetCueName(p, sheet, "one");
    if (c == 0) mwAuraExPlayer_SetCueId(p, nullptr, 1);
    if (c == 1) mwAuraExPlayer_SetCueId(p, sheet, -1);
    if (c == 2) mwAuraExPlayer_SetCueName(p, sheet, "");
    if (c == 3) mwAuraExPlayer_SetCueName(p, sheet, long_name.c_str());
    if (c == 4) mwAuraExPlayer_SetCueIndex(p, sheet, -2);
    EXPECT_TRUE(errors.Has("E2010021533")) << errors.Dump();
    EXPECT_EQ(mwAuraExPlayer_Start(p), MW_AURAEX_PLAYBACK_ID_NONE);
    EXPECT_TRUE(errors.Has("W2010021604"));
  }
}

// ---- Selectors, synth lists, waveform lists, limits --------------------------------------

// Registers an SCF with the selector "Mood" (labels "Calm", "Tense"; starts
// at "Calm") behind "Other"; unregistered when the guard ends.
struct CueScfGuard {
  std::vector<uint8_t> image;
  explicit CueScfGuard(
      std::vector<std::pair<std::string, std::vector<uint8_t>>> extra_tables = {}) {
    scfwriter::Scf scf;
    scf.selectors = {{"Other", {"a"}}, {"Mood", {"Calm", "Tense"}, 0}};
    scf.extra_tables = std::move(extra_tables);
    image = scfwriter::Write(scf);
    MwAuraExScfRequirements r{};
    EXPECT_EQ(mwAuraExScf_ReadRequirements(image.data(), static_cast<int64_t>(image.size()), &r),
              1);
    EXPECT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
    EXPECT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 1);
  }
  ~CueScfGuard() { mwAuraExScf_Unregister(); }
  CueScfGuard(const CueScfGuard&) = delete;
  CueScfGuard& operator=(const CueScfGuard&) = delete;
};

TEST_F(CueTest, ASelectorSynthPlaysTheItemsOfTheCurrentLabel) {
  // Synth 0 (rule 7): items "Calm" -> wave 0, "Tense" -> wave 1, "Calm" ->
  // wave 2; its own list names the selector (command 99). Cue "mood" plays
  // it; cue "tense" holds the label "Tense" in its playback (command 100);
  // cue "blind" plays synth 1, whose lists name no selector.
  CuePlanSheet plan;
  plan.strings = {"", "Mood", "Calm", "Tense"};
  plan.cues = {{1, "mood", MW_AURAEX_CUE_REF_SYNTH, 0},
               {2, "tense", MW_AURAEX_CUE_REF_SYNTH, 0, 1},
               {3, "blind", MW_AURAEX_CUE_REF_SYNTH, 1}};
  CuePlanSynth by_mood;
  by_mood.rule = 7;
  by_mood.items = {{MW_AURAEX_CUE_REF_WAVEFORM, 0},
                   {MW_AURAEX_CUE_REF_WAVEFORM, 1},
                   {MW_AURAEX_CUE_REF_WAVEFORM, 2}};
  by_mood.values = {2, 3, 2};
  by_mood.commands = 0;
  CuePlanSynth blind = by_mood;
  blind.commands = 0xFFFF;
  plan.synths = {by_mood, blind};
  plan.waves = {{10}, {11}, {12}};
  plan.cue_commands = {seqasm::Stream().Begin(99).PutU16(1).End().bytes(),
                       seqasm::Stream().Begin(100).PutU16(1).PutU16(3).End().bytes()};
  MwAuraExScbHn sheet = Register(plan);
  auto rows = [&](int32_t kind, int32_t key, const char* name) {
    CueRecorder r;
    Walk(sheet, kind, key, name, &r);
    DropPlaybacks();
    return r.Rows();
  };
  using Rows = std::vector<int32_t>;
  {
    // Without an SCF no selector has a label.
    mwtest::ErrorCapture errors;
    EXPECT_EQ(rows(MW_AURAEX_CUE_KEY_INDEX, 0, nullptr), Rows{});
    EXPECT_TRUE(
        errors.Has("W2013122002:This cue(index:0) need selector information. Please set "
                   "selector information to player."))
        << errors.Dump();
  }
  CueScfGuard scf;
  mwtest::ErrorCapture errors;
  EXPECT_EQ(rows(MW_AURAEX_CUE_KEY_INDEX, 0, nullptr), (Rows{0, 2})) << "the SCF's default";
  ASSERT_EQ(mwAuraExScf_SetSelectorState(1, 1), 1);
  EXPECT_EQ(rows(MW_AURAEX_CUE_KEY_INDEX, 0, nullptr), Rows{1}) << "the global label";
  // A player's label comes before the global one.
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetSelectorLabel(p, "Mood", "Calm");
  EXPECT_EQ(mwAuraExPlayer_GetSelectorLabel(p, 1), 0);
  walk_player_ = p;
  EXPECT_EQ(rows(MW_AURAEX_CUE_KEY_INDEX, 0, nullptr), (Rows{0, 2})) << "the player's label";
  // The playback's own label (from the cue's list) comes first of all.
  EXPECT_EQ(rows(MW_AURAEX_CUE_KEY_ID, 2, nullptr), Rows{1});
  walk_player_ = nullptr;
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  EXPECT_EQ(rows(MW_AURAEX_CUE_KEY_NAME, 0, "blind"), Rows{});
  EXPECT_TRUE(
      errors.Has("W2013122001:This cue(name:blind) need selector information. Please "
                 "set selector information to player."))
      << errors.Dump();
  EXPECT_EQ(rows(MW_AURAEX_CUE_KEY_ID, 3, nullptr), Rows{});
  EXPECT_TRUE(
      errors.Has("W2013122000:This cue(id:3) need selector information. Please set "
                 "selector information to player."));
  // Unknown names change nothing; a ninth selector does not fit.
  mwAuraExPlayer_SetSelectorLabel(p, "Mood", "Sleepy");
  EXPECT_TRUE(errors.Has("W2013080943:Specified selector label 'Sleepy' is not found."));
  EXPECT_EQ(mwAuraExPlayer_GetSelectorLabel(p, 1), 0);
  mwAuraExPlayer_SetSelectorLabel(nullptr, "Mood", "Calm");
  EXPECT_TRUE(errors.Has("E2026121682"));
  mwAuraExPlayer_ClearSelectorLabels(p);
  EXPECT_EQ(mwAuraExPlayer_GetSelectorLabel(p, 1), -1);
}

TEST_F(CueTest, ATransitionSynthNeedsAnScfAndPlaysTheItemsOfTheCurrentLabel) {
  // As the selector synth, with rule 8: cue "mood" names the selector
  // (command 99), cue "blind" names none.
  CuePlanSheet plan;
  plan.strings = {"", "Mood", "Calm", "Tense"};
  plan.cues = {{1, "mood", MW_AURAEX_CUE_REF_SYNTH, 0}, {3, "blind", MW_AURAEX_CUE_REF_SYNTH, 1}};
  CuePlanSynth by_mood;
  by_mood.rule = 8;
  by_mood.items = {{MW_AURAEX_CUE_REF_WAVEFORM, 0}, {MW_AURAEX_CUE_REF_WAVEFORM, 1}};
  by_mood.values = {2, 3};
  by_mood.commands = 0;
  CuePlanSynth blind = by_mood;
  blind.commands = 0xFFFF;
  plan.synths = {by_mood, blind};
  plan.waves = {{10}, {11}};
  plan.cue_commands = {seqasm::Stream().Begin(99).PutU16(1).End().bytes()};
  MwAuraExScbHn sheet = Register(plan);
  using Rows = std::vector<int32_t>;
  auto walk = [&](int32_t kind, int32_t key, const char* name, int32_t* sounds) {
    CueRecorder r;
    *sounds = Walk(sheet, kind, key, name, &r);
    DropPlaybacks();
    return r.Rows();
  };
  int32_t sounds = -1;
  {
    mwtest::ErrorCapture errors;
    walk(MW_AURAEX_CUE_KEY_INDEX, 0, nullptr, &sounds);
    EXPECT_EQ(sounds, 0) << "cancelled";
    EXPECT_TRUE(
        errors.Has("E2016061003:Playback has been canceled. The track-transition data must be "
                   "registered SCF."))
        << errors.Dump();
  }
  CueScfGuard scf;
  mwtest::ErrorCapture errors;
  EXPECT_EQ(walk(MW_AURAEX_CUE_KEY_INDEX, 0, nullptr, &sounds), Rows{0}) << "the SCF's default";
  ASSERT_EQ(mwAuraExScf_SetSelectorState(1, 1), 1);
  EXPECT_EQ(walk(MW_AURAEX_CUE_KEY_INDEX, 0, nullptr, &sounds), Rows{1}) << "the global label";
  EXPECT_EQ(sounds, 1);
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  EXPECT_EQ(walk(MW_AURAEX_CUE_KEY_NAME, 0, "blind", &sounds), Rows{});
  EXPECT_TRUE(
      errors.Has("W2018121301:The SCF does not have the selector information that "
                 "Cue(name:blind) needs."))
      << errors.Dump();
  EXPECT_EQ(walk(MW_AURAEX_CUE_KEY_ID, 3, nullptr, &sounds), Rows{});
  EXPECT_TRUE(
      errors.Has("W2018121300:The SCF does not have the selector information that "
                 "Cue(id:3) needs."));
}

TEST_F(CueTest, ASynthsListsAndAisacsShapeItsLevelAndACancellingListDropsItsBranch) {
  // Synth 0: pitch an octave down (command 5) and AISAC 3; synth 1: its
  // second list never lets it play (command 43, probability 0); synth 2:
  // more AISACs than a set holds.
  CuePlanSheet plan;
  plan.aisac_rows = 12;
  std::vector<uint16_t> many;
  for (uint16_t i = 0; i <= static_cast<uint16_t>(mwAuraEx_GetNumAisacs()); ++i) many.push_back(i);
  plan.cues = {{1, "", MW_AURAEX_CUE_REF_SYNTH, 0},
               {2, "", MW_AURAEX_CUE_REF_SYNTH, 1},
               {3, "", MW_AURAEX_CUE_REF_SYNTH, 2}};
  const std::vector<std::pair<uint16_t, uint16_t>> both = {{MW_AURAEX_CUE_REF_WAVEFORM, 0},
                                                           {MW_AURAEX_CUE_REF_WAVEFORM, 1}};
  CuePlanSynth pitched{0, both};
  pitched.commands = 0;
  pitched.aisacs = {3};
  CuePlanSynth never{0, both};
  never.commands2 = 1;
  CuePlanSynth crowded{0, both};
  crowded.aisacs = many;
  plan.synths = {pitched, never, crowded};
  plan.waves = {{10}, {11}};
  plan.cue_commands = {seqasm::Stream().Command(5, {0xFB, 0x50}).bytes(),
                       seqasm::Stream().Command(43, {0}).bytes()};
  MwAuraExScbHn sheet = Register(plan);
  mwtest::ErrorCapture errors;
  CueRecorder r;
  Walk(sheet, MW_AURAEX_CUE_KEY_ID, 1, nullptr, &r);
  EXPECT_EQ(r.Rows(), (std::vector<int32_t>{0, 1}));
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(infos_.back());
  float pitch = 0.0f;
  EXPECT_EQ(mwAuraExParameter_Get(set, MW_AURAEX_PARAM_PITCH, &pitch), 1);
  EXPECT_FLOAT_EQ(pitch, -1200.0f);
  EXPECT_EQ(mwAuraExAisac_GetAttachedIndex(set, 0), 3);
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  DropPlaybacks();
  CueRecorder none;
  EXPECT_EQ(Walk(sheet, MW_AURAEX_CUE_KEY_ID, 2, nullptr, &none), 0);
  EXPECT_TRUE(none.slots.empty());
  DropPlaybacks();
  CueRecorder crowd;
  Walk(sheet, MW_AURAEX_CUE_KEY_ID, 3, nullptr, &crowd);
  EXPECT_TRUE(errors.Has("W2012112701:This sound uses AISAC more than " +
                         std::to_string(mwAuraEx_GetNumAisacs()) + "."))
      << errors.Dump();
  EXPECT_EQ(crowd.slots.size(), 2u) << "the synth still plays";
}

// An AISAC table of full width: control (stored as 10000 + n), the
// auto-modulation row (0xFFFF: none) and a default value (NaN: none).
struct CueAisacPlanRow {
  uint16_t control;
  uint16_t modulation = 0xFFFF;
  float default_value = std::numeric_limits<float>::quiet_NaN();
};
std::vector<uint8_t> CueAisacPlanTable(const std::vector<CueAisacPlanRow>& rows) {
  UtfWriter w("Aisac");
  const std::pair<const char*, uint8_t> columns[] = {
      {"Id", MW_UTF_TYPE_UINT8},          {"Type", MW_UTF_TYPE_UINT8},
      {"Control", MW_UTF_TYPE_UINT16},    {"Random", MW_UTF_TYPE_FLOAT},
      {"Modulation", MW_UTF_TYPE_UINT16}, {"Graphs", MW_UTF_TYPE_DATA},
      {"Flags", MW_UTF_TYPE_UINT8},       {"Default", MW_UTF_TYPE_FLOAT}};
  for (const auto& [name, type] : columns) w.AddColumn(name, type, UtfStorage::kPerRow);
  for (const CueAisacPlanRow& r : rows) {
    const bool has_default = !std::isnan(r.default_value);
    w.AddRow({UtfCell::Int(0), UtfCell::Int(0), UtfCell::Int(r.control), UtfCell::F32(0.0f),
              UtfCell::Int(r.modulation), UtfCell::Data({}), UtfCell::Int(has_default ? 1 : 0),
              UtfCell::F32(has_default ? r.default_value : 0.0f)});
  }
  return w.Build();
}
// Auto-modulations of (kind, time in ms), linear.
std::vector<uint8_t> CueModulationPlanTable(const std::vector<std::pair<uint8_t, uint32_t>>& rows) {
  UtfWriter w("AisacAutoModulation");
  w.AddColumn("Kind", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
  w.AddColumn("Curve", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
  w.AddColumn("Time", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
  for (const auto& [kind, ms] : rows)
    w.AddRow({UtfCell::Int(kind), UtfCell::Int(0), UtfCell::Int(static_cast<int64_t>(ms))});
  return w.Build();
}

TEST_F(CueTest, AisacsSetTheirDefaultControlValuesAndStartTheirAutoModulations) {
  // Synth 0 carries AISACs 0..4: a default of 0.75 for control 1; a
  // modulation of control 2 that runs once over 200 ms; one of control 3
  // that loops every 100 ms (its default is overwritten by the ramp's 0);
  // a modulation of kind 0 and one of time 0 on controls 4 and 5 (nothing).
  CuePlanSheet plan = CueSynthSheet(0);
  plan.aisac_rows = 5;
  plan.aisac_table = CueAisacPlanTable(
      {{10001, 0xFFFF, 0.75f}, {10002, 0}, {10003, 1, 0.9f}, {10004, 2}, {10005, 3}});
  plan.aisac_modulations = CueModulationPlanTable({{1, 200}, {2, 100}, {0, 100}, {1, 0}});
  plan.synths[0].aisacs = {0, 1, 2, 3, 4};
  MwAuraExScbHn sheet = Register(plan);
  mwtest::ErrorCapture errors;
  CueRecorder r;
  Walk(sheet, MW_AURAEX_CUE_KEY_INDEX, 0, nullptr, &r);
  ASSERT_EQ(r.slots.size(), 3u) << errors.Dump();
  mwAuraEx_Lock();
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(infos_.back());
  auto control = [&](int32_t id) {
    float v = -1.0f;
    return mwAuraExAisacControl_GetValue(set, id, &v) == 1 ? v : -1.0f;
  };
  EXPECT_FLOAT_EQ(control(1001), 0.75f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(set, 1001), MW_AURAEX_TWEEN_NONE);
  EXPECT_FLOAT_EQ(control(1002), 0.0f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(set, 1002), MW_AURAEX_TWEEN_RUNNING);
  EXPECT_FLOAT_EQ(control(1003), 0.0f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(set, 1003), MW_AURAEX_TWEEN_RUNNING);
  for (int32_t id : {1004, 1005}) {
    EXPECT_EQ(control(id), -1.0f) << id;
    EXPECT_EQ(mwAuraExTweenRecord_GetState(set, id), MW_AURAEX_TWEEN_NONE) << id;
  }
  // 250 ms on the single ramp has ended at 1; the looping one goes round:
  // 50 ms later it stands half a round further.
  const int64_t now = mwAuraExClock_GetTime() / 1000;
  mwAuraExTweenRecord_Update(set, now + 250, 250);
  EXPECT_FLOAT_EQ(control(1002), 1.0f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(set, 1002), MW_AURAEX_TWEEN_NONE);
  const float round = control(1003);
  mwAuraExTweenRecord_Update(set, now + 300, 50);
  EXPECT_NEAR(std::fmod(control(1003) - round + 1.0f, 1.0f), 0.5f, 0.02f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(set, 1003), MW_AURAEX_TWEEN_RUNNING);
  mwAuraEx_Unlock();
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
}

TEST_F(CueTest, GlobalAisacsTheirPlaybackCarriesSetDefaultsAndStartModulationsAtTheStart) {
  // The SCF's global AISACs: row 0 a default of 0.6 for control 1, row 1 a
  // modulation of control 2 once over 200 ms. The playback's set carries
  // both, as its player's set hands them on.
  CueScfGuard scf({{"GlobalAisacTable", CueAisacPlanTable({{10001, 0xFFFF, 0.6f}, {10002, 0}})},
                   {"AisacAutoModulationTable", CueModulationPlanTable({{1, 200}})}});
  MwAuraExScbHn sheet = Register(CueSynthSheet(0));
  mwtest::ErrorCapture errors;
  const MwAuraExAisacTables* global = mwAuraExScf_GetAisacTables(0x8000);
  ASSERT_NE(global, nullptr) << errors.Dump();
  MwAuraExPlaybackInfo* info = Playback();
  mwAuraEx_Lock();
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info);
  ASSERT_EQ(mwAuraExAisac_Attach(set, 0, global), 1);
  ASSERT_EQ(mwAuraExAisac_Attach(set, 1, global), 1);
  mwAuraEx_Unlock();
  CueRecorder r;
  EXPECT_EQ(WalkOn(info, sheet, &r), 1) << errors.Dump();
  mwAuraEx_Lock();
  auto control = [&](int32_t id) {
    float v = -1.0f;
    return mwAuraExAisacControl_GetValue(set, id, &v) == 1 ? v : -1.0f;
  };
  EXPECT_FLOAT_EQ(control(1001), 0.6f);
  EXPECT_FLOAT_EQ(control(1002), 0.0f);
  EXPECT_EQ(mwAuraExTweenRecord_GetState(set, 1002), MW_AURAEX_TWEEN_RUNNING);
  const int64_t now = mwAuraExClock_GetTime() / 1000;
  mwAuraExTweenRecord_Update(set, now + 250, 250);
  EXPECT_FLOAT_EQ(control(1002), 1.0f);
  mwAuraEx_Unlock();

  // A control the set already holds keeps its value.
  MwAuraExPlaybackInfo* again = Playback();
  mwAuraEx_Lock();
  MwAuraExParameterSetHn set2 = mwAuraExPlaybackInfo_GetParameterSet(again);
  ASSERT_EQ(mwAuraExAisac_Attach(set2, 0, global), 1);
  ASSERT_GE(mwAuraExAisacControl_Set(set2, 1001, 0.25f, 1), 0);
  mwAuraEx_Unlock();
  CueRecorder r2;
  EXPECT_EQ(WalkOn(again, sheet, &r2), 1) << errors.Dump();
  mwAuraEx_Lock();
  float kept = -1.0f;
  EXPECT_EQ(mwAuraExAisacControl_GetValue(set2, 1001, &kept), 1);
  EXPECT_FLOAT_EQ(kept, 0.25f);
  mwAuraEx_Unlock();
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
}

TEST_F(CueTest, AWaveformIndexListPlaysItsRowsInPlaceOfTheWaveformReached) {
  // Cue 1's list names rows 2 and 0 (command 109, a repeat added once);
  // cue 2's names row 9, which the table lacks.
  CuePlanSheet plan;
  plan.cues = {{1, "", MW_AURAEX_CUE_REF_WAVEFORM, 1, 0},
               {2, "", MW_AURAEX_CUE_REF_WAVEFORM, 1, 1}};
  plan.waves = {{10}, {11}, {12}};
  plan.cue_commands = {
      seqasm::Stream().Command(109, {2}).Command(109, {0}).Command(109, {2}).bytes(),
      seqasm::Stream().Command(109, {9}).bytes()};
  MwAuraExScbHn sheet = Register(plan);
  CueRecorder listed;
  EXPECT_EQ(Walk(sheet, MW_AURAEX_CUE_KEY_ID, 1, nullptr, &listed), 1);
  EXPECT_EQ(listed.Rows(), (std::vector<int32_t>{2, 0}));
  DropPlaybacks();
  CueRecorder missing;
  EXPECT_EQ(Walk(sheet, MW_AURAEX_CUE_KEY_ID, 2, nullptr, &missing), 0);
  EXPECT_TRUE(missing.slots.empty());
}

TEST_F(CueTest, AStartTimeLimitBoundsTheWaveformsStartAndItsEnd) {
  // The test waveforms are 2400 samples at 48 kHz: 50 ms, so 1050 ms with
  // the second of slack.
  CuePlanSheet plan;
  plan.cues = {{1, "", MW_AURAEX_CUE_REF_WAVEFORM, 0}, {2, "", MW_AURAEX_CUE_REF_WAVEFORM, 1}};
  plan.waves = {{10}, {11}};
  plan.waves[1].loop = 1;
  MwAuraExScbHn sheet = Register(plan);
  struct Case {
    int64_t limit_ms;
    int32_t cue;
    int32_t p118;  // -1: unset
    int32_t p119;
  };
  const Case cases[] = {{0, 1, -1, -1}, {300, 1, 300, 750}, {5000, 1, 5000, 0}, {300, 2, 300, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit_ms * 10 + c.cue);
    walk_start_limit_ms_ = c.limit_ms;
    CueRecorder r;
    Walk(sheet, MW_AURAEX_CUE_KEY_ID, c.cue, nullptr, &r);
    ASSERT_EQ(r.slots.size(), 1u);
    MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(infos_.back());
    EXPECT_EQ(mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_TIME_LIMIT, -1), c.p118);
    EXPECT_EQ(mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_TIME_LIMIT + 1, -1), c.p119);
    DropPlaybacks();
  }
  walk_start_limit_ms_ = 0;
}

TEST_F(CueTest, APlayersStartTimeMovesItsSoundsAndBoundsTheirLateStart) {
  CuePlanSheet plan;
  plan.cues = {{1, "", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 100));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  mwAuraExPlayer_SetCueId(p, sheet, 1);

  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetStartTime(nullptr, 1, 1);
  EXPECT_TRUE(errors.Has("E2026121683")) << errors.Dump();
  mwAuraExPlayer_SetStartTime(p, 40, -1);
  EXPECT_TRUE(errors.Has("E2026121684")) << errors.Dump();

  // Start 0 and limit 0 (as created, and after the refused call): nothing set.
  struct Case {
    int64_t start_ms, limit_ms;
    int32_t p143, p118, p119;  // -1: unset
  };
  // The waveform row says 50 ms: 1050 ms with the second of slack.
  const Case cases[] = {{0, 0, -1, -1, -1}, {40, 300, 40, 300, 750}, {25, 0, 25, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start_ms);
    if (c.start_ms != 0) mwAuraExPlayer_SetStartTime(p, c.start_ms, c.limit_ms);
    const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
    ASSERT_GE(id, 0) << errors.Dump();
    mwAuraEx_Lock();
    MwAuraExParameterSetHn set =
        mwAuraExPlaybackInfo_GetParameterSet(mwAuraExPlaybackInfo_FromId(id));
    EXPECT_EQ(mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_START_OFFSET, -1), c.p143);
    EXPECT_EQ(mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_TIME_LIMIT, -1), c.p118);
    EXPECT_EQ(mwAuraExParameter_GetInt(set, MW_AURAEX_PARAM_TIME_LIMIT + 1, -1), c.p119);
    mwAuraEx_Unlock();
    mwAuraExPlayer_Stop(p, 0);
  }
}

TEST_F(CueTest, ACuesOwnLimitRefusesOrReplacesItsOldestPlayback) {
  // "refuse": at most 2 at a time, type 1; "replace": 2, type 0 (command 73).
  CuePlanSheet plan;
  plan.cues = {{1, "refuse", MW_AURAEX_CUE_REF_WAVEFORM, 0, 0},
               {2, "replace", MW_AURAEX_CUE_REF_WAVEFORM, 0, 1}};
  plan.waves = {{10}};
  plan.cue_commands = {seqasm::Stream().Begin(73).PutU16(2).PutU16(1).End().bytes(),
                       seqasm::Stream().Begin(73).PutU16(2).PutU16(0).End().bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 2000));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  CueCancelLog cancels;
  mwAuraExPlayer_SetCancelCallback(CueCancelLog::Record, &cancels);
  auto start = [&](const char* cue) {
    mwAuraExPlayer_SetCueName(p, sheet, cue);
    return mwAuraExPlayer_Start(p);
  };
  auto stopping = [](MwAuraExPlaybackId id) {
    mwAuraEx_Lock();
    const MwAuraExPlaybackInfo* info = mwAuraExPlaybackInfo_FromId(id);
    const bool gone = info == nullptr || info->stopping != 0;
    mwAuraEx_Unlock();
    return gone;
  };
  const MwAuraExPlaybackId a = start("refuse");
  const MwAuraExPlaybackId b = start("refuse");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_EQ(start("refuse"), MW_AURAEX_PLAYBACK_ID_NONE);
  ASSERT_EQ(cancels.calls.size(), 1u);
  EXPECT_EQ(cancels.calls[0], std::make_pair(int32_t{MW_AURAEX_CANCEL_CUE_LIMIT}, p));
  EXPECT_FALSE(stopping(a));
  // Another cue has a limit of its own; once one stops, a place is free.
  const MwAuraExPlaybackId c = start("replace");
  ASSERT_GE(c, 0);
  mwAuraExPlayback_Stop(a);
  const MwAuraExPlaybackId d = start("refuse");
  EXPECT_GE(d, 0);
  // Replacing: the third start stops the oldest of its cue.
  const MwAuraExPlaybackId e = start("replace");
  ASSERT_GE(e, 0);
  EXPECT_FALSE(stopping(c));
  const MwAuraExPlaybackId f = start("replace");
  ASSERT_GE(f, 0);
  EXPECT_TRUE(stopping(c));
  EXPECT_FALSE(stopping(e));
  EXPECT_FALSE(stopping(b));
  EXPECT_EQ(cancels.calls.size(), 1u);
  mwAuraExPlayer_SetCancelCallback(nullptr, nullptr);
  mwAuraExPlayer_Stop(p, 0);
}

TEST_F(CueTest, ActionTracksStartAndStopTheirTargetCues) {
  // Cue "music" plays 20 s (longer than any wait here: only the action
  // stops it); cue "director" is a sequence of two tracks
  // whose action target is "music": one starts it (7099) at once, the
  // other stops every playback of it (7101) at 60 ms.
  CuePlanSheet plan;
  plan.strings = {"", "music"};
  plan.cues = {{1, "music", MW_AURAEX_CUE_REF_WAVEFORM, 0},
               {2, "director", MW_AURAEX_CUE_REF_SEQUENCE, 0}};
  plan.waves = {{10}};
  plan.sequences = {{0, 1}};
  plan.tracks = {0, 1};
  plan.track_actions = {0, 1};
  plan.actions = {{1, 1}, {2, 0, 1}};
  plan.commands = {seqasm::Stream().Begin(7099).End().Wait(100000).Stop().bytes(),
                   seqasm::Stream().Wait(60).Begin(7101).End().Wait(100000).Stop().bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 20000));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCueName(p, sheet, "music");
  const MwAuraExPlaybackId music = mwAuraExPlayer_Start(p);
  ASSERT_GE(music, 0);
  mwAuraExPlayer_SetCueName(p, sheet, "director");
  ASSERT_GE(mwAuraExPlayer_Start(p), 0) << errors.Dump();
  // The started copy and the first playback sound together, then both stop.
  ASSERT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 2; }))
      << errors.Dump();
  ASSERT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(music) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
  EXPECT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 0; }));
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  mwAuraExPlayer_Stop(p, 0);
}

TEST_F(CueTest, ActionTargetsThatCannotBeFoundAreReportedAndLeaveTheTrackWithout) {
  // Each sequence has one track whose action row names a target that is
  // missing; the track then has none, and its start command does nothing.
  CuePlanSheet plan;
  plan.strings = {"", "nowhere", "absent"};
  plan.cues = {{1, "", MW_AURAEX_CUE_REF_SEQUENCE, 0},
               {2, "", MW_AURAEX_CUE_REF_SEQUENCE, 1},
               {3, "", MW_AURAEX_CUE_REF_SEQUENCE, 2},
               {4, "", MW_AURAEX_CUE_REF_SEQUENCE, 3},
               {5, "", MW_AURAEX_CUE_REF_SEQUENCE, 4}};
  plan.sequences = {{0}, {1}, {2}, {3}, {4}};
  plan.tracks = {0, 0, 0, 0, 0};
  plan.track_actions = {0, 1, 2, 3, 40};
  plan.actions = {{1, 77}, {2, 0, 2}, {1, 1, 0, 1}, {7, 1}};
  plan.commands = {seqasm::Stream().Begin(7099).End().Wait(100000).Stop().bytes()};
  MwAuraExScbHn sheet = Register(plan);
  const std::pair<int32_t, const char*> cases[] = {
      {1, "E2013072612:Not exist cue 'ID:77'"},
      {2, "E2013072614:Not exist cue 'absent'"},
      {3, "W2013072610:The SCB(nowhere) is not loaded."},
      {4, nullptr},   // kind 7: no target
      {5, nullptr}};  // a row the table lacks
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  for (const auto& [cue, message] : cases) {
    SCOPED_TRACE(cue);
    mwtest::ErrorCapture errors;
    mwAuraExPlayer_SetCueId(p, sheet, cue);
    ASSERT_GE(mwAuraExPlayer_Start(p), 0);
    if (message != nullptr) {
      EXPECT_TRUE(errors.Has(message)) << errors.Dump();
    }
    const size_t reported = errors.Messages().size();
    EXPECT_LE(reported, 1u) << errors.Dump();
    for (int32_t step = 0; step < 5; ++step) Step();
    EXPECT_EQ(errors.Messages().size(), reported) << errors.Dump();
    EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(float_pool_), 0);
    mwAuraExPlayer_Stop(p, 0);
  }
}

TEST_F(CueTest, APlaylistSequenceStartsItsEntriesOnlyThroughTheFaderOfItsPlayer) {
  // Sequence 0 is a playlist (type 8): its notes wait as the track's
  // pending entry, and only a player with a fader that is not fading
  // starts them.
  seqasm::Stream notes;
  notes.Note(1).Callback(7).Wait(60).Note(1).Callback(8).EndTrack();
  CuePlanSheet plan;
  plan.cues = {{1, "list", MW_AURAEX_CUE_REF_SEQUENCE, 0},
               {2, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  plan.sequences = {{0}};
  plan.sequence_types = {8};
  plan.tracks = {0};
  plan.commands = {notes.bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 40));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCueName(p, sheet, "list");
  const MwAuraExPlaybackId waiting = mwAuraExPlayer_Start(p);
  ASSERT_GE(waiting, 0) << errors.Dump();
  for (int32_t i = 0; i < 20; ++i) Step();
  EXPECT_EQ(mwAuraSoundVoicePool_GetNumOwned(float_pool_), 0) << "no fader: nothing starts";
  EXPECT_NE(mwAuraExPlayback_GetStatus(waiting), MW_AURAEX_PLAYBACK_STATUS_REMOVED)
      << "the pending entry keeps the sequence alive";
  mwAuraExPlayer_Stop(p, 0);
  ASSERT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(waiting) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));

  mwAuraEx_Lock();
  MwAuraExFader* fader = mwAuraExFader_Create(nullptr, 0);
  ASSERT_NE(fader, nullptr);
  mwAuraExFader_Attach(fader, p);
  mwAuraEx_Unlock();
  const MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0) << errors.Dump();
  EXPECT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 1; }))
      << errors.Dump();
  EXPECT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
  EXPECT_TRUE(StepUntil([&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_) == 0; }));
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  mwAuraExFader_Detach(p);  // the fader it made goes with it
}

TEST_F(CueTest, APlaylistOfSequenceCuesPlaysItsEntriesAndEndsWhenANewStartCrossesIt) {
  // The playlist's entries are "entry", a sequence whose track plays a
  // tone for 3 s; the second entry comes 1.5 s after the first. The fader
  // holds the first until its start fade has run (about 1 s).
  seqasm::Stream list;
  list.Note(1).Wait(1500).Note(1).Wait(100).EndTrack();
  seqasm::Stream entry;
  entry.Note(2).Wait(3000).EndTrack();
  CuePlanSheet plan;
  plan.cues = {{1, "list", MW_AURAEX_CUE_REF_SEQUENCE, 0},
               {2, "entry", MW_AURAEX_CUE_REF_SEQUENCE, 1},
               {3, "tone", MW_AURAEX_CUE_REF_WAVEFORM, 0}};
  plan.waves = {{10}};
  plan.sequences = {{0}, {1}};
  plan.sequence_types = {8, 0};
  plan.tracks = {0, 1};
  plan.commands = {list.bytes(), entry.bytes()};
  MwAuraExScbHn sheet = Register(plan, FloatBank(1, 3000));
  MwAuraExPlayerHn p = mwAuraExPlayer_Create(nullptr, nullptr, 0);
  ASSERT_NE(p, nullptr);
  players_.push_back(p);
  mwAuraExPlayer_SetVoicePoolIdentifier(p, kCueFloatPoolId);
  mwAuraEx_Lock();
  MwAuraExFader* fader = mwAuraExFader_Create(nullptr, 0);
  ASSERT_NE(fader, nullptr);
  mwAuraExFader_Attach(fader, p);
  mwAuraEx_Unlock();
  mwtest::ErrorCapture errors;
  mwAuraExPlayer_SetCueName(p, sheet, "list");
  auto owned = [&] { return mwAuraSoundVoicePool_GetNumOwned(float_pool_); };

  // Alone, the second entry joins the first while it still sounds, and
  // the list's end ends both.
  MwAuraExPlaybackId id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0) << errors.Dump();
  EXPECT_TRUE(StepUntil([&] { return owned() == 1; })) << errors.Dump();
  EXPECT_TRUE(StepUntil([&] { return owned() == 2; })) << "the second entry";
  EXPECT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
  EXPECT_TRUE(StepUntil([&] { return owned() == 0; }));

  // A new start while the first entry sounds crosses the list: the old
  // list's second entry comes during the cross-fade and must not keep the
  // stopped list alive, or the fade never ends and the new list, waiting
  // for the fader, never starts an entry.
  const MwAuraExPlaybackId old = mwAuraExPlayer_Start(p);
  ASSERT_GE(old, 0) << errors.Dump();
  ASSERT_TRUE(StepUntil([&] { return owned() == 1; })) << errors.Dump();
  id = mwAuraExPlayer_Start(p);
  ASSERT_GE(id, 0) << errors.Dump();
  EXPECT_TRUE(StepUntil([&] {
    return mwAuraExPlayback_GetStatus(old) == MW_AURAEX_PLAYBACK_STATUS_REMOVED;
  })) << "the crossed list ends";
  EXPECT_TRUE(StepUntil([&] { return mwAuraExFader_IsFading(fader) == 0; }));
  EXPECT_TRUE(StepUntil([&] { return owned() == 1; })) << "the new list's first entry";
  EXPECT_TRUE(StepUntil(
      [&] { return mwAuraExPlayback_GetStatus(id) == MW_AURAEX_PLAYBACK_STATUS_REMOVED; }));
  EXPECT_TRUE(StepUntil([&] { return owned() == 0; }));
  EXPECT_TRUE(errors.Messages().empty()) << errors.Dump();
  mwAuraExFader_Detach(p);
}

}  // namespace
