#include "common/source/module/commonlayout/statusimage.h"

#include <cstdio>

#include "common/source/system/language/language.h"

namespace CommonLayout {

namespace {

struct KindFormat {
  bool series;       // the id text is the series code, not the whole id
  const char* name;  // texture name, one %s
  const char* path;  // dictionary path, one %s (kind 11: folder, then code)
};

constexpr KindFormat kKinds[kStatusImageKinds] = {
    {false, "%s_status", "data/images/unit_status/%s_status.txd"},
    {false, "%s_status", "data/images/chara_status/%s_status.txd"},
    {false, "%s_pc", "data/images/chara_pick_up/%s_pu.txd"},
    {false, "qc_%s", "data/images/chip_qc/qc_%s.txd"},
    {true, "%s_l", "data/images/series_logo_l/%s_l.txd"},
    {true, "GU_%s", "data/images/series_u/GU_%s.txd"},
    {true, "GW_%s", "data/images/series_w/GW_%s.txd"},
    {true, "GC_%s", "data/images/series_c/GC_%s.txd"},
    {false, "%s_0", "data/tmap/txds/talkChara/%s.txd"},
    {false, "%s_1", "data/tmap/txds/talkChara/%s.txd"},
    {false, "%s_2", "data/tmap/txds/talkChara/%s.txd"},
    {true, "%s_s", "data/images/series_logo_s/%s%s_s.txd"},
    {false, "%s_lvup", "data/images/ws_lvup/%s_lvup.txd"},
};

std::string IdText(const KindFormat& format, const Database::SpecId& id) {
  return format.series ? Database::formatSpecIdSeries(id) : Database::formatSpecId(id);
}

// The language's folder of the small series logo ("" for Japanese and
// simplified Chinese).
const char* LanguageFolder() {
  switch (Language::GetLanguage()) {
    case Language::kTraditionalChineseTaiwan:
      return "tchinese/tw/";
    case Language::kTraditionalChineseHongKong:
      return "tchinese/hk/";
    case Language::kKorean:
      return "korean/";
    case Language::kEnglish:
      return "english/";
    default:
      return "";
  }
}

// Formats into a zeroed buffer of 1024 bytes (longer results are cut, as
// no id text comes near it).
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[1024] = {};
  std::snprintf(buffer, sizeof(buffer), format, args...);
  return std::string(buffer);
}

}  // namespace

std::string GetStatusImageName(StatusImageKind kind, const Database::SpecId& id) {
  if (kind >= kStatusImageKinds) return std::string();
  const KindFormat& format = kKinds[kind];
  return Format(format.name, IdText(format, id).c_str());
}

std::string GetStatusImagePath(StatusImageKind kind, const Database::SpecId& id) {
  if (kind >= kStatusImageKinds) return std::string();
  const KindFormat& format = kKinds[kind];
  const std::string text = IdText(format, id);
  if (kind == kSmallSeriesLogo) return Format(format.path, LanguageFolder(), text.c_str());
  return Format(format.path, text.c_str());
}

}  // namespace CommonLayout
