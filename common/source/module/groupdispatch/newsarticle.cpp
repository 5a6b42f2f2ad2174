#include "common/source/module/groupdispatch/newsarticle.h"

#include <algorithm>

#include "native/log.h"

namespace GroupDispatch {
namespace {

// The picture's name when `line` is `img_src="<name>"`.
bool PictureName(std::string_view line, std::string_view* name) {
  if (line.substr(0, kPicturePrefix.size()) != kPicturePrefix) return false;
  const std::string_view rest = line.substr(kPicturePrefix.size());
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return false;
  *name = rest.substr(1, rest.size() - 2);
  return true;
}

void AddText(std::vector<NewsChunk>* chunks, std::string_view text) {
  NewsChunk chunk;
  chunk.kind = NewsChunk::kText;
  chunk.text = std::string(text);
  chunk.lineCount = static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  chunks->push_back(std::move(chunk));
}

}  // namespace

bool IsSafeNewsPictureName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNewsPictureName) return false;
  if (name.find("..") != std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

std::vector<NewsChunk> CutNewsArticle(std::string_view text) {
  std::vector<NewsChunk> chunks;
  size_t start = 0;
  size_t pending = 0;
  auto flush = [&] {
    if (pending == 0) return;
    AddText(&chunks, text.substr(start, pending));
    start += pending;
    pending = 0;
  };
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = text.find('\n', at);
    const bool last = end == std::string_view::npos;
    const std::string_view line = text.substr(at, last ? std::string_view::npos : end - at);
    native::Log("---analyze---\n%.*s", static_cast<int>(line.size()), line.data());
    std::string_view name;
    if (PictureName(line, &name)) {
      flush();
      NewsChunk chunk;
      chunk.kind = NewsChunk::kPicture;
      chunk.text = std::string(name);
      chunk.requestable = IsSafeNewsPictureName(name);
      if (!chunk.requestable)
        native::Log("[WhatsNew] picture name refused: \"%.*s\"\n",
                    static_cast<int>(std::min(name.size(), kMaxNewsPictureName + 1)), name.data());
      chunks.push_back(std::move(chunk));
      start = last ? text.size() : end + 1;
    } else if (last) {
      pending += line.size();
      flush();
    } else {
      const size_t length = line.size() + 1;
      if (pending + length > kMaxTextChunk) flush();
      pending += length;
    }
    if (last) break;
    at = end + 1;
  }
  return chunks;
}

}  // namespace GroupDispatch
