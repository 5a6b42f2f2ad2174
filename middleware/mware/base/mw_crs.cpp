#include "middleware/mware/base/mw_crs.h"

#include "middleware/mware/base/mw_mpvsys.h"

const char* const MWCRS_VERSION_BANNER = "\nMW CRS/PCx86 Ver.1.06 Build:Feb 22 2019 16:14:09\n";

MwCrs* MWCRS_Create(void* work, size_t size) {
  mwBase_RecordVersion(MWCRS_VERSION_BANNER);
  if (work == nullptr) {
    mwMpv_CallErrorTextFunc("MWCRS_Create : Illegal parameter is passed.");
    return nullptr;
  }
  if (size < MWCRS_WORK_SIZE) {
    mwMpv_CallErrorTextFunc("MWCRS_Create : Work area size is too short.");
    return nullptr;
  }
  MwCrs* section = mwCs_Create(work, size);
  if (section == nullptr)
    mwMpv_CallErrorTextFunc("MWCRS_Create : InitializeCriticalSection failed.");
  return section;
}

int32_t MWCRS_Destroy(MwCrs* section) {
  if (section == nullptr) {
    mwMpv_CallErrorTextFunc("MWCRS_Destroy : NULL pointer is passed.");
    return -1;
  }
  mwCs_Destroy(section);
  return 0;
}

int32_t MWCRS_Enter(MwCrs* section) {
  if (section == nullptr) {
    mwMpv_CallErrorTextFunc("MWCRS_Enter : NULL pointer is passed.");
    return -1;
  }
  if (mwCs_Enter(section) != MW_RESULT_OK) {
    mwMpv_CallErrorTextFunc("MWCRS_Enter : EnterCriticalSection failed.");
    return -1;
  }
  return 0;
}

int32_t MWCRS_Leave(MwCrs* section) {
  if (section == nullptr) {
    mwMpv_CallErrorTextFunc("MWCRS_Leave : NULL pointer is passed.");
    return -1;
  }
  if (mwCs_Leave(section) != MW_RESULT_OK) {
    mwMpv_CallErrorTextFunc("MWCRS_Leave : LeaveCriticalSection failed.");
    return -1;
  }
  return 0;
}
