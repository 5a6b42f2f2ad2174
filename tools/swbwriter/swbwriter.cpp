#include "tools/swbwriter/swbwriter.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace SwbWriter {
namespace {

void PutLittleEndian(std::vector<uint8_t>& out, size_t at, uint64_t value, int width) {
  for (int i = 0; i < width; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

bool FitsWidth(uint64_t value, int width) {
  if (width == 8) return true;
  return width == 4 ? value <= 0xFFFFFFFFu : value <= 0xFFFFu;
}

}  // namespace

std::vector<uint8_t> Build(std::vector<Content> contents, const Options& options, Layout* layout) {
  const int ow = options.offset_width;
  const int iw = options.id_width;
  if ((ow != 2 && ow != 4 && ow != 8) || (iw != 2 && iw != 4) || options.magic.size() != 4)
    throw std::invalid_argument(
        "wave bank: offset widths 2, 4 or 8, id widths 2 or 4, and the magic 4 bytes");
  std::sort(contents.begin(), contents.end(),
            [](const Content& a, const Content& b) { return a.id < b.id; });
  for (size_t i = 0; i < contents.size(); ++i) {
    if (contents[i].id < 0 || !FitsWidth(static_cast<uint64_t>(contents[i].id), iw))
      throw std::invalid_argument("wave bank: id does not fit the id width");
    if (i > 0 && contents[i].id == contents[i - 1].id)
      throw std::invalid_argument("wave bank: duplicate id");
  }
  const size_t n = contents.size();
  const size_t id_table = 16;
  const size_t offset_table = id_table + n * static_cast<size_t>(iw);
  const size_t table_end = offset_table + (n + 1) * static_cast<size_t>(ow);
  const size_t align = std::max<size_t>(options.alignment, 1);
  std::vector<size_t> starts;
  size_t at = table_end;
  for (const Content& c : contents) {
    at = (at + align - 1) / align * align;
    starts.push_back(at);
    at += c.bytes.size();
  }
  const size_t end = at;
  std::vector<uint8_t> out(end, 0);
  std::copy(options.magic.begin(), options.magic.end(), out.begin());
  out[5] = static_cast<uint8_t>(ow);
  out[6] = static_cast<uint8_t>(iw);
  PutLittleEndian(out, 8, n, 4);
  PutLittleEndian(out, 12, options.alignment, 2);
  PutLittleEndian(out, 14, options.extra, 2);
  for (size_t i = 0; i <= n; ++i) {
    const size_t offset = i < n ? starts[i] : end;
    if (!FitsWidth(offset, ow)) throw std::invalid_argument("wave bank: offset does not fit");
    PutLittleEndian(out, offset_table + i * static_cast<size_t>(ow), offset, ow);
    if (i < n) {
      PutLittleEndian(out, id_table + i * static_cast<size_t>(iw),
                      static_cast<uint64_t>(contents[i].id), iw);
      std::copy(contents[i].bytes.begin(), contents[i].bytes.end(),
                out.begin() + static_cast<std::ptrdiff_t>(starts[i]));
    }
  }
  if (layout != nullptr) {
    layout->id_table = id_table;
    layout->offset_table = offset_table;
    layout->table_end = table_end;
    layout->content_offsets = starts;
  }
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace SwbWriter
