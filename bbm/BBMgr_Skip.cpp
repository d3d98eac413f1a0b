/*
 * Registers SkipCore's behaviour as scheme id 1 and logs its destruction.
 */
#include "bbm/BBMgr_Skip.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(1, "Skip Bad Blocks", "..\\BBMgr_Skip", BBMgr_Skip)

BBMgr_Skip::~BBMgr_Skip() { ramlog_printf("BBMgr_Skip: dtor\n"); }
