#include "tools/modelsample/phasebanner.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

#include "engine/exs/animationset.h"
#include "engine/exs/exswriter.h"
#include "tools/layoutsample/zipwriter.h"

namespace ModelSample {
namespace {

constexpr uint8_t kFps = 30;
constexpr int16_t kFrames = 60;
constexpr int kBandWidth = 128;
constexpr int kBandHeight = 16;
// The screen is twice the effect's design size: a band 128 wide scaled by
// 5 crosses it.
constexpr float kBandScale = 5.0f;
constexpr float kSlide = 700.0f;

// Each banner index's colour (RGB) and text; index 4 is never shown.
struct BandStyle {
  uint8_t r, g, b;
  const char* text;
};
constexpr std::array<BandStyle, kPhaseBannerAnimations> kBands = {{
    {40, 90, 220, "PLAYER PHASE"},
    {40, 170, 80, "FRIEND PHASE"},
    {210, 40, 40, "ENEMY PHASE"},
    {220, 120, 30, "ENEMY 2 PHASE"},
    {90, 90, 90, ""},
    {140, 60, 170, "SECRET PHASE"},
}};

// A 5 x 7 pixel font for the banner texts: each row's five bits, high bit
// left.
struct Glyph {
  char c;
  uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
};

const Glyph* FindGlyph(char c) {
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.c == c) return &glyph;
  }
  return nullptr;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An uncompressed BGRA DDS of `width` x `height` RGBA pixels.
std::vector<uint8_t> EncodeBgraDds(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
  Put32(out, 124);
  Put32(out, 0x100F);  // caps, height, width, pitch, pixel format
  Put32(out, static_cast<uint32_t>(height));
  Put32(out, static_cast<uint32_t>(width));
  Put32(out, static_cast<uint32_t>(width * 4));
  Put32(out, 0);  // depth
  Put32(out, 1);  // mip levels
  out.resize(out.size() + 44, 0);
  Put32(out, 32);    // pixel format size
  Put32(out, 0x41);  // RGB with alpha
  Put32(out, 0);
  Put32(out, 32);
  Put32(out, 0x00FF0000);
  Put32(out, 0x0000FF00);
  Put32(out, 0x000000FF);
  Put32(out, 0xFF000000);
  Put32(out, 0x1000);  // texture
  out.resize(out.size() + 16, 0);
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    out.insert(out.end(), {rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]});
  }
  return out;
}

// A plain band: `alpha` over the whole image, fading out at both ends.
std::vector<uint8_t> PlainBand(uint8_t r, uint8_t g, uint8_t b, uint8_t alpha) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < kBandHeight; ++y) {
    for (int x = 0; x < kBandWidth; ++x) {
      const int edge = std::min(x, kBandWidth - 1 - x);
      const int a = edge < 8 ? alpha * edge / 8 : alpha;
      rgba.insert(rgba.end(), {r, g, b, static_cast<uint8_t>(a)});
    }
  }
  return rgba;
}

Exs::Key FloatKey(int16_t frame, float value) {
  Exs::Key key;
  key.frame = frame;
  key.value = value;
  key.curve = 1;  // linear
  return key;
}

Exs::TrackDescription Track(Exs::Attribute attribute, std::vector<Exs::Key> keys) {
  return {static_cast<uint8_t>(attribute), std::move(keys)};
}

Exs::Key CellKey(int16_t cell) {
  Exs::Key key;
  key.valueType = Exs::ValueType::CellRef;
  key.cell = cell;
  key.region = 0;
  return key;
}

// One animation: the root and the band sprite showing `cell` with the
// band's tracks.
Exs::AnimationDescription BandAnimation(int16_t id, int16_t cell,
                                        std::vector<Exs::TrackDescription> tracks) {
  using Exs::Attribute;
  tracks.insert(tracks.begin(), {{0, {CellKey(cell)}}, Track(Attribute::Hide, {FloatKey(0, 0)})});
  return {kFps,
          kFrames,
          id,
          {{0, -1, {Track(Attribute::Hide, {FloatKey(0, 0)})}}, {1, -1, std::move(tracks)}}};
}

// The band's tracks with its scale to the screen's width.
std::vector<Exs::TrackDescription> Scaled(std::vector<Exs::TrackDescription> more) {
  using Exs::Attribute;
  more.push_back(Track(Attribute::ScaleX, {FloatKey(0, kBandScale)}));
  more.push_back(Track(Attribute::ScaleY, {FloatKey(0, kBandScale)}));
  return more;
}

constexpr const char* kConfig =
    "-- A phase banner: a screen effect without sounds.\n"
    "EffectType = 2\n"
    "function GetLoopPoint() return {} end\n"
    "function GetPlaySe() return {} end\n"
    "function GetPlayVoice() return {} end\n";

}  // namespace

namespace {

// A band of the style's colour with its words, BGRA DDS.
std::vector<uint8_t> BandImage(const BandStyle& style) {
  std::vector<uint8_t> rgba = PlainBand(style.r, style.g, style.b, 230);
  const std::string text = style.text;
  const int textWidth = static_cast<int>(text.size()) * 6 - 1;
  const int left = (kBandWidth - textWidth) / 2;
  const int top = (kBandHeight - 7) / 2;
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* glyph = FindGlyph(text[i]);
    if (glyph == nullptr) continue;
    for (int row = 0; row < 7; ++row) {
      for (int bit = 0; bit < 5; ++bit) {
        if ((glyph->rows[row] & (0x10 >> bit)) == 0) continue;
        const size_t at =
            (static_cast<size_t>(top + row) * kBandWidth + left + static_cast<int>(i) * 6 + bit) *
            4;
        rgba[at] = rgba[at + 1] = rgba[at + 2] = rgba[at + 3] = 255;
      }
    }
  }
  return EncodeBgraDds(kBandWidth, kBandHeight, rgba);
}

}  // namespace

std::vector<uint8_t> BuildPhaseBandImage(int index) {
  return BandImage(kBands[static_cast<size_t>(index)]);
}

namespace {

// The stage-start banners' words and colours.
constexpr BandStyle kStartBands[2] = {{200, 150, 30, "STAGE START"}, {170, 40, 60, "EVENT BATTLE"}};

// The banner's EXS description and the images of its cells.
struct BannerFiles {
  Exs::FileDescription exs;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
};

BannerFiles DescribeBanner(int which) {
  using Exs::Attribute;
  BannerFiles files;
  Exs::FileDescription& f = files.exs;
  auto& images = files.images;
  f.parts = {{"root", 0, -1, Exs::PartKind::Null},
             {"band", 1, 0, Exs::PartKind::Sprite, 0, 1, Exs::kInheritAlpha}};
  const Exs::Region whole{0, 0, kBandWidth, kBandHeight, 0, 0};
  if (which == 0 || which == 3) {
    // The dark frame behind the names, and the white flash.
    const bool frame = which == 0;
    f.cells = {{frame ? "frame" : "flash", 0, 1, {whole}}};
    images.emplace_back(
        f.cells[0].name + ".dds",
        EncodeBgraDds(kBandWidth, kBandHeight,
                      frame ? PlainBand(0, 0, 0, 170) : PlainBand(255, 255, 255, 255)));
    // The frame opens and closes vertically; the flash lights up as the
    // name arrives.
    std::vector<Exs::TrackDescription> tracks = {
        Track(Attribute::ScaleX, {FloatKey(0, kBandScale)})};
    if (frame) {
      tracks.push_back(Track(Attribute::ScaleY, {FloatKey(0, 0), FloatKey(8, 7), FloatKey(50, 7),
                                                 FloatKey(kFrames - 1, 0)}));
    } else {
      tracks.push_back(Track(Attribute::ScaleY, {FloatKey(0, 0.2f), FloatKey(24, 0.6f)}));
      tracks.push_back(Track(Attribute::Alpha,
                             {FloatKey(0, 0), FloatKey(18, 0), FloatKey(24, 1), FloatKey(40, 0)}));
    }
    f.animations = {BandAnimation(1, 0, std::move(tracks))};
  } else {
    // One band per banner index: the phase left slides out to the left,
    // the phase entered slides in from the right.
    const bool from = which == 1;
    for (int index = 0; index < kPhaseBannerAnimations; ++index) {
      const std::string name = "band" + std::to_string(index);
      f.cells.push_back({name, 0, 1, {whole}});
      images.emplace_back(name + ".dds", BuildPhaseBandImage(index));
      std::vector<Exs::Key> x =
          from ? std::vector<Exs::Key>{FloatKey(0, 0), FloatKey(16, -kSlide)}
               : std::vector<Exs::Key>{FloatKey(0, kSlide), FloatKey(12, kSlide), FloatKey(26, 0)};
      std::vector<Exs::Key> alpha =
          from ? std::vector<Exs::Key>{FloatKey(0, 1), FloatKey(16, 0)}
               : std::vector<Exs::Key>{FloatKey(0, 1), FloatKey(50, 1), FloatKey(kFrames - 1, 0)};
      f.animations.push_back(BandAnimation(static_cast<int16_t>(index + 1),
                                           static_cast<int16_t>(index),
                                           Scaled({Track(Attribute::PositionX, std::move(x)),
                                                   Track(Attribute::Alpha, std::move(alpha))})));
    }
  }
  return files;
}

// A stage-start banner: its band slides in from the right, holds and
// fades.
BannerFiles DescribeStartBanner(int which) {
  using Exs::Attribute;
  BannerFiles files;
  Exs::FileDescription& f = files.exs;
  f.parts = {{"root", 0, -1, Exs::PartKind::Null},
             {"band", 1, 0, Exs::PartKind::Sprite, 0, 1, Exs::kInheritAlpha}};
  f.cells = {{"band", 0, 1, {{0, 0, kBandWidth, kBandHeight, 0, 0}}}};
  files.images.emplace_back("band.dds", BandImage(kStartBands[which]));
  f.animations = {BandAnimation(
      1, 0,
      Scaled(
          {Track(Attribute::PositionX, {FloatKey(0, kSlide), FloatKey(14, 0)}),
           Track(Attribute::Alpha, {FloatKey(0, 1), FloatKey(48, 1), FloatKey(kFrames - 1, 0)})}))};
  return files;
}

std::string PackageOf(const BannerFiles& files, const std::string& name) {
  const std::vector<uint8_t> block = Exs::Encode(files.exs);
  LayoutSample::ZipWriter zip;
  zip.Add(name + ".exs", std::string(block.begin(), block.end()));
  for (const auto& [image, bytes] : files.images) {
    zip.Add(image, std::string(bytes.begin(), bytes.end()));
  }
  zip.Add("config.luac", kConfig);
  return zip.Finish();
}

bool WriteBannerPackage(const std::string& root, const char* name, const std::string& bytes) {
  const std::filesystem::path file =
      std::filesystem::path(root) / kPhaseBannerFolder / (std::string(name) + ".zip");
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

std::vector<uint8_t> BuildPhaseBannerExs(int which) {
  return Exs::Encode(DescribeBanner(which).exs);
}

std::string BuildPhaseBannerPackage(int which) {
  return PackageOf(DescribeBanner(which), kPhaseBannerNames[which]);
}

std::string BuildStageStartBannerPackage(int which) {
  return PackageOf(DescribeStartBanner(which), kStageStartBannerNames[which]);
}

bool WritePhaseBanners(const std::string& root) {
  bool ok = true;
  for (int which = 0; which < 4; ++which) {
    ok = WriteBannerPackage(root, kPhaseBannerNames[which], BuildPhaseBannerPackage(which)) && ok;
  }
  for (int which = 0; which < 2; ++which) {
    ok = WriteBannerPackage(root, kStageStartBannerNames[which],
                            BuildStageStartBannerPackage(which)) &&
         ok;
  }
  return ok;
}

}  // namespace ModelSample
