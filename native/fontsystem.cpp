#include "native/fontsystem.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_SIZES_H
#include FT_STROKER_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include "native/fontfacenames.h"
#include "native/utf8.h"

namespace native {
namespace {

// The FreeType library and the fontconfig configuration. Fonts keep it
// alive through a shared pointer, so it goes away after the last font.
struct FontSystem {
  FT_Library library = nullptr;

  FontSystem() {
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~FontSystem() {
    if (config != nullptr) FcConfigDestroy(config);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  // fontconfig's set-up scans the system's fonts and their cache; it is
  // made at the first look for a system face, which fonts found among the
  // privately added files never need. Callers hold Lock().
  FcConfig* Config() {
    if (!configLoaded) {
      configLoaded = true;
      config = FcInitLoadConfigAndFonts();
    }
    return config;
  }

 private:
  FcConfig* config = nullptr;
  bool configLoaded = false;
};

// Which file a path names: device, inode, size and modification time. Two
// paths with the same identity (hard links, or the same path spelt two
// ways) hold the same bytes, so their faces are read once.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modifiedNs = 0;
  bool known = false;

  bool SameFileAs(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode &&
           size == other.size && modifiedNs == other.modifiedNs;
  }
};

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return identity;
  identity.device = info.st_dev;
  identity.inode = info.st_ino;
  identity.size = info.st_size;
  identity.modifiedNs = int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  identity.known = true;
  return identity;
}

struct PrivateFile {
  std::string path;
  FileIdentity identity;
  int count = 0;
  std::vector<FontFileFace> faces;
};

std::mutex& Lock() {
  static std::mutex mutex;
  return mutex;
}

// Creates the font system on first use. It stays for the life of the
// process (fontconfig's set-up scans the font cache, too slow to repeat),
// and longer while fonts made with it are still around at exit. Callers
// hold Lock().
std::shared_ptr<FontSystem> GetSystemLocked() {
  static std::shared_ptr<FontSystem> system = std::make_shared<FontSystem>();
  return system;
}

// Callers hold Lock().
struct PrivateTable {
  std::vector<PrivateFile> files;
};

PrivateTable& GetPrivateTable() {
  static PrivateTable table;
  return table;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

int FaceWeight(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWeightClass != 0) {
    return os2->usWeightClass;
  }
  return (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
}

bool FaceItalic(FT_Face face) { return (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0; }

// fontconfig language tag for a Windows charset value, or null.
const char* LanguageOfCharset(int charset) {
  switch (charset) {
    case 128:
      return "ja";
    case 129:
      return "ko";
    case 134:
      return "zh-cn";
    case 136:
      return "zh-tw";
    case 161:
      return "el";
    case 162:
      return "tr";
    case 186:
      return "lt";
    case 204:
      return "ru";
    case 238:
      return "pl";
    default:
      return nullptr;
  }
}

struct FaceLocation {
  std::string path;
  int index = 0;
  bool fromPrivate = false;
};

// The best privately added face with that name (the preferred file
// first, then the closest slant, then weight). Callers hold Lock().
bool FindPrivateFace(const FontRequest& request, FaceLocation* out) {
  const std::string wanted = LowerAscii(request.face);
  int bestScore = -1;
  for (const PrivateFile& file : GetPrivateTable().files) {
    const bool preferred = !request.preferredFile.empty() && file.path == request.preferredFile;
    for (const FontFileFace& face : file.faces) {
      const bool named = !wanted.empty() && std::find(face.names.begin(), face.names.end(),
                                                      wanted) != face.names.end();
      if (!named && !(preferred && wanted.empty())) continue;
      const int score = (preferred ? 100000 : 0) + (face.italic == request.italic ? 10000 : 0) +
                        (1000 - std::min(1000, std::abs(face.weight - request.weight)));
      if (score > bestScore) {
        bestScore = score;
        out->path = file.path;
        out->index = face.faceIndex;
        out->fromPrivate = true;
      }
    }
  }
  return bestScore >= 0;
}

// The fontconfig choice: the first outline face of the sorted match list.
bool FindSystemFace(FcConfig* config, const FontRequest& request, FaceLocation* out) {
  if (config == nullptr) return false;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  if (!request.face.empty()) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.face.c_str()));
  }
  FcPatternAddInteger(pattern, FC_WEIGHT,
                      FcWeightFromOpenType(std::clamp(request.weight, 1, 1000)));
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  if (const char* lang = LanguageOfCharset(request.charset)) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
  }
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  bool found = false;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont && !found; ++i) {
      FcBool outline = FcFalse;
      FcChar8* file = nullptr;
      int index = 0;
      if (FcPatternGetBool(set->fonts[i], FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) {
        continue;
      }
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
      if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      out->path = reinterpret_cast<const char*>(file);
      out->index = index & 0xFFFF;  // the upper bits select a named instance
      out->fromPrivate = false;
      found = true;
    }
    FcFontSetDestroy(set);
  }
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

int AddPrivateFontFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(Lock());
  PrivateTable& table = GetPrivateTable();
  for (PrivateFile& file : table.files) {
    if (file.path == path) {
      ++file.count;
      return static_cast<int>(file.faces.size());
    }
  }
  PrivateFile file;
  file.path = path;
  file.identity = IdentityOf(path);
  file.count = 1;
  // Opening every face of a large collection to read its names is the
  // slow part of adding it; another path to the same file already has them.
  const auto same = std::find_if(table.files.begin(), table.files.end(), [&](const PrivateFile& f) {
    return f.identity.SameFileAs(file.identity);
  });
  file.faces = same != table.files.end() ? same->faces : ReadFontFileFaces(path);
  const int faces = static_cast<int>(file.faces.size());
  table.files.push_back(std::move(file));
  return faces;
}

bool RemovePrivateFontFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(Lock());
  PrivateTable& table = GetPrivateTable();
  for (auto it = table.files.begin(); it != table.files.end(); ++it) {
    if (it->path != path) continue;
    if (--it->count == 0) table.files.erase(it);
    return true;
  }
  return false;
}

int GetPrivateFontFileCount(const std::string& path) {
  std::lock_guard<std::mutex> lock(Lock());
  for (const PrivateFile& file : GetPrivateTable().files) {
    if (file.path == path) return file.count;
  }
  return 0;
}

namespace {

// One opened FreeType face, shared by the fonts made from the same face of
// the same file: opening a face parses its whole outline font, which for a
// large CJK face takes milliseconds. Each font scales its own FT_Size of
// the face and activates it under the face's lock before every use.
struct SharedFace {
  std::shared_ptr<FontSystem> system;  // outlives the face
  FT_Face face = nullptr;
  std::mutex mutex;

  ~SharedFace() {
    if (face != nullptr) FT_Done_Face(face);
  }
};

struct SharedFaceKey {
  FileIdentity identity;
  int index = 0;
};

// Callers hold Lock().
std::vector<std::pair<SharedFaceKey, std::weak_ptr<SharedFace>>>& SharedFaces() {
  static std::vector<std::pair<SharedFaceKey, std::weak_ptr<SharedFace>>> faces;
  return faces;
}

// The open face at the location, opened now when no font holds it; null
// when FreeType cannot open it.
std::shared_ptr<SharedFace> AcquireFace(const std::shared_ptr<FontSystem>& system,
                                        const std::string& path, int index) {
  const SharedFaceKey key{IdentityOf(path), index};
  std::lock_guard<std::mutex> lock(Lock());
  auto& faces = SharedFaces();
  std::erase_if(faces, [](const auto& entry) { return entry.second.expired(); });
  if (key.identity.known) {
    for (const auto& entry : faces) {
      if (entry.first.index != index || !entry.first.identity.SameFileAs(key.identity)) continue;
      if (std::shared_ptr<SharedFace> face = entry.second.lock()) return face;
    }
  }
  FT_Face face = nullptr;
  if (FT_New_Face(system->library, path.c_str(), index, &face) != 0) return nullptr;
  auto shared = std::make_shared<SharedFace>();
  shared->system = system;
  shared->face = face;
  if (key.identity.known) faces.emplace_back(key, shared);
  return shared;
}

}  // namespace

struct Font::Impl {
  std::shared_ptr<FontSystem> system;
  std::shared_ptr<SharedFace> shared;
  FT_Face face = nullptr;  // shared->face
  FT_Size size = nullptr;  // this font's scale of the face
  FontRequest request;
  FontMetrics metrics;
  FaceLocation location;
  int pixelsPerEm = 0;
  bool embolden = false;
  bool slant = false;

  ~Impl() { Release(); }
  void Release() {
    if (size != nullptr) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      FT_Done_Size(size);
    }
    size = nullptr;
    face = nullptr;
    shared.reset();
  }
  // Locks the face and makes this font's size the active one.
  std::unique_lock<std::mutex> Use() const {
    std::unique_lock<std::mutex> lock(shared->mutex);
    FT_Activate_Size(size);
    return lock;
  }
};

namespace {

// Scales the face so that its cell (ascent plus descent of the Windows
// metrics, else of the horizontal header) is the requested height, and
// fills the cell metrics.
bool ScaleFace(Font::Impl& impl) {
  FT_Face face = impl.face;
  const long unitsPerEm = face->units_per_EM;
  if (unitsPerEm <= 0) return false;
  long ascender = face->ascender;
  long descender = -static_cast<long>(face->descender);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    ascender = os2->usWinAscent;
    descender = os2->usWinDescent;
  }
  if (ascender + descender <= 0) {
    ascender = unitsPerEm * 4 / 5;
    descender = unitsPerEm - ascender;
  }
  const long cell = std::max(1, impl.request.cellHeight);
  const long ppem =
      std::max(1L, (cell * unitsPerEm + (ascender + descender) / 2) / (ascender + descender));
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::min(ppem, 0xFFFFL))) != 0) return false;
  impl.pixelsPerEm = static_cast<int>(ppem);
  auto scale = [&](long units) {
    return static_cast<int>((units * ppem + unitsPerEm / 2) / unitsPerEm);
  };
  impl.metrics.ascent = scale(ascender);
  impl.metrics.descent = scale(descender);
  impl.metrics.height = impl.metrics.ascent + impl.metrics.descent;
  // The horizontal header's line spacing (ascender - descender + line
  // gap) beyond the cell.
  impl.metrics.externalLeading = std::max(0, scale(long{face->height} - (ascender + descender)));
  return true;
}

}  // namespace

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

namespace {

// Opens the face at the location into the font; false when it cannot
// serve (no file, not scalable, no size).
bool OpenFace(Font::Impl& impl, const FaceLocation& location) {
  std::shared_ptr<SharedFace> shared = AcquireFace(impl.system, location.path, location.index);
  if (shared == nullptr || !FT_IS_SCALABLE(shared->face)) return false;
  FT_Face face = shared->face;
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (FT_New_Size(face, &impl.size) != 0) {
      impl.size = nullptr;
      return false;
    }
  }
  impl.shared = std::move(shared);
  impl.face = face;
  impl.location = location;
  bool scaled = false;
  {
    std::unique_lock<std::mutex> lock = impl.Use();
    scaled = ScaleFace(impl);
  }
  if (!scaled) {
    impl.Release();
    return false;
  }
  // FreeType picks a Unicode character map when the face has one.
  impl.embolden = impl.request.weight >= 600 && FaceWeight(face) < 600;
  impl.slant = impl.request.italic && !FaceItalic(face);
  return true;
}

}  // namespace

std::unique_ptr<Font> Font::Create(const FontRequest& request) {
  auto impl = std::make_unique<Impl>();
  impl->request = request;
  // The candidates in order: the privately added face, the system's
  // choice for the request, the system's choice for any face. The system
  // is asked only when the private face does not serve.
  FaceLocation location;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(Lock());
    impl->system = GetSystemLocked();
    if (impl->system->library == nullptr) return nullptr;
    found = FindPrivateFace(request, &location);
  }
  if (found && OpenFace(*impl, location)) return std::unique_ptr<Font>(new Font(std::move(impl)));
  std::vector<FaceLocation> candidates;
  {
    std::lock_guard<std::mutex> lock(Lock());
    FcConfig* config = impl->system->Config();
    if (FindSystemFace(config, request, &location)) candidates.push_back(location);
    FontRequest fallback;
    fallback.weight = request.weight;
    fallback.italic = request.italic;
    if (FindSystemFace(config, fallback, &location)) candidates.push_back(location);
  }
  for (const FaceLocation& candidate : candidates) {
    if (OpenFace(*impl, candidate)) return std::unique_ptr<Font>(new Font(std::move(impl)));
  }
  return nullptr;
}

const FontRequest& Font::GetRequest() const { return impl_->request; }
const FontMetrics& Font::GetMetrics() const { return impl_->metrics; }
const std::string& Font::GetFilePath() const { return impl_->location.path; }
int Font::GetFaceIndex() const { return impl_->location.index; }
std::string Font::GetFamilyName() const {
  return impl_->face->family_name != nullptr ? impl_->face->family_name : "";
}
bool Font::IsFromPrivateFile() const { return impl_->location.fromPrivate; }
int Font::GetPixelsPerEm() const { return impl_->pixelsPerEm; }
bool Font::IsEmboldened() const { return impl_->embolden; }
bool Font::IsSlanted() const { return impl_->slant; }

bool Font::HasGlyph(uint32_t codePoint) const {
  std::unique_lock<std::mutex> lock = impl_->Use();
  return FT_Get_Char_Index(impl_->face, codePoint) != 0;
}

namespace {

// A FreeType glyph object released on every path.
struct GlyphHolder {
  FT_Glyph glyph = nullptr;
  ~GlyphHolder() {
    if (glyph != nullptr) FT_Done_Glyph(glyph);
  }
};

struct StrokerHolder {
  FT_Stroker stroker = nullptr;
  ~StrokerHolder() {
    if (stroker != nullptr) FT_Stroker_Done(stroker);
  }
};

// 26.6 fixed point.
constexpr FT_Fixed kPixel = 64;

// Fills the image's black box from an 8-bit coverage bitmap.
bool CopyBitmap(const FT_Bitmap& bitmap, GlyphImage* image) {
  if (bitmap.width == 0 || bitmap.rows == 0) return true;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  image->blackBoxX = bitmap.width;
  image->blackBoxY = bitmap.rows;
  image->pitch = (bitmap.width + 3) & ~3u;
  image->levels.assign(size_t{image->pitch} * image->blackBoxY, 0);
  const int grays = std::max(2, static_cast<int>(bitmap.num_grays));
  for (uint32_t y = 0; y < bitmap.rows; ++y) {
    const unsigned char* row =
        bitmap.pitch >= 0
            ? bitmap.buffer + size_t{y} * static_cast<size_t>(bitmap.pitch)
            : bitmap.buffer + size_t{bitmap.rows - 1 - y} * static_cast<size_t>(-bitmap.pitch);
    uint8_t* target = image->levels.data() + size_t{y} * image->pitch;
    for (uint32_t x = 0; x < bitmap.width; ++x) {
      // 65 grey levels, 0 (no ink) to 64 (full coverage), rounded.
      target[x] = static_cast<uint8_t>((row[x] * 64 + (grays - 1) / 2) / (grays - 1));
    }
  }
  return true;
}

}  // namespace

GlyphStatus Font::RenderGlyph(uint32_t codePoint, GlyphImage* out, int strokeRadius) const {
  std::unique_lock<std::mutex> lock = impl_->Use();
  FT_Face face = impl_->face;
  const FT_UInt index = FT_Get_Char_Index(face, codePoint);
  if (index == 0) return GlyphStatus::kNoGlyph;
  // Outlines only: embedded bitmaps would ignore the synthesised styles.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
    return GlyphStatus::kError;
  }
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return GlyphStatus::kError;
  if (impl_->slant) FT_GlyphSlot_Oblique(slot);
  if (impl_->embolden) FT_GlyphSlot_Embolden(slot);
  GlyphImage image;
  image.cellIncX = static_cast<int>((slot->advance.x + 32) >> 6);
  if (strokeRadius <= 0) {
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return GlyphStatus::kError;
    image.originX = slot->bitmap_left;
    image.originY = slot->bitmap_top;
    if (!CopyBitmap(slot->bitmap, &image)) return GlyphStatus::kError;
    *out = std::move(image);
    return GlyphStatus::kOk;
  }
  GlyphHolder glyph;
  StrokerHolder stroker;
  if (FT_Get_Glyph(slot, &glyph.glyph) != 0) return GlyphStatus::kError;
  if (FT_Stroker_New(impl_->system->library, &stroker.stroker) != 0) return GlyphStatus::kError;
  FT_Stroker_Set(stroker.stroker, static_cast<FT_Fixed>(strokeRadius) * kPixel,
                 FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  // The outer border of every contour, filled: the glyph grown by the
  // radius (holes shrink by it).
  if (FT_Glyph_StrokeBorder(&glyph.glyph, stroker.stroker, /*inside=*/0, /*destroy=*/1) != 0 ||
      FT_Glyph_To_Bitmap(&glyph.glyph, FT_RENDER_MODE_NORMAL, nullptr, /*destroy=*/1) != 0) {
    return GlyphStatus::kError;
  }
  const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph.glyph);
  image.originX = bitmapGlyph->left;
  image.originY = bitmapGlyph->top;
  if (!CopyBitmap(bitmapGlyph->bitmap, &image)) return GlyphStatus::kError;
  *out = std::move(image);
  return GlyphStatus::kOk;
}

}  // namespace native
