#include "common/source/module/flow/flowservices.h"

#include <atomic>

namespace GameFlow {
namespace {
uint8_t g_statsAvailable = 0;
std::atomic<bool> g_staffRollRunning{false};
}  // namespace

void SetStatsAvailable(uint8_t available) { g_statsAvailable = available; }
uint8_t GetStatsAvailable() { return g_statsAvailable; }

void SetStaffRollRunning(bool running) { g_staffRollRunning.store(running); }
bool IsStaffRollRunning() { return g_staffRollRunning.load(); }

}  // namespace GameFlow
