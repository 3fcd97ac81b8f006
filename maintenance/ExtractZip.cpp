#include "ExtractZip.h"

#include "CLogWriter.h"
#include "CUnzip.h"

#include <vector>

namespace {

std::string Narrow(LPCWSTR psz) { return platform::Utf16ToCp949(psz); }

}  // namespace

int ExtractZip(const char* zipPath, const char* destFolder) {
  CString strZip(zipPath);
  CString strFolder(destFolder);
  strZip.Replace(u'\\', u'/');
  strFolder.Replace(u'\\', u'/');
  if (strZip.IsEmpty() || strFolder.IsEmpty()) {
    WriteLog("%s %s[%d] 경로 없음\r\n", "<E>", "ExtractZip", __LINE__);
    return 0;
  }
  if (strFolder.GetLength() > 1 && strFolder[strFolder.GetLength() - 1] == u'/')
    strFolder.Truncate(strFolder.GetLength() - 1);

  HUNZIP hUnzip = OpenUnzip(const_cast<char16_t*>(strZip.GetString()), 0, UNZIP_FILENAME, NULL);
  if (!hUnzip) {
    WriteLog("%s %s[%d] 압축파일 열기 실패[%s]\r\n", "<E>", "ExtractZip", __LINE__, zipPath);
    return 0;
  }
  CUnzip* pUnzip = hUnzip->pUnzip;
  pUnzip->SetBaseDir(strFolder);
  // The base folder is the folder plus one separator.
  int nBaseLength = strFolder.GetLength() + 1;

  CUnzipItem item;
  pUnzip->GetItem(-1, &item);
  int nCount = item.index;
  int nFailed = 0;
  int nFiles = 0;
  // Small files are written, timed and closed behind the loop; a failure there is logged in its
  // place among the others: before any later entry's line, and before the closing line.
  pUnzip->DeferFinishing(true);
  auto unpackFailed = [&](const CString& strName, DWORD dwCode) {
    WriteLog("%s %s[%d] 압축풀기 실패[%s] 0x%X\r\n", "<E>", "ExtractZip", __LINE__, Narrow(strName).c_str(), dwCode);
    nFailed++;
  };
  std::vector<CUnzipFailure> failed;
  auto logFinished = [&](bool bWait) {
    pUnzip->TakeFailures(&failed, bWait);
    for (CUnzipFailure& f : failed) {
      f.strName.Replace(u'\\', u'/');
      unpackFailed(f.strName, f.dwCode);
      nFiles--;
    }
    failed.clear();
  };
  for (int i = 0; i < nCount; i++) {
    logFinished(false);
    DWORD dwCode = pUnzip->GetItem(i, &item);
    if (dwCode != UNZIP_OK) logFinished(true);
    if (dwCode == UNZIP_ARGS) {
      // The directory broke off before its announced end.
      WriteLog("%s %s[%d] 목록 손상 %d/%d\r\n", "<E>", "ExtractZip", __LINE__, i, nCount);
      nFailed++;
      break;
    }
    CString strName(item.name);
    if (dwCode != UNZIP_OK) {
      WriteLog("%s %s[%d] 항목 %d 읽기 실패[%s] 0x%X\r\n", "<E>", "ExtractZip", __LINE__, i,
               Narrow(strName).c_str(), dwCode);
      nFailed++;
      continue;
    }
    strName.Replace(u'\\', u'/');
    if (!CUnzip::IsSafeName(strName) || nBaseLength + strName.GetLength() >= MAX_PATH) {
      logFinished(true);
      WriteLog("%s %s[%d] 허용되지 않는 이름[%s]\r\n", "<E>", "ExtractZip", __LINE__, Narrow(strName).c_str());
      nFailed++;
      continue;
    }
    if (strName[strName.GetLength() - 1] == u'/') {
      pUnzip->EnsureDirectory(strName.Left(strName.GetLength() - 1));
      continue;
    }
    dwCode = pUnzip->UnzipItem(i, const_cast<char16_t*>(item.name), 0, UNZIP_FILENAME);
    if (dwCode != UNZIP_OK) {
      logFinished(true);
      unpackFailed(strName, dwCode);
      continue;
    }
    nFiles++;
  }
  logFinished(true);
  CloseUnzip(hUnzip);
  WriteLog("%s %s[%d] %s -> %s 파일[%d] 실패[%d]\r\n", "<I>", "ExtractZip", __LINE__, zipPath, destFolder, nFiles,
           nFailed);
  return nFailed == 0 ? 1 : 0;
}
