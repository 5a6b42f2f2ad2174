#include "middleware/mware/fs/testsupport/bpkwriter.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace mwfstest {

using mwtest::UtfCell;
using mwtest::UtfStorage;
using mwtest::UtfWriter;

namespace {

constexpr size_t kHeaderArea = 2048;
constexpr uint8_t kUnmasked = 0xFF;

// Type codes of @UTF columns.
constexpr uint8_t kU16 = 2;
constexpr uint8_t kU32 = 4;
constexpr uint8_t kS32 = 5;
constexpr uint8_t kU64 = 6;
constexpr uint8_t kString = 10;
constexpr uint8_t kData = 11;

void PutLE(std::vector<uint8_t>& out, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 16-byte chunk header and the table.
std::vector<uint8_t> Chunk(const char* signature, const std::vector<uint8_t>& table, bool masked) {
  std::vector<uint8_t> out(16, 0);
  std::copy(signature, signature + 4, out.begin());
  out[4] = masked ? 0 : kUnmasked;
  PutLE(out, 8, table.size(), 8);
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

std::string SortKey(const BpkFile& f) {
  std::string key = f.directory.empty() ? f.name : f.directory + "/" + f.name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
  }
  return key;
}

uint32_t Extracted(const BpkFile& f) {
  return f.extracted_size != 0 ? f.extracted_size : static_cast<uint32_t>(f.stored.size());
}

void PadTo(std::vector<uint8_t>& out, size_t base, size_t unit) {
  while ((out.size() - base) % unit != 0) out.push_back(0);
}

}  // namespace

uint32_t FileChecksum(const std::vector<uint8_t>& bytes) {
  uint32_t h = static_cast<uint32_t>(bytes.size());
  for (uint8_t b : bytes) h = b + h * 769u;
  return h == 0 ? ~1u : ~h;
}

uint32_t TableChecksum(uint32_t seed, const uint8_t* bytes, size_t size) {
  uint32_t h = seed;
  for (size_t i = 0; i < size; ++i) h = bytes[i] + h * 769u;
  return h == 0 ? ~1u : ~h;
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

int BpkWriter::Add(BpkFile file) {
  files_.push_back(std::move(file));
  return static_cast<int>(files_.size()) - 1;
}

std::vector<uint8_t> BpkWriter::Build(BpkLayout* out_layout) const {
  const BpkOptions& o = options_;
  const size_t n = files_.size();
  const size_t align = o.align != 0 ? o.align : 1;
  BpkLayout l;
  l.file_offsets.assign(n, 0);
  l.toc_row.assign(n, -1);
  std::vector<uint8_t> out(kHeaderArea, 0);

  // Files: in TOC order (sorted by path when asked), or in ID order for
  // ID-only archives, where each is padded to the alignment.
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  if (o.id_only) {
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return files_[a].id < files_[b].id; });
  } else if (o.sorted) {
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return SortKey(files_[a]) < SortKey(files_[b]); });
  }
  l.content_offset = kHeaderArea;
  for (size_t r = 0; r < n; ++r) {
    const int i = order[r];
    if (!o.id_only) {
      PadTo(out, kHeaderArea, align);
      l.toc_row[i] = static_cast<int>(r);
    }
    l.file_offsets[i] = out.size();
    out.insert(out.end(), files_[i].stored.begin(), files_[i].stored.end());
    if (o.id_only) PadTo(out, l.content_offset, align);
  }
  const size_t content_size = out.size() - kHeaderArea;
  PadTo(out, 0, 16);

  auto place = [&](const char* signature, const std::vector<uint8_t>& table, int kind,
                   size_t* offset, size_t* size) {
    const std::vector<uint8_t> chunk = Chunk(signature, table, o.masked.count(kind) != 0);
    *offset = out.size();
    *size = chunk.size();
    out.insert(out.end(), chunk.begin(), chunk.end());
    PadTo(out, 0, 16);
  };

  // TOC.
  if (o.toc && !o.id_only) {
    UtfWriter t("CpkTocInfo");
    t.AddColumn("DirName", kString, UtfStorage::kPerRow);
    t.AddColumn("FileName", kString, UtfStorage::kPerRow);
    t.AddColumn("FileSize", kU32, UtfStorage::kPerRow);
    t.AddColumn("ExtractSize", kU32, UtfStorage::kPerRow);
    t.AddColumn("FileOffset", kU64, UtfStorage::kPerRow);
    t.AddColumn("ID", kU32, UtfStorage::kPerRow);
    t.AddColumn("UserString", kString, UtfStorage::kPerRow);
    if (o.file_checksums) t.AddColumn("CRC", kU32, UtfStorage::kPerRow);
    for (size_t r = 0; r < n; ++r) {
      const BpkFile& f = files_[order[r]];
      std::vector<UtfCell> row = {
          f.directory.empty() ? UtfCell::NullStr() : UtfCell::Str(f.directory),
          UtfCell::Str(f.name),
          UtfCell::Int(static_cast<int64_t>(f.stored.size())),
          UtfCell::Int(f.extracted_size),
          UtfCell::U64(l.file_offsets[order[r]] - kHeaderArea),
          UtfCell::Int(f.id),
          f.user.empty() ? UtfCell::NullStr() : UtfCell::Str(f.user),
      };
      if (o.file_checksums) row.push_back(UtfCell::Int(FileChecksum(f.stored)));
      t.AddRow(row);
    }
    const std::vector<uint8_t> table = t.Build(&l.toc);
    l.toc_crc = TableChecksum(0xDEADBEEFu, table.data(), table.size());
    place("TOC ", table, 0, &l.toc_offset, &l.toc_size);
  }

  // ITOC.
  if (o.id_map || o.id_only) {
    std::vector<int> by_id(n);
    std::iota(by_id.begin(), by_id.end(), 0);
    std::stable_sort(by_id.begin(), by_id.end(),
                     [&](int a, int b) { return files_[a].id < files_[b].id; });
    std::vector<uint8_t> table;
    if (o.id_map) {
      UtfWriter t("CpkItocInfo");
      t.AddColumn("ID", kU32, UtfStorage::kPerRow);
      t.AddColumn("TocIndex", kU32, UtfStorage::kPerRow);
      for (int i : by_id) t.AddRow({UtfCell::Int(files_[i].id), UtfCell::Int(l.toc_row[i])});
      table = t.Build();
    } else {
      UtfWriter small("CpkItocL");
      UtfWriter large("CpkItocH");
      small.AddColumn("ID", kU16, UtfStorage::kPerRow);
      small.AddColumn("FileSize", kU16, UtfStorage::kPerRow);
      small.AddColumn("ExtractSize", kU16, UtfStorage::kPerRow);
      large.AddColumn("ID", kU16, UtfStorage::kPerRow);
      large.AddColumn("FileSize", kU32, UtfStorage::kPerRow);
      large.AddColumn("ExtractSize", kU32, UtfStorage::kPerRow);
      if (o.file_checksums) {
        small.AddColumn("CRC", kU32, UtfStorage::kPerRow);
        large.AddColumn("CRC", kU32, UtfStorage::kPerRow);
      }
      int64_t rows_l = 0;
      int64_t rows_h = 0;
      for (int i : by_id) {
        const BpkFile& f = files_[i];
        const bool fits = f.stored.size() < 0x10000 && Extracted(f) < 0x10000;
        std::vector<UtfCell> row = {UtfCell::Int(f.id),
                                    UtfCell::Int(static_cast<int64_t>(f.stored.size())),
                                    UtfCell::Int(f.extracted_size)};
        if (o.file_checksums) row.push_back(UtfCell::Int(FileChecksum(f.stored)));
        (fits ? small : large).AddRow(row);
        ++(fits ? rows_l : rows_h);
      }
      UtfWriter t("CpkItocInfo");
      t.AddColumn("FilesL", kU32, UtfStorage::kPerRow);
      t.AddColumn("FilesH", kU32, UtfStorage::kPerRow);
      t.AddColumn("DataL", kData, UtfStorage::kPerRow);
      t.AddColumn("DataH", kData, UtfStorage::kPerRow);
      t.AddRow({UtfCell::Int(rows_l), UtfCell::Int(rows_h), UtfCell::Data(small.Build()),
                UtfCell::Data(large.Build())});
      table = t.Build();
    }
    l.itoc_crc = TableChecksum(0xBEEFDEADu, table.data(), table.size());
    place("ITOC", table, 1, &l.itoc_offset, &l.itoc_size);
  }

  // GTOC: the root group, then the groups as given, children in order.
  if (!o.groups.empty()) {
    const size_t g = o.groups.size();
    std::vector<int64_t> next(g + 1, -1);
    std::vector<int64_t> child(g + 1, -1);
    for (size_t k = 0; k < g; ++k) {
      const size_t row = k + 1;
      const size_t parent = static_cast<size_t>(o.groups[k].parent + 1);
      if (child[parent] < 0) {
        child[parent] = static_cast<int64_t>(row);
      } else {
        size_t last = static_cast<size_t>(child[parent]);
        while (next[last] >= 0) last = static_cast<size_t>(next[last]);
        next[last] = static_cast<int64_t>(row);
      }
    }
    UtfWriter groups("CpkGtocGlink");
    groups.AddColumn("Gname", kString, UtfStorage::kPerRow);
    groups.AddColumn("Next", kS32, UtfStorage::kPerRow);
    groups.AddColumn("Child", kS32, UtfStorage::kPerRow);
    groups.AddColumn("Fstart", kS32, UtfStorage::kPerRow);
    groups.AddColumn("Fnum", kS32, UtfStorage::kPerRow);
    UtfWriter members("CpkGtocFlink");
    members.AddColumn("Attr", kU16, UtfStorage::kPerRow);
    members.AddColumn("TocIndex", kU32, UtfStorage::kPerRow);
    members.AddColumn("Word1", kU32, UtfStorage::kPerRow);
    members.AddColumn("Word2", kU32, UtfStorage::kPerRow);
    groups.AddRow({UtfCell::NullStr(), UtfCell::Int(-1), UtfCell::Int(child[0]), UtfCell::Int(0),
                   UtfCell::Int(0)});
    int64_t first = 0;
    for (size_t k = 0; k < g; ++k) {
      const BpkGroup& group = o.groups[k];
      groups.AddRow({UtfCell::Str(group.name), UtfCell::Int(next[k + 1]),
                     UtfCell::Int(child[k + 1]), UtfCell::Int(first),
                     UtfCell::Int(static_cast<int64_t>(group.members.size()))});
      for (int m : group.members) {
        members.AddRow({UtfCell::Int(0), UtfCell::Int(l.toc_row.at(static_cast<size_t>(m))),
                        UtfCell::Int(0), UtfCell::Int(0)});
      }
      first += static_cast<int64_t>(group.members.size());
    }
    UtfWriter attributes("CpkGtocAttr");
    attributes.AddColumn("Aname", kString, UtfStorage::kPerRow);
    attributes.AddColumn("Align", kU32, UtfStorage::kPerRow);
    attributes.AddRow({UtfCell::Str("none"), UtfCell::Int(1)});
    UtfWriter t("CpkGtocInfo");
    t.AddColumn("Gdata", kData, UtfStorage::kPerRow);
    t.AddColumn("Fdata", kData, UtfStorage::kPerRow);
    t.AddColumn("AttrData", kData, UtfStorage::kPerRow);
    t.AddRow({UtfCell::Data(groups.Build()), UtfCell::Data(members.Build()),
              UtfCell::Data(attributes.Build())});
    const std::vector<uint8_t> table = t.Build();
    l.gtoc_crc = TableChecksum(0x00BEEF00u, table.data(), table.size());
    place("GTOC", table, 2, &l.gtoc_offset, &l.gtoc_size);
  }

  // The header table.
  struct Column {
    const char* name;
    uint8_t type;
    uint64_t value;
    std::string text;
    std::vector<uint8_t> data;
  };
  const bool header_crcs = o.table_checksums && !o.crc_table;
  std::vector<Column> columns = {
      {"UpdateDateTime", kU64, 0x20190226164846ull, {}, {}},
      {"ContentOffset", kU64, l.content_offset, {}, {}},
      {"ContentSize", kU64, content_size, {}, {}},
      {"TocOffset", kU64, l.toc_offset, {}, {}},
      {"TocSize", kU64, l.toc_size, {}, {}},
      {"EtocOffset", kU64, 0, {}, {}},
      {"EtocSize", kU64, 0, {}, {}},
      {"ItocOffset", kU64, l.itoc_offset, {}, {}},
      {"ItocSize", kU64, l.itoc_size, {}, {}},
      {"GtocOffset", kU64, l.gtoc_offset, {}, {}},
      {"GtocSize", kU64, l.gtoc_size, {}, {}},
      {"Updates", kU32, 1, {}, {}},
      {"Version", kU16, 7, {}, {}},
      {"Revision", kU16, 14, {}, {}},
      {"Align", kU16, o.align, {}, {}},
      {"Sorted", kU16, o.sorted ? 1u : 0u, {}, {}},
      {"EID", kU16, o.id_map ? 1u : 0u, {}, {}},
      {"Comment", kString, 0, "test archive", {}},
      {"Tvers", kString, 0, "bpkwriter", {}},
      {"BpkMode", kU32, 0, {}, {}},
      {"EnableFileName", kU16, o.id_only ? 0u : 1u, {}, {}},
      {"TocCrc", kU32, header_crcs ? l.toc_crc : 0, {}, {}},
      {"ItocCrc", kU32, header_crcs ? l.itoc_crc : 0, {}, {}},
      {"GtocCrc", kU32, header_crcs ? l.gtoc_crc : 0, {}, {}},
      {"Codec", kU32, static_cast<uint32_t>(o.codec), {}, {}},
      {"DpkItoc", kU32, 0, {}, {}},
      {"Files", kU32, n, {}, {}},
      {"EnableTocCrc", kU16, o.table_checksums ? 1u : 0u, {}, {}},
      {"EnableFileCrc", kU16, o.file_checksums ? 1u : 0u, {}, {}},
      {"CrcMode", kU32, 0, {}, {}},
  };
  // BpkMode as a writer would set it.
  const bool has_toc = l.toc_size != 0;
  const bool has_itoc = l.itoc_size != 0;
  const bool has_gtoc = l.gtoc_size != 0;
  const uint64_t mode = !has_toc   ? (has_itoc ? 0 : 0xFFFFFFFFu)
                        : has_itoc ? (has_gtoc ? 4 : 2)
                                   : (has_gtoc ? 3 : 1);
  for (Column& c : columns) {
    if (std::string(c.name) == "BpkMode") c.value = mode;
  }
  if (o.table_checksums && o.crc_table) {
    UtfWriter crc("CrcTable");
    crc.AddColumn("CRC", kU32, UtfStorage::kPerRow);
    for (uint32_t v : {l.toc_crc, l.itoc_crc, l.gtoc_crc}) {
      crc.AddRow({UtfCell::Int(v)});
    }
    columns.push_back({"CrcTable", kData, 0, {}, crc.Build()});
  }
  UtfWriter header("CpkHeader");
  std::vector<UtfCell> row;
  for (const Column& c : columns) {
    if (o.omit.count(c.name) != 0) continue;
    header.AddColumn(c.name, c.type, UtfStorage::kPerRow);
    const auto over = o.header_values.find(c.name);
    if (c.type == kString) {
      row.push_back(UtfCell::Str(c.text));
    } else if (c.type == kData) {
      row.push_back(UtfCell::Data(c.data));
    } else {
      row.push_back(UtfCell::U64(over != o.header_values.end() ? over->second : c.value));
    }
  }
  header.AddRow(row);
  const std::vector<uint8_t> table = header.Build();
  if (16 + table.size() > kHeaderArea) throw std::length_error("BpkWriter: header table too large");
  const std::vector<uint8_t> chunk = Chunk("BPK ", table, o.masked.count(-1) != 0);
  std::copy(chunk.begin(), chunk.end(), out.begin());
  l.header_table_size = table.size();
  if (out_layout != nullptr) *out_layout = l;
  return out;
}

}  // namespace mwfstest
