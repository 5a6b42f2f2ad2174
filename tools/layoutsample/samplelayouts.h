#pragma once
// The sample layout package of the bundled data:
// "data/layout/sample/sample_ui.zip", holding two layouts written through
// the generated schema classes and a texture dictionary.
//
// "sample_title" shows one item of every kind that builds a node, each with
// its kind data and one record per animation in every list it reads;
// "sample_embed" is the small layout that its External item embeds.
// "sample_ui.txd" holds the textures the sprites name, in the program's raw
// texture format.

#include <string>

#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"

namespace LayoutSample {

inline constexpr int kSampleAnimations = 2;
inline constexpr int kSampleDuration = 120;
inline constexpr const char* kSamplePackagePath = "data/layout/sample/sample_ui.zip";
inline constexpr const char* kTitleLayoutName = "sample_title";
inline constexpr const char* kEmbedLayoutName = "sample_embed";
inline constexpr const char* kTextureDictionaryName = "sample_ui.txd";
// Textures of the dictionary: 32 x 32 panel and logo, a 160 x 24 strip of
// the digits 0 to 9.
inline constexpr const char* kPanelTexture = "panel";
inline constexpr const char* kLogoTexture = "logo";
inline constexpr const char* kDigitsTexture = "digits";

LayoutAnimakerPb::LayoutManager BuildTitleLayout();
LayoutAnimakerPb::LayoutManager BuildEmbedLayout();
// A layout of `folders` folders holding `spritesPerFolder` animated sprites
// each, for measuring the parser on a large file.
LayoutAnimakerPb::LayoutManager BuildLargeLayout(int folders, int spritesPerFolder);

// The texture dictionary image (a zip of raw textures).
std::string BuildTextureDictionary();
// The package image: both layouts (deflated) and the dictionary (stored).
std::string BuildSamplePackage();
// Writes the package below `outputFolder`; false when it cannot be written.
bool WriteSampleData(const std::string& outputFolder);

}  // namespace LayoutSample
