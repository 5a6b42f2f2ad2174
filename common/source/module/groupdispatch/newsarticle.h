#pragma once
// The article of the what's-new page cut into the pieces the page stacks:
// text chunks (consecutive text lines, at most kMaxTextChunk bytes each
// unless one line alone is longer) and picture chunks (a line
// `img_src="<name>"`), in article order.
//
// A picture's name becomes a file name under the what's-new picture
// folder only when it is safe (IsSafeNewsPictureName); a picture chunk
// with another name keeps its place and asks for nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace GroupDispatch {

struct NewsChunk {
  enum Kind : uint8_t { kText, kPicture };
  Kind kind = kText;
  // The text, or the picture's name.
  std::string text;
  // Text: the number of "\n" + 1.
  int32_t lineCount = 0;
  // Picture: the name may be asked of the chip service.
  bool requestable = false;
};

inline constexpr size_t kMaxTextChunk = 1023;
// The longest picture name the chip service takes.
inline constexpr size_t kMaxNewsPictureName = 63;
inline constexpr std::string_view kPicturePrefix = "img_src=";

// Not empty, at most kMaxNewsPictureName bytes, no path separator ('/',
// '\\', ':'), no ".." and no control character.
bool IsSafeNewsPictureName(std::string_view name);

// Cuts `text` line by line (a line ends at "\n" or at the text's end),
// printing each line after "---analyze---\n". A picture line whose name is
// not safe is reported with one line.
std::vector<NewsChunk> CutNewsArticle(std::string_view text);

}  // namespace GroupDispatch
