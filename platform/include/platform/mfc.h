// MFC's application, window and dialog classes over the window layer (platform/window.h).
//
// Message maps are replaced by virtual functions: CWnd::WindowProc (overridable) hands each
// message to OnWndMsg, which calls the handler of that message (OnPaint, OnTimer, OnCopyData ...).
// A handler that is not overridden does what MFC's default does: Default(), the window's default
// procedure with the message being handled. A class that overrides a handler handles the message.
//
// A CWnd is attached to its window from before the window's first message until WM_NCDESTROY:
// then m_hWnd becomes NULL while the C++ object lives on, and PostNcDestroy runs (a class that
// allocates itself may delete itself there). Windows belong to the thread that created them.
#pragma once

#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"
#include "platform/window.h"

class CDC;    // the graphics area's
class CFont;  // the graphics area's
class CWnd;

#define afx_msg

// ---------------------------------------------------------------------------------------------
// Points, sizes, rectangles

class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int x, int y) : tagSIZE{x, y} {}
  CSize(SIZE s) : tagSIZE(s) {}
  bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(SIZE s) const { return !(*this == s); }
};

class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
  CPoint(POINT p) : tagPOINT(p) {}
  // The signed coordinates of a mouse message's lParam.
  explicit CPoint(LPARAM lParam) : tagPOINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)} {}
  void Offset(int dx, int dy) {
    x += dx;
    y += dy;
  }
  bool operator==(POINT p) const { return x == p.x && y == p.y; }
  bool operator!=(POINT p) const { return !(*this == p); }
  CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
  CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
  CSize operator-(POINT p) const { return CSize(x - p.x, y - p.y); }
};

class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT& r) : tagRECT(r) {}
  CRect(POINT topLeft, SIZE size) : tagRECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT p) const { return ::PtInRect(this, p); }
  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  BOOL IntersectRect(LPCRECT a, LPCRECT b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(LPCRECT a, LPCRECT b) { return ::UnionRect(this, a, b); }
  void NormalizeRect();
  void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  bool operator==(const RECT& r) const { return ::EqualRect(this, &r) != 0; }
  bool operator!=(const RECT& r) const { return !(*this == r); }
};

// ---------------------------------------------------------------------------------------------

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  CCmdTarget() = default;
};

class CDataExchange {
 public:
  CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
  BOOL m_bSaveAndValidate;  // TRUE: controls to members
  CWnd* m_pDlgWnd;
};

// Dialog data exchange of a control's text.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd();
  // A wrapper that does not own the window (wndTop, wndTopMost ...).
  explicit CWnd(HWND hWnd);
  ~CWnd() override;

  HWND m_hWnd;
  operator HWND() const { return m_hWnd; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The CWnd of a window: the attached one, else a temporary wrapper that lives until the thread
  // next waits for messages with nothing to do (do not keep it). NULL for NULL.
  static CWnd* FromHandle(HWND hWnd);
  // The attached CWnd or NULL.
  static CWnd* FromHandlePermanent(HWND hWnd);
  BOOL Attach(HWND hWndNew);
  HWND Detach();

  static const CWnd wndTop;
  static const CWnd wndBottom;
  static const CWnd wndTopMost;
  static const CWnd wndNoTopMost;

  // Creation
  virtual BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                        int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam = NULL);
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                      CWnd* pParentWnd, UINT nID, LPVOID lpParam = NULL);
  virtual BOOL DestroyWindow();

  // Messages
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG* pMsg);
  virtual void PostNcDestroy();
  virtual void DoDataExchange(CDataExchange* pDX);
  // The default procedure with the message being handled.
  LRESULT Default();
  // The message the calling thread is handling.
  static const MSG* GetCurrentMessage();

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
  BOOL SendNotifyMessage(UINT message, WPARAM wParam, LPARAM lParam) const;

  // State
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags);
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  void GetWindowRect(LPRECT lpRect) const;
  void GetClientRect(LPRECT lpRect) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void ClientToScreen(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void ScreenToClient(LPRECT lpRect) const;
  void BringWindowToTop();
  BOOL SetForegroundWindow();
  static CWnd* GetForegroundWindow();
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  BOOL ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags = 0);
  CWnd* GetParent() const;
  CWnd* GetDlgItem(int nID) const;
  int GetDlgCtrlID() const;
  void SetWindowText(LPCTSTR lpszString);
  int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
  void GetWindowText(CString& rString) const;
  int GetWindowTextLength() const;
  void SetDlgItemText(int nID, LPCTSTR lpszString);
  int GetDlgItemText(int nID, CString& rString) const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
  int MessageBox(LPCTSTR lpszText, LPCTSTR lpszCaption = NULL, UINT nType = MB_OK);

  // Timers, capture, painting
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void(CALLBACK* lpfnTimer)(HWND, UINT, UINT_PTR, DWORD));
  BOOL KillTimer(UINT_PTR nIDEvent);
  CWnd* SetCapture();
  static CWnd* GetCapture();
  void Invalidate(BOOL bErase = TRUE);
  void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
  void ValidateRect(LPCRECT lpRect);
  void UpdateWindow();
  BOOL GetUpdateRect(LPRECT lpRect, BOOL bErase = FALSE);

  // Drawing, over the graphics area's DCs and fonts (platform/gdi.h).
  CDC* GetDC();
  int ReleaseDC(CDC* pDC);
  void SetFont(CFont* pFont, BOOL bRedraw = TRUE);
  CFont* GetFont() const;

 protected:
  // Handlers: each one's default is Default().
  afx_msg virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
  afx_msg virtual void OnDestroy();
  afx_msg virtual void OnNcDestroy();
  afx_msg virtual void OnClose();
  afx_msg virtual void OnPaint();
  afx_msg virtual BOOL OnEraseBkgnd(CDC* pDC);
  afx_msg virtual void OnTimer(UINT_PTR nIDEvent);
  afx_msg virtual void OnLButtonDown(UINT nFlags, CPoint point);
  afx_msg virtual void OnLButtonUp(UINT nFlags, CPoint point);
  afx_msg virtual void OnMouseMove(UINT nFlags, CPoint point);
  afx_msg virtual void OnShowWindow(BOOL bShow, UINT nStatus);
  afx_msg virtual void OnSize(UINT nType, int cx, int cy);
  afx_msg virtual void OnCaptureChanged(CWnd* pWnd);
  afx_msg virtual BOOL OnCopyData(CWnd* pWnd, COPYDATASTRUCT* pCopyDataStruct);
  // dwData points at the event's record (DEV_BROADCAST_HDR) for arrival and removal events.
  afx_msg virtual BOOL OnDeviceChange(UINT nEventType, DWORD_PTR dwData);

  WNDPROC m_pfnSuper;  // the class's procedure, which DefWindowProc calls

 private:
  friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  friend struct CWndAttach;
  bool m_bOwnsHandle = false;  // attached (permanent), not a wrapper
};

// The procedure of every window a CWnd is attached to.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam);

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  CDialog();
  explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = NULL);

  // Modeless: creates the window from the template and runs OnInitDialog before returning.
  // Without a parent the application's main window is the owner.
  virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = NULL);
  using CWnd::Create;  // an overload, not a replacement of the window's Create
  // Modal: the owner is disabled while a nested message loop runs until EndDialog or the
  // window's destruction (then -1); the window is destroyed before it returns.
  virtual INT_PTR DoModal();
  void EndDialog(int nResult);

  virtual BOOL OnInitDialog();  // the default exchanges the dialog's data into its controls
  virtual void OnOK();          // UpdateData, then EndDialog(IDOK)
  virtual void OnCancel();      // EndDialog(IDCANCEL)

  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDHelp;  // the template
  CWnd* m_pParentWnd;

 private:
  bool m_bModal = false;
};

class CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread();
  virtual BOOL InitInstance();
  // The message loop, until WM_QUIT; then ExitInstance.
  virtual int Run();
  virtual int ExitInstance();
  virtual BOOL PreTranslateMessage(MSG* pMsg);

  CWnd* m_pMainWnd;
  MSG m_msgCur;
};

// The application: one global object of a class derived from CWinApp. AfxWinMain calls its
// InitInstance; when that returns FALSE the program ends, else Run's message loop runs.
class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR lpszAppName = NULL);
  ~CWinApp() override;

  void SetRegistryKey(LPCTSTR lpszRegistryKey);
  HICON LoadIcon(UINT nIDResource) const;
  virtual int DoMessageBox(LPCTSTR lpszPrompt, UINT nType, UINT nIDPrompt);

  LPCTSTR m_pszAppName;
  LPCTSTR m_pszExeName;
  LPCTSTR m_pszRegistryKey;
  HINSTANCE m_hInstance;
  LPTSTR m_lpCmdLine;
  int m_nCmdShow;

 private:
  CString m_strAppName, m_strExeName, m_strRegistryKey, m_strCmdLine;
  friend int AfxWinMain(HINSTANCE, HINSTANCE, LPTSTR, int);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
LPCTSTR AfxGetAppName();
// The program's entry: the application's InitInstance, Run and ExitInstance.
int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPTSTR lpCmdLine, int nCmdShow);

// A message box over the main window with the application's name as caption.
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
// The text is string resource nIDPrompt.
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = static_cast<UINT>(-1));
// String resource nID into a buffer; its length, 0 when there is no such string.
int AfxLoadString(UINT nID, LPTSTR lpszBuf, UINT nMaxBuf = 256);
