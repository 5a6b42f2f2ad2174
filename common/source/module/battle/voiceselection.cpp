#include "common/source/module/battle/voiceselection.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/source/module/battle/battlelog.h"
#include "common/source/module/battle/packedids.h"
#include "common/source/module/battle/slate.h"
#include "common/source/module/database/voicekey.h"
#include "common/source/system/random/sharedrandom.h"

namespace Btl {
namespace {

// The line chosen last: speaker and index in its table order.
struct LastLine {
  bool set = false;
  uint32_t voiceId = 0;
  int32_t index = -1;
};
LastLine g_lastChosen;

// More fallbacks than any chain of categories has: a guard, not a rule.
constexpr int kMaxFallbacks = 8;

char Letter(uint32_t code) { return static_cast<char>((code >> 16) & 0xFF); }

bool PassesLengthClass(float length, int lengthClass) {
  switch (lengthClass) {
    case 0:
    case 5:
      return true;
    case 1:
      return length <= 3.0f;
    case 2:
      return length > 3.0f && length <= 4.0f;
    case 3:
      return length > 4.0f;
    case 4:
      return length <= 4.0f;
    default:
      return false;
  }
}

bool PassesCode(uint32_t lineCode, uint32_t code) {
  for (const int shift : {16, 8, 0}) {
    const uint32_t wanted = (code >> shift) & 0xFF;
    if (wanted != 0 && ((lineCode >> shift) & 0xFF) != wanted) return false;
  }
  return true;
}

// Enemies (any army but the player's) skip lines meant for another stage.
bool PassesStage(const VoiceTable::Record& line, const VoiceCast& cast, uint32_t armyCode) {
  if (IsPlayerArmyCode(armyCode)) return true;
  return line.stageCond == 0 || !MatchCodeOrSet(line.stageCond, cast.stageNo);
}

// Letters whose fallback is also taken when every line was used.
bool FallsBackWhenUsed(char letter) {
  return letter == 'H' || letter == 'I' || letter == 'L' || letter == 'W' || letter == 'X';
}

std::string VoiceIdText(uint32_t voiceId) { return Database::PackedSpecId{voiceId}.ToString(); }

template <typename Keep>
void KeepWhenAny(std::vector<int32_t>& candidates, Keep keep) {
  std::vector<int32_t> kept;
  for (const int32_t i : candidates) {
    if (keep(i)) kept.push_back(i);
  }
  if (!kept.empty()) candidates = std::move(kept);
}

// Two transpositions per element on the shared engine, i drawn before j.
template <typename List>
void Transpose(List& list) {
  const int32_t n = static_cast<int32_t>(list.size());
  if (n < 2) return;
  for (int32_t k = 0; k < 2 * n; ++k) {
    const int32_t i = MersenneTwister::NextInt(GetSharedRandom(), 0, n - 1);
    const int32_t j = MersenneTwister::NextInt(GetSharedRandom(), 0, n - 1);
    std::swap(list[static_cast<size_t>(j)], list[static_cast<size_t>(i)]);
  }
}

}  // namespace

uint32_t SituationBit(char letter) {
  switch (letter) {
    case 'A':
      return 1;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 8;
    case 'G':
      return 16;
    case 'J':
      return 32;
    case 'K':
      return 64;
    case 'S':
      return 128;
    default:
      return 0;
  }
}

char FallbackLetter(char letter) {
  switch (letter) {
    case 'H':
    case 'N':
    case 'O':
    case 'T':
      return 'A';
    case 'I':
    case 'L':
      return 'H';
    case 'P':
      return 'W';
    case 'S':
      return 'D';
    case 'W':
    case 'X':
      return 'B';
    default:
      return 0;
  }
}

bool LineConditionsHold(const VoiceTable::Record& line, const VoiceCast& cast, int unitNumber) {
  if (unitNumber < 1 || unitNumber > VoiceCast::kSpeakerCount) return false;
  const VoiceSpeaker& s = cast.speakers[unitNumber - 1];
  if (line.minTension != 0 && s.tensionLevel < uint32_t{line.minTension} + 1) return false;
  if (line.unitCond != 0 && !MatchIdOrSet(line.unitCond, s.unitId)) return false;
  if (line.weaponCond != 0 &&
      !MatchSubKeyOrSet(line.weaponCond, s.unitId, static_cast<int>(s.weaponNo))) {
    return false;
  }
  const VoiceSpeaker* opponent;
  if (unitNumber <= 10) {
    const bool leaderSet = line.leaderVoiceCond != 0;
    const bool followerSet = line.followerVoiceCond != 0;
    bool leaderHolds = false, followerHolds = false;
    if (leaderSet && !s.isLeader) {
      for (int i = 0; i <= 8; ++i) {
        if (cast.speakers[i].isLeader) {
          leaderHolds = MatchIdOrSet(line.leaderVoiceCond, cast.speakers[i].voiceId);
          break;
        }
      }
    }
    if (followerSet && s.isLeader) {
      for (int i = 0; i <= 8 && !followerHolds; ++i) {
        const VoiceSpeaker& other = cast.speakers[i];
        followerHolds = !other.isLeader && other.HoldsUnit() &&
                        MatchIdOrSet(line.followerVoiceCond, other.voiceId);
      }
    }
    if (leaderSet && followerSet) {
      if (!leaderHolds && !followerHolds) return false;
    } else if ((leaderSet && !leaderHolds) || (followerSet && !followerHolds)) {
      return false;
    }
    opponent = cast.speakers[10].HoldsUnit() ? &cast.speakers[10] : &cast.speakers[19];
  } else {
    opponent = cast.speakers[0].HoldsUnit() ? &cast.speakers[0] : &cast.speakers[9];
  }
  if (line.opponentVoiceCond != 0 && !MatchIdOrSet(line.opponentVoiceCond, opponent->voiceId)) {
    return false;
  }
  if (line.opponentUnitCond != 0 && !MatchIdOrSet(line.opponentUnitCond, opponent->unitId)) {
    return false;
  }
  return true;
}

void ResetLastChosenLine() { g_lastChosen = LastLine(); }

uint32_t ChooseVoiceLine(const VoiceTable& table, const VoiceCast& cast, int unitNumber,
                         uint32_t armyCode, uint32_t voiceId, uint32_t code, int flagValue,
                         int lengthClass) {
  if (lengthClass > 5 || !table.HasSpeaker(voiceId)) return 0;
  const std::vector<VoiceTable::Record> lines = table.GetLines(voiceId);
  const uint16_t flagBit = flagValue != 0 ? 1 : 2;
  for (int attempt = 0; attempt <= kMaxFallbacks; ++attempt) {
    const char letter = Letter(code);
    std::vector<int32_t> candidates;
    for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) {
      const VoiceTable::Record& line = lines[static_cast<size_t>(i)];
      if (PassesLengthClass(line.length, lengthClass) && PassesCode(line.code, code) &&
          (line.flags & flagBit) != 0 && PassesStage(line, cast, armyCode) &&
          LineConditionsHold(line, cast, unitNumber)) {
        candidates.push_back(i);
      }
    }
    const auto at = [&lines](int32_t i) -> const VoiceTable::Record& {
      return lines[static_cast<size_t>(i)];
    };
    if (FallsBackWhenUsed(letter) && std::none_of(candidates.begin(), candidates.end(),
                                                  [&](int32_t i) { return at(i).useCount == 0; })) {
      code = static_cast<uint32_t>(static_cast<uint8_t>(FallbackLetter(letter))) << 16;
      continue;
    }
    KeepWhenAny(candidates, [&](int32_t i) { return at(i).preferA != 0; });
    if (cast.isOpening) KeepWhenAny(candidates, [&](int32_t i) { return at(i).preferB != 0; });
    if (!candidates.empty()) {
      uint16_t least = UINT16_MAX;
      for (const int32_t i : candidates) least = std::min(least, at(i).useCount);
      KeepWhenAny(candidates, [&](int32_t i) {
        return at(i).useCount == least &&
               !(g_lastChosen.set && g_lastChosen.voiceId == voiceId && g_lastChosen.index == i);
      });
    }
    KeepWhenAny(candidates, [&](int32_t i) { return at(i).HasConditions(); });
    if (!candidates.empty()) {
      const int32_t pick = MersenneTwister::NextInt(GetSharedRandom(), 0,
                                                    static_cast<int32_t>(candidates.size()) - 1);
      const int32_t index = candidates[static_cast<size_t>(pick)];
      g_lastChosen = {true, voiceId, index};
      return at(index).code;
    }
    const char fallback = FallbackLetter(letter);
    if (fallback == 0) return 0;
    code = static_cast<uint32_t>(static_cast<uint8_t>(fallback)) << 16;
  }
  return 0;
}

uint32_t ChooseUnitVoiceLine(const VoiceTable& table, const VoiceCast& cast, int requestIndex,
                             uint32_t armyCode, uint32_t voiceId, uint32_t code, int flagValue,
                             int lengthClass) {
  for (int i = 0; i < 10; ++i) {
    if (cast.speakers[i].requestIndex == requestIndex) {
      return ChooseVoiceLine(table, cast, i + 1, armyCode, voiceId, code, flagValue, lengthClass);
    }
  }
  return 0;
}

void ShuffleIndices(std::vector<int32_t>& list) { Transpose(list); }

std::vector<RelayEntry> ChooseRelayVoice(const VoiceTable& table, const VoiceCast& cast,
                                         int unitNumber, uint32_t armyCode,
                                         const uint32_t crewVoiceIds[6], float shortest,
                                         float longest, float gap, int relayMode,
                                         uint32_t situationBits) {
  std::vector<uint32_t> bits;
  for (uint32_t bit = 1; bit <= 128; bit <<= 1) {
    if ((situationBits & bit) != 0) bits.push_back(bit);
  }
  std::vector<int32_t> order;
  const auto shuffled = [&order](std::vector<int32_t> slots) {
    ShuffleIndices(slots);
    order.insert(order.end(), slots.begin(), slots.end());
  };
  switch (relayMode) {
    case 1:
      shuffled({0, 1, 2, 5});
      order.insert(order.end(), {3, 4});
      break;
    case 2:
      order.push_back(0);
      shuffled({1, 2, 3, 4, 5});
      break;
    case 16:
      shuffled({1, 2, 3, 4, 5});
      break;
    case 4:
      shuffled({0, 1, 2, 3, 4, 5});
      break;
    case 8:
      order.insert(order.end(), {2, 0});
      shuffled({1, 5});
      break;
    default:
      break;
  }
  std::vector<SpeakerGroup> groups;
  for (const int32_t c : order) {
    const uint32_t voiceId = crewVoiceIds != nullptr ? crewVoiceIds[c] : 0;
    if (voiceId == 0 || !table.HasSpeaker(voiceId)) continue;
    const std::vector<VoiceTable::Record> lines = table.GetLines(voiceId);
    const bool onlyA = (situationBits & 0x20) != 0 && c != 0;
    std::vector<uint32_t> letterBits = onlyA ? std::vector<uint32_t>{1} : bits;
    SpeakerGroup group{voiceId, unitNumber, c, {}, {}};
    for (;;) {
      for (int32_t i = 0; i < static_cast<int32_t>(lines.size()); ++i) {
        const VoiceTable::Record& line = lines[static_cast<size_t>(i)];
        const uint32_t bit = SituationBit(Letter(line.code));
        if ((line.flags & (1u << (c + 1))) != 0 && bit != 0 &&
            std::find(letterBits.begin(), letterBits.end(), bit) != letterBits.end() &&
            PassesStage(line, cast, armyCode) && LineConditionsHold(line, cast, unitNumber)) {
          group.lines.push_back(line);
          group.lineIndexes.push_back(i);
        }
      }
      if (!group.lines.empty() || onlyA) break;
      bool changed = false;
      for (uint32_t& bit : letterBits) {
        char letter = 0;
        for (const char l : {'A', 'D', 'E', 'F', 'G', 'J', 'K', 'S'}) {
          if (SituationBit(l) == bit) letter = l;
        }
        const char fallback = letter != 0 ? FallbackLetter(letter) : 0;
        if (fallback != 0) {
          bit = SituationBit(fallback);
          changed = true;
        }
      }
      if (!changed) break;
    }
    Log(0, ">> [%d] %s (%d)", c, VoiceIdText(voiceId).c_str(),
        static_cast<int>(group.lines.size()));
    if (!group.lines.empty()) groups.push_back(std::move(group));
  }
  return BuildRelayVoiceSlate(cast, std::move(groups), shortest, longest, gap);
}

std::vector<RelayEntry> ChooseCombinationVoice(const VoiceTable& table, const VoiceCast& cast,
                                               const std::vector<CombinationSpeaker>& speakers,
                                               float shortest, float longest, float gap,
                                               uint32_t situationBit) {
  std::vector<SpeakerGroup> groups;
  for (size_t i = 0; i < speakers.size(); ++i) {
    const CombinationSpeaker& speaker = speakers[i];
    if (speaker.voiceId == 0 || !table.HasSpeaker(speaker.voiceId)) continue;
    const std::vector<VoiceTable::Record> lines = table.GetLines(speaker.voiceId);
    SpeakerGroup group{speaker.voiceId, speaker.unitNumber, 0, {}, {}};
    for (int32_t k = 0; k < static_cast<int32_t>(lines.size()); ++k) {
      const VoiceTable::Record& line = lines[static_cast<size_t>(k)];
      if ((line.flags & 1u) != 0 && SituationBit(Letter(line.code)) == situationBit &&
          situationBit != 0 &&
          (line.stageCond == 0 || !MatchCodeOrSet(line.stageCond, cast.stageNo)) &&
          LineConditionsHold(line, cast, speaker.unitNumber)) {
        group.lines.push_back(line);
        group.lineIndexes.push_back(k);
      }
    }
    Log(0, ">> [%d] %s (%d)", static_cast<int>(i), VoiceIdText(speaker.voiceId).c_str(),
        static_cast<int>(group.lines.size()));
    if (!group.lines.empty()) groups.push_back(std::move(group));
  }
  return BuildRelayVoiceSlate(cast, std::move(groups), shortest, longest, gap);
}

std::vector<RelayEntry> BuildRelayVoiceSlate(const VoiceCast& cast,
                                             std::vector<SpeakerGroup> groups, float shortest,
                                             float longest, float gap) {
  Log(0, ">> slate size=%d", static_cast<int>(groups.size()));
  std::vector<RelayEntry> result;
  if (groups.empty()) return result;
  // A line of a group: its record and its identity (speaker, index).
  struct Candidate {
    VoiceTable::Record line;
    uint32_t voiceId;
    int32_t index;
  };
  std::vector<std::vector<Candidate>> lists;
  for (const SpeakerGroup& group : groups) {
    std::vector<Candidate> list;
    for (size_t i = 0; i < group.lines.size(); ++i) {
      const int32_t index =
          i < group.lineIndexes.size() ? group.lineIndexes[i] : static_cast<int32_t>(i);
      list.push_back({group.lines[i], group.voiceId, index});
    }
    const auto keepWhenAny = [&list](auto keep) {
      std::vector<Candidate> kept;
      for (const Candidate& c : list) {
        if (keep(c)) kept.push_back(c);
      }
      if (!kept.empty()) list = std::move(kept);
    };
    keepWhenAny([](const Candidate& c) { return c.line.preferA != 0; });
    if (cast.isOpening) keepWhenAny([](const Candidate& c) { return c.line.preferB != 0; });
    Transpose(list);
    std::sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) {
      if (a.line.useCount != b.line.useCount) return a.line.useCount < b.line.useCount;
      return a.line.HasConditions() && !b.line.HasConditions();
    });
    lists.push_back(std::move(list));
  }
  const auto same = [](const Candidate& a, const Candidate& b) {
    return a.voiceId == b.voiceId && a.index == b.index;
  };
  struct Pick {
    size_t group;
    const Candidate* line;
  };
  std::vector<Pick> triple, pair, single;
  for (const Candidate& a : lists[0]) {
    const float la = a.line.length;
    if (single.empty() && shortest <= la && la <= longest) single = {{0, &a}};
    if (!(la < longest)) continue;
    for (size_t k1 = 1; k1 < lists.size() && triple.empty(); ++k1) {
      for (const Candidate& b : lists[k1]) {
        if (same(a, b)) continue;
        const float t2 = la + gap + b.line.length;
        if (pair.empty() && shortest <= t2 && t2 <= longest) pair = {{0, &a}, {k1, &b}};
        if (!(t2 < longest)) continue;
        for (size_t k2 = k1 + 1; k2 < lists.size() && triple.empty(); ++k2) {
          for (const Candidate& c : lists[k2]) {
            if (same(c, a) || same(c, b)) continue;
            const float t3 = t2 + gap + c.line.length;
            if (shortest <= t3 && t3 <= longest) {
              triple = {{0, &a}, {k1, &b}, {k2, &c}};
              break;
            }
          }
        }
        if (!triple.empty()) break;
      }
    }
    if (!triple.empty()) break;
  }
  const std::vector<Pick>& chosen = !triple.empty() ? triple : !pair.empty() ? pair : single;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const SpeakerGroup& group = groups[chosen[i].group];
    result.push_back({group.voiceId, group.unitNumber, group.crewIndex, chosen[i].line->line});
    Log(0, ">> [relay_%d] %s: %s", static_cast<int>(i), VoiceIdText(group.voiceId).c_str(),
        VoiceCode::ToString(chosen[i].line->line.code).c_str());
  }
  return result;
}

std::string GetSpeakerName(uint32_t unitId, int requestIndex, int crewSlot) {
  if (requestIndex < 0) return {};
  const Slate& slate = GetSlate();
  for (const std::vector<SceneRequest>& side : slate.requests) {
    if (static_cast<size_t>(requestIndex) >= side.size()) continue;
    const SceneRequest& q = side[static_cast<size_t>(requestIndex)];
    if (q.unitId == unitId) return GetRequestCrewName(q, crewSlot);
  }
  return {};
}

}  // namespace Btl
