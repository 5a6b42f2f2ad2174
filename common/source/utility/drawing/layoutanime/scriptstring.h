#pragma once
// The message formatter: one message text turned into drawable rich text.
// A message is UTF-8 with "$" escapes that change the colour, outline
// colour, size, weight and reveal speed of the text after them, insert
// controller glyph icons and insert numbers (script variables and stage
// condition limits). The formatter expands the escapes, breaks lines at
// line feeds (and, with wrap columns, after that many columns), measures
// and places every run and draws the visible part, revealing the text
// character by character over time unless it shows it at once.
//
// Escapes: "$$" a "$"; "$B" bold on/off; "$a" n army colour; "$b" nn icon
// (1..29 glyphs, 99 the exclamation mark; 90..94 expand to the glyph
// strings of the player's key options); "$c" and "$o" six or eight hex
// digits text and outline colour; "$d" default style; "$e" clears the
// end mark; "$i" nnn script variable; "$m" n and "$t" n the second and
// first limit of a stage condition; "$s" nnn character delay in
// milliseconds; "$x" nnn scale in percent.
//
// The values the formatter asks of the running game (script variables,
// condition limits, army colours, the player's option bytes, the
// exclamation texture) come through ScriptStringHooks, which the game's
// modes install; the defaults answer as when no map is running.
//
// Characters are UTF-8 of one to four bytes; a character takes one
// column when it is one byte, else two. Every write into the laid-out text
// stays inside kMaxBytes; a character that does not fit whole is left out.
//
// Script variables are asked of the game once per object: the values
// found by the first layout are kept whole (not cut to a byte), so a
// re-layout (SetWrapColumns) prints the same numbers.
//
// The object is plain: created with its text, drawn once per frame,
// Release before deleting it. The source text must outlive the object.
// Main thread only.

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dav {
class RenderNode;
class Sprite;
class Texture;
class TextDrawer;
}  // namespace dav

namespace TMap {

struct ScriptStringHooks {
  // The value of script variable n; -1 when the script's answer fails.
  // Without a running script (a null hook, or the hook answers
  // kNoScriptRunning) the value is the variable's index + 10.
  int (*scriptVariable)(int number) = nullptr;
  static constexpr int kNoScriptRunning = INT32_MIN;
  // First and second limit of stage condition kind n; false (0 printed)
  // without a running map.
  bool (*conditionLimits)(int kind, int* first, int* second) = nullptr;
  // The RGBA colour of army n (0..5); false for white.
  bool (*armyColor)(int army, float rgba[4]) = nullptr;
  // Byte n of the player's option record (0 without one): 23 message
  // speed, 24, 25, 26 and 28 the key options of the glyph strings.
  uint8_t (*optionByte)(int index) = nullptr;
  // The exclamation-mark texture and its rectangle; null without a map.
  dav::Texture* (*exclamationTexture)(float rect[4]) = nullptr;
};
// The hooks in use; the game's modes set them while they run.
ScriptStringHooks& GetScriptStringHooks();

// The values of the "$i" escapes of a raw message text, in order: for
// each "$i" followed by a digit, the script variable of that one digit
// (the scriptVariable hook; -1 without one).
std::vector<int32_t> CollectScriptVariables(const char* text);

// The byte length of the UTF-8 character whose first byte is `lead`: 1
// for ASCII and for bytes that cannot start a character, else 2, 3 or 4.
int Utf8Length(uint8_t lead);

class ScriptString {
 public:
  static constexpr int kMaxBytes = 1024;
  static constexpr int kFontCount = 7;
  static constexpr int kBoldFont = 6;
  static constexpr int kDefaultDelay = 35;
  static constexpr float kIconWidth = 44.0f;
  static constexpr float kIconHeight = 38.0f;
  static constexpr int kExclamationIcon = 99;

  struct TextRun {
    int32_t byteCount = 0;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float outlineColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t lineEnd = 0;
    uint8_t icon = 0;
    int32_t iconId = 0;
    float scale = 1.0f;
    uint8_t bold = 0;
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float iconRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  };

  // Lays the text out at once. A font id outside 0..6 is reported and font
  // 1 used; a text of 1024 bytes or more is reported and cut.
  ScriptString(const char* text, int fontId, float left, float top, float right, float bottom,
               float lineSpacing, float letterSpacing, bool showAtOnce, bool centreVertically,
               bool centreHorizontally, const std::vector<int32_t>& variables);
  ~ScriptString();
  ScriptString(const ScriptString&) = delete;
  ScriptString& operator=(const ScriptString&) = delete;

  // Frees the drawers and lists.
  void Release();
  // Lays the text out again, breaking lines after n columns; ignored for
  // n <= 0. The variables found earlier are kept.
  void SetWrapColumns(int columns);
  // Advances the reveal by the frame time (three times as fast with
  // `fast`).
  void UpdateReveal(float seconds, bool fast);
  // True when every byte was visible already; otherwise shows them all.
  bool RevealAll();
  // Draws the visible runs into the 2-D layer under `parent` (the scene
  // root when null).
  void Draw(dav::RenderNode* parent);
  // Multiplies every colour's alpha (the outline and shadow colours too).
  void SetFadeAlpha(float alpha);
  // The outline of every run (on while its alpha is not 0, two pixels
  // wide); a run's own outline colour ("$o") replaces it for that run.
  void SetOutlineColor(const float rgba[4]);
  // The drop shadow of every run (on while its alpha is not 0), offset by
  // SetShadowOffset.
  void SetShadowColor(const float rgba[4]);
  void SetShadowOffset(float x, float y);
  // The laid-out text begins with one to three ellipses (U+2026), not
  // four or more.
  bool StartsWithEllipsis() const;
  // The sum of the run widths of a line; 0 when nothing is laid out.
  float GetLineWidth(int line) const;
  int GetLineCount() const { return static_cast<int>(lineWidths_.size()); }

  const std::string& GetLaidOutText() const { return laidOut_; }
  const std::vector<TextRun>& GetRuns() const { return runs_; }
  const std::vector<int32_t>& GetRevealTimes() const { return revealTimes_; }
  const std::vector<int32_t>& GetVariables() const { return variables_; }
  bool HasEndMark() const { return endMark_ != 0; }
  float GetTextHeight() const { return textHeight_; }
  int GetFontId() const { return fontId_; }

  // Set by the owner between calls.
  int32_t priority = 0;
  float drawOffset[2] = {0.0f, 0.0f};
  uint8_t padGlyphsOnly = 0;
  uint8_t stencilOn = 0;
  int32_t stencilRef = 0;
  uint8_t stencilFunc = 7;
  uint8_t stencilOp = 0;
  int32_t visibleCount = 0;

 private:
  void Reset();
  void Layout();
  std::string SubstituteGlyphs() const;
  void AppendCharacter(const std::string& work, int length);
  void HandleEscape(const std::string& work);
  void StartRun(bool keepEmpty);
  void BreakLine();
  void WriteNumber(int value);
  void Measure();
  void Place();
  uint32_t FontKeyOf(const TextRun& run) const;
  dav::TextDrawer* DrawerOf(size_t run);

  const char* source_;
  std::string laidOut_;
  std::vector<int32_t> revealTimes_;
  int32_t timeCounter_ = 0;
  float revealClock_ = 0.0f;
  int32_t delay_ = kDefaultDelay;
  size_t readPosition_ = 0;
  std::vector<float> lineWidths_;
  std::vector<float> lineHeights_;
  uint8_t endMark_ = 1;
  int32_t wrapColumns_ = INT32_MAX;
  int32_t columns_ = 0;
  int32_t fontId_ = 1;
  float frame_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lineSpacing_ = 0.0f;
  float letterSpacing_ = 0.0f;
  float textHeight_ = 0.0f;
  uint8_t centreVertically_ = 0;
  uint8_t centreHorizontally_ = 0;
  uint8_t showAtOnce_ = 0;
  uint8_t inEllipsis_ = 0;
  float fadeAlpha_ = 1.0f;
  float outlineColor_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float shadowColor_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float shadowOffset_[2] = {2.0f, 2.0f};
  std::vector<int32_t> variables_;
  size_t variableIndex_ = 0;
  std::vector<TextRun> runs_;
  // One drawer per run (the text runs use theirs), and the icon sprite.
  std::vector<std::unique_ptr<dav::TextDrawer>> drawers_;
  std::unique_ptr<dav::Sprite> iconSprite_;
};

}  // namespace TMap
