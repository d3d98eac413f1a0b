/*
 * The skip scheme again under id 6, adding only a registration and a destructor message.
 */
#include "bbm/BBMgr_Qualcomm.h"

#include "platform/ose.h"

BB_SCHEME_REGISTRATION(6, "Qualcomm MSM6100 style", "..\\BBMgr_Qualcomm", BBMgr_Qualcomm)

BBMgr_Qualcomm::BBMgr_Qualcomm(BB_SCHEME_CTOR_ARGS) : BBMgr_Skip(BB_SCHEME_CTOR_PASS) {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { ramlog_printf("BBMgr_Qualcomm: dtor\n"); }

