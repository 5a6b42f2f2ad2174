#include "engine/font/fontrenderer.h"

#include <map>

#include "engine/font/truetypereader.h"
#include "engine/platform/filesystem/file.h"
#include "engine/platform/filesystem/path.h"
#include "native/fontsystem.h"

namespace dav {
namespace {

// A font file installed privately for as long as this object lives, with
// what its tables say about names and characters.
class FontResource {
 public:
  explicit FontResource(std::string path) : path_(std::move(path)) {
    // Installing may fail (not a font FreeType reads); the reader decides
    // what the font offers either way.
    native::AddPrivateFontFile(path_);
    // Mapped, not read: only the pages of the tables the reader looks at
    // are loaded, not the whole file (a collection can be tens of MB).
    filesystem::MappedFile image;
    if (image.Open(path_) && image.Size() > 0) {
      auto reader = std::make_unique<TrueTypeReader>(image.Data(), image.Size());
      if (reader->IsValid()) reader_ = std::move(reader);
    }
  }
  ~FontResource() { native::RemovePrivateFontFile(path_); }
  FontResource(const FontResource&) = delete;
  FontResource& operator=(const FontResource&) = delete;

  const std::string& GetPath() const { return path_; }
  const TrueTypeReader* GetReader() const { return reader_.get(); }
  // The file's full name (name ID 4), empty without a reader.
  std::string GetFaceName() const { return reader_ ? reader_->GetName(4) : std::string(); }

 private:
  std::string path_;
  std::unique_ptr<TrueTypeReader> reader_;
};

std::map<std::string, std::weak_ptr<FontResource>>& ResourceRegistry() {
  static std::map<std::string, std::weak_ptr<FontResource>> registry;
  return registry;
}

std::shared_ptr<FontResource> AcquireResource(const std::string& path) {
  std::weak_ptr<FontResource>& entry = ResourceRegistry()[path];
  if (std::shared_ptr<FontResource> live = entry.lock()) return live;
  auto resource = std::make_shared<FontResource>(path);
  entry = resource;
  return resource;
}

int WeightOfCode(uint16_t code) {
  switch (code) {
    case kFontWeightThin:
      return 100;
    case kFontWeightBold:
      return 700;
    default:
      return 400;
  }
}

bool IsExistingFile(const std::string& path) {
  return !path.empty() && filesystem::Exists(path) && !filesystem::IsDirectory(path);
}

// One system font for one description, shared by every renderer that uses
// an equal description.
class FontHandle {
 public:
  explicit FontHandle(const FontDescription& description) : description_(description) {
    static uint64_t serial = 0;
    serial_ = ++serial;
    if (IsExistingFile(description_.face)) {
      resource_ = AcquireResource(description_.face);
      faceName_ = resource_->GetFaceName();
    } else {
      faceName_ = description_.face;
    }
    native::FontRequest request;
    request.face = faceName_;
    request.cellHeight = description_.CellHeight();
    request.weight = WeightOfCode(description_.WeightCode());
    request.italic = description_.IsItalic();
    request.underline = description_.IsUnderline();
    request.strikeOut = description_.IsStrikeOut();
    request.charset = CharsetFromName(description_.charsetName);
    // The file's own face, even when another installed file has a face of
    // the same name.
    if (resource_) request.preferredFile = resource_->GetPath();
    font_ = native::Font::Create(request);
  }

  const FontDescription& GetDescription() const { return description_; }
  const native::Font* GetFont() const { return font_.get(); }
  const FontResource* GetResource() const { return resource_.get(); }
  const std::string& GetFaceName() const { return faceName_; }
  uint64_t GetSerial() const { return serial_; }

 private:
  FontDescription description_;
  std::string faceName_;
  std::unique_ptr<native::Font> font_;
  std::shared_ptr<FontResource> resource_;
  uint64_t serial_ = 0;
};

std::vector<std::weak_ptr<FontHandle>>& HandleRegistry() {
  static std::vector<std::weak_ptr<FontHandle>> registry;
  return registry;
}

std::shared_ptr<FontHandle> AcquireHandle(const FontDescription& description) {
  std::vector<std::weak_ptr<FontHandle>>& registry = HandleRegistry();
  std::erase_if(registry, [](const std::weak_ptr<FontHandle>& entry) { return entry.expired(); });
  for (const std::weak_ptr<FontHandle>& entry : registry) {
    std::shared_ptr<FontHandle> handle = entry.lock();
    if (handle && handle->GetDescription().SameFont(description)) return handle;
  }
  auto handle = std::make_shared<FontHandle>(description);
  registry.push_back(handle);
  return handle;
}

}  // namespace

class FontRenderer::Impl {
 public:
  std::shared_ptr<FontHandle> handle;
  float lineHeight = 0;
};

FontRenderer::FontRenderer() : impl_(std::make_unique<Impl>()) {}
FontRenderer::~FontRenderer() = default;

bool FontRenderer::SetFont(const FontDescription& description) {
  impl_->handle = AcquireHandle(description);
  if (const native::Font* font = impl_->handle->GetFont()) {
    const native::FontMetrics& metrics = font->GetMetrics();
    impl_->lineHeight = static_cast<float>(metrics.height + metrics.externalLeading);
  } else {
    impl_->lineHeight = static_cast<float>(description.CellHeight());
  }
  return true;
}

float FontRenderer::GetLineHeight() const { return impl_->lineHeight; }

bool FontRenderer::RenderGlyph(uint32_t codePoint, GlyphBitmap* bitmap, GlyphMetrics* metrics,
                               int strokeRadius) {
  const FontHandle* handle = impl_->handle.get();
  if (handle == nullptr) return false;
  if (const FontResource* resource = handle->GetResource()) {
    const TrueTypeReader* reader = resource->GetReader();
    if (reader == nullptr || !reader->HasCharacter(codePoint)) return false;
  }
  const native::Font* font = handle->GetFont();
  if (font == nullptr) return false;
  native::GlyphImage image;
  if (font->RenderGlyph(codePoint, &image, strokeRadius) != native::GlyphStatus::kOk) return false;

  if (metrics != nullptr) {
    metrics->advance = static_cast<float>(image.cellIncX);
    metrics->left = static_cast<float>(image.originX);
    metrics->top = static_cast<float>(font->GetMetrics().ascent - image.originY);
  }
  bitmap->width = image.blackBoxX;
  bitmap->height = image.blackBoxY;
  bitmap->pixels.assign(size_t{image.blackBoxX} * image.blackBoxY, 0);
  if (image.levels.empty()) {
    // No ink: only the two spaces are glyphs without an outline.
    return codePoint == 0x20 || codePoint == 0x3000;
  }
  for (uint32_t y = 0; y < image.blackBoxY; ++y) {
    const uint8_t* row = image.levels.data() + size_t{y} * image.pitch;
    uint8_t* target = bitmap->pixels.data() + size_t{y} * image.blackBoxX;
    for (uint32_t x = 0; x < image.blackBoxX; ++x) target[x] = ExpandGreyLevel(row[x]);
  }
  return true;
}

const FontDescription* FontRenderer::GetDescription() const {
  return impl_->handle ? &impl_->handle->GetDescription() : nullptr;
}

const native::Font* FontRenderer::GetSystemFont() const {
  return impl_->handle ? impl_->handle->GetFont() : nullptr;
}

std::string FontRenderer::GetFaceName() const {
  return impl_->handle ? impl_->handle->GetFaceName() : std::string();
}

bool FontRenderer::UsesFontFile() const {
  return impl_->handle && impl_->handle->GetResource() != nullptr;
}

uint64_t FontRenderer::GetHandleSerial() const {
  return impl_->handle ? impl_->handle->GetSerial() : 0;
}

size_t GetLiveFontResourceCount() {
  size_t count = 0;
  for (const auto& [path, resource] : ResourceRegistry()) {
    if (!resource.expired()) ++count;
  }
  return count;
}

}  // namespace dav
