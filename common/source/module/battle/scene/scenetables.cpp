#include "common/source/module/battle/scene/scenetables.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "common/source/module/battle/scene/proto/BombData.pb.h"
#include "common/source/module/battle/scene/proto/CockpitBgData.pb.h"
#include "common/source/module/battle/scene/proto/FilterData.pb.h"
#include "common/source/module/battle/scene/scenefile.h"
#include "native/log.h"

namespace Scene {
namespace {

// Tables are small: the arena starts small and grows in modest blocks.
google::protobuf::ArenaOptions TableArenaOptions() {
  google::protobuf::ArenaOptions options;
  options.start_block_size = 256;
  options.max_block_size = 8192;
  return options;
}

// Null when the bytes do not parse; the message lives in the arena.
template <typename Message>
Message* ParseInto(google::protobuf::Arena* arena, const uint8_t* data, size_t size) {
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) return nullptr;
  Message* message = google::protobuf::Arena::CreateMessage<Message>(arena);
  google::protobuf::io::CodedInputStream stream(data, static_cast<int>(size));
  stream.SetTotalBytesLimit(std::numeric_limits<int>::max());
  stream.SetRecursionLimit(kSceneNestingLimit);
  if (!message->ParseFromCodedStream(&stream)) return nullptr;
  return message;
}

FilterColor ColorOf(const SceneEditorPb::PbVec4F& v) { return {v.x(), v.y(), v.z(), v.w()}; }

FilterColor Premultiplied(const FilterColor& c) {
  return {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
}

}  // namespace

uint32_t BombFamilyKey(int32_t letterIndex, int32_t bulletGroup, int32_t effectNumber) {
  return static_cast<uint32_t>(letterIndex) * 65536u + static_cast<uint32_t>(bulletGroup) * 100u +
         static_cast<uint32_t>(effectNumber);
}

uint32_t BombFamilyKeyOfIdentity(uint32_t bulletIdentity) {
  const uint32_t letter = (bulletIdentity >> 27) - 1u;
  return (letter << 16) + (bulletIdentity & 0x07FFFFFFu) / 10000u;
}

SceneBombData::SceneBombData()
    : arena_(std::make_unique<google::protobuf::Arena>(TableArenaOptions())) {}
SceneBombData::~SceneBombData() = default;

std::unique_ptr<SceneBombData> SceneBombData::Parse(const uint8_t* data, size_t size) {
  std::unique_ptr<SceneBombData> table(new SceneBombData());
  table->table_ = ParseInto<SceneEditorPb::BombData>(table->arena_.get(), data, size);
  if (table->table_ == nullptr) return nullptr;
  return table;
}

bool SceneBombData::HasFamily(uint32_t key) const {
  for (const auto& row : table_->entries())
    if (row.key() == key) return true;
  return false;
}

std::string SceneBombData::FilePrefix(uint32_t key) const {
  for (const auto& row : table_->entries())
    if (row.key() == key) return row.value().file_prefix();
  return std::string();
}

int32_t SceneBombData::EffectNumber(uint32_t key, int32_t bombNumber) const {
  // Each row of the key consumes one from the count before its list is
  // asked, so a later row of a duplicated key answers numbers its first
  // row's list is too short for.
  int64_t c = bombNumber;
  for (const auto& row : table_->entries()) {
    if (row.key() != key) continue;
    --c;
    const auto& numbers = row.value().effect_numbers();
    if (c >= 0 && c < numbers.size()) return numbers.Get(static_cast<int>(c));
  }
  return -1;
}

std::string SceneBombData::EffectPath(uint32_t key, int32_t bombNumber) const {
  const int32_t number = EffectNumber(key, bombNumber);
  if (number < 0) return std::string();
  // The prefix begins a file name in the bomb folder; one that names a
  // folder could reach files outside the data, and a NUL would cut the name.
  const std::string prefix = FilePrefix(key);
  if (prefix.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    native::Log("Bomb table prefix of family %u is not a file name: no bomb effect\n", key);
    return std::string();
  }
  // Two zero-padded digits; a longer number keeps only its first two.
  std::string digits = std::to_string(number);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  digits.resize(2);
  return "data/battle/effects/23/" + prefix + digits + ".fgv";
}

std::string CockpitIdText(uint32_t cockpitId) {
  if (cockpitId == 0) return "INVALID_ID";
  const uint32_t number = cockpitId & 0x3FFu;
  std::string text;
  text += static_cast<char>((cockpitId >> 24) & 0xFFu);
  text += static_cast<char>((cockpitId >> 16) & 0xFFu);
  text += '_';
  // At least three digits; 1000..1023 keep all four rather than alias a
  // three-digit id.
  const std::string digits = std::to_string(number);
  text.append(digits.size() < 3 ? 3 - digits.size() : 0, '0');
  text += digits;
  if ((cockpitId & 0x400u) != 0) text += 'g';
  return text;
}

SceneCockpitBgData::SceneCockpitBgData()
    : arena_(std::make_unique<google::protobuf::Arena>(TableArenaOptions())) {}
SceneCockpitBgData::~SceneCockpitBgData() = default;

std::unique_ptr<SceneCockpitBgData> SceneCockpitBgData::Parse(const uint8_t* data, size_t size) {
  std::unique_ptr<SceneCockpitBgData> table(new SceneCockpitBgData());
  table->table_ = ParseInto<SceneEditorPb::CockpitBgData>(table->arena_.get(), data, size);
  if (table->table_ == nullptr) return nullptr;
  return table;
}

int32_t SceneCockpitBgData::Find(std::string_view cockpitText) const {
  for (int32_t i = 0; i < table_->entries_size(); ++i)
    if (table_->entries(i).key() == cockpitText) return i;
  return -1;
}

std::string SceneCockpitBgData::Value(uint32_t cockpitId) const {
  const int32_t row = Find(CockpitIdText(cockpitId));
  if (row < 0) return std::string();
  const std::string& value = table_->entries(row).value();
  if (value.size() > 6) return std::string();
  // The id names the cockpit background's files: one that names a folder
  // or climbs out of it, or that a NUL would cut, is no id.
  if (value.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos || value == "." ||
      value == "..") {
    native::Log("Cockpit background table value of %s is not an id: none used\n",
                CockpitIdText(cockpitId).c_str());
    return std::string();
  }
  return value;
}

SceneFilterParameter::SceneFilterParameter(const SceneEditorPb::FilterParam& param)
    : angle(param.angle()),
      colorMode(param.color_mode()),
      colors{ColorOf(param.top_left()), ColorOf(param.top_right()), ColorOf(param.bottom_left()),
             ColorOf(param.bottom_right())} {}

float ViewPitch(float x, float y, float z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  if (!(length > 0.0f) || !std::isfinite(length)) return 0.0f;
  const float dot = std::clamp(y / length, -1.0f, 1.0f);
  return -(std::acos(dot) * 180.0f / std::numbers::pi_v<float> - 90.0f);
}

FilterBlend SceneFilterSet::Blend(float pitch) const {
  if (std::isnan(pitch)) pitch = middle.angle;
  const bool up = pitch >= middle.angle;
  const SceneFilterParameter& outer = up ? upper : lower;
  float t = 1.0f;
  if (outer.angle != middle.angle && !(up && pitch > upper.angle))
    t = (pitch - middle.angle) / (outer.angle - middle.angle);

  std::array<FilterColor, 4> corners;
  for (size_t corner = 0; corner < 4; ++corner)
    for (size_t c = 0; c < 4; ++c) {
      const float from = middle.colors[corner][c];
      corners[corner][c] = from + (outer.colors[corner][c] - from) * t;
    }
  FilterBlend blend;
  blend.colorMode = outer.colorMode;
  // Quad order: top-left, bottom-left, bottom-right, top-right.
  blend.vertices = {Premultiplied(corners[0]), Premultiplied(corners[2]), Premultiplied(corners[3]),
                    Premultiplied(corners[1])};
  return blend;
}

std::unique_ptr<SceneFilterData> SceneFilterData::Parse(const uint8_t* data, size_t size) {
  google::protobuf::Arena arena(TableArenaOptions());
  const auto* table = ParseInto<SceneEditorPb::FilterData>(&arena, data, size);
  if (table == nullptr) return nullptr;
  std::unique_ptr<SceneFilterData> filters(new SceneFilterData());
  for (const auto& row : table->entries()) {
    const SceneEditorPb::FilterSet& set = row.value();
    // emplace keeps the first row of a key.
    filters->sets_.emplace(row.key(), SceneFilterSet{SceneFilterParameter(set.upper()),
                                                     SceneFilterParameter(set.middle()),
                                                     SceneFilterParameter(set.lower())});
  }
  return filters;
}

SceneFilterData::~SceneFilterData() = default;

const SceneFilterSet* SceneFilterData::Find(uint32_t filterNumber) const {
  const auto it = sets_.find(filterNumber);
  return it == sets_.end() ? nullptr : &it->second;
}

}  // namespace Scene
