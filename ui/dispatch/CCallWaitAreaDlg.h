// The waiting-area list: the areas the dispatch server sent, five to a page, each to be shown on
// the navigation map or guided to. The screen keeps its own copy of the list: a newer list
// reaches it only when it is opened again.
//
// UI thread only. The count is taken as 0..100 whatever the copy says, the page as 0..last page,
// and a row never reads an entry outside the list.
#pragma once

#include "CChildDlg.h"
#include "CWaitAreaList.h"

class CCallWaitAreaDlg : public CChildDlg {
 public:
  enum { ROWS_PER_PAGE = 5 };

  CCallWaitAreaDlg(const CWaitAreaList* pList, int nPage, CWnd* pParent);
  BOOL OnInitDialog() override;

  int GetPage() const { return m_nPage; }
  int GetLastPage() const { return m_nLastPage; }
  int GetTotal() const { return m_nTotal; }
  // An entry's name as the screen shows it: at most its 26 bytes, up to the NUL, cut at a whole
  // character.
  static CString NameOf(const CWaitAreaItem& item);

 protected:
  void CreateFonts() override;
  void DrawScreen(HDC hdc) override;
  void OnButtonTap(int nIndex) override;

 private:
  const CWaitAreaItem* EntryOfRow(int nRow) const;

  CWaitAreaList m_List;
  int m_nRequestedPage;
  int m_nTotal;
  int m_nLastPage;
  int m_nPage;
  HFONT m_hFont;
};
