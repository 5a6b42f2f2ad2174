#pragma once
// Small helpers shared by the group dispatch screens: where their layout
// packages lie, a few layout-node operations, and the full-width number,
// time and percent texts they show. They keep no state.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LayoutAnime {
class LayoutNodeButton;
class LayoutNodeExternal;
}  // namespace LayoutAnime

namespace GroupDispatch {

// "data/layout/group_dispatch/<name>.zip": every group dispatch component
// finds its package there, and the package's layout carries the same name.
std::string MakeLayoutPath(std::string_view name);

// The full-width digits of |value| followed by "％"; with |withSign| a
// positive value gets "＋" and a negative one "－" in front, without it no
// sign is written.
std::string FormatPercent(int64_t value, bool withSign);
// A rate 0..1 as a whole percent (truncated, clamped to 0..100; not a
// number reads 0), without sign.
std::string FormatRate(float rate);
// "a／b" in full-width digits, without signs.
std::string FormatFraction(int64_t numerator, int64_t denominator);
// The number without sign, or "？？？？？" when there is none.
std::string FormatOptionalNumber(std::optional<int64_t> value);
// "hhh：mm：ss" in full-width digits: hours clamped to 0..999 (a negative
// time reads 0), minutes and seconds of the remainder clamped to 0..99.
// A leading hour digit that is 0 is an ideographic space: the hundreds
// digit, and the tens digit whenever it is 0 (105 hours read "１　５").
std::string FormatDuration(int64_t seconds);
// FormatDuration, or "－－－：－－：－－" when there is no time.
std::string FormatRemaining(std::optional<int64_t> seconds);
// The heading text id of group 0..3; 100200 for none or any other value.
int32_t GetGroupHeadingId(std::optional<int> group);
// The label text id of a mission field kind: 0..4 and 6; 0 for others.
int32_t GetKindLabelId(int kind);

// The button "Button" in the external node's layout; null when there is
// none, it is not a button, or the node is null.
LayoutAnime::LayoutNodeButton* GetActiveButtonNode(LayoutAnime::LayoutNodeExternal* external);
// Looks focused and/or disabled: state 2 for focused, +1 for disabled.
void SetButtonState(LayoutAnime::LayoutNodeButton* button, bool focused, bool enabled);
// Restarts the external node's package (when it has one) from frame 0,
// forwards, looping, at speed 1 in all its layouts.
void RestartLayoutAnime(LayoutAnime::LayoutNodeExternal* external);

}  // namespace GroupDispatch
