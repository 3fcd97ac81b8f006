#include "ServicePopups.h"

#include "UserMessages.h"

namespace {
CServicePopupMaker* s_pMaker = NULL;
}  // namespace

void SetServicePopupMaker(CServicePopupMaker* pMaker) { s_pMaker = pMaker; }

CServicePopupMaker* GetServicePopupMaker() { return s_pMaker; }

void ClosePopup(CDialog*& pPopup) {
  if (pPopup == NULL) return;
  if (::IsWindow(pPopup->m_hWnd)) pPopup->SendMessage(UM_CLOSE, 0, 0);
  delete pPopup;
  pPopup = NULL;
}
