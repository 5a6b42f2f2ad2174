#include "engine/serialization/portablearchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dav {
namespace {

using Bytes = std::vector<uint8_t>;

// The header of a library-version-15 writer with the flags byte.
Bytes Header(uint8_t flags = 0, uint8_t version = 15) {
  Bytes bytes = {1, 22};
  const std::string signature = "serialization::archive";
  bytes.insert(bytes.end(), signature.begin(), signature.end());
  bytes.insert(bytes.end(), {1, version, flags});
  return bytes;
}

Bytes With(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::string Failure(const Bytes& bytes, int limit) {
  try {
    PortableInput in(bytes.data(), bytes.size());
    in.Integer(limit);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Integers: sized little-endian magnitudes (big-endian with the flag),
// negation by the size's sign, limits per target size.
TEST(PortableArchiveTest, IntegersReadWithinTheirLimits) {
  struct Case {
    const char* what;
    uint8_t flags;
    Bytes value;
    int limit;
    int64_t expected;
  } cases[] = {
      {"zero", 0, {0}, 4, 0},
      {"little-endian 256 is 02 00 01", 0, {2, 0, 1}, 4, 256},
      {"02 01 00 little-endian", 0, {2, 1, 0}, 4, 1},
      {"02 01 00 big-endian", 0x40, {2, 1, 0}, 4, 256},
      {"minus one", 0, {0xFF, 1}, 4, -1},
      {"zero-padded magnitude", 0, {4, 7, 0, 0, 0}, 4, 7},
      {"all ones", 0, {4, 0xFF, 0xFF, 0xFF, 0xFF}, 4, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes bytes = With(Header(c.flags), c.value);
    PortableInput in(bytes.data(), bytes.size());
    EXPECT_EQ(in.Integer(c.limit), c.expected);
    EXPECT_EQ(in.Remaining(), 0u);
  }

  EXPECT_EQ(Failure(With(Header(), {5, 1, 2, 3, 4, 5}), 4), "integer cannot be represented");
  EXPECT_EQ(Failure(With(Header(), {0x80}), 8), "integer cannot be represented");
  EXPECT_EQ(Failure(With(Header(), {2, 1}), 4), "input stream error") << "cut short";
}

// Writing uses the fewest magnitude bytes and the sign of the size.
TEST(PortableArchiveTest, WriterProducesTheMinimalForms) {
  struct Case {
    int64_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0}},
      {-1, {0xFF, 1}},
      {1, {1, 1}},
      {0xFFFFFFFF, {4, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x3F800000, {4, 0, 0, 0x80, 0x3F}},  // 1.0f
      {0xBF800000, {4, 0, 0, 0x80, 0xBF}},  // -1.0f
      {-300, {0xFE, 0x2C, 1}},
  };
  for (const Case& c : cases) {
    PortableOutput out;
    const size_t header = out.Bytes().size();
    out.Integer(c.value);
    EXPECT_EQ(Bytes(out.Bytes().begin() + header, out.Bytes().end()), c.bytes) << c.value;
    PortableInput in(out.Bytes().data(), out.Bytes().size());
    EXPECT_EQ(in.Integer(8), c.value);
  }
  PortableOutput out;
  EXPECT_EQ(out.Bytes(), Header()) << "01 16 signature 01 0F 00";
  out.String("");
  EXPECT_EQ(out.Bytes().back(), 0) << "an empty string is one byte";
}

// The header: signature, library version (at most 15), flags byte; the
// no-header flag reads only the flags byte.
TEST(PortableArchiveTest, HeadersAreChecked) {
  auto error = [](const Bytes& bytes) -> std::string {
    try {
      PortableInput in(bytes.data(), bytes.size());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(error(Header()), "");
  EXPECT_EQ(error(Header(0, 3)), "") << "an old library version reads alike";
  EXPECT_EQ(error(Header(0, 16)), "unsupported version");
  Bytes wrong = Header();
  wrong[5] = 'X';
  EXPECT_EQ(error(wrong), "invalid signature");
  EXPECT_EQ(error({}), "input stream error");
  EXPECT_EQ(error({1, 22, 's'}), "input stream error");
  const Bytes flagsOnly = {0x40, 2, 1, 0};
  PortableInput in(flagsOnly.data(), flagsOnly.size(), true);
  EXPECT_EQ(in.Integer(4), 256);
}

// Counts from the file are bounded by the bytes left, so a crafted count
// reserves nothing.
TEST(PortableArchiveTest, CountsAreBoundedByTheBytesLeft) {
  const Bytes bytes = With(Header(), {4, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0});
  PortableInput in(bytes.data(), bytes.size());
  try {
    in.Count(1);
    FAIL() << "a count of two thousand million with two bytes left";
  } catch (const boost::archive::archive_exception& e) {
    EXPECT_STREQ(e.what(), "input stream error");
  }
  const Bytes fits = With(Header(), {1, 2, 0, 0});
  PortableInput ok(fits.data(), fits.size());
  EXPECT_EQ(ok.Count(1), 2u);
}

}  // namespace
}  // namespace dav
