#pragma once
// The hit rates over the possible targets of an attack (map task type 23):
// over each target the chance of a hit as a percentage in the "hit_rate"
// digits and, unless the unit information overlay already shows its bars,
// the target's HP gauge ("HP_bar") with its label. The weapon window builds
// it for the weapon under its cursor and rebuilds it when the weapon
// changes; the target selection hides and shows single entries. Everything
// lies flat on the map's ground in the 3-D layer. The textures come from
// the map's common dictionary and the label from its common script
// "HP.luac"; a missing one leaves its sprites out. Main thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/source/module/tmap/core/task/maptask.h"
#include "engine/math/vector.h"

namespace dav {
class Sprite3d;
}  // namespace dav

namespace TMap {

class TextEffector;
class Unit;

class DisplayHitRate final : public Task {
 public:
  static constexpr uint16_t kTypeId = 23;
  static constexpr const char* kDigitTexture = "hit_rate";
  static constexpr const char* kBarTexture = "HP_bar";
  static constexpr const char* kLabelScript = "HP.luac";
  static constexpr int32_t kPriorityDigits = 201050;
  static constexpr int32_t kPriorityLabel = 201002;
  static constexpr int32_t kPriorityFrame = 201000;
  static constexpr int32_t kPriorityFill = 201001;

  // The sprites of one entry, in drawing order.
  enum Part : int { kHundreds = 0, kTens, kOnes, kPercent, kLabel, kFrame, kFill, kPartCount };

  // One sprite: its source rectangle in texels (x0, y0, x1, y1; an empty
  // one is not drawn, except for the label, which shows its whole image),
  // top-left corner on the ground and scale.
  struct Quad {
    float source[4] = {};
    dav::math::Vector3 position;
    float scale = 1.0f;
    int32_t priority = 0;
  };
  struct Entry {
    std::array<Quad, kPartCount> quads;
    Unit* unit = nullptr;
    // The rate shown, 0..999.
    int32_t rate = 0;
    bool hidden = false;
  };

  // `rates` in the order of `targets` (a missing rate counts as 0).
  DisplayHitRate(const std::vector<Unit*>& targets, const std::vector<int32_t>& rates);
  ~DisplayHitRate() override;

  // Notes whether the overlay shows its bars (then no gauges are drawn).
  void Initialize(const TaskParam& param) override;
  void Update(const TaskParam& param) override { (void)param; }
  void Draw(const TaskParam& param) override;

  // The entries for a new list of targets.
  void Rebuild(const std::vector<Unit*>& targets, const std::vector<int32_t>& rates);
  // Hides or shows the entry of `unit`; nothing when it has none.
  void SetEntryVisible(bool visible, const Unit* unit);

  const std::vector<Entry>& GetEntries() const { return entries_; }
  bool IsOverlayShowingBars() const { return (flags_ & kFlagOverlayBars) != 0; }
  // Sprites handed to the renderer by the last Draw.
  size_t GetRenderedCount() const { return rendered_; }

 private:
  static constexpr uint8_t kFlagOverlayBars = 0x01;

  void SetUpLabel();

  std::vector<Entry> entries_;
  std::vector<std::array<std::unique_ptr<dav::Sprite3d>, kPartCount>> sprites_;
  std::unique_ptr<TextEffector> label_;
  uint8_t flags_ = 0;
  size_t rendered_ = 0;
};

}  // namespace TMap
