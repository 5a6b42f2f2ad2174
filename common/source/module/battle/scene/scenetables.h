#pragma once
// The three resident battle scene tables: bomb effects per bullet family,
// cockpit backgrounds per cockpit id and the colour filters a filter node
// blends by the camera's pitch.
//
// Each file is one serialized message of the scene package with no header;
// an empty file is an empty table. A table is parsed into an arena of its
// own that lives as long as the table object; nesting is capped like that
// of a scene file, so a damaged or hostile file only fails the parse.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace google::protobuf {
class Arena;
}
namespace SceneEditorPb {
class BombData;
class CockpitBgData;
class FilterData;
class FilterParam;
}  // namespace SceneEditorPb

namespace Scene {

// The table files, read in this order at the map's start-up.
inline constexpr const char* kBombTablePath = "data/battle/table/bomb_table.atp";
inline constexpr const char* kFilterTablePath = "data/battle/table/filter_table.atp";
inline constexpr const char* kCockpitBgTablePath = "data/battle/table/cockpit_bg_table.atp";

// The family key of a bullet effect: letter_index * 65536 + bullet_group *
// 100 + effect_number, wrapping like the unsigned 32-bit value it is.
uint32_t BombFamilyKey(int32_t letterIndex, int32_t bulletGroup, int32_t effectNumber);
// The same key from a bullet identity (bits 27 and up: letter_index + 1;
// low 27 bits: bullet_group * 1000000 + effect_number * 10000 +
// effect_variation * 100).
uint32_t BombFamilyKeyOfIdentity(uint32_t bulletIdentity);

class SceneBombData {
 public:
  // Null when the bytes are not a bomb table.
  static std::unique_ptr<SceneBombData> Parse(const uint8_t* data, size_t size);
  ~SceneBombData();
  SceneBombData(const SceneBombData&) = delete;
  SceneBombData& operator=(const SceneBombData&) = delete;

  // Rows are searched in file order; the first row with the key answers.
  bool HasFamily(uint32_t key) const;
  std::string FilePrefix(uint32_t key) const;
  // Element bombNumber - 1 of the key's effect numbers; -1 when the key is
  // absent or bombNumber is outside 1..count. Rows of a duplicated key are
  // walked in order, each taking one from the count first: the k-th row of
  // the key (k from 1) answers element bombNumber - k of its own list.
  int32_t EffectNumber(uint32_t key, int32_t bombNumber) const;
  // The bomb effect file: "data/battle/effects/23/" + prefix + the number
  // as two digits (a longer one cut to its first two) + ".fgv"; empty when
  // the family has no bomb effect for that background, or when the prefix
  // names a folder ('/' or '\\') or holds a NUL.
  std::string EffectPath(uint32_t key, int32_t bombNumber) const;

 private:
  SceneBombData();
  std::unique_ptr<google::protobuf::Arena> arena_;
  SceneEditorPb::BombData* table_ = nullptr;
};

// The text of a cockpit id: the characters of bits 24..31 and 16..23, "_",
// bits 0..9 as at least three digits (zero-padded), and "g" when bit 10 is
// set; "INVALID_ID" for 0.
std::string CockpitIdText(uint32_t cockpitId);

class SceneCockpitBgData {
 public:
  static std::unique_ptr<SceneCockpitBgData> Parse(const uint8_t* data, size_t size);
  ~SceneCockpitBgData();
  SceneCockpitBgData(const SceneCockpitBgData&) = delete;
  SceneCockpitBgData& operator=(const SceneCockpitBgData&) = delete;

  // Index of the first row whose key is exactly the text (case-sensitive),
  // or -1.
  int32_t Find(std::string_view cockpitText) const;
  // The background id of a cockpit: the row's value when it has at most 6
  // characters, else empty; empty too (with one line) for a value that
  // names a folder ('/', '\\', "." or "..") or holds a NUL.
  std::string Value(uint32_t cockpitId) const;

 private:
  SceneCockpitBgData();
  std::unique_ptr<google::protobuf::Arena> arena_;
  SceneEditorPb::CockpitBgData* table_ = nullptr;
};

using FilterColor = std::array<float, 4>;  // r, g, b, a

// One setting of a filter; an absent setting or colour reads as zeros.
struct SceneFilterParameter {
  SceneFilterParameter() = default;
  explicit SceneFilterParameter(const SceneEditorPb::FilterParam& param);
  float angle = 0.0f;
  int32_t colorMode = 0;
  // Slots 1..4: top-left, top-right, bottom-left, bottom-right.
  std::array<FilterColor, 4> colors{};
};

// What a filter draws at one pitch: the colour mode and the corner colours
// premultiplied (r*a, g*a, b*a, a) in the quad's vertex order top-left,
// bottom-left, bottom-right, top-right.
struct FilterBlend {
  int32_t colorMode = 0;
  std::array<FilterColor, 4> vertices{};
};

// The pitch in degrees of a view direction: +90 straight up, 0 level, -90
// straight down. A zero direction counts as level.
float ViewPitch(float x, float y, float z);

struct SceneFilterSet {
  SceneFilterParameter upper;
  SceneFilterParameter middle;
  SceneFilterParameter lower;

  // The outer setting is upper at or above the middle angle, lower below
  // it. Each colour is middle + (outer - middle) * t with t = (pitch -
  // middle angle) / (outer angle - middle angle), not clamped, so a pitch
  // below the lower angle extrapolates; a pitch above the upper angle holds
  // the upper setting (t = 1), and so does any pitch whose outer angle
  // equals the middle angle, so nothing divides by zero.
  FilterBlend Blend(float pitch) const;
};

class SceneFilterData {
 public:
  static std::unique_ptr<SceneFilterData> Parse(const uint8_t* data, size_t size);
  ~SceneFilterData();
  SceneFilterData(const SceneFilterData&) = delete;
  SceneFilterData& operator=(const SceneFilterData&) = delete;

  // The set of a filter number (the first row of that key), or null.
  const SceneFilterSet* Find(uint32_t filterNumber) const;
  size_t Size() const { return sets_.size(); }

 private:
  SceneFilterData() = default;
  std::map<uint32_t, SceneFilterSet> sets_;
};

}  // namespace Scene
