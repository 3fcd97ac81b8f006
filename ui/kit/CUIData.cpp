#include "CUIData.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "CLogWriter.h"
#include "TextParse.h"
#include "UIImageTable.h"

CUIData* g_pUIData = NULL;

namespace {

const LPCWSTR IMAGE_FOLDER = u"\\ResidentFlash\\Velkaris\\image";
const int SCREEN_WIDTH = 800;
const int SCREEN_HEIGHT = 480;

// The loaders in their fixed order: the floating buttons and keypads first, the voice screens last.
const int LOADER_ORDER[] = {19, 5, 18, 15, 8, 9, 2, 4, 1, 3, 7, 10, 11, 12, 0, 17, 13, 6};

struct PLACE_SECTION {
  const char* pszName;
  int nWidth, nHeight;  // the window's size, to keep a saved place on the screen
};
const PLACE_SECTION SECTIONS[5] = {
    {"IconTakeOnOffDlg", 93, 36}, {"VoiceBtnDlg", 74, 68},          {"AroundCallDlg", 527, 40},
    {"TachoBtnDlg", 167, 40},     {"DeferredPaymentDlg", 167, 40},
};

int ReadPlaceValue(const char* pszSection, const char* pszKey, const char* pszFile) {
  char szValue[1024];
  ReadIniString(pszSection, pszKey, "-1", szValue, sizeof(szValue), pszFile);
  return atoi(szValue);
}

int Clamp(int n, int nMax) { return n < 0 ? 0 : (n > nMax ? nMax : n); }

}  // namespace

CUIData::CUIData() : m_hScreenDC(NULL), m_hLoader(NULL) {
  if (FAILED(CoInitializeEx(NULL, COINIT_MULTITHREADED))) OutputDebugStringW(u"[Card App] CoInitialize Failed!\r\n");
  m_nITLeft = m_nITTop = m_nVBLeft = m_nVBTop = m_nACLeft = m_nACTop = -1;
  m_nTBLeft = m_nTBTop = m_nDPBLeft = m_nDPBTop = -1;
  memset(m_szConfigPath, 0, sizeof(m_szConfigPath));
  snprintf(m_szConfigPath, sizeof(m_szConfigPath), "%s%s\\%s", "\\ResidentFlash", "\\Velkaris", "UIConfig.ini");
  LoadUIConfig();
  for (int i = 0; i < UI_READY_FLAGS; ++i) m_nReady[i].store(0, std::memory_order_relaxed);
  for (int i = 0; i < UI_IMAGE_SLOTS; ++i) {
    m_pPicture[i] = NULL;
    m_pButton[i] = NULL;
  }
  m_hScreenDC = GetDC(NULL);
  LoadGroup(IMG_GROUP_STARTUP);
  m_hLoader = CreateThread(NULL, 0, ImageLoaderThread, this, 0, NULL);
}

CUIData::~CUIData() {
  WaitForLoader();
  for (int i = 0; i < UI_IMAGE_SLOTS; ++i) {
    delete m_pPicture[i];
    delete m_pButton[i];
  }
}

void CUIData::WaitForLoader() {
  if (m_hLoader == NULL) return;
  WaitForSingleObject(m_hLoader, INFINITE);
  CloseHandle(m_hLoader);
  m_hLoader = NULL;
}

DWORD WINAPI CUIData::ImageLoaderThread(LPVOID pParam) {
  static_cast<CUIData*>(pParam)->LoadAllImages();
  return 1;
}

// The loaders' work in their order, shared by the loader thread and its helpers: decoding is
// nearly all of it, and each entry has a slot of its own, so entries of a group are made on
// several threads at once; the one that stores a group's last entry raises its flag.
struct CUIData::LoadWork {
  CUIData* pData;
  int nEntries;
  int aEntry[UI_IMAGE_SLOTS];  // indices into the image table
  std::atomic<int> nNext;
  std::atomic<int> nLeft[UI_READY_FLAGS];
};

DWORD WINAPI CUIData::LoadHelperThread(LPVOID pParam) {
  LoadWork* pWork = static_cast<LoadWork*>(pParam);
  pWork->pData->LoadEntries(pWork);
  return 1;
}

void CUIData::LoadEntries(LoadWork* pWork) {
  int nCount = 0;
  const UI_IMAGE_ENTRY* pTable = GetUIImageTable(&nCount);
  for (;;) {
    const int nJob = pWork->nNext.fetch_add(1, std::memory_order_relaxed);
    if (nJob >= pWork->nEntries) return;
    const UI_IMAGE_ENTRY& e = pTable[pWork->aEntry[nJob]];
    LoadEntry(e);
    // acq_rel: the last one sees every other thread's slots of the group before it publishes.
    if (pWork->nLeft[e.nGroup].fetch_sub(1, std::memory_order_acq_rel) == 1)
      m_nReady[e.nGroup].store(1, std::memory_order_release);
  }
}

void CUIData::LoadAllImages() {
  DWORD dwStart = GetTickCount();
  int nCount = 0;
  const UI_IMAGE_ENTRY* pTable = GetUIImageTable(&nCount);
  std::unique_ptr<LoadWork> pWork(new (std::nothrow) LoadWork);
  if (pWork == NULL) {
    for (int nGroup : LOADER_ORDER) LoadGroup(nGroup);
  } else {
    pWork->pData = this;
    pWork->nEntries = 0;
    pWork->nNext.store(0, std::memory_order_relaxed);
    for (std::atomic<int>& nLeft : pWork->nLeft) nLeft.store(0, std::memory_order_relaxed);
    for (int nGroup : LOADER_ORDER) {
      for (int i = 0; i < nCount; ++i) {
        if (pTable[i].nGroup != nGroup || pWork->nEntries >= UI_IMAGE_SLOTS) continue;
        pWork->aEntry[pWork->nEntries++] = i;
        pWork->nLeft[nGroup].fetch_add(1, std::memory_order_relaxed);
      }
      if (pWork->nLeft[nGroup].load(std::memory_order_relaxed) == 0) m_nReady[nGroup].store(1, std::memory_order_release);
    }
    HANDLE hHelpers[LOAD_HELPERS_MAX];
    int nHelpers = 0;
    const unsigned nCpus = std::thread::hardware_concurrency();
    const int nWanted = nCpus > 1 ? static_cast<int>(nCpus) - 1 : 0;
    while (nHelpers < nWanted && nHelpers < LOAD_HELPERS_MAX) {
      HANDLE h = CreateThread(NULL, 0, LoadHelperThread, pWork.get(), 0, NULL);
      if (h == NULL) break;  // fewer hands, the same work
      hHelpers[nHelpers++] = h;
    }
    LoadEntries(pWork.get());
    if (nHelpers > 0) WaitForMultipleObjects(nHelpers, hHelpers, TRUE, INFINITE);
    for (int i = 0; i < nHelpers; ++i) CloseHandle(hHelpers[i]);
  }
  ReleaseDC(NULL, m_hScreenDC);
  CString strText;
  strText.Format(u"BitmapLoad Time -> %d\r\n", static_cast<int>(GetTickCount() - dwStart));
  OutputDebugStringW(strText.GetString());
}

void CUIData::LoadEntry(const UI_IMAGE_ENTRY& e) {
  if (e.nKind == IMG_PICTURE) {
    m_pPicture[e.nSlot] =
        new (std::nothrow) HMemDC(m_hScreenDC, IMAGE_FOLDER, e.pszFile, e.nLeft, e.nTop, e.nRight, e.nBottom);
  } else {
    int nNormal = e.nKind == IMG_BOTH ? 1 : 0;
    int nPressed = e.nKind == IMG_NONE ? 0 : 1;
    m_pButton[e.nSlot] = new (std::nothrow)
        HBtnDC(m_hScreenDC, IMAGE_FOLDER, e.pszFile, e.nLeft, e.nTop, e.nRight, e.nBottom, nNormal, nPressed);
  }
}

void CUIData::LoadGroup(int nGroup) {
  int nCount = 0;
  const UI_IMAGE_ENTRY* pTable = GetUIImageTable(&nCount);
  for (int i = 0; i < nCount; ++i)
    if (pTable[i].nGroup == nGroup) LoadEntry(pTable[i]);
  if (nGroup >= 0) m_nReady[nGroup].store(1, std::memory_order_release);
}

void CUIData::LoadUIConfig() {
  int* pPlaces[5][2] = {{&m_nITLeft, &m_nITTop},
                        {&m_nVBLeft, &m_nVBTop},
                        {&m_nACLeft, &m_nACTop},
                        {&m_nTBLeft, &m_nTBTop},
                        {&m_nDPBLeft, &m_nDPBTop}};
  for (int i = 0; i < 5; ++i) {
    int nLeft = ReadPlaceValue(SECTIONS[i].pszName, "Left", m_szConfigPath);
    int nTop = ReadPlaceValue(SECTIONS[i].pszName, "Top", m_szConfigPath);
    // A place saved on another screen layout, or edited by hand, must not hide the window.
    if (nLeft != -1 && nTop != -1) {
      nLeft = Clamp(nLeft, SCREEN_WIDTH - SECTIONS[i].nWidth);
      nTop = Clamp(nTop, SCREEN_HEIGHT - SECTIONS[i].nHeight);
    }
    *pPlaces[i][0] = nLeft;
    *pPlaces[i][1] = nTop;
  }
  WriteLog("%s %s[%d] IconTakeOnOffDlg[%d, %d] VoiceBtnDlg[%d, %d] AroundCallDlg[%d, %d] TachoBtnDlg[%d, %d] "
           "DeferredPaymentDlg[%d, %d]\r\n",
           "<I>", "CUIData::LoadUIConfig", __LINE__, m_nITLeft, m_nITTop, m_nVBLeft, m_nVBTop, m_nACLeft, m_nACTop,
           m_nTBLeft, m_nTBTop, m_nDPBLeft, m_nDPBTop);
}

void CUIData::SaveUIConfig() {
  const int nPlaces[5][2] = {{m_nITLeft, m_nITTop},
                             {m_nVBLeft, m_nVBTop},
                             {m_nACLeft, m_nACTop},
                             {m_nTBLeft, m_nTBTop},
                             {m_nDPBLeft, m_nDPBTop}};
  char szText[512];
  int nLength = 0;
  for (int i = 0; i < 5; ++i)
    nLength += snprintf(szText + nLength, sizeof(szText) - nLength, "[%s]\r\n%s=%d\r\n%s=%d\r\n", SECTIONS[i].pszName,
                        "Left", nPlaces[i][0], "Top", nPlaces[i][1]);
  WCHAR szPath[1024];
  if (MultiByteToWideChar(CP_ACP, 0, m_szConfigPath, -1, szPath, 1024) <= 0) return;
  // The old file stays whole until the new one is complete.
  if (!platform::WriteFileSafely(szPath, szText, nLength))
    WriteLog("%s %s[%d] write failed [%s]\r\n", "<E>", "CUIData::SaveUIConfig", __LINE__, m_szConfigPath);
}

#define UI_SET_POS(Name, Left, Top)                                                                            \
  void CUIData::Name(int nLeft, int nTop) {                                                                    \
    WriteLog("%s %s[%d] Left[%d -> %d] Top[%d -> %d]\r\n", "<I>", "CUIData::" #Name, __LINE__, Left, nLeft, Top, \
             nTop);                                                                                            \
    Left = nLeft;                                                                                              \
    Top = nTop;                                                                                                \
    SaveUIConfig();                                                                                            \
  }

UI_SET_POS(SetITPos, m_nITLeft, m_nITTop)
UI_SET_POS(SetVBPos, m_nVBLeft, m_nVBTop)
UI_SET_POS(SetACPos, m_nACLeft, m_nACTop)
UI_SET_POS(SetTBPos, m_nTBLeft, m_nTBTop)
UI_SET_POS(SetDPBPos, m_nDPBLeft, m_nDPBTop)
