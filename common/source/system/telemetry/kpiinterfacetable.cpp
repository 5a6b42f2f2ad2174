#include "common/source/system/telemetry/kpiinterfacetable.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "common/source/system/language/language.h"
#include "common/source/system/platform/platform_services.h"

namespace Kpi {
namespace {

struct KeyPriority {
  int32_t key;
  int32_t priority;
};

struct KpiInterfaceEntry {
  int32_t id;
  const char* name;
  int32_t limit;
  std::vector<KeyPriority> keys;
};

// Built once; read-only afterwards, so any thread may look things up.
const std::vector<KpiInterfaceEntry>& KpiInterfaceTable() {
  static const std::vector<KpiInterfaceEntry> table = {
      {5, "ゲームタイトルプレイ", 64, {{0, 100}}},
      {7, "到達", 1024, {{1, 200}, {2, 200}, {3, 100}}},
      {10, "ゲーム内通貨", 0, {{4, 0}}},
      {14, "ゲームモードプレイ", 64, {{5, 100}}},
      {22, "ゲーム言語設定", 0, {{7, 0}}},
      {23, "ハード言語設定", 0, {{8, 0}}},
      {42, "ステージプレイ回数", 32, {{9, 100}}},
      {43, "ステージ初回クリア所要時間", 512, {{10, 200}}},
      {44, "ステージ初回クリア時の編成", 512, {{11, 200}}},
      {45, "ステージクリア時の編成情報", 32, {{12, 50}}},
      {46, "マイキャラクター情報", 0, {{13, 0}, {14, 0}}},
      {47, "エディットBGM情報", 0, {{15, 0}}},
      {48, "DLCプロフィール情報", 0, {{16, 0}}},
      {49, "派遣回数", 0, {{17, 0}}},
      {50, "派遣時の編成", 0, {{18, 0}}},
      {51, "時短アイテム所持数", 0, {{19, 0}}},
      {52, "時短アイテム累計消費数", 0, {{20, 0}}},
      {53, "スキル使用回数", 64, {{21, 100}}},
      {54, "戦闘アニメーション再生数", 64, {{22, 100}}},
      {55, "戦闘アニメーション情報", 64, {{23, 100}}},
  };
  return table;
}

const KpiInterfaceEntry* FindInterface(int32_t id) {
  for (const KpiInterfaceEntry& e : KpiInterfaceTable()) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Tags of the platform language numbers 0..32; null where a number has
// none (4, 9, 12 and 16 have tags although no platform name maps to them).
constexpr const char* kLanguageTags[] = {
    "ar", "bg",    "zh-Hans", "zh-Hant", "zh-Hant-TW", "cs",     "da", "nl", "en", "en-BR", "fi",
    "fr", "fr-CA", "de",      "el",      "hu",         "id",     "it", "ja", "ko", "no",    "pl",
    "pt", "pt-BR", "ro",      "ru",      "es",         "es-419", "sv", "th", "tr", "uk",    "vi",
};

// Platform language numbers of the game languages 0..10.
constexpr int32_t kJapanesePlatformLanguage = 18;
constexpr int32_t kGameToPlatform[] = {
    kJapanesePlatformLanguage, 4, 3, 2, 19, 8, 11, 13, 17, 26, 25};

}  // namespace

int32_t GetInterfaceId(int32_t eventKey) {
  for (const KpiInterfaceEntry& e : KpiInterfaceTable()) {
    for (const KeyPriority& k : e.keys) {
      if (k.key == eventKey) return e.id;
    }
  }
  return kDefaultInterfaceId;
}

int32_t GetOfflinePriority(int32_t eventKey) {
  for (const KpiInterfaceEntry& e : KpiInterfaceTable()) {
    for (const KeyPriority& k : e.keys) {
      if (k.key == eventKey) return k.priority;
    }
  }
  return 0;
}

int32_t GetInterfaceValue(int32_t interfaceId) {
  const KpiInterfaceEntry* e = FindInterface(interfaceId);
  return e ? e->limit : 0;
}

const char* GetInterfaceName(int32_t interfaceId) {
  const KpiInterfaceEntry* e = FindInterface(interfaceId);
  return e ? e->name : "";
}

const char* GetModeName(int32_t mode) {
  static constexpr const char* kNames[] = {"situation", "organization", "group_dispatch",
                                           "edit_bgm", "gallery"};
  if (mode < 0 || mode >= static_cast<int32_t>(std::size(kNames))) return "";
  return kNames[mode];
}

std::optional<std::string> GetLanguageCode(int32_t platformLanguage) {
  if (platformLanguage < 0 || platformLanguage >= static_cast<int32_t>(std::size(kLanguageTags)))
    return std::nullopt;
  return std::string(kLanguageTags[platformLanguage]);
}

int32_t GameLanguageToPlatformLanguage(int32_t gameLanguage) {
  if (gameLanguage < 0 || gameLanguage >= static_cast<int32_t>(std::size(kGameToPlatform)))
    return kJapanesePlatformLanguage;
  return kGameToPlatform[gameLanguage];
}

std::string GetGameLanguageTag() {
  return GetLanguageCode(GameLanguageToPlatformLanguage(Language::GetLanguage())).value_or("");
}

std::string FormatStageIdText(int32_t stageId) {
  constexpr int32_t kSeriesDivisor = 1000;
  constexpr int32_t kStageStep = 10;
  char text[32];
  const int n = std::snprintf(text, sizeof(text), "%03d_%03d", stageId / kSeriesDivisor,
                              stageId % kSeriesDivisor / kStageStep * kStageStep);
  if (n <= 0) return std::string();
  return std::string(text, static_cast<size_t>(n) - 1);
}

std::string FormatUtcTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (!gmtime_r(&t, &utc)) return std::string();
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d.%03d", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, 0);
  return text;
}

int64_t GetSteamServerTime() {
  int64_t seconds = 0;
  Platform::GetServerTime(&seconds);
  return seconds;
}

std::string GetUtcTimeText() { return FormatUtcTime(GetSteamServerTime()); }

}  // namespace Kpi
