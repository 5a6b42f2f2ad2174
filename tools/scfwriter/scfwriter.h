#pragma once
// Writes SCF configuration images for the audio engine's tests: an "@UTF"
// table of one row named "Scf" whose data columns hold the nested tables
// (categories, category groups, AISAC control names, voice limit groups,
// limits, DSP bus settings, game variables, bus names). Further tables are
// added as ready-built "@UTF" blocks under a column name of their own, so
// later readers of the SCF can write what they need with the same table
// writer (mwtest::UtfWriter, tools/utfwriter).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scfwriter {

struct Category {
  std::string name;
  int16_t group = -1;  // index into the category groups, -1: none
  float volume = 1.0f;
  int64_t id = -1;         // -1: the row index
  int32_t cue_limit = -1;  // -1: none
  uint8_t cue_limit_type = 0;
  uint16_t retrigger_interval_ms = 0;
  uint16_t fade_in_ms = 0;
  uint16_t fade_out_ms = 0;
  uint64_t last_trigger_us = 0;
  // The category's two parameter-command lists (empty: none).
  std::vector<uint8_t> commands = {};
  std::vector<uint8_t> commands2 = {};
  // The category's AISAC ids (bit 15: a row of the first global AISAC
  // table; otherwise of the second).
  std::vector<uint16_t> aisacs = {};
};

struct CategoryAction {
  uint16_t category = 0;
  uint16_t target = 0;
  uint16_t parameter = 0xFFFF;  // 0xFFFF: a key action
  float value = 1.0f;
  int32_t start_ms = 0;
  int32_t end_ms = 0;
  uint8_t start_curve = 0;
  uint8_t end_curve = 0;
  uint16_t key_on_start = 0xFFFF;
  uint16_t key_on_end = 0xFFFF;
  uint8_t mode = 0;
  uint8_t count_selector = 1;  // 1: the playing count
  int32_t hold_ms = 0;
};

struct Selector {
  std::string name;
  std::vector<std::string> labels;
  uint16_t default_label = 0xFFFF;  // 0xFFFF: none
};

// A DSP effect: by name with its two lists (type 255), or an older type
// with its packed record.
struct DspFx {
  std::string name;
  uint8_t type = 255;
  uint8_t renderer = 0;
  uint8_t extra = 0;
  std::vector<float> settings;
  std::vector<float> parameters;
  std::vector<uint8_t> record;
};

struct Limits {
  int32_t virtual_voices = 0;
  int32_t parameter_blocks = 0;
  int32_t sequences = 0;
  int32_t tracks = 0;
  int32_t track_items = 0;
  float max_pitch = 0.0f;  // cents
  int32_t faders = 0;
  std::string default_dsp_bus_setting;
};

// A bus of a DSP bus setting.
struct DspSend {
  uint16_t destination = 0;  // bus of the setting
  uint16_t type = 0;
  float level = 1.0f;
};
struct DspBus {
  std::string name;  // the SCF bus name
  float volume = 1.0f;
  std::vector<float> pan;  // three values; empty: the column stays empty
  std::vector<DspSend> sends;
  std::vector<uint16_t> effects;  // rows of dsp_fx

  DspBus() = default;
  DspBus(std::string bus_name, float bus_volume = 1.0f, std::vector<float> bus_pan = {},
         std::vector<DspSend> bus_sends = {}, std::vector<uint16_t> bus_effects = {})
      : name(std::move(bus_name)),
        volume(bus_volume),
        pan(std::move(bus_pan)),
        sends(std::move(bus_sends)),
        effects(std::move(bus_effects)) {}
};

// A setting: with buses, NumBuses is their count (unless num_buses is set
// above 0) and they are written into the bus table after those of the
// settings before it.
struct DspBusSetting {
  std::string name;
  int32_t num_buses = 1;
  std::vector<DspBus> buses;

  DspBusSetting() = default;
  DspBusSetting(std::string setting_name, int32_t bus_count, std::vector<DspBus> bus_rows = {})
      : name(std::move(setting_name)), num_buses(bus_count), buses(std::move(bus_rows)) {}
};

// A snapshot of a DSP bus setting: effects (bus, slot, row of dsp_fx with
// the snapshot's values) and bus volumes.
struct DspSnapshotEffect {
  uint16_t bus = 0;
  uint16_t slot = 0;
  uint16_t fx = 0;
};
struct DspSnapshotVolume {
  uint16_t bus = 0;
  float volume = 1.0f;
};
struct DspSnapshot {
  std::string name;
  std::string setting;
  std::vector<DspSnapshotEffect> effects;
  std::vector<DspSnapshotVolume> volumes;
};

struct AisacControlName {
  std::string name;
  uint16_t id = 0;
};

struct Scf {
  std::string identifier = "SCF High/  Ver.1.20.01";
  uint32_t version = 0x01200100;  // format version
  uint32_t target = 0;
  uint32_t tool_version = 0;
  uint32_t flags = 0;
  int32_t categories_per_playback = 4;
  std::vector<Category> categories;
  std::vector<std::string> category_groups;
  std::vector<AisacControlName> aisac_control_names;
  // One limit per group; absent: the image has no list.
  std::optional<std::vector<int32_t>> voice_limit_groups = std::vector<int32_t>{};
  std::optional<Limits> limits = Limits{};
  std::vector<DspBusSetting> dsp_bus_settings;
  std::vector<std::string> game_variables;
  std::vector<float> game_variable_values;  // by row; missing rows 0
  std::vector<std::string> dsp_bus_names;
  std::vector<CategoryAction> category_actions;
  std::vector<Selector> selectors;
  std::vector<std::string> voice_limit_group_names;
  std::vector<DspFx> dsp_fx;
  std::vector<DspSnapshot> dsp_snapshots;
  // Further nested tables: (column name, "@UTF" block).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra_tables;
};

// The image bytes.
std::vector<uint8_t> Write(const Scf& scf);
// A table of one string column "Name", one row per name.
std::vector<uint8_t> WriteNameTable(const std::string& table_name,
                                    const std::vector<std::string>& names);
// Big-endian 32-bit floats, as the DSP lists are stored.
std::vector<uint8_t> BigEndianFloats(const std::vector<float>& values);
// Writes the image to a file; false when the file cannot be written.
bool WriteFile(const Scf& scf, const std::string& path);

}  // namespace scfwriter
