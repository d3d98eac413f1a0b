// "Skip With 3 ByteECC": the skip scheme under its own id.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_ALIAS(278, "Skip With 3 ByteECC", "..\\BBMgr_Skip_With_3ByteECC", BBMgr_Skip)
