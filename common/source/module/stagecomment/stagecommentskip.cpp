#include "common/source/module/stagecomment/stagecommentskip.h"

namespace StageComment {

namespace {
int32_t g_skipRequest = kSkipNone;
}  // namespace

int32_t GetSkipRequest() { return g_skipRequest; }
void SetSkipRequest(int32_t request) { g_skipRequest = request; }

}  // namespace StageComment
