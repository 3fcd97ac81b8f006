#include "ScreenServices.h"

#include <cstring>

#include "CMsgDlg.h"
#include "CPoiRecord.h"
#include "CVoiceData.h"
#include "CWaitMsgDlg.h"
#include "ServicePopups.h"
#include "VoicePlaceSource.h"


namespace {

class CDispatchPopupMaker : public CServicePopupMaker {
 public:
  CDialog* NewMsgDlg(const CString& strText, const CString& strTime, int nType, CWnd* pParent) override {
    return new CMsgDlg(strText, strTime, nType, pParent);
  }
  CDialog* NewWaitMsgDlg(const CString& strText, CWnd* pParent) override { return new CWaitMsgDlg(strText, pParent); }
  void SetWaitMsg(CDialog* pPopup, const CString& strText) override {
    // Only popups this maker made reach here.
    if (pPopup) static_cast<CWaitMsgDlg*>(pPopup)->SetMsg(strText);
  }
};

class CVoiceResultPlaces : public CVoicePlaceSource {
 public:
  int GetPoiCount() override { return g_VoiceData.GetPoiCount(); }
  void GetPoi(VOICE_PLACE* pOut, int nIndex) override {
    CPoiRecord poi;
    g_VoiceData.GetPoi(&poi, nIndex);
    int n = poi.GetAddressLength();
    if (n < 0) n = 0;
    if (n > VOICE_PLACE_ADDRESS_BYTES - 1) n = VOICE_PLACE_ADDRESS_BYTES - 1;
    std::memcpy(pOut->szAddress, poi.GetAddress(), static_cast<size_t>(n));
    pOut->szAddress[n] = 0;
    pOut->nLongitude = poi.GetLongitude();
    pOut->nLatitude = poi.GetLatitude();
  }
};

}  // namespace

void InstallScreenServices() {
  static CDispatchPopupMaker maker;
  static CVoiceResultPlaces places;
  SetServicePopupMaker(&maker);
  SetVoicePlaceSource(&places);
}
