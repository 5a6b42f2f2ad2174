#include "common/source/system/save/savecontent.h"

#include <atomic>

namespace SaveLoad {
namespace {
std::atomic<SaveContent*> g_content{nullptr};
}  // namespace

void SetSaveContent(SaveContent* content) { g_content.store(content, std::memory_order_release); }

SaveContent* GetSaveContent() { return g_content.load(std::memory_order_acquire); }

}  // namespace SaveLoad
