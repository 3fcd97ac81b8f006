#include "CVoiceData.h"

#include <cstdio>
#include <cstring>

#include "CLogWriter.h"
#include "CSettings.h"
#include "CSocketException.h"
#include "CVoice_Packet_Adpcm.h"
#include "CVoice_Packet_MchInfo.h"
#include "CVoice_Packet_Poi.h"
#include "SaveWholeFile.h"

namespace {

// A wave call that failed goes to the debug output with its text, as the device's driver
// messages do.
MMRESULT WaveCheck(MMRESULT dwResult, const char* pszCall) {
  if (dwResult != MMSYSERR_NOERROR) {
    char szText[256];
    snprintf(szText, sizeof(szText), "0 != (dwResult=0x%x) in %s\n", dwResult, pszCall);
    OutputDebugStringA(szText);
  }
  return dwResult;
}

unsigned ReadBe32(const unsigned char* p) {
  return (static_cast<unsigned>(p[0]) << 24) | (static_cast<unsigned>(p[1]) << 16) | (static_cast<unsigned>(p[2]) << 8) |
         p[3];
}

}  // namespace

CVoiceData::CVoiceData()
    : m_hWaveIn(0), m_hWaveOut(0), m_pPcm(NULL), m_pAdpcm(NULL), m_nAdpcmBytes(0), m_nPcmBytes(0), m_nPoiCount(0) {
  memset(&m_wfxOutput, 0, sizeof(m_wfxOutput));
  memset(&m_hWaveHeader, 0, sizeof(m_hWaveHeader));
  memset(m_szPhoneNumber, 0, sizeof(m_szPhoneNumber));
  memset(m_szCityCode, 0, sizeof(m_szCityCode));
  m_pPcm = new unsigned char[PCM_BUFFER_SIZE];
  m_pAdpcm = new unsigned char[ADPCM_BUFFER_SIZE];
  memset(m_pPcm, 0, PCM_BUFFER_SIZE);
  memset(m_pAdpcm, 0, ADPCM_BUFFER_SIZE);
}

CVoiceData::~CVoiceData() {
  delete[] m_pPcm;
  delete[] m_pAdpcm;
}

// ---- recording and playback ----

int CVoiceData::RecordStart() {
  m_nPcmBytes = 0;
  m_nAdpcmBytes = 0;
  if (m_hWaveIn) RecordStop();
  WriteLog("Record Start\r\n");

  memset(m_pPcm, 0, PCM_BUFFER_SIZE);
  m_wfxOutput.wFormatTag = WAVE_FORMAT_PCM;
  m_wfxOutput.nChannels = 1;
  m_wfxOutput.nSamplesPerSec = 8000;
  m_wfxOutput.nAvgBytesPerSec = 16000;
  m_wfxOutput.nBlockAlign = 2;
  m_wfxOutput.wBitsPerSample = 16;
  m_wfxOutput.cbSize = 0;

  if (WaveCheck(waveInOpen(&m_hWaveIn, WAVE_MAPPER, &m_wfxOutput, 0L, 0L, 0L),
                "waveInOpen(&m_hWaveIn, WAVE_MAPPER, (tWAVEFORMATEX*)&m_wfxOutput, 0L, 0L, 0L)") != MMSYSERR_NOERROR) {
    m_hWaveIn = 0;
    return 0;
  }
  memset(&m_hWaveHeader, 0, sizeof(m_hWaveHeader));
  m_hWaveHeader.lpData = reinterpret_cast<LPSTR>(m_pPcm);
  m_hWaveHeader.dwBufferLength = PCM_BUFFER_SIZE;
  if (WaveCheck(waveInPrepareHeader(m_hWaveIn, &m_hWaveHeader, sizeof(WAVEHDR)),
                "waveInPrepareHeader(m_hWaveIn, &m_hWaveHeader, sizeof(WAVEHDR))") != MMSYSERR_NOERROR) {
    waveInClose(m_hWaveIn);
    m_hWaveIn = 0;
    return 0;
  }
  WaveCheck(waveInAddBuffer(m_hWaveIn, &m_hWaveHeader, sizeof(WAVEHDR)),
            "waveInAddBuffer(m_hWaveIn, &m_hWaveHeader, sizeof(WAVEHDR))");
  WaveCheck(waveInStart(m_hWaveIn), "waveInStart(m_hWaveIn)");
  return 1;
}

int CVoiceData::RecordStop() {
  WriteLog("Record Stop\r\n");
  if (m_hWaveIn) {
    WaveCheck(waveInStop(m_hWaveIn), "waveInStop(m_hWaveIn)");
    WaveCheck(waveInReset(m_hWaveIn), "waveInReset(m_hWaveIn)");
    if (WaveCheck(waveInUnprepareHeader(m_hWaveIn, &m_hWaveHeader, sizeof(WAVEHDR)),
                  "waveInUnprepareHeader(m_hWaveIn, &m_hWaveHeader, sizeof(WAVEHDR))") != MMSYSERR_NOERROR)
      return 0;
    m_nPcmBytes = static_cast<int>(m_hWaveHeader.dwBytesRecorded);
    WaveCheck(waveInClose(m_hWaveIn), "waveInClose(m_hWaveIn)");
  }
  m_hWaveIn = 0;
  return 1;
}

int CVoiceData::PlayStart() {
  if (m_hWaveOut) PlayStop();
  WriteLog("Play Start\r\n");
  if (WaveCheck(waveOutOpen(&m_hWaveOut, WAVE_MAPPER, &m_wfxOutput, 0L, 0L, 0L),
                "waveOutOpen(&m_hWaveOut, WAVE_MAPPER, (tWAVEFORMATEX*)&m_wfxOutput, 0L, 0L, 0L)") != MMSYSERR_NOERROR) {
    m_hWaveOut = 0;
    return 1;
  }
  // The whole buffer plays: the recording, then silence until PlayStop.
  m_hWaveHeader.lpData = reinterpret_cast<LPSTR>(m_pPcm);
  m_hWaveHeader.dwBufferLength = PCM_BUFFER_SIZE;
  m_hWaveHeader.dwFlags = 0;
  WaveCheck(waveOutPrepareHeader(m_hWaveOut, &m_hWaveHeader, sizeof(WAVEHDR)),
            "waveOutPrepareHeader(m_hWaveOut, &m_hWaveHeader, sizeof(WAVEHDR))");
  WaveCheck(waveOutWrite(m_hWaveOut, &m_hWaveHeader, sizeof(WAVEHDR)),
            "waveOutWrite(m_hWaveOut, &m_hWaveHeader, sizeof(WAVEHDR))");
  return 1;
}

int CVoiceData::PlayStop() {
  WriteLog("Play Stop\r\n");
  if (m_hWaveOut) {
    WaveCheck(waveOutPause(m_hWaveOut), "waveOutPause(m_hWaveOut)");
    WaveCheck(waveOutReset(m_hWaveOut), "waveOutReset(m_hWaveOut)");
    WaveCheck(waveOutUnprepareHeader(m_hWaveOut, &m_hWaveHeader, sizeof(WAVEHDR)),
              "waveOutUnprepareHeader(m_hWaveOut, &m_hWaveHeader, sizeof(WAVEHDR))");
    WaveCheck(waveOutClose(m_hWaveOut), "waveOutClose(m_hWaveOut)");
    m_hWaveOut = 0;
  }
  return 1;
}

int CVoiceData::ConvertVoiceData() {
  WriteLog("ConvertVoiceData Start\r\n");
  if (m_nPcmBytes <= 0) {
    m_nAdpcmBytes = 0;
    return 0;
  }
  memset(m_pAdpcm, 0, ADPCM_BUFFER_SIZE);
  const unsigned char* pPcm = m_pPcm;
  unsigned int nPcm = static_cast<unsigned int>(m_nPcmBytes);
  void* pOut = m_pAdpcm;
  unsigned int nOut = 0;
  m_nAdpcmBytes = G711::EncodeG726(&pPcm, &nPcm, &pOut, &nOut) == 0 ? static_cast<int>(nOut) : 0;
  WriteLog("ConvertVoiceData Src Size[%d] Dst Size[%d]\r\n", m_nPcmBytes, m_nAdpcmBytes);
  return 1;
}

// ---- the voice-server exchange ----

int CVoiceData::Connect() {
  try {
    m_Socket.Connect(CSettings::GetString(CSettings::VoiceHost), VOICE_PORT, 0);
    return 1;
  } catch (CSocketException* e) {
    WriteLog("%s %s[%d] %s\r\n", "<E>", "CVoiceData::Connect", __LINE__, e->GetMessage());
    CSocketException::Delete(e);
    return 0;
  }
}

int CVoiceData::DisConnect() {
  memset(m_szCityCode, 0, sizeof(m_szCityCode));
  try {
    m_Socket.Close();
  } catch (CSocketException* e) {
    WriteLog("%s %s[%d] %s\r\n", "<E>", "CVoiceData::DisConnect", __LINE__, e->GetMessage());
    CSocketException::Delete(e);
  }
  return 1;
}

int CVoiceData::ReqMchInfo() {
  WriteLog("ReqMchInfo Start\r\n");
  CVoice_Packet_MchInfo info;
  info.SetPhoneNumber(m_szPhoneNumber, PHONE_SIZE);
  if (m_szCityCode[0] != '\0') {
    info.SetCityFlag(1);
    info.SetCityCode(m_szCityCode, static_cast<int>(strnlen(m_szCityCode, CVoice_Packet_MchInfo::CITY_SIZE)));
  } else {
    info.SetCityFlag(0);
  }
  if (!info.RequestMchInfo(&m_Socket)) return 0;
  WriteLog("ReqMchInfo Success\r\n");
  return info.IsReplyOk();
}

int CVoiceData::ReqAdpcm() {
  if (m_nAdpcmBytes <= 0) return 0;
  WriteLog("ReqAdpcm Start\r\n");
  CVoice_Packet_Adpcm chunk;
  for (int nSent = 0; nSent < m_nAdpcmBytes;) {
    int n = m_nAdpcmBytes - nSent;
    if (n > chunk.GetMaxDataSize()) n = chunk.GetMaxDataSize();
    chunk.ClearReply();
    chunk.SetMore(nSent + n < m_nAdpcmBytes);
    chunk.SetData(m_pAdpcm + nSent, n);
    if (!chunk.RequestAdpcm(&m_Socket) || !chunk.IsReplyOk()) return 0;
    nSent += n;
  }
  WriteLog("ReqAdpcm Success\r\n");
  return 1;
}

int CVoiceData::ReqPoi() {
  WriteLog("ReqPoi Start\r\n");
  CVoice_Packet_Poi poi;
  if (!poi.RequestPoi(&m_Socket)) return 0;
  ClearPoi();
  if (!poi.CheckResult(NULL)) return 0;

  int nCount = poi.GetPoiCount();
  int nLength = poi.GetPoiDataLength();
  WriteLog("%s %s[%d] POI Count[%d], DataLength[%d]\r\n", "<I>", "CVoiceData::ReqPoi", __LINE__, nCount, nLength);
  char* pData = nLength > 0 ? new char[nLength] : NULL;
  if (pData) poi.GetPoiData(pData, nLength);
  for (int nOffset = 0; pData && m_nPoiCount < MAX_POI && m_nPoiCount < nCount;) {
    CPoiRecord& rec = m_Poi[m_nPoiCount];
    int nUsed = rec.Parse(pData + nOffset, nLength - nOffset);
    if (nUsed == 0 || nUsed > nLength - nOffset) {
      rec.Clear();
      break;
    }
    WriteLog("%s %s[%d] POI Size[%d] 주소[%s] 경도[%d] 위도[%d]\r\n", "<I>", "CVoiceData::ReqPoi", __LINE__, nUsed,
             rec.GetAddress(), rec.GetLongitude(), rec.GetLatitude());
    ++m_nPoiCount;
    nOffset += nUsed;
  }
  delete[] pData;
  SaveVoiceResult();
  return 1;
}

// ---- identity ----

void CVoiceData::SetPhoneNumber(const char* pData, int nLength) {
  if (pData == NULL || nLength < 1 || nLength > PHONE_SIZE || m_szPhoneNumber[0] != '\0') return;
  memset(m_szPhoneNumber, 0, sizeof(m_szPhoneNumber));
  memcpy(m_szPhoneNumber, pData, nLength);
}

void CVoiceData::SetCityCode(int nCode) {
  if (nCode < 0 || nCode >= 100000) return;
  snprintf(m_szCityCode, sizeof(m_szCityCode), "%d", nCode);
}

// ---- places ----

void CVoiceData::ClearPoi() {
  for (int i = 0; i < MAX_POI; ++i) m_Poi[i].Clear();
  m_nPoiCount = 0;
}

void CVoiceData::GetPoi(CPoiRecord* pOut, int nIndex) const {
  if (pOut == NULL) return;
  if (nIndex < 0) nIndex = 0;
  if (nIndex >= MAX_POI) nIndex = MAX_POI - 1;
  *pOut = m_Poi[nIndex];
}

int CVoiceData::SetCallPoiResult(const char* pData, unsigned nLength) {
  if (pData == NULL || nLength <= 1) return 0;
  ClearPoi();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
  int nAnnounced = p[1];
  WriteLog("%s %s[%d] 좌표형식[%c], nCount[%d]\r\n", "<I>", "CVoiceData::SetCallPoiResult", __LINE__, pData[0],
           nAnnounced);
  unsigned nOffset = 2;
  for (int i = 0; i < nAnnounced && m_nPoiCount < MAX_POI; ++i) {
    if (nOffset >= nLength) break;
    unsigned nText = p[nOffset];
    // The place must lie within the data with at least one byte after it.
    unsigned nEnd = nOffset + 1 + nText + 8;
    if (nEnd >= nLength) break;
    const char* pText = pData + nOffset + 1;
    unsigned nLon = ReadBe32(p + nOffset + 1 + nText);
    unsigned nLat = ReadBe32(p + nOffset + 1 + nText + 4);
    CPoiRecord& rec = m_Poi[m_nPoiCount];
    rec.SetPoi(pText, static_cast<int>(nText), nLon, nLat);
    WriteLog("%s %s[%d] %d -> POI 주소[%s] 경도[%d] 위도[%d]\r\n", "<I>", "CVoiceData::SetCallPoiResult", __LINE__, i,
             rec.GetAddress(), static_cast<int>(nLon), static_cast<int>(nLat));
    ++m_nPoiCount;
    nOffset = nEnd;
  }
  if (m_nPoiCount == 0) return 0;
  SaveVoiceResult();
  return 1;
}

void CVoiceData::LoadVoiceResult(CString strFolder, CString strName) {
  m_strPath = strFolder + _T("\\") + strName;
  ClearPoi();
  if (GetFileAttributesW(m_strPath) == INVALID_FILE_ATTRIBUTES) return;
  FILE* fp = _wfopen(m_strPath, _T("rb"));
  if (fp == NULL) {
    WriteLog("%s %s[%d] 파일 열기 실패\r\n", "<E>", "CVoiceData::LoadVoiceResult", __LINE__);
    return;
  }
  char szRecord[CPoiRecord::RECORD_SIZE];
  while (m_nPoiCount < MAX_POI && fread(szRecord, 1, sizeof(szRecord), fp) == sizeof(szRecord)) {
    m_Poi[m_nPoiCount].Parse(szRecord, sizeof(szRecord));
    ++m_nPoiCount;
  }
  fclose(fp);
}

void CVoiceData::SaveVoiceResult() {
  if (m_strPath.IsEmpty()) {
    WriteLog("%s %s[%d] 저장 경로 없음\r\n", "<E>", "CVoiceData::SaveVoiceResult", __LINE__);
    return;
  }
  char* pImage = new char[MAX_POI * CPoiRecord::RECORD_SIZE];
  for (int i = 0; i < m_nPoiCount; ++i)
    memcpy(pImage + i * CPoiRecord::RECORD_SIZE, m_Poi[i].GetData(), CPoiRecord::RECORD_SIZE);
  SaveWholeFile(static_cast<LPCWSTR>(m_strPath), pImage, static_cast<size_t>(m_nPoiCount) * CPoiRecord::RECORD_SIZE,
                "CVoiceData::SaveVoiceResult");
  delete[] pImage;
}
