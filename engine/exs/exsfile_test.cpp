#include "engine/exs/exsfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/exs/exswriter.h"

namespace Exs {
namespace {

Key FloatKey(int16_t frame, float value) {
  Key key;
  key.frame = frame;
  key.value = value;
  key.curve = 1;
  return key;
}

// Two cells, a hierarchy of three parts and two animations that list the
// parts with different parents and variants.
FileDescription Sample() {
  FileDescription f;
  f.cells = {{"tex_a", 1, 1, {{1, 2, 30, 40, 0.5f, -0.5f}, {5, 6, 7, 8, 0, 0}}},
             {"tex_b", 0, 0, {}}};
  f.parts = {{"root", 0, -1, PartKind::Null, 0, 1, kInheritAlpha},
             {"Box$m01", 1, 0, PartKind::Sprite, 2, 0, kInheritHide},
             {"Hand$2", 2, 1, PartKind::Null, 0, 1, kInheritFlipH}};
  Key cell;
  cell.valueType = ValueType::CellRef;
  cell.cell = 0;
  cell.region = 1;
  Key color;
  color.frame = 3;
  color.valueType = ValueType::Color;
  color.colorOp = 2;
  color.colorMode = 1;
  color.color = {10, 20, 30, 40, 0.5f};
  color.corners[3] = {1, 2, 3, 4, 0.25f};
  Key vertex;
  vertex.valueType = ValueType::Vertex;
  vertex.vertex[2][1] = -7.5f;
  f.animations = {
      {30,
       60,
       7,
       {{0, -1, {{1, {FloatKey(0, 1.0f), FloatKey(10, 2.0f)}}}},
        {1, -1, {{0, {cell}}, {14, {color}}, {15, {vertex}}, {9, {}}}},
        {2, 4, {}}}},
      // The box before its parent: no parent in this animation.
      {0, 10, 8, {{1, -1, {}}, {0, -1, {}}}},
  };
  return f;
}

// Every record of a good block is found in place with its values.
TEST(ExsFile, RecordsAreReadInPlace) {
  const std::vector<uint8_t> block = Encode(Sample());
  Data data;
  ASSERT_EQ(data.Load(block.data(), block.size()), kLoaded);
  EXPECT_EQ(data.GetCellCount(), 2);
  EXPECT_EQ(data.GetPartCount(), 3);
  EXPECT_EQ(data.GetAnimationCount(), 2);

  Cell cell;
  ASSERT_TRUE(data.GetCell(0, &cell));
  EXPECT_EQ(cell.name, "tex_a");
  EXPECT_EQ(cell.wrap, 1);
  EXPECT_EQ(cell.regionCount, 2);
  Region region;
  ASSERT_TRUE(data.GetRegion(cell, 0, &region));
  EXPECT_EQ(region.width, 30.0f);
  EXPECT_EQ(region.pivotY, -0.5f);
  EXPECT_FALSE(data.GetRegion(cell, 2, &region));
  EXPECT_FALSE(data.GetRegion(cell, -1, &region));
  EXPECT_FALSE(data.GetCell(2, &cell));

  Part part;
  ASSERT_TRUE(data.GetPart(1, &part));
  EXPECT_EQ(part.name, "Box$m01");
  EXPECT_EQ(part.parentId, 0);
  EXPECT_EQ(part.blendOp, 2);
  EXPECT_EQ(data.GetName(99), "") << "a name index past the table";

  Animation animation;
  ASSERT_TRUE(data.GetAnimation(0, &animation));
  EXPECT_EQ(animation.id, 7);
  EXPECT_FLOAT_EQ(animation.Length(), 2.0f);
  ASSERT_TRUE(data.GetAnimation(1, &animation));
  EXPECT_EQ(animation.Length(), 0.0f) << "no frame rate";

  data.GetAnimation(0, &animation);
  Entry entry;
  ASSERT_TRUE(data.GetEntry(animation, 1, &entry));
  EXPECT_EQ(entry.partIndex, 1);
  ASSERT_EQ(entry.trackCount, 4);
  Track track;
  Key key;
  ASSERT_TRUE(data.GetTrack(entry, 0, &track));
  ASSERT_TRUE(data.GetKey(track, 0, &key));
  EXPECT_EQ(key.valueType, ValueType::CellRef);
  EXPECT_EQ(key.region, 1);
  ASSERT_TRUE(data.GetTrack(entry, 1, &track));
  EXPECT_EQ(track.attribute, 14);
  ASSERT_TRUE(data.GetKey(track, 0, &key));
  EXPECT_EQ(key.frame, 3);
  EXPECT_EQ(key.colorOp, 2);
  EXPECT_EQ(key.color.b, 30);
  EXPECT_EQ(key.color.rate, 0.5f);
  EXPECT_EQ(key.corners[3].a, 4);
  EXPECT_EQ(key.corners[3].rate, 0.25f);
  ASSERT_TRUE(data.GetTrack(entry, 2, &track));
  ASSERT_TRUE(data.GetKey(track, 0, &key));
  EXPECT_EQ(key.vertex[2][1], -7.5f);
  ASSERT_TRUE(data.GetTrack(entry, 3, &track));
  EXPECT_EQ(track.keyCount, 0);
  EXPECT_FALSE(data.GetKey(track, 0, &key)) << "a track without keys";

  ASSERT_TRUE(data.GetEntry(animation, 0, &entry));
  ASSERT_TRUE(data.GetTrack(entry, 0, &track));
  ASSERT_TRUE(data.GetKey(track, 1, &key));
  EXPECT_EQ(key.frame, 10);
  EXPECT_EQ(key.value, 2.0f);
  EXPECT_EQ(key.curve, 1);
}

// Parents are found per animation among earlier entries; a part without
// explicit flags takes its parent's.
TEST(ExsFile, ParentsResolvePerAnimation) {
  const std::vector<uint8_t> block = Encode(Sample());
  Data data;
  ASSERT_EQ(data.Load(block.data(), block.size()), kLoaded);
  Animation first, second;
  data.GetAnimation(0, &first);
  data.GetAnimation(1, &second);
  const Data::Hierarchy a = data.ResolveParents(first);
  EXPECT_EQ(a.parents, (std::vector<int>{-1, 0, 1}));
  EXPECT_EQ(a.inheritFlags[1], kInheritAlpha) << "taken from the parent";
  EXPECT_EQ(a.inheritFlags[2], kInheritFlipH) << "explicit";
  const Data::Hierarchy b = data.ResolveParents(second);
  EXPECT_EQ(b.parents, (std::vector<int>{-1, -1})) << "the parent comes after the box";
  EXPECT_EQ(b.inheritFlags[0], kInheritHide);
}

// The load results, in their order of checking.
TEST(ExsFile, BlocksAreCheckedBeforeUse) {
  struct Case {
    const char* what;
    void (*change)(FileDescription&);
    int result;
  } cases[] = {
      {"good", [](FileDescription&) {}, kLoaded},
      {"highest version", [](FileDescription& f) { f.version = 0x306FF; }, kLoaded},
      {"newer version", [](FileDescription& f) { f.version = 0x30700; }, kBadVersion},
      {"older version", [](FileDescription& f) { f.version = 0x305FF; }, kBadVersion},
      {"wrong magic", [](FileDescription& f) { f.magic = 0x45585321; }, kBadMagic},
      {"no animation", [](FileDescription& f) { f.animations.clear(); }, kNoData},
      {"no animation and a wrong magic",
       [](FileDescription& f) {
         f.animations.clear();
         f.magic = 0;
       },
       kNoData},
  };
  for (const Case& c : cases) {
    FileDescription f = Sample();
    c.change(f);
    const std::vector<uint8_t> block = Encode(f);
    Data data;
    EXPECT_EQ(data.Load(block.data(), block.size()), c.result) << c.what;
    EXPECT_EQ(data.IsLoaded(), c.result == kLoaded) << c.what;
  }
  Data data;
  EXPECT_EQ(data.Load(nullptr, 100), kNoData);
}

// Offsets, counts and strings that leave the block are refused: every
// shorter block, and every byte changed in turn, loads or is refused, and
// a loaded one reads only inside itself (the sanitizer watches).
TEST(ExsFile, DamagedBlocksNeverReadOutside) {
  const std::vector<uint8_t> good = Encode(Sample());
  for (size_t size = 0; size < good.size(); ++size) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(size));
    Data data;
    EXPECT_NE(data.Load(cut.data(), cut.size()), kLoaded) << "cut at " << size;
  }
  int loaded = 0;
  for (size_t at = 0; at < good.size(); ++at) {
    std::vector<uint8_t> damaged = good;
    damaged[at] ^= 0xC3;
    Data data;
    if (data.Load(damaged.data(), damaged.size()) != kLoaded) continue;
    ++loaded;
    // Walk everything a player would.
    for (int c = 0; c < data.GetCellCount(); ++c) {
      Cell cell;
      Region region;
      data.GetCell(c, &cell);
      for (int r = 0; r < cell.regionCount; ++r) data.GetRegion(cell, r, &region);
    }
    for (int n = 0; n < data.GetAnimationCount(); ++n) {
      Animation animation;
      data.GetAnimation(n, &animation);
      data.ResolveParents(animation);
      for (int e = 0; e < animation.entryCount; ++e) {
        Entry entry;
        data.GetEntry(animation, e, &entry);
        for (int t = 0; t < entry.trackCount; ++t) {
          Track track;
          data.GetTrack(entry, t, &track);
          Key key;
          for (int k = 0; k < track.keyCount; ++k) data.GetKey(track, k, &key);
        }
      }
    }
  }
  EXPECT_GT(loaded, 0) << "changes inside values still load";
}

// The suffix conventions of part names.
TEST(ExsFile, NameSuffixesGiveStencilRolesAndVariants) {
  struct Case {
    const char* name;
    StencilRole role;
    uint32_t reference;
  } roles[] = {
      {"Box$m01", StencilRole::Mask, 16},     {"Box$S1F", StencilRole::Inside, 496},
      {"Box$h0A", StencilRole::Outside, 160}, {"Box$q01", StencilRole::None, 0},
      {"Box$mZ1", StencilRole::None, 0},      {"a$b$m01", StencilRole::None, 0},
      {"Box$m0", StencilRole::None, 0},       {"Box", StencilRole::None, 0},
  };
  for (const Case& c : roles) {
    uint32_t reference = 99;
    EXPECT_EQ(GetStencilRole(c.name, &reference), c.role) << c.name;
    EXPECT_EQ(reference, c.reference) << c.name;
  }
  std::string_view locator;
  int digit = -1;
  EXPECT_TRUE(GetVariantSuffix("Foot$0", &locator, &digit));
  EXPECT_EQ(locator, "Foot");
  EXPECT_EQ(digit, 0);
  EXPECT_TRUE(GetVariantSuffix("Hand$2", &locator, &digit));
  EXPECT_EQ(digit, 2);
  EXPECT_FALSE(GetVariantSuffix("$", &locator, &digit));
  EXPECT_FALSE(GetVariantSuffix("Hand$x", &locator, &digit));
}

}  // namespace
}  // namespace Exs
