#pragma once
// Map weapons for the player-turn tests: the sample data's unit
// G1300U00100 gets one map weapon of each aim and target kind, and a large
// warship G1300W00300 (two cells wide facing up) charges. The patch goes to
// MoveWorld::Prepare.

#include <cstdint>

namespace MoveTest::MapWeapons {

// Weapon numbers of the test's map weapons (all on G1300U00100; the large
// warship G1300W00300 charges).
inline constexpr uint8_t kHook = 21;      // directional, hostile only: the hook shape
inline constexpr uint8_t kStorm = 22;     // no cells, area kind 1, every unit
inline constexpr uint8_t kAura = 23;      // no cells, area kind 2, not hostile
inline constexpr uint8_t kBarrage = 24;   // aim point: the reach, then the plus
inline constexpr uint8_t kFriends = 29;   // the hook shape, not hostile
inline constexpr uint8_t kEveryone = 30;  // the hook shape, every unit
inline constexpr uint8_t kVoid = 31;      // the hook shape, fired from space only

// The hook points up: (0,-1) (0,-2) (0,-3) (1,-3) (two wide, three high,
// so it turns). The plus is five cells round its centre; the reach is every
// cell within 1..6 steps.
inline const char* const kPatch =
    "n = len(src['range_shapes'])\n"
    "src['range_shapes'] += [\n"
    "  {'cells': [[0, -1], [0, -2], [0, -3], [1, -3]], 'chain_end': True},\n"
    "  {'cells': [], 'chain_end': True},\n"
    "  {'cells': [[0, -1], [-1, 0], [0, 0], [1, 0], [0, 1]], 'chain_end': True},\n"
    "  {'cells': [[x, y] for y in range(-6, 7) for x in range(-6, 7)\n"
    "             if 0 < abs(x) + abs(y) <= 6], 'chain_end': True}]\n"
    "base = dict(kind=7, icon=7, attribute=6, tension=0, power=30, en=0,\n"
    "            terrain=[3, 3, 3, 3, 1], area=0, area_kind=0, directional=0, aim=0,\n"
    "            map_type=3, map_subtype=0)\n"
    "w = src['weapons']\n"
    "w['t_hook'] = dict(base, name='Hook', shape=n, number=21, directional=1)\n"
    "w['t_storm'] = dict(base, name='Storm', shape=n + 1, number=22, area_kind=1, map_type=0)\n"
    "w['t_aura'] = dict(base, name='Aura', shape=n + 1, number=23, area_kind=2, map_type=4)\n"
    "w['t_point'] = dict(base, name='Barrage', shape=n + 3, number=24, aim=1, area=n + 2)\n"
    "w['t_charge'] = dict(base, name='Charge', shape=n + 3, number=25, aim=2)\n"
    "w['t_line'] = dict(base, name='Line', shape=n + 3, number=26, aim=3)\n"
    "w['t_pick'] = dict(base, name='Pick', shape=n + 3, number=27, map_type=2, map_subtype=3)\n"
    "w['t_random'] = dict(base, name='Scatter', shape=n + 3, number=28, map_type=1,\n"
    "                     map_subtype=2)\n"
    "w['t_friends'] = dict(base, name='Mend', shape=n, number=29, map_type=4)\n"
    "w['t_every'] = dict(base, name='Wave', shape=n, number=30, map_type=0)\n"
    "w['t_void'] = dict(base, name='Void', shape=n, number=31, fired_from=[0])\n"
    "unit(src, 'G1300U00100')['map_weapons'] = ['t_hook', 't_storm', 't_aura', 't_point',\n"
    "    't_charge', 't_line', 't_pick', 't_random', 't_friends', 't_every', 't_void']\n"
    "big = dict(unit(src, 'G1300W00100'))\n"
    "big.update(id='G1300W00300', size=6, footprint=1, map_weapons=['t_charge'])\n"
    "src['warships'].append(big)\n";

inline constexpr uint8_t kCharge = 25;  // aim mode 2 over the reach
inline constexpr uint8_t kLine = 26;    // aim mode 3 over the reach
inline constexpr uint8_t kPick = 27;    // three targets picked one by one
inline constexpr uint8_t kRandom = 28;  // two random opponents of the reach

}  // namespace MoveTest::MapWeapons
