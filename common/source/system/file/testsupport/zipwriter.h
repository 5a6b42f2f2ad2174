#pragma once
// Builds zip images in memory for the archive tests and benchmarks: local
// headers, optional central directory and end record, raw deflate through
// zlib, and fields that can be made to lie.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZipTest {

struct EntryInput {
  EntryInput(std::string entryName, std::vector<uint8_t> bytes, int how = 8)
      : name(std::move(entryName)), data(std::move(bytes)), method(how) {}

  std::string name;
  std::vector<uint8_t> data;  // the uncompressed bytes
  int method = 8;             // 0 stored, 8 deflated, anything else written as is (data stored)
  uint16_t flags = 0;
  // Values written instead of the true ones.
  std::optional<uint32_t> crc;
  std::optional<uint32_t> compressedSize;
  std::optional<uint32_t> uncompressedSize;
  // Replaces the stored (compressed) bytes.
  std::optional<std::vector<uint8_t>> storedOverride;
};

struct Image {
  std::vector<uint8_t> bytes;
  std::vector<size_t> localOffsets;  // one per entry
  size_t centralOffset = 0;          // first central header
  size_t endOffset = 0;              // end record
};

// Local entries in order, then one central header per entry and the end
// record.
Image BuildZip(const std::vector<EntryInput>& entries);

std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& data, int level = 6);
uint32_t Crc32(const std::vector<uint8_t>& data);

// Deterministic text-like bytes (words from a small vocabulary), which
// deflate to roughly a third of their size.
std::vector<uint8_t> MakeText(size_t size, uint32_t seed);
// Bytes that do not compress.
std::vector<uint8_t> MakeNoise(size_t size, uint32_t seed);

}  // namespace ZipTest
