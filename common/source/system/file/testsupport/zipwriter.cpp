#include "common/source/system/file/testsupport/zipwriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "engine/platform/filesystem/testsupport/tempfolder.h"

namespace ZipTest {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

uint16_t Get16(const std::vector<uint8_t>& in, size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

uint32_t Get32(const std::vector<uint8_t>& in, size_t at) {
  return Get16(in, at) | (static_cast<uint32_t>(Get16(in, at + 2)) << 16);
}

void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFiles(const dav::filesystem::test::TempFolder& folder,
                const std::vector<ToolFile>& files) {
  for (const ToolFile& f : files) {
    folder.WriteFile(f.name, std::string(f.data.begin(), f.data.end()));
  }
}

uint32_t Next(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

std::vector<uint8_t> DeflateRaw(const std::vector<uint8_t>& data, int level) {
  z_stream s{};
  if (deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::vector<uint8_t> out(deflateBound(&s, static_cast<uLong>(data.size())));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  int status = deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  if (status != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

uint32_t Crc32(const std::vector<uint8_t>& data) {
  return static_cast<uint32_t>(crc32_z(0L, data.data(), data.size()));
}

Image BuildZip(const std::vector<EntryInput>& entries) {
  Image image;
  std::vector<uint8_t>& out = image.bytes;
  struct Written {
    uint32_t crc, compressed, uncompressed;
  };
  std::vector<Written> written;
  for (const EntryInput& e : entries) {
    std::vector<uint8_t> stored =
        e.storedOverride ? *e.storedOverride : (e.method == 8 ? DeflateRaw(e.data) : e.data);
    Written w{e.crc.value_or(Crc32(e.data)),
              e.compressedSize.value_or(static_cast<uint32_t>(stored.size())),
              e.uncompressedSize.value_or(static_cast<uint32_t>(e.data.size()))};
    written.push_back(w);
    image.localOffsets.push_back(out.size());
    Put32(out, 0x04034B50);
    Put16(out, 20);  // version needed
    Put16(out, e.flags);
    Put16(out, static_cast<uint32_t>(e.method));
    Put16(out, 0);     // time
    Put16(out, 0x21);  // date
    Put32(out, w.crc);
    Put32(out, w.compressed);
    Put32(out, w.uncompressed);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);  // extra
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), stored.begin(), stored.end());
  }
  image.centralOffset = out.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    const EntryInput& e = entries[i];
    Put32(out, 0x02014B50);
    Put16(out, 20);  // made by
    Put16(out, 20);  // needed
    Put16(out, e.flags);
    Put16(out, static_cast<uint32_t>(e.method));
    Put16(out, 0);
    Put16(out, 0x21);
    Put32(out, written[i].crc);
    Put32(out, written[i].compressed);
    Put32(out, written[i].uncompressed);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);  // extra
    Put16(out, 0);  // comment
    Put16(out, 0);  // disk
    Put16(out, 0);  // internal attributes
    Put32(out, 0);  // external attributes
    Put32(out, static_cast<uint32_t>(image.localOffsets[i]));
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  image.endOffset = out.size();
  Put32(out, 0x06054B50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, static_cast<uint32_t>(image.endOffset - image.centralOffset));
  Put32(out, static_cast<uint32_t>(image.centralOffset));
  Put16(out, 0);
  return image;
}

std::vector<uint8_t> MakeText(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"unit ",   "pilot ", "ship ",  "grid ",  "stage ",
                                       "attack ", "move ",  "beam ",  "armor ", "layout ",
                                       "button ", "frame ", "scene ", "map ",   "texture ",
                                       "voice ",  "\n",     "42 ",    "1997 ",  "energy "};
  std::vector<uint8_t> out;
  out.reserve(size);
  uint32_t state = seed;
  while (out.size() < size) {
    const char* w = kWords[Next(state) % (sizeof kWords / sizeof kWords[0])];
    for (; *w != '\0' && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
    if (Next(state) % 7 == 0 && out.size() < size)
      out.push_back(static_cast<uint8_t>('A' + Next(state) % 26));
  }
  return out;
}

std::vector<uint8_t> MakeNoise(size_t size, uint32_t seed) {
  std::vector<uint8_t> out(size);
  uint32_t state = seed;
  for (uint8_t& b : out) b = static_cast<uint8_t>(Next(state));
  return out;
}

std::vector<uint8_t> ZipWithTool(const std::vector<ToolFile>& files, const std::string& options) {
  dav::filesystem::test::TempFolder folder;
  WriteFiles(folder, files);
  std::string command = "cd '" + folder.Path() + "' && zip -q -X " + options + " out.zip";
  for (const ToolFile& f : files) command += " '" + f.name + "'";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "zip tool failed: " << command;
    return {};
  }
  return ReadWhole(folder / "out.zip");
}

std::vector<uint8_t> ZipWithPython(const std::vector<ToolFile>& files, bool forceZip64) {
  dav::filesystem::test::TempFolder folder;
  WriteFiles(folder, files);
  std::string script =
      "import zipfile\n"
      "with zipfile.ZipFile('out.zip', 'w') as archive:\n";
  for (const ToolFile& f : files) {
    script += "    info = zipfile.ZipInfo('" + f.name + "', date_time=(2000, 1, 1, 0, 0, 0))\n";
    script += std::string("    info.compress_type = zipfile.") +
              (f.deflate ? "ZIP_DEFLATED" : "ZIP_STORED") + "\n";
    script += "    with archive.open(info, 'w', force_zip64=" +
              std::string(forceZip64 ? "True" : "False") + ") as out:\n";
    script += "        out.write(open('" + f.name + "', 'rb').read())\n";
  }
  folder.WriteFile("make.py", script);
  const std::string command = "cd '" + folder.Path() + "' && python3 -B make.py";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "python zipfile failed: " << command;
    return {};
  }
  return ReadWhole(folder / "out.zip");
}

size_t SetLocalSizes(std::vector<uint8_t>& archive, const std::string& name,
                     std::optional<uint32_t> compressedSize,
                     std::optional<uint32_t> uncompressedSize) {
  size_t pos = 0;
  while (pos + 30 <= archive.size() && Get32(archive, pos) == 0x04034B50) {
    const size_t nameLength = Get16(archive, pos + 26);
    const size_t extraLength = Get16(archive, pos + 28);
    const std::string stored(archive.begin() + static_cast<std::ptrdiff_t>(pos + 30),
                             archive.begin() + static_cast<std::ptrdiff_t>(pos + 30 + nameLength));
    if (stored == name) {
      if (compressedSize) Set32(archive, pos + 18, *compressedSize);
      if (uncompressedSize) Set32(archive, pos + 22, *uncompressedSize);
      return pos;
    }
    pos += 30 + nameLength + extraLength + Get32(archive, pos + 18);
  }
  ADD_FAILURE() << "no local header for " << name;
  return 0;
}

uint32_t LocalCompressedSize(const std::vector<uint8_t>& archive, size_t offset) {
  return Get32(archive, offset + 18);
}

}  // namespace ZipTest
