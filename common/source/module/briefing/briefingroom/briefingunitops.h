#pragma once
// The rules behind the management menu's design, development and exchange
// screens, apart from their layouts and input: which units two roster
// units design, which units a unit develops into, the exchange pool and
// the offers drawn from it, and the change of a machine into another spec.
// Everything works on the campaign block in memory; main thread only.

#include <cstdint>
#include <vector>

#include "common/source/module/database/machinespec.h"
#include "common/source/module/database/specid.h"

namespace Military {
struct Machine;
}

namespace BriefingRoom {

// Bit 0 of the machine's lock byte keeps its form from following the pilot;
// a machine of a fixed-form spec carries it from the moment it is made.
inline constexpr uint8_t kFormLockBit = 0x01;

// ---- Design ---------------------------------------------------------------------------

// One designable unit of the roster: the first pair (in slot order) that
// designs it and the unit it designs.
struct DesignEntry {
  int32_t ordinal = 0;
  int32_t indexA = -1;
  int32_t indexB = -1;
  Military::Machine* machineA = nullptr;
  Military::Machine* machineB = nullptr;
  Database::MachineSpec result;
};

// The unit two machines design (looked up by their product ids, in either
// order); an empty spec when the pair designs nothing or the design names a
// unit the spec table does not hold.
Database::MachineSpec FindDesignResult(const Military::Machine* a, const Military::Machine* b);
// Every unit some pair of roster units designs and that is not producible
// yet, once each, with the pair of lowest first slot.
std::vector<DesignEntry> BuildDesignEntries();
// The result's product id is already producible.
bool IsDesignRegistered(const Database::MachineSpec& result);
// Registers the result's product id for production (and its profile)
// unless it is producible already; true when it was registered.
bool RegisterDesignResult(const Database::MachineSpec& result);
// Registers every entry's result as above; the achievement check runs once
// when any was registered. The number registered.
int32_t RegisterDesignResults(const std::vector<DesignEntry>& entries);

// ---- Development ----------------------------------------------------------------------

struct DevelopTarget {
  Database::SpecId id;
  int32_t level = 0;  // the machine's level it needs
};

// The units the machine's product develops into, in table order.
std::vector<DevelopTarget> GetDevelopTargets(const Military::Machine* machine);
// The machine's level reaches the target's requirement.
bool CanDevelop(const Military::Machine* machine, const DevelopTarget& target);
// The player confirmed: the target is registered for production (and its
// profile) unless producible. Null spec, nothing registered, when the
// target is not in the spec table.
Database::MachineSpec ConfirmDevelopment(const DevelopTarget& target);

// Seat results handed back to the organisation board.
inline constexpr uint8_t kSeatNone = 0;
inline constexpr uint8_t kSeatKept = 2;
inline constexpr uint8_t kSeatMoved = 3;

// Turns the machine into the target spec and restarts it at level 1 (reset
// mask 2 for a development, 4 for an exchange): a unit that needs more team
// slots leaves the saved formations, a member's machine is seated again
// (which can fail when it no longer fits), and option parts the new spec
// cannot carry are unequipped. The seat result: 0 when the machine lost its
// member's seat, else 2 (3 when the seat moved the member).
uint8_t ChangeMachineSpec(Military::Machine* machine, const Database::MachineSpec& target,
                          uint8_t resetMask);
// Unequips every option part the machine's current spec cannot carry; the
// part records remain.
void RemoveUnequippableParts(Military::Machine* machine);
// Development of the machine into the target: the achievement check, then
// ChangeMachineSpec with mask 2. The seat result; kSeatNone and nothing
// changed when the target is not in the spec table.
uint8_t ApplyDevelopment(Military::Machine* machine, const Database::SpecId& target);

// ---- Exchange -------------------------------------------------------------------------

struct ExchangePoolGroup {
  int32_t value = 0;
  std::vector<Database::MachineSpec> specs;
};
using ExchangePool = std::vector<ExchangePoolGroup>;

// (int)(HP / 100 + EN + attack + defense + mobility) over the spec's base
// values; 0 for no spec.
int32_t GetSpecExchangeValue(const Database::MachineSpec& spec);
// Every tradeable, exchangeable unit spec (no carrier platform), grouped by
// its exchange value, groups in ascending value, specs in table order.
ExchangePool BuildExchangePool();
// The series group of a spec (0 when its series is not in the table).
int32_t GetSeriesGroup(const Database::MachineSpec& spec);
// The machine's worth measured on the spec of its product; the machine
// keeps its own spec pointer afterwards in every case.
int32_t GetMachineWorth(Military::Machine* machine);
// The offer of one series group (1..4), an empty spec when the pool holds
// none; the draw is reproducible from the machine's exchange seed.
Database::MachineSpec DrawOffer(Military::Machine* machine, const ExchangePool& pool,
                                int32_t seriesGroup);
// The offers of series groups 1 to 4, at most one each.
std::vector<Database::MachineSpec> DrawOffers(Military::Machine* machine, const ExchangePool& pool);
// Exchange of the machine for the target: the profile (not the product)
// is registered, the achievement check runs, then ChangeMachineSpec with
// mask 4. The seat result.
uint8_t ApplyExchange(Military::Machine* machine, const Database::MachineSpec& target);

}  // namespace BriefingRoom
