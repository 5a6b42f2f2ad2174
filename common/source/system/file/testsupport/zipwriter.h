#pragma once
// Builds zip images for the archive tests: in memory (local headers,
// central directory and end record, raw deflate through zlib, fields that
// can be made to lie), or written by real archivers (the zip tool and
// Python's zipfile) in a temporary folder.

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

struct ToolFile {
  std::string name;  // may hold folders ('/' separated)
  std::vector<uint8_t> data;
  bool deflate = true;  // Python's zipfile only: deflated or stored
};

// The archive the zip tool writes of the files, run in a temporary folder
// as "zip -q -X <options> out.zip <names>" (e.g. options "-0" stores,
// "-fz" forces zip64 records). Empty, with a test failure, when the tool
// fails.
std::vector<uint8_t> ZipWithTool(const std::vector<ToolFile>& files, const std::string& options);
// The archive Python's zipfile writes of the files, each through
// ZipFile.open(..., "w", force_zip64=forceZip64). Empty, with a test
// failure, when Python fails.
std::vector<uint8_t> ZipWithPython(const std::vector<ToolFile>& files, bool forceZip64 = false);

// Rewrites the sizes in the local header of the entry stored under name
// (the full stored name) and returns its offset; the reader takes sizes
// from local headers only. Fails the test when there is no such entry.
size_t SetLocalSizes(std::vector<uint8_t>& archive, const std::string& name,
                     std::optional<uint32_t> compressedSize,
                     std::optional<uint32_t> uncompressedSize);
// The compressed size recorded in the local header at offset.
uint32_t LocalCompressedSize(const std::vector<uint8_t>& archive, size_t offset);

}  // namespace ZipTest
