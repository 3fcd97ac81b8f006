// Uploads of files through the dispatch link: the tachograph files and the log archives of the
// remote log upload, sent in chunks by the tachograph message over one connection, each chunk
// only after the server echoed the previous one.
#include <cstdio>
#include <cstring>
#include <string>

#include "CCallData.h"
#include "CCall_Packet_Tacho.h"
#include "CDeviceConfig.h"
#include "CLogWriter.h"
#include "CPatchList.h"
#include "NetDefs.h"

namespace {

const char kLogCompany[] = "QRB_LOG000";
const char kTachoFolder[] = "\\ResidentFlash\\Tacho";
enum { TACHO_CHUNK = 1000, TACHO_PAUSE_MS = 100 };

}  // namespace

int CCallData::SendFileInChunks(const char* pszFolder, const char* pszFileName, const char* pszCompany,
                                int nChunkSize, DWORD dwPauseMs, const char* pszWho) {
  WriteLog("%s %s Start\r\n", "<I>", pszWho);
  // No request goes out without the modem's number: the server would not know the terminal.
  if (!GetModemPhoneNum()[0] || pszFileName == NULL || !pszFileName[0]) return 0;
  if (nChunkSize < 1 || nChunkSize > CCall_Packet_Tacho::MAX_DATA) nChunkSize = CCall_Packet_Tacho::MAX_DATA;

  CCall_Packet_Tacho packet;
  CCall_Packet_Header& header = packet.GetHeader();
  header.SetPhoneNumber(GetModemPhoneNum(), static_cast<int>(strlen(GetModemPhoneNum())));
  if (GetCallLogin() == 1) header.SetDriverNumber(m_abDriverNumber, 2);
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);

  std::string strPath = std::string(pszFolder) + "\\" + pszFileName;
  FILE* fp = platform::DeviceFopen(strPath.c_str(), "rb");
  if (fp == NULL) {
    // Still being written by its owner: it goes on a later pass, whole.
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
      WriteLog("%s %s 사용중인 파일[%s]\r\n", "<I>", pszWho, pszFileName);
      return 0;
    }
    return 1;  // nothing to send: done
  }
  fseek(fp, 0, SEEK_END);
  long nSize = ftell(fp);
  fseek(fp, 0, SEEK_SET);
  if (nSize <= 0) {
    fclose(fp);
    return 1;
  }

  packet.SetCompany(pszCompany, static_cast<int>(strlen(pszCompany)));
  packet.SetFileName(pszFileName, static_cast<int>(strlen(pszFileName)));
  packet.SetFileSize(static_cast<DWORD>(nSize));
  const int nRideCode = GetRideCode();
  header.SetRideCode(static_cast<BYTE>(nRideCode));
  if (!packet.Connect()) {
    fclose(fp);
    return 0;
  }

  char abChunk[CCall_Packet_Tacho::MAX_DATA];
  WORD wChunk = 1;
  long nSent = 0;
  int nResult = 1;
  for (;;) {
    size_t nRead = fread(abChunk, 1, static_cast<size_t>(nChunkSize), fp);
    if (nRead == 0) break;
    if (wChunk > 1 && dwPauseMs) Sleep(dwPauseMs);
    packet.SetChunkNumber(wChunk);
    packet.SetData(abChunk, static_cast<unsigned>(nRead));
    int nWord = packet.RequestTacho();
    nSent += static_cast<long>(nRead);
    WriteLog("%s %s 결과[%08x] 회사ID[%s] 전송파일[%s] 전송파일사이즈[%d/%d] Ride Code[%d]\r\n", "<I>", pszWho, nWord,
             pszCompany, pszFileName, static_cast<int>(nSent), static_cast<int>(nSize), nRideCode);
    if (!(nWord & REQ_REPLY_READ) || packet.IsEchoOk() != 1) {
      nResult = 0;
      break;
    }
    ++wChunk;
  }
  fclose(fp);
  packet.DisConnect();
  return nResult;
}

int CCallData::ReqLog(const char* pszFileName) {
  return SendFileInChunks("\\ResidentFlash\\SendLog", pszFileName, kLogCompany, CCall_Packet_Tacho::MAX_DATA, 0,
                          "ReqLog");
}

int CCallData::ReqTacho(const char* pszFileName) {
  // A text over the field's 12 characters leaves the field empty; the upload goes on.
  char szCompany[COMPANY_ID_WIDTH + 8];
  const char cMeterType = CDeviceConfig::GetInstance()->GetMeterDevice();
  if (m_cMeterId)
    snprintf(szCompany, sizeof szCompany, "%s/%c", m_szCompanyId, m_cMeterId);
  else if (cMeterType)
    snprintf(szCompany, sizeof szCompany, "%c%s", cMeterType, m_szCompanyId);
  else
    snprintf(szCompany, sizeof szCompany, "%s", m_szCompanyId);
  return SendFileInChunks(kTachoFolder, pszFileName, szCompany, TACHO_CHUNK, TACHO_PAUSE_MS, "ReqTacho");
}

void CCallData::SendFolderFiles(LPCWSTR pszSearch, const char* pszFolder, const char* pszWho,
                                const char* pszResultFormat, const std::function<int(const char*, int*)>& send) {
  WIN32_FIND_DATAW fd;
  HANDLE hFind = FindFirstFileW(pszSearch, &fd);
  if (hFind == INVALID_HANDLE_VALUE) return;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    char szName[MAX_PATH * 2] = {0};
    WideCharToMultiByte(CP_ACP, 0, fd.cFileName, -1, szName, sizeof szName - 1, NULL, NULL);
    WriteLog("%s %s[%s]\r\n", "<I>", pszWho, szName);
    int bUnsendable = 0;
    const int bSent = send(szName, &bUnsendable);
    int bDeleted = 0;
    if (bSent) bDeleted = CPatchList::RM((std::string(pszFolder) + "\\" + szName).c_str());
    WriteLog(pszResultFormat, "<I>", szName, bSent ? "성공" : "실패", bDeleted ? "성공" : "실패");
    // The rest wait for the next pass; only a file that can never go does not hold them back.
    if (!bSent && !bUnsendable) break;
  } while (FindNextFileW(hFind, &fd));
  FindClose(hFind);
}

void CCallData::CheckTachoFile() {
  SendFolderFiles(_T("\\ResidentFlash\\Tacho\\*.*"), kTachoFolder, "CheckTachoFile",
                  "%s CheckTachoFile 타코파일[%s] 전송결과[%s] 타코삭제결과[%s]\r\n",
                  [this](const char* pszName, int*) { return ReqTacho(pszName); });
}
