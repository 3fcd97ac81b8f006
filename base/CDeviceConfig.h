// How this vehicle's terminal is fitted: meter and vacancy-light types, tachograph extraction,
// rear-camera channel, card-payment program, the vacancy-light reservation switch and the R715
// model marker. The setup wizard sets and saves it; the main dialog, screens and requests read it.
//
// One instance, created on first use and never destroyed. No lock: the user-interface thread
// writes it, worker threads read single fields.
#pragma once

#include "platform/platform.h"

class CDeviceConfig {
 public:
  enum { PAY_PATH_SIZE = 256, LAUNCHER_INI_SIZE = 8, REAR_CHANNEL_OFFSET = 2 };

  static CDeviceConfig* GetInstance();

  // Reads "\ResidentFlash\Velkaris\DeviceConfig.ini" (defaults first: Tacho 1, the rest 0).
  void LoadDeviceConfig();
  // Writes DeviceConfig.ini anew: a header and four "Key\t<byte>\n" lines of raw bytes. 0 when
  // it could not be written (the old file stays).
  int SaveDeviceConfig();
  // 1 once when the factory marker "\ResidentFlash\DeviceConfig.ini" exists (it is deleted).
  int CheckFirstSetup();

  void SetMeterDevice(char cMeter) { m_cMeterDevice = cMeter; }
  char GetMeterDevice() const { return m_cMeterDevice; }
  void SetLightDevice(char cLight) { m_cLightDevice = cLight; }
  char GetLightDevice() const { return m_cLightDevice; }
  void SetTacho(BOOL bOn) { m_cTacho = bOn ? 1 : 0; }
  int IsTacho() const { return m_cTacho == 1; }
  void SetReTryLight(BOOL bOn) { m_nReTryLight = bOn ? 1 : 0; }
  int IsReTryLight() const { return m_nReTryLight == 1; }

  // Writes launcher.ini (byte 2 = n), the registry value "RearChannel" and signals
  // "VIDEO_IN_CHANGE"; 0 and nothing changes when launcher.ini cannot be written.
  int SetRearChannel(int n);
  unsigned char GetRearChannel() const { return m_byRearChannel; }
  void SetVideoInChannel(int nChannel);
  void ReadRearChannel();

  // Stores the card-payment program (cut to 255 bytes) and rewrites Q4RCard.ini; 0 when the
  // file could not be written (the old file stays, the path is used until the next start).
  int SetPayPath(const char* pszPath);
  const char* GetPayPath() const { return m_szPayPath; }
  // 1 unless the card program is the modem one (an unset path counts as PPP).
  int IsPayPathPPP() const;

  // 1 makes the empty marker R715.ini, anything else deletes it; 0 on failure.
  int SetR715(int nOn);
  int IsR715() const;

 private:
  CDeviceConfig();
  CDeviceConfig(const CDeviceConfig&) = delete;
  CDeviceConfig& operator=(const CDeviceConfig&) = delete;
  // What the first GetInstance does; again after a test moved the process to another device.
  void Init();
  void LogValues(const char* pszVerb);

  char m_cMeterDevice;
  char m_cLightDevice;
  char m_cTacho;
  unsigned char m_byRearChannel;
  char m_szPayPath[PAY_PATH_SIZE];
  int m_nReTryLight;
  int m_nInitPending;
};
