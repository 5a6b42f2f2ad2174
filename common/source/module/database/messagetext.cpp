#include "common/source/module/database/messagetext.h"

#include <cstring>
#include <string>

#include "common/source/system/core/assetreport.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "engine/drawer/textdrawer.h"
#include "engine/font/fontcache.h"
#include "native/log.h"

namespace Database {

const char* GetMessageText(int32_t id) {
  const Language::StringTable* messages = Language::FindTable("messagestring");
  if (messages == nullptr) return "";
  const char* text = messages->Find(static_cast<uint32_t>(id));
  if (text == nullptr && id > 0 &&
      AssetReport::Missing(AssetReport::Kind::kTextId, std::to_string(id), "messagestring"))
    native::Log("## Database::GetMessageText - message %d is not in the table\n", id);
  return text != nullptr ? text : "";
}

const char* GetLayStringById(const char* id) {
  static constexpr struct {
    char letter;
    char digit;
  } kLetters[] = {{'w', '1'}, {'d', '2'}, {'h', '3'}, {'k', '4'}, {'c', '5'}, {'t', '6'}};
  char digit = 0;
  if (id != nullptr) {
    for (const auto& entry : kLetters) {
      if (id[0] == entry.letter) digit = entry.digit;
    }
  }
  if (digit == 0) {
    native::Log("GetLayStringById error:文字列が見つかりません。[%s]\n", id != nullptr ? id : "");
    return GetMessageText(0);
  }
  // At most 7 characters: the digit and six more.
  char number[8] = {};
  number[0] = digit;
  std::strncpy(number + 1, id + 1, 6);
  int32_t value = 0;
  for (const char* p = number; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return GetMessageText(value);
}

bool IsLayStringId(const char* text) {
  if (text == nullptr || std::strlen(text) != 6) return false;
  if (std::strchr("wdhk", text[0]) == nullptr) return false;
  for (int i = 1; i < 6; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

size_t Utf8CharLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xF8 && lead <= 0xFB) return 5;
  if (lead >= 0xFC && lead <= 0xFD) return 6;
  return 1;
}

namespace {

// A byte that stands alone as a character of no width: a control byte, a
// stray continuation byte, 0xFE or 0xFF.
bool IsLoneByte(uint8_t b) { return b < 0x20 || (b >= 0x80 && b <= 0xBF) || b >= 0xFE; }

// Bytes of the character at p, or 0 when the text ends inside it.
size_t WholeCharLength(const char* p) {
  const size_t length = Utf8CharLength(static_cast<uint8_t>(*p));
  for (size_t i = 1; i < length; ++i) {
    if (p[i] == '\0') return 0;
  }
  return length;
}

}  // namespace

size_t CountUtf8Chars(const char* text) {
  if (text == nullptr) return 0;
  size_t count = 0;
  for (const char* p = text; *p != '\0';) {
    const uint8_t b = static_cast<uint8_t>(*p);
    size_t step = IsLoneByte(b) ? 1 : WholeCharLength(p);
    if (step == 0) step = 1;  // cut short at the end: one byte at a time
    p += step;
    ++count;
  }
  return count;
}

size_t GetPrefixByteLength(const char* text, size_t maxChars, bool keepNewlines) {
  if (text == nullptr) return 0;
  size_t chars = 0;
  size_t length = 0;
  for (const char* p = text; *p != '\0';) {
    const uint8_t b = static_cast<uint8_t>(*p);
    if (chars >= maxChars) break;
    if (b == '\n') {
      // Without keepNewlines the prefix stops here: a line feed it skipped
      // would still be inside the bytes a caller copies, and the length
      // would then end inside a later character.
      if (!keepNewlines) break;
      ++length;
      ++p;
      continue;
    }
    if (IsLoneByte(b)) {
      // Counted as a character; its byte stays in the prefix so the length
      // always ends on a character boundary.
      ++chars;
      ++length;
      ++p;
      continue;
    }
    const size_t step = WholeCharLength(p);
    if (step == 0) break;
    ++chars;
    length += step;
    p += step;
  }
  return length;
}

size_t CountTextLines(const char* text) {
  size_t lines = 1;
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (*p == '\n') ++lines;
  }
  return lines;
}

size_t GetCharsByteLength(const char* text, size_t count, bool stopAfterNewline) {
  if (text == nullptr) return 0;
  size_t chars = 0;
  size_t length = 0;
  for (const char* p = text; *p != '\0' && chars < count;) {
    const uint8_t b = static_cast<uint8_t>(*p);
    if (b == '\n') return stopAfterNewline ? length + 1 : length;
    const size_t step = IsLoneByte(b) ? 1 : WholeCharLength(p);
    if (step == 0) break;
    ++chars;
    length += step;
    p += step;
  }
  return length;
}

size_t FitTextToWidth(const char* text, float width, int fontIndex, bool stopAfterNewline) {
  if (text == nullptr) return 0;
  const uint32_t fontId = Language::GetMainFontId(fontIndex);
  if (fontId == 0) {
    native::Log("FitTextToWidth: no font %d\n", fontIndex);
    return 0;
  }
  dav::TextDrawer drawer;
  drawer.fontKey = dav::MakeFontCacheKey(static_cast<int>(fontId));
  float drawn = 0;
  size_t length = 0;
  for (const char* p = text; *p != '\0';) {
    const uint8_t b = static_cast<uint8_t>(*p);
    if (b == '\n') return stopAfterNewline ? length + 1 : length;
    if (IsLoneByte(b)) {
      ++length;
      ++p;
      continue;
    }
    const size_t step = WholeCharLength(p);
    if (step == 0) break;
    drawer.SetText(std::string(p, step));
    drawer.UpdateLayout();
    drawn += drawer.bounds[2] - drawer.bounds[0];
    if (!(drawn < width)) break;
    length += step;
    p += step;
  }
  return length;
}

namespace {

template <size_t N>
const char* LabelOf(const int32_t (&ids)[N], int index) {
  if (index < 0 || static_cast<size_t>(index) >= N) return "";
  return GetMessageText(ids[index]);
}

}  // namespace

const char* GetListLabelText5(int index) {
  static constexpr int32_t kIds[] = {100290, 100300, 100310, 100320, 100330};
  return LabelOf(kIds, index);
}

const char* GetListLabelText6(int index) {
  static constexpr int32_t kIds[] = {100922, 100915, 100916, 100917, 100918, 100919};
  return LabelOf(kIds, index);
}

const char* GetListLabelText7(int index) {
  static constexpr int32_t kIds[] = {100000, 101231, 101241, 101251, 100000, 101261, 101271};
  return LabelOf(kIds, index);
}

}  // namespace Database
