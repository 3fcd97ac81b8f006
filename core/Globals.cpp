// The program's static globals, in the one order in which they are built before InitInstance
// runs (each registers its destructor right after it is built, so exit destroys them in reverse):
//   1 theApp  2 g_ProvinceTable  3 g_VoiceData  4 g_CallData  5 g_csGpsTrack  6 g_GpsBlock
//   7 g_GpsTrack  8 g_DTGSession  9 g_CallHst  10 g_DefferredPaymentHst  11 g_SmsHst
// One translation unit fixes that order; the objects not built yet join at their places.
// The log writer and the CDeviceConfig singleton are made on first use instead.
#include "CCallData.h"
#include "CCallHst.h"
#include "CDTGSession.h"
#include "CGpsBlock.h"
#include "CSmsHst.h"
#include "CVelkarisApp.h"
#include "CVoiceData.h"

namespace {

// Gives g_csGpsTrack its place in the construction order. Deleting a critical section leaves it
// usable, so worker threads still running at exit may take it.
class CGpsTrackLockLife {
 public:
  explicit CGpsTrackLockLife(CRITICAL_SECTION* pcs) : m_pcs(pcs) { InitializeCriticalSection(m_pcs); }
  ~CGpsTrackLockLife() { DeleteCriticalSection(m_pcs); }

 private:
  CRITICAL_SECTION* m_pcs;
};

}  // namespace

CVelkarisApp theApp;
CVoiceData g_VoiceData;
CCallData g_CallData;
CRITICAL_SECTION g_csGpsTrack;
static CGpsTrackLockLife s_GpsTrackLockLife(&g_csGpsTrack);
CGpsBlock g_GpsBlock;
CGpsTrack g_GpsTrack;
CDTGSession g_DTGSession;
CCallHst g_CallHst;
CCallHst g_DefferredPaymentHst;
CSmsHst g_SmsHst;
