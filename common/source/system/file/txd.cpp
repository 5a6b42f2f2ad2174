#include "common/source/system/file/txd.h"

namespace Txd {

Handle::~Handle() { close(); }

}  // namespace Txd
