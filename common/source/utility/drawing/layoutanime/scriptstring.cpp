#include "common/source/utility/drawing/layoutanime/scriptstring.h"

#include <algorithm>
#include <cstring>

#include "common/source/system/language/language.h"
#include "common/source/system/language/languagefonts.h"
#include "common/source/utility/drawing/layoutanime/commondatamanager.h"
#include "engine/drawer/sprite.h"
#include "engine/drawer/textdrawer.h"
#include "engine/font/fontdescription.h"
#include "engine/layer/layer.h"
#include "engine/renderer/drawmanager.h"
#include "native/log.h"

namespace TMap {

namespace {

constexpr uint8_t kEnglish = 5;
// Texts and icons blend over what lies beneath (the drawers' alpha mode).
constexpr int kBlendAlpha = 1;
constexpr int32_t kOutlineWidth = 2;
// The glyph strings the key-option icons 90..94 expand to.
constexpr const char* kGlyphStrings[8] = {
    "$b13",       "$b14",       "$b07＆$b10", "$b04＋$b07＆$b10",
    "$b03＋$b07", "$b03＋$b10", "$b07＆$b10", "$b08＆$b11",
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The key glyph of an icon id 1..29.
int GlyphOfIcon(int id) {
  switch (id) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 3;
    case 4:
      return 2;
    case 10:
      return 10;
    case 11:
      return 11;
    case 12:
      return 12;
    case 13:
      return 9;
    default:
      return id - 1;
  }
}

float IconFactor(int fontId) {
  switch (fontId % 3) {
    case 0:
      return 0.8f;
    case 2:
      return 1.2f;
    default:
      return 1.0f;
  }
}

void Layer2dDraw(dav::DrawerBase* drawer, dav::RenderNode* parent) {
  dav::Layer* layer = dav::DrawManager::Get2dLayer().layer;
  if (layer == nullptr || layer->scene == nullptr) return;
  if (parent != nullptr) {
    layer->Draw(drawer, parent);
  } else {
    layer->Draw(drawer);
  }
}

}  // namespace

ScriptStringHooks& GetScriptStringHooks() {
  static ScriptStringHooks hooks;
  return hooks;
}

int Utf8Length(uint8_t lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

std::vector<int32_t> CollectScriptVariables(const char* text) {
  std::vector<int32_t> values;
  if (text == nullptr) return values;
  const ScriptStringHooks& hooks = GetScriptStringHooks();
  for (const char* p = text; p[0] != '\0' && p[1] != '\0'; ++p) {
    if (p[0] != '$') continue;
    if (p[1] == '$') {  // a literal "$" starts nothing
      ++p;
      continue;
    }
    if (p[1] != 'i' || !IsDigit(p[2])) continue;
    const int value = hooks.scriptVariable != nullptr ? hooks.scriptVariable(p[2] - '0')
                                                      : ScriptStringHooks::kNoScriptRunning;
    values.push_back(value == ScriptStringHooks::kNoScriptRunning ? -1 : value);
    p += 2;
  }
  return values;
}

ScriptString::ScriptString(const char* text, int fontId, float left, float top, float right,
                           float bottom, float lineSpacing, float letterSpacing, bool showAtOnce,
                           bool centreVertically, bool centreHorizontally,
                           const std::vector<int32_t>& variables)
    : source_(text != nullptr ? text : ""),
      fontId_(fontId),
      lineSpacing_(lineSpacing),
      letterSpacing_(letterSpacing),
      centreVertically_(centreVertically ? 1 : 0),
      centreHorizontally_(centreHorizontally ? 1 : 0),
      showAtOnce_(showAtOnce ? 1 : 0),
      variables_(variables) {
  frame_[0] = left;
  frame_[1] = top;
  frame_[2] = right;
  frame_[3] = bottom;
  if (fontId < 0 || fontId >= kFontCount) {
    native::Log("[ScriptString] 指定したfontID %dは存在しません。\n", fontId);
    fontId_ = 1;
  }
  const size_t length = std::strlen(source_);
  if (length >= kMaxBytes) {
    native::Log("[ScriptString] 指定したメッセージ文字数が最大値を超えています。(%d byte)\n",
                static_cast<int>(length));
  }
  iconSprite_ = std::make_unique<dav::Sprite>();
  Layout();
}

ScriptString::~ScriptString() { Release(); }

void ScriptString::Release() {
  drawers_.clear();
  iconSprite_.reset();
  runs_.clear();
  lineWidths_.clear();
  lineHeights_.clear();
  revealTimes_.clear();
}

void ScriptString::Reset() {
  timeCounter_ = 0;
  revealClock_ = 0.0f;
  readPosition_ = 0;
  visibleCount = 0;
  variableIndex_ = 0;
  delay_ = kDefaultDelay;
  inEllipsis_ = 0;
  laidOut_.clear();
  revealTimes_.clear();
  lineWidths_.clear();
  lineHeights_.clear();
  runs_.clear();
  drawers_.clear();
  textHeight_ = 0.0f;
  columns_ = 0;
}

void ScriptString::SetWrapColumns(int columns) {
  if (columns <= 0) return;
  wrapColumns_ = columns;
  Reset();
  Layout();
}

// ---- Laying out ------------------------------------------------------------------

std::string ScriptString::SubstituteGlyphs() const {
  const ScriptStringHooks& hooks = GetScriptStringHooks();
  const auto option = [&hooks](int index) -> uint8_t {
    return hooks.optionByte != nullptr ? hooks.optionByte(index) : 0;
  };
  std::string work;
  const size_t length = std::min(std::strlen(source_), static_cast<size_t>(kMaxBytes));
  for (size_t i = 0; i < length; ++i) {
    if (source_[i] == '$' && i + 3 < length && source_[i + 1] == 'b' && source_[i + 2] == '9' &&
        source_[i + 3] >= '0' && source_[i + 3] <= '4') {
      const int which = source_[i + 3] - '0';
      int chosen = -1;
      switch (which) {
        case 0:
          chosen = option(24) == 1 ? 0 : option(25) == 1 ? 1 : -1;
          break;
        case 1:
          chosen = option(24) == 2 ? 0 : option(25) == 2 ? 1 : -1;
          break;
        case 2:
          chosen = option(26) == 0 ? 6 : 7;
          break;
        case 3:
          chosen = option(26) == 1 ? 2 : option(28) == 1 ? 3 : -1;
          break;
        default:
          chosen = option(26) == 2 ? 2 : option(28) == 2 ? 3 : -1;
          break;
      }
      if (chosen >= 0) work += kGlyphStrings[chosen];
      i += 3;
      continue;
    }
    work += source_[i];
  }
  // The work text holds kMaxBytes like the laid-out text: what the glyph
  // strings push past it is cut, and so is a character cut in two there.
  if (work.size() > static_cast<size_t>(kMaxBytes)) work.resize(kMaxBytes);
  size_t lead = work.size();
  while (lead > 0 && (static_cast<uint8_t>(work[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0 && lead - 1 + static_cast<size_t>(Utf8Length(static_cast<uint8_t>(work[lead - 1]))) >
                      work.size())
    work.resize(lead - 1);
  return work;
}

void ScriptString::Layout() {
  endMark_ = 1;
  runs_.push_back(TextRun{});
  const std::string work = SubstituteGlyphs();
  while (readPosition_ < work.size() && readPosition_ < static_cast<size_t>(kMaxBytes)) {
    const auto c = static_cast<uint8_t>(work[readPosition_]);
    if (c == 0) break;
    // A run of ellipses is revealed five times slower.
    const bool ellipsis = work.compare(readPosition_, 3, "\xE2\x80\xA6") == 0;
    if (ellipsis && inEllipsis_ == 0) {
      delay_ *= 5;
      inEllipsis_ = 1;
    } else if (!ellipsis && inEllipsis_ != 0) {
      delay_ /= 5;
      inEllipsis_ = 0;
    }
    if (const int length = Utf8Length(c); length > 1) {
      AppendCharacter(work, length);
      columns_ += 2;
    } else if (c == '$') {
      HandleEscape(work);
    } else if (c == '\n') {
      ++readPosition_;
      BreakLine();
    } else {
      AppendCharacter(work, 1);
      columns_ += 1;
    }
    if (columns_ > wrapColumns_) BreakLine();
  }
  Measure();
  Place();
  if (showAtOnce_ != 0) visibleCount = static_cast<int32_t>(revealTimes_.size());
}

void ScriptString::AppendCharacter(const std::string& work, int length) {
  const size_t available = work.size() - readPosition_;
  const size_t n = std::min(static_cast<size_t>(length), available);
  // A character that does not fit whole (the text and its NUL) is left
  // out.
  if (laidOut_.size() + n < static_cast<size_t>(kMaxBytes)) {
    laidOut_.append(work, readPosition_, n);
    revealTimes_.insert(revealTimes_.end(), n, timeCounter_);
    timeCounter_ += delay_;
    runs_.back().byteCount += static_cast<int32_t>(n);
  }
  readPosition_ += n;
}

void ScriptString::BreakLine() {
  if (laidOut_.size() + 1 < static_cast<size_t>(kMaxBytes)) {
    laidOut_ += ' ';
    revealTimes_.push_back(timeCounter_);
    runs_.back().byteCount += 1;
  }
  runs_.back().lineEnd = 1;
  TextRun next;
  std::copy(std::begin(runs_.back().color), std::end(runs_.back().color), next.color);
  std::copy(std::begin(runs_.back().outlineColor), std::end(runs_.back().outlineColor),
            next.outlineColor);
  next.scale = runs_.back().scale;
  next.bold = runs_.back().bold;
  runs_.push_back(next);
  columns_ = 0;
}

void ScriptString::StartRun(bool keepEmpty) {
  TextRun next;
  const TextRun& last = runs_.back();
  std::copy(std::begin(last.color), std::end(last.color), next.color);
  std::copy(std::begin(last.outlineColor), std::end(last.outlineColor), next.outlineColor);
  next.scale = last.scale;
  next.bold = last.bold;
  if (!keepEmpty && last.byteCount == 0 && last.icon == 0 && last.lineEnd == 0) runs_.pop_back();
  runs_.push_back(next);
}

void ScriptString::WriteNumber(int value) {
  if (value < 0) {
    native::Log("[ScriptString] $iで設定する数値は0以上にして下さい。\n");
    return;
  }
  const std::string digits = std::to_string(std::min(value, 999));
  const bool english = static_cast<int>(Language::GetLanguage()) == kEnglish;
  for (char d : digits) {
    std::string bytes;
    if (english) {
      bytes = d;
    } else {
      bytes = "\xEF\xBC";
      bytes += static_cast<char>(0x90 + (d - '0'));
    }
    if (laidOut_.size() + bytes.size() < static_cast<size_t>(kMaxBytes)) {
      laidOut_ += bytes;
      revealTimes_.insert(revealTimes_.end(), bytes.size(), timeCounter_);
      runs_.back().byteCount += static_cast<int32_t>(bytes.size());
    }
    timeCounter_ += delay_;
    columns_ += english ? 1 : 2;
  }
}

void ScriptString::HandleEscape(const std::string& work) {
  const ScriptStringHooks& hooks = GetScriptStringHooks();
  size_t p = readPosition_ + 1;
  const char kind = p < work.size() ? work[p] : '\0';
  ++p;
  const auto readDigits = [&work, &p](int most) {
    int value = 0;
    for (int i = 0; i < most && p < work.size() && IsDigit(work[p]); ++i, ++p) {
      value = value * 10 + (work[p] - '0');
    }
    return value;
  };
  const auto readColor = [&work, &p](float out[4]) {
    uint32_t value = 0;
    int count = 0;
    while (count < 8 && p < work.size() && HexValue(work[p]) >= 0) {
      value = (value << 4) | static_cast<uint32_t>(HexValue(work[p]));
      ++count;
      ++p;
    }
    if (count == 6) {
      value = (value << 8) | 0xFFu;
    } else if (count != 8) {
      native::Log("[ScriptString] $cまたは$oで指定された数値が6桁もしくは8桁ではありません。\n");
    }
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>((value >> (24 - 8 * i)) & 0xFFu) / 255;
  };
  switch (kind) {
    case '$':
      readPosition_ = p - 1;
      AppendCharacter(work, 1);
      columns_ += 1;
      return;
    case 'B':
      StartRun(false);
      runs_.back().bold = runs_.back().bold != 0 ? 0 : 1;
      break;
    case 'a': {
      const int army = readDigits(1);
      StartRun(false);
      float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      if (army > 5 || hooks.armyColor == nullptr || !hooks.armyColor(army, rgba)) {
        std::fill(std::begin(rgba), std::end(rgba), 1.0f);
      }
      std::copy(std::begin(rgba), std::end(rgba), runs_.back().color);
      break;
    }
    case 'b': {
      const int id = readDigits(2);
      StartRun(false);
      TextRun& icon = runs_.back();
      icon.icon = 1;
      icon.iconId = id;
      icon.scale = 1.0f;
      TextRun after = runs_.size() >= 2 ? runs_[runs_.size() - 2] : TextRun{};
      after.byteCount = 0;
      after.lineEnd = 0;
      after.icon = 0;
      after.iconId = 0;
      runs_.push_back(after);
      columns_ += 2;
      break;
    }
    case 'c':
      StartRun(false);
      readColor(runs_.back().color);
      break;
    case 'o':
      StartRun(false);
      readColor(runs_.back().outlineColor);
      break;
    case 'd': {
      const uint8_t bold = runs_.back().bold;
      runs_.push_back(TextRun{});
      runs_.back().bold = bold;
      delay_ = kDefaultDelay;
      break;
    }
    case 'e':
      endMark_ = 0;
      break;
    case 'i': {
      const int number = readDigits(3);
      int value = 0;
      if (variableIndex_ < variables_.size()) {
        value = variables_[variableIndex_];
      } else {
        value = hooks.scriptVariable != nullptr ? hooks.scriptVariable(number)
                                                : ScriptStringHooks::kNoScriptRunning;
        if (value == ScriptStringHooks::kNoScriptRunning)
          value = static_cast<int>(variableIndex_) + 10;
        variables_.push_back(value);
      }
      ++variableIndex_;
      readPosition_ = p;
      WriteNumber(value);
      return;
    }
    case 'm':
    case 't': {
      const int conditionKind = readDigits(1);
      int first = 0, second = 0;
      if (hooks.conditionLimits != nullptr) hooks.conditionLimits(conditionKind, &first, &second);
      readPosition_ = p;
      WriteNumber(kind == 't' ? first : second);
      return;
    }
    case 's':
      delay_ = readDigits(3);
      break;
    case 'x': {
      const int percent = readDigits(3);
      StartRun(false);
      runs_.back().scale = static_cast<float>(percent) / 100.0f;
      break;
    }
    default:
      native::Log("[ScriptString] $の後に対応していない文字(%c)が指定されました。\n", kind);
      // The "$" is dropped; the character is read again as text.
      readPosition_ += 1;
      return;
  }
  readPosition_ = p;
}

uint32_t ScriptString::FontKeyOf(const TextRun& run) const {
  return Language::GetMainFontId(run.bold != 0 ? kBoldFont : fontId_);
}

dav::TextDrawer* ScriptString::DrawerOf(size_t run) {
  if (drawers_.size() < runs_.size()) drawers_.resize(runs_.size());
  if (drawers_[run] == nullptr) drawers_[run] = std::make_unique<dav::TextDrawer>();
  return drawers_[run].get();
}

void ScriptString::Measure() {
  const float fontHeight =
      static_cast<float>(dav::GetFontDescription(FontKeyOf(TextRun{}) & 0xFFFFu).height) / 256.0f;
  const float factor = IconFactor(fontId_);
  size_t offset = 0;
  float width = 0.0f, height = 0.0f;
  for (size_t i = 0; i < runs_.size(); ++i) {
    TextRun& run = runs_[i];
    if (run.icon != 0) {
      width += kIconWidth * factor;
      height = std::max(height, kIconHeight * factor);
    } else {
      dav::TextDrawer* drawer = DrawerOf(i);
      drawer->fontKey = FontKeyOf(run);
      drawer->secondaryKey = Language::GetAlternateFontId(run.bold != 0 ? kBoldFont : fontId_);
      drawer->letterSpacing = letterSpacing_;
      drawer->scale = {run.scale, run.scale};
      drawer->SetText(laidOut_.substr(offset, static_cast<size_t>(run.byteCount)));
      drawer->MarkDirty();
      drawer->Update();
      const float w = (drawer->bounds[2] - drawer->bounds[0]) * run.scale;
      const float h = std::max(drawer->bounds[3] - drawer->bounds[1], fontHeight) * run.scale;
      run.rect[2] = w;  // the measured size until placement
      run.rect[3] = h;
      width += w;
      height = std::max(height, h);
      offset += static_cast<size_t>(run.byteCount);
    }
    if (run.lineEnd != 0 || i + 1 == runs_.size()) {
      lineWidths_.push_back(width);
      lineHeights_.push_back(height);
      width = height = 0.0f;
    }
  }
}

void ScriptString::Place() {
  const ScriptStringHooks& hooks = GetScriptStringHooks();
  const float fontHeight =
      static_cast<float>(dav::GetFontDescription(FontKeyOf(TextRun{}) & 0xFFFFu).height) / 256.0f;
  const float factor = IconFactor(fontId_);
  size_t line = 0;
  const auto lineStart = [this](size_t index) {
    if (centreHorizontally_ == 0 || index >= lineWidths_.size()) return frame_[0];
    return frame_[0] + (frame_[2] - frame_[0] - lineWidths_[index]) * 0.5f;
  };
  float x = lineStart(0);
  float y = frame_[1];
  if (centreVertically_ != 0) {
    y += (frame_[3] - frame_[1] -
          (fontHeight + lineSpacing_) * static_cast<float>(lineWidths_.size())) *
         0.5f;
  }
  textHeight_ = 0.0f;
  for (TextRun& run : runs_) {
    if (run.icon != 0) {
      if ((run.iconId >= 1 && run.iconId <= 29) || run.iconId == kExclamationIcon) {
        run.rect[0] = x - 2.0f;
        run.rect[1] = y - 4.0f;
        run.rect[2] = run.rect[0] + kIconWidth * factor;
        run.rect[3] = run.rect[1] + kIconHeight * factor;
        run.scale = factor;
        if (run.iconId == kExclamationIcon && hooks.exclamationTexture != nullptr) {
          hooks.exclamationTexture(run.iconRect);
        }
      } else {
        native::Log("[ScriptString] 定義されていないTextureId(%d)が指定されました。\n", run.iconId);
        run.rect[0] = run.rect[2] = x;
        run.rect[1] = run.rect[3] = y;
      }
    } else {
      const float w = run.rect[2], h = run.rect[3];
      run.rect[0] = x;
      run.rect[1] = y;
      run.rect[2] = x + w;
      run.rect[3] = y + h;
      run.anchorX = 0.0f;
      run.anchorY = line < lineHeights_.size() ? lineHeights_[line] : h;
    }
    x += run.rect[2] - run.rect[0];
    if (run.lineEnd != 0) {
      const float advance = (run.rect[3] - run.rect[1]) + lineSpacing_;
      y += advance;
      textHeight_ += advance;
      ++line;
      x = lineStart(line);
    }
  }
}

// ---- Reveal and drawing -------------------------------------------------------------

void ScriptString::UpdateReveal(float seconds, bool fast) {
  const ScriptStringHooks& hooks = GetScriptStringHooks();
  const uint8_t speed = hooks.optionByte != nullptr ? hooks.optionByte(23) : 1;
  if (speed == 3) showAtOnce_ = 1;
  const int32_t total = static_cast<int32_t>(revealTimes_.size());
  if (showAtOnce_ != 0) {
    visibleCount = total;
    return;
  }
  const float factor = speed == 0 ? 0.5f : speed == 2 ? 2.0f : 1.0f;
  revealClock_ += seconds * factor * (fast ? 3.0f : 1.0f);
  while (visibleCount < total &&
         revealClock_ * 1000.0f > static_cast<float>(revealTimes_[visibleCount])) {
    ++visibleCount;
  }
}

bool ScriptString::RevealAll() {
  const int32_t total = static_cast<int32_t>(revealTimes_.size());
  if (visibleCount >= total) return true;
  visibleCount = total;
  return false;
}

void ScriptString::SetFadeAlpha(float alpha) { fadeAlpha_ = alpha; }

void ScriptString::SetOutlineColor(const float rgba[4]) {
  std::copy(rgba, rgba + 4, outlineColor_);
}

void ScriptString::SetShadowColor(const float rgba[4]) { std::copy(rgba, rgba + 4, shadowColor_); }

void ScriptString::SetShadowOffset(float x, float y) {
  shadowOffset_[0] = x;
  shadowOffset_[1] = y;
}

bool ScriptString::StartsWithEllipsis() const {
  constexpr const char* kEllipsis = "\xE2\x80\xA6";
  if (laidOut_.compare(0, 3, kEllipsis) != 0) return false;
  return laidOut_.size() < 12 || laidOut_.compare(9, 3, kEllipsis) != 0;
}

float ScriptString::GetLineWidth(int line) const {
  if (runs_.empty() || line < 0) return 0.0f;
  float width = 0.0f;
  int current = 0;
  for (const TextRun& run : runs_) {
    if (current == line) width += run.rect[2] - run.rect[0];
    if (run.lineEnd != 0 && ++current > line) break;
  }
  return width;
}

void ScriptString::Draw(dav::RenderNode* parent) {
  if (visibleCount <= 0) return;
  const ScriptStringHooks& hooks = GetScriptStringHooks();
  const auto applyStencil = [this](dav::DrawerBase* drawer) {
    dav::RenderState& state = drawer->GetTemplate().renderState;
    if (state.m_stencil_test_enable != (stencilOn != 0)) {
      state.m_stencil_test_enable = stencilOn != 0;
      drawer->MarkDirty();
    }
    if (stencilOn == 0) return;
    drawer->SetStencilFunc(stencilFunc, static_cast<uint32_t>(stencilRef), 0xFFFFFFFFu);
    drawer->SetStencilOp(stencilOp, stencilOp, stencilOp);
  };
  int32_t drawn = 0;
  size_t offset = 0;
  for (size_t i = 0; i < runs_.size() && drawn < visibleCount; ++i) {
    const TextRun& run = runs_[i];
    if (run.icon != 0) {
      dav::Sprite* sprite = iconSprite_.get();
      if (sprite == nullptr) continue;
      if (run.iconId >= 1 && run.iconId <= 29) {
        CommonDataManager::SetButtonGlyph(sprite, GlyphOfIcon(run.iconId), padGlyphsOnly != 0);
      } else if (run.iconId == kExclamationIcon && hooks.exclamationTexture != nullptr) {
        float rect[4] = {};
        dav::Texture* texture = hooks.exclamationTexture(rect);
        if (texture == nullptr) continue;
        // The rectangle found at placement; the one of now when the mark's
        // texture was not there yet then.
        const float* source = run.iconRect[2] > run.iconRect[0] ? run.iconRect : rect;
        sprite->SetTexture(texture);
        sprite->SetSourceRect(source[0], source[1], source[2], source[3]);
        sprite->SetSize(run.rect[2] - run.rect[0], run.rect[3] - run.rect[1]);
      } else {
        continue;
      }
      sprite->SetColor(fadeAlpha_, fadeAlpha_, fadeAlpha_, fadeAlpha_);
      sprite->GetTemplate().priority = priority;
      sprite->scale = {run.scale, run.scale};
      sprite->SetPosition(drawOffset[0] + run.rect[0], drawOffset[1] + run.rect[1]);
      applyStencil(sprite);
      sprite->SetBlendMode(kBlendAlpha);
      sprite->MarkDirty();
      Layer2dDraw(sprite, parent);
      continue;
    }
    const int32_t count = std::min(run.byteCount, visibleCount - drawn);
    dav::TextDrawer* drawer = DrawerOf(i);
    drawer->SetText(laidOut_.substr(offset, static_cast<size_t>(std::max(count, 0))));
    const float a = fadeAlpha_ * run.color[3];
    drawer->SetColor(run.color[0], run.color[1], run.color[2], a);
    // A run's own outline colour, else the string's (two pixels wide).
    const float* outline = run.outlineColor[3] > 0.0f ? run.outlineColor : outlineColor_;
    drawer->outline = outline[3] > 0.0f;
    if (drawer->outline) {
      std::copy(outline, outline + 4, drawer->outlineColor);
      drawer->outlineColor[3] *= fadeAlpha_;
      drawer->outlineWidth = kOutlineWidth;
    }
    drawer->shadow = shadowColor_[3] > 0.0f;
    if (drawer->shadow) {
      std::copy(std::begin(shadowColor_), std::end(shadowColor_), drawer->shadowColor);
      drawer->shadowColor[3] *= fadeAlpha_;
      drawer->shadowOffset[0] = shadowOffset_[0];
      drawer->shadowOffset[1] = shadowOffset_[1];
    }
    drawer->GetTemplate().priority = priority;
    drawer->SetPosition(drawOffset[0] + run.rect[0], drawOffset[1] + run.rect[1]);
    applyStencil(drawer);
    drawer->SetBlendMode(kBlendAlpha);
    drawer->MarkDirty();
    Layer2dDraw(drawer, parent);
    drawn += std::max(count, 0);
    offset += static_cast<size_t>(run.byteCount);
  }
}

}  // namespace TMap
