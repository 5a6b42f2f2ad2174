#include "engine/platform/textencoding.h"

#include <cstdint>
#include "native/utf8.h"

namespace dav {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 | (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (cp & 0x3FF)));
  }
}

}  // namespace

std::string ToUtf8(const char16_t* text) {
  if (text == nullptr) return {};
  return ToUtf8(std::u16string_view(text));
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t u = text[i];
    if (u < 0xD800 || u > 0xDFFF) {
      native::AppendUtf8(out, u);
    } else if (u <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      native::AppendUtf8(out, cp);
      ++i;
    } else {
      // An unpaired surrogate has no UTF-8 form.
      native::AppendUtf8(out, kReplacement);
    }
  }
  return out;
}

std::u16string ToUtf16(const char* text) {
  if (text == nullptr) return {};
  return ToUtf16(std::string_view(text));
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Number of continuation bytes and the allowed range of the first one;
    // the narrowed ranges reject overlong forms, surrogates and values
    // above U+10FFFF.
    int need;
    uint8_t lo = 0x80, hi = 0xBF;
    char32_t cp;
    if (lead >= 0xC2 && lead <= 0xDF) {
      need = 1;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      cp = lead & 0x0F;
      if (lead == 0xE0) lo = 0xA0;
      if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      cp = lead & 0x07;
      if (lead == 0xF0) lo = 0x90;
      if (lead == 0xF4) hi = 0x8F;
    } else {
      out.push_back(static_cast<char16_t>(kReplacement));
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const uint8_t b = static_cast<uint8_t>(text[j]);
      if (b < lo || b > hi) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (b & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    // A broken sequence is replaced as a whole (its longest valid prefix)
    // and decoding resumes at the byte that broke it.
    AppendUtf16(out, ok ? cp : kReplacement);
    i = j;
  }
  return out;
}

std::u16string Utf8ToWide(const char* text) { return ToUtf16(text); }

std::string MakeString(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace dav
