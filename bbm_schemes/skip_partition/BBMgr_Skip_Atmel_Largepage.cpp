// "Skip with Atmel BBM Largepage": the skip scheme under its own id.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_ALIAS(181, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage", BBMgr_Skip)
