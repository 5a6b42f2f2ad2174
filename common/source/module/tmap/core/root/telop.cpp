#include "common/source/module/tmap/core/root/telop.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "common/source/module/stagecomment/stagecommenttask.h"
#include "common/source/module/tmap/core/data/datareader.h"
#include "common/source/module/tmap/core/data/mapglobals.h"
#include "common/source/module/tmap/core/root/roottask.h"
#include "common/source/module/tmap/core/root/talkwindow.h"
#include "common/source/module/tmap/event/scriptsoundlist.h"
#include "common/source/system/input/inputstate.h"
#include "common/source/system/input/pointerbuttons.h"
#include "common/source/system/language/language.h"
#include "common/source/utility/drawing/layoutanime/scriptstring.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint32_t kPadFast = Input::kAccelerate | Input::kLeft1 | Input::kRight1;
constexpr float kOutline[4] = {0.0f, 0.0f, 0.0f, 0.6f};
constexpr float kShadow[4] = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr float kShadowX = 1.5f;
constexpr float kShadowY = 2.0f;

bool IsEventBattle() { return GetCurrentStageRecord().stageNumber % 10 == 1; }

const char* Find(const Language::StringTable* table, int32_t id) {
  return table != nullptr && id >= 0 ? table->Find(id) : nullptr;
}

// A caption's voice entry "voice,-,blank line,chain" split at ",".
std::vector<std::string_view> SplitFields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    fields.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

bool ParseInt(std::string_view text, int32_t* value) {
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, *value);
  return !text.empty() && error == std::errc() && at == end;
}

// A field that is empty or reads as the number; false for a field that is
// neither (malformed).
bool FieldReads(std::string_view field, int32_t* value, bool* empty) {
  *empty = field.empty();
  *value = 0;
  return *empty || ParseInt(field, value);
}

// The caption's reading of its entry: whether a blank line follows it and
// whether the next message joins the block; false for a malformed number.
struct CaptionEntry {
  std::string voice;
  bool blankAfter = false;
  bool chained = false;
  bool hasFlags = false;  // four or more fields
};
bool ReadEntry(const char* text, CaptionEntry* entry) {
  const std::vector<std::string_view> fields = SplitFields(text);
  entry->voice = std::string(fields[0]);
  if (fields.size() < 4) return true;
  int32_t blank = 0, chain = 0;
  bool blankEmpty = true, chainEmpty = true;
  if (!FieldReads(fields[2], &blank, &blankEmpty) || !FieldReads(fields[3], &chain, &chainEmpty))
    return false;
  entry->hasFlags = true;
  entry->blankAfter = blankEmpty || blank != 1;
  entry->chained = !chainEmpty && chain != 0;
  return true;
}

// The height a caption takes on the screen: the formatter's text height
// counts the lines that end in a line feed; a last line without one counts
// too, so that the next caption never covers it.
float PrintedHeight(const ScriptString& string) {
  float height = string.GetTextHeight();
  const std::vector<ScriptString::TextRun>& runs = string.GetRuns();
  if (!runs.empty() && runs.back().lineEnd == 0 &&
      (runs.back().byteCount > 0 || runs.back().icon != 0))
    height += runs.back().rect[3] - runs.back().rect[1] + Telop::kLineSpacing;
  return height;
}

int CountLines(const char* text) {
  return 1 + static_cast<int>(std::count(text, text + std::char_traits<char>::length(text), '\n'));
}

}  // namespace

struct Telop::Line {
  std::string text;  // the formatter reads it in place
  std::unique_ptr<ScriptString> string;
  float frame[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool centred = false;
};

Telop::Telop(bool stageTalk)
    : Task(kTypeId, true),
      stageTalk_(stageTalk),
      scene_(stageTalk ? StageComment::StageCommentTask::GetCurrent() : nullptr) {}

bool Telop::SeriesEnding() const { return scene_ != nullptr && scene_->IsSeriesEnding(); }

const Language::StringTable* Telop::MessageTable() const {
  if (scene_ != nullptr) return Language::FindTable(scene_->GetStringTableName());
  if (stageTalk_) return Language::FindTable("StageCommentStringTable");
  return Language::FindTable(IsEventBattle() ? "TMapStringTable" : "TMapStringTable2");
}

const Language::StringTable* Telop::VoiceTable() const {
  if (scene_ != nullptr) return Language::FindTable(scene_->GetVoiceTableName());
  if (stageTalk_) return Language::FindTable("StageCommentVoiceTable");
  return Language::FindTable(IsEventBattle() ? "VoiceTable" : "VoiceTable2");
}

// The map's script sounds, or the stage talk's when there is no map.
ScriptSoundList* Telop::Sounds() const {
  if (auto* root = dynamic_cast<RootTask*>(GetRoot())) return root->GetScriptSoundList();
  return scene_ != nullptr ? scene_->GetSoundList() : nullptr;
}

Telop::~Telop() {
  lines_.clear();
  StopVoice();
}

const ScriptString* Telop::GetLine(size_t index) const {
  return index < lines_.size() ? lines_[index]->string.get() : nullptr;
}

bool Telop::GetLineFrame(size_t index, float frame[4], bool* centred) const {
  if (index >= lines_.size()) return false;
  for (int i = 0; i < 4; ++i) frame[i] = lines_[index]->frame[i];
  *centred = lines_[index]->centred;
  return true;
}

void Telop::FitBlock(int32_t messageId) {
  const int budget =
      Language::GetLanguage() == Language::kJapanese ? kJapaneseLineBudget : kLineBudget;
  if (leadingBlankLines_ != 0) {
    leadingBlankLines_ = 1;
    return;
  }
  const Language::StringTable* messages = MessageTable();
  const Language::StringTable* voices = VoiceTable();
  int total = 0;
  int32_t lastFit = -1;
  bool overflow = false;
  // Every message adds a line at least, so the walk ends within the budget.
  for (int32_t id = messageId; id >= 0;) {
    const char* text = Find(messages, id);
    if (text == nullptr) break;
    const char* voice = Find(voices, id);
    const std::vector<std::string_view> fields =
        voice != nullptr ? SplitFields(voice) : std::vector<std::string_view>{};
    int32_t value = 0;
    const bool noBlank =
        fields.size() >= 3 && !fields[2].empty() && ParseInt(fields[2], &value) && value == 1;
    const int lines = CountLines(text) + (noBlank ? 0 : 1);
    if (total + lines > budget) {
      overflow = true;
      break;
    }
    total += lines;
    lastFit = id;
    const bool chained =
        fields.size() >= 4 && !fields[3].empty() && !(ParseInt(fields[3], &value) && value == 0);
    if (!chained || id == INT32_MAX) break;
    ++id;
  }
  leadingBlankLines_ = static_cast<uint8_t>((budget - total) / 2);
  if (overflow) blockEndId_ = lastFit;
}

void Telop::Show(int32_t messageId, bool centred) {
  if (state_ == kFading) {
    // A caption shown while the block fades out starts a new block rather
    // than joining a half-faded one.
    lines_.clear();
    blockOffset_ = 0.0f;
    alpha_ = 1.0f;
    fadeClock_ = 0.0f;
    leadingBlankLines_ = 0;
    blockEndId_ = -1;
  }
  if (stageTalk_) FitBlock(messageId);
  captionFinished_ = false;
  blankAfter_ = false;
  const char* message = Find(MessageTable(), messageId);
  if (message == nullptr)
    native::Log("[Telop] テーブルに存在しないメッセージID(%d)が指定されました。\n", messageId);
  auto line = std::make_unique<Line>();
  line->text.assign(leadingBlankLines_, '\n');
  line->text += message != nullptr ? message : "Error.";
  std::string voiceName;
  if (const char* voice = Find(VoiceTable(), messageId)) {
    CaptionEntry entry;
    if (!ReadEntry(voice, &entry))
      native::Log("[Telop] voiceTable(ID: %d) の形式が正しくありません。\n", messageId);
    voiceName = entry.voice;
    if (entry.hasFlags) {
      blankAfter_ = entry.blankAfter;
      if (blankAfter_) line->text += '\n';
      if (entry.chained && messageId != blockEndId_) line->text += "$e";
    }
  }

  // The frame: the whole screen, or the language's caption frame; a
  // caption of a running block goes below the block's last one.
  float left = 0.0f, top = 0.0f, width = kScreenWidth, height = kScreenHeight;
  if (!centred) {
    if (Language::GetLanguage() == Language::kJapanese) {
      left = 319.0f, top = 224.0f, width = 1280.0f, height = 579.0f;
    } else {
      left = 160.0f, top = 196.0f, width = 1600.0f, height = 687.0f;
    }
    if (SeriesEnding()) top -= kSeriesEndingRaise;
  }
  if (!lines_.empty()) {
    const float next = blockOffset_ + PrintedHeight(*lines_.back()->string) + kLineGap;
    if (top + next < kScreenHeight) {
      blockOffset_ = next;
    } else {
      // The block would leave the screen: it starts again at the top.
      lines_.clear();
      blockOffset_ = 0.0f;
    }
  }
  top += blockOffset_;

  PlayVoice(voiceName);
  line->frame[0] = left;
  line->frame[1] = top;
  line->frame[2] = left + width;
  line->frame[3] = top + height;
  line->centred = centred;
  line->string = std::make_unique<ScriptString>(line->text.c_str(), kFont, left, top, left + width,
                                                top + height, kLineSpacing, kLetterSpacing, false,
                                                centred, true, std::vector<int32_t>{});
  ScriptString& string = *line->string;
  string.priority = kPriority;
  string.SetOutlineColor(kOutline);
  string.SetShadowColor(kShadow);
  string.SetShadowOffset(kShadowX, kShadowY);
  string.SetWrapColumns(stageTalk_ ? kStageTalkWrapColumns : kMapWrapColumns);
  lines_.push_back(std::move(line));
  autoWait_ = TalkWindow::AutoWaitOf(TalkWindow::GetAutoSpeed());
  autoClock_ = 0.0f;
  shownClock_ = 0.0f;
  state_ = kShowing;
}

void Telop::FadeOut() {
  if (state_ != kFading) fadeClock_ = 0.0f;
  state_ = kFading;
}

bool Telop::LastLineShown() const {
  if (lines_.empty()) return false;
  const ScriptString& last = *lines_.back()->string;
  return last.visibleCount >= static_cast<int32_t>(last.GetRevealTimes().size());
}

void Telop::Update(const TaskParam& param) {
  const float dt = param.deltaTime;
  if (state_ == kFading) {
    fadeClock_ += dt;
    alpha_ = std::max(0.0f, 1.0f - 2.0f * fadeClock_);
    if (fadeClock_ > kFadeSeconds) {
      End();
      return;
    }
  }
  for (auto& line : lines_) {
    line->string->SetFadeAlpha(alpha_);
    line->string->UpdateReveal(dt, false);
  }
  if (state_ != kShowing || lines_.empty()) return;
  ScriptString& last = *lines_.back()->string;
  const bool shown = LastLineShown();
  const Input::ButtonState& pad = *param.buttons;
  if (scene_ != nullptr) {
    if (shown) ShowTalkCursor();
    if ((pad.triggered & Input::kShowDetail) != 0) autoClock_ = 0.0f;
  }
  if (shown) shownClock_ += dt;
  if (TalkWindow::IsAutoMode() && shown) {
    ScriptSoundList* sounds = Sounds();
    const ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr;
    if (voice != nullptr && voice->IsPlaying()) return;
    autoClock_ += dt;
    if (autoClock_ >= autoWait_) {
      autoClock_ = 0.0f;
      Finish();
    }
    return;
  }
  const bool click = (param.mouse->triggered & Input::kFirstPointer) != 0;
  if (shownClock_ >= timeOut_) {
    Finish();
  } else if ((pad.held & kPadFast) != 0 || (pad.triggered & Input::kConfirm) != 0 || click) {
    if (last.RevealAll()) Finish();
  } else if ((pad.triggered & Input::kCancel) != 0) {
    last.RevealAll();
  }
}

// The talk's caption cursor under the fully shown caption: below its
// last line, one line lower when no blank line follows it.
void Telop::ShowTalkCursor() {
  float y = Language::GetLanguage() == Language::kJapanese ? 196.0f + 8.0f + 28.0f : 196.0f + 8.0f;
  if (SeriesEnding()) y -= kSeriesEndingRaise;
  y += lines_.back()->string->GetTextHeight() + blockOffset_ + kLineGap;
  if (!blankAfter_) y += 48.0f;
  scene_->ShowCaptionCursor(true, y);
}

void Telop::Finish() {
  if (lines_.back()->string->HasEndMark()) {
    FadeOut();
  } else {
    captionFinished_ = true;
    state_ = kIdle;
  }
  if (scene_ != nullptr) scene_->ShowCaptionCursor(false);
  autoClock_ = 0.0f;
  shownClock_ = 0.0f;
}

void Telop::Draw(const TaskParam& param) {
  (void)param;
  for (auto& line : lines_) line->string->Draw(nullptr);
}

void Telop::StopVoice() {
  ScriptSoundList* sounds = Sounds();
  if (ScriptSound::Voice* voice = sounds != nullptr ? sounds->FindVoice(voice_) : nullptr)
    voice->Stop(0.0f);
  voice_ = 0;
}

void Telop::PlayVoice(const std::string& name) {
  StopVoice();
  voiceName_ = name;
  if (name.empty()) return;
  // The name becomes part of a path: a name from a damaged table that is
  // not a plain name plays nothing.
  if (!IsSafeDataName(name)) {
    native::Log("[Telop] ボイス名(%s)が不正です。\n", name.c_str());
    return;
  }
  ScriptSoundList* sounds = Sounds();
  if (const ScriptSound::Voice* voice =
          sounds != nullptr ? sounds->PlayTalkVoice(name.c_str(), 0, false) : nullptr)
    voice_ = voice->GetSerial();
}

}  // namespace TMap
