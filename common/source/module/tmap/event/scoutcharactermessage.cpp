#include "common/source/module/tmap/event/scoutcharactermessage.h"

#include <array>
#include <vector>

#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/system/language/language.h"
#include "common/source/system/language/stringtable.h"
#include "native/log.h"

namespace TMap::ScoutCharacterMessage {
namespace {

constexpr int32_t kIdsPerEntry = 10;

struct Entry {
  std::string key;
  std::array<uint8_t, kVariantCount> expressions{};  // by variant
};

std::vector<Entry>& Table() {
  static std::vector<Entry> table;
  return table;
}

}  // namespace

bool Load(const uint8_t* image, size_t size) {
  Clear();
  DataReader in(image, size);
  const uint32_t signature = in.ReadU32();
  if (signature != kSignature) {
    native::Log("[TMapScoutCharacterMessage] 違うタイプのデータです。(FourCC = %X)\n", signature);
    return false;
  }
  const uint16_t count = in.ReadU16();
  for (uint16_t i = 0; i < count; ++i) {
    Entry entry;
    entry.key = in.ReadText();
    // Stored from the last variant to the first.
    for (int v = kVariantCount - 1; v >= 0; --v) entry.expressions[v] = in.ReadU8();
    if (in.IsOverrun()) {
      native::Log("[TMapScoutCharacterMessage] データが途中で切れています。(%u / %u)\n", i, count);
      return false;
    }
    Table().push_back(std::move(entry));
  }
  return true;
}

void Clear() { Table().clear(); }

size_t GetCount() { return Table().size(); }

Line Find(const std::string& key, int32_t variant) {
  Line line;
  const std::vector<Entry>& table = Table();
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].key != key) continue;
    line.messageId = static_cast<int32_t>(i) * kIdsPerEntry + variant;
    if (variant >= 0 && variant < kVariantCount) line.expression = table[i].expressions[variant];
    const Language::StringTable* strings = Language::FindTable("ScoutMessageTable");
    const char* text =
        strings != nullptr ? strings->Find(static_cast<uint32_t>(line.messageId)) : nullptr;
    if (text != nullptr) line.text = text;
    break;
  }
  if (line.text.empty())
    native::Log(
        "[TMapScoutCharacterMessage] 指定されたキャラクター(%s, "
        "%d)のスカウト台詞が見つかりません。\n",
        key.c_str(), variant);
  return line;
}

}  // namespace TMap::ScoutCharacterMessage
