#pragma once
// The chips of a group's leading machine on the group dispatch screens: a
// machine's icon, or for the machines shown by their general picture (too
// large for an icon, or named in the system constants) that picture. The
// pictures come from the chip service, so they appear once it has loaded
// them: callers set the chips again on later frames. Main thread only.

namespace LayoutAnime {
class LayoutNodeSprite;
}  // namespace LayoutAnime

namespace Military {
struct Group;
struct Machine;
}  // namespace Military

namespace GroupDispatch {

// The machine's icon (a warship's or a unit's, named after its spec).
// Null node: nothing; no machine: the node is hidden with no texture and
// alpha 0; otherwise it takes the chip's texture and alpha and is shown
// only when a texture came back.
void SetMachineChip(LayoutAnime::LayoutNodeSprite* node, const Military::Machine* machine);
// The same with the unit's general (status) picture; a machine that is not
// a unit clears the node.
void SetGeneralChip(LayoutAnime::LayoutNodeSprite* node, const Military::Machine* machine);
// The chips of the group's leader (GetGroupLeader): a crewed leader's
// machine shown by its general picture goes to both general nodes and the
// machine nodes are cleared; any other crewed leader's machine goes to
// both machine nodes and the general nodes are cleared. No group, no
// leader, no crew or no machine clears all four.
void SetGroupChips(const Military::Group* group, LayoutAnime::LayoutNodeSprite* machine0,
                   LayoutAnime::LayoutNodeSprite* machine1, LayoutAnime::LayoutNodeSprite* general0,
                   LayoutAnime::LayoutNodeSprite* general1);

}  // namespace GroupDispatch
