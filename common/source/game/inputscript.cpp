#include "common/source/game/inputscript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <utility>

namespace Game {
namespace {

struct Name {
  const char* name;
  uint32_t code;
};

// Keys by name, with their scancodes (the USB keyboard page's numbers).
constexpr Name kKeys[] = {
    {"Return", 40},   {"Enter", 40},      {"Escape", 41},      {"Backspace", 42},
    {"Tab", 43},      {"Space", 44},      {"Minus", 45},       {"Equals", 46},
    {"Insert", 73},   {"Home", 74},       {"PageUp", 75},      {"Delete", 76},
    {"End", 77},      {"PageDown", 78},   {"Right", 79},       {"Left", 80},
    {"Down", 81},     {"Up", 82},         {"LeftCtrl", 224},   {"LeftShift", 225},
    {"LeftAlt", 226}, {"RightCtrl", 228}, {"RightShift", 229}, {"RightAlt", 230},
};

// Pad buttons by name, numbered as a game controller's buttons.
constexpr Name kPadButtons[] = {
    {"A", 0},     {"B", 1},     {"X", 2},     {"Y", 3},     {"Back", 4},
    {"Guide", 5}, {"Start", 6}, {"L3", 7},    {"R3", 8},    {"L1", 9},
    {"R1", 10},   {"Up", 11},   {"Down", 12}, {"Left", 13}, {"Right", 14},
};

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool FindKey(std::string_view name, uint32_t* code) {
  if (name.size() == 1) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (c >= 'A' && c <= 'Z') return *code = 4u + uint32_t(c - 'A'), true;
    if (c >= '1' && c <= '9') return *code = 30u + uint32_t(c - '1'), true;
    if (c == '0') return *code = 39u, true;
  }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    unsigned number = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    if (ec == std::errc() && end == name.data() + name.size() && number >= 1 && number <= 12)
      return *code = 57u + number, true;
  }
  for (const Name& key : kKeys) {
    if (SameName(name, key.name)) return *code = key.code, true;
  }
  return false;
}

bool FindPadButton(std::string_view name, uint32_t* code) {
  for (const Name& button : kPadButtons) {
    if (SameName(name, button.name)) return *code = button.code, true;
  }
  return false;
}

// The line's words, up to a '#'.
std::vector<std::string_view> Words(std::string_view line) {
  line = line.substr(0, line.find('#'));
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool ReadNumber(std::string_view word, uint64_t limit, uint64_t* value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size() && *value <= limit;
}

// One event line; the reason when it is damaged.
bool ReadEvent(const std::vector<std::string_view>& words, ScriptEvent* event,
               std::string* reason) {
  uint64_t frame = 0;
  if (!ReadNumber(words[0], kMaxScriptFrame, &frame)) {
    *reason = "\"" + std::string(words[0]) + "\" is not a frame number (0 to " +
              std::to_string(kMaxScriptFrame) + ")";
    return false;
  }
  event->frame = frame;
  if (words.size() < 2) return *reason = "no event after the frame number", false;
  const std::string_view verb = words[1];
  const auto count = [&](size_t wanted, const char* form) {
    if (words.size() == wanted) return true;
    *reason = std::string("\"") + std::string(verb) + "\" takes the form \"" + form + "\"";
    return false;
  };
  if (SameName(verb, "key") || SameName(verb, "pad")) {
    const bool key = SameName(verb, "key");
    if (!count(4, key ? "key down|up NAME" : "pad down|up BUTTON")) return false;
    const bool down = SameName(words[2], "down");
    if (!down && !SameName(words[2], "up"))
      return *reason = "\"" + std::string(words[2]) + "\" is neither down nor up", false;
    if (key ? !FindKey(words[3], &event->code) : !FindPadButton(words[3], &event->code)) {
      *reason = std::string(key ? "unknown key \"" : "unknown pad button \"") +
                std::string(words[3]) + "\"";
      return false;
    }
    event->kind = key ? (down ? ScriptEvent::kKeyDown : ScriptEvent::kKeyUp)
                      : (down ? ScriptEvent::kPadDown : ScriptEvent::kPadUp);
    return true;
  }
  if (SameName(verb, "move") || SameName(verb, "click")) {
    const bool move = SameName(verb, "move");
    if (!count(4, move ? "move X Y" : "click X Y")) return false;
    uint64_t x = 0;
    uint64_t y = 0;
    if (!ReadNumber(words[2], 1919, &x) || !ReadNumber(words[3], 1079, &y)) {
      *reason = "the point " + std::string(words[2]) + " " + std::string(words[3]) +
                " is not on the 1920 x 1080 screen";
      return false;
    }
    event->kind = move ? ScriptEvent::kPointerMove : ScriptEvent::kClick;
    event->x = static_cast<float>(x);
    event->y = static_cast<float>(y);
    return true;
  }
  if (SameName(verb, "quit")) {
    if (!count(2, "quit")) return false;
    event->kind = ScriptEvent::kQuit;
    return true;
  }
  *reason = "unknown event \"" + std::string(verb) + "\" (key, pad, move, click or quit)";
  return false;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::string* error) {
  events->clear();
  std::vector<ScriptEvent> read;
  int number = 0;
  uint64_t last = 0;
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    ScriptEvent event;
    event.line = number;
    std::string reason;
    if (!ReadEvent(words, &event, &reason)) {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    if (event.frame < last) {
      *error = "line " + std::to_string(number) + ": frame " + std::to_string(event.frame) +
               " comes before frame " + std::to_string(last) + " of an earlier line";
      return false;
    }
    last = event.frame;
    read.push_back(event);
  }
  *events = std::move(read);
  return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptEvent>* events,
                     std::string* error) {
  events->clear();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": cannot be read";
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
         text.size() <= kMaxInputScriptBytes)
    text.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = path + ": cannot be read";
    return false;
  }
  if (text.size() > kMaxInputScriptBytes) {
    *error = path + ": larger than " + std::to_string(kMaxInputScriptBytes) + " bytes";
    return false;
  }
  if (!ParseInputScript(text, events, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace Game
