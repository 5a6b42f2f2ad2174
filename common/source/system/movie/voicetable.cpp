#include "common/source/system/movie/voicetable.h"

#include <google/protobuf/arena.h>

#include <climits>
#include <utility>

#include "common/source/system/language/language.h"
#include "common/source/system/language/voicetext.h"
#include "common/source/system/movie/MovieVoiceTable.pb.h"
#include "common/source/system/script/datafile.h"
#include "native/log.h"

namespace Movie {

using Pairs =
    google::protobuf::RepeatedPtrField<MovieVoiceTablePb::KeyValuePair_Int32_EventMovieData>;

struct VoiceTable::Parsed {
  // The message lives in the arena; the wrappers point into it.
  google::protobuf::Arena arena;
  MovieVoiceTablePb::MovieVoiceTable* message = nullptr;
  std::vector<EventMovieData> evbtl;
  std::vector<EventMovieData> evcpt;
};

namespace {

struct VoiceTableState {
  std::unique_ptr<VoiceTable> table;
  std::unique_ptr<VoiceTextTable> texts;
};

VoiceTableState& State() {
  static VoiceTableState state;
  return state;
}

void WrapVoiceTablePairs(const Pairs& pairs, std::vector<EventMovieData>* out) {
  out->reserve(static_cast<size_t>(pairs.size()));
  for (const auto& pair : pairs) out->emplace_back(pair.has_value() ? &pair.value() : nullptr);
}

// The number after a five-letter prefix: leading digits, none giving 0.
// Digits past what an int holds are not a movie of the table.
bool MovieNumberAfterPrefix(const std::string& stem, int32_t* number) {
  int64_t value = 0;
  for (size_t i = 5; i < stem.size() && stem[i] >= '0' && stem[i] <= '9'; ++i) {
    value = value * 10 + (stem[i] - '0');
    if (value > INT32_MAX) return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

const EventMovieData* FindByKey(const Pairs& pairs, const std::vector<EventMovieData>& wrappers,
                                int32_t key) {
  for (int i = 0; i < pairs.size(); ++i)
    if (pairs.Get(i).key() == key) return &wrappers[static_cast<size_t>(i)];
  return nullptr;
}

}  // namespace

int GetMusicNumber(const std::string& name) {
  if (name.size() < 9) return -1;
  int number = 0;
  for (size_t i = 6; i < 9 && name[i] >= '0' && name[i] <= '9'; ++i)
    number = number * 10 + (name[i] - '0');
  return number;
}

EventMovieData::EventMovieData(const MovieVoiceTablePb::EventMovieData* data)
    : data_(data != nullptr ? data : &MovieVoiceTablePb::EventMovieData::default_instance()) {
  for (const auto& voice : data_->key_frame_voices())
    if (voice.frame() >= 0) voices_.push_back({voice.frame(), voice.voice_id()});
}

int32_t EventMovieData::GetBgmStopFrame() const { return data_->bgm_stop_frame(); }
bool EventMovieData::HasBgm() const { return !data_->bgm().empty(); }
int EventMovieData::GetBgmNumber() const { return GetMusicNumber(data_->bgm()); }
int32_t EventMovieData::GetBgmStartFrame() const { return data_->bgm_start_frame(); }
int EventMovieData::GetStartBgmNumber() const { return GetMusicNumber(data_->start_bgm()); }

VoiceTable::VoiceTable(std::unique_ptr<Parsed> parsed) : parsed_(std::move(parsed)) {}

VoiceTable::~VoiceTable() {
  // The wrappers point into the message: they go first, then the arena.
  if (parsed_) {
    parsed_->evbtl.clear();
    parsed_->evcpt.clear();
  }
}

std::unique_ptr<VoiceTable> VoiceTable::Parse(const uint8_t* data, size_t size) {
  if (data == nullptr && size != 0) return nullptr;
  auto parsed = std::make_unique<Parsed>();
  parsed->message =
      google::protobuf::Arena::CreateMessage<MovieVoiceTablePb::MovieVoiceTable>(&parsed->arena);
  // The parser takes an int size.
  if (size > static_cast<size_t>(INT_MAX) ||
      !parsed->message->ParseFromArray(data, static_cast<int>(size)))
    return nullptr;
  WrapVoiceTablePairs(parsed->message->evbtl_movies(), &parsed->evbtl);
  WrapVoiceTablePairs(parsed->message->evcpt_movies(), &parsed->evcpt);
  return std::unique_ptr<VoiceTable>(new VoiceTable(std::move(parsed)));
}

const EventMovieData* VoiceTable::Find(const std::string& stem) const {
  int32_t number = 0;
  if (stem.rfind("EVBTL", 0) == 0) {
    if (!MovieNumberAfterPrefix(stem, &number)) return nullptr;
    return FindByKey(parsed_->message->evbtl_movies(), parsed_->evbtl, number);
  }
  if (stem.rfind("EVCPT", 0) == 0) {
    if (!MovieNumberAfterPrefix(stem, &number)) return nullptr;
    return FindByKey(parsed_->message->evcpt_movies(), parsed_->evcpt, number);
  }
  return nullptr;
}

void LoadVoiceTable() {
  VoiceTableState& state = State();
  if (!state.table) {
    Script::DataBuffer image;
    if (!Script::ReadDataFile(kVoiceTablePath, &image)) {
      native::Log(
          "[Movie] %s: the movie voice table is missing; event movies play without voices\n",
          kVoiceTablePath);
    } else {
      state.table = VoiceTable::Parse(image.Data(), image.Size());
      if (!state.table)
        native::Log(
            "[Movie] %s: the movie voice table is damaged (%zu bytes); event movies play without "
            "voices\n",
            kVoiceTablePath, image.Size());
    }
  }
  LoadVoiceTextTable();
}

void ReleaseVoiceTable() {
  State().table.reset();
  ReleaseVoiceTextTable();
}

bool IsVoiceTableLoaded() { return State().table != nullptr; }

const VoiceTable* GetVoiceTable() { return State().table.get(); }

void LoadVoiceTextTable() {
  VoiceTableState& state = State();
  if (state.texts) return;
  state.texts = std::make_unique<VoiceTextTable>();
  const std::string path = std::string(kEventVoiceFolder) + "text/" +
                           Language::GetFolderName(Language::GetLanguage()) + "text.tbl";
  Script::DataBuffer image;
  if (!Script::ReadDataFile(path.c_str(), &image)) {
    native::Log("[Movie] %s: the voice texts are missing; voice lines show no captions\n",
                path.c_str());
    return;
  }
  // A table that fails its checks says why and stays empty.
  state.texts->SetData(std::move(image));
}

void ReleaseVoiceTextTable() {
  VoiceTableState& state = State();
  if (state.texts) state.texts->Release();
  state.texts.reset();
}

const VoiceTextTable* GetVoiceTextTable() { return State().texts.get(); }

}  // namespace Movie
