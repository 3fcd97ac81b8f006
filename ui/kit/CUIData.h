// The one UI data object: the five floating windows' saved places (UIConfig.ini) and the cache
// of every screen's pictures, decoded once at start-up.
//
// Threads: the UI thread builds it, uses the setters and reads everything; the loader thread it
// starts, with up to three helpers, fills the slots in the loaders' order and publishes each
// group's ready flag (release) once the group's last slot is stored; a screen reads a group's
// slots only after IsReady (acquire) returned 1. Created once by the
// main dialog and kept for the life of the process.
#pragma once

#include <atomic>

#include "HBtnDC.h"
#include "HMemDC.h"

enum {
  UI_IMAGE_SLOTS = 275,
  UI_READY_FLAGS = 20,
};

struct UI_IMAGE_ENTRY;

class CUIData {
 public:
  CUIData();
  // Only tests end the object: waits for the loader and frees the surfaces.
  ~CUIData();

  void LoadUIConfig();
  void SaveUIConfig();
  void SetITPos(int nLeft, int nTop);
  void SetVBPos(int nLeft, int nTop);
  void SetACPos(int nLeft, int nTop);
  void SetTBPos(int nLeft, int nTop);
  void SetDPBPos(int nLeft, int nTop);

  // 1 once every slot of group nFlag is stored.
  int IsReady(int nFlag) const { return m_nReady[nFlag].load(std::memory_order_acquire); }
  // The slot's surface, or NULL when the slot is empty or of the other kind.
  HMemDC* GetPicture(int nSlot) const { return m_pPicture[nSlot]; }
  HBtnDC* GetButton(int nSlot) const { return m_pButton[nSlot]; }

  // Waits for the loader thread to finish (tests only).
  void WaitForLoader();

  int m_nITLeft, m_nITTop;    // status icon
  int m_nVBLeft, m_nVBTop;    // voice button
  int m_nACLeft, m_nACTop;    // nearby-call banner
  int m_nTBLeft, m_nTBTop;    // tachograph button
  int m_nDPBLeft, m_nDPBTop;  // deferred-payment button
  char m_szConfigPath[1024];

 private:
  CUIData(const CUIData&) = delete;
  CUIData& operator=(const CUIData&) = delete;

  struct LoadWork;
  enum { LOAD_HELPERS_MAX = 3 };

  static DWORD WINAPI ImageLoaderThread(LPVOID pParam);
  static DWORD WINAPI LoadHelperThread(LPVOID pParam);
  void LoadAllImages();
  // Takes the loaders' entries in their order until none is left.
  void LoadEntries(LoadWork* pWork);
  void LoadEntry(const UI_IMAGE_ENTRY& e);
  // Makes every table entry of the group (-1: the constructor's own pictures) and raises its flag.
  void LoadGroup(int nGroup);

  HDC m_hScreenDC;
  HANDLE m_hLoader;
  std::atomic<int> m_nReady[UI_READY_FLAGS];
  HMemDC* m_pPicture[UI_IMAGE_SLOTS];
  HBtnDC* m_pButton[UI_IMAGE_SLOTS];
};

extern CUIData* g_pUIData;
