// Drawing on the device: device contexts over 32-bit surfaces, bitmaps, brushes, pens, fonts
// (FreeType, anti-aliased, with a glyph cache) and text, with Win32's rules, plus MFC's wrappers.
//
// - Every surface is 32 bits per pixel, B G R X in memory; COLORREF is 0x00BBGGRR as on Win32.
// - GDI objects and DCs live in one thread-safe table: a bitmap made and drawn on a loader thread
//   can be selected and blitted on the user-interface thread. A DC itself is used by one thread at
//   a time, as on Win32 (any thread may release it).
// - GetDC(NULL) is the screen (800 x 480). A memory DC starts with a stock 1 x 1 bitmap that holds
//   no pixels: drawing into it, or blitting from it, does nothing.
// - Text: DrawTextW follows Win32 (DT_VCENTER and DT_BOTTOM only with DT_SINGLELINE; otherwise CR,
//   LF and CR LF break lines; DT_WORDBREAK breaks at blanks and never inside a word; '&' is a
//   prefix unless DT_NOPREFIX; clipped to the rectangle unless DT_NOCLIP).
// - Fonts: AddFontResourceW registers a font file of the device; CreateFont picks a registered face
//   by any family or full name of its name table (in any language), else the default face
//   (DejaVu Sans, the setting "font_default"), so that a wrong face name shows on the screen.
//   A negative height is the character height in pixels, a positive one the cell height.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"
#include "platform/window.h"  // POINT, SIZE, RECT and the HDC / HBRUSH / HFONT handles

typedef struct HBITMAP__* HBITMAP;
typedef struct HPEN__* HPEN;
typedef void* HGDIOBJ;
typedef DWORD COLORREF;
typedef COLORREF* LPCOLORREF;
typedef INT* LPINT;

#define RGB(r, g, b)                                                                          \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>((c)&0xff))
#define GetGValue(c) (static_cast<BYTE>(((c) >> 8) & 0xff))
#define GetBValue(c) (static_cast<BYTE>(((c) >> 16) & 0xff))
#define CLR_INVALID 0xFFFFFFFFu

// Raster operations
#define SRCCOPY 0x00CC0020u

// Background modes
#define TRANSPARENT 1
#define OPAQUE 2

// StretchBlt modes: COLORONCOLOR samples the nearest pixel; the others filter (bilinear when
// enlarging, an area average when shrinking).
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// DrawText
#define DT_TOP 0x00000000u
#define DT_LEFT 0x00000000u
#define DT_CENTER 0x00000001u
#define DT_RIGHT 0x00000002u
#define DT_VCENTER 0x00000004u
#define DT_BOTTOM 0x00000008u
#define DT_WORDBREAK 0x00000010u
#define DT_SINGLELINE 0x00000020u
#define DT_NOCLIP 0x00000100u
#define DT_EXTERNALLEADING 0x00000200u
#define DT_CALCRECT 0x00000400u
#define DT_NOPREFIX 0x00000800u

// ExtTextOut
#define ETO_OPAQUE 0x0002u
#define ETO_CLIPPED 0x0004u

// Pens
#define PS_SOLID 0
#define PS_NULL 5

// Stock objects
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

// Fonts
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define HANGUL_CHARSET 129
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FF_DONTCARE 0

// GetObject on a bitmap
#define OBJ_BITMAP 7

typedef struct tagLOGFONTW {
  LONG lfHeight;
  LONG lfWidth;  // 0: the face's own proportions (other widths are not simulated)
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;
typedef LPLOGFONTW LPLOGFONT;

typedef struct tagTEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
} TEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
typedef LPTEXTMETRICW LPTEXTMETRIC;

typedef struct tagBITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;  // always NULL: the pixels are the layer's
} BITMAP, *PBITMAP, *LPBITMAP;

// ---------------------------------------------------------------------------------------------
// Device contexts

// hWnd NULL: the screen. A window's DC draws into the window's surface in client coordinates.
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hDC);
// hdc NULL: compatible with the screen. Every DC of the layer is 32 bits.
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

// A bitmap of 32 bits whatever DC it is made for; w or h below 1 gives a bitmap that reports
// 1 x 1 x 1 bit (as Win32's) and holds no pixels.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
HFONT CreateFontIndirectW(const LOGFONTW* lplf);
HFONT CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                  DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                  DWORD iQuality, DWORD iPitchAndFamily, LPCWSTR pszFaceName);
HGDIOBJ GetStockObject(int i);

// Returns the object it replaces, NULL on failure (a bitmap already selected into another DC,
// an object that is not a bitmap, brush, pen or font).
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// FALSE for a bitmap still selected into a DC (as Win32). A brush, pen or font deleted while
// selected stays usable by that DC until it is replaced. Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ ho);
// BITMAP for a bitmap, LOGFONTW for a font; returns the bytes written (the size needed when pv is NULL).
int GetObjectW(HANDLE h, int c, LPVOID pv);

COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
// Returns the previous mode, 0 on failure.
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);

// ---------------------------------------------------------------------------------------------
// Drawing

// SRCCOPY only. The part of the source outside its bitmap is not copied; a source DC without
// pixels (NULL, or a memory DC without a bitmap) copies nothing.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// SRCCOPY; equal sizes copy exactly, other sizes are filtered by the stretch mode. Widths and
// heights must be positive (no mirroring).
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop);
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// CLR_INVALID outside the surface.
COLORREF GetPixel(HDC hdc, int x, int y);
BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// Draws from the current position up to, not including, (x, y) with the selected pen.
BOOL LineTo(HDC hdc, int x, int y);
// Outline with the pen, inside with the brush; the right and bottom edges are exclusive.
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);

// ---------------------------------------------------------------------------------------------
// Text

// Registers the fonts of a device file; returns how many faces it added (0 on failure).
int AddFontResourceW(LPCWSTR lpFileName);
BOOL RemoveFontResourceW(LPCWSTR lpFileName);

// (x, y) is the top left of the text's cell.
BOOL ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                 const INT* lpDx);
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
// lpnFit (when not NULL): how many characters fit in nMaxExtent pixels (a text exactly as wide
// fits); alpDx: the extent of each prefix, for the characters that fit (all of them when lpnFit is NULL).
BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszString, int cchString, int nMaxExtent, LPINT lpnFit, LPINT lpnDx,
                           LPSIZE lpSize);
BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
// The height of the text; with DT_SINGLELINE and DT_VCENTER or DT_BOTTOM, the offset from the
// rectangle's top to the bottom of the text. cchText -1: up to the NUL.
int DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

#define CreateFontIndirect CreateFontIndirectW
#define CreateFont CreateFontW
#define GetObject GetObjectW
#define AddFontResource AddFontResourceW
#define RemoveFontResource RemoveFontResourceW
#define ExtTextOut ExtTextOutW
#define TextOut TextOutW
#define GetTextExtentPoint32 GetTextExtentPoint32W
#define GetTextExtentExPoint GetTextExtentExPointW
#define GetTextMetrics GetTextMetricsW
#define DrawText DrawTextW

// ---------------------------------------------------------------------------------------------
// MFC's wrappers. They own what they create or attach; the destructor deletes it.
// CDC::SelectObject returns a wrapper of the previous object that lives until the handle is
// deleted through the layer (MFC's temporary objects, kept per thread).

class CDC;

class CGdiObject {
 public:
  CGdiObject() = default;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  virtual ~CGdiObject() { DeleteObject(); }

  BOOL Attach(HGDIOBJ hObject);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  int GetObject(int nCount, LPVOID lpObject) const { return ::GetObjectW(m_hObject, nCount, lpObject); }

  // A wrapper (not owning) of a handle the caller did not create, kept per thread.
  static CGdiObject* FromHandle(HGDIOBJ h);

  HGDIOBJ m_hObject = NULL;

 protected:
  // Takes a handle just created; deletes it and fails when this object already holds one.
  BOOL AttachCreated(HGDIOBJ h);
};

class CBitmap : public CGdiObject {
 public:
  BOOL CreateCompatibleBitmap(CDC* pDC, int nWidth, int nHeight);
  int GetBitmap(BITMAP* pBitMap) const { return GetObject(sizeof(BITMAP), pBitMap); }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }
  static CBitmap* FromHandle(HBITMAP h);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  BOOL CreateSolidBrush(COLORREF crColor) { return AttachCreated(::CreateSolidBrush(crColor)); }
  operator HBRUSH() const { return static_cast<HBRUSH>(m_hObject); }
  static CBrush* FromHandle(HBRUSH h);
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    return AttachCreated(::CreatePen(nPenStyle, nWidth, crColor));
  }
  operator HPEN() const { return static_cast<HPEN>(m_hObject); }
  static CPen* FromHandle(HPEN h);
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONTW* lpLogFont) { return AttachCreated(::CreateFontIndirectW(lpLogFont)); }
  BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                  BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                  BYTE nQuality, BYTE nPitchAndFamily, LPCWSTR lpszFacename) {
    return AttachCreated(::CreateFontW(nHeight, nWidth, nEscapement, nOrientation, nWeight, bItalic, bUnderline,
                                cStrikeOut, nCharSet, nOutPrecision, nClipPrecision, nQuality, nPitchAndFamily,
                                lpszFacename));
  }
  int GetLogFont(LOGFONTW* pLogFont) const { return GetObject(sizeof(LOGFONTW), pLogFont); }
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
  static CFont* FromHandle(HFONT h);
};

class CDC {
 public:
  CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC() { DeleteDC(); }

  // pDC NULL: compatible with the screen.
  BOOL CreateCompatibleDC(CDC* pDC);
  BOOL DeleteDC();
  BOOL Attach(HDC hDC);
  HDC Detach();
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  static CDC* FromHandle(HDC hDC);

  CGdiObject* SelectObject(CGdiObject* pObject);
  CBitmap* SelectObject(CBitmap* pBitmap);
  CFont* SelectObject(CFont* pFont);
  CBrush* SelectObject(CBrush* pBrush);
  CPen* SelectObject(CPen* pPen);
  CGdiObject* SelectStockObject(int nIndex);

  COLORREF SetTextColor(COLORREF crColor) { return ::SetTextColor(m_hDC, crColor); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF crColor) { return ::SetBkColor(m_hDC, crColor); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int nBkMode) { return ::SetBkMode(m_hDC, nBkMode); }
  int SetStretchBltMode(int nStretchMode) { return ::SetStretchBltMode(m_hDC, nStretchMode); }

  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop) {
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : NULL, xSrc, ySrc, dwRop);
  }
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, DWORD dwRop) {
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC ? pSrcDC->m_hDC : NULL, xSrc, ySrc, nSrcWidth, nSrcHeight,
                        dwRop);
  }
  void FillRect(const RECT* lpRect, CBrush* pBrush) {
    ::FillRect(m_hDC, lpRect, pBrush ? static_cast<HBRUSH>(pBrush->m_hObject) : NULL);
  }
  void FillSolidRect(const RECT* lpRect, COLORREF clr);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  COLORREF SetPixel(int x, int y, COLORREF crColor) { return ::SetPixel(m_hDC, x, y, crColor); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  POINT MoveTo(int x, int y);
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(m_hDC, x1, y1, x2, y2); }
  BOOL Rectangle(const RECT* lpRect) {
    return ::Rectangle(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
  }

  int DrawText(LPCWSTR lpszString, int nCount, LPRECT lpRect, UINT nFormat) {
    return ::DrawTextW(m_hDC, lpszString, nCount, lpRect, nFormat);
  }
  BOOL TextOut(int x, int y, LPCWSTR lpszString, int nCount) { return ::TextOutW(m_hDC, x, y, lpszString, nCount); }
  BOOL ExtTextOut(int x, int y, UINT nOptions, const RECT* lpRect, LPCWSTR lpszString, UINT nCount,
                  const INT* lpDxWidths) {
    return ::ExtTextOutW(m_hDC, x, y, nOptions, lpRect, lpszString, nCount, lpDxWidths);
  }
  BOOL GetTextMetrics(LPTEXTMETRICW lpMetrics) const { return ::GetTextMetricsW(m_hDC, lpMetrics); }

  HDC m_hDC = NULL;
};

// The DC of a paint (BeginPaint in the constructor, EndPaint in the destructor). Made over an HWND,
// or over any window object with GetSafeHwnd() (MFC's CWnd).
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(HWND hWnd) : m_hWnd(hWnd) { Attach(::BeginPaint(hWnd, &m_ps)); }
  template <class W, class = decltype(static_cast<W*>(nullptr)->GetSafeHwnd())>
  explicit CPaintDC(W* pWnd) : CPaintDC(pWnd->GetSafeHwnd()) {}
  ~CPaintDC() override {
    ::EndPaint(m_hWnd, &m_ps);
    Detach();
  }

  PAINTSTRUCT m_ps{};
  HWND m_hWnd;
};

// ---------------------------------------------------------------------------------------------
// The layer's own interfaces

// The screen as the display shows it. These come with the display (platform_display, part of
// `platform`): each top-level window of the process paints into its own surface, and composing
// copies the visible ones in z-order onto the screen (GetDC(NULL)). The display backend (setting
// "display": "headless", the default, or "sdl", an 800 x 480 SDL window whose mouse is the finger)
// composes by itself; headless composes when asked.
namespace platform {
// Composes the screen now.
void ComposeScreen();
// Composes, then writes the screen as an RGB PNG to a host path. False (and a log line) on failure.
bool SaveScreenPng(const std::string& hostPath);
// Asks process `pid` of this device (its display must be running) to save its screen as a PNG to a
// host path; waits up to timeoutMs of real time for the answer. False with the reason (the
// owner's, or that it did not answer) in *why, when given.
bool RequestScreenshot(uint32_t pid, const std::string& hostPath, int timeoutMs, std::string* why = nullptr);
}  // namespace platform

namespace platform::test {
// Cached glyphs and the glyph renders so far (the cache is process-wide).
struct GlyphCacheStats {
  uint64_t hits;
  uint64_t renders;
};
GlyphCacheStats GlyphCacheCounters();
// Empties every glyph cache, so that the next texts render each glyph anew (benchmarks).
void DropGlyphCaches();
// GDI objects and DCs alive in the table (stock objects excluded), to find leaks.
size_t GdiObjectCount();
}  // namespace platform::test
