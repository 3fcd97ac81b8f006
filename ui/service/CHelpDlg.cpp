#include "CHelpDlg.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "CLogWriter.h"
#include "UserMessages.h"

namespace {

const int READY_HELP = 0;
const int FIRST_KEY_SLOT = 266;
const int KEY_COUNT = 6;
const int SLOT_BACKGROUND = 264;
const int SLOT_ROW_FRAME = 265;

enum { KEY_UP = 0, KEY_DOWN = 1, KEY_CLOSE = 2, KEY_FIRST_ROW = 3 };

const int ROWS = 3;
const int ROW_STEP = 131;
const RECT PAGE_BOX = {95, 10, 775, 470};
const int LINE_BYTES = 1024;

const LPCWSTR HELP_FOLDER = u"\\ResidentFlash\\Velkaris\\image\\help";
const LPCWSTR CALL_LIST_FILE = u"HelpList_Call.txt";
const LPCWSTR REGION = u"서울";
const LPCWSTR REGION_LATIN = u"SEOUL";
// Folders with these in their names are the fixed topics, or not help of this program.
const LPCWSTR RESERVED_WORDS[6] = {u"콜프로그램", u"카드프로그램", u"AS지정점", u"CALL", u"CARD", u"AS"};

CString HelpPath(LPCWSTR pszName) {
  CString str;
  str.Format(u"%s\\%s", HELP_FOLDER, pszName);
  return str;
}

int IsFolder(const CString& strPath) {
  DWORD dw = GetFileAttributesW(strPath);
  return dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int IsFile(const CString& strPath) {
  DWORD dw = GetFileAttributesW(strPath);
  return dw != INVALID_FILE_ATTRIBUTES && (dw & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int HasReservedWord(const CString& strName) {
  for (LPCWSTR pszWord : RESERVED_WORDS)
    if (strName.Find(pszWord) >= 0) return 1;
  return 0;
}

int CallFolderExists() { return IsFolder(HelpPath(u"CALL")); }

}  // namespace

CHelpDlg::CHelpDlg(int nHelpFlags, CWnd* pParent)
    : CChildDlg(IDD, pParent, "CHelpDlg"),
      m_nHelpFlags(nHelpFlags),
      m_nListMode(1),
      m_nListPage(0),
      m_nLastListPage(0),
      m_nPageIndex(0),
      m_pPageImage(NULL),
      m_hFont28(NULL),
      m_hFont70(NULL) {
  m_nReadyFlag = READY_HELP;
  m_nFirstButton = FIRST_KEY_SLOT;
  m_nButtonCount = KEY_COUNT;
}

CHelpDlg::~CHelpDlg() { DeletePageImage(); }

BOOL CHelpDlg::OnInitDialog() {
  m_pPageImage = NULL;
  m_arrPages.RemoveAll();
  m_nPageIndex = 0;
  BOOL bResult = CChildDlg::OnInitDialog();
  BuildTopicList();
  return bResult;
}

void CHelpDlg::CreateFonts() {
  m_hFont28 = CreateScreenFont(28);
  m_hFont70 = CreateScreenFont(70);
}

void CHelpDlg::BuildTopicList() {
  m_arrTopics.RemoveAll();
  const int bCall = CallFolderExists();
  m_arrTopics.Add(bCall ? u"CALL" : u"콜프로그램");
  if (bCall && IsFolder(HelpPath(u"AS"))) m_arrTopics.Add(u"AS");
  if (!bCall && IsFolder(HelpPath(u"AS지정점"))) m_arrTopics.Add(u"AS지정점");

  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(HelpPath(u"*.*"), &fd);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
      CString strName(fd.cFileName);
      if (!HasReservedWord(strName)) m_arrTopics.Add(strName);
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
  }
  // The two fixed topics keep their places at the head.
  SortFrom(m_arrTopics, 2);

  const int nCount = GetTopicCount();
  m_nLastListPage = nCount / ROWS;
  if (nCount != 0 && nCount % ROWS == 0) m_nLastListPage--;
  m_nListPage = 0;
  m_nListMode = 1;
  WriteLog("%s %s[%d] topics %d\r\n", "<I>", "CHelpDlg::BuildTopicList", __LINE__, nCount);
}

void CHelpDlg::SortFrom(CStringArray& arr, int nFirst) {
  const int nCount = static_cast<int>(arr.GetSize());
  for (int i = 0; i < nCount - nFirst; ++i)
    for (int j = nFirst; j + 1 < nCount - i; ++j)
      if (wcscmp(arr[j], arr[j + 1]) > 0) {
        CString strSwap = arr[j];
        arr[j] = arr[j + 1];
        arr[j + 1] = strSwap;
      }
}

int CHelpDlg::AddPageIfExists(const CString& strName) {
  // A name is a file of the topic folder, never a path to elsewhere.
  if (strName.IsEmpty() || strName.FindOneOf(u"\\/") >= 0 || strName.Find(u"..") >= 0) return 0;
  CString strPath;
  strPath.Format(u"%s\\%s", m_strTopicFolder.GetString(), strName.GetString());
  if (!IsFile(strPath)) return 0;
  m_arrPages.Add(strName);
  return 1;
}

void CHelpDlg::CheckHelpFile_Call() {
  m_arrPages.RemoveAll();
  m_strTopicFolder = HelpPath(CallFolderExists() ? u"CALL" : u"콜프로그램");

  CString strListPath;
  strListPath.Format(u"%s\\%s", m_strTopicFolder.GetString(), CALL_LIST_FILE);
  if (IsFile(strListPath)) {
    FILE* fp = _wfopen(strListPath, u"rb");
    if (fp != NULL) {
      char szLine[LINE_BYTES + 1];
      while (fgets(szLine, sizeof(szLine), fp) != NULL) {
        szLine[strcspn(szLine, "\r\n")] = 0;
        if (szLine[0] == 0) continue;
        if (AddPageIfExists(CString(szLine)))
          WriteLog("%s %s[%d] TRUE%s\r\n", "<I>", "CHelpDlg::CheckHelpFile_Call", 405, szLine);
        else
          WriteLog("%s %s[%d] FALSE%s\r\n", "<I>", "CHelpDlg::CheckHelpFile_Call", 408, szLine);
      }
      fclose(fp);
    }
    return;  // the list decides, even when it names nothing that exists
  }

  CString strName;
  strName.Format(u"도움말-%s-콜01.jpg", REGION);
  AddPageIfExists(strName);
  AddPageIfExists(u"도움말-공용-콜02.jpg");
  strName.Format(u"도움말-%s-콜03.jpg", REGION);
  AddPageIfExists(strName);
  for (int n = 4; n <= 7; ++n) {
    strName.Format(u"도움말-공용-콜%02d.jpg", n);
    AddPageIfExists(strName);
  }
  strName.Format(u"도움말-공용-콜08-%d.jpg", m_nHelpFlags);
  AddPageIfExists(strName);
  if (m_nHelpFlags == 1 || m_nHelpFlags == 3) AddPageIfExists(u"도움말-공용-콜09.jpg");
  for (int n = 10; n <= 99; ++n) {
    strName.Format(u"도움말-공용-콜%02d.jpg", n);
    AddPageIfExists(strName);
  }
}

void CHelpDlg::OpenAsTopic() {
  m_arrPages.RemoveAll();
  CString strName;
  if (CallFolderExists()) {
    m_strTopicFolder = HelpPath(u"AS");
    strName.Format(u"AS-%s.jpg", REGION_LATIN);
  } else {
    m_strTopicFolder = HelpPath(u"AS지정점");
    strName.Format(u"AS지정점-%s.jpg", REGION);
  }
  AddPageIfExists(strName);
}

void CHelpDlg::OpenFolderTopic(const CString& strName) {
  m_arrPages.RemoveAll();
  m_strTopicFolder = HelpPath(strName);
  CString strPattern;
  strPattern.Format(u"%s\\*.jpg", m_strTopicFolder.GetString());
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(strPattern, &fd);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      CString strFile(fd.cFileName);
      if (strFile.Find(REGION) >= 0) m_arrPages.Add(strFile);
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
  }
  SortFrom(m_arrPages, 0);
}

void CHelpDlg::OpenTopic(int nTopic) {
  const CString strName = m_arrTopics.GetAt(nTopic);
  if (strName.Find(u"콜프로그램") >= 0 || strName.Find(u"CALL") >= 0)
    CheckHelpFile_Call();
  else if (strName.Find(u"AS지정점") >= 0 || strName.Find(u"AS") >= 0)
    OpenAsTopic();
  else
    OpenFolderTopic(strName);
  m_nPageIndex = 0;
  LoadPageImage();
  m_nListMode = 0;
}

void CHelpDlg::DeletePageImage() {
  delete m_pPageImage;
  m_pPageImage = NULL;
}

void CHelpDlg::LoadPageImage() {
  DeletePageImage();
  if (GetPageCount() <= 0 || m_hMemDC == NULL) return;
  // A page that cannot be decoded leaves an empty surface: the page number still shows.
  m_pPageImage = new (std::nothrow) HMemDC(m_hMemDC, m_strTopicFolder, m_arrPages.GetAt(m_nPageIndex), PAGE_BOX.left,
                                           PAGE_BOX.top, PAGE_BOX.right, PAGE_BOX.bottom);
}

void CHelpDlg::OnButtonTap(int nIndex) {
  if (nIndex == KEY_UP) {
    if (m_nListMode) {
      if (m_nListPage > 0) m_nListPage--;
    } else if (m_nPageIndex > 0) {
      m_nPageIndex--;
      LoadPageImage();
    }
  } else if (nIndex == KEY_DOWN) {
    if (m_nListMode) {
      if (m_nListPage < m_nLastListPage) m_nListPage++;
    } else if (m_nPageIndex + 1 < GetPageCount()) {
      m_nPageIndex++;
      LoadPageImage();
    }
  } else if (nIndex == KEY_CLOSE) {
    DestroyWindow();
  } else if (nIndex >= KEY_FIRST_ROW && m_nListMode) {
    const int nTopic = ROWS * m_nListPage + nIndex - KEY_FIRST_ROW;
    if (nTopic < GetTopicCount()) OpenTopic(nTopic);
  }
}

void CHelpDlg::OnScreenDestroy() { DeletePageImage(); }

CString CHelpDlg::TopicTitle(const CString& strName) {
  if (strName.Find(u"CALL") >= 0) return u"콜프로그램";
  if (strName.Find(u"AS") >= 0) return u"AS지정점";
  return strName;
}

void CHelpDlg::DrawScreen(HDC hdc) {
  DrawPicture(hdc, SLOT_BACKGROUND);
  if (m_nPressed >= KEY_UP && m_nPressed <= KEY_CLOSE) DrawButton(hdc, m_nPressed);

  HGDIOBJ hOld = SelectObject(hdc, m_hFont28);
  SetTextColor(hdc, RGB(255, 255, 255));
  RECT rcNumber = {0, 228, 95, 309};
  CString strNumber;
  if (!m_nListMode) {
    strNumber.Format(u"%d/%d", GetPageCount() > 0 ? m_nPageIndex + 1 : 0, GetPageCount());
    DrawTextW(hdc, strNumber, -1, &rcNumber, DT_CENTER | DT_VCENTER);
    if (m_pPageImage != NULL && m_pPageImage->GetImageDC() != NULL)
      BitBlt(hdc, PAGE_BOX.left, PAGE_BOX.top, PAGE_BOX.right - PAGE_BOX.left, PAGE_BOX.bottom - PAGE_BOX.top,
             m_pPageImage->GetImageDC(), 0, 0, SRCCOPY);
    SelectObject(hdc, hOld);
    return;
  }

  strNumber.Format(u"%d/%d", m_nListPage + 1, m_nLastListPage + 1);
  DrawTextW(hdc, strNumber, -1, &rcNumber, DT_CENTER | DT_VCENTER);
  RECT rcTitle = {101, 0, 291, 55};
  DrawTextW(hdc, u"도움말", -1, &rcTitle, DT_VCENTER);

  SelectObject(hdc, m_hFont70);
  SetTextColor(hdc, RGB(0, 0, 0));
  HMemDC* pFrame = ImagesReady() ? g_pUIData->GetPicture(SLOT_ROW_FRAME) : NULL;
  for (int r = 0; r < ROWS; ++r) {
    const int nTopic = ROWS * m_nListPage + r;
    if (nTopic >= GetTopicCount()) break;
    const int nTop = 75 + ROW_STEP * r;
    if (pFrame != NULL && pFrame->GetImageDC() != NULL) BitBlt(hdc, 96, nTop, 678, 126, pFrame->GetImageDC(), 0, 0, SRCCOPY);
    RECT rcRow = {96, nTop, 774, 201 + ROW_STEP * r};
    DrawTextW(hdc, TopicTitle(m_arrTopics.GetAt(nTopic)), -1, &rcRow, DT_CENTER | DT_VCENTER);
  }
  SelectObject(hdc, hOld);
}
