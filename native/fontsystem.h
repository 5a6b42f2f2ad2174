#pragma once
// The operating system's font services on FreeType and fontconfig: a
// process-private table of font files, faces found by name, and glyphs
// rasterised into 65-level grey bitmaps with their cell metrics.
//
// Faces are found first among the privately added font files (by any of
// their family or full names, ignoring ASCII case; the request's preferred
// file first), then among the fonts
// fontconfig knows, where a missing family falls back by the language the
// charset implies and then to the system's default sans-serif face. Only
// scalable (outline) faces are used. A face lacking the asked weight or
// slant is emboldened or slanted when its glyphs are rendered.
//
// The font system (FreeType library and fontconfig configuration) is made
// on first use and kept for the life of the process. Fonts are used from one
// thread at a time; the private table and the system set-up are locked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace native {

// Adds a font file to the private table; a file added several times stays
// until it has been removed as often. Answers the number of faces the file
// holds (0 when FreeType cannot read it; the file is counted all the same
// so that adds and removes pair up).
int AddPrivateFontFile(const std::string& path);
// Takes back one AddPrivateFontFile. False when the file is not in the table.
bool RemovePrivateFontFile(const std::string& path);
// How many adds of the file are outstanding (0: not in the table).
int GetPrivateFontFileCount(const std::string& path);

struct FontRequest {
  std::string face;     // face name (UTF-8); empty: the default face
  int cellHeight = 16;  // pixels from the top of the cell to its bottom
  int weight = 400;     // 100 thin .. 400 normal .. 700 bold .. 900
  bool italic = false;
  bool underline = false;  // kept; glyph images never carry the lines
  bool strikeOut = false;  // kept; glyph images never carry the lines
  int charset = 1;         // Windows charset value; steers the fallback face
  // A privately added file whose faces are preferred over others of the
  // same name (a font file's own face, also when another added file has a
  // face of that name); with an empty face name, its first face.
  std::string preferredFile;
};

// Cell metrics in whole pixels.
struct FontMetrics {
  int height = 0;           // ascent + descent
  int ascent = 0;           // baseline to the top of the cell
  int descent = 0;          // baseline to the bottom of the cell
  int externalLeading = 0;  // extra space the font asks for between lines
};

// One rasterised glyph: blackBoxX x blackBoxY grey levels 0..64 (64 is
// full coverage), rows `pitch` bytes apart (blackBoxX rounded up to a
// multiple of 4), top row first.
struct GlyphImage {
  uint32_t blackBoxX = 0;
  uint32_t blackBoxY = 0;
  uint32_t pitch = 0;
  int originX = 0;              // pen position to the black box's left edge
  int originY = 0;              // baseline up to the black box's top edge
  int cellIncX = 0;             // horizontal pen advance
  std::vector<uint8_t> levels;  // pitch x blackBoxY bytes; empty without ink
};

enum class GlyphStatus {
  kOk,       // rendered (possibly without ink, like a space)
  kNoGlyph,  // the face has no glyph for the code point
  kError,    // FreeType failed
};

class Font {
 public:
  // The face that serves the request at its size; null when no scalable
  // face can be opened at all.
  static std::unique_ptr<Font> Create(const FontRequest& request);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  const FontRequest& GetRequest() const;
  const FontMetrics& GetMetrics() const;
  // Where the face came from.
  const std::string& GetFilePath() const;
  int GetFaceIndex() const;
  std::string GetFamilyName() const;
  bool IsFromPrivateFile() const;
  // Size the face was scaled to, in pixels per em.
  int GetPixelsPerEm() const;
  bool IsEmboldened() const;
  bool IsSlanted() const;

  bool HasGlyph(uint32_t codePoint) const;
  // With a stroke radius (pixels) the image is the glyph's outline
  // widened by that radius on every side (FreeType's stroker, round caps
  // and joins, the outer border filled), for text outlines; the advance
  // stays the glyph's.
  GlyphStatus RenderGlyph(uint32_t codePoint, GlyphImage* out, int strokeRadius = 0) const;

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace native
