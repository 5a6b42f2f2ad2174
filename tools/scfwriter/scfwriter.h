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

struct DspBusSetting {
  std::string name;
  int32_t num_buses = 1;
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
  std::vector<std::string> dsp_bus_names;
  // Further nested tables: (column name, "@UTF" block).
  std::vector<std::pair<std::string, std::vector<uint8_t>>> extra_tables;
};

// The image bytes.
std::vector<uint8_t> Write(const Scf& scf);
// A table of one string column "Name", one row per name.
std::vector<uint8_t> WriteNameTable(const std::string& table_name,
                                    const std::vector<std::string>& names);
// Writes the image to a file; false when the file cannot be written.
bool WriteFile(const Scf& scf, const std::string& path);

}  // namespace scfwriter
