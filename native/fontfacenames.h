#pragma once
// The faces of a font file as the private font table keeps them: their
// family and full names, weight and slant.
//
// Opening a face with FreeType parses its whole outline font (for a large
// CJK collection that takes tens of milliseconds per face), while the names,
// weight and slant sit in two small tables. ReadFontFileFaces reads those
// tables straight from TrueType/OpenType files and collections and answers
// exactly what opening every face with FreeType answers; files it cannot
// read that way (other formats, fonts without the tables, names FreeType
// would spell otherwise) are opened with FreeType.

#include <string>
#include <vector>

namespace native {

struct FontFileFace {
  int faceIndex = 0;
  // The face's family name as FreeType gives it, then the family, full and
  // typographic family names of its name records (UTF-8), all ASCII lower
  // case, without repeats.
  std::vector<std::string> names;
  int weight = 400;  // OS/2 weight class; else 700 bold, 400 regular
  bool italic = false;
};

// The scalable faces of the file, in face order; empty when no face can be
// read.
std::vector<FontFileFace> ReadFontFileFaces(const std::string& path);
// The same by opening every face with FreeType.
std::vector<FontFileFace> ReadFontFileFacesWithFreeType(const std::string& path);

}  // namespace native
