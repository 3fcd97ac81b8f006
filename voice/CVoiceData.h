// Voice destination search: records the driver's speech (16-bit PCM, 8 kHz, mono), plays it
// back, codes it as G.726-32, sends it to the voice-recognition server and keeps the places it
// answers (at most 20) in "VoiceResult.dat". Dispatch replies hand their place lists in through
// IPoiResultSink in the same way.
//
// Thread: the voice-search thread records, converts and talks to the server; the main window's
// thread sets the phone number and loads the file at start; the screens read the places once
// the thread has reported the results, and the track-report thread may hand in a dispatch place
// list. No lock: the places are read only while no search runs.
// Owns: the PCM and G.726 buffers (made once, here), the wave handles between each Start and
// Stop, the server connection between Connect and DisConnect.
#pragma once

#include "CBlockingSocket.h"
#include "CPoiRecord.h"
#include "G711.h"
#include "IPoiResultSink.h"
#include "platform/platform.h"

class CVoiceData : public IPoiResultSink {
 public:
  enum {
    PCM_BUFFER_SIZE = 204800,  // 12.8 s
    ADPCM_BUFFER_SIZE = 51200,  // the PCM buffer at 4 bits a sample
    PHONE_SIZE = 15,
    CITY_SIZE = 6,
    MAX_POI = 20,
    VOICE_PORT = 12000,
  };

  CVoiceData();
  ~CVoiceData() override;

  // ---- recording and playback, all on the one PCM buffer ----
  int RecordStart();
  int RecordStop();
  int PlayStart();
  int PlayStop();

  int ConvertVoiceData();

  // ---- the voice-server exchange ----
  int Connect();
  int DisConnect();
  int ReqMchInfo();
  int ReqAdpcm();
  int ReqPoi();

  // ---- identity ----
  void SetPhoneNumber(const char* pData, int nLength);
  void SetCityCode(int nCode);
  const char* GetCityCode() const { return m_szCityCode; }
  const char* GetPhoneNumber() const { return m_szPhoneNumber; }

  // ---- places ----
  int GetPoiCount() const { return m_nPoiCount; }
  void GetPoi(CPoiRecord* pOut, int nIndex) const;
  int SetCallPoiResult(const char* pData, unsigned nLength) override;
  void LoadVoiceResult(CString strFolder, CString strName);
  void SaveVoiceResult();

  const unsigned char* GetPcm() const { return m_pPcm; }
  int GetPcmBytes() const { return m_nPcmBytes; }
  const unsigned char* GetAdpcm() const { return m_pAdpcm; }
  int GetAdpcmBytes() const { return m_nAdpcmBytes; }

 private:
  void ClearPoi();

  CString m_strPath;
  HWAVEIN m_hWaveIn;
  HWAVEOUT m_hWaveOut;
  WAVEFORMATEX m_wfxOutput;
  WAVEHDR m_hWaveHeader;
  G711 m_G711;
  unsigned char* m_pPcm;
  unsigned char* m_pAdpcm;
  int m_nAdpcmBytes;
  int m_nPcmBytes;
  char m_szPhoneNumber[PHONE_SIZE];
  char m_szCityCode[CITY_SIZE];
  CBlockingSocket m_Socket;
  int m_nPoiCount;
  CPoiRecord m_Poi[MAX_POI];
};

// The program's one search, defined with the other globals of the program in their start-up order.
extern CVoiceData g_VoiceData;
