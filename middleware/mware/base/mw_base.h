#pragma once
// The middleware base library: everything at once.
#include "middleware/mware/base/mw_allocator.h"
#include "middleware/mware/base/mw_atomic.h"
#include "middleware/mware/base/mw_cs.h"
#include "middleware/mware/base/mw_error.h"
#include "middleware/mware/base/mw_event.h"
#include "middleware/mware/base/mw_hnmgr.h"
#include "middleware/mware/base/mw_runtime.h"
#include "middleware/mware/base/mw_server.h"
#include "middleware/mware/base/mw_thread.h"
#include "middleware/mware/base/mw_types.h"
#include "middleware/mware/base/mw_utf.h"
