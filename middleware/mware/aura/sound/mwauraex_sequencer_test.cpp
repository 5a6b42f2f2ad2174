#include "middleware/mware/aura/sound/mwauraex_sequencer.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "middleware/mware/aura/auraex/mwauraex_scf.h"
#include "middleware/mware/aura/sound/mwauraex_category.h"
#include "middleware/mware/aura/sound/mwauraex_playback_internal.h"
#include "middleware/mware/aura/sound/mwauraex_seqtestbed.h"
#include "middleware/mware/aura/sound/mwauraex_tblscf.h"
#include "middleware/mware/base/testsupport/errorcapture.h"
#include "tools/scfwriter/scfwriter.h"
#include "tools/seqasm/seqasm.h"

namespace {

struct SeqCallbacks {
  static inline std::vector<MwAuraExSequenceCallbackInfo> calls;
  static inline std::vector<int32_t> blocks;
  static void Call(void*, const MwAuraExSequenceCallbackInfo* info) { calls.push_back(*info); }
  static void Block(void*, MwAuraExPlayer*, MwAuraExPlaybackId, int32_t index) {
    blocks.push_back(index);
  }
};

class SequencerTest : public mwtest::SequencerTestbed {
 protected:
  void SetUp() override {
    SequencerTestbed::SetUp();
    UseTestClock();
    SeqCallbacks::calls.clear();
    SeqCallbacks::blocks.clear();
    mwAuraExSequencer_SetSequenceCallback(SeqCallbacks::Call, nullptr);
    mwAuraExSequencer_SetBlockCallback(SeqCallbacks::Block, nullptr);
    mwAuraEx_Lock();
    info_ = mwAuraExPlaybackInfo_Create(nullptr);
    mwAuraEx_Unlock();
    ASSERT_NE(info_, nullptr);
  }
  void TearDown() override {
    mwAuraEx_Lock();
    if (info_ != nullptr) {
      mwAuraExPlaybackInfo_StopWithoutRelease(info_, 0);
      mwAuraExPlaybackInfo_Destroy(info_);
    }
    mwAuraEx_Unlock();
    SequencerTestbed::TearDown();
  }
  seqasm::Stream& NewStream() { return streams_.emplace_back(); }
  MwAuraExSequenceTrackItem* AddTrack(MwAuraExSequenceItem* item, seqasm::Stream& s,
                                      uint16_t index = 0, seqasm::Stream* second = nullptr) {
    MwAuraExSequenceTrackDesc d{};
    d.index = index;
    d.time_control = 0xFFFF;
    d.main_begin = s.begin();
    d.main_end = s.end();
    if (second != nullptr) {
      d.second_begin = second->begin();
      d.second_end = second->end();
    }
    return mwAuraExSequenceItem_AddTrack(item, &d);
  }
  // A sequence of one item whose tracks run the streams.
  MwAuraExSequenceItem* Sequence(std::initializer_list<seqasm::Stream*> tracks) {
    mwAuraEx_Lock();
    MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
    EXPECT_NE(seq, nullptr);
    MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(seq, nullptr);
    uint16_t index = 0;
    for (seqasm::Stream* s : tracks) EXPECT_NE(AddTrack(item, *s, index++), nullptr);
    mwAuraEx_Unlock();
    return item;
  }
  bool Finished() { return info_->sequence == nullptr; }
  // Frames of 10 ms (with real time for the sounds) until done() holds.
  template <typename Done>
  static bool FramesUntil(Done done) {
    return StepUntil([&] {
      clock_us.fetch_add(10000);
      return done();
    });
  }
  bool RunUntilFinished() {
    return FramesUntil([&] { return Finished(); });
  }
  std::deque<seqasm::Stream> streams_;
  MwAuraExPlaybackInfo* info_ = nullptr;
};

TEST_F(SequencerTest, NotesStartAtTheirTimesAndTheSequenceEndsWithItsSounds) {
  seqasm::Stream& s = NewStream();
  s.Note(1, 5).Wait(100).Note(2, 6).Stop();
  Sequence({&s});
  Frame(0);
  ASSERT_EQ(notes_.size(), 1u);
  for (int32_t i = 0; i < 9; ++i) Frame(10);
  EXPECT_EQ(notes_.size(), 1u) << "the wait is not over";
  Frame(10);
  ASSERT_EQ(notes_.size(), 2u);
  EXPECT_EQ(notes_[1].clock_ms - notes_[0].clock_ms, 100);
  EXPECT_EQ(notes_[0].target, 1);
  EXPECT_EQ(notes_[1].sound_number, 6);
  EXPECT_EQ(notes_[1].track_index, 0);
  EXPECT_GE(notes_[1].sound_id, 0);
  EXPECT_EQ(mwAuraExSequencer_GetStatus(info_), 2);
  // The stream has ended; the sequence lasts while its sounds play.
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(mwAuraSoundPlayer_GetSoundStatusById(notes_[1].sound_id), MW_AURA_SOUND_STATUS_PLAYEND);
  EXPECT_EQ(mwAuraExSequencer_GetNumRunning(), 0);
}

TEST_F(SequencerTest, SpeedRatioCarriesFractionsAndPausesDoNotJump) {
  seqasm::Stream& s = NewStream();
  s.Wait(100000).Stop();
  MwAuraExSequenceItem* item = Sequence({&s});
  Frame(0);
  mwAuraEx_Lock();
  mwAuraExSequenceItem_SetSpeedRatio(item, 0.75f);
  mwAuraEx_Unlock();
  std::vector<int32_t> steps;
  int32_t last = mwAuraExSequenceItem_GetElapsed(item);
  for (int32_t i = 0; i < 4; ++i) {
    Frame(10);
    steps.push_back(mwAuraExSequenceItem_GetElapsed(item) - last);
    last = mwAuraExSequenceItem_GetElapsed(item);
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{7, 8, 7, 8}));
  mwAuraEx_Lock();
  mwAuraExSequenceItem_SetSpeedRatio(item, 1.0f);
  mwAuraExPlaybackInfo_SetPauseFlags(info_, 1);
  mwAuraEx_Unlock();
  for (int32_t i = 0; i < 5; ++i) Frame(10);
  EXPECT_EQ(mwAuraExSequenceItem_GetElapsed(item), last);
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_SetPauseFlags(info_, 0);
  mwAuraEx_Unlock();
  Frame(10);
  EXPECT_EQ(mwAuraExSequenceItem_GetElapsed(item), last + 10) << "no jump after the pause";
}

TEST_F(SequencerTest, LoopCountsRepeatTheSection) {
  struct Case {
    int16_t count;
    int32_t frames;
    size_t notes;
  };
  const Case cases[] = {{2, 100, 3}, {1, 100, 2}, {-1, 50, 50}};
  start_sounds_ = false;
  for (const Case& c : cases) {
    notes_.clear();
    seqasm::Stream& s = NewStream();
    s.LoopStart(1, c.count).Note(0).Wait(10).LoopEnd(1, 10).Stop();
    Sequence({&s});
    for (int32_t i = 0; i < c.frames; ++i) Frame(10);
    EXPECT_EQ(notes_.size(), c.notes) << "count " << c.count;
    mwAuraEx_Lock();
    mwAuraExPlaybackInfo_Stop(info_, 0, 1);
    mwAuraEx_Unlock();
    Frame(10);
    EXPECT_TRUE(Finished());
  }
}

TEST_F(SequencerTest, ALoopingItemReadsItsInitialCommandsAgainAtEachRestart) {
  start_sounds_ = false;
  seqasm::Stream initial;
  initial.Begin(2).PutU16(5000).End().Begin(99).PutU16(7).End();
  seqasm::Stream& s = NewStream();
  s.Note(1).Wait(30).Stop();
  mwAuraEx_Lock();
  MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
  MwAuraExSequenceItemDesc d{};
  mwAuraExSequenceItem_SetDefaultDesc(&d);
  d.loop = 1;
  d.initial_begin = initial.begin();
  d.initial_end = initial.end();
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(seq, &d);
  ASSERT_NE(AddTrack(item, s), nullptr);
  mwAuraEx_Unlock();
  Frame(0);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].selector_name_index, 7u);
  // The cue data changes while the first pass plays: the restart reads it.
  initial.bytes()[9] = 9;
  for (int32_t i = 0; i < 4 && notes_.size() < 2; ++i) Frame(10);
  ASSERT_EQ(notes_.size(), 2u) << "the item started again";
  EXPECT_EQ(notes_[1].selector_name_index, 9u);
  EXPECT_EQ(notes_[1].clock_ms - notes_[0].clock_ms, 40) << "from position 0 after the stream end";
  EXPECT_FALSE(Finished());
}

TEST_F(SequencerTest, SeekingJumpsIntoTheStreamAndRewinding) {
  start_sounds_ = false;
  seqasm::Stream& s = NewStream();
  s.NoteFor(1, 0, 50).Wait(100).NoteFor(2, 0, 500).Wait(100).Note(3).Wait(1000).Stop();
  MwAuraExSequenceItem* item = Sequence({&s});
  mwAuraEx_Lock();
  mwAuraExSequenceItem_Seek(item, 150);
  mwAuraEx_Unlock();
  Frame(0);
  // At 150 ms the first note's 50 ms are over; the second has played 50 ms.
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].target, 2);
  EXPECT_EQ(notes_[0].offset, -50);
  EXPECT_EQ(mwAuraExSequenceItem_GetElapsed(item), 150);
  for (int32_t i = 0; i < 4; ++i) Frame(10);
  EXPECT_EQ(notes_.size(), 1u);
  Frame(10);
  ASSERT_EQ(notes_.size(), 2u) << "the stream goes on from the seek position";
  EXPECT_EQ(notes_[1].target, 3);
  EXPECT_EQ(mwAuraExSequenceItem_GetElapsed(item), 200);
  // Seeking to 0 rewinds: the stream starts over.
  mwAuraEx_Lock();
  mwAuraExSequenceItem_Seek(item, 0);
  mwAuraExSequenceItem_Seek(nullptr, 0);
  mwAuraExSequenceItem_Seek(item, -1);  // refused: the seek to 0 stands
  mwAuraEx_Unlock();
  Frame(10);
  ASSERT_EQ(notes_.size(), 3u);
  EXPECT_EQ(notes_[2].target, 1);
  EXPECT_EQ(notes_[2].offset, 0);
  EXPECT_EQ(mwAuraExSequenceItem_GetElapsed(item), 0);
  for (int32_t i = 0; i < 10; ++i) Frame(10);
  ASSERT_EQ(notes_.size(), 4u);
  EXPECT_EQ(notes_[3].target, 2);
  EXPECT_EQ(notes_[3].clock_ms - notes_[2].clock_ms, 100);
}

TEST_F(SequencerTest, NotesOfAConditionedTrackSoundOnlyForTheirSelectorLabel) {
  start_sounds_ = false;
  seqasm::Stream& conditioned = NewStream();
  seqasm::Stream& free = NewStream();
  for (seqasm::Stream* s : {&conditioned, &free})
    s->Note(1).Wait(10).Note(2).Wait(10).Note(3).Wait(10).Note(4).Wait(10).Stop();
  mwAuraEx_Lock();
  MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(seq, nullptr);
  MwAuraExSequenceTrackDesc d{};
  d.index = 0;
  d.time_control = 0xFFFF;
  d.main_begin = conditioned.begin();
  d.main_end = conditioned.end();
  d.selector_condition = 1;
  d.selector = 2;
  d.label = 1;
  ASSERT_NE(mwAuraExSequenceItem_AddTrack(item, &d), nullptr);
  ASSERT_NE(AddTrack(item, free, 1), nullptr);
  mwAuraEx_Unlock();
  auto targets_of = [&](int32_t track) {
    std::vector<int32_t> t;
    for (const NoteStart& n : notes_)
      if (n.track_index == track) t.push_back(n.target);
    return t;
  };
  Frame(0);  // no label for selector 2 yet: silent
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraExSequenceItem_SetSelectorLabel(item, 2, 1), 1);
  EXPECT_EQ(mwAuraExSequenceItem_SetSelectorLabel(item, 5, 0), 1);
  mwAuraEx_Unlock();
  Frame(10);  // the item's label matches
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraExSequencer_SetSelectorLabel(info_, 2, 0), 1);
  mwAuraEx_Unlock();
  Frame(10);  // the playback's label comes first and differs
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraExSequencer_SetSelectorLabel(info_, 2, -1), 1);  // removed: the item's again
  mwAuraEx_Unlock();
  Frame(10);
  EXPECT_EQ(targets_of(0), (std::vector<int32_t>{2, 4}));
  EXPECT_EQ(targets_of(1), (std::vector<int32_t>{1, 2, 3, 4})) << "a track without condition";
  mwAuraEx_Lock();
  for (int32_t s = 10; s < 10 + MW_AURAEX_SEQUENCER_SELECTOR_LABELS - 2; ++s)
    EXPECT_EQ(mwAuraExSequenceItem_SetSelectorLabel(item, s, 0), 1);
  EXPECT_EQ(mwAuraExSequenceItem_SetSelectorLabel(item, 99, 0), 0) << "full";
  EXPECT_EQ(mwAuraExSequenceItem_SetSelectorLabel(item, 2, 3), 1) << "an update still fits";
  EXPECT_EQ(mwAuraExSequencer_SetSelectorLabel(nullptr, 2, 0), 0);
  mwAuraEx_Unlock();
}

TEST_F(SequencerTest, AConditionedNoteFallsBackOnTheGlobalLabelOfTheScfSelector) {
  // Selector 1 ("Mood") starts at its SCF default "Tense" (label 1).
  scfwriter::Scf scf;
  scf.selectors = {{"Other", {"a"}}, {"Mood", {"Calm", "Tense"}, 1}};
  const std::vector<uint8_t> image = scfwriter::Write(scf);
  MwAuraExScfRequirements r{};
  ASSERT_EQ(mwAuraExScf_ReadRequirements(image.data(), static_cast<int64_t>(image.size()), &r), 1);
  ASSERT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
  ASSERT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 1);
  EXPECT_EQ(mwAuraExScf_GetSelectorState(0), -1) << "no default";
  EXPECT_EQ(mwAuraExScf_GetSelectorState(1), 1);
  start_sounds_ = false;
  seqasm::Stream& conditioned = NewStream();
  conditioned.Note(1).Wait(10).Note(2).Wait(10).Note(3).Wait(10).Note(4).Wait(10).Stop();
  mwAuraEx_Lock();
  MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(seq, nullptr);
  MwAuraExSequenceTrackDesc d{};
  d.time_control = 0xFFFF;
  d.main_begin = conditioned.begin();
  d.main_end = conditioned.end();
  d.selector_condition = 1;
  d.selector = 1;
  d.label = 1;
  ASSERT_NE(mwAuraExSequenceItem_AddTrack(item, &d), nullptr);
  mwAuraEx_Unlock();
  Frame(0);  // the SCF's default label matches
  EXPECT_EQ(mwAuraExScf_SetSelectorState(1, 0), 1);
  Frame(10);  // the game set "Calm"
  EXPECT_EQ(mwAuraExScf_SetSelectorState(1, 1), 1);
  Frame(10);
  mwAuraEx_Lock();
  EXPECT_EQ(mwAuraExSequenceItem_SetSelectorLabel(item, 1, 0), 1);
  mwAuraEx_Unlock();
  Frame(10);  // the item's own label comes before the global one
  std::vector<int32_t> targets;
  for (const NoteStart& n : notes_) targets.push_back(n.target);
  EXPECT_EQ(targets, (std::vector<int32_t>{1, 3}));
  {
    mwtest::ErrorCapture errors;
    EXPECT_EQ(mwAuraExScf_SetSelectorState(1, 2), 0);
    EXPECT_EQ(mwAuraExScf_SetSelectorState(2, 0), 0);
    EXPECT_EQ(mwAuraExScf_SetSelectorState(-1, 0), 0);
    EXPECT_TRUE(errors.Has("E2026121680:Selector 1 has no such label.")) << errors.Dump();
    EXPECT_EQ(mwAuraExScf_GetSelectorState(1), 1) << "refused changes leave it";
  }
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_StopWithoutRelease(info_, 0);
  mwAuraExPlaybackInfo_Destroy(info_);
  info_ = nullptr;
  mwAuraEx_Unlock();
  EXPECT_EQ(mwAuraExScf_SetSelectorState(1, 0), 1);
  mwAuraExScf_Unregister();
  EXPECT_EQ(mwAuraExScf_GetSelectorState(1), -1) << "no SCF, no selectors";
  ASSERT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
  ASSERT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 1);
  EXPECT_EQ(mwAuraExScf_GetSelectorState(1), 1) << "a new registration starts at the default";
  mwAuraExScf_Unregister();
}

TEST_F(SequencerTest, TrackCategoryActionsSetTheirParameterWhileAKeyIsRaised) {
  // bgm raises key 7 in voice when it starts playing (held 100 ms).
  scfwriter::Scf scf;
  scf.categories = {{"bgm", 0, 1.0f, 10}, {"voice", -1, 1.0f, 13}};
  scf.category_groups = {"music"};
  scf.categories_per_playback = 4;
  scf.category_actions = {{0, 1, 0xFFFF, 1.0f, 0, 0, 0, 0, 7, 0xFFFF, 0, 1, 100}};
  const std::vector<uint8_t> image = scfwriter::Write(scf);
  MwAuraExScfRequirements r{};
  ASSERT_EQ(mwAuraExScf_ReadRequirements(image.data(), static_cast<int64_t>(image.size()), &r), 1);
  ASSERT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
  ASSERT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 1);
  start_sounds_ = false;
  seqasm::Stream& s = NewStream();
  s.Wait(1000).Stop();
  const MwAuraExSequenceCategoryAction actions[] = {{9, MW_AURAEX_PARAM_PITCH, 300.0f},
                                                    {7, MW_AURAEX_PARAM_VOLUME, 0.25f}};
  mwAuraEx_Lock();
  ASSERT_GE(mwAuraExPlaybackInfo_AddCategory(info_, 1), 0);  // voice
  MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(seq, nullptr);
  MwAuraExSequenceTrackDesc d{};
  d.time_control = 0xFFFF;
  d.main_begin = s.begin();
  d.main_end = s.end();
  d.category_actions = actions;
  d.num_category_actions = 2;
  ASSERT_NE(mwAuraExSequenceItem_AddTrack(item, &d), nullptr);
  mwAuraEx_Unlock();
  MwAuraExParameterSetHn set = mwAuraExPlaybackInfo_GetParameterSet(info_);
  Frame(10);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(set, MW_AURAEX_PARAM_VOLUME), MW_AURAEX_PARAMETER_UNSET)
      << "no key yet";
  mwAuraEx_Lock();
  mwAuraExCategory_CountUp(0, 1, 1);  // bgm plays: key 7 in voice
  mwAuraEx_Unlock();
  Frame(10);
  float v = 0.0f;
  EXPECT_EQ(mwAuraExParameter_Get(set, MW_AURAEX_PARAM_VOLUME, &v), 1);
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_EQ(mwAuraExParameter_GetStoredBits(set, MW_AURAEX_PARAM_PITCH), MW_AURAEX_PARAMETER_UNSET)
      << "key 9 was never raised";
  mwAuraEx_Lock();
  mwAuraExCategory_CountDown(0, 1, 1);
  mwAuraExPlaybackInfo_StopWithoutRelease(info_, 0);
  mwAuraExPlaybackInfo_Destroy(info_);
  info_ = nullptr;
  mwAuraEx_Unlock();
  mwAuraExScf_Unregister();
}

TEST_F(SequencerTest, NestedItemsRunInTheirParentsFrameAndKeepItAlive) {
  start_sounds_ = false;
  seqasm::Stream& outer = NewStream();
  outer.Note(1).Wait(20).Stop();
  seqasm::Stream& inner = NewStream();
  inner.Note(2).Wait(50).Note(3).Wait(20).Stop();
  seqasm::Stream& endless = NewStream();
  endless.Wait(100000).Stop();
  MwAuraExSequenceItem* parent = Sequence({&outer});
  mwAuraEx_Lock();
  MwAuraExSequenceItem* child = mwAuraExSequenceItem_AddChild(parent, nullptr);
  ASSERT_NE(child, nullptr);
  ASSERT_NE(AddTrack(child, inner, 4), nullptr);
  mwAuraEx_Unlock();
  EXPECT_EQ(mwAuraExSequenceItem_GetNumChildren(parent), 1);
  Frame(0);
  ASSERT_EQ(notes_.size(), 2u);
  EXPECT_EQ(notes_[1].target, 2);
  EXPECT_EQ(notes_[1].track_index, 4);
  for (int32_t i = 0; i < 5; ++i) Frame(10);
  ASSERT_EQ(notes_.size(), 3u);
  EXPECT_EQ(notes_[2].clock_ms - notes_[1].clock_ms, 50);
  EXPECT_FALSE(Finished()) << "the parent's stream ended; its child still runs";
  ASSERT_TRUE(RunUntilFinished());
  // Stopping a playback stops the nested items with it.
  mwAuraEx_Lock();
  MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
  MwAuraExSequenceItem* top = mwAuraExSequence_AddItem(seq, nullptr);
  MwAuraExSequenceItem* nested = mwAuraExSequenceItem_AddChild(top, nullptr);
  ASSERT_NE(AddTrack(nested, endless), nullptr);
  mwAuraEx_Unlock();
  Frame(10);
  Frame(10);
  EXPECT_FALSE(Finished());
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Stop(info_, 0, 1);
  mwAuraEx_Unlock();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(mwAuraExSequencer_GetNumRunning(), 0);
}

TEST_F(SequencerTest, ALoopWithoutAWaitHoldsItsTrackForTheFrameOnly) {
  seqasm::Stream& s = NewStream();
  s.LoopStart(1, -1).Callback(3).LoopEnd(1, 0).Stop();
  Sequence({&s});
  mwtest::ErrorCapture errors;
  Frame(10);
  Frame(10);
  EXPECT_EQ(errors.Count("W2026121522"), 1) << errors.Dump();
  EXPECT_GT(SeqCallbacks::calls.size(), 1000u);
  EXPECT_LE(SeqCallbacks::calls.size(), 2u * MW_AURAEX_SEQUENCER_COMMANDS_PER_FRAME);
  EXPECT_FALSE(Finished());
}

TEST_F(SequencerTest, RandomTimeIsSharedByTheTracksOfAFrameAndNeverRepeats) {
  start_sounds_ = false;
  seqasm::Stream& a = NewStream();
  a.RandomJump({10, 20, 30, 40}).Note(1).Stop();
  seqasm::Stream& b = NewStream();
  b.RandomJump({10, 20, 30, 40}).Note(2).Stop();
  seqasm::Stream& shorter = NewStream();
  shorter.RandomJump({10, 20}).Note(3).Stop();
  const auto previous = [](const seqasm::Stream& s) {
    return static_cast<int32_t>((s.bytes()[5] << 8) | s.bytes()[6]);
  };
  int32_t last = -1;
  for (int32_t round = 0; round < 40; ++round) {
    Sequence({&a, &b, &shorter});
    Frame(10);
    const int32_t chosen = previous(a);
    ASSERT_GE(chosen, 0);
    ASSERT_LT(chosen, 4);
    EXPECT_EQ(previous(b), chosen) << "the tracks of a frame take the same index";
    EXPECT_LE(previous(shorter), 1) << "a shorter list is never read past";
    EXPECT_NE(chosen, last) << "the previous index is not drawn again";
    last = chosen;
    mwAuraEx_Lock();
    mwAuraExPlaybackInfo_Stop(info_, 0, 1);
    mwAuraEx_Unlock();
    Frame(10);
    ASSERT_TRUE(Finished());
  }
}

TEST_F(SequencerTest, CallbacksComeFromTheFirstTrackAndUnknownCommandsAreSkipped) {
  start_sounds_ = false;
  seqasm::Stream& first = NewStream();
  first.Callback(7).Command(4242, {1, 2, 3, 4, 5}).Note(3).Stop();
  seqasm::Stream& other = NewStream();
  other.Callback(8).Stop();
  mwtest::ErrorCapture errors;
  Sequence({&first, &other});
  Frame(10);
  ASSERT_EQ(SeqCallbacks::calls.size(), 1u);
  EXPECT_EQ(SeqCallbacks::calls[0].value, 7);
  EXPECT_EQ(SeqCallbacks::calls[0].code, 1251);
  EXPECT_EQ(SeqCallbacks::calls[0].id, mwAuraExPlaybackInfo_GetId(info_));
  EXPECT_TRUE(errors.Has("W2010012501:Not support command(4242)")) << errors.Dump();
  ASSERT_EQ(notes_.size(), 1u) << "the cursor moved past the unknown command";
  EXPECT_EQ(notes_[0].target, 3);
}

TEST_F(SequencerTest, DamagedStreamsEndTheirTrack) {
  start_sounds_ = false;
  struct Case {
    const char* name;
    std::vector<uint8_t> tail;
  };
  const Case cases[] = {
      {"length past the end", {0x07, 0xD0, 0x40, 0x00, 0x01}},
      {"note shorter than its fields", {0x07, 0xD0, 0x02, 0x00, 0x01}},
      {"header cut", {0x07, 0xD0}},
  };
  for (const Case& c : cases) {
    notes_.clear();
    seqasm::Stream& s = NewStream();
    s.Note(1);
    for (uint8_t b : c.tail) s.bytes().push_back(b);
    mwtest::ErrorCapture errors;
    MwAuraExSequenceItem* item = Sequence({&s});
    MwAuraExSequenceTrackItem* track = mwAuraExSequenceItem_GetTrack(item, 0);
    Frame(10);
    EXPECT_EQ(notes_.size(), 1u) << c.name;
    EXPECT_TRUE(errors.Has("E2026121521")) << c.name << errors.Dump();
    EXPECT_TRUE(Finished() || mwAuraExSequenceTrack_GetState(track) == MW_AURAEX_STREAM_ENDED)
        << c.name;
    Frame(10);
    EXPECT_TRUE(Finished()) << c.name;
  }
}

// Block transitions: the test plays the player block, linking the next block
// a request names.
struct BlockRequests {
  static inline int32_t next_index = 1;
  static inline std::vector<int32_t> timings;
  static int32_t Request(MwAuraExBlockSequence* block, int32_t timing, int32_t) {
    timings.push_back(timing);
    MwAuraExSequenceItem* next = mwAuraExBlockSequence_FindBlock(block, next_index);
    if (next == nullptr) return 0;
    mwAuraExBlockSequence_SetNext(block, next);
    return 1;
  }
};

class BlockSequenceTest : public SequencerTest {
 protected:
  void SetUp() override {
    SequencerTest::SetUp();
    BlockRequests::next_index = 1;
    BlockRequests::timings.clear();
    sequencer_hooks_.request_transition = BlockRequests::Request;
  }
  MwAuraExSequenceItem* Block(MwAuraExBlockSequence* block, uint16_t index, seqasm::Stream& s,
                              uint8_t behaviour = 0, uint8_t type = 9) {
    MwAuraExSequenceItemDesc d{};
    mwAuraExSequenceItem_SetDefaultDesc(&d);
    d.block_index = index;
    d.previous_behaviour = behaviour;
    d.transition_type = type;
    MwAuraExSequenceItem* item = mwAuraExBlockSequence_AddBlock(block, &d);
    EXPECT_NE(AddTrack(item, s, 0), nullptr);
    return item;
  }
  MwAuraExBlockSequence* Blocks() {
    MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
    return mwAuraExSequence_AddBlockSequence(seq);
  }
};

TEST_F(BlockSequenceTest, ABlockEndSwitchesToTheRequestedBlock) {
  seqasm::Stream& a = NewStream();
  a.Note(10).Wait(50).EndBlock();
  seqasm::Stream& b = NewStream();
  b.Note(20).Wait(1000).Stop();
  mwAuraEx_Lock();
  MwAuraExBlockSequence* block = Blocks();
  MwAuraExSequenceItem* first = Block(block, 0, a);
  MwAuraExSequenceItem* second = Block(block, 1, b);
  mwAuraEx_Unlock();
  EXPECT_EQ(mwAuraExBlockSequence_GetCurrent(block), first);
  for (int32_t i = 0; i < 6; ++i) Frame(10);
  EXPECT_EQ(BlockRequests::timings, (std::vector<int32_t>{10}));
  // The block switches once its stopped sound has gone.
  ASSERT_TRUE(FramesUntil([&] { return notes_.size() == 2; }));
  EXPECT_EQ(mwAuraExBlockSequence_GetCurrent(block), second);
  EXPECT_EQ(SeqCallbacks::blocks, (std::vector<int32_t>{1}));
  EXPECT_EQ(notes_[1].target, 20);
  EXPECT_NE(mwAuraSoundPlayer_GetSoundStatusById(notes_[0].sound_id), MW_AURA_SOUND_STATUS_PLAYING);
  const uint32_t handle = mwAuraExBlockSequence_GetHandle(block);
  EXPECT_EQ(mwAuraExBlockSequence_FromHandle(handle), block);
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Stop(info_, 0, 1);
  mwAuraEx_Unlock();
  ASSERT_TRUE(RunUntilFinished());
  EXPECT_EQ(mwAuraExBlockSequence_FromHandle(handle), nullptr) << "a stale handle";
}

TEST_F(BlockSequenceTest, TypeElevenToTheSameBlockIndexKeepsTheSounds) {
  seqasm::Stream& a = NewStream();
  a.Note(10).Wait(50).EndBlock();
  seqasm::Stream& again = NewStream();
  again.Wait(1000).Stop();
  mwAuraEx_Lock();
  MwAuraExBlockSequence* block = Blocks();
  Block(block, 0, a);
  MwAuraExSequenceItem* next = Block(block, 0, again, 0, 11);
  mwAuraEx_Unlock();
  Frame(10);
  mwAuraEx_Lock();
  mwAuraExBlockSequence_SetNext(block, next);  // requested before the block ends
  mwAuraEx_Unlock();
  for (int32_t i = 0; i < 6; ++i) Frame(10);
  EXPECT_EQ(mwAuraExBlockSequence_GetCurrent(block), next);
  EXPECT_EQ(mwAuraExSequenceTrack_GetNumSounds(mwAuraExSequenceItem_GetTrack(next, 0)), 1);
  Step();
  EXPECT_NE(mwAuraSoundPlayer_GetSoundStatusById(notes_[0].sound_id), MW_AURA_SOUND_STATUS_PLAYEND)
      << "the sound moved to the new block and plays on";
}

TEST_F(BlockSequenceTest, ACurrentBlockEndingWithoutNextWhileOthersPlayWarnsOnce) {
  BlockRequests::next_index = -1;
  seqasm::Stream& a = NewStream();
  a.Note(10).Wait(20).EndBlock();
  seqasm::Stream& b = NewStream();
  b.Wait(20).Stop();
  mwAuraEx_Lock();
  MwAuraExBlockSequence* block = Blocks();
  Block(block, 0, a, 1);  // lets its sound finish
  MwAuraExSequenceItem* next = Block(block, 1, b);
  mwAuraEx_Unlock();
  mwtest::ErrorCapture errors;
  Frame(10);
  mwAuraEx_Lock();
  mwAuraExBlockSequence_SetNext(block, next);
  mwAuraEx_Unlock();
  for (int32_t i = 0; i < 6; ++i) Frame(10);
  EXPECT_EQ(errors.Count("W2012021700"), 1) << errors.Dump();
  EXPECT_EQ(mwAuraExBlockSequence_GetCurrent(block), nullptr);
  EXPECT_FALSE(Finished()) << "the finishing sound keeps the sequence";
  ASSERT_TRUE(RunUntilFinished());
}

TEST_F(SequencerTest, TheSecondStreamKeepsItsOwnClockAndLoops) {
  start_sounds_ = false;
  seqasm::Stream& main = NewStream();
  main.Note(1).Wait(1000).Stop();
  seqasm::Stream& second = NewStream();
  second.LoopStart(1, 1).Note(5).Wait(40).LoopEnd(1, 40).Note(6).Stop();
  mwAuraEx_Lock();
  MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(seq, nullptr);
  ASSERT_NE(AddTrack(item, main, 0, &second), nullptr);
  mwAuraEx_Unlock();
  for (int32_t i = 0; i < 12; ++i) Frame(10);
  std::vector<int32_t> targets;
  for (const NoteStart& n : notes_) targets.push_back(n.target);
  EXPECT_EQ(targets, (std::vector<int32_t>{5, 1, 5, 6}));
  ASSERT_EQ(notes_.size(), 4u);
  EXPECT_EQ(notes_[2].clock_ms - notes_[0].clock_ms, 40);
  EXPECT_EQ(notes_[3].clock_ms - notes_[2].clock_ms, 40);
}

TEST_F(SequencerTest, TimedNotesStopWhenTheirDurationRunsOut) {
  seqasm::Stream& s = NewStream();
  s.NoteFor(1, 0, 50).Wait(1000).Stop();
  MwAuraExSequenceItem* item = Sequence({&s});
  Frame(0);
  ASSERT_EQ(notes_.size(), 1u);
  MwAuraExSequenceTrackItem* track = mwAuraExSequenceItem_GetTrack(item, 0);
  for (int32_t i = 0; i < 4; ++i) Frame(10);
  EXPECT_EQ(
      mwAuraSoundPlayer_GetSoundStatusById(notes_[0].sound_id) == MW_AURA_SOUND_STATUS_PLAYEND,
      false);
  EXPECT_EQ(mwAuraExSequenceTrack_GetNumSounds(track), 1);
  Frame(10);
  Frame(10);
  EXPECT_EQ(mwAuraExSequenceTrack_GetNumSounds(track), 0) << "stopped after 50 ms";
}

TEST_F(SequencerTest, PeriodicTriggersStartTheirBoundNoteUntilTheirCountRunsOut) {
  start_sounds_ = false;
  seqasm::Stream& s = NewStream();
  // A trigger every 30 ms, three repeats after the first firing, bound to target 4.
  s.Begin(1989).PutS32(30).PutU16(1).PutS16(3).End();
  s.Begin(2003).PutU16(4).PutU16(2).PutU16(1).End();
  s.Wait(1000).Stop();
  Sequence({&s});
  for (int32_t i = 0; i < 20; ++i) Frame(10);
  ASSERT_EQ(notes_.size(), 4u);
  for (size_t i = 1; i < notes_.size(); ++i) {
    EXPECT_EQ(notes_[i].target, 4);
    EXPECT_EQ(notes_[i].clock_ms - notes_[i - 1].clock_ms, 30);
  }
  // A trigger that no 2003 binds in its frame is dropped.
  notes_.clear();
  seqasm::Stream& unbound = NewStream();
  unbound.Begin(1990).PutS32(10).PutU16(9).End().Wait(1000).Stop();
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Stop(info_, 0, 1);
  mwAuraEx_Unlock();
  Frame(10);
  ASSERT_TRUE(Finished());
  Sequence({&unbound});
  for (int32_t i = 0; i < 10; ++i) Frame(10);
  EXPECT_TRUE(notes_.empty());
}

struct SeqBeats {
  static inline std::vector<uint32_t> seen;
  static void Report(void*, const MwAuraExBeatSyncCallbackInfo* info) {
    seen.push_back(info->beat);
  }
};

TEST_F(SequencerTest, ATempoCommandGivesThePlaybackBeats) {
  using Beats = SeqBeats;
  Beats::seen.clear();
  mwAuraExBeatSync_SetCallback(Beats::Report, nullptr);
  seqasm::Stream& s = NewStream();
  s.Tempo(600.0f, 4, 0xF).Note(1).Wait(1000).Stop();
  Sequence({&s});
  Frame(0);
  ASSERT_NE(info_->beat_sync, nullptr);
  // The beats follow the sound the note started (a beat every 100 ms).
  ASSERT_TRUE(StepUntil([&] { return Beats::seen.size() >= 2; }));
  EXPECT_EQ(Beats::seen[0], 0u);
  EXPECT_EQ(Beats::seen[1], 1u);
}

TEST_F(SequencerTest, StoppingThePlaybackStopsTheSequenceSounds) {
  seqasm::Stream& s = NewStream();
  s.Note(1).Wait(5000).Note(2).Stop();
  Sequence({&s});
  Frame(10);
  ASSERT_EQ(notes_.size(), 1u);
  ASSERT_TRUE(StepUntil([&] {
    return mwAuraSoundPlayer_GetSoundStatusById(notes_[0].sound_id) == MW_AURA_SOUND_STATUS_PLAYING;
  }));
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Stop(info_, 0, 9);
  mwAuraEx_Unlock();
  Frame(10);
  EXPECT_NE(mwAuraSoundPlayer_GetSoundStatusById(notes_[0].sound_id), MW_AURA_SOUND_STATUS_PLAYING)
      << "stopped at once, not played out";
  Frame(10);
  EXPECT_TRUE(Finished());
  EXPECT_EQ(notes_.size(), 1u);
  EXPECT_NE(mwAuraSoundPlayer_GetSoundStatusById(notes_[0].sound_id), MW_AURA_SOUND_STATUS_PLAYING);
}

struct ActionTargets {
  static inline MwAuraExPlaybackId target = MW_AURAEX_PLAYBACK_ID_NONE;
  static int32_t Collect(const MwAuraCuePlayConfig*, int32_t kind, int32_t, MwAuraExPlaybackId* ids,
                         int32_t max) {
    if (kind != 1 || max < 1 || target == MW_AURAEX_PLAYBACK_ID_NONE) return 0;
    ids[0] = target;
    return 1;
  }
};

TEST_F(SequencerTest, ActionCommandsMuteAndFadeOutTheTargetPlaybacks) {
  start_sounds_ = false;
  sequencer_hooks_.collect_targets = ActionTargets::Collect;
  seqasm::Stream& played = NewStream();
  played.Note(9).Wait(100000).Stop();
  seqasm::Stream& control = NewStream();
  control.Begin(7102).PutU16(3).PutU16(0).PutU8(1).End();             // mute track 3
  control.Wait(30).Begin(7110).PutU16(50).PutU8(0).PutU8(100).End();  // fade out over 50 ms, stop
  control.Wait(100000).Stop();
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* target = mwAuraExPlaybackInfo_Create(nullptr);
  ActionTargets::target = mwAuraExPlaybackInfo_GetId(target);
  MwAuraExSequence* target_seq = mwAuraExSequence_Create(target);
  MwAuraExSequenceItem* target_item = mwAuraExSequence_AddItem(target_seq, nullptr);
  MwAuraExSequenceTrackItem* muted = AddTrack(target_item, played, 3);
  MwAuraExSequence* seq = mwAuraExSequence_Create(info_);
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(seq, nullptr);
  MwAuraExSequenceTrackDesc d{};
  d.index = 0;
  d.time_control = 0xFFFF;
  d.main_begin = control.begin();
  d.main_end = control.end();
  d.action_kind = 1;
  ASSERT_NE(mwAuraExSequenceItem_AddTrack(item, &d), nullptr);
  mwAuraEx_Unlock();
  Frame(10);
  EXPECT_EQ(mwAuraExSequenceTrack_IsMuted(muted), 1);
  for (int32_t i = 0; i < 3; ++i) Frame(10);
  EXPECT_EQ(mwAuraExSequenceItem_GetFadeState(target_item), 3);
  Frame(20);
  float volume = 1.0f;
  mwAuraEx_Lock();
  mwAuraExParameter_Get(mwAuraExSequenceItem_GetParameterSet(target_item),
                        MW_AURAEX_PARAM_FADE_VOLUME, &volume);
  mwAuraEx_Unlock();
  EXPECT_GT(volume, 0.0f);
  EXPECT_LT(volume, 1.0f);
  // The fade ends and the target playback is stopped, its sequence with it.
  for (int32_t i = 0; i < 8 && target->sequence != nullptr; ++i) Frame(10);
  EXPECT_EQ(target->sequence, nullptr);
  EXPECT_FALSE(Finished()) << "the controlling sequence goes on";
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_Destroy(target);
  mwAuraEx_Unlock();
  ActionTargets::target = MW_AURAEX_PLAYBACK_ID_NONE;
}

struct SeqSheetStrings {
  static inline const std::vector<const char*> strings = {"Intensity", "High", "Low"};
  static const char* At(const void*, uint32_t index) {
    return index < strings.size() ? strings[index] : nullptr;
  }
};

TEST_F(SequencerTest, ASelectorActionSetsTheLabelThatTheTargetNotesWaitFor) {
  scfwriter::Scf scf;
  scf.selectors = {{"Intensity", {"Low", "High"}}};
  const std::vector<uint8_t> image = scfwriter::Write(scf);
  MwAuraExScfRequirements r{};
  ASSERT_EQ(mwAuraExScf_ReadRequirements(image.data(), static_cast<int64_t>(image.size()), &r), 1);
  ASSERT_EQ(mwAuraExScf_InitializeArea(&r, nullptr, 0), 1);
  ASSERT_EQ(mwAuraExScf_Register(image.data(), static_cast<int64_t>(image.size())), 1);
  int32_t si = -1;
  int32_t high = -1;
  int32_t low = -1;
  ASSERT_EQ(mwAuraExScf_FindSelectorLabel("Intensity", "High", &si, &high), 1);
  ASSERT_EQ(mwAuraExScf_FindSelectorLabel("Intensity", "Low", &si, &low), 1);
  start_sounds_ = false;
  sequencer_hooks_.collect_targets = ActionTargets::Collect;
  const MwAuraExCueSheetView sheet{nullptr, 0x1000000, SeqSheetStrings::At, nullptr};
  seqasm::Stream& for_high = NewStream();
  for_high.Wait(30).Note(5).Wait(100000).Stop();
  seqasm::Stream& for_low = NewStream();
  for_low.Wait(30).Note(6).Wait(100000).Stop();
  seqasm::Stream& control = NewStream();
  control.Wait(10).Begin(7104).PutU16(0).PutU16(1).End().Wait(100000).Stop();
  mwAuraEx_Lock();
  MwAuraExPlaybackInfo* target = mwAuraExPlaybackInfo_Create(nullptr);
  ActionTargets::target = mwAuraExPlaybackInfo_GetId(target);
  MwAuraExSequenceItem* target_item =
      mwAuraExSequence_AddItem(mwAuraExSequence_Create(target), nullptr);
  for (auto [stream, label] : {std::pair{&for_high, high}, std::pair{&for_low, low}}) {
    MwAuraExSequenceTrackDesc t{};
    t.time_control = 0xFFFF;
    t.main_begin = stream->begin();
    t.main_end = stream->end();
    t.selector_condition = 1;
    t.selector = static_cast<uint16_t>(si);
    t.label = static_cast<uint16_t>(label);
    ASSERT_NE(mwAuraExSequenceItem_AddTrack(target_item, &t), nullptr);
  }
  MwAuraExSequenceItemDesc id{};
  mwAuraExSequenceItem_SetDefaultDesc(&id);
  id.sheet = &sheet;
  MwAuraExSequenceItem* item = mwAuraExSequence_AddItem(mwAuraExSequence_Create(info_), &id);
  MwAuraExSequenceTrackDesc d{};
  d.time_control = 0xFFFF;
  d.main_begin = control.begin();
  d.main_end = control.end();
  d.action_kind = 1;
  ASSERT_NE(mwAuraExSequenceItem_AddTrack(item, &d), nullptr);
  mwAuraEx_Unlock();
  for (int32_t i = 0; i < 5; ++i) Frame(i == 0 ? 0 : 10);
  ASSERT_EQ(notes_.size(), 1u);
  EXPECT_EQ(notes_[0].target, 5) << "only the track waiting for High";
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_StopWithoutRelease(target, 0);
  mwAuraExPlaybackInfo_Destroy(target);
  mwAuraExPlaybackInfo_StopWithoutRelease(info_, 0);
  mwAuraExPlaybackInfo_Destroy(info_);
  info_ = nullptr;
  mwAuraEx_Unlock();
  ActionTargets::target = MW_AURAEX_PLAYBACK_ID_NONE;
  mwAuraExScf_Unregister();
}

TEST_F(SequencerTest, ASequenceWhosePlaybackIsDestroyedStopsWithoutIt) {
  seqasm::Stream& s = NewStream();
  s.Note(1).Wait(30).Note(2).Wait(1000).Stop();
  Sequence({&s});
  Frame(10);
  ASSERT_EQ(notes_.size(), 1u);
  mwAuraEx_Lock();
  mwAuraExPlaybackInfo_StopWithoutRelease(info_, 0);
  mwAuraExPlaybackInfo_Destroy(info_);
  info_ = mwAuraExPlaybackInfo_Create(nullptr);  // the record taken again by another playback
  mwAuraEx_Unlock();
  for (int32_t i = 0; i < 5; ++i) Frame(10);
  EXPECT_EQ(mwAuraExSequencer_GetNumRunning(), 0);
  EXPECT_EQ(notes_.size(), 1u) << "no note plays for a playback that is gone";
  EXPECT_EQ(info_->sequence, nullptr);
}

}  // namespace
