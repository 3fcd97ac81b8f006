// The full-screen help viewer. Help is JPEG pages in topic folders under
// "\ResidentFlash\Velkaris\image\help": the viewer lists the topics three a page (the call
// program's first, the AS centres' second, then the other folders in order), and a chosen topic
// shows its pages one at a time, each scaled into the page box. The call program's pages are
// named by HelpList_Call.txt in its folder, or else by a fixed list chosen by the call
// configuration flags.
//
// UI thread only. Owns the page shown (an HMemDC decoded when the page changes).
#pragma once

#include "CChildDlg.h"

class CHelpDlg : public CChildDlg {
 public:
  enum { IDD = 149 };

  // nHelpFlags: 1 external call offered, 2 ride-while-dispatch offered (0 to 3).
  CHelpDlg(int nHelpFlags, CWnd* pParent);
  ~CHelpDlg() override;

  BOOL OnInitDialog() override;
  // The call program's page list, into the topic folder and page names.
  void CheckHelpFile_Call();

  int IsListMode() const { return m_nListMode; }
  int GetTopicCount() const { return static_cast<int>(m_arrTopics.GetSize()); }
  CString GetTopic(int nIndex) const { return m_arrTopics.GetAt(nIndex); }
  int GetListPage() const { return m_nListPage; }
  int GetPageCount() const { return static_cast<int>(m_arrPages.GetSize()); }
  CString GetPageName(int nIndex) const { return m_arrPages.GetAt(nIndex); }
  int GetPageIndex() const { return m_nPageIndex; }
  const CString& GetTopicFolder() const { return m_strTopicFolder; }

 protected:
  void CreateFonts() override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;
  void OnScreenDestroy() override;

 private:
  void BuildTopicList();
  void OpenTopic(int nTopic);
  void OpenAsTopic();
  void OpenFolderTopic(const CString& strName);
  void LoadPageImage();
  void DeletePageImage();
  // Appends strName when it names a file (not a folder) of the topic folder.
  int AddPageIfExists(const CString& strName);
  static void SortFrom(CStringArray& arr, int nFirst);
  static CString TopicTitle(const CString& strName);

  int m_nHelpFlags;
  int m_nListMode;
  CStringArray m_arrTopics;
  int m_nListPage, m_nLastListPage;
  CString m_strTopicFolder;
  CStringArray m_arrPages;
  int m_nPageIndex;
  HMemDC* m_pPageImage;
  HFONT m_hFont28, m_hFont70;
};
