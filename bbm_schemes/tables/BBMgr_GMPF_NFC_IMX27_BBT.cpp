// "Generic MPF IMX27 BBT": scheme 173 under its own id.
#include "bbm_schemes/tables/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

BB_SCHEME_ALIAS(270, "Generic MPF IMX27 BBT", "..\\BBMgr_GMPF_NFC_IMX27_BBT",
                BBMgr_GMPF_NFC_IMX_ECC_BBT)
