#include "common/source/system/file/testsupport/zipwriter.h"

#include <zlib.h>

#include <stdexcept>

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

}  // namespace ZipTest
