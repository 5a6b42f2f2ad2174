#include "native/fontfacenames.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <optional>

#include "native/utf8.h"

namespace native {
namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A name record's string as UTF-8: UTF-16BE for the Windows and Unicode
// platforms, single bytes (ASCII only) for Macintosh Roman; empty for
// anything else.
std::string DecodeName(uint16_t platform, uint16_t encoding, const uint8_t* text, size_t length) {
  std::string out;
  if (platform == TT_PLATFORM_MICROSOFT || platform == TT_PLATFORM_APPLE_UNICODE) {
    for (size_t i = 0; i + 1 < length; i += 2) {
      uint32_t unit = (uint32_t{text[i]} << 8) | text[i + 1];
      if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < length) {
        const uint32_t low = (uint32_t{text[i + 2]} << 8) | text[i + 3];
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          i += 2;
        }
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
      AppendUtf8(out, unit);
    }
  } else if (platform == TT_PLATFORM_MACINTOSH && encoding == TT_MAC_ID_ROMAN) {
    for (size_t i = 0; i < length; ++i) {
      if (text[i] < 0x80) out.push_back(static_cast<char>(text[i]));
    }
  }
  return out;
}

void AddName(FontFileFace& face, std::string text) {
  text = LowerAscii(std::move(text));
  if (!text.empty() && std::find(face.names.begin(), face.names.end(), text) == face.names.end()) {
    face.names.push_back(std::move(text));
  }
}

bool IsWantedName(uint16_t id) {
  return id == TT_NAME_ID_FONT_FAMILY || id == TT_NAME_ID_FULL_NAME ||
         id == TT_NAME_ID_TYPOGRAPHIC_FAMILY;
}

// ---- FreeType: open every face ----

std::vector<FontFileFace> ReadWithFreeType(FT_Library library, const std::string& path) {
  std::vector<FontFileFace> faces;
  FT_Face probe = nullptr;
  if (FT_New_Face(library, path.c_str(), -1, &probe) != 0) return faces;
  const FT_Long count = probe->num_faces;
  FT_Done_Face(probe);
  for (FT_Long index = 0; index < count && index < 256; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) continue;
    if (FT_IS_SCALABLE(face)) {
      FontFileFace entry;
      entry.faceIndex = static_cast<int>(index);
      const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      if (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass != 0) {
        entry.weight = os2->usWeightClass;
      } else {
        entry.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
      }
      entry.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
      if (face->family_name != nullptr) entry.names.push_back(LowerAscii(face->family_name));
      const FT_UInt names = FT_Get_Sfnt_Name_Count(face);
      for (FT_UInt i = 0; i < names; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || !IsWantedName(name.name_id)) continue;
        AddName(entry,
                DecodeName(name.platform_id, name.encoding_id, name.string, name.string_len));
      }
      faces.push_back(std::move(entry));
    }
    FT_Done_Face(face);
  }
  return faces;
}

// ---- The tables read directly ----

// The file mapped read-only; only the pages read are loaded.
class Mapping {
 public:
  explicit Mapping(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
      void* data =
          ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const uint8_t*>(data);
        size_ = static_cast<size_t>(info.st_size);
      }
    }
    ::close(fd);
  }
  ~Mapping() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Bounds-checked big-endian reads of the mapped file.
struct Bytes {
  const uint8_t* data;
  size_t size;

  bool Has(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }
  uint16_t U16(size_t offset) const {
    return static_cast<uint16_t>((data[offset] << 8) | data[offset + 1]);
  }
  uint32_t U32(size_t offset) const { return (uint32_t{U16(offset)} << 16) | U16(offset + 2); }
};

constexpr uint32_t Tag(char a, char b, char c, char d) {
  return (uint32_t{static_cast<uint8_t>(a)} << 24) | (uint32_t{static_cast<uint8_t>(b)} << 16) |
         (uint32_t{static_cast<uint8_t>(c)} << 8) | uint32_t{static_cast<uint8_t>(d)};
}

struct Table {
  size_t offset = 0;
  size_t length = 0;
  bool present = false;
};

struct NameRecord {
  uint16_t platform, encoding, language, id;
  size_t offset, length;
};

// FreeType's family name: the typographic family, else the family, from
// the record it prefers (an English Windows Unicode one first), reduced to
// printable ASCII with '?' for anything else. Null when no record has it.
std::optional<std::string> FreeTypeFamilyName(const Bytes& bytes,
                                              const std::vector<NameRecord>& records) {
  for (uint16_t id : {uint16_t{TT_NAME_ID_TYPOGRAPHIC_FAMILY}, uint16_t{TT_NAME_ID_FONT_FAMILY}}) {
    int win = -1, appleEnglish = -1, appleRoman = -1, unicode = -1;
    bool english = false;
    for (size_t n = 0; n < records.size(); ++n) {
      const NameRecord& r = records[n];
      if (r.id != id) continue;
      if (r.platform == TT_PLATFORM_APPLE_UNICODE || r.platform == TT_PLATFORM_ISO) {
        unicode = static_cast<int>(n);
      } else if (r.platform == TT_PLATFORM_MACINTOSH) {
        if (r.language == TT_MAC_LANGID_ENGLISH) {
          appleEnglish = static_cast<int>(n);
        } else if (r.encoding == TT_MAC_ID_ROMAN) {
          appleRoman = static_cast<int>(n);
        }
      } else if (r.platform == TT_PLATFORM_MICROSOFT &&
                 (win == -1 || (r.language & 0x3FF) == 0x009) &&
                 (r.encoding == TT_MS_ID_SYMBOL_CS || r.encoding == TT_MS_ID_UNICODE_CS ||
                  r.encoding == TT_MS_ID_UCS_4)) {
        english = (r.language & 0x3FF) == 0x009;
        win = static_cast<int>(n);
      }
    }
    const int apple = appleEnglish >= 0 ? appleEnglish : appleRoman;
    int chosen = -1;
    bool wide = true;
    if (win >= 0 && !(apple >= 0 && !english)) {
      chosen = win;
    } else if (apple >= 0) {
      chosen = apple;
      wide = false;
    } else if (unicode >= 0) {
      chosen = unicode;
    }
    if (chosen < 0) continue;
    const NameRecord& r = records[static_cast<size_t>(chosen)];
    std::string text;
    const size_t units = wide ? r.length / 2 : r.length;
    for (size_t i = 0; i < units; ++i) {
      const uint32_t code = wide ? bytes.U16(r.offset + 2 * i) : bytes.data[r.offset + i];
      if (code == 0) break;
      text.push_back(code < 32 || code > 127 ? '?' : static_cast<char>(code));
    }
    return text;
  }
  return std::nullopt;
}

// One face at `offset`; false when it is not one this reader answers for
// exactly like FreeType (the caller then opens the file with FreeType).
bool ReadFace(const Bytes& bytes, size_t offset, int index, FontFileFace* out) {
  if (!bytes.Has(offset, 12)) return false;
  const uint32_t version = bytes.U32(offset);
  if (version != 0x00010000u && version != Tag('O', 'T', 'T', 'O') &&
      version != Tag('t', 'r', 'u', 'e')) {
    return false;
  }
  const uint16_t tableCount = bytes.U16(offset + 4);
  if (!bytes.Has(offset + 12, size_t{tableCount} * 16)) return false;
  Table head, maxp, hhea, name, os2, glyf, loca, cff;
  for (uint16_t i = 0; i < tableCount; ++i) {
    const size_t entry = offset + 12 + size_t{i} * 16;
    const uint32_t tag = bytes.U32(entry);
    Table table{bytes.U32(entry + 8), bytes.U32(entry + 12), true};
    Table* slot = nullptr;
    switch (tag) {
      case Tag('h', 'e', 'a', 'd'):
        slot = &head;
        break;
      case Tag('m', 'a', 'x', 'p'):
        slot = &maxp;
        break;
      case Tag('h', 'h', 'e', 'a'):
        slot = &hhea;
        break;
      case Tag('n', 'a', 'm', 'e'):
        slot = &name;
        break;
      case Tag('O', 'S', '/', '2'):
        slot = &os2;
        break;
      case Tag('g', 'l', 'y', 'f'):
        slot = &glyf;
        break;
      case Tag('l', 'o', 'c', 'a'):
        slot = &loca;
        break;
      case Tag('C', 'F', 'F', ' '):
        slot = &cff;
        break;
      // Variable and colour-bitmap fonts, and the other outline formats,
      // have names and flags of their own: FreeType reads them.
      case Tag('f', 'v', 'a', 'r'):
      case Tag('C', 'F', 'F', '2'):
      case Tag('s', 'b', 'i', 'x'):
      case Tag('C', 'B', 'D', 'T'):
      case Tag('E', 'B', 'D', 'T'):
      case Tag('b', 'd', 'a', 't'):
        return false;
      default:
        break;
    }
    if (slot == nullptr) continue;
    if (slot->present || !bytes.Has(table.offset, table.length)) return false;
    *slot = table;
  }
  const bool outlines = (glyf.present && loca.present && !cff.present) ||
                        (cff.present && !glyf.present && !loca.present);
  if (!head.present || !maxp.present || !hhea.present || !name.present || !os2.present ||
      !outlines) {
    return false;
  }

  // OS/2: FreeType treats a table too short for its version as missing.
  if (os2.length < 78) return false;
  const uint16_t os2Version = bytes.U16(os2.offset);
  const size_t os2Need = os2Version >= 5 ? 100 : os2Version >= 2 ? 96 : os2Version >= 1 ? 86 : 78;
  if (os2Version == 0xFFFF || os2.length < os2Need) return false;
  const uint16_t weightClass = bytes.U16(os2.offset + 4);
  const uint16_t selection = bytes.U16(os2.offset + 62);
  // Weight-width-slope families (bit 8) take their family name from
  // elsewhere: FreeType reads them.
  if ((selection & 0x100) != 0) return false;

  // name: a table whose records or strings do not fit is FreeType's too.
  if (name.length < 6 || bytes.U16(name.offset) != 0) return false;
  const uint16_t recordCount = bytes.U16(name.offset + 2);
  const size_t storage = name.offset + bytes.U16(name.offset + 4);
  const size_t storageEnd = name.offset + name.length;
  const size_t recordsEnd = name.offset + 6 + size_t{recordCount} * 12;
  if (storage > storageEnd || recordsEnd > storageEnd) return false;
  std::vector<NameRecord> records;
  for (uint16_t i = 0; i < recordCount; ++i) {
    const size_t at = name.offset + 6 + size_t{i} * 12;
    NameRecord r{bytes.U16(at),    bytes.U16(at + 2), bytes.U16(at + 4), bytes.U16(at + 6), 0,
                 bytes.U16(at + 8)};
    r.offset = storage + bytes.U16(at + 10);
    // Empty records and strings outside the storage are dropped.
    if (r.length == 0 || r.offset < recordsEnd || r.offset + r.length > storageEnd) continue;
    if (r.id == TT_NAME_ID_WWS_FAMILY) return false;
    records.push_back(r);
  }
  std::optional<std::string> family = FreeTypeFamilyName(bytes, records);
  if (!family) return false;

  FontFileFace face;
  face.faceIndex = index;
  face.weight = weightClass != 0 ? weightClass : (selection & 0x20) != 0 ? 700 : 400;
  face.italic = (selection & 0x201) != 0;
  face.names.push_back(LowerAscii(*family));
  for (const NameRecord& r : records) {
    if (IsWantedName(r.id)) {
      AddName(face, DecodeName(r.platform, r.encoding, bytes.data + r.offset, r.length));
    }
  }
  *out = std::move(face);
  return true;
}

// Every face of a TrueType/OpenType file or collection; nothing when any
// face needs FreeType.
std::optional<std::vector<FontFileFace>> ReadDirectly(const std::string& path) {
  Mapping mapping(path);
  if (mapping.data() == nullptr) return std::nullopt;
  const Bytes bytes{mapping.data(), mapping.size()};
  if (!bytes.Has(0, 12)) return std::nullopt;
  std::vector<size_t> offsets;
  if (bytes.U32(0) == Tag('t', 't', 'c', 'f')) {
    const uint32_t count = bytes.U32(8);
    if (count == 0 || count > 256 || !bytes.Has(12, size_t{count} * 4)) return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) offsets.push_back(bytes.U32(12 + size_t{i} * 4));
  } else {
    offsets.push_back(0);
  }
  std::vector<FontFileFace> faces(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    if (!ReadFace(bytes, offsets[i], static_cast<int>(i), &faces[i])) return std::nullopt;
  }
  return faces;
}

}  // namespace

std::vector<FontFileFace> ReadFontFileFacesWithFreeType(const std::string& path) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return {};
  std::vector<FontFileFace> faces = ReadWithFreeType(library, path);
  FT_Done_FreeType(library);
  return faces;
}

std::vector<FontFileFace> ReadFontFileFaces(const std::string& path) {
  if (std::optional<std::vector<FontFileFace>> faces = ReadDirectly(path)) return *std::move(faces);
  return ReadFontFileFacesWithFreeType(path);
}

}  // namespace native
