#include "tools/layoutsample/zipwriter.h"

#include <zlib.h>

#include <stdexcept>

namespace LayoutSample {

namespace {

constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// 2000-01-01 00:00 in MS-DOS date and time fields.
constexpr uint16_t kDosTime = 0;
constexpr uint16_t kDosDate = (20 << 9) | (1 << 5) | 1;
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;

void Put16(std::string* out, uint16_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>(value >> 8));
}

void Append32(std::string* out, uint32_t value) {
  Put16(out, static_cast<uint16_t>(value & 0xFFFF));
  Put16(out, static_cast<uint16_t>(value >> 16));
}

std::string Deflate(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits, kMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace

void ZipWriter::Add(const std::string& name, const std::string& bytes, bool deflate) {
  Entry entry;
  entry.name = name;
  entry.crc =
      static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  entry.size = static_cast<uint32_t>(bytes.size());
  entry.method = deflate ? kMethodDeflated : kMethodStored;
  const std::string stored = deflate ? Deflate(bytes) : bytes;
  entry.storedSize = static_cast<uint32_t>(stored.size());
  entry.offset = static_cast<uint32_t>(body_.size());
  Append32(&body_, kLocalSignature);
  Put16(&body_, kVersionNeeded);
  Put16(&body_, 0);  // flags: sizes are in this header
  Put16(&body_, entry.method);
  Put16(&body_, kDosTime);
  Put16(&body_, kDosDate);
  Append32(&body_, entry.crc);
  Append32(&body_, entry.storedSize);
  Append32(&body_, entry.size);
  Put16(&body_, static_cast<uint16_t>(name.size()));
  Put16(&body_, 0);  // extra field
  body_ += name;
  body_ += stored;
  entries_.push_back(entry);
}

std::string ZipWriter::Finish() const {
  std::string out = body_;
  const uint32_t directoryStart = static_cast<uint32_t>(out.size());
  for (const Entry& entry : entries_) {
    Append32(&out, kCentralSignature);
    Put16(&out, kVersionNeeded);
    Put16(&out, kVersionNeeded);
    Put16(&out, 0);
    Put16(&out, entry.method);
    Put16(&out, kDosTime);
    Put16(&out, kDosDate);
    Append32(&out, entry.crc);
    Append32(&out, entry.storedSize);
    Append32(&out, entry.size);
    Put16(&out, static_cast<uint16_t>(entry.name.size()));
    Put16(&out, 0);     // extra field
    Put16(&out, 0);     // comment
    Put16(&out, 0);     // disk
    Put16(&out, 0);     // internal attributes
    Append32(&out, 0);  // external attributes
    Append32(&out, entry.offset);
    out += entry.name;
  }
  const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryStart;
  Append32(&out, kEndSignature);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, static_cast<uint16_t>(entries_.size()));
  Put16(&out, static_cast<uint16_t>(entries_.size()));
  Append32(&out, directorySize);
  Append32(&out, directoryStart);
  Put16(&out, 0);  // comment
  return out;
}

}  // namespace LayoutSample
