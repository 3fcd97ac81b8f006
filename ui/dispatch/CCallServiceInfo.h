// The call service screen's status record: what the main dialog gathers from the call data for
// the screen's work summary and announcements, handed over by value.
#pragma once

#include "platform/platform.h"

class CCallServiceInfo {
 public:
  CCallServiceInfo() : m_dwLoginTick(0), m_nBoardingSuccess(0), m_nBoardingFail(0), m_nAnnounce(1), m_nVoiceCall(0) {}

  DWORD m_dwLoginTick;     // GetTickCount at the login; 0 before any
  int m_nBoardingSuccess;  // since the login
  int m_nBoardingFail;
  int m_nAnnounce;         // 1: the detail mode is announced by sound
  CString m_strLoginTime;  // "%04d/%02d/%02d %02d:%02d:%02d"
  int m_nVoiceCall;        // 1: the driver may call the customer
};
