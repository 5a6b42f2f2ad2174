#include "tools/layoutsample/samplelayouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/source/system/file/ziprecords.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/keyframe.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutfile.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/layoutprotobuff/LayoutData.pb.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/parameters.h"
#include "common/source/utility/drawing/layoutanime/layoutdata/records.h"
#include "engine/platform/filesystem/testsupport/tempfolder.h"
#include "native/testsupport/logcapture.h"
#include "tools/layoutsample/zipwriter.h"

namespace {

namespace Pb = LayoutAnimakerPb;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using native::testing::LogCapture;

LayoutAnime::LayoutPackage Read(const std::string& image, const char* name = "sample_ui") {
  return LayoutAnime::ReadLayoutPackage(image.data(), image.size(), name);
}

void CollectKinds(const LayoutAnime::ItemNode& node, std::set<int>* kinds) {
  kinds->insert(node.type);
  for (const auto& child : node.children) CollectKinds(*child, kinds);
}

// The build writes the sample package beside the program (the tests run in
// the build's tests/ folder); it must be the generator's current output.
TEST(SampleLayouts, TheBuildWritesTheCurrentSamplePackage) {
  const std::string built = ReadFile(std::string("../bin/") + LayoutSample::kSamplePackagePath);
  ASSERT_FALSE(built.empty()) << "the sampledata target did not write the package";
  EXPECT_TRUE(built == LayoutSample::BuildSamplePackage());

  dav::filesystem::test::TempFolder folder;
  ASSERT_TRUE(LayoutSample::WriteSampleData(folder.Path()));
  EXPECT_TRUE(ReadFile(folder.Path() + "/" + LayoutSample::kSamplePackagePath) == built);
}

// A test reads a package from the set the build wrote for the tests (the
// folder its runner names) and builds it only where that set has none; the
// build's set holds the builders' current output.
TEST(SampleLayouts, ATestReadsThePackageTheBuildWroteAndBuildsOnlyAMissingOne) {
  using Builder = std::string (*)();
  const auto external = [](const char* name) {
    return std::string("data/layout/external/") + name + ".zip";
  };
  const std::pair<std::string, Builder> kReadByTests[] = {
      {LayoutSample::kMapLayoutPackagePath, LayoutSample::BuildMapLayoutPackage},
      {LayoutSample::kBattleUiPackagePath, LayoutSample::BuildBattleUiPackage},
      {LayoutSample::kCommonPackagePath, LayoutSample::BuildCommonPackage},
      {LayoutSample::kBriefingRoomPackagePath, LayoutSample::BuildBriefingRoomPackage},
      {LayoutSample::kBriefingTopPackagePath, LayoutSample::BuildBriefingTopPackage},
      {LayoutSample::kProductPackagePath, LayoutSample::BuildProductPackage},
      {LayoutSample::kTrainCharaPackagePath, LayoutSample::BuildTrainCharaPackage},
      {LayoutSample::kEditBgmPackagePath, LayoutSample::BuildEditBgmPackage},
      {LayoutSample::kPlayerSallyPackagePath, LayoutSample::BuildPlayerSallyPackage},
      {LayoutSample::kSkipDialogPackagePath, LayoutSample::BuildSkipDialogPackage},
      {external(LayoutSample::kBattleHpBarLayoutName), LayoutSample::BuildBattleHpBarPackage},
      {external(LayoutSample::kBattleDamageDigitLayoutName),
       LayoutSample::BuildBattleDamageDigitPackage},
  };
  for (const auto& [path, build] : kReadByTests)
    EXPECT_TRUE(ReadFile("../testdata/layouts/" + path) == build()) << path;
  for (const char* name : {LayoutSample::kTalkWindowButtonLayoutName, "talkCursor"})
    EXPECT_TRUE(ReadFile("../testdata/layouts/" + external(name)) ==
                LayoutSample::BuildExternalPackage(name))
        << name;

  const char* variable = LayoutSample::kBuiltSampleDataVariable;
  const char* saved = std::getenv(variable);
  const std::string before = saved != nullptr ? saved : "";
  dav::filesystem::test::TempFolder folder;
  std::filesystem::create_directories(folder.Path() + "/data/layout");
  std::ofstream(folder.Path() + "/data/layout/written.zip", std::ios::binary) << "written";
  int built = 0;
  const auto build = [&built] {
    ++built;
    return std::string("built");
  };
  setenv(variable, folder.Path().c_str(), 1);
  EXPECT_EQ(LayoutSample::BuiltSamplePackage("data/layout/written.zip", build), "written");
  EXPECT_EQ(built, 0);
  EXPECT_EQ(LayoutSample::BuiltSamplePackage("data/layout/missing.zip", build), "built");
  unsetenv(variable);
  EXPECT_EQ(LayoutSample::BuiltSamplePackage("data/layout/written.zip", build), "built");
  EXPECT_EQ(built, 2);
  if (saved != nullptr) setenv(variable, before.c_str(), 1);
}

TEST(SampleLayouts, ThePackageParsesIntoLayoutsWithEveryItemKindAndItsData) {
  LogCapture log;
  const std::string image = ReadFile(std::string("../bin/") + LayoutSample::kSamplePackagePath);
  const LayoutAnime::LayoutPackage package = Read(image);
  EXPECT_EQ(package.skippedLayouts, 0);
  ASSERT_EQ(package.layouts.size(), 2u);
  EXPECT_EQ(package.layouts[0]->GetName(), LayoutSample::kTitleLayoutName);
  EXPECT_EQ(package.layouts[1]->GetName(), LayoutSample::kEmbedLayoutName);
  EXPECT_EQ(package.textureDictionaryName, LayoutSample::kTextureDictionaryName);
  for (const auto& layout : package.layouts) {
    EXPECT_EQ(layout->GetAnimationCount(), LayoutSample::kSampleAnimations);
    EXPECT_EQ(LayoutAnime::CheckLayout(*layout), 0);
  }
  EXPECT_EQ(log.Text(), "");

  LayoutAnime::LayoutFile* title = package.Find(LayoutSample::kTitleLayoutName);
  ASSERT_NE(title, nullptr);
  const LayoutAnime::ItemNode* root = title->GetRootNode();
  ASSERT_NE(root, nullptr);
  std::set<int> kinds;
  CollectKinds(*root, &kinds);
  std::set<int> everyNodeKind;
  for (int value = Pb::ItemType_MIN; value <= Pb::ItemType_MAX; ++value) {
    if (LayoutAnime::BuildsNode(static_cast<Pb::ItemType>(value))) everyNodeKind.insert(value);
  }
  EXPECT_EQ(kinds, everyNodeKind);
  EXPECT_EQ(title->GetManager().layout_setting_150(), -1);

  auto find = [&](const char* name) {
    const LayoutAnime::ItemNode* node = LayoutAnime::FindNode(*root, name);
    EXPECT_NE(node, nullptr) << name;
    return node;
  };
  constexpr int kSecond = 1;
  // Base parameters: animation 1 slides in from the left.
  const Pb::BaseParameter& logoBase =
      LayoutAnime::GetRecord(find("logo")->item->base_parameter(), kSecond);
  EXPECT_EQ(LayoutAnime::EvaluateAdditiveVec2F(logoBase.position(), 0.0f).x, 740.0f);
  EXPECT_EQ(LayoutAnime::EvaluateAdditiveVec2F(logoBase.position(), 15.0f).x, 770.0f);
  EXPECT_EQ(LayoutAnime::EvaluateAdditiveVec2F(logoBase.position(), 45.0f).x, 800.0f);
  EXPECT_EQ(find("logo")->data.sprite->second_texture_name(), LayoutSample::kPanelTexture);

  const auto* number = find("score");
  const Pb::NumberParameter& digits =
      LayoutAnime::GetRecord(number->data.number->number_parameter(), 0);
  EXPECT_EQ(LayoutAnime::GetNumberDigits(digits.value(), digits.min_digits()),
            (std::vector<int>{0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(number->data.textureHolder->texture_name(), LayoutSample::kDigitsTexture);

  const auto* loop = find("dots");
  EXPECT_EQ(
      LayoutAnime::GetLoopCount(LayoutAnime::GetRecord(loop->data.loop->loop_parameter(), kSecond)),
      4);
  const auto* mode = find("mode");
  EXPECT_EQ(LayoutAnime::GetSwitchChild(
                LayoutAnime::GetRecord(mode->data.switchItem->switch_parameter(), kSecond), 0.0f,
                static_cast<int>(mode->children.size())),
            1);
  const auto* ok = find("ok_button");
  EXPECT_EQ(ok->children.size(), 5u);
  EXPECT_EQ(ok->data.button->state(), Pb::BUTTON_STATUS_NORMAL);
  EXPECT_EQ(find("sound_toggle")->data.toggleButton->state(), Pb::TOGGLE_STATUS_OFF);
  EXPECT_TRUE(LayoutAnime::LanguageTestPasses(*find("english_only")->data.language, 5));

  const auto* marker = find("marker");
  const auto mesh = LayoutAnime::BuildPolygonMesh(
      LayoutAnime::GetRecord(marker->data.polygon->polygon_parameter(), 0));
  EXPECT_EQ(mesh.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(mesh.colors[1].g, 1.0f);

  const auto* caption = find("caption");
  EXPECT_STREQ(LayoutAnime::ResolveText(
                   LayoutAnime::GetRecord(caption->data.text->text_parameter(), 0), nullptr),
               "TAVIS sample layout");
  const auto* glow = find("glow_title");
  EXPECT_EQ(LayoutAnime::GlowDrawerBlendMode(
                LayoutAnime::GetRecord(glow->data.effectText->effect_text_parameter(), 0)
                    .glow_blend_mode()),
            2);
  EXPECT_EQ(
      LayoutAnime::GetRecord(find("split_frame")->data.optionalSplit->optional_split_parameter(), 0)
          .columns_size(),
      4);
  EXPECT_EQ(find("confirm_glyph")->data.controller->button_id(), Pb::CONTROLLER_BUTTON_1);

  std::string path;
  ASSERT_TRUE(LayoutAnime::GetExternalPackagePath(*find("embedded")->data.file, &path));
  EXPECT_EQ(path, "data/layout/external/sample_embed.zip");
  ASSERT_TRUE(LayoutAnime::GetEffectPackagePath(*find("sparkle")->data.directory, &path));
  EXPECT_EQ(path, "data/sample_sparkle.zip");

  // The dictionary holds the textures the sprites name, in the raw format.
  std::vector<const uint8_t*> headers;
  const auto& dictionary = package.textureDictionary;
  ASSERT_TRUE(Zip::ListEntries(dictionary.data(), dictionary.size(), &headers));
  std::set<std::string> textures;
  for (const uint8_t* header : headers) {
    char name[Zip::kMaxNameLength + 1];
    const size_t available = dictionary.size() - static_cast<size_t>(header - dictionary.data());
    ASSERT_GT(Zip::CopyEntryName(header, available, name, sizeof(name), true), 0);
    textures.insert(name);
    std::vector<uint8_t> pixels(Zip::GetUncompressedSize(header, available));
    ASSERT_EQ(Zip::InflateEntry(pixels.data(), header, available),
              static_cast<int64_t>(pixels.size()));
    EXPECT_EQ(std::string(pixels.begin(), pixels.begin() + 4), " XET") << name;
  }
  EXPECT_EQ(textures,
            (std::set<std::string>{LayoutSample::kPanelTexture, LayoutSample::kLogoTexture,
                                   LayoutSample::kDigitsTexture}));
}

// A layout cut anywhere inside its root item fails to parse (the length of
// the root runs past the end) and leaves nothing behind; cut after the root,
// between the whole-layout settings, it parses.
TEST(SampleLayouts, ACutLayoutFailsUnlessTheCutFallsBetweenTopLevelFields) {
  const Pb::LayoutManager title = LayoutSample::BuildTitleLayout();
  const std::string bytes = title.SerializeAsString();
  Pb::LayoutManager rootOnly;
  *rootOnly.mutable_root() = title.root();
  const size_t rootEnd = rootOnly.ByteSizeLong();
  LogCapture log;
  // Every length near both ends and a spread of lengths in between.
  for (size_t length = 1; length < rootEnd;
       length += (length < 64 || length > rootEnd - 64) ? 1 : 37) {
    EXPECT_EQ(LayoutAnime::LayoutFile::Parse(bytes.data(), length, "cut"), nullptr) << length;
  }
  auto whole = LayoutAnime::LayoutFile::Parse(bytes.data(), rootEnd, "root_only");
  ASSERT_NE(whole, nullptr);
  EXPECT_FALSE(whole->GetManager().has_layout_setting_130());
  EXPECT_EQ(whole->GetManager().root().children_size(), title.root().children_size());
  EXPECT_NE(whole->GetRootNode(), nullptr);
}

// Damaged and hostile packages: the damaged entry is reported and skipped,
// everything else loads.
TEST(SampleLayouts, DamagedPackagesKeepTheirSoundLayouts) {
  const std::string good = LayoutSample::BuildEmbedLayout().SerializeAsString();

  {  // A layout whose bytes are not a message, an empty one and a good one.
    LayoutSample::ZipWriter zip;
    zip.Add("broken.lab", std::string("\x0A\xFF\xFF\xFF\x0F", 5));
    zip.Add("empty.lab", "");
    zip.Add("ignored.txt", "not a layout");
    zip.Add("good.lab", good);
    LogCapture log;
    const auto package = Read(zip.Finish(), "mixed");
    ASSERT_EQ(package.layouts.size(), 2u);
    EXPECT_EQ(package.layouts[0]->GetName(), "empty");
    EXPECT_EQ(package.layouts[0]->GetRootNode(), nullptr);
    EXPECT_EQ(package.layouts[1]->GetName(), "good");
    EXPECT_EQ(package.skippedLayouts, 1);
    EXPECT_EQ(package.textureDictionaryName, "");
    EXPECT_EQ(log.Text(),
              "## LayoutLoader::ParseLayout: broken: the layout data is damaged; skipped\n");
  }
  {  // A flipped byte in the first entry's stored data fails its CRC-32.
    LayoutSample::ZipWriter zip;
    zip.Add("first.lab", good, false);
    zip.Add("second.lab", good);
    std::string image = zip.Finish();
    image[30 + 9 + 4] ^= 0x40;  // header, name, then into the data
    LogCapture log;
    const auto package = Read(image, "flipped");
    ASSERT_EQ(package.layouts.size(), 1u);
    EXPECT_EQ(package.layouts[0]->GetName(), "second");
    EXPECT_EQ(log.Text(),
              "## LayoutLoader: flipped: entry first.lab cannot be read: its CRC-32 does not "
              "match; skipped\n");
  }
  {  // The image ends inside the second entry.
    LayoutSample::ZipWriter zip;
    zip.Add("first.lab", good);
    zip.Add("second.lab", good);
    const std::string image = zip.Finish();
    LogCapture log;
    const auto package = Read(image.substr(0, image.size() / 2 + 40), "cut");
    ASSERT_EQ(package.layouts.size(), 1u);
    EXPECT_EQ(package.layouts[0]->GetName(), "first");
    EXPECT_NE(log.Text().find("## LayoutLoader: cut: the package is damaged at offset"),
              std::string::npos)
        << log.Text();
  }
  {  // A local header that claims 4 GiB for a few stored bytes is refused
     // without the allocation.
    LayoutSample::ZipWriter zip;
    zip.Add("liar.lab", good);
    zip.Add("good.lab", good);
    std::string image = zip.Finish();
    for (int i = 0; i < 4; ++i) image[22 + i] = '\xFF';  // uncompressed size
    LogCapture log;
    const auto package = Read(image, "liar");
    ASSERT_EQ(package.layouts.size(), 1u);
    EXPECT_EQ(package.skippedLayouts, 1);
    EXPECT_NE(log.Text().find("entry liar.lab cannot be read: its recorded size is larger than"),
              std::string::npos)
        << log.Text();
  }
  {  // Only the first dictionary counts; names with ".." are refused.
    LayoutSample::ZipWriter zip;
    zip.Add("a.txd", "first");
    zip.Add("b.txd", "second");
    zip.Add("../up.lab", good);
    LogCapture log;
    const auto package = Read(zip.Finish(), "names");
    EXPECT_EQ(package.textureDictionaryName, "a.txd");
    EXPECT_EQ(std::string(package.textureDictionary.begin(), package.textureDictionary.end()),
              "first");
    EXPECT_TRUE(package.layouts.empty());
    EXPECT_NE(log.Text().find("entry up.lab cannot be read: its name has a \"..\" folder"),
              std::string::npos)
        << log.Text();
  }
  {  // Not a zip at all.
    LogCapture log;
    const auto package = Read("garbage, not an archive", "garbage");
    EXPECT_TRUE(package.layouts.empty());
    EXPECT_NE(log.Text().find("the package is damaged at offset 0"), std::string::npos);
  }
}

// The pixels (0xRRGGBBAA) of the one picture of a consent page dictionary.
std::vector<uint32_t> ConsentPagePixels(const std::string& dictionary, const std::string& name) {
  std::vector<const uint8_t*> headers;
  const auto* data = reinterpret_cast<const uint8_t*>(dictionary.data());
  if (!Zip::ListEntries(data, dictionary.size(), &headers) || headers.size() != 1) return {};
  const size_t available = dictionary.size() - static_cast<size_t>(headers[0] - data);
  char entry[Zip::kMaxNameLength + 1];
  if (Zip::CopyEntryName(headers[0], available, entry, sizeof(entry), true) <= 0 || name != entry)
    return {};
  std::vector<uint8_t> bytes(Zip::GetUncompressedSize(headers[0], available));
  if (Zip::InflateEntry(bytes.data(), headers[0], available) != static_cast<int64_t>(bytes.size()))
    return {};
  constexpr size_t kHeader = 32;
  const int width = bytes[12] | (bytes[13] << 8);
  const int height = bytes[14] | (bytes[15] << 8);
  if (width != LayoutSample::kConsentPageWidth || height != LayoutSample::kConsentPageHeight ||
      bytes.size() != kHeader + static_cast<size_t>(width * height) * 4)
    return {};
  std::vector<uint32_t> pixels;
  for (size_t at = kHeader; at < bytes.size(); at += 4)
    pixels.push_back(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
                     (static_cast<uint32_t>(bytes[at + 3]) << 24));
  return pixels;
}

// Which pixels of the rows [top, bottom) are letters: neither the page's
// ground nor the frame and rule colour.
std::vector<bool> LetterMask(const std::vector<uint32_t>& pixels, uint32_t ground, int top,
                             int bottom) {
  std::vector<bool> mask;
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < LayoutSample::kConsentPageWidth; ++x) {
      const uint32_t pixel = pixels[static_cast<size_t>(y * LayoutSample::kConsentPageWidth + x)];
      mask.push_back(pixel != ground && pixel != LayoutSample::kConsentPageFrameColor);
    }
  }
  return mask;
}

size_t Count(const std::vector<bool>& mask) {
  return static_cast<size_t>(std::count(mask.begin(), mask.end(), true));
}

// A consent page is readable: a heading and three body lines of letters on
// the page's ground, the heading naming the page (pages of a document
// differ in it, not in the body), nothing else drawn; a picture of no
// document is ground and frame only. The build wrote these pages.
TEST(SampleLayouts, ConsentPagesCarryAHeadingNamingThePageAndBodyLines) {
  using LayoutSample::kConsentBodyBaseline;
  using LayoutSample::kConsentBodyPixels;
  using LayoutSample::kConsentHeadingBaseline;
  using LayoutSample::kConsentHeadingPixels;
  const int headingTop = kConsentHeadingBaseline - kConsentHeadingPixels;
  const int headingBottom = kConsentHeadingBaseline + kConsentHeadingPixels / 3;
  const int bodyTop = kConsentBodyBaseline - kConsentBodyPixels;
  const int bodyBottom = kConsentBodyBaseline + 4 * kConsentBodyPixels + kConsentBodyPixels / 3;
  struct Case {
    const char* file;  // below data/images/consent/
    const char* name;
    int language;
  };
  const Case cases[] = {{"pp/PP_001.txd", "PP_001", 0},
                        {"pp/tchinese/hk/PP_002.txd", "PP_002", 2},
                        {"analytics/korean/QA-MeLo_001.txd", "QA-MeLo_001", 4},
                        {"eula/schinese/EULA_steam_002.txd", "EULA_steam_002", 3},
                        {"pp/english/PP_003.txd", "PP_003", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int page = c.name[std::string(c.name).size() - 1] - '0';
    const std::string built = LayoutSample::BuildConsentPage(c.name, c.language, page);
    EXPECT_TRUE(ReadFile(std::string("../bin/data/images/consent/") + c.file) == built);
    const std::vector<uint32_t> pixels = ConsentPagePixels(built, c.name);
    ASSERT_FALSE(pixels.empty());
    const uint32_t ground = LayoutSample::ConsentPageColor(c.language, page);
    EXPECT_EQ(pixels[0], LayoutSample::kConsentPageFrameColor);
    EXPECT_EQ(pixels[static_cast<size_t>(10 * LayoutSample::kConsentPageWidth + 10)], ground);
    EXPECT_GT(Count(LetterMask(pixels, ground, headingTop, headingBottom)), 400u);
    for (int line = 0; line < 3; ++line) {
      const int baseline = kConsentBodyBaseline + 2 * line * kConsentBodyPixels;
      EXPECT_GT(Count(LetterMask(pixels, ground, baseline - kConsentBodyPixels,
                                 baseline + kConsentBodyPixels / 3)),
                200u)
          << "body line " << line;
    }
    EXPECT_EQ(Count(LetterMask(pixels, ground, 0, headingTop)), 0u);
    EXPECT_EQ(Count(LetterMask(pixels, ground, bodyBottom, LayoutSample::kConsentPageHeight)), 0u);

    // The next or previous page of the same document and language.
    const int other = page == 1 ? 2 : page - 1;
    std::string otherName(c.name);
    otherName.back() = static_cast<char>('0' + other);
    const std::vector<uint32_t> otherPixels =
        ConsentPagePixels(LayoutSample::BuildConsentPage(otherName, c.language, other), otherName);
    ASSERT_FALSE(otherPixels.empty());
    const uint32_t otherGround = LayoutSample::ConsentPageColor(c.language, other);
    EXPECT_NE(otherGround, ground);
    EXPECT_NE(LetterMask(otherPixels, otherGround, headingTop, headingBottom),
              LetterMask(pixels, ground, headingTop, headingBottom));
    EXPECT_EQ(LetterMask(otherPixels, otherGround, bodyTop, bodyBottom),
              LetterMask(pixels, ground, bodyTop, bodyBottom));
  }

  const std::vector<uint32_t> plain =
      ConsentPagePixels(LayoutSample::BuildConsentPage("op0012", 0, 2), "op0012");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(Count(LetterMask(plain, LayoutSample::ConsentPageColor(0, 2), 0,
                             LayoutSample::kConsentPageHeight)),
            0u);
}

}  // namespace

namespace {

// ---- Where the sample packages' texts stand ----

// A text's box is laid from the node's place rightwards and downwards, and
// the words stand in it by the box's alignment: a text given no box of its
// own keeps the default box, 400 wide with its words centred, so that
// words placed at x are drawn about x + 200. Whatever the words (most are
// set by the screens), the point they are aligned to is drawn at the same
// place: the box's left end, centre or right end, and its vertical middle.
struct TextAnchor {
  float x = 0.0f;
  float y = 0.0f;
};

TextAnchor AnchorOf(const Pb::TextParameter& text, float x, float y) {
  const LayoutAnime::Size2 box = LayoutAnime::EvaluateSizeF(text.box_size(), 0.0f);
  const float across = text.align_x() == Pb::ALIGN_LEFT      ? 0.0f
                       : text.align_x() == Pb::ALIGN_HMIDDLE ? box.width / 2.0f
                                                             : box.width;
  const float down = text.align_y() == Pb::ALIGN_TOP       ? 0.0f
                     : text.align_y() == Pb::ALIGN_VMIDDLE ? box.height / 2.0f
                                                           : box.height;
  return {x + across, y + down};
}

// One cell of a list (a loop's copy): its place in the layout, its pitch,
// and the least offsets of what it holds (a row may start a little left of
// the loop's origin, with a sign before its plate).
struct LoopCell {
  const LayoutAnime::ItemNode* loop = nullptr;
  float pitchX = 0.0f;
  float pitchY = 0.0f;
  float startX = 0.0f;
  float startY = 0.0f;
};

LayoutAnime::Vec2 PlaceOf(const LayoutAnime::ItemNode& node) {
  const Pb::BaseParameter& base = LayoutAnime::GetRecord(node.item->base_parameter(), 0);
  return LayoutAnime::EvaluateAdditiveVec2F(base.position(), 0.0f);
}

// The least offsets of the items below `node` (at `x`, `y` of the cell).
void LeastOffsets(const LayoutAnime::ItemNode& node, float x, float y, float* minX, float* minY) {
  for (const auto& child : node.children) {
    const LayoutAnime::Vec2 place = child->type == Pb::Loop ? LayoutAnime::Vec2{} : PlaceOf(*child);
    *minX = std::min(*minX, x + place.x);
    *minY = std::min(*minY, y + place.y);
    LeastOffsets(*child, x + place.x, y + place.y, minX, minY);
  }
}

// Walks a layout: every text's anchor is checked against every list cell
// it stands in, in each direction the list steps, so that a row's text
// drawn into the next row or column is told with its place.
void CheckCells(const LayoutAnime::ItemNode& node,
                std::vector<std::pair<LoopCell, TextAnchor>> cells, float x, float y,
                const std::string& where, std::vector<std::string>* faults) {
  for (const auto& child : node.children) {
    // A loop's own place is not used: its copies start at its parent's
    // origin and step by its interval.
    const LayoutAnime::Vec2 place = child->type == Pb::Loop ? LayoutAnime::Vec2{} : PlaceOf(*child);
    const float cx = x + place.x;
    const float cy = y + place.y;
    auto inner = cells;
    for (auto& [cell, offset] : inner) {
      offset.x += place.x;
      offset.y += place.y;
    }
    if (child->type == Pb::Text && child->data.text != nullptr) {
      const Pb::TextParameter& text = LayoutAnime::GetRecord(child->data.text->text_parameter(), 0);
      for (const auto& [cell, offset] : inner) {
        const TextAnchor anchor = AnchorOf(text, offset.x, offset.y);
        if (cell.pitchX > 0.0f && anchor.x >= cell.startX + cell.pitchX)
          faults->push_back(where + "/" + child->name + ": drawn at " +
                            std::to_string(static_cast<int>(anchor.x)) + " across the cell of " +
                            cell.loop->name + " (" + std::to_string(static_cast<int>(cell.pitchX)) +
                            " wide)");
        if (cell.pitchY > 0.0f && anchor.y >= cell.startY + cell.pitchY)
          faults->push_back(where + "/" + child->name + ": drawn at " +
                            std::to_string(static_cast<int>(anchor.y)) + " down the cell of " +
                            cell.loop->name + " (" + std::to_string(static_cast<int>(cell.pitchY)) +
                            " high)");
      }
    }
    if (child->type == Pb::Loop && child->data.loop != nullptr) {
      const Pb::LoopParameter& loop = LayoutAnime::GetRecord(child->data.loop->loop_parameter(), 0);
      if (LayoutAnime::GetLoopCount(loop) > 1) {
        const LayoutAnime::Vec2 step = LayoutAnime::EvaluateVec2F(loop.interval(), 0.0f);
        LoopCell cell{child.get(), step.x, step.y, 0.0f, 0.0f};
        LeastOffsets(*child, 0.0f, 0.0f, &cell.startX, &cell.startY);
        inner.push_back({cell, TextAnchor{}});
      }
    }
    CheckCells(*child, inner, cx, cy, where + "/" + child->name, faults);
  }
}

// A text of a layout as one scope holds it (the layout, or a cell of its
// innermost list): where its box stands, and through which choices of
// which switches (or pages) it is shown.
struct PlacedText {
  std::string path;
  const LayoutAnime::ItemNode* scope = nullptr;
  float left = 0.0f;  // where its box is placed
  TextAnchor anchor;
  std::vector<std::pair<const LayoutAnime::ItemNode*, size_t>> choices;
};

// Folders of one parent laid at the very same place (not its origin) are
// pages the screen shows one at a time, like a switch's choices.
bool PageOf(const LayoutAnime::ItemNode& parent, size_t index) {
  const LayoutAnime::ItemNode& page = *parent.children[index];
  if (page.type != Pb::Folder) return false;
  const LayoutAnime::Vec2 place = PlaceOf(page);
  if (place.x == 0.0f && place.y == 0.0f) return false;
  for (size_t i = 0; i < parent.children.size(); ++i) {
    const LayoutAnime::ItemNode& other = *parent.children[i];
    if (i == index || other.type != Pb::Folder) continue;
    const LayoutAnime::Vec2 at = PlaceOf(other);
    if (at.x == place.x && at.y == place.y) return true;
  }
  return false;
}

void CollectTexts(const LayoutAnime::ItemNode& node, const LayoutAnime::ItemNode* scope, float x,
                  float y, std::vector<std::pair<const LayoutAnime::ItemNode*, size_t>> choices,
                  const std::string& where, std::vector<PlacedText>* texts) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    const LayoutAnime::ItemNode& child = *node.children[i];
    auto inner = choices;
    if (node.type == Pb::Switch || PageOf(node, i)) inner.push_back({&node, i});
    const std::string path = where + "/" + child.name;
    if (child.type == Pb::Loop) {
      CollectTexts(child, &child, 0.0f, 0.0f, inner, path, texts);
      continue;
    }
    const LayoutAnime::Vec2 place = PlaceOf(child);
    // A button's sign is centred on the button by its own box.
    if (child.type == Pb::Text && child.data.text != nullptr && node.type != Pb::Button) {
      const Pb::TextParameter& text = LayoutAnime::GetRecord(child.data.text->text_parameter(), 0);
      texts->push_back({path, scope, x + place.x, AnchorOf(text, x + place.x, y + place.y), inner});
    }
    CollectTexts(child, scope, x + place.x, y + place.y, inner, path, texts);
  }
}

// Two texts are never shown together when they hang under different
// choices of one switch.
bool Alternatives(const PlacedText& a, const PlacedText& b) {
  for (const auto& [node, choice] : a.choices)
    for (const auto& [other, otherChoice] : b.choices)
      if (node == other && choice != otherChoice) return true;
  return false;
}

// The texts of one scope on one line (their middles less than a line
// apart) that are drawn in the other order than they are placed: a text
// placed left of another whose words are aligned right of the other's
// (a centred text without a box of its own before a left-aligned one)
// runs over it. Texts at the very same place are the screen's
// alternatives (one shown at a time) and are left out.
void CheckOrder(const std::vector<PlacedText>& texts, std::vector<std::string>* faults) {
  constexpr float kLine = 24.0f;
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const PlacedText& a = texts[i];
      const PlacedText& b = texts[j];
      if (a.scope != b.scope || Alternatives(a, b)) continue;
      if (a.left == b.left && a.anchor.y == b.anchor.y) continue;
      if (std::abs(a.anchor.y - b.anchor.y) >= kLine) continue;
      if (a.left == b.left || (a.left < b.left) == (a.anchor.x < b.anchor.x)) continue;
      faults->push_back(a.path + " placed at " + std::to_string(static_cast<int>(a.left)) +
                        ", drawn at " + std::to_string(static_cast<int>(a.anchor.x)) + "; " +
                        b.path + " placed at " + std::to_string(static_cast<int>(b.left)) +
                        ", drawn at " + std::to_string(static_cast<int>(b.anchor.x)));
    }
  }
}

// Every layout package the generator writes.
std::vector<std::string> PackageFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".zip")
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// In every generated package, no text of a list's row or column is drawn
// in the next one: the place its words are aligned to stays inside its
// own cell.
TEST(SampleLayouts, EveryListTextStaysInsideItsOwnCell) {
  const std::vector<std::string> files = PackageFiles("../bin/data/layout");
  ASSERT_GT(files.size(), 50u) << "the sampledata target did not write the packages";
  std::vector<std::string> faults;
  int layouts = 0;
  for (const std::string& file : files) {
    const std::string image = ReadFile(file);
    const LayoutAnime::LayoutPackage package = Read(image, file.c_str());
    for (const auto& layout : package.layouts) {
      if (layout->GetRootNode() == nullptr) continue;
      ++layouts;
      CheckCells(*layout->GetRootNode(), {}, 0.0f, 0.0f,
                 file.substr(file.rfind('/') + 1) + ":" + layout->GetName(), &faults);
    }
  }
  EXPECT_GT(layouts, 100);
  std::string all;
  for (const std::string& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " texts:\n" << all;
}

// In every generated package, the texts of a screen shown together on one
// line are drawn in the order they are placed in.
TEST(SampleLayouts, TextsOnOneLineAreDrawnInTheOrderTheyArePlaced) {
  const std::vector<std::string> files = PackageFiles("../bin/data/layout");
  ASSERT_GT(files.size(), 50u) << "the sampledata target did not write the packages";
  std::vector<std::string> faults;
  for (const std::string& file : files) {
    const std::string image = ReadFile(file);
    const LayoutAnime::LayoutPackage package = Read(image, file.c_str());
    for (const auto& layout : package.layouts) {
      if (layout->GetRootNode() == nullptr) continue;
      std::vector<PlacedText> texts;
      CollectTexts(*layout->GetRootNode(), layout->GetRootNode(), 0.0f, 0.0f, {},
                   file.substr(file.rfind('/') + 1) + ":" + layout->GetName(), &texts);
      CheckOrder(texts, &faults);
    }
  }
  std::string all;
  for (const std::string& fault : faults) all += fault + "\n";
  EXPECT_TRUE(faults.empty()) << faults.size() << " texts:\n" << all;
}

}  // namespace
