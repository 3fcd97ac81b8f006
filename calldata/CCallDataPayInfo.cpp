// The fare report: each fare file the meter's records became goes to the payment gateway as one
// HTTPS JSON post, and is deleted once the gateway answered with its success text.
//
// The file's line is the object "body" in the fare writer's fixed layout. Its nine values are
// taken out between the layout's own delimiters and written again as escaped JSON strings, so
// that nothing a value holds can change the structure of the posted object.
#include <cstdio>
#include <cstring>
#include <string>

#include "CCallData.h"
#include "CLogWriter.h"
#include "CSettings.h"
#include "HttpsPost.h"

namespace {

const char kPayFolder[] = "\\ResidentFlash\\Velkaris\\PayInfo";
const char kPayPath[] = "/callappgw/TaxiMeterPayInfo";
const char kAreaCode[] = "00001";
const char* const kFareKeys[] = {"drvId",       "kind",         "call_fee",       "takeon_fee",     "cur_time",
                                 "takeon_time", "takeoff_time", "takeon_mileage", "takeoff_mileage"};
const int kFareKeyCount = sizeof(kFareKeys) / sizeof(kFareKeys[0]);
const char kFareOpen[] = "\"body\":{\"reqTaxiMeterPayInfo\":{";
const char kFareClose[] = "\"}}}";
enum { LINE_SIZE = 1024, ANSWER_SIZE = 2048 };

// A JSON string's contents: quotes, backslashes and control bytes escaped, other bytes as they are.
void AppendJsonText(std::string& out, const std::string& text) {
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char sz[8];
      snprintf(sz, sizeof sz, "\\u%04x", c);
      out += sz;
    } else {
      out += static_cast<char>(c);
    }
  }
}

// The fare writer's line to the escaped "body" member; 0 when the line is not in its layout.
int RebuildFareBody(const std::string& line, std::string& out) {
  if (line.compare(0, strlen(kFareOpen), kFareOpen) != 0) return 0;
  const size_t nCloseLength = strlen(kFareClose);
  if (line.size() < nCloseLength || line.compare(line.size() - nCloseLength, nCloseLength, kFareClose) != 0) return 0;
  const size_t nEnd = line.size() - nCloseLength;
  out = kFareOpen;
  size_t nAt = strlen(kFareOpen);
  for (int i = 0; i < kFareKeyCount; i++) {
    const std::string strKey = std::string(i ? "," : "") + "\"" + kFareKeys[i] + "\":\"";
    if (line.compare(nAt, strKey.size(), strKey) != 0) return 0;
    const size_t nValue = nAt + strKey.size();
    size_t nValueEnd = nEnd;
    if (i + 1 < kFareKeyCount) {
      nValueEnd = line.find(std::string("\",\"") + kFareKeys[i + 1] + "\":\"", nValue);
      if (nValueEnd == std::string::npos || nValueEnd > nEnd) return 0;
    }
    if (nValueEnd < nValue) return 0;
    out += strKey;
    AppendJsonText(out, line.substr(nValue, nValueEnd - nValue));
    out += '"';
    nAt = nValueEnd + 1;
  }
  out += "}}}";
  return 1;
}

}  // namespace

int CCallData::ReportPayInfo(const char* pszFileName) { return PostPayInfo(pszFileName, NULL); }

int CCallData::PostPayInfo(const char* pszFileName, int* pbUnsendable) {
  if (pbUnsendable) *pbUnsendable = 0;
  if (!GetModemPhoneNum()[0] || pszFileName == NULL) return 0;
  WriteLog("%s ReportPayInfo Start\r\n", "<I>");

  std::string strBody = "{\"header\":{\"reqHeader\":{\"areaCd\":\"";
  strBody += kAreaCode;
  strBody += "\",\"telNo\":\"";
  AppendJsonText(strBody, std::string(GetModemPhoneNum(), strnlen(GetModemPhoneNum(), MODEM_PHONE_WIDTH)));
  strBody += "\"}},";

  const std::string strPath = std::string(kPayFolder) + "\\" + pszFileName;
  FILE* fp = platform::DeviceFopen(strPath.c_str(), "rb");
  if (fp == NULL) return 0;
  char szLine[LINE_SIZE] = {0};
  const char* pLine = fgets(szLine, sizeof szLine, fp);
  fclose(fp);
  if (pLine == NULL) return 0;
  std::string strLine(szLine, strnlen(szLine, sizeof szLine));
  while (!strLine.empty() && (strLine.back() == '\n' || strLine.back() == '\r')) strLine.pop_back();

  std::string strFare;
  if (!RebuildFareBody(strLine, strFare)) {
    // Kept for whoever looks into it; it can never be posted as it is.
    WriteLog("%s %s[%d] 요금 파일 형식 오류[%s][%s]\r\n", "<E>", "CCallData::ReportPayInfo", __LINE__, pszFileName,
             strLine.c_str());
    if (pbUnsendable) *pbUnsendable = 1;
    return 0;
  }
  strBody += strFare;
  WriteLog("%s ReportPayInfo Send[%s]\r\n", "<I>", strBody.c_str());
  WriteLog("%s ReportPayInfo Header[reqAppCode: ****]\r\n", "<I>");

  char szAnswer[ANSWER_SIZE] = {0};
  const int nPost =
      HttpsPostJson(CSettings::GetString(CSettings::PayGatewayHost), kPayPath,
                    CSettings::GetString(CSettings::PayAppCode), strBody.c_str(), szAnswer, sizeof szAnswer);

  // The gateway answers in UTF-8; the success word is compared as the program's CP949.
  char16_t szWide[ANSWER_SIZE] = {0};
  char szText[ANSWER_SIZE * 2] = {0};
  const int nWide = MultiByteToWideChar(CP_UTF8, 0, szAnswer, -1, szWide, ANSWER_SIZE);
  if (nWide > 0) WideCharToMultiByte(CP_ACP, 0, szWide, -1, szText, sizeof szText - 1, NULL, NULL);
  if (!szText[0]) {
    WriteLog("%s ReportPayInfo Receive Result[%d][%d][%s]\r\n", "<I>", 0, nPost, "");
    return 0;
  }
  const int bSuccess = strstr(szText, "성공") != NULL ? 1 : 0;
  WriteLog("%s ReportPayInfo Receive Result[%d][%d][%s]\r\n", "<I>", bSuccess, nPost, szText);
  return bSuccess;
}

void CCallData::CheckPayInfoFile() {
  SendFolderFiles(_T("\\ResidentFlash\\Velkaris\\PayInfo\\*.pay"), kPayFolder, "CheckPayInfoFile",
                  "%s CheckPayInfoFile 파일[%s] 전송결과[%s] 삭제결과[%s]\r\n",
                  [this](const char* pszName, int* pbUnsendable) { return PostPayInfo(pszName, pbUnsendable); });
}
