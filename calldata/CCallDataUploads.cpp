// Uploads of files through the dispatch link: the log archives of the remote log upload, sent in
// chunks by the tachograph message over one connection, each chunk only after the server echoed
// the previous one.
#include <cstdio>
#include <cstring>
#include <string>

#include "CCallData.h"
#include "CCall_Packet_Tacho.h"
#include "CLogWriter.h"
#include "NetDefs.h"

namespace {

const char kLogCompany[] = "QRB_LOG000";

}  // namespace

int CCallData::SendFileInChunks(const char* pszFolder, const char* pszFileName, const char* pszCompany,
                                int nChunkSize, DWORD dwPauseMs, const char* pszWho) {
  WriteLog("%s %s Start\r\n", "<I>", pszWho);
  // No request goes out without the modem's number: the server would not know the terminal.
  if (!m_szModemPhoneNum[0] || pszFileName == NULL || !pszFileName[0]) return 0;
  if (nChunkSize < 1 || nChunkSize > CCall_Packet_Tacho::MAX_DATA) nChunkSize = CCall_Packet_Tacho::MAX_DATA;

  CCall_Packet_Tacho packet;
  CCall_Packet_Header& header = packet.GetHeader();
  header.SetPhoneNumber(m_szModemPhoneNum, static_cast<int>(strlen(m_szModemPhoneNum)));
  if (GetCallLogin() == 1) header.SetDriverNumber(m_abDriverNumber, 2);
  header.SetServerIp(m_abCallServerIp, 4);
  header.SetServerPort(m_abCallServerPort, 2);

  std::string strPath = std::string(pszFolder) + "\\" + pszFileName;
  FILE* fp = platform::DeviceFopen(strPath.c_str(), "rb");
  if (fp == NULL) return 1;  // nothing to send: done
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
    if (dwPauseMs) Sleep(dwPauseMs);
  }
  fclose(fp);
  packet.DisConnect();
  return nResult;
}

int CCallData::ReqLog(const char* pszFileName) {
  return SendFileInChunks("\\ResidentFlash\\SendLog", pszFileName, kLogCompany, CCall_Packet_Tacho::MAX_DATA, 0,
                          "ReqLog");
}
