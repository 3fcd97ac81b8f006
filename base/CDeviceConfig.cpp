#include "CDeviceConfig.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CLogWriter.h"
#include "CPatchList.h"
#include "SaveWholeFile.h"
#include "TextParse.h"

namespace {

const char kConfigFile[] = "\\ResidentFlash\\Velkaris\\DeviceConfig.ini";
const char kFactoryMarker[] = "\\ResidentFlash\\DeviceConfig.ini";
const char kPayFile[] = "\\ResidentFlash\\Velkaris\\Q4RCard.ini";
const char kR715File[] = "\\ResidentFlash\\Velkaris\\R715.ini";
const char16_t kLauncherIni[] = u"\\Residentflash\\programs\\launcher.ini";
const char kModemPayPath[] = "\\Residentflash\\Programs\\ceModem.exe";

const char* MeterName(char c) {
  switch (c) {
    case 0: return "한국";
    case 'K': return "광신";
    case 'J': return "중앙";
    case 'A': return "아이온뱅크";
    case 'H': return "금호";
    default: return "알수없음";
  }
}

}  // namespace

CDeviceConfig* CDeviceConfig::GetInstance() {
  static CDeviceConfig* s_pConfig = new CDeviceConfig;
  if (s_pConfig->m_nInitPending) s_pConfig->Init();
  return s_pConfig;
}

CDeviceConfig::CDeviceConfig()
    : m_cMeterDevice(0), m_cLightDevice(0), m_cTacho(1), m_byRearChannel(0), m_nReTryLight(0), m_nInitPending(1) {
  m_szPayPath[0] = 0;
  platform::OnDeviceReset([this] { m_nInitPending = 1; });
}

void CDeviceConfig::Init() {
  m_nInitPending = 0;
  m_cMeterDevice = 0;
  m_cLightDevice = 0;
  m_cTacho = 1;
  m_nReTryLight = 0;
  m_byRearChannel = 0;
  ReadRearChannel();
  ReadIniString("Q4R Card", "PayPath", "", m_szPayPath, PAY_PATH_SIZE, kPayFile);
}

void CDeviceConfig::LoadDeviceConfig() {
  m_cMeterDevice = 0;
  m_cLightDevice = 0;
  m_cTacho = 1;
  m_nReTryLight = 0;

  FILE* fp = platform::DeviceFopen(kConfigFile, "rb");
  if (fp != NULL) {
    char szLine[1024];
    int bInSection = 0;
    while (fgets(szLine, sizeof(szLine), fp) != NULL) {
      if (strlen(szLine) < 2 || szLine[0] == ' ' || szLine[0] == '#' || szLine[0] == '/') continue;
      char szKey[128] = "";
      char szValue[128] = "";
      sscanf(szLine, "%127s%127s", szKey, szValue);
      WriteLog("%s [%s][%s]\r\n", "CDeviceConfig::LoadDeviceConfig", szKey, szValue);
      if (strcmp(szKey, "[DeviceConfig]") == 0) {
        bInSection = 1;
        continue;
      }
      if (!bInSection) continue;
      if (strcmp(szKey, "MeterDevice") == 0) m_cMeterDevice = szValue[0];
      else if (strcmp(szKey, "LightDevice") == 0) m_cLightDevice = szValue[0];
      else if (strcmp(szKey, "Tacho") == 0) m_cTacho = szValue[0];
      else if (strcmp(szKey, "ReTryLight") == 0) m_nReTryLight = szValue[0];
    }
    fclose(fp);
  }
  LogValues("Load");
}

void CDeviceConfig::LogValues(const char* pszVerb) {
  WriteLog("%s %s 미터기 종류[%s]\r\n", "<I>", pszVerb, MeterName(m_cMeterDevice));
  WriteLog("%s %s 빈차등 종류[%s]\r\n", "<I>", pszVerb, m_cLightDevice == 0 ? "SK" : "동부");
  WriteLog("%s %s 타코추출여부[%s]\r\n", "<I>", pszVerb, m_cTacho == 1 ? "O" : "X");
  WriteLog("%s %s 빈차등강제설정[%s]\r\n", "<I>", pszVerb, m_nReTryLight == 1 ? "O" : "X");
}

int CDeviceConfig::SaveDeviceConfig() {
  // Raw bytes: a flag is 0x00 or 0x01, an unset meter type 0x00.
  std::string strFile = "[DeviceConfig]\n";
  const struct {
    const char* pszKey;
    char cValue;
  } aLines[] = {{"MeterDevice", m_cMeterDevice},
                {"LightDevice", m_cLightDevice},
                {"Tacho", m_cTacho},
                {"ReTryLight", static_cast<char>(m_nReTryLight)}};
  for (const auto& line : aLines) {
    strFile += line.pszKey;
    strFile += '\t';
    strFile += line.cValue;
    strFile += '\n';
  }
  if (!SaveWholeFile(kConfigFile, strFile.data(), strFile.size(), "CDeviceConfig::SaveDeviceConfig")) return 0;
  LogValues("Save");
  return 1;
}

int CDeviceConfig::CheckFirstSetup() {
  if (GetFileAttributesW(platform::Cp949ToUtf16(kFactoryMarker).c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
  CPatchList::RM(kFactoryMarker);
  return 1;
}

int CDeviceConfig::SetRearChannel(int n) {
  BYTE aData[LAUNCHER_INI_SIZE];
  memset(aData, 0, sizeof(aData));
  aData[REAR_CHANNEL_OFFSET] = static_cast<BYTE>(n);
  if (!SaveWholeFile(kLauncherIni, aData, sizeof(aData), "CDeviceConfig::SetRearChannel")) return 0;
  SetVideoInChannel(n);
  m_byRearChannel = static_cast<unsigned char>(n);
  return 1;
}

void CDeviceConfig::SetVideoInChannel(int nChannel) {
  HKEY hKey = NULL;
  DWORD dwDisposition = 0;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\D4UZIZ", 0, NULL, REG_OPTION_NON_VOLATILE, KEY_WRITE, NULL, &hKey,
                      &dwDisposition) != ERROR_SUCCESS) {
    WriteLog("%s Fail to RegCreateKeyEx[%d]\r\n", "<E>", static_cast<int>(GetLastError()));
    return;
  }
  DWORD dwValue = static_cast<DWORD>(nChannel);
  BYTE aData[4] = {static_cast<BYTE>(dwValue), static_cast<BYTE>(dwValue >> 8), static_cast<BYTE>(dwValue >> 16),
                   static_cast<BYTE>(dwValue >> 24)};
  RegSetValueExW(hKey, u"RearChannel", 0, REG_DWORD, aData, sizeof(aData));
  RegCloseKey(hKey);
  WriteLog("%s SetVideoInChannel OK\r\n", "<I>");

  HANDLE hEvent = CreateEventW(NULL, FALSE, FALSE, u"VIDEO_IN_CHANGE");
  if (hEvent != NULL) {
    EventModify(hEvent, EVENT_SET);
    CloseHandle(hEvent);
  }
}

void CDeviceConfig::ReadRearChannel() {
  HANDLE hFile = CreateFileW(kLauncherIni, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (hFile == INVALID_HANDLE_VALUE) return;
  BYTE aData[LAUNCHER_INI_SIZE];
  DWORD dwRead = 0;
  if (ReadFile(hFile, aData, sizeof(aData), &dwRead, NULL) && dwRead > REAR_CHANNEL_OFFSET)
    m_byRearChannel = aData[REAR_CHANNEL_OFFSET];
  CloseHandle(hFile);
}

int CDeviceConfig::SetPayPath(const char* pszPath) {
  if (pszPath == NULL) pszPath = "";
  size_t n = platform::CutCp949(pszPath, PAY_PATH_SIZE - 1);
  memcpy(m_szPayPath, pszPath, n);
  m_szPayPath[n] = 0;
  std::string strFile = "[Q4R Card]\r\nPayPath=";
  strFile += m_szPayPath;
  strFile += "\r\n";
  return SaveWholeFile(kPayFile, strFile.data(), strFile.size(), "CDeviceConfig::SetPayPath");
}

int CDeviceConfig::IsPayPathPPP() const { return strcmp(m_szPayPath, kModemPayPath) != 0; }

int CDeviceConfig::SetR715(int nOn) {
  if (nOn == 1) return SaveWholeFile(kR715File, "", 0, "CDeviceConfig::SetR715");
  return CPatchList::RM(kR715File);
}

int CDeviceConfig::IsR715() const {
  return GetFileAttributesW(platform::Cp949ToUtf16(kR715File).c_str()) != INVALID_FILE_ATTRIBUTES;
}
