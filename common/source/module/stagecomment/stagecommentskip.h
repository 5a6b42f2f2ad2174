#pragma once
// The opening stage talk's skip request, which the tactical map reads when
// its event script covers the screen: 0 none, 1 skip, 2 skip chosen in
// advance. The map clears it once the skip has started. Main thread only.

#include <cstdint>

namespace StageComment {

enum SkipRequest : int32_t { kSkipNone = 0, kSkipRequested = 1, kSkipInAdvance = 2 };

int32_t GetSkipRequest();
void SetSkipRequest(int32_t request);

}  // namespace StageComment
