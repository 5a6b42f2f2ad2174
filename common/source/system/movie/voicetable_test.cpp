#include "common/source/system/movie/voicetable.h"

#include <gtest/gtest.h>

#include <string>

#include "common/source/system/language/voicetext.h"
#include "common/source/system/movie/MovieVoiceTable.pb.h"
#include "common/source/system/script/testsupport/datafolder.h"
#include "native/testsupport/logcapture.h"

namespace Movie {
namespace {

using Pb = MovieVoiceTablePb::MovieVoiceTable;

void AddMovieEntry(
    google::protobuf::RepeatedPtrField<MovieVoiceTablePb::KeyValuePair_Int32_EventMovieData>* pairs,
    int32_t key, const char* label) {
  auto* pair = pairs->Add();
  pair->set_key(key);
  pair->mutable_value()->set_label(label);
}

// EVBTL 12 (twice: the first wins), 0; EVCPT 7; an EVBTL pair without a
// value; a key frame of frame -1 between two lines.
std::string SampleVoiceTableBytes() {
  Pb table;
  AddMovieEntry(table.mutable_evbtl_movies(), 12, "first twelve");
  AddMovieEntry(table.mutable_evbtl_movies(), 12, "second twelve");
  AddMovieEntry(table.mutable_evbtl_movies(), 0, "zero");
  table.mutable_evbtl_movies()->Add()->set_key(5);
  AddMovieEntry(table.mutable_evcpt_movies(), 7, "cpt seven");
  auto* twelve = table.mutable_evbtl_movies(0)->mutable_value();
  twelve->set_start_bgm("RO2ROV012");
  twelve->set_bgm_stop_frame(-1);
  twelve->set_bgm_start_frame(120);
  twelve->set_bgm("RO2ROV034");
  for (const auto& [frame, id] : {std::pair{10, "T0001C00001_B001"}, std::pair{-1, "dropped"},
                                  std::pair{40, "T0001C00001_B002"}}) {
    auto* voice = twelve->add_key_frame_voices();
    voice->set_frame(frame);
    voice->set_voice_id(id);
  }
  table.mutable_evbtl_movies(2)->mutable_value()->set_start_bgm("RO2ROV05");
  return table.SerializeAsString();
}

std::unique_ptr<VoiceTable> ParseVoiceTable(const std::string& bytes) {
  return VoiceTable::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(MovieVoiceTableTest, MoviesAreFoundByPrefixAndNumber) {
  const std::unique_ptr<VoiceTable> table = ParseVoiceTable(SampleVoiceTableBytes());
  ASSERT_NE(table, nullptr);
  const EventMovieData* twelve = table->Find("EVBTL012");
  const EventMovieData* zero = table->Find("EVBTL000");
  const EventMovieData* seven = table->Find("EVCPT007");
  const EventMovieData* bare = table->Find("EVBTL005");
  ASSERT_NE(twelve, nullptr);
  ASSERT_NE(zero, nullptr);
  ASSERT_NE(seven, nullptr);
  ASSERT_NE(bare, nullptr);
  // Names that find nothing: another case, the other list, no such key,
  // other names, a number past what the keys hold.
  for (const char* stem : {"evbtl012", "EVCPT012", "EVBTL007", "G0123000", "", "EVBTL99999999999"})
    EXPECT_EQ(table->Find(stem), nullptr) << stem;
  // No digits read as 0.
  EXPECT_EQ(table->Find("EVBTL"), zero);

  // The first of two pairs with the same key; frame -1 is dropped.
  ASSERT_EQ(twelve->GetKeyFrameVoices().size(), 2u);
  EXPECT_EQ(twelve->GetKeyFrameVoices()[0].frame, 10);
  EXPECT_EQ(twelve->GetKeyFrameVoices()[1].voiceId, "T0001C00001_B002");
  EXPECT_EQ(twelve->GetStartBgmNumber(), 12);
  EXPECT_FALSE(twelve->HasBgmStopFrame());
  EXPECT_TRUE(twelve->HasBgm());
  EXPECT_EQ(twelve->GetBgmNumber(), 34);
  EXPECT_EQ(twelve->GetBgmStartFrame(), 120);

  // An entry without a stop frame stops the music at frame 0; an
  // eight-character music name carries no number.
  EXPECT_TRUE(zero->HasBgmStopFrame());
  EXPECT_EQ(zero->GetBgmStopFrame(), 0);
  EXPECT_FALSE(zero->HasBgm());
  EXPECT_EQ(zero->GetStartBgmNumber(), -1);
  // A pair without a value: no voices, stop frame 0.
  EXPECT_TRUE(bare->GetKeyFrameVoices().empty());
  EXPECT_EQ(bare->GetBgmStopFrame(), 0);
  EXPECT_EQ(bare->GetStartBgmNumber(), -1);
}

TEST(MovieVoiceTableTest, MusicNamesCarryTheirNumberInCharactersSevenToNine) {
  const struct {
    const char* name;
    int number;
  } cases[] = {{"RO2ROV012", 12}, {"RO2ROV012X", 12}, {"RO2ROV05", -1},
               {"", -1},          {"RO2ROV1X2", 1},   {"RO2ROVXYZ", 0}};
  for (const auto& c : cases) EXPECT_EQ(GetMusicNumber(c.name), c.number) << c.name;
}

TEST(MovieVoiceTableTest, DamagedBytesGiveNoTable) {
  const std::string good = SampleVoiceTableBytes();
  for (const std::string& bytes :
       {good.substr(0, good.size() - 3), std::string("\xA2\x06\xFF\xFF\xFF\xFF\x0F", 7),
        std::string("\xFF\xFF", 2)})
    EXPECT_EQ(ParseVoiceTable(bytes), nullptr);
  EXPECT_EQ(VoiceTable::Parse(nullptr, 4), nullptr);
}

// Through the file layer, with the voice texts beside it.
class MovieVoiceTableLoadTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseVoiceTable(); }

  ScriptTest::DataFolder folder_;
};

TEST_F(MovieVoiceTableLoadTest, LoadsOnceAndReleases) {
  folder_.Write(kVoiceTablePath, SampleVoiceTableBytes());
  native::testing::LogCapture logged;
  LoadVoiceTable();
  ASSERT_TRUE(IsVoiceTableLoaded());
  const VoiceTable* first = GetVoiceTable();
  LoadVoiceTable();
  EXPECT_EQ(GetVoiceTable(), first) << "a second load keeps the table";
  EXPECT_NE(first->Find("EVCPT007"), nullptr);
  // The voice texts are missing here: said once, an empty table.
  ASSERT_NE(GetVoiceTextTable(), nullptr);
  EXPECT_FALSE(GetVoiceTextTable()->HasData());
  EXPECT_NE(logged.Text().find("text.tbl: the voice texts are missing"), std::string::npos)
      << logged.Text();
  ReleaseVoiceTable();
  EXPECT_FALSE(IsVoiceTableLoaded());
  EXPECT_EQ(GetVoiceTable(), nullptr);
  EXPECT_EQ(GetVoiceTextTable(), nullptr);
}

TEST_F(MovieVoiceTableLoadTest, MissingOrDamagedTablesAreSaidOnceAndLeaveNone) {
  const struct {
    const char* bytes;  // null: no file
    const char* said;
  } cases[] = {{nullptr, "the movie voice table is missing"},
               {"\x0A\x05", "the movie voice table is damaged (2 bytes)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    if (c.bytes != nullptr) folder_.Write(kVoiceTablePath, c.bytes);
    native::testing::LogCapture logged;
    LoadVoiceTable();
    EXPECT_FALSE(IsVoiceTableLoaded());
    EXPECT_EQ(GetVoiceTable(), nullptr);
    const std::string text = logged.Text();
    const size_t at = text.find(std::string("[Movie] ") + kVoiceTablePath + ": " + c.said);
    EXPECT_NE(at, std::string::npos) << text;
    size_t said = 0;
    for (size_t i = text.find("movie voice table"); i != std::string::npos;
         i = text.find("movie voice table", i + 1))
      ++said;
    EXPECT_EQ(said, 1u) << "one diagnostic: " << text;
    // The voice texts are loaded all the same.
    EXPECT_NE(GetVoiceTextTable(), nullptr);
    ReleaseVoiceTable();
  }
}

}  // namespace
}  // namespace Movie
