#include "common/source/module/commonlayout/backlog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/source/module/commonlayout/commonscrollbar.h"
#include "common/source/module/commonlayout/screencover.h"
#include "common/source/module/commonlayout/scrolltext.h"
#include "common/source/module/database/characterspec.h"
#include "common/source/module/database/militarybuffers.h"
#include "common/source/module/database/records.h"
#include "common/source/module/tmap/mapconstants.h"
#include "common/source/system/language/fullwidthnumber.h"
#include "common/source/system/language/language.h"
#include "common/source/system/save/savestream.h"
#include "common/source/system/sound/sound.h"
#include "common/source/utility/drawing/layoutanime/buttonnodes.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "common/source/utility/drawing/layoutanime/containernodes.h"
#include "common/source/utility/drawing/layoutanime/layanimanager.h"
#include "common/source/utility/drawing/layoutanime/layanipackage.h"
#include "common/source/utility/drawing/layoutanime/layoutnode.h"
#include "common/source/utility/drawing/layoutanime/scriptnode.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "common/source/utility/drawing/layoutanime/textnode.h"
#include "native/log.h"

namespace CommonLayout {
namespace {

constexpr const char* kLayout = Backlog::kPackageName;
constexpr const char* kTextTables[Backlog::kTableCount] = {
    "TMapStringTable", "TMapStringTable2", "ScoutMessageTable", "StageCommentStringTable",
    "SeriesEndingStringTable"};
// Scout messages (selector 2) have no voices.
constexpr const char* kVoiceTables[Backlog::kTableCount] = {
    "VoiceTable", "VoiceTable2", nullptr, "StageCommentVoiceTable", "SeriesEndingVoiceTable"};
constexpr const char* kVoiceFolder = "data/sound/voice/EVT";

std::vector<Backlog::Entry>& HeldEntries() {
  static std::vector<Backlog::Entry> held;
  return held;
}

// The voice player's own functions unless the owner installs others.
int PlayOnVoicePlayer(const std::string& path) {
  return Sound::Specific::GetVoice().PlayFile(path.c_str());
}
void StopOnVoicePlayer(int channel) { Sound::Specific::GetVoice().Stop(channel); }

Backlog::VoicePlay& VoicePlayFunction() {
  static Backlog::VoicePlay play = PlayOnVoicePlayer;
  return play;
}

Backlog::VoiceStop& VoiceStopFunction() {
  static Backlog::VoiceStop stop = StopOnVoicePlayer;
  return stop;
}

// Lines a record takes in the view.
int LinesOf(const Backlog::Record& record) { return record.type == Backlog::kTextLine ? 1 : 2; }

int CountIconEscapes(const std::string& text) {
  int count = 0;
  for (size_t at = text.find("$i"); at != std::string::npos; at = text.find("$i", at + 2)) {
    // "$$i" is an escaped dollar followed by a plain "i".
    size_t dollars = 0;
    for (size_t i = at; i > 0 && text[i - 1] == '$'; --i) ++dollars;
    if (dollars % 2 == 0) ++count;
  }
  return count;
}

std::string RemoveEndMarks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size()) {
      if (text[i + 1] == 'e') {
        ++i;
        continue;
      }
      out += text[i];
      out += text[i + 1];
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string SpeakerName(const Database::SpecId& speaker) {
  if (speaker.series == 0 && speaker.second == 0) return {};
  const Database::CharacterSpec spec = Database::FindCharacterSpec(speaker);
  if (!spec) return {};
  const char* name = spec.GetName();
  return name != nullptr ? name : "";
}

// The voice name of a line (the first comma-separated field of its voice
// table text), empty when the line has none.
std::string VoiceName(int32_t table, int32_t messageId, bool report) {
  if (table < 0 || table >= Backlog::kTableCount) {
    if (report) native::Log("[Backlog] 音声用文字列テーブルが見つかりません。\n");
    return {};
  }
  if (kVoiceTables[table] == nullptr) return {};
  const Language::StringTable* voices = Language::FindTable(kVoiceTables[table]);
  if (voices == nullptr || !voices->HasData()) {
    if (report) native::Log("[Backlog] 音声用文字列テーブルが見つかりません。\n");
    return {};
  }
  const char* text = voices->Find(static_cast<uint32_t>(messageId));
  if (text == nullptr) return {};
  const std::string field(text);
  return field.substr(0, field.find(','));
}

}  // namespace

Backlog::Backlog(int32_t priority, bool stageTalk)
    : priority_(priority), stageTalk_(stageTalk ? 1 : 0) {}

Backlog::~Backlog() {
  StopVoice();
  messageScroller_.reset();
  scrollBar_.reset();
  LayoutAnime::GetGlobalManager().RemoveLayout(kLayout, false);
}

void Backlog::SetVoiceFunctions(VoicePlay play, VoiceStop stop) {
  VoicePlayFunction() = play ? std::move(play) : VoicePlay(PlayOnVoicePlayer);
  VoiceStopFunction() = stop ? std::move(stop) : VoiceStop(StopOnVoicePlayer);
}

std::string Backlog::VoicePath(int32_t table, int32_t messageId) {
  const std::string name = VoiceName(table, messageId, false);
  if (name.empty()) return {};
  return std::string(kVoiceFolder) + "/" + name + ".hqa";
}

void Backlog::SetStage(int32_t stageId, std::string title) {
  stageId_ = stageId;
  stageTitle_ = std::move(title);
}

void Backlog::NameColour(uint8_t colour, float rgba[4]) {
  if (colour > 5) {
    // 6 is white, as is anything the callers never pass.
    std::fill(rgba, rgba + 4, 1.0f);
    return;
  }
  // The map constants' army colours; the guest army (1) shows the
  // player's colour.
  const float* army = TMap::GetMapConstants().armyColor[colour == 1 ? 0 : colour];
  std::copy(army, army + 4, rgba);
}

// ---- Logging ---------------------------------------------------------------

void Backlog::AddEntry(uint8_t kind, const Line& line) {
  Entry entry;
  entry.kind = kind;
  entry.speakerIndex = 25;
  switch (kind) {
    case kTalk:
    case kTelop:
      if (line.speaker != nullptr)
        Database::parseSpecId(Database::formatSpecId(*line.speaker).c_str(), &entry.speaker);
      entry.colour = line.colour;
      entry.table = line.table;
      entry.messageId = line.messageId;
      entry.extra = kind == kTelop ? line.extra : -1;
      break;
    case kOwnCharacterTalk:
      entry.speakerIndex = line.speakerIndex;
      entry.colour = line.colour;
      entry.table = line.table;
      entry.messageId = line.messageId;
      break;
    case kMovie:
      entry.colour = 6;
      entry.table = line.movieFirst;
      entry.messageId = line.movieSecond;
      break;
    case kSceneMark:
      sceneMarks_.push_back(static_cast<int32_t>(records_.size()));
      return;
    default:
      return;
  }
  entries_.push_back(entry);
  BuildRecords(entries_.size() - 1, true);
  Refresh();
}

void Backlog::BuildRecords(size_t entryIndex, bool asNew) {
  const Entry& entry = entries_[entryIndex];
  Record head;
  head.entry = static_cast<uint16_t>(entryIndex & 0x3FF);
  head.colour = entry.colour;
  head.flags = kFlagHead;
  if (entry.kind == kMovie) {
    head.type = kMovieMarker;
    head.flags |= kFlagMovie;
    head.value = entry.table;
    records_.push_back(std::move(head));
    return;
  }
  if (entry.kind != kTalk && entry.kind != kTelop && entry.kind != kOwnCharacterTalk) return;
  if (entry.kind == kOwnCharacterTalk) {
    const Military::Buffers* pool = Military::Buffers::get(0);
    const Military::Character* character =
        pool != nullptr ? pool->getCharacter(entry.speakerIndex) : nullptr;
    const char* name = character != nullptr ? character->getName() : nullptr;
    head.text = name != nullptr ? name : "";
  } else if (entry.kind == kTelop && entry.speaker.series == 0 && entry.speaker.second == 0) {
    const char* name = entry.extra != -1 ? CommonDataManager::GetMessage(entry.extra) : nullptr;
    head.text = name != nullptr ? name : "";
  } else {
    head.text = SpeakerName(entry.speaker);
  }
  if (!VoiceName(entry.table, entry.messageId, true).empty()) head.flags |= kFlagVoice;
  head.value = entry.messageId;
  records_.push_back(std::move(head));
  AppendTextLines(entryIndex, asNew);
}

void Backlog::AppendTextLines(size_t entryIndex, bool asNew) {
  Entry& entry = entries_[entryIndex];
  const Language::StringTable* table = entry.table >= 0 && entry.table < kTableCount
                                           ? Language::FindTable(kTextTables[entry.table])
                                           : nullptr;
  if (table == nullptr || !table->HasData()) {
    native::Log("[Backlog] セリフ用文字列テーブルが見つかりません。\n");
    return;
  }
  const char* found = table->Find(static_cast<uint32_t>(entry.messageId));
  if (found == nullptr || *found == '\0') {
    native::Log("[Backlog] 不正なID (%d) が指定されました。\n", entry.messageId);
    return;
  }
  const std::string text(found);
  if (asNew) {
    // The formatter expands the icon escapes once; their values are kept
    // so that the line reads the same when it is rebuilt later.
    TMap::ScriptString formatted(text.c_str(), 1, 0, 0, 1920, 1080, 0, 0, true, false, false, {});
    // The saved entry holds each value in one byte.
    const std::vector<int32_t>& values = formatted.GetVariables();
    entry.iconCount = static_cast<uint8_t>(std::min<size_t>(values.size(), kMaxIcons));
    std::fill(std::begin(entry.icons), std::end(entry.icons), 0);
    for (size_t i = 0; i < entry.iconCount; ++i) entry.icons[i] = static_cast<uint8_t>(values[i]);
  }
  const std::string clean = RemoveEndMarks(text);
  size_t icon = 0;
  const size_t stored = std::min<size_t>(entry.iconCount, kMaxIcons);
  size_t start = 0;
  while (start <= clean.size()) {
    size_t end = clean.find('\n', start);
    if (end == std::string::npos) end = clean.size();
    std::string piece = clean.substr(start, end - start);
    if (!piece.empty()) {
      Record line;
      line.type = kTextLine;
      line.colour = entry.colour;
      line.entry = static_cast<uint16_t>(entryIndex & 0x3FF);
      line.value = entry.messageId;
      const int wanted = CountIconEscapes(piece);
      for (int i = 0; i < wanted && icon < stored; ++i) line.icons.push_back(entry.icons[icon++]);
      line.text = std::move(piece);
      records_.push_back(std::move(line));
    }
    start = end + 1;
  }
}

void Backlog::RebuildAll() {
  records_.clear();
  sceneMarks_.assign(1, 0);
  int32_t previousTable = kFirstSceneTable;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const size_t header = records_.size();
    BuildRecords(i, false);
    const Entry& entry = entries_[i];
    const bool spoken =
        entry.kind == kTalk || entry.kind == kTelop || entry.kind == kOwnCharacterTalk;
    if (spoken && entry.table != previousTable) {
      sceneMarks_.push_back(static_cast<int32_t>(header));
      previousTable = entry.table;
    }
  }
}

void Backlog::Refresh() {
  lastTop_ = 0;
  int lines = 0;
  for (size_t i = records_.size(); i-- > 0;) {
    lines += LinesOf(records_[i]);
    if (lines > kViewLines) {
      lastTop_ = static_cast<int32_t>(i + 1);
      break;
    }
  }
  visibleRecords_ = std::min<int32_t>(static_cast<int32_t>(records_.size()), kViewLines);
  if (built_ && scrollBar_ != nullptr)
    scrollBar_->SetRange(lastTop_ + 1, 1, kScrollBarLength, 12.0f, 1.0f);
  top_ = lastTop_;
  selected_ = LastHead();
  BuildRows();
}

int32_t Backlog::LastHead() const {
  for (size_t i = records_.size(); i-- > 0;)
    if (records_[i].Heads()) return static_cast<int32_t>(i);
  return -1;
}

void Backlog::BuildRows() {
  rows_.clear();
  int lines = 0;
  int32_t offset = 0;
  Row block;
  bool open = false;
  auto close = [&]() {
    if (!open) return;
    block.offset = offset;
    offset += block.height;
    rows_.push_back(std::move(block));
    block = Row{};
    open = false;
  };
  for (int32_t i = std::max(top_, 0); i < static_cast<int32_t>(records_.size()); ++i) {
    const Record& record = records_[static_cast<size_t>(i)];
    if (record.type == kTextLine) {
      if (lines >= kViewLines) break;
      if (!open) {
        block.first = i;
        block.type = kRowText;
        open = true;
      } else {
        block.text += "\n";
      }
      block.last = i;
      block.text += record.text;
      block.icons.insert(block.icons.end(), record.icons.begin(), record.icons.end());
      block.height += kLineHeight;
      ++lines;
      continue;
    }
    close();
    if (lines >= kViewLines) break;
    Row row;
    row.first = row.last = i;
    row.type = record.type == kMovieMarker ? kRowMovie : kRowHeader;
    row.voice = (record.flags & kFlagVoice) != 0;
    row.text = record.type == kHeader ? record.text : std::string();
    const int taken = record.type == kMovieMarker ? 2 : 1;
    row.height = kLineHeight * taken;
    row.offset = offset;
    offset += row.height;
    lines += taken;
    rows_.push_back(std::move(row));
  }
  close();
}

void Backlog::BuildView() {
  BuildRows();
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  if (package == nullptr || !built_) return;
  if (LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "LogListLoop"))
    loop->SetLoopCount(static_cast<int>(rows_.size()), true);
}

float Backlog::SceneMarkOffset(size_t i) const {
  if (i >= sceneMarks_.size() || lastTop_ <= 0) return 0.0f;
  const int32_t mark = std::min(sceneMarks_[i], lastTop_);
  return static_cast<float>(mark) * kSceneMarkRange / static_cast<float>(lastTop_);
}

// ---- Holding list and stored form -------------------------------------------

void Backlog::StashEntries() const { HeldEntries() = entries_; }

void Backlog::RestoreEntries() {
  entries_ = HeldEntries();
  HeldEntries().clear();
  RebuildAll();
  Refresh();
}

void Backlog::ClearHeldEntries() { HeldEntries().clear(); }

const std::vector<Backlog::Entry>& Backlog::GetHeldEntries() { return HeldEntries(); }

namespace {

void PutEntry(const Backlog::Entry& e, uint8_t out[Backlog::kEntrySize]) {
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  out[0] = e.kind;
  out[1] = e.colour;
  out[2] = static_cast<uint8_t>(e.speakerIndex);
  out[3] = static_cast<uint8_t>(e.speakerIndex >> 8);
  put32(4, e.speaker.series);
  put32(8, e.speaker.second);
  put32(12, static_cast<uint32_t>(e.extra));
  put32(16, static_cast<uint32_t>(e.table));
  put32(20, static_cast<uint32_t>(e.messageId));
  out[24] = e.iconCount;
  std::copy(std::begin(e.icons), std::end(e.icons), out + 25);
}

Backlog::Entry GetEntry(const uint8_t in[Backlog::kEntrySize]) {
  auto get32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[at + i]) << (8 * i);
    return v;
  };
  Backlog::Entry e;
  e.kind = in[0];
  e.colour = in[1];
  e.speakerIndex = static_cast<uint16_t>(in[2] | (in[3] << 8));
  e.speaker.series = get32(4);
  e.speaker.second = get32(8);
  e.extra = static_cast<int32_t>(get32(12));
  e.table = static_cast<int32_t>(get32(16));
  e.messageId = static_cast<int32_t>(get32(20));
  e.iconCount = in[24];
  std::copy(in + 25, in + 32, e.icons);
  return e;
}

}  // namespace

bool Backlog::Write(SaveLoad::SaveStream& stream) const {
  int32_t top = top_;
  int32_t selected = selected_;
  int32_t count = static_cast<int32_t>(entries_.size());
  if (!stream.WriteValue(top) || !stream.WriteValue(selected) || !stream.WriteValue(count))
    return false;
  uint8_t bytes[kEntrySize];
  for (const Entry& e : entries_) {
    PutEntry(e, bytes);
    if (!stream.WriteBytes(bytes, kEntrySize)) return false;
  }
  return true;
}

bool Backlog::Load(SaveLoad::SaveStream& stream) {
  int32_t top = 0, selected = 0, count = 0;
  if (!stream.SerializeValue(&top) || !stream.SerializeValue(&selected) ||
      !stream.SerializeValue(&count)) {
    native::Log("[Backlog] 保存データが途中で終わっています。\n");
    return false;
  }
  // The count comes from the image; it may claim no more entries than the
  // image still holds.
  const size_t room = stream.GetRemaining() / kEntrySize;
  if (count < 0 || static_cast<size_t>(count) > room) {
    native::Log("[Backlog] 保存データの件数が不正です。(%d)\n", count);
    return false;
  }
  std::vector<Entry> loaded;
  loaded.reserve(static_cast<size_t>(count));
  uint8_t bytes[kEntrySize];
  for (int32_t i = 0; i < count; ++i) {
    if (!stream.ReadBytes(bytes, kEntrySize)) return false;
    loaded.push_back(GetEntry(bytes));
  }
  entries_ = std::move(loaded);
  RebuildAll();
  Refresh();
  return true;
}

// ---- Moving the selection ----------------------------------------------------

int32_t Backlog::HeadRowFirstAtOrAfter(int32_t target, bool strictly) const {
  for (const Row& row : rows_) {
    if (!records_[static_cast<size_t>(row.first)].Heads()) continue;
    if (strictly ? row.first > target : row.first >= target) return row.first;
  }
  return -1;
}

int32_t Backlog::HeadRowLastAtOrBefore(int32_t target, bool strictly) const {
  int32_t found = -1;
  for (const Row& row : rows_) {
    if (!records_[static_cast<size_t>(row.first)].Heads()) continue;
    if (strictly ? row.first < target : row.first <= target) found = row.first;
  }
  return found;
}

void Backlog::MoveDown(int step, bool pad, bool fresh) {
  if (records_.empty()) return;
  const int32_t topBefore = top_;
  const int32_t target = selected_ + step;
  if (pad) {
    if (target > static_cast<int32_t>(records_.size()) - 1) {
      const int32_t before = selected_;
      top_ = lastTop_;
      selected_ = LastHead();
      if (selected_ != before) {
        BuildView();
        PlaySound("sa00140.hqa");
        return;
      }
    } else {
      BuildRows();
      const int32_t row = HeadRowFirstAtOrAfter(target, false);
      if (row >= 0) {
        selected_ = row;
        BuildView();
        PlaySound("sa00140.hqa");
        return;
      }
    }
  }
  if (top_ < lastTop_) {
    top_ = std::min(top_ + step, lastTop_);
    BuildView();
    const int32_t row = HeadRowFirstAtOrAfter(target, true);
    if (row >= 0) selected_ = row;
  } else if (fresh) {
    top_ = 0;
    selected_ = 0;
  }
  if (top_ != topBefore) {
    BuildView();
    PlaySound("sa00140.hqa");
  }
}

void Backlog::MoveUp(int step, bool pad, bool fresh) {
  if (records_.empty()) return;
  const int32_t topBefore = top_;
  const int32_t target = selected_ - step;
  if (pad) {
    BuildRows();
    if (target > 0) {
      const int32_t row = HeadRowLastAtOrBefore(target, false);
      if (row >= 0) {
        selected_ = row;
        BuildView();
        PlaySound("sa00140.hqa");
        return;
      }
    } else {
      const int32_t row = HeadRowFirstAtOrAfter(-1, false);
      if (row >= 0 && row != selected_) {
        selected_ = row;
        BuildView();
        PlaySound("sa00140.hqa");
        return;
      }
    }
  }
  if (top_ > 0) {
    top_ = std::max(top_ - step, 0);
    BuildView();
    const int32_t row = HeadRowLastAtOrBefore(target, true);
    if (row >= 0) selected_ = row;
  } else if (fresh) {
    top_ = lastTop_;
    selected_ = LastHead();
  }
  if (top_ != topBefore) {
    BuildView();
    PlaySound("sa00140.hqa");
  }
}

void Backlog::PreviousScene() {
  if (records_.empty()) return;
  int32_t next = 0;
  if (sceneMarks_.size() >= 2) {
    int32_t found = -1;
    for (int32_t mark : sceneMarks_) {
      const int32_t at = std::min(mark, lastTop_);
      if (at < top_) found = at;
    }
    next = found >= 0 ? found : std::min(sceneMarks_.back(), lastTop_);
  } else {
    next = top_ == 0 && selected_ == 0 ? lastTop_ : 0;
  }
  top_ = next;
  Select(top_);
}

void Backlog::NextScene() {
  if (records_.empty()) return;
  int32_t next = 0;
  if (sceneMarks_.size() >= 2) {
    int32_t found = -1;
    for (int32_t mark : sceneMarks_) {
      const int32_t at = std::min(mark, lastTop_);
      if (at > top_) {
        found = at;
        break;
      }
    }
    next = found >= 0 ? found : std::min(sceneMarks_.front(), lastTop_);
  } else if (top_ != lastTop_) {
    next = lastTop_;
  } else {
    next = selected_ != LastHead() ? lastTop_ : 0;
  }
  top_ = next;
  Select(top_);
}

void Backlog::Select(int32_t record) {
  if (record == lastTop_) {
    selected_ = LastHead();
  } else if (record >= 0 && record < static_cast<int32_t>(records_.size())) {
    selected_ = record;
  }
  BuildView();
  PlaySound("sa00140.hqa");
}

void Backlog::Activate() {
  if (selected_ < 0 || selected_ >= static_cast<int32_t>(records_.size())) return;
  const Record& record = records_[static_cast<size_t>(selected_)];
  if (!record.Heads() || record.entry >= entries_.size()) return;
  const Entry& entry = entries_[record.entry];
  if (record.type == kMovieMarker) {
    PlaySound("sa00010.hqa");
    StopVoice();
    if (movieCallback_) movieCallback_(entry.table, entry.messageId);
    return;
  }
  if ((record.flags & kFlagVoice) == 0) return;
  const std::string path = VoicePath(entry.table, entry.messageId);
  if (path.empty()) return;
  PlaySound("sa00010.hqa");
  StopVoice();
  if (VoicePlayFunction()) voiceChannel_ = VoicePlayFunction()(path);
}

void Backlog::StopVoice() {
  if (voiceChannel_ < 0) return;
  if (VoiceStopFunction()) VoiceStopFunction()(voiceChannel_);
  voiceChannel_ = -1;
}

void Backlog::PlaySound(const char* name) const { Sound::Specific::GetSe().Play(name, nullptr); }

// ---- View and state machine --------------------------------------------------

void Backlog::LoadLayout(MovieCallback movie, SecondCallback second) {
  movieCallback_ = std::move(movie);
  secondCallback_ = std::move(second);
  LayoutAnime::LayAniManager& manager = LayoutAnime::GetGlobalManager();
  if (manager.FindPackage(kLayout) != nullptr) return;
  const CommonDataManager::DataEntry* data = CommonDataManager::FindCommonZipData(kArchiveEntry);
  if (data == nullptr) {
    native::Log("[Backlog] %s が見つかりません。\n", kArchiveEntry);
    return;
  }
  manager.AddLayout(data->data.data(), data->data.size(), kLayout);
}

void Backlog::AddTalk(const Database::SpecId* speaker, uint8_t colour, int32_t table,
                      int32_t messageId) {
  AddEntry(kTalk,
           Line{.speaker = speaker, .colour = colour, .table = table, .messageId = messageId});
}

void Backlog::AddMovie(int32_t first, int32_t second) {
  AddEntry(kMovie, Line{.movieFirst = first, .movieSecond = second});
}

void Backlog::AddTelop(int32_t nameId, const Database::SpecId* speaker, int32_t table,
                       int32_t messageId, uint8_t colour) {
  AddEntry(kTelop, Line{.speaker = speaker,
                        .colour = colour,
                        .table = table,
                        .messageId = messageId,
                        .extra = nameId});
}

void Backlog::AddOwnCharacterTalk(uint16_t poolIndex, uint8_t colour, int32_t table,
                                  int32_t messageId) {
  AddEntry(
      kOwnCharacterTalk,
      Line{.colour = colour, .table = table, .messageId = messageId, .speakerIndex = poolIndex});
}

void Backlog::Show() {
  if (!built_ || state_ != kClosed) return;
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  if (package != nullptr) {
    if (LayoutAnime::LayoutNodeLoop* marks = package->GetNodeLoop(kLayout, "SceneSkipMarkLoop"))
      marks->SetLoopCount(sceneMarks_.size() >= 2 ? static_cast<int>(sceneMarks_.size()) : 0, true);
  }
  state_ = kOpening;
}

void Backlog::SetupLayout(LayoutAnime::LayAniPackage* package) {
  using namespace LayoutAnime;
  if (LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root")) {
    root->SetPriority(priority_, true);
    root->SetAlpha(0.0f, true);
  }
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "LogListLoop"))
    loop->SetItemCallback([this](LayoutNodeFolder* l) { FillRow(l); });
  if (LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "SceneSkipMarkLoop")) {
    loop->SetItemCallback([this](LayoutNodeFolder* l) { FillSceneMark(l); });
    loop->SetLoopCount(0, true);
  }
  for (const char* name : {"NameButton", "MovieButton"}) {
    LayoutNodeButton* button = package->GetNodeButton(kLayout, name);
    if (button == nullptr) continue;
    button->SetAutoState(false);
    button->SetCursorEnterCallback([this, package](LayoutNodeButton*) {
      if (LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "LogListLoop"))
        hovered_ = loop->GetCurrentIndex();
    });
    button->SetReleaseCallback([this, package](LayoutNodeButton*, unsigned int mask) {
      if (mask != 1) return;
      LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "LogListLoop");
      const int index = loop != nullptr ? loop->GetCurrentIndex() : -1;
      if (index < 0 || index >= static_cast<int>(rows_.size())) return;
      const int32_t record = rows_[static_cast<size_t>(index)].first;
      if (record == selected_) {
        activateRequest_ = true;
      } else {
        selected_ = record;
        BuildView();
        PlaySound("sa00140.hqa");
      }
    });
  }
  if (LayoutNodeText* text = package->GetNodeText(kLayout, "MessageText"))
    messageScroller_ = std::make_unique<ScrollText>(text, 100.0f, false);
  if (LayoutNodeText* number = package->GetNodeText(kLayout, "StageNumber"))
    number->SetTextString(Language::ToFullWidthNumber(stageId_ % 1000 / 10, 2, true, false), true);
  if (LayoutNodeText* name = package->GetNodeText(kLayout, "StageName"))
    name->SetTextString(stageTitle_, true);
  if (LayoutNodeSwitch* isMap = package->GetNodeSwitch(kLayout, "IsMap"))
    isMap->SetSwitchIndex(stageTalk_ != 0 ? 1 : 0, true);
  struct Request {
    const char* package;
    bool Backlog::*flag;
  };
  for (const Request& r : {Request{"list_cursor_L", &Backlog::previousRequest_},
                           Request{"list_cursor_R", &Backlog::nextRequest_},
                           Request{"return_button", &Backlog::closeRequest_}}) {
    LayAniPackage* sub = package->FindSubPackage(r.package);
    LayoutNodeButton* button = sub != nullptr ? sub->GetNodeButton(r.package, "Button") : nullptr;
    if (button == nullptr) continue;
    button->SetAutoState(true);
    bool Backlog::*flag = r.flag;
    button->SetReleaseCallback([this, flag](LayoutNodeButton*, unsigned int mask) {
      if (mask == 1) this->*flag = true;
    });
  }
  package->SetLoop(true, kLayout);
  LayAniPackage* barPackage = package->FindSubPackage("scrollBar");
  scrollBar_ = std::make_unique<CommonScrollBar>(barPackage);
  scrollBar_->SetRange(lastTop_ + 1, 1, kScrollBarLength, 12.0f, 1.0f);
  if (selected_ < 0) selected_ = LastHead();
}

void Backlog::FillRow(LayoutAnime::LayoutNodeFolder* folder) {
  using namespace LayoutAnime;
  auto* loop = static_cast<LayoutNodeLoop*>(folder);
  const int index = loop->GetCurrentIndex();
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const Row& row = rows_[static_cast<size_t>(index)];
  LayAniPackage* package = GetGlobalManager().FindPackage(kLayout);
  if (package == nullptr) return;
  if (LayoutNodeSwitch* type = package->GetNodeSwitch(kLayout, "LogTypeSwitch"))
    type->SetSwitchIndex(row.type == kRowHeader ? 0 : row.type == kRowText ? 1 : 3, true);
  if (LayoutNodeBase* offset = package->GetNodeBase(kLayout, "LoopOffset"))
    offset->SetPositionY(static_cast<float>(row.offset), true);
  const Record& first = records_[static_cast<size_t>(row.first)];
  if (row.type == kRowHeader) {
    if (LayoutNodeText* name = package->GetNodeText(kLayout, "CharacterName")) {
      name->SetTextString(row.text, true);
      float rgba[4];
      NameColour(first.colour, rgba);
      name->SetColor({rgba[0], rgba[1], rgba[2], rgba[3]}, true);
    }
    if (LayoutNodeBase* icon = package->GetNodeBase(kLayout, "VoiceIcon"))
      icon->SetVisible(row.voice, true);
  } else if (row.type == kRowText) {
    // The lines keep the message's escapes (colours, styles, glyphs and
    // icons): a script-text node shows them formatted, with the icon
    // values the first logging kept; a plain text node shows the words.
    if (auto* script = package->FindNodeOfClass<LayoutNodeScript>(kLayout, "TalkMessage")) {
      script->variables.assign(row.icons.begin(), row.icons.end());
      script->ApplyText(row.text.c_str());
    } else if (LayoutNodeText* talk = package->GetNodeText(kLayout, "TalkMessage")) {
      talk->SetTextString(row.text, true);
    }
  }
  if (LayoutNodeBase* selectedName = package->GetNodeBase(kLayout, "IsSelectedName"))
    selectedName->SetVisible(row.type != kRowText && row.first == selected_, true);
  if (LayoutNodeButton* button = package->GetNodeButton(kLayout, "NameButton"))
    button->SetButtonState(index == hovered_ ? 2 : 0);
}

void Backlog::FillSceneMark(LayoutAnime::LayoutNodeFolder* folder) {
  auto* loop = static_cast<LayoutAnime::LayoutNodeLoop*>(folder);
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* offset = package->GetNodeBase(kLayout, "SceneSkipOffset"))
    offset->SetPositionY(SceneMarkOffset(static_cast<size_t>(loop->GetCurrentIndex())), true);
}

void Backlog::ApplyFade(LayoutAnime::LayAniPackage* package) {
  if (package == nullptr) return;
  if (LayoutAnime::LayoutNodeBase* root = package->GetNodeBase(kLayout, "Root"))
    root->SetAlpha(fade_, true);
}

void Backlog::HandleInput(const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  int32_t barTop = top_;
  if (scrollBar_ != nullptr) barTop = scrollBar_->CheckInput().resultTop;
  if ((buttons.triggered & Input::kCancel) != 0 || (mouse.released & 0x2) != 0 || closeRequest_) {
    closeRequest_ = false;
    PlaySound("sa00040.hqa");
    state_ = kFadingOut;
    return;
  }
  if ((buttons.triggered & Input::kConfirm) != 0 || activateRequest_) {
    activateRequest_ = false;
    Activate();
    return;
  }
  const bool fast = (buttons.held & Input::kAccelerate) != 0;
  const int padStep = fast ? 5 : 1;
  auto barStep = [&]() {
    const int32_t difference = std::abs(barTop - top_);
    if (difference == kViewLines && !rows_.empty()) return rows_.back().first - rows_.front().first;
    return difference;
  };
  if ((buttons.repeat & Input::kUp) != 0) {
    MoveUp(padStep, true, (buttons.triggered & Input::kUp) != 0);
    return;
  }
  if (barTop < top_) {
    MoveUp(barStep(), false, false);
    return;
  }
  if ((buttons.repeat & Input::kDown) != 0) {
    MoveDown(padStep, true, (buttons.triggered & Input::kDown) != 0);
    return;
  }
  if (barTop > top_) {
    MoveDown(barStep(), false, false);
    return;
  }
  if ((buttons.triggered & Input::kLeft1) != 0 || previousRequest_) {
    previousRequest_ = false;
    PreviousScene();
    return;
  }
  if ((buttons.triggered & Input::kRight1) != 0 || nextRequest_) {
    nextRequest_ = false;
    NextScene();
  }
}

bool Backlog::Update(float dt, const Input::ButtonState& buttons, const Input::MouseState& mouse) {
  LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout);
  switch (state_) {
    case kLoading:
      if (package != nullptr && package->IsReady()) {
        SetupLayout(package);
        built_ = true;
        BuildView();
        state_ = kClosed;
      }
      return false;
    case kClosed:
      return false;
    case kOpening:
      fade_ = 0.0f;
      BuildView();
      ApplyFade(package);
      state_ = kFadingIn;
      break;
    case kFadingIn:
      fade_ += dt / kFadeSeconds;
      if (fade_ >= 1.0f) {
        fade_ = 1.0f;
        state_ = kOpen;
      }
      ApplyFade(package);
      break;
    case kOpen:
      HandleInput(buttons, mouse);
      break;
    case kFadingOut:
      fade_ -= dt / kFadeSeconds;
      if (fade_ < 0.0f) {
        fade_ = 0.0f;
        StopVoice();
        state_ = kClosed;
      }
      ApplyFade(package);
      break;
    default:
      break;
  }
  if (built_ && state_ != kClosed) {
    if (scrollBar_ != nullptr) scrollBar_->Update(top_, dt);
    if (messageScroller_ != nullptr) messageScroller_->Update(dt);
    visibleRecords_ = std::min<int32_t>(static_cast<int32_t>(records_.size()), kViewLines);
    if (package != nullptr)
      if (LayoutAnime::LayoutNodeLoop* loop = package->GetNodeLoop(kLayout, "LogListLoop"))
        loop->SetLoopCount(static_cast<int>(rows_.size()), true);
  }
  return state_ != kClosed;
}

void Backlog::Draw() {
  if (!built_ || state_ == kClosed) return;
  if (LayoutAnime::LayAniPackage* package = LayoutAnime::GetGlobalManager().FindPackage(kLayout))
    package->Draw();
  if (state_ == kFadingIn || state_ == kFadingOut) {
    if (cover_ == nullptr) cover_ = std::make_unique<ScreenCover>();
    cover_->Draw(kCoverPriority, 1.0f - fade_);
  }
}

}  // namespace CommonLayout
