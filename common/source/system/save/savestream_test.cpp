#include "common/source/system/save/savestream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/source/system/input/input.h"
#include "common/source/system/language/language.h"
#include "common/source/system/script/bootparam.h"

namespace SaveLoad {
namespace {

TEST(SaveStreamTest, CapacityFollowsTheSaveTypeAndCreateZeroFills) {
  struct Case {
    int32_t type;
    int32_t capacity;
  } cases[] = {{kSaveTypeSystem, 11264000},
               {kSaveTypeTopMenu, 2048000},
               {kSaveTypeMap, 2048000},
               {kSaveTypeEndroll, 2048000},
               {kSaveTypeNone, 2048000}};
  for (const Case& c : cases) {
    SaveStream s;
    s.Create(c.type);
    EXPECT_EQ(s.GetCapacity(), c.capacity) << c.type;
    EXPECT_FALSE(s.IsReading());
    EXPECT_EQ(s.GetVersion(), 0);
    EXPECT_EQ(s.GetSaveType(), c.type);
    const uint8_t* b = s.GetBuffer();
    EXPECT_TRUE(std::all_of(b, b + c.capacity, [](uint8_t v) { return v == 0; })) << c.type;
  }
}

TEST(SaveStreamTest, ValuesAndStringsAreLittleEndianAndReadBackInOrder) {
  SaveStream out;
  out.Create(kSaveTypeTopMenu);
  int32_t i = -2;
  uint16_t h = 0x1234;
  float f = 1.5f;
  std::string text("ab\0cd", 5);  // stops at the NUL: "ab" and three zeros
  std::string empty;
  ASSERT_TRUE(out.SerializeInt(&i));
  ASSERT_TRUE(out.SerializeValue(&h));
  ASSERT_TRUE(out.SerializeValue(&f));
  ASSERT_TRUE(out.SerializeString(&text));
  ASSERT_TRUE(out.SerializeString(&empty));
  ASSERT_EQ(out.GetUsed(), 4u + 2 + 4 + 13 + 8);
  const std::vector<uint8_t> expected = {
      0xFE, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00, 0xC0, 0x3F, 5, 0, 0, 0, 5, 0,
      0,    0,    'a',  'b',  0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.GetBuffer()));

  // The second length word is not looked at when reading.
  out.GetBuffer()[14] = 99;
  SaveStream in;
  in.Begin(out.GetBuffer(), kSaveTypeTopMenu);
  int32_t i2 = 0;
  uint16_t h2 = 0;
  float f2 = 0;
  std::string t2, e2("x");
  ASSERT_TRUE(in.SerializeInt(&i2));
  ASSERT_TRUE(in.SerializeValue(&h2));
  ASSERT_TRUE(in.SerializeValue(&f2));
  ASSERT_TRUE(in.SerializeString(&t2));
  ASSERT_TRUE(in.SerializeString(&e2));
  EXPECT_EQ(i2, -2);
  EXPECT_EQ(h2, 0x1234);
  EXPECT_EQ(f2, 1.5f);
  EXPECT_EQ(t2, std::string("ab\0\0\0", 5));
  EXPECT_EQ(e2, "");
  EXPECT_EQ(in.GetUsed(), out.GetUsed());
  EXPECT_FALSE(in.HasOverflowed());
}

TEST(SaveStreamTest, TransfersPastTheCapacityAreRefusedWithoutMovingTheCursor) {
  SaveStream out;
  out.Create(kSaveTypeTopMenu);
  ASSERT_TRUE(out.Skip(kMainDataCapacity - 6));
  int32_t v = 7;
  ASSERT_TRUE(out.SerializeInt(&v));
  int32_t w = 8;
  EXPECT_FALSE(out.SerializeInt(&w));  // 2 bytes left
  EXPECT_TRUE(out.HasOverflowed());
  EXPECT_EQ(out.GetUsed(), size_t{kMainDataCapacity} - 2);
  std::string s = "x";
  EXPECT_FALSE(out.SerializeString(&s));
  EXPECT_EQ(out.GetUsed(), size_t{kMainDataCapacity} - 2);

  // A damaged length field cannot lead a reader out of the buffer.
  std::vector<uint8_t> image(kMainDataCapacity, 0);
  image[0] = 0xFF, image[1] = 0xFF, image[2] = 0xFF, image[3] = 0x7F;
  SaveStream in;
  in.Begin(image.data(), kSaveTypeTopMenu);
  std::string t = "kept";
  EXPECT_FALSE(in.SerializeString(&t));
  EXPECT_EQ(t, "kept");
  EXPECT_EQ(in.GetUsed(), 0u);
  EXPECT_TRUE(in.HasOverflowed());
}

TEST(SaveStreamTest, ASecondPassSeeksBackWithinTheBuffer) {
  SaveStream s;
  s.Create(kSaveTypeTopMenu);
  int32_t v = 41;
  s.SerializeInt(&v);
  s.SetReading(true);
  EXPECT_TRUE(s.Seek(0));
  int32_t read = 0;
  ASSERT_TRUE(s.SerializeInt(&read));
  EXPECT_EQ(read, 41);
  EXPECT_TRUE(s.Seek(kMainDataCapacity));
  EXPECT_FALSE(s.Seek(size_t{kMainDataCapacity} + 1));
  EXPECT_EQ(s.GetUsed(), size_t{kMainDataCapacity});
  EXPECT_FALSE(s.SerializeInt(&read));
  SaveStream none;
  EXPECT_FALSE(none.Seek(0));
}

TEST(SaveStreamTest, OwnershipOfTheBufferCanBeHandedOver) {
  SaveStream s;
  s.Create(kSaveTypeMap);
  uint8_t* raw = s.GetBuffer();
  SaveBuffer taken = s.Release();
  EXPECT_EQ(taken.get(), raw);
  EXPECT_EQ(s.GetBuffer(), nullptr);
  EXPECT_EQ(s.GetRemaining(), 0u);
  int32_t v = 1;
  EXPECT_FALSE(s.SerializeInt(&v));  // no buffer, no write

  SaveStream reader;
  reader.Begin(std::move(taken), kSaveTypeMap);
  EXPECT_TRUE(reader.IsReading());
  EXPECT_EQ(reader.GetBuffer(), raw);  // freed with the reader
}

TEST(SaveStreamTest, ACreatedStreamMakesItsZeroFilledBufferWhenFirstUsed) {
  // Whatever comes first, a transfer, the buffer or its hand-over, finds
  // the whole capacity zero-filled; a second Create starts over on zeros.
  struct Case {
    const char* name;
    bool writeFirst;
    bool release;
  } cases[] = {{"a write", true, false}, {"the buffer", false, false}, {"a release", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveStream s;
    s.Create(kSaveTypeSystem);
    EXPECT_EQ(s.GetRemaining(), size_t{kSystemDataCapacity});
    EXPECT_TRUE(s.Seek(16));
    int32_t v = 0x01020304;
    if (c.writeFirst) {
      ASSERT_TRUE(s.SerializeInt(&v));
    }
    SaveBuffer taken;
    const uint8_t* b = nullptr;
    if (c.release) {
      taken = s.Release();
      b = taken.get();
    } else {
      b = s.GetBuffer();
    }
    ASSERT_NE(b, nullptr);
    const size_t end = kSystemDataCapacity;
    EXPECT_EQ(std::count(b, b + end, 0), c.writeFirst ? static_cast<long>(end - 4) : long{end});
    if (c.writeFirst) {
      EXPECT_EQ(b[16], 0x04);
    }
  }
  SaveStream again;
  again.Create(kSaveTypeTopMenu);
  int32_t v = -1;
  ASSERT_TRUE(again.SerializeInt(&v));
  again.Create(kSaveTypeTopMenu);
  EXPECT_EQ(again.GetUsed(), 0u);
  EXPECT_EQ(std::count(again.GetBuffer(), again.GetBuffer() + 4, 0), 4);
  // A freed stream owes nothing any more.
  again.Free();
  EXPECT_EQ(again.GetRemaining(), 0u);
  EXPECT_EQ(again.GetBuffer(), nullptr);
  EXPECT_FALSE(again.SerializeInt(&v));
}

// The key configuration goes through a key-configuration view at the
// stream's cursor, and the stream moves on by what it used.
class SaveStreamKeyConfigTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Input::SetKeyBinding(Input::kConfirm, Input::GetDefaultKeyBinding(Input::kConfirm));
    for (int n = 1; n <= Input::kShortcutCount; ++n) Input::SetShortcutKey(n, 0);
  }
};

TEST_F(SaveStreamKeyConfigTest, KeyConfigurationSitsAtTheCursorInBothDirections) {
  ASSERT_TRUE(Input::SetKeyBinding(Input::kConfirm, {0x1E, 0x39}));
  ASSERT_TRUE(Input::SetShortcutKey(10, 0x3B));
  SaveStream out;
  out.Create(kSaveTypeSystem);
  out.SetVersion(1201);
  ASSERT_TRUE(out.Skip(106));
  ASSERT_TRUE(out.SerializeKeyConfig());
  EXPECT_EQ(out.GetUsed(), 106u + 248);
  EXPECT_EQ(out.GetBuffer()[106 + 14 * 4], 0x1E);  // Confirm primary

  TearDown();
  SaveStream in;
  in.Begin(out.GetBuffer(), kSaveTypeSystem);
  in.SetVersion(1201);
  ASSERT_TRUE(in.Skip(106));
  ASSERT_TRUE(in.LoadKeyConfig());
  EXPECT_EQ(in.GetUsed(), 106u + 248);
  EXPECT_EQ(Input::GetKeyBinding(Input::kConfirm), (Input::KeyPair{0x1E, 0x39}));
  EXPECT_EQ(Input::GetShortcutKey(10), 0x3B);

  // System data 12.0 holds nine shortcut words: 57 words are read.
  TearDown();
  SaveStream old;
  old.Begin(out.GetBuffer(), kSaveTypeSystem);
  old.SetVersion(1200);
  ASSERT_TRUE(old.Skip(106));
  ASSERT_TRUE(old.SerializeKeyConfig());
  EXPECT_EQ(old.GetUsed(), 106u + 57 * 4);
  EXPECT_EQ(Input::GetShortcutKey(10), 0);

  // Too little room: nothing moves.
  SaveStream full;
  full.Create(kSaveTypeTopMenu);
  ASSERT_TRUE(full.Skip(kMainDataCapacity - 100));
  EXPECT_FALSE(full.SerializeKeyConfig());
  EXPECT_EQ(full.GetUsed(), size_t{kMainDataCapacity} - 100);
  EXPECT_TRUE(full.HasOverflowed());
}

TEST(SystemDataHeaderTest, ChecksSignatureMajorVersionAndPatchRevision) {
  SystemDataHeader current;
  current.Initialize();
  uint8_t bytes[24];
  current.ToBytes(bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), std::string("2SKORVAGATAD\0SYS", 16));
  EXPECT_EQ(bytes[16], 12);
  EXPECT_EQ(bytes[17], 1);
  EXPECT_EQ(bytes[18], Language::GetLanguage());
  EXPECT_EQ(bytes[19], 0);
  EXPECT_EQ(SystemDataHeader::FromBytes(bytes).patchRevision, BootParam::GetPatchRev());
  EXPECT_EQ(current.GetVersion(), 1201);

  struct Case {
    int offset;
    uint8_t value;
    bool valid;
  } cases[] = {
      {0, '3', false}, {7, 'W', false}, {12, 1, false}, {15, 'T', false},
      {16, 11, false}, {16, 13, false}, {17, 0, true},  {17, 9, true},  // minor is not checked here
      {18, 5, true},   {19, 1, true},
  };
  for (const Case& c : cases) {
    uint8_t changed[24];
    std::copy(bytes, bytes + 24, changed);
    changed[c.offset] = c.value;
    EXPECT_EQ(SystemDataHeader::FromBytes(changed).IsValid(), c.valid) << c.offset;
  }

  SystemDataHeader newer = current, same = current, older = current;
  newer.patchRevision = BootParam::GetPatchRev() + 1;
  older.patchRevision = BootParam::GetPatchRev() - 1;
  EXPECT_FALSE(newer.IsNotNewer());
  EXPECT_TRUE(same.IsNotNewer());
  EXPECT_TRUE(older.IsNotNewer());
}

}  // namespace
}  // namespace SaveLoad
