// The program's history stores, which the main program defines among its ordered globals.
#include "CCallHst.h"
#include "CSmsHst.h"

CCallHst g_CallHst;
CCallHst g_DefferredPaymentHst;
CSmsHst g_SmsHst;
