#include "common/source/game/inputscript.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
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

bool ReadSigned(std::string_view word, int64_t low, int64_t high, int64_t* value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size() && *value >= low && *value <= high;
}

// A checkpoint's name and expectations, from the words after "checkpoint".
bool ReadCheckpoint(const std::vector<std::string_view>& words, ScriptCheckpoint* checkpoint,
                    std::string* reason) {
  if (words.size() < 3 || words.size() % 2 != 1) {
    *reason =
        "\"checkpoint\" takes the form \"checkpoint NAME [scene N] [funds N] [units N] "
        "[save HEX|none]\"";
    return false;
  }
  const std::string_view name = words[2];
  const bool named =
      name.size() <= kMaxCheckpointName && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
      });
  if (!named) {
    *reason = "\"" + std::string(name) + "\" is not a checkpoint name (letters, digits, - and _, " +
              "up to " + std::to_string(kMaxCheckpointName) + ")";
    return false;
  }
  checkpoint->name = std::string(name);
  for (size_t i = 3; i < words.size(); i += 2) {
    const std::string_view what = words[i];
    const std::string_view value = words[i + 1];
    const bool given = SameName(what, "scene")   ? checkpoint->scene.has_value()
                       : SameName(what, "funds") ? checkpoint->funds.has_value()
                       : SameName(what, "units") ? checkpoint->units.has_value()
                       : SameName(what, "save")  ? checkpoint->save.has_value()
                                                 : false;
    if (given) return *reason = "\"" + std::string(what) + "\" is given twice", false;
    int64_t number = 0;
    const auto bad = [&] {
      *reason = "\"" + std::string(value) + "\" is not a value of \"" + std::string(what) + "\"";
      return false;
    };
    if (SameName(what, "scene")) {
      if (!ReadSigned(value, 0, 1000, &number)) return bad();
      checkpoint->scene = static_cast<int32_t>(number);
    } else if (SameName(what, "funds")) {
      if (!ReadSigned(value, INT32_MIN, INT32_MAX, &number)) return bad();
      checkpoint->funds = number;
    } else if (SameName(what, "units")) {
      if (!ReadSigned(value, 0, 1000000, &number)) return bad();
      checkpoint->units = static_cast<int32_t>(number);
    } else if (SameName(what, "save")) {
      std::string text(value);
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool hex = text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c));
                       });
      if (!hex && text != "none") return bad();
      checkpoint->save = text;
    } else {
      *reason =
          "unknown checkpoint value \"" + std::string(what) + "\" (scene, funds, units or save)";
      return false;
    }
  }
  return true;
}

// One event line; the reason when it is damaged. A checkpoint's name and
// expectations go to `checkpoint`.
bool ReadEvent(const std::vector<std::string_view>& words, ScriptEvent* event,
               ScriptCheckpoint* checkpoint, std::string* reason) {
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
  if (SameName(verb, "move") || SameName(verb, "click") || SameName(verb, "press") ||
      SameName(verb, "release")) {
    const std::string form = std::string(verb) + " X Y";
    if (!count(4, form.c_str())) return false;
    uint64_t x = 0;
    uint64_t y = 0;
    if (!ReadNumber(words[2], 1919, &x) || !ReadNumber(words[3], 1079, &y)) {
      *reason = "the point " + std::string(words[2]) + " " + std::string(words[3]) +
                " is not on the 1920 x 1080 screen";
      return false;
    }
    event->kind = SameName(verb, "move")    ? ScriptEvent::kPointerMove
                  : SameName(verb, "click") ? ScriptEvent::kClick
                  : SameName(verb, "press") ? ScriptEvent::kPress
                                            : ScriptEvent::kRelease;
    event->x = static_cast<float>(x);
    event->y = static_cast<float>(y);
    return true;
  }
  if (SameName(verb, "quit")) {
    if (!count(2, "quit")) return false;
    event->kind = ScriptEvent::kQuit;
    return true;
  }
  if (SameName(verb, "checkpoint")) {
    event->kind = ScriptEvent::kCheckpoint;
    return ReadCheckpoint(words, checkpoint, reason);
  }
  *reason = "unknown event \"" + std::string(verb) +
            "\" (key, pad, move, click, press, release, checkpoint or quit)";
  return false;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<ScriptEvent>* events, std::string* error,
                      std::vector<ScriptCheckpoint>* checkpoints) {
  events->clear();
  if (checkpoints != nullptr) checkpoints->clear();
  std::vector<ScriptEvent> read;
  std::vector<ScriptCheckpoint> marks;
  // The line each checkpoint name was given on.
  std::map<std::string, int, std::less<>> named;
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
    ScriptCheckpoint checkpoint;
    if (!ReadEvent(words, &event, &checkpoint, &reason)) {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    if (event.kind == ScriptEvent::kCheckpoint) {
      const auto [at, added] = named.emplace(checkpoint.name, number);
      if (!added) {
        *error = "line " + std::to_string(number) + ": the checkpoint \"" + checkpoint.name +
                 "\" was named on line " + std::to_string(at->second) + " already";
        return false;
      }
      event.code = static_cast<uint32_t>(marks.size());
      marks.push_back(std::move(checkpoint));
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
  if (checkpoints != nullptr) *checkpoints = std::move(marks);
  return true;
}

bool LoadInputScript(const std::string& path, std::vector<ScriptEvent>* events, std::string* error,
                     std::vector<ScriptCheckpoint>* checkpoints) {
  events->clear();
  if (checkpoints != nullptr) checkpoints->clear();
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
  if (!ParseInputScript(text, events, error, checkpoints)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

const char* ScriptKeyName(uint32_t scancode) {
  static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I",
                                         "J", "K", "L", "M", "N", "O", "P", "Q", "R",
                                         "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static const char* const kDigits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
  static const char* const kFunctions[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                           "F7", "F8", "F9", "F10", "F11", "F12"};
  if (scancode >= 4 && scancode < 4 + 26) return kLetters[scancode - 4];
  if (scancode >= 30 && scancode < 30 + 10) return kDigits[scancode - 30];
  if (scancode >= 58 && scancode < 58 + 12) return kFunctions[scancode - 58];
  for (const Name& key : kKeys) {
    if (key.code == scancode) return key.name;
  }
  return nullptr;
}

const char* ScriptPadButtonName(uint32_t button) {
  for (const Name& name : kPadButtons) {
    if (name.code == button) return name.name;
  }
  return nullptr;
}

std::string FormatInputScript(const std::vector<ScriptEvent>& events,
                              const std::vector<ScriptCheckpoint>& checkpoints) {
  std::string text;
  // The presses and releases already written as a click's.
  std::vector<bool> taken(events.size(), false);
  const auto point = [](const ScriptEvent& e) {
    return std::to_string(static_cast<long>(e.x)) + " " + std::to_string(static_cast<long>(e.y));
  };
  const auto isPointer = [](const ScriptEvent& e) {
    return e.kind == ScriptEvent::kPointerMove || e.kind == ScriptEvent::kClick ||
           e.kind == ScriptEvent::kPress || e.kind == ScriptEvent::kRelease;
  };
  for (size_t i = 0; i < events.size(); ++i) {
    if (taken[i]) continue;
    const ScriptEvent& e = events[i];
    std::string line = std::to_string(e.frame) + " ";
    switch (e.kind) {
      case ScriptEvent::kKeyDown:
      case ScriptEvent::kKeyUp: {
        const char* name = ScriptKeyName(e.code);
        if (name == nullptr) continue;
        line += std::string("key ") + (e.kind == ScriptEvent::kKeyDown ? "down " : "up ") + name;
        break;
      }
      case ScriptEvent::kPadDown:
      case ScriptEvent::kPadUp: {
        const char* name = ScriptPadButtonName(e.code);
        if (name == nullptr) continue;
        line += std::string("pad ") + (e.kind == ScriptEvent::kPadDown ? "down " : "up ") + name;
        break;
      }
      case ScriptEvent::kPointerMove: {
        // The next two pointer events, when they are this move's click.
        size_t press = i + 1;
        while (press < events.size() && !isPointer(events[press])) ++press;
        size_t release = press + 1;
        while (release < events.size() && !isPointer(events[release])) ++release;
        if (release < events.size() && events[press].kind == ScriptEvent::kPress &&
            events[press].frame == e.frame + 1 && events[release].kind == ScriptEvent::kRelease &&
            events[release].frame == e.frame + 2 && events[press].x == e.x &&
            events[press].y == e.y && events[release].x == e.x && events[release].y == e.y) {
          taken[press] = taken[release] = true;
          line += "click " + point(e);
        } else {
          line += "move " + point(e);
        }
        break;
      }
      case ScriptEvent::kClick:
        line += "click " + point(e);
        break;
      case ScriptEvent::kPress:
        line += "press " + point(e);
        break;
      case ScriptEvent::kRelease:
        line += "release " + point(e);
        break;
      case ScriptEvent::kQuit:
        line += "quit";
        break;
      case ScriptEvent::kCheckpoint: {
        if (e.code >= checkpoints.size()) continue;
        const ScriptCheckpoint& c = checkpoints[e.code];
        line += "checkpoint " + c.name;
        if (c.scene) line += " scene " + std::to_string(*c.scene);
        if (c.funds) line += " funds " + std::to_string(*c.funds);
        if (c.units) line += " units " + std::to_string(*c.units);
        if (c.save) line += " save " + *c.save;
        break;
      }
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace Game
