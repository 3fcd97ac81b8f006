#include "CSettings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "CLogWriter.h"

namespace {

const char kSettingsFile[] = "\\ResidentFlash\\Velkaris\\Settings.ini";

struct SSettingDef {
  const char* pszName;
  const char* pszDefault;
  int bSecret;
};

const SSettingDef kSettings[CSettings::KEY_COUNT] = {
#define VELK_SETTING_DEF(name, def, secret) {#name, def, secret},
    VELK_SETTINGS(VELK_SETTING_DEF)
#undef VELK_SETTING_DEF
};

char* Trim(char* p) {
  while (*p == ' ' || *p == '\t') p++;
  char* e = p + strlen(p);
  while (e > p && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n')) *--e = 0;
  return p;
}

int ParseInt(const char* psz, int* pn) {
  char* pEnd = NULL;
  long n = strtol(psz, &pEnd, 10);
  if (pEnd == psz || *pEnd != 0 || n < -0x7FFFFFFFL - 1 || n > 0x7FFFFFFFL) return 0;
  *pn = static_cast<int>(n);
  return 1;
}

}  // namespace

CSettings& CSettings::Instance() {
  // Never deleted: static objects read settings during static destruction too.
  static CSettings* s_pSettings = new CSettings;
  return *s_pSettings;
}

CSettings::CSettings() : m_nLoaded(0) {
  InitializeCriticalSection(&m_csLock);
  memset(m_aSet, 0, sizeof(m_aSet));
  memset(m_aValues, 0, sizeof(m_aValues));
  platform::OnDeviceReset([this] {
    EnterCriticalSection(&m_csLock);
    m_nLoaded = 0;
    LeaveCriticalSection(&m_csLock);
  });
}

void CSettings::Load() {
  for (int i = 0; i < KEY_COUNT; i++) {
    m_aSet[i] = 0;
    snprintf(m_aValues[i], VALUE_SIZE, "%s", kSettings[i].pszDefault);
  }
  m_nLoaded = 1;

  FILE* fp = platform::DeviceFopen(kSettingsFile, "rb");
  if (fp == NULL) {
    WriteLog("%s %s[%d] %s 없음, 기본값 사용\r\n", "<I>", "CSettings::Load", __LINE__, kSettingsFile);
    return;
  }
  char szLine[1024];
  int nLineNo = 0;
  while (fgets(szLine, sizeof(szLine), fp) != NULL) {
    nLineNo++;
    char* p = Trim(szLine);
    if (*p == 0 || *p == '#' || *p == ';' || *p == '[') continue;
    char* pEq = strchr(p, '=');
    if (pEq == NULL) {
      WriteLog("%s %s[%d] %d번째 줄에 '='가 없습니다.\r\n", "<E>", "CSettings::Load", __LINE__, nLineNo);
      continue;
    }
    *pEq = 0;
    char* pszKey = Trim(p);
    char* pszValue = Trim(pEq + 1);
    int i = 0;
    while (i < KEY_COUNT && strcasecmp(pszKey, kSettings[i].pszName) != 0) i++;
    if (i == KEY_COUNT) {
      WriteLog("%s %s[%d] 모르는 키[%.64s]\r\n", "<E>", "CSettings::Load", __LINE__, pszKey);
      continue;
    }
    size_t n = platform::CutCp949(pszValue, VALUE_SIZE - 1);
    memcpy(m_aValues[i], pszValue, n);
    m_aValues[i][n] = 0;
    m_aSet[i] = 1;
  }
  fclose(fp);
  for (int i = 0; i < KEY_COUNT; i++) {
    if (!m_aSet[i]) continue;
    WriteLog("%s %s[%d] %s[%s]\r\n", "<I>", "CSettings::Load", __LINE__, kSettings[i].pszName,
             kSettings[i].bSecret ? "****" : m_aValues[i]);
  }
}

const char* CSettings::GetString(EKey eKey) {
  if (eKey < 0 || eKey >= KEY_COUNT) return "";
  CSettings& s = Instance();
  EnterCriticalSection(&s.m_csLock);
  if (!s.m_nLoaded) s.Load();
  const char* psz = s.m_aValues[eKey];
  LeaveCriticalSection(&s.m_csLock);
  return psz;
}

int CSettings::GetInt(EKey eKey) {
  int n = 0;
  const char* psz = GetString(eKey);
  if (ParseInt(psz, &n)) return n;
  if (IsSet(eKey))
    WriteLog("%s %s[%d] %s 값이 숫자가 아닙니다: 기본값 사용\r\n", "<E>", "CSettings::GetInt", __LINE__, GetName(eKey));
  if (eKey >= 0 && eKey < KEY_COUNT && ParseInt(kSettings[eKey].pszDefault, &n)) return n;
  return 0;
}

const char* CSettings::GetName(EKey eKey) {
  return (eKey >= 0 && eKey < KEY_COUNT) ? kSettings[eKey].pszName : "";
}

int CSettings::IsSet(EKey eKey) {
  if (eKey < 0 || eKey >= KEY_COUNT) return 0;
  GetString(eKey);
  CSettings& s = Instance();
  EnterCriticalSection(&s.m_csLock);
  int n = s.m_aSet[eKey];
  LeaveCriticalSection(&s.m_csLock);
  return n;
}
