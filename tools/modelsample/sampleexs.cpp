#include "tools/modelsample/sampleexs.h"

#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/exs/animationset.h"
#include "engine/exs/exswriter.h"
#include "tools/layoutsample/zipwriter.h"

namespace ModelSample {
namespace {

constexpr uint8_t kFps = 30;
constexpr int16_t kFrames = 60;
constexpr int16_t kAnimationId = 1;
// DXT1 in its three-colour mode (first colour not above the second):
// index 0 the first colour, 1 the second, 3 transparent black.
constexpr uint16_t kAmber = 0xFD20;  // RGB565
constexpr uint16_t kWhite = 0xFFFF;
constexpr uint8_t kIndexAmber = 0;
constexpr uint8_t kIndexWhite = 1;
constexpr uint8_t kIndexClear = 3;
constexpr int kBlock = 4;
// The menu backdrop's spark against the sample's. At full size it covered
// the screen, and the anti-aliasing of the 3-D layer, bounded by what that
// layer drew, ran over all of it: under a software renderer the two made
// up half of every title and menu frame.
constexpr float kMenuBackdropScale = 0.4f;

Exs::Key FloatKey(int16_t frame, float value) {
  Exs::Key key;
  key.frame = frame;
  key.value = value;
  key.curve = static_cast<uint8_t>(Exs::Curve::Linear);
  return key;
}

Exs::TrackDescription Track(Exs::Attribute attribute, std::vector<Exs::Key> keys) {
  return {static_cast<uint8_t>(attribute), std::move(keys)};
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

namespace {

// `sparkScale` scales the spark's size throughout its animation.
Exs::FileDescription SampleDescription(int animations, float sparkScale = 1.0f) {
  using Exs::Attribute;
  Exs::FileDescription f;
  const auto size = static_cast<float>(kExsCellSize);
  // The region's pivot is given from its centre: 0 centres the image.
  f.cells = {{kExsCellName, 0, 1, {{0, 0, size, size, 0, 0}}}};
  f.parts = {{"root", 0, -1, Exs::PartKind::Null},
             {"spark", 1, 0, Exs::PartKind::Sprite, 0, 1, Exs::kInheritAlpha},
             {"tip", 2, 1, Exs::PartKind::Null}};
  Exs::Key cell;
  cell.valueType = Exs::ValueType::CellRef;
  cell.cell = 0;
  cell.region = 0;
  const int16_t half = kFrames / 2;
  Exs::AnimationDescription spark = {
      kFps,
      kFrames,
      kAnimationId,
      {{0, -1, {Track(Attribute::Hide, {FloatKey(0, 0)})}},
       {1,
        -1,
        {{0, {cell}},
         Track(Attribute::Hide, {FloatKey(0, 0)}),
         Track(Attribute::RotationZ, {FloatKey(0, 0), FloatKey(kFrames - 1, 354)}),
         Track(Attribute::ScaleX, {FloatKey(0, 2 * sparkScale), FloatKey(half, 3 * sparkScale),
                                   FloatKey(kFrames - 1, 2 * sparkScale)}),
         Track(Attribute::ScaleY, {FloatKey(0, 2 * sparkScale), FloatKey(half, 3 * sparkScale),
                                   FloatKey(kFrames - 1, 2 * sparkScale)}),
         Track(Attribute::Alpha,
               {FloatKey(0, 1), FloatKey(half, 0.6f), FloatKey(kFrames - 1, 1)})}},
       {2,
        -1,
        {Track(Attribute::Hide, {FloatKey(0, 0)}),
         Track(Attribute::PositionX, {FloatKey(0, size / 2)})}}}};
  for (int i = 0; i < animations; ++i) {
    f.animations.push_back(spark);
    f.animations.back().id = static_cast<int16_t>(kAnimationId + i);
  }
  return f;
}

std::string Package(const std::vector<uint8_t>& block) {
  const std::vector<uint8_t> image = BuildSparkImage();
  LayoutSample::ZipWriter zip;
  zip.Add("sample.exs", std::string(block.begin(), block.end()));
  zip.Add(std::string(kExsCellName) + ".dds", std::string(image.begin(), image.end()));
  return zip.Finish();
}

}  // namespace

std::vector<uint8_t> BuildSampleExs(int animations) {
  return Exs::Encode(SampleDescription(animations));
}

std::vector<uint8_t> BuildMenuBackdropExs() {
  // A diamond behind the menu rather than a square over the whole screen.
  Exs::FileDescription f = SampleDescription(1, kMenuBackdropScale);
  for (const MenuAttachment& point : kMenuAttachments) {
    const auto id = static_cast<int16_t>(f.parts.size());
    f.parts.push_back({point.part, id, 0, Exs::PartKind::Null});
    f.animations.front().entries.push_back(
        {id,
         -1,
         {Track(Exs::Attribute::Hide, {FloatKey(0, 0)}),
          Track(Exs::Attribute::PositionX, {FloatKey(0, point.x)}),
          Track(Exs::Attribute::PositionY, {FloatKey(0, point.y)})}});
  }
  return Exs::Encode(f);
}

std::string BuildMenuBackdropPackage() { return Package(BuildMenuBackdropExs()); }

std::vector<uint8_t> BuildTrackingExs() {
  Exs::FileDescription f = SampleDescription(1);
  const auto id = static_cast<int16_t>(f.parts.size());
  f.parts.push_back({kTrackingCameraPart, id, 0, Exs::PartKind::Null});
  // The camera's path over the hits: along x, then back a little along y.
  f.animations.front().entries.push_back(
      {id,
       -1,
       {Track(Exs::Attribute::Hide, {FloatKey(0, 0)}),
        Track(Exs::Attribute::PositionX, {FloatKey(0, 0), FloatKey(kFrames - 1, kTrackingSweepX)}),
        Track(Exs::Attribute::PositionY,
              {FloatKey(0, 0), FloatKey(kFrames - 1, kTrackingSweepY)})}});
  return Exs::Encode(f);
}

std::string BuildTrackingEffectPackage() { return Package(BuildTrackingExs()); }

std::vector<uint8_t> BuildSparkImage() {
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  Put32(out, 124);     // header size
  Put32(out, 0x1007);  // caps, height, width, pixel format
  Put32(out, kExsCellSize);
  Put32(out, kExsCellSize);
  Put32(out, 0);  // pitch
  Put32(out, 0);  // depth
  Put32(out, 1);  // mip levels
  out.resize(out.size() + 44, 0);
  Put32(out, 32);  // pixel format size
  Put32(out, 4);   // four-character code
  out.insert(out.end(), {'D', 'X', 'T', '1'});
  out.resize(out.size() + 20, 0);
  Put32(out, 0x1000);  // texture
  out.resize(out.size() + 16, 0);
  const float centre = (kExsCellSize - 1) / 2.0f;
  for (int by = 0; by < kExsCellSize; by += kBlock) {
    for (int bx = 0; bx < kExsCellSize; bx += kBlock) {
      Put16(out, kAmber);
      Put16(out, kWhite);
      for (int y = by; y < by + kBlock; ++y) {
        uint8_t row = 0;
        for (int x = bx; x < bx + kBlock; ++x) {
          const float d = std::abs(x - centre) + std::abs(y - centre);
          const uint8_t index = d < 4 ? kIndexWhite : d < 14 ? kIndexAmber : kIndexClear;
          row |= static_cast<uint8_t>(index << (2 * (x - bx)));
        }
        out.push_back(row);
      }
    }
  }
  return out;
}

bool WriteSampleExs(const std::string& root) {
  auto write = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path file = std::filesystem::path(root) / path;
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  };
  const bool block = write(kExsPath, BuildSampleExs());
  const bool image =
      write(std::string(kExsFolder) + "/" + kExsCellName + ".dds", BuildSparkImage());
  const std::string package = BuildSampleEffectPackage();
  const std::vector<uint8_t> packageBytes(package.begin(), package.end());
  const bool effect = write(kEffectPackagePath, packageBytes);
  // The menu's effect backgrounds, before and after the campaign's
  // completion, the map's held-ability mark, the units' status marker
  // and low-HP sparks, and the blasts an explosion scatters.
  const std::string looping = BuildLoopingEffectPackage();
  const std::vector<uint8_t> loopingBytes(looping.begin(), looping.end());
  const std::string backdrop = BuildMenuBackdropPackage();
  const std::vector<uint8_t> backdropBytes(backdrop.begin(), backdrop.end());
  const bool backgrounds =
      write(kMenuEffectPath, backdropBytes) && write(kMenuCompletedEffectPath, backdropBytes) &&
      write(kHeldAbilityEffectPath, packageBytes) && write(kStatusMarkerEffectPath, loopingBytes) &&
      write(kSparkEffectPath, loopingBytes) && write(kScatteredBlastEffectPath, packageBytes);
  const std::string recovery = BuildSampleEffectPackage(kRecoveryEffectAnimations);
  const bool recoveryEffect =
      write(kRecoveryEffectPath, std::vector<uint8_t>(recovery.begin(), recovery.end()));
  const std::string markers = BuildLoopingEffectPackage(kSortieMarkerEffectAnimations);
  const bool markerEffect =
      write(kSortieMarkerEffectPath, std::vector<uint8_t>(markers.begin(), markers.end()));
  const std::string tracking = BuildTrackingEffectPackage();
  const std::vector<uint8_t> trackingBytes(tracking.begin(), tracking.end());
  bool trackingEffect = write(kTrackingEffectPath, trackingBytes);
  for (const char* path : kMapWeaponEffectPaths) trackingEffect &= write(path, trackingBytes);
  const std::string lip = BuildCharaCutinLipPackage();
  const bool cutinLip = write(kCharaCutinLipPath, std::vector<uint8_t>(lip.begin(), lip.end()));
  return block && image && effect && backgrounds && recoveryEffect && markerEffect &&
         trackingEffect && cutinLip;
}

std::string BuildCharaCutinLipPackage() {
  const std::vector<uint8_t> block = BuildSampleExs(3);
  const std::vector<uint8_t> image = BuildSparkImage();
  LayoutSample::ZipWriter zip;
  zip.Add("c01_G1300C00100_x.exs", std::string(block.begin(), block.end()));
  zip.Add(std::string(kExsCellName) + ".dds", std::string(image.begin(), image.end()));
  return zip.Finish();
}

std::string BuildSampleEffectPackage(int animations) { return Package(BuildSampleExs(animations)); }

std::string BuildLoopingEffectPackage(int animations) {
  const std::vector<uint8_t> block = BuildSampleExs(animations);
  const std::vector<uint8_t> image = BuildSparkImage();
  LayoutSample::ZipWriter zip;
  zip.Add("sample.exs", std::string(block.begin(), block.end()));
  zip.Add(std::string(kExsCellName) + ".dds", std::string(image.begin(), image.end()));
  // One loop section (in seconds) from the start to the last frame.
  const float last = static_cast<float>(kFrames - 1) / static_cast<float>(kFps);
  zip.Add("config.luac",
          "-- A map effect that plays until its owner stops it.\n"
          "function GetLoopPoint() return {{0, " +
              std::to_string(last) + "}} end\n");
  return zip.Finish();
}

}  // namespace ModelSample
