#include "middleware/mware/aura/sound/mwauraex_tblscf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_param.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_utf.h"

namespace {

// The table objects are made when an image is attached or its counts are
// read, never while sound plays.
const MwUtfAllocator kTsAllocator = {
    [](void*, size_t size, size_t alignment, const char*) -> void* {
      return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    },
    [](void*, void* block) { std::free(block); },
    nullptr,
};

// One opened table (owned).
struct TsTable {
  MwUtfTable* t = nullptr;
  int32_t rows = 0;
  TsTable() = default;
  TsTable(const TsTable&) = delete;
  TsTable& operator=(const TsTable&) = delete;
  ~TsTable() { Close(); }
  void Close() {
    if (t != nullptr) mwUtf_Destroy(t);
    t = nullptr;
    rows = 0;
  }
  void Open(const void* data, int64_t size) {
    Close();
    if (data == nullptr || size <= 0) return;
    t = mwUtf_Create(&kTsAllocator, data, static_cast<size_t>(size));
    rows = t != nullptr ? std::max(mwUtf_GetRowCount(t), 0) : 0;
  }
  int32_t Column(const char* name) const {
    return t != nullptr ? mwUtf_GetColumnIndex(t, name) : -1;
  }
  bool Value(int32_t row, const char* name, MwUtfValue* v) const {
    const int32_t c = Column(name);
    return c >= 0 && row >= 0 && row < rows && mwUtf_GetValue(t, row, c, v) == MW_RESULT_OK &&
           v->type != MW_UTF_TYPE_EMPTY;
  }
  // Integer columns of any integer type; fallback when missing.
  int64_t Int(int32_t row, const char* name, int64_t fallback) const {
    MwUtfValue v{};
    if (!Value(row, name, &v)) return fallback;
    switch (v.type) {
      case MW_UTF_TYPE_UINT8:
        return v.u8;
      case MW_UTF_TYPE_SINT8:
        return v.s8;
      case MW_UTF_TYPE_UINT16:
        return v.u16;
      case MW_UTF_TYPE_SINT16:
        return v.s16;
      case MW_UTF_TYPE_UINT32:
        return v.u32;
      case MW_UTF_TYPE_SINT32:
        return v.s32;
      case MW_UTF_TYPE_UINT64:
        return static_cast<int64_t>(v.u64);
      case MW_UTF_TYPE_SINT64:
        return v.s64;
      default:
        return fallback;
    }
  }
  float Float(int32_t row, const char* name, float fallback) const {
    MwUtfValue v{};
    if (!Value(row, name, &v)) return fallback;
    if (v.type == MW_UTF_TYPE_FLOAT) return v.f32;
    if (v.type == MW_UTF_TYPE_DOUBLE) return static_cast<float>(v.f64);
    return static_cast<float>(Int(row, name, 0));
  }
  const char* Str(int32_t row, const char* name) const {
    MwUtfValue v{};
    if (!Value(row, name, &v) || v.type != MW_UTF_TYPE_STRING || v.str == nullptr) return "";
    return v.str;
  }
  bool Data(int32_t row, const char* name, const uint8_t** ptr, int32_t* size) const {
    MwUtfValue v{};
    if (!Value(row, name, &v) || v.type != MW_UTF_TYPE_DATA) return false;
    *ptr = v.data.ptr;
    *size = static_cast<int32_t>(std::min<uint32_t>(v.data.size, 0x7FFFFFFF));
    return v.data.ptr != nullptr || v.data.size == 0;
  }
  // The row whose string column equals name, or -1.
  int32_t Find(const char* column, const char* name) const {
    if (name == nullptr) return -1;
    for (int32_t r = 0; r < rows; ++r)
      if (std::strcmp(Str(r, column), name) == 0) return r;
    return -1;
  }
};

uint32_t TsBe32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}
float TsBeFloat(const uint8_t* p) {
  const uint32_t bits = TsBe32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Every table of one image.
struct TsTables {
  TsTable top;
  uint32_t version = 0;
  uint32_t target = 0;
  bool target_ok = true;
  TsTable categories, groups, aisacs, actions, variables, selectors, labels, limit_names;
  TsTable bus_settings, dsp_buses, snapshots, fx, bus_names, limits;
  bool has_voice_limits = false;
  std::vector<int32_t> voice_limits;
  // The current label of each selector (-1: none), which the game sets at
  // run time; it starts at the selector's "DefaultLabel" column.
  std::vector<int32_t> selector_states;
  // Global AISACs (read by column position): the two kinds and their
  // graphs, whose caches are written into a copy of the graph table.
  MwAuraExTable global_aisacs[2] = {};
  MwAuraExTable aisac_graphs = {};
  MwAuraExTable aisac_modulations = {};
  std::vector<uint8_t> graph_copy;
  MwAuraExAisacTables aisac_views[2] = {};

  void Close() {
    for (MwAuraExTable& t : global_aisacs) mwAuraExTable_Close(&t);
    mwAuraExTable_Close(&aisac_graphs);
    mwAuraExTable_Close(&aisac_modulations);
    graph_copy.clear();
    aisac_views[0] = aisac_views[1] = MwAuraExAisacTables{};
    for (TsTable* t :
         {&top, &categories, &groups, &aisacs, &actions, &variables, &selectors, &labels,
          &limit_names, &bus_settings, &dsp_buses, &snapshots, &fx, &bus_names, &limits})
      t->Close();
    has_voice_limits = false;
    voice_limits.clear();
    selector_states.clear();
    version = target = 0;
    target_ok = true;
  }
  // A nested table read by column position; false when it is there but
  // cannot be opened.
  bool OpenPositional(MwAuraExTable* out, const char* column, bool copy) {
    const uint8_t* ptr = nullptr;
    int32_t size = 0;
    if (!top.Data(0, column, &ptr, &size) || ptr == nullptr || size <= 0) return true;
    void* data = const_cast<uint8_t*>(ptr);  // read only, unless copied
    if (copy) {
      graph_copy.assign(ptr, ptr + size);
      data = graph_copy.data();
    }
    return mwAuraExTable_Open(out, data, size, MW_AURAEX_CUE_SUBTABLE_MAX_COLUMNS) == 1;
  }
  void OpenNested(TsTable* out, const char* column) {
    const uint8_t* ptr = nullptr;
    int32_t size = 0;
    if (top.Data(0, column, &ptr, &size) && size > 0) out->Open(ptr, size);
  }
};

// Opens the top table: an "@UTF" table named "Scf" with the identifier.
bool TsOpenTop(const void* image, int64_t size, TsTable* top) {
  // The signature is checked first so that a foreign block never reaches
  // the table reader's own reports.
  if (image == nullptr || size < 8 || std::memcmp(image, "@UTF", 4) != 0) return false;
  top->Open(image, size);
  if (top->t == nullptr || top->rows < 1) return false;
  const char* name = mwUtf_GetTableName(top->t);
  return name != nullptr && std::strcmp(name, "Scf") == 0 &&
         std::strncmp(top->Str(0, "FileIdentifier"), "SCF ", 4) == 0;
}

// Opens the tables the image's version provides.
bool TsOpen(const void* image, int64_t size, TsTables* s) {
  s->Close();
  if (!TsOpenTop(image, size, &s->top)) return false;
  s->version = static_cast<uint32_t>(s->top.Int(0, "Version", 0));
  s->target = static_cast<uint32_t>(s->top.Int(0, "Target", 0));
  s->target_ok = s->target == 0 || s->target == 6;
  const uint32_t v = s->version;
  s->OpenNested(&s->categories, "CategoryTable");
  s->OpenNested(&s->groups, "CategoryGroupTable");
  s->OpenNested(&s->aisacs, "AisacControlNameTable");
  s->OpenNested(&s->limit_names, "VoiceLimitGroupNameTable");
  s->OpenNested(&s->limits, "LimitsTable");
  if (v >= MW_AURAEX_SCF_ACTIONS_VERSION) s->OpenNested(&s->actions, "CategoryActionTable");
  if (v >= MW_AURAEX_SCF_GAME_VARIABLE_VERSION) s->OpenNested(&s->variables, "GameVariableTable");
  if (v >= MW_AURAEX_SCF_SELECTOR_VERSION) {
    s->OpenNested(&s->selectors, "SelectorTable");
    s->OpenNested(&s->labels, "SelectorLabelTable");
    s->selector_states.assign(static_cast<size_t>(std::max(s->selectors.rows, 0)), -1);
  }
  if (v >= MW_AURAEX_SCF_COUNTED_VERSION) s->OpenNested(&s->bus_names, "DspBusNameTable");
  if (s->target_ok) {
    s->OpenNested(&s->bus_settings, "DspBusSettingTable");
    s->OpenNested(&s->dsp_buses, "DspBusTable");
    if (v >= MW_AURAEX_SCF_SNAPSHOT_VERSION) s->OpenNested(&s->snapshots, "DspSnapshotTable");
    s->OpenNested(&s->fx, "DspFxTable");
  }
  if (!s->OpenPositional(&s->global_aisacs[0], "GlobalAisacTable", false) ||
      (v >= MW_AURAEX_SCF_GLOBAL_AISAC2_VERSION &&
       !s->OpenPositional(&s->global_aisacs[1], "GlobalAisacTable2", false)) ||
      !s->OpenPositional(&s->aisac_graphs, "AisacGraphTable", true) ||
      !s->OpenPositional(&s->aisac_modulations, "AisacAutoModulationTable", false))
    return false;
  mwAuraExAisacGraph_ClearCache(&s->aisac_graphs);
  for (int32_t k = 0; k < 2; ++k)
    s->aisac_views[k] =
        MwAuraExAisacTables{&s->global_aisacs[k], &s->aisac_graphs, &s->aisac_modulations};
  // The voice-limit-group list: a count and one limit per group, all
  // big-endian; a count beyond the block makes the list absent.
  const uint8_t* ptr = nullptr;
  int32_t bytes = 0;
  if (s->top.Data(0, "VoiceLimitGroupList", &ptr, &bytes) && bytes >= 4) {
    const uint32_t n = TsBe32(ptr);
    if (n <= static_cast<uint32_t>((bytes - 4) / 4)) {
      s->has_voice_limits = true;
      s->voice_limits.resize(n);
      for (uint32_t i = 0; i < n; ++i)
        s->voice_limits[i] = static_cast<int32_t>(TsBe32(ptr + 4 + 4 * static_cast<size_t>(i)));
    }
  }
  return true;
}

void TsFillInformation(const TsTables& s, MwAuraExScfInformation* out) {
  *out = MwAuraExScfInformation{};
  out->header[0] = s.version;
  out->header[1] = s.target;
  out->header[2] = static_cast<uint32_t>(s.top.Int(0, "ToolVersion", 0));
  out->header[3] = static_cast<uint32_t>(s.top.Int(0, "Flags", 0));
  out->aisac_rows = s.aisacs.rows;
  out->categories = s.categories.rows;
  out->categories_per_playback =
      static_cast<int32_t>(std::clamp<int64_t>(s.top.Int(0, "CategoriesPerPlayback", 0), 0, 255));
  out->category_groups = s.groups.rows;
  out->dsp_bus_settings = s.bus_settings.rows;
  out->game_variable_rows = s.variables.rows;
  out->dsp_bus_names = s.bus_names.rows;
  if (s.version < MW_AURAEX_SCF_COUNTED_VERSION) {
    out->largest_bus_count = 8;
    out->game_variables = 8;
  } else {
    out->largest_bus_count = 1;
    for (int32_t r = 0; r < s.bus_settings.rows; ++r) {
      out->largest_bus_count = static_cast<int32_t>(std::clamp<int64_t>(
          s.bus_settings.Int(r, "NumBuses", 0), out->largest_bus_count, 0x7FFF));
    }
    out->game_variables = s.variables.rows;
    if (s.variables.rows > 0 && s.variables.Str(0, "Name")[0] == '\0') --out->game_variables;
  }
  out->voice_limit_groups = s.has_voice_limits ? static_cast<int32_t>(s.voice_limits.size()) : 0;
}

struct TsState {
  TsTables tables;
  bool attached = false;
  int32_t use = 0;
  MwAuraExScfInformation info{};
};
TsState& Ts() {
  static TsState state;
  return state;
}

// Lookups without an attached SCF report their own code.
bool TsReady(const char* code, bool warning = false) {
  if (Ts().attached) return true;
  mwErr_NotifyFormat(warning ? MW_ERR_LEVEL_WARNING : MW_ERR_LEVEL_ERROR,
                     "%s:SCF file is not registered.", reinterpret_cast<uintptr_t>(code));
  return false;
}

const char* const kTsFixedBuses[8] = {"BUS0", "BUS1", "BUS2", "BUS3",
                                      "BUS4", "BUS5", "BUS6", "BUS7"};

}  // namespace

// ---- Image counts (registration reads them before attaching) --------------------------

int32_t mwAuraExScf_ReadInformation(const void* image, int64_t size, MwAuraExScfInformation* out) {
  if (out == nullptr) return 0;
  TsTables s;
  if (!TsOpen(image, size, &s)) return 0;
  TsFillInformation(s, out);
  return 1;
}

int32_t mwAuraExScf_ReadRequirements(const void* image, int64_t size,
                                     MwAuraExScfRequirements* out) {
  if (out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2016041903", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  *out = MwAuraExScfRequirements{};
  TsTables s;
  if (!TsOpen(image, size, &s)) return 0;
  TsFillInformation(s, &out->information);
  if (s.limits.rows > 0) {
    const TsTable& t = s.limits;
    MwAuraExScfLimits& l = out->limits;
    auto count = [&t](const char* name) {
      return static_cast<int32_t>(std::clamp<int64_t>(t.Int(0, name, 0), INT32_MIN, INT32_MAX));
    };
    l.virtual_voices = count("MaxVirtualVoices");
    l.parameter_blocks = count("MaxParameterBlocks");
    l.sequences = count("MaxSequences");
    l.tracks = count("MaxTracks");
    l.track_items = count("MaxTrackItems");
    l.max_pitch = t.Float(0, "MaxPitch", 0.0f);
    l.faders = count("MaxFaders");
    std::strncpy(l.default_dsp_bus_setting, t.Str(0, "DefaultDspBusSetting"),
                 sizeof(l.default_dsp_bus_setting) - 1);
  }
  out->valid = 1;
  return 1;
}

// ---- Attaching --------------------------------------------------------------------------

int32_t mwAuraExScf_Attach(const void* data, int64_t size) {
  TsState& s = Ts();
  if (data == nullptr || size <= 0) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2015042302", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  if (s.attached) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010012602:SCF File is already set.");
    return 0;
  }
  if (!TsOpen(data, size, &s.tables)) {
    s.tables.Close();
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010012613:Failed to initialize MwAuraTblScf. Maybe, This SCF file was made "
                 "by newer format. Please update APX2 library.");
    return 0;
  }
  TsFillInformation(s.tables, &s.info);
  if (s.tables.version <= MW_AURAEX_SCF_OLDEST_REFUSED_VERSION) {
    s.tables.Close();
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2010031601:SCF file is made by older format.");
    return 0;
  }
  if (mwAuraEx_IsInitialized() != 0 &&
      s.info.categories_per_playback > mwAuraEx_GetCategoriesPerPlayback()) {
    s.tables.Close();
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                       "E2012112101:The number of categories per playback(%d) is over specified "
                       "MwAuraExConfig.categories_per_playback.",
                       static_cast<uintptr_t>(s.info.categories_per_playback));
    return 0;
  }
  if (!s.tables.target_ok) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                       "W2010071401:The target information(%d) of the SCF does not match.",
                       static_cast<uintptr_t>(s.tables.target));
  }
  s.attached = true;
  s.use = 0;
  return 1;
}

void mwAuraExScf_Detach() {
  TsState& s = Ts();
  if (s.use > 0)
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2010012605:This config binary is still used.");
  s.tables.Close();
  s.attached = false;
  s.use = 0;
  s.info = MwAuraExScfInformation{};
}

int32_t mwAuraExScf_IsAttached() { return Ts().attached ? 1 : 0; }

void mwAuraExScf_ChangeUse(int32_t delta) {
  TsState& s = Ts();
  s.use = std::max(s.use + delta, 0);
}

int32_t mwAuraExScf_GetInfo(MwAuraExScfInformation* out) {
  if (out == nullptr) return 0;
  *out = Ts().info;
  return Ts().attached ? 1 : 0;
}

uint32_t mwAuraExScf_GetVersion() { return Ts().attached ? Ts().tables.version : 0; }

// ---- Categories -------------------------------------------------------------------------

int32_t mwAuraExScf_GetNumCategories() { return Ts().attached ? Ts().tables.categories.rows : 0; }
int32_t mwAuraExScf_GetNumCategoryGroups() { return Ts().attached ? Ts().tables.groups.rows : 0; }

int32_t mwAuraExScf_GetCategoryIndexById(uint32_t id) {
  if (!TsReady("E2017122201")) return -1;
  const TsTable& t = Ts().tables.categories;
  for (int32_t r = 0; r < t.rows; ++r)
    if (static_cast<uint32_t>(t.Int(r, "Id", r)) == id) return r;
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2013013001:Specified category id '%d' is not found.",
                     static_cast<uintptr_t>(id));
  return -1;
}

int32_t mwAuraExScf_GetCategoryIndexByName(const char* name) {
  if (!TsReady("E2017122202")) return -1;
  return Ts().tables.categories.Find("Name", name);
}

int32_t mwAuraExScf_GetCategoryInfo(int32_t index, MwAuraExScfCategoryRow* out) {
  if (out == nullptr) return 0;
  *out = MwAuraExScfCategoryRow{0,      -1,      "", 1.0f, -1, 0, 0, 0, 0, 0, {nullptr, nullptr},
                                {0, 0}, nullptr, 0};
  if (!TsReady("E2017122203")) return 0;
  const TsTables& s = Ts().tables;
  const TsTable& t = s.categories;
  if (index < 0 || index >= t.rows) return 0;
  out->id = static_cast<uint32_t>(t.Int(index, "Id", index));
  const int64_t group = t.Int(index, "GroupIndex", -1);
  out->group = group >= 0 && group < s.groups.rows ? static_cast<int32_t>(group) : -1;
  out->name = t.Str(index, "Name");
  out->volume = t.Float(index, "Volume", 1.0f);
  if (s.version >= MW_AURAEX_SCF_CUE_LIMIT_VERSION) {
    const int64_t limit = t.Int(index, "CueLimit", -1);
    out->cue_limit = limit >= 0 && limit <= 0xFFFF ? static_cast<int32_t>(limit) : -1;
    out->cue_limit_type = static_cast<uint8_t>(t.Int(index, "CueLimitType", 0));
  }
  out->retrigger_interval_ms = static_cast<uint16_t>(t.Int(index, "RetriggerInterval", 0));
  out->fade_in_ms = static_cast<uint16_t>(t.Int(index, "FadeInTime", 0));
  out->fade_out_ms = static_cast<uint16_t>(t.Int(index, "FadeOutTime", 0));
  out->last_trigger_us = static_cast<uint64_t>(t.Int(index, "LastTrigger", 0));
  if (!t.Data(index, "Aisacs", &out->aisacs, &out->aisac_bytes) || out->aisacs == nullptr) {
    out->aisacs = nullptr;
    out->aisac_bytes = 0;
  }
  const char* const lists[2] = {"ParameterCommands", "ParameterCommands2"};
  for (int32_t i = 0; i < 2; ++i) {
    if (!t.Data(index, lists[i], &out->commands[i], &out->command_sizes[i]) ||
        out->commands[i] == nullptr) {
      out->commands[i] = nullptr;
      out->command_sizes[i] = 0;
    }
  }
  return 1;
}

int32_t mwAuraExScf_CheckCategoryLimits(int32_t* max_categories, int32_t* max_groups) {
  if (max_categories == nullptr || max_groups == nullptr) return 0;
  if (!TsReady("E2017122204")) return 0;
  const TsTables& s = Ts().tables;
  if (*max_categories < s.categories.rows) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010051300:Too many categories. (Increase max_categories of MwAuraExConfig.)");
    return 0;
  }
  int32_t groups = 0;
  for (int32_t r = 0; r < s.categories.rows; ++r) {
    const int64_t g = s.categories.Int(r, "GroupIndex", -1);
    if (g >= 0 && g < s.groups.rows) groups = std::max(groups, static_cast<int32_t>(g) + 1);
  }
  groups = std::max(groups, s.groups.rows);
  if (*max_groups < groups) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2010051302:Too many category groups. (Increase max_categories of "
                 "MwAuraExConfig.)");
    return 0;
  }
  *max_categories = s.categories.rows;
  *max_groups = groups;
  return 1;
}

int32_t mwAuraExScf_GetNumCategoryActions() { return Ts().attached ? Ts().tables.actions.rows : 0; }

int32_t mwAuraExScf_GetCategoryAction(int32_t index, MwAuraExScfCategoryActionRow* out) {
  if (out == nullptr || !TsReady("E2017122205")) return 0;
  const TsTable& t = Ts().tables.actions;
  if (index < 0 || index >= t.rows) return 0;
  auto u16 = [&](const char* name, int64_t fallback) {
    return static_cast<uint16_t>(t.Int(index, name, fallback));
  };
  out->category = u16("Category", 0xFFFF);
  out->target = u16("Target", 0xFFFF);
  out->parameter = u16("Parameter", 0xFFFF);
  out->value = t.Float(index, "Value", 1.0f);
  out->start_ms =
      static_cast<int32_t>(std::clamp<int64_t>(t.Int(index, "StartTime", 0), 0, 0xFFFF));
  out->end_ms = static_cast<int32_t>(std::clamp<int64_t>(t.Int(index, "EndTime", 0), 0, 0xFFFF));
  out->start_curve = static_cast<uint8_t>(t.Int(index, "StartCurve", 0));
  out->end_curve = static_cast<uint8_t>(t.Int(index, "EndCurve", 0));
  out->key_on_start = u16("KeyOnStart", 0xFFFF);
  out->key_on_end = u16("KeyOnEnd", 0xFFFF);
  out->mode = static_cast<uint8_t>(t.Int(index, "Mode", 0));
  out->count_selector = static_cast<uint8_t>(t.Int(index, "CountSelector", 0));
  out->hold_ms =
      static_cast<int32_t>(std::clamp<int64_t>(t.Int(index, "HoldTime", 0), 0, INT32_MAX));
  return 1;
}

// ---- Buses ---------------------------------------------------------------------------------

uint16_t mwAuraExScf_GetBusIndexByName(const char* name) {
  if (name == nullptr) return MW_AURAEX_SCF_NOT_FOUND;
  const TsState& s = Ts();
  if (s.attached && s.tables.version >= MW_AURAEX_SCF_COUNTED_VERSION) {
    const int32_t r = s.tables.bus_names.Find("Name", name);
    return r >= 0 && r < 0xFFFF ? static_cast<uint16_t>(r) : MW_AURAEX_SCF_NOT_FOUND;
  }
  if (std::strcmp(name, "MasterOut") == 0) return 0;
  for (uint16_t i = 0; i < 8; ++i)
    if (std::strcmp(name, kTsFixedBuses[i]) == 0) return i;
  return MW_AURAEX_SCF_NOT_FOUND;
}

int32_t mwAuraExScf_ExistsBus(const char* name) {
  if (mwAuraExScf_GetBusIndexByName(name) != MW_AURAEX_SCF_NOT_FOUND) return 1;
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2014080522:Specified bus '%s' is not found.",
                     reinterpret_cast<uintptr_t>(name != nullptr ? name : "NULL"));
  return 0;
}

uint16_t mwAuraExScf_GetMasterBusIndex() {
  const uint16_t master = mwAuraExScf_GetBusIndexByName("MasterOut");
  return master != MW_AURAEX_SCF_NOT_FOUND ? master : mwAuraExScf_GetBusIndexByName("BUS0");
}

int32_t mwAuraExScf_GetNumBuses() {
  const TsState& s = Ts();
  if (!s.attached || s.tables.version < MW_AURAEX_SCF_COUNTED_VERSION) return 8;
  const TsTable& t = s.tables.bus_names;
  return t.rows > 0 && t.Str(0, "Name")[0] == '\0' ? t.rows - 1 : t.rows;
}

// ---- Game variables, selectors, voice limit groups, AISAC names --------------------------

int32_t mwAuraExScf_GetNumGameVariables() { return Ts().attached ? Ts().tables.variables.rows : 0; }

int32_t mwAuraExScf_GetGameVariableById(uint32_t id, float* value) {
  if (value == nullptr || !TsReady("E2017122210")) return 0;
  const TsTable& t = Ts().tables.variables;
  for (int32_t r = 0; r < t.rows; ++r) {
    if (static_cast<uint32_t>(t.Int(r, "Id", r)) != id) continue;
    *value = t.Float(r, "Value", 0.0f);
    return 1;
  }
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2012091300:Not exist game-variable 'ID:%d'",
                     static_cast<uintptr_t>(id));
  return 0;
}

int32_t mwAuraExScf_GetGameVariableByName(const char* name, float* value) {
  if (value == nullptr || !TsReady("E2017122211")) return 0;
  const TsTable& t = Ts().tables.variables;
  const int32_t r = name != nullptr && name[0] != '\0' ? t.Find("Name", name) : -1;
  if (r < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2012091301:Not exist game-variable 'Name:%s'",
                       reinterpret_cast<uintptr_t>(name != nullptr ? name : "NULL"));
    return 0;
  }
  *value = t.Float(r, "Value", 0.0f);
  return 1;
}

namespace {

void TsSelectorOf(int32_t r, MwAuraExScfSelector* out) {
  const TsTables& s = Ts().tables;
  const int64_t first = s.selectors.Int(r, "FirstLabel", 0);
  const int64_t count = s.selectors.Int(r, "LabelCount", 0);
  // Bounded by the label table: a selector never names labels it lacks.
  const int64_t f = std::clamp<int64_t>(first, 0, s.labels.rows);
  *out = MwAuraExScfSelector{r, s.selectors.Str(r, "Name"), 0, static_cast<int32_t>(f)};
  out->label_count = static_cast<int32_t>(std::clamp<int64_t>(count, 0, s.labels.rows - f));
}

}  // namespace

int32_t mwAuraExScf_GetSelectorByName(const char* name, MwAuraExScfSelector* out) {
  if (out == nullptr || !TsReady("E2017122212")) return 0;
  const int32_t r = Ts().tables.selectors.Find("Name", name);
  if (r < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2013081350:Specified selector '%s' is not found.",
                       reinterpret_cast<uintptr_t>(name != nullptr ? name : "NULL"));
    return 0;
  }
  TsSelectorOf(r, out);
  return 1;
}

int32_t mwAuraExScf_GetSelectorLabel(int32_t selector, int32_t label, int32_t* value,
                                     const char** name) {
  if (!TsReady("E2017122213")) return 0;
  const TsTables& s = Ts().tables;
  if (selector < 0 || selector >= s.selectors.rows) return 0;
  MwAuraExScfSelector sel{};
  TsSelectorOf(selector, &sel);
  if (label < 0 || label >= sel.label_count) return 0;
  if (value != nullptr) *value = label;
  if (name != nullptr) *name = s.labels.Str(sel.first_label + label, "Name");
  return 1;
}

int32_t mwAuraExScf_FindSelectorLabel(const char* selector, const char* label,
                                      int32_t* selector_index, int32_t* label_index) {
  if (selector_index != nullptr) *selector_index = -1;
  if (label_index != nullptr) *label_index = -1;
  if (!TsReady("E2017122214")) return 0;
  const TsTables& s = Ts().tables;
  const int32_t r = s.selectors.Find("Name", selector);
  if (r < 0) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2013080942:Specified selector '%s' is not found.",
                       reinterpret_cast<uintptr_t>(selector != nullptr ? selector : "NULL"));
    return 0;
  }
  if (selector_index != nullptr) *selector_index = r;
  MwAuraExScfSelector sel{};
  TsSelectorOf(r, &sel);
  for (int32_t i = 0; label != nullptr && i < sel.label_count; ++i) {
    if (std::strcmp(s.labels.Str(sel.first_label + i, "Name"), label) != 0) continue;
    if (label_index != nullptr) *label_index = i;
    return 1;
  }
  mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                     "W2013080943:Specified selector label '%s' is not found.",
                     reinterpret_cast<uintptr_t>(label != nullptr ? label : "NULL"));
  return 0;
}

namespace {

// The selector's label count, or -1 for a selector the SCF does not have.
int32_t TsSelectorLabels(int32_t selector) {
  const TsState& st = Ts();
  if (!st.attached || selector < 0 ||
      selector >= static_cast<int32_t>(st.tables.selector_states.size()))
    return -1;
  MwAuraExScfSelector sel{};
  TsSelectorOf(selector, &sel);
  return sel.label_count;
}

}  // namespace

int32_t mwAuraExScf_GetSelectorState(int32_t selector) {
  if (TsSelectorLabels(selector) < 0) return -1;
  TsTables& s = Ts().tables;
  int32_t& state = s.selector_states[static_cast<size_t>(selector)];
  if (state == -1) {
    // Not set at run time yet: the SCF's default (0xFFFF or a label the
    // selector lacks: none).
    const int64_t d = s.selectors.Int(selector, "DefaultLabel", 0xFFFF);
    if (d >= 0 && d < TsSelectorLabels(selector)) state = static_cast<int32_t>(d);
  }
  return state;
}

int32_t mwAuraExScf_SetSelectorState(int32_t selector, int32_t label) {
  const int32_t labels = TsSelectorLabels(selector);
  if (labels < 0 || label < 0 || label >= labels) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2026121680:Selector %d has no such label.",
                       static_cast<uintptr_t>(static_cast<uint32_t>(selector)));
    return 0;
  }
  Ts().tables.selector_states[static_cast<size_t>(selector)] = label;
  return 1;
}

int32_t mwAuraExScf_GetVoiceLimitGroupIndex(const char* name) {
  if (!TsReady("E2017122215")) return -1;
  const TsTables& s = Ts().tables;
  const int32_t r = s.limit_names.Find("Name", name);
  if (r >= 0 && r < static_cast<int32_t>(s.voice_limits.size())) return r;
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR,
                     "E2013013002:Specified voice limit group name '%s' is not found.",
                     reinterpret_cast<uintptr_t>(name != nullptr ? name : "NULL"));
  return -1;
}

int32_t mwAuraExScf_GetVoiceLimitList(int32_t* count, const int32_t** limits) {
  if (count != nullptr) *count = 0;
  if (limits != nullptr) *limits = nullptr;
  if (!TsReady("E2017122216") || !Ts().tables.has_voice_limits) return 0;
  if (count != nullptr) *count = static_cast<int32_t>(Ts().tables.voice_limits.size());
  if (limits != nullptr) *limits = Ts().tables.voice_limits.data();
  return 1;
}

int32_t mwAuraExScf_GetIndexByName(const char* name) {
  if (!TsReady("W2010110101", true)) return -1;
  const TsTable& t = Ts().tables.aisacs;
  const int32_t r = t.Find("Name", name);
  return r >= 0 ? static_cast<int32_t>(t.Int(r, "Id", r)) : -1;
}

// ---- DSP -----------------------------------------------------------------------------------

int32_t mwAuraExScf_GetNumDspSettings() {
  return Ts().attached ? Ts().tables.bus_settings.rows : 0;
}
int32_t mwAuraExScf_GetNumDspFx() { return Ts().attached ? Ts().tables.fx.rows : 0; }

namespace {
const char* const kTsFxNames[18] = {
    "MWARE/Reverb",     "MWARE/Echo",        "MWARE/Biquad",        "MWARE/Bandpass",
    "MWARE/Compressor", "MWARE/Delay",       "MWARE/PitchShifter",  "MWARE/3BandsEQ",
    "MWARE/Chorus",     "MWARE/Flanger",     "MWARE/Distortion",    "MWARE/AmplitudeAnalyzer",
    "MWARE/Surrounder", "MWARE/I3DL2Reverb", "MWARE/MultiTapDelay", "MWARE/Limiter",
    "MWARE/Matrix",     "MWARE/32BandsEQ"};
}  // namespace

int32_t mwAuraExScf_GetDspFxTypeByName(const char* name) {
  for (int32_t i = 0; name != nullptr && i < 18; ++i)
    if (std::strcmp(name, kTsFxNames[i]) == 0) return i + 1;
  return 255;
}

namespace {

float TsDb(float v) { return std::pow(10.0f, v * 0.05f); }

void TsWarnCapacity(const char* what) {
  mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING,
                     "W2026121580:Specified DSP parameter buffer size is not enough (in %s).",
                     reinterpret_cast<uintptr_t>(what));
}

// Packed records of the older effect types: each field is read from its
// byte position (big-endian) into a parameter (target >= 0) or a settings
// value (target -1 - i), converted by its kind, for the versions it names.
enum TsFieldKind : uint8_t {
  kTsWord,    // a float word as stored
  kTsByte,    // one byte as a number
  kTsDb,      // a float word of decibels: 10^(v / 20)
  kTsCutoff,  // a normalised float word to Hz
  kTsCents,   // a float word of cents: 2^(v / 1200)
  kTsU32,     // an unsigned 32-bit word as a number
  kTsS32,     // a signed 32-bit word as a number
  kTsConst,   // no bytes: the constant
  kTsWindow,  // one byte indexing 128, 256, 512, 1024, 2048
  kTsFrames,  // one byte indexing 1, 2, 4, 8
};
struct TsField {
  int16_t at;
  uint8_t kind;
  int8_t target;
  float constant;
  uint32_t from;   // the field exists from this version
  uint32_t below;  // and before this one (0: no end)
};
struct TsPacked {
  int32_t type;
  const char* warning;  // capacity below need_p / need_s
  int32_t need_p;
  int32_t need_s;
  int32_t write_p;
  int32_t write_s;
  int32_t size_words;  // 0: the written parameter count
  int32_t size_words_later;
  uint32_t later;  // version from which size_words_later applies
  int32_t count;
  TsField fields[18];
};

constexpr int8_t TsS(int i) { return static_cast<int8_t>(-1 - i); }

// Echo, the equalisers and the multi-word tables are read apart.
const TsPacked kTsPacked[] = {
    {1,
     "W2017020710:Specified DSP parameter buffer size is not enough (in Reverb DSP).",
     5,
     3,
     5,
     3,
     7,
     8,
     0x880000,
     8,
     {{0, kTsWord, 4, 0, 0, 0},
      {4, kTsWord, 3, 0, 0, 0},
      {8, kTsWord, TsS(0), 0, 0, 0},
      {12, kTsWord, TsS(1), 0, 0, 0},
      {16, kTsWord, 2, 0, 0, 0},
      {20, kTsWord, 0, 0, 0, 0},
      {24, kTsWord, 1, 0, 0, 0},
      {28, kTsByte, TsS(2), 0, 0x880000, 0}}},
    {3,
     "W2017020711:Specified DSP parameter buffer size is not enough (in Biquad Filter DSP).",
     4,
     0,
     4,
     0,
     0,
     0,
     0,
     4,
     {{0, kTsByte, 0, 0, 0, 0},
      {1, kTsCutoff, 1, 0, 0, 0},
      {5, kTsWord, 2, 0, 0, 0},
      {9, kTsWord, 3, 0, 0, 0}}},
    {4,
     "W2017020712:Specified DSP parameter buffer size is not enough (in Bandpass Filter DSP).",
     2,
     0,
     2,
     0,
     0,
     0,
     0,
     2,
     {{0, kTsCutoff, 1, 0, 0, 0}, {4, kTsCutoff, 0, 0, 0, 0}}},
    {5,
     "W2017020713:Specified DSP parameter buffer size is not enough (in Compressor DSP).",
     9,
     2,
     9,
     2,
     10,
     10,
     0,
     12,
     {{0, kTsDb, 0, 0, 0, 0},
      {4, kTsWord, 1, 0, 0, 0},
      {8, kTsWord, 2, 0, 0, 0},
      {12, kTsWord, 3, 0, 0, 0},
      {16, kTsDb, 4, 0, 0, 0},
      {20, kTsWord, 5, 0, 0, 0},
      {0, kTsConst, TsS(0), 256.0f, 0, 0},
      {24, kTsU32, TsS(1), 0, 0x420000, 0},
      {0, kTsConst, TsS(1), 0.0f, 0, 0x420000},
      {28, kTsU32, 6, 0, 0x1130000, 0},
      {32, kTsWord, 7, 0, 0x1130000, 0},
      {36, kTsWord, 8, 0, 0x1130000, 0}}},
    {6,
     "W2017020714:Specified DSP parameter buffer size is not enough (in Delay DSP).",
     1,
     1,
     1,
     1,
     2,
     2,
     0,
     2,
     {{0, kTsWord, TsS(0), 0, 0, 0}, {4, kTsWord, 0, 0, 0, 0}}},
    {7,
     "W2017031645:Specified DSP parameter buffer size is not enough (in PitchShifter DSP).",
     4,
     3,
     4,
     3,
     5,
     5,
     0,
     7,
     {{0, kTsCents, 1, 0, 0, 0},
      {4, kTsCents, 0, 0, 0, 0},
      {8, kTsByte, TsS(0), 0, 0, 0},
      {8, kTsByte, 2, 0, 0, 0},
      {9, kTsWindow, TsS(1), 0, 0, 0},
      {10, kTsFrames, TsS(2), 0, 0, 0},
      {0, kTsConst, 3, 0.0f, 0, 0}}},
    {9,
     "W2017020716:Specified DSP parameter buffer size is not enough (in Chorus DSP).",
     8,
     1,
     8,
     1,
     9,
     9,
     0,
     9,
     {{0, kTsWord, TsS(0), 0, 0, 0},
      {4, kTsWord, 0, 0, 0, 0},
      {8, kTsWord, 2, 0, 0, 0},
      {12, kTsWord, 1, 0, 0, 0},
      {16, kTsWord, 3, 0, 0, 0},
      {20, kTsWord, 4, 0, 0, 0},
      {24, kTsWord, 5, 0, 0, 0},
      {28, kTsWord, 6, 0, 0, 0},
      {32, kTsWord, 7, 0, 0, 0}}},
    {10,
     "W2017020717:Specified DSP parameter buffer size is not enough (in Flanger DSP).",
     6,
     1,
     6,
     1,
     0,
     0,
     0,
     7,
     {{0, kTsWord, 0, 0, 0, 0},
      {4, kTsWord, 2, 0, 0, 0},
      {8, kTsWord, 1, 0, 0, 0},
      {12, kTsWord, 3, 0, 0, 0},
      {16, kTsWord, 4, 0, 0, 0},
      {20, kTsWord, 5, 0, 0, 0},
      {0, kTsConst, TsS(0), 0.0f, 0, 0}}},
    {11,
     "W2017031646:Specified DSP parameter buffer size is not enough (in Distortion DSP).",
     4,
     0,
     4,
     0,
     0,
     0,
     0,
     4,
     {{0, kTsWord, 0, 0, 0, 0},
      {4, kTsWord, 1, 0, 0, 0},
      {8, kTsWord, 2, 0, 0, 0},
      {12, kTsDb, 3, 0, 0, 0}}},
    // Its one byte is not read; only the settings value is written.
    {12,
     "W2026121583:Specified DSP parameter buffer size is not enough (in AmplitudeAnalyzer DSP).",
     0,
     1,
     0,
     1,
     0,
     0,
     0,
     1,
     {{0, kTsConst, TsS(0), 256.0f, 0, 0}}},
    {13,
     "W2017020718:Specified DSP parameter buffer size is not enough (in Surrounder DSP).",
     3,
     1,
     3,
     1,
     0,
     4,
     0x1010000,
     5,
     {{0, kTsWord, 1, 0, 0, 0},
      {4, kTsDb, 2, 0, 0, 0},
      {8, kTsByte, 0, 0, 0, 0},
      {0, kTsConst, TsS(0), 100.0f, 0, 0x1010000},
      {9, kTsWord, TsS(0), 0, 0x1010000, 0}}},
    {16,
     "W2017031648:Specified DSP parameter buffer size is not enough (in Limiter DSP).",
     6,
     2,
     6,
     2,
     7,
     7,
     0,
     8,
     {{0, kTsByte, 5, 0, 0, 0},
      {1, kTsDb, 0, 0, 0, 0},
      {5, kTsWord, 1, 0, 0, 0},
      {9, kTsWord, 2, 0, 0, 0},
      {13, kTsDb, 3, 0, 0, 0},
      {17, kTsWord, 4, 0, 0, 0},
      {21, kTsS32, TsS(1), 0, 0, 0},
      {0, kTsConst, TsS(0), 256.0f, 0, 0}}},
};

// Runs of plain words: type, warning, parameters, settings values (the
// settings come first in the record), size in words (0: none).
struct TsRun {
  int32_t type;
  const char* warning;
  int32_t parameters;
  int32_t settings;
  int32_t size_words;
};
const TsRun kTsRuns[] = {
    {14, "W2017020719:Specified DSP parameter buffer size is not enough (in I3DL2 Reverb DSP).", 17,
     0, 0},
    {15, "W2017020720:Specified DSP parameter buffer size is not enough (in Multi-Tap Delay DSP).",
     16, 1, 17},
    {17, "W2017020721:Specified DSP parameter buffer size is not enough (in Matrix DSP).", 64, 0,
     0},
};

int32_t TsFieldBytes(uint8_t kind) {
  switch (kind) {
    case kTsConst:
      return 0;
    case kTsByte:
    case kTsWindow:
    case kTsFrames:
      return 1;
    default:
      return 4;
  }
}

// False when a table index is out of range.
bool TsFieldValue(const uint8_t* p, const TsField& f, float* out) {
  static const float kWindows[5] = {128.0f, 256.0f, 512.0f, 1024.0f, 2048.0f};
  static const float kFrames[4] = {1.0f, 2.0f, 4.0f, 8.0f};
  switch (f.kind) {
    case kTsWord:
      *out = TsBeFloat(p);
      return true;
    case kTsByte:
      *out = static_cast<float>(p[0]);
      return true;
    case kTsDb:
      *out = TsDb(TsBeFloat(p));
      return true;
    case kTsCutoff:
      *out = mwAuraExParameter_NormalizedToCutoff(TsBeFloat(p));
      return true;
    case kTsCents:
      *out = std::pow(2.0f, TsBeFloat(p) / 1200.0f);
      return true;
    case kTsU32:
      *out = static_cast<float>(TsBe32(p));
      return true;
    case kTsS32:
      *out = static_cast<float>(static_cast<int32_t>(TsBe32(p)));
      return true;
    case kTsConst:
      *out = f.constant;
      return true;
    case kTsWindow:
      if (p[0] >= 5) return false;
      *out = kWindows[p[0]];
      return true;
    case kTsFrames:
      if (p[0] >= 4) return false;
      *out = kFrames[p[0]];
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t mwAuraExScf_GetDspFxParameters(int32_t index, float* settings, int32_t* settings_count,
                                       float* parameters, int32_t* parameter_count,
                                       uint8_t* extra) {
  if (!TsReady("E2017122218")) return -1;
  if (settings_count == nullptr || parameter_count == nullptr) return -1;
  const int32_t settings_cap = *settings_count;
  const int32_t parameter_cap = *parameter_count;
  if ((settings_cap > 0 && settings == nullptr) || (parameter_cap > 0 && parameters == nullptr))
    return -1;
  const TsTables& s = Ts().tables;
  const TsTable& t = s.fx;
  if (index < 0 || index >= t.rows) return -1;
  if (t.Int(index, "Renderer", 0) != 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2017021604:Invalid sound renderer type.");
    return -1;
  }
  const int32_t type = static_cast<int32_t>(t.Int(index, "Type", 255));
  const uint8_t extra_value = static_cast<uint8_t>(t.Int(index, "Extra", 0));
  auto finish = [&](int32_t p, int32_t st, int32_t size_words) {
    *parameter_count = p;
    *settings_count = st;
    if (extra != nullptr) *extra = extra_value;
    return 4 * (size_words > 0 ? size_words : p);
  };
  if (type == 255) {
    // Both lists as stored; each at most 256 values and never more than the
    // caller's room.
    const uint8_t* sp = nullptr;
    const uint8_t* pp = nullptr;
    int32_t sb = 0;
    int32_t pb = 0;
    if (!t.Data(index, "Settings", &sp, &sb)) sb = 0;
    if (!t.Data(index, "Parameters", &pp, &pb)) pb = 0;
    const int32_t sn = sb / 4;
    const int32_t pn = pb / 4;
    if (sn > 256 || pn > 256) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2026121581:Invalid DSP parameter list (more than 256 values).");
      return -1;
    }
    if (sn > settings_cap || pn > parameter_cap) {
      TsWarnCapacity(t.Str(index, "Name"));
      return -1;
    }
    const char* name = t.Str(index, "Name");
    if (std::strcmp(name, "MWARE/Bandpass") == 0 && (pn > 2 || s.version == 0x1190000)) {
      mwErr_Notify(MW_ERR_LEVEL_ERROR,
                   "E2017080100:Invalid parameter format detected in Bandpass filter. Please "
                   "rebuild SCF by latest AuraStudio (>= Ver. 2.30.03)");
      return -1;
    }
    for (int32_t i = 0; i < sn; ++i) settings[i] = TsBeFloat(sp + 4 * i);
    for (int32_t i = 0; i < pn; ++i) parameters[i] = TsBeFloat(pp + 4 * i);
    if (std::strcmp(name, "MWARE/Surrounder") == 0 && s.version >= 0x1160000 &&
        s.version <= 0x12000FF && pn >= 3) {
      const float first = parameters[0];
      const float second = parameters[1];
      parameters[0] = parameters[2];
      parameters[1] = first;
      parameters[2] = second;
    }
    return finish(pn, sn, 0);
  }
  const uint8_t* rec = nullptr;
  int32_t bytes = 0;
  if (!t.Data(index, "Record", &rec, &bytes)) bytes = 0;
  if (type == 8 || type == 18) {
    // Band count, then 13 bytes per band; four parameters per band.
    const char* warning =
        type == 8
            ? "W2017020715:Specified DSP parameter buffer size is not enough (in 3Bands-EQ DSP)."
            : "W2017031647:Specified DSP parameter buffer size is not enough (in 32Bands-EQ DSP).";
    if (bytes < 1) return -1;
    const int32_t n = rec[0];
    if (settings_cap < 1 || parameter_cap < 4 * n) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING, warning);
      return -1;
    }
    if (bytes < 1 + 13 * n) return -1;
    settings[0] = static_cast<float>(n);
    for (int32_t k = 0; k < n; ++k) {
      const uint8_t* b = rec + 1 + 13 * k;
      parameters[4 * k] = static_cast<float>(b[0]);
      parameters[4 * k + 1] = TsBeFloat(b + 1);
      parameters[4 * k + 2] = TsBeFloat(b + 5);
      parameters[4 * k + 3] = TsDb(TsBeFloat(b + 9));
    }
    return finish(4 * n, 1, 0);
  }
  if (type == 2) {
    // Echo: delay and feedback; newer images lead with the delay range.
    const bool newer = s.version >= 0x600000;
    if (parameter_cap < 2 || settings_cap < 1) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING,
                   "W2017031644:Specified DSP parameter buffer size is not enough (in Echo DSP).");
      return -1;
    }
    if (bytes < (newer ? 12 : 8)) return -1;
    if (newer) {
      settings[0] = TsBeFloat(rec);
      parameters[0] = TsBeFloat(rec + 4);
      parameters[1] = TsBeFloat(rec + 8);
    } else {
      parameters[0] = TsBeFloat(rec);
      parameters[1] = TsBeFloat(rec + 4);
      settings[0] = parameters[0] * 2.0f;
    }
    return finish(2, 1, newer ? 3 : 0);
  }
  for (const TsRun& r : kTsRuns) {
    if (r.type != type) continue;
    if (parameter_cap < r.parameters || settings_cap < r.settings) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING, r.warning);
      return -1;
    }
    if (bytes < 4 * (r.settings + r.parameters)) return -1;
    for (int32_t i = 0; i < r.settings; ++i) settings[i] = TsBeFloat(rec + 4 * i);
    for (int32_t i = 0; i < r.parameters; ++i)
      parameters[i] = TsBeFloat(rec + 4 * (r.settings + i));
    return finish(r.parameters, r.settings, r.size_words);
  }
  for (const TsPacked& l : kTsPacked) {
    if (l.type != type) continue;
    if (parameter_cap < l.need_p || settings_cap < l.need_s) {
      mwErr_Notify(MW_ERR_LEVEL_WARNING, l.warning);
      return -1;
    }
    // The record must hold every field of its version.
    int32_t need = 0;
    for (int32_t i = 0; i < l.count; ++i) {
      const TsField& f = l.fields[i];
      if (s.version < f.from || (f.below != 0 && s.version >= f.below)) continue;
      need = std::max(need, f.at + TsFieldBytes(f.kind));
    }
    if (bytes < need) return -1;
    float values[18] = {};
    for (int32_t i = 0; i < l.count; ++i) {
      const TsField& f = l.fields[i];
      if (s.version < f.from || (f.below != 0 && s.version >= f.below)) {
        values[i] = 0.0f;
        continue;
      }
      if (!TsFieldValue(rec + f.at, f, &values[i])) return -1;
    }
    for (int32_t i = 0; i < l.write_s; ++i) settings[i] = 0.0f;
    for (int32_t i = 0; i < l.write_p; ++i) parameters[i] = 0.0f;
    for (int32_t i = 0; i < l.count; ++i) {
      const TsField& f = l.fields[i];
      if (s.version < f.from || (f.below != 0 && s.version >= f.below)) continue;
      if (f.target >= 0)
        parameters[f.target] = values[i];
      else
        settings[-1 - f.target] = values[i];
    }
    const int32_t size = l.later != 0 && s.version >= l.later ? l.size_words_later : l.size_words;
    return finish(l.write_p, l.write_s, size);
  }
  return -1;
}

int32_t mwAuraExScf_RemapDspFxId(int32_t id) {
  static const int32_t kNew[19] = {0,  5,  4,  2,  1,  9,  3,  6,  7, 10,
                                   11, 12, 13, 14, 15, 16, 17, 18, 19};
  if (id == 255) return 255;
  if (id >= 1 && id <= 18) return kNew[id];
  mwErr_NotifyFormat(MW_ERR_LEVEL_ERROR, "E2013040301:Invalid DSP FX ID (id=%d)",
                     static_cast<uintptr_t>(static_cast<uint32_t>(id)));
  return 0;
}

int32_t mwAuraExScf_GetDspFxType(int32_t index, int32_t* type, int32_t* by_name) {
  if (!TsReady("E2017122219")) return 0;
  const TsTables& s = Ts().tables;
  if (index < 0 || index >= s.fx.rows) return 0;
  const bool named = s.version >= 0x1160000;
  if (type != nullptr) {
    *type = named ? mwAuraExScf_GetDspFxTypeByName(s.fx.Str(index, "Name"))
                  : static_cast<int32_t>(s.fx.Int(index, "Type", 255));
  }
  if (by_name != nullptr) *by_name = named ? 1 : 0;
  return 1;
}

int32_t mwAuraExScf_CopyDspFxParameters(int32_t index, void* buffer, int32_t length,
                                        uint8_t* extra) {
  if (!TsReady("E2017122217")) return 0;
  if (buffer == nullptr || length < 0) return -1;
  std::memset(buffer, 0, static_cast<size_t>(length));
  float settings[256];
  float parameters[256];
  int32_t sc = 256;
  int32_t pc = 256;
  const int32_t result =
      mwAuraExScf_GetDspFxParameters(index, settings, &sc, parameters, &pc, extra);
  if (result < 0) return result;
  const int32_t bytes = std::min(pc * 4, length);
  std::memcpy(buffer, parameters, static_cast<size_t>(bytes));
  return result;
}

int32_t mwAuraExScf_GetDspSettingInfo(const char* name, MwAuraExScfDspSetting* out) {
  if (out != nullptr) *out = MwAuraExScfDspSetting{-1, "", 0, 0};
  if (out == nullptr || name == nullptr || !TsReady("E2017122220")) return 0;
  const TsTables& s = Ts().tables;
  if (!s.target_ok) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2011111111:The target information of the SCF does not match.");
    return 0;
  }
  if (s.bus_settings.rows == 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2012101211:The SCF file has no dsp setting.");
    return 0;
  }
  const int32_t r = s.bus_settings.Find("Name", name);
  if (r < 0) return 0;
  out->index = r;
  out->name = s.bus_settings.Str(r, "Name");
  out->num_buses =
      static_cast<int32_t>(std::clamp<int64_t>(s.bus_settings.Int(r, "NumBuses", 0), 0, 0x7FFF));
  out->first_bus =
      static_cast<int32_t>(std::clamp<int64_t>(s.bus_settings.Int(r, "FirstBus", 0), 0, 0xFFFF));
  return 1;
}

int32_t mwAuraExScf_GetDspBusInfo(int32_t index, MwAuraExScfDspBus* out) {
  if (out == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011120703", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  *out = MwAuraExScfDspBus{};
  const TsState& st = Ts();
  if (!st.attached || st.tables.dsp_buses.t == nullptr) {
    mwErr_NotifyCode(MW_ERR_LEVEL_ERROR, "E2011120704", MW_RESULT_INVALID_PARAMETER);
    return 0;
  }
  const TsTable& t = st.tables.dsp_buses;
  if (index < 0 || index >= t.rows) return 0;
  out->name = t.Str(index, "Name");
  out->volume = t.Float(index, "Volume", 1.0f);
  const uint8_t* p = nullptr;
  int32_t bytes = 0;
  out->pan[0] = 0.0f;
  out->pan[1] = 1.0f;
  out->pan[2] = 1.0f;
  if (t.Data(index, "Pan", &p, &bytes) && p != nullptr && bytes >= 12)
    for (int32_t i = 0; i < 3; ++i) out->pan[i] = TsBeFloat(p + 4 * i);
  if (t.Data(index, "Sends", &p, &bytes) && p != nullptr) {
    const int32_t n = std::min(bytes / 8, MW_AURAEX_SCF_DSP_MAX_SENDS);
    for (int32_t i = 0; i < n; ++i) {
      const uint8_t* e = p + 8 * i;
      out->sends[i] = MwAuraExScfDspSend{(e[0] << 8) | e[1], (e[2] << 8) | e[3], TsBeFloat(e + 4)};
    }
    out->num_sends = n;
  }
  if (t.Data(index, "Effects", &p, &bytes) && p != nullptr) {
    const int32_t n = std::min(bytes / 2, MW_AURAEX_SCF_DSP_MAX_EFFECTS);
    for (int32_t i = 0; i < n; ++i) out->effects[i] = (p[2 * i] << 8) | p[2 * i + 1];
    out->num_effects = n;
  }
  return 1;
}

const char* mwAuraExScf_GetDspFxName(int32_t index) {
  if (!TsReady("E2017122221")) return nullptr;
  const TsTable& fx = Ts().tables.fx;
  if (index < 0 || index >= fx.rows) return nullptr;
  const char* name = fx.Str(index, "Name");
  if (name[0] != '\0') return name;
  const int64_t type = fx.Int(index, "Type", 255);
  return type >= 1 && type <= 18 ? kTsFxNames[type - 1] : nullptr;
}

// ---- Global AISACs -------------------------------------------------------------------------

namespace {

// The kind (0: bit 15 set, 1: otherwise) and row of a global AISAC handle.
int32_t TsAisacKind(uint16_t handle) { return (handle & 0x8000) != 0 ? 0 : 1; }

}  // namespace

const MwAuraExAisacTables* mwAuraExScf_GetAisacTables(uint16_t handle) {
  if (!TsReady("E2017122222")) return nullptr;
  const MwAuraExAisacTables* view = &Ts().tables.aisac_views[TsAisacKind(handle)];
  return view->aisacs != nullptr && view->aisacs->rows > 0 ? view : nullptr;
}

int32_t mwAuraExScf_IsGlobalAisacTables(const void* tables) {
  if (tables == nullptr || !Ts().attached) return 0;
  for (const MwAuraExAisacTables& view : Ts().tables.aisac_views) {
    if (tables == &view) return 1;
  }
  return 0;
}

int32_t mwAuraExScf_GetAisac(uint16_t handle, MwAuraExAisacRow* out) {
  if (out != nullptr) *out = MwAuraExAisacRow{};
  if (out == nullptr || !TsReady("E2017122223")) return 0;
  return mwAuraExTable_ReadAisac(&Ts().tables.global_aisacs[TsAisacKind(handle)],
                                 mwAuraExScf_AisacRow(handle), out);
}

const char* mwAuraExScf_GetAisacName(uint16_t handle) {
  if (!TsReady("E2017122224")) return "";
  return mwAuraExTable_ReadName(&Ts().tables.global_aisacs[TsAisacKind(handle)],
                                mwAuraExScf_AisacRow(handle));
}

int32_t mwAuraExScf_EvaluateAisacGraph(int32_t graph, int32_t control_type, float x, float* out) {
  if (!TsReady("E2017122225")) return 0;
  return mwAuraExAisacGraph_Evaluate(&Ts().tables.aisac_graphs, graph, control_type, x, out);
}

// ---- DSP snapshots ---------------------------------------------------------------------

namespace {

void TsFillSnapshot(const TsTable& t, int32_t r, MwAuraExScfDspSnapshot* out) {
  out->index = r;
  out->name = t.Str(r, "Name");
  out->setting = t.Str(r, "Setting");
  const uint8_t* p = nullptr;
  int32_t bytes = 0;
  if (t.Data(r, "Effects", &p, &bytes) && p != nullptr) {
    out->effects = p;
    out->num_effects = bytes / 8;
  }
  if (t.Data(r, "Volumes", &p, &bytes) && p != nullptr) {
    out->volumes = p;
    out->num_volumes = bytes / 8;
  }
}

}  // namespace

int32_t mwAuraExScf_GetNumDspSnapshots() { return Ts().attached ? Ts().tables.snapshots.rows : 0; }

int32_t mwAuraExScf_GetDspSnapshotByIndex(int32_t index, MwAuraExScfDspSnapshot* out) {
  if (out != nullptr) *out = MwAuraExScfDspSnapshot{-1, "", "", nullptr, 0, nullptr, 0};
  if (out == nullptr || !TsReady("E2017122226")) return 0;
  const TsTables& s = Ts().tables;
  if (!s.target_ok) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012110804:The target information of the SCF does not match.");
    return 0;
  }
  if (s.snapshots.rows == 0) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR, "E2012110805:The SCF file has no dsp setting snapshot.");
    return 0;
  }
  if (index < 0 || index >= s.snapshots.rows) {
    mwErr_Notify(MW_ERR_LEVEL_ERROR,
                 "E2012110806:The specified index is beyond the number of dsp setting snapshots.");
    return 0;
  }
  TsFillSnapshot(s.snapshots, index, out);
  return 1;
}

int32_t mwAuraExScf_GetDspSnapshotByName(const char* setting, const char* name,
                                         MwAuraExScfDspSnapshot* out) {
  if (out != nullptr) *out = MwAuraExScfDspSnapshot{-1, "", "", nullptr, 0, nullptr, 0};
  if (out == nullptr || setting == nullptr || name == nullptr || !TsReady("E2017122227")) return 0;
  const TsTables& s = Ts().tables;
  if (!s.target_ok) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING,
                 "W2012101213:The target information of the SCF does not match.");
    return 0;
  }
  const TsTable& t = s.snapshots;
  if (t.rows == 0) {
    mwErr_Notify(MW_ERR_LEVEL_WARNING, "W2012101212:The SCF file has no dsp setting snapshot.");
    return 0;
  }
  bool setting_has_any = false;
  for (int32_t r = 0; r < t.rows; ++r) {
    if (std::strcmp(t.Str(r, "Setting"), setting) != 0) continue;
    setting_has_any = true;
    if (std::strcmp(t.Str(r, "Name"), name) != 0) continue;
    TsFillSnapshot(t, r, out);
    return 1;
  }
  if (!setting_has_any) {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2012102612:The dsp setting (%s) has no snapshot.",
                       reinterpret_cast<uintptr_t>(setting));
  } else {
    mwErr_NotifyFormat(MW_ERR_LEVEL_WARNING, "W2013103112:Could not find specified snapshot(%s).",
                       reinterpret_cast<uintptr_t>(name));
  }
  return 0;
}

int32_t mwAuraExScf_GetDspSnapshotEffect(const MwAuraExScfDspSnapshot* snapshot, int32_t i,
                                         int32_t* bus, int32_t* slot, int32_t* fx) {
  if (snapshot == nullptr || snapshot->effects == nullptr || i < 0 || i >= snapshot->num_effects)
    return 0;
  const uint8_t* e = snapshot->effects + 8 * static_cast<size_t>(i);
  if (bus != nullptr) *bus = (e[0] << 8) | e[1];
  if (slot != nullptr) *slot = (e[2] << 8) | e[3];
  if (fx != nullptr) *fx = (e[4] << 8) | e[5];
  return 1;
}

int32_t mwAuraExScf_GetDspSnapshotVolume(const MwAuraExScfDspSnapshot* snapshot, int32_t i,
                                         int32_t* bus, float* volume) {
  if (snapshot == nullptr || snapshot->volumes == nullptr || i < 0 || i >= snapshot->num_volumes)
    return 0;
  const uint8_t* e = snapshot->volumes + 8 * static_cast<size_t>(i);
  if (bus != nullptr) *bus = (e[0] << 8) | e[1];
  if (volume != nullptr) *volume = TsBeFloat(e + 4);
  return 1;
}

int32_t mwAuraExScf_InterpolateDspFx(int32_t base, int32_t snapshot, float factor, float* out,
                                     int32_t length) {
  if (!TsReady("E2017122228") || out == nullptr || length < 0) return -1;
  const TsTables& s = Ts().tables;
  const auto renderer = [&](int32_t fx) { return s.fx.Int(fx, "Renderer", 0); };
  if (base < 0 || base >= s.fx.rows || snapshot < 0 || snapshot >= s.fx.rows ||
      renderer(base) != 0 || renderer(snapshot) != 0)
    return -1;
  const int32_t capacity = std::min(length / 4, 256);
  float settings[256];
  float current[256] = {};
  float target[256] = {};
  int32_t sc = 256;
  int32_t cc = 256;
  if (mwAuraExScf_GetDspFxParameters(base, settings, &sc, current, &cc, nullptr) < 0) return -1;
  sc = 256;
  int32_t tc = 256;
  if (mwAuraExScf_GetDspFxParameters(snapshot, settings, &sc, target, &tc, nullptr) < 0) return -1;
  tc = std::min(tc, capacity);  // the caller's room bounds what is written
  for (int32_t i = 0; i < tc; ++i) out[i] = (target[i] - current[i]) * factor + current[i];
  // Switches and counts do not move gradually: they take the snapshot's
  // value as it is.
  int32_t type = 0;
  mwAuraExScf_GetDspFxType(snapshot, &type, nullptr);
  const auto keep = [&](int32_t i) {
    if (i >= 0 && i < tc) out[i] = target[i];
  };
  switch (type) {
    case 10:
      keep(0);
      break;
    case 13:
      keep(1);
      break;
    case 15:
      for (int32_t i = 0; i < 16; i += 4) keep(i);
      break;
    case 16:
      keep(5);
      break;
    case 1:
    case 7:
      keep(2);
      break;
    case 3:
    case 9:
      keep(0);
      break;
    case 5:
      keep(s.version >= 0x1130000 ? 6 : 0);
      break;
    case 8:
    case 18:
      for (int32_t i = 0; i < tc; i += 4) keep(i);
      break;
    default:
      break;
  }
  return 4 * tc;
}
