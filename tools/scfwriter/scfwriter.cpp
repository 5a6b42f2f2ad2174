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

std::vector<uint8_t> ScfWriterBigEndian16(const std::vector<uint16_t>& values) {
  std::vector<uint8_t> out;
  for (uint16_t v : values) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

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
  w.AddColumn("Aisacs", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  int64_t row = 0;
  for (const Category& c : categories) {
    w.AddRow({UtfCell::Str(c.name), UtfCell::Int(c.group), UtfCell::F32(c.volume),
              UtfCell::Int(c.id >= 0 ? c.id : row), UtfCell::Int(c.cue_limit),
              UtfCell::Int(c.cue_limit_type), UtfCell::Int(c.retrigger_interval_ms),
              UtfCell::Int(c.fade_in_ms), UtfCell::Int(c.fade_out_ms),
              UtfCell::U64(c.last_trigger_us), UtfCell::Data(c.commands),
              UtfCell::Data(c.commands2), UtfCell::Data(ScfWriterBigEndian16(c.aisacs))});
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
  w.AddColumn("DefaultLabel", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  int64_t first = 0;
  for (const Selector& s : selectors) {
    w.AddRow({UtfCell::Str(s.name), UtfCell::Int(static_cast<int64_t>(s.labels.size())),
              UtfCell::Int(first), UtfCell::Int(s.default_label)});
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
  w.AddColumn("FirstBus", MW_UTF_TYPE_UINT16, UtfStorage::kPerRow);
  int64_t first = 0;
  for (const DspBusSetting& s : settings) {
    const int64_t count = s.buses.empty() ? s.num_buses : static_cast<int64_t>(s.buses.size());
    w.AddRow({UtfCell::Str(s.name), UtfCell::Int(count), UtfCell::Int(first)});
    first += static_cast<int64_t>(s.buses.size());
  }
  return w.Build();
}

std::vector<uint8_t> ScfWriterBuses(const std::vector<DspBusSetting>& settings) {
  UtfWriter w("DspBus");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Volume", MW_UTF_TYPE_FLOAT, UtfStorage::kPerRow);
  w.AddColumn("Pan", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Sends", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Effects", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  for (const DspBusSetting& s : settings) {
    for (const DspBus& b : s.buses) {
      std::vector<uint8_t> sends;
      for (const DspSend& d : b.sends) {
        sends.push_back(static_cast<uint8_t>(d.destination >> 8));
        sends.push_back(static_cast<uint8_t>(d.destination));
        sends.push_back(static_cast<uint8_t>(d.type >> 8));
        sends.push_back(static_cast<uint8_t>(d.type));
        const std::vector<uint8_t> level = BigEndianFloats({d.level});
        sends.insert(sends.end(), level.begin(), level.end());
      }
      std::vector<uint8_t> effects;
      for (uint16_t e : b.effects) {
        effects.push_back(static_cast<uint8_t>(e >> 8));
        effects.push_back(static_cast<uint8_t>(e));
      }
      w.AddRow({UtfCell::Str(b.name), UtfCell::F32(b.volume), UtfCell::Data(BigEndianFloats(b.pan)),
                UtfCell::Data(sends), UtfCell::Data(effects)});
    }
  }
  return w.Build();
}

std::vector<uint8_t> ScfWriterSnapshots(const std::vector<DspSnapshot>& snapshots) {
  UtfWriter w("DspSnapshot");
  w.AddColumn("Name", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Setting", MW_UTF_TYPE_STRING, UtfStorage::kPerRow);
  w.AddColumn("Effects", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  w.AddColumn("Volumes", MW_UTF_TYPE_DATA, UtfStorage::kPerRow);
  auto put16 = [](std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  for (const DspSnapshot& snapshot : snapshots) {
    std::vector<uint8_t> effects;
    for (const DspSnapshotEffect& e : snapshot.effects) {
      put16(effects, e.bus);
      put16(effects, e.slot);
      put16(effects, e.fx);
      put16(effects, 0);
    }
    std::vector<uint8_t> volumes;
    for (const DspSnapshotVolume& v : snapshot.volumes) {
      put16(volumes, v.bus);
      put16(volumes, 0);
      const std::vector<uint8_t> level = BigEndianFloats({v.volume});
      volumes.insert(volumes.end(), level.begin(), level.end());
    }
    w.AddRow({UtfCell::Str(snapshot.name), UtfCell::Str(snapshot.setting), UtfCell::Data(effects),
              UtfCell::Data(volumes)});
  }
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
  column("DspBusTable", MW_UTF_TYPE_DATA, UtfCell::Data(ScfWriterBuses(scf.dsp_bus_settings)));
  column("DspSnapshotTable", MW_UTF_TYPE_DATA,
         UtfCell::Data(ScfWriterSnapshots(scf.dsp_snapshots)));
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
