#include "CLogJobHost.h"

#include "CCallData.h"
#include "CVelkarisDlg.h"
#include "LinkRequest.h"
#include "SiblingMessages.h"

void CLogJobHost::RequestModemLogs() { m_pDlg->SendModemCmd(MDC_LOG_COLLECT, 0); }

// The request clears LINKREQ_J with it.
int CLogJobHost::WaitLogLink() { return m_pDlg->WaitLink(LINKREQ_LOG, 0); }

void CLogJobHost::ReleaseLogLink() { m_pDlg->ReleaseLink(LINKREQ_LOG); }

int CLogJobHost::ReqLog(const char* pszFileName) { return g_CallData.ReqLog(pszFileName); }
