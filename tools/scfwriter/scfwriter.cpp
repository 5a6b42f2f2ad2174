#include "tools/scfwriter/scfwriter.h"

#include <cstring>
#include <fstream>

#include "middleware/mware/base/mw_utf.h"
#include "tools/utfwriter/utfwriter.h"

namespace scfwriter {

namespace {

using mwtest::UtfCell;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

std::vector<uint8_t> ScfWriterCategories(const std::vector<Category>& categories) {
  UtfWriter w("Category");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("GroupIndex", MW_UTF_TYPE_SINT16, UtfStorage::kPerRow);
  w.AddColumn("Volume", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  w.AddColumn("Id", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
  w.AddColumn("CueLimit", MW_UTF_TYPE_SINT32, UtfStorage::kPerRow);
  w.AddColumn("CueLimitType", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
  w.AddColumn("RetriggerInterval", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  w.AddColumn("FadeInTime", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  w.AddColumn("FadeOutTime", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  w.AddColumn("LastTrigger", MW_UTF_TYPE_UINT64, UtfStorage::kPerRow);
  w.AddColumn("ParameterCommands", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("ParameterCommands2", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  int64_t row = 0;
  for (const Category& c : categories) {
    w.AddRow({UtfCell::Str(c.name), UtfCell::Int(c.group), UtfCell::F32(c.volume),
              UtfCell::Int(c.id >= 0 ? c.id : row), UtfCell::Int(c.cue_limit),
              UtfCell::Int(c.cue_limit_type), UtfCell::Int(c.retrigger_interval_ms),
              UtfCell::Int(c.fade_in_ms), UtfCell::Int(c.fade_out_ms),
              UtfCell::U64(c.last_trigger_us), UtfCell::Data(c.commands),
              UtfCell::Data(c.commands2)});
    ++row;
  }
  return w.Build();
}

std::vector<uint8_t> ScfWriterActions(const std::vector<CategoryAction>& actions) {
  UtfWriter w("CategoryAction");
  const std::pair<const char*, uint8_t> columns[] = {
      {"Category", MW_UTF_TYPE_UINT16},   {"Target", MW_UTF_TYPE_UINT16},
      {"Parameter", MW_UTF_TYPE_UINT16},  {"Value", MW_UTF_TYPE_FLOAT},
      {"StartTime", MW_UTF_TYPE_SINT32},  {"EndTime", MW_UTF_TYPE_SINT32},
      {"StartCurve", MW_UTF_TYPE_UINT8},  {"EndCurve", MW_UTF_TYPE_UINT8},
      {"KeyOnStart", MW_UTF_TYPE_UINT16}, {"KeyOnEnd", MW_UTF_TYPE_UINT16},
      {"Mode", MW_UTF_TYPE_UINT8},        {"CountSelector", MW_UTF_TYPE_UINT8},
      {"HoldTime", MW_UTF_TYPE_SINT32}};
  for (const auto& [name, type] : columns) w.AddColumn(name, type, UtfStorage::kPerRow);
  for (const CategoryAction& a : actions) {
    w.AddRow({UtfCell::Int(a.category), UtfCell::Int(a.target), UtfCell::Int(a.parameter),
              UtfCell::F32(a.value), UtfCell::Int(a.start_ms), UtfCell::Int(a.end_ms),
              UtfCell::Int(a.start_curve), UtfCell::Int(a.end_curve), UtfCell::Int(a.key_on_start),
              UtfCell::Int(a.key_on_end), UtfCell::Int(a.mode), UtfCell::Int(a.count_selector),
              UtfCell::Int(a.hold_ms)});
  }
  return w.Build();
}

std::vector<uint8_t> ScfWriterVariables(const Scf& scf) {
  UtfWriter w("GameVariable");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Id", MW_UTF_TYPE_UINT32, UtfStorage::kPerRow);
  w.AddColumn("Value", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  for (size_t i = 0; i < scf.game_variables.size(); ++i) {
    const float v = i < scf.game_variable_values.size() ? scf.game_variable_values[i] : 0.0f;
    w.AddRow({UtfCell::Str(scf.game_variables[i]), UtfCell::Int(static_cast<int64_t>(i)),
              UtfCell::F32(v)});
  }
  return w.Build();
}

std::vector<uint8_t> ScfWriterSelectors(const std::vector<Selector>& selectors) {
  UtfWriter w("Selector");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("LabelCount", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  w.AddColumn("FirstLabel", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  int64_t first = 0;
  for (const Selector& s : selectors) {
    w.AddRow({UtfCell::Str(s.name), UtfCell::Int(static_cast<int64_t>(s.labels.size())),
              UtfCell::Int(first)});
    first += static_cast<int64_t>(s.labels.size());
  }
  return w.Build();
}

std::vector<uint8_t> ScfWriterLabels(const std::vector<Selector>& selectors) {
  std::vector<std::string> names;
  for (const Selector& s : selectors) names.insert(names.end(), s.labels.begin(), s.labels.end());
  return WriteNameTable("SelectorLabel", names);
}

std::vector<uint8_t> ScfWriterFx(const std::vector<DspFx>& effects) {
  UtfWriter w("DspFx");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Type", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
  w.AddColumn("Renderer", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
  w.AddColumn("Extra", MW_UTF_TYPE_UINT8, UtfStorage::kPerRow);
  w.AddColumn("Settings", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Parameters", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Record", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  for (const DspFx& f : effects) {
    w.AddRow({UtfCell::Str(f.name), UtfCell::Int(f.type), UtfCell::Int(f.renderer),
              UtfCell::Int(f.extra), UtfCell::Data(BigEndianFloats(f.settings)),
              UtfCell::Data(BigEndianFloats(f.parameters)), UtfCell::Data(f.record)});
  }
  return w.Build();
}

std::vector<uint8_t> ScfWriterAisacNames(const std::vector<AisacControlName>& names) {
  UtfWriter w("AisacControlName");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Id", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  for (const AisacControlName& n : names) w.AddRow({UtfCell::Str(n.name), UtfCell::Int(n.id)});
  return w.Build();
}

std::vector<uint8_t> ScfWriterLimits(const Limits& l) {
  UtfWriter w("Limits");
  const char* const ints[] = {"MaxVirtualVoices", "MaxParameterBlocks", "MaxSequences", "MaxTracks",
                              "MaxTrackItems"};
  for (const char* name : ints) w.AddColumn(name, MW_UTF_TYPE_SINT32, UtfStorage::kPerRow);
  w.AddColumn("MaxPitch", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  w.AddColumn("MaxFaders", MW_UTF_TYPE_SINT32, UtfStorage::kPerRow);
  w.AddColumn("DefaultDspBusSetting", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddRow({UtfCell::Int(l.virtual_voices), UtfCell::Int(l.parameter_blocks),
            UtfCell::Int(l.sequences), UtfCell::Int(l.tracks), UtfCell::Int(l.track_items),
            UtfCell::F32(l.max_pitch), UtfCell::Int(l.faders),
            UtfCell::Str(l.default_dsp_bus_setting)});
  return w.Build();
}

std::vector<uint8_t> ScfWriterBusSettings(const std::vector<DspBusSetting>& settings) {
  UtfWriter w("DspBusSetting");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("NumBuses", MW_UTF_TYPE_SINT32, UtfStorage::kPerRow);
  for (const DspBusSetting& s : settings)
    w.AddRow({UtfCell::Str(s.name), UtfCell::Int(s.num_buses)});
  return w.Build();
}

// Big-endian count, then one limit per group.
std::vector<uint8_t> ScfWriterVoiceLimits(const std::vector<int32_t>& limits) {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  };
  put(static_cast<uint32_t>(limits.size()));
  for (int32_t l : limits) put(static_cast<uint32_t>(l));
  return out;
}

}  // namespace

std::vector<uint8_t> BigEndianFloats(const std::vector<float>& values) {
  std::vector<uint8_t> out;
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(bits >> shift));
  }
  return out;
}

std::vector<uint8_t> WriteNameTable(const std::string& table_name,
                                    const std::vector<std::string>& names) {
  UtfWriter w(table_name);
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  for (const std::string& n : names) w.AddRow({UtfCell::Str(n)});
  return w.Build();
}

std::vector<uint8_t> Write(const Scf& scf) {
  UtfWriter w("Scf");
  std::vector<UtfCell> row;
  auto column = [&](const char* name, uint8_t type, UtfCell cell) {
    w.AddColumn(name, type, UtfStorage::kPerRow);
    row.push_back(std::move(cell));
  };
  column("FileIdentifier", MW_UTF_TYPE_STRING, UtfCell::Str(scf.identifier));
  column("Version", MW_UTF_TYPE_UINT32, UtfCell::Int(scf.version));
  column("Target", MW_UTF_TYPE_UINT32, UtfCell::Int(scf.target));
  column("ToolVersion", MW_UTF_TYPE_UINT32, UtfCell::Int(scf.tool_version));
  column("Flags", MW_UTF_TYPE_UINT32, UtfCell::Int(scf.flags));
  column("CategoriesPerPlayback", MW_UTF_TYPE_UINT32, UtfCell::Int(scf.categories_per_playback));
  column("CategoryTable", MW_UTF_TYPE_DATA, UtfCell::Data(ScfWriterCategories(scf.categories)));
  column("CategoryGroupTable", MW_UTF_TYPE_DATA,
         UtfCell::Data(WriteNameTable("CategoryGroup", scf.category_groups)));
  column("AisacControlNameTable", MW_UTF_TYPE_DATA,
         UtfCell::Data(ScfWriterAisacNames(scf.aisac_control_names)));
  if (scf.voice_limit_groups) {
    column("VoiceLimitGroupList", MW_UTF_TYPE_DATA,
           UtfCell::Data(ScfWriterVoiceLimits(*scf.voice_limit_groups)));
  }
  if (scf.limits)
    column("LimitsTable", MW_UTF_TYPE_DATA, UtfCell::Data(ScfWriterLimits(*scf.limits)));
  column("DspBusSettingTable", MW_UTF_TYPE_DATA,
         UtfCell::Data(ScfWriterBusSettings(scf.dsp_bus_settings)));
  column("GameVariableTable", MW_UTF_TYPE_DATA, UtfCell::Data(ScfWriterVariables(scf)));
  column("CategoryActionTable", MW_UTF_TYPE_DATA,
         UtfCell::Data(ScfWriterActions(scf.category_actions)));
  column("SelectorTable", MW_UTF_TYPE_DATA, UtfCell::Data(ScfWriterSelectors(scf.selectors)));
  column("SelectorLabelTable", MW_UTF_TYPE_DATA, UtfCell::Data(ScfWriterLabels(scf.selectors)));
  column("VoiceLimitGroupNameTable", MW_UTF_TYPE_DATA,
         UtfCell::Data(WriteNameTable("VoiceLimitGroupName", scf.voice_limit_group_names)));
  column("DspFxTable", MW_UTF_TYPE_DATA, UtfCell::Data(ScfWriterFx(scf.dsp_fx)));
  column("DspBusNameTable", MW_UTF_TYPE_DATA,
         UtfCell::Data(WriteNameTable("DspBusName", scf.dsp_bus_names)));
  for (const auto& [name, table] : scf.extra_tables)
    column(name.c_str(), MW_UTF_TYPE_DATA, UtfCell::Data(table));
  w.AddRow(std::move(row));
  return w.Build();
}

bool WriteFile(const Scf& scf, const std::string& path) {
  const std::vector<uint8_t> bytes = Write(scf);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace scfwriter
