// The track-report thread: on a 100 ms tick it decides from the call data how often to report and
// with which message (the track report, whose reply may bring a call offer, or the vehicle-state
// report), asks for the data link a little before a report is due, takes the main window's
// requests, watches the terminal's address and runs the answer exchange of an offer, including
// the wait for the driver's choice. It talks to the user-interface thread only by SendMessage and
// through the one-byte requests m_cTrackNow, m_cStateRequest and m_cOfferAnswer.
#include <atomic>
#include <cstring>

#include "CCallData.h"
#include "CLogWriter.h"
#include "CVelkarisDlg.h"
#include "LinkRequest.h"
#include "PlaySoundFile.h"
#include "SiblingMessages.h"
#include "UserMessages.h"

namespace {

enum {
  TICK_MS = 100,
  PERIOD_IDLE_FIRST_S = 90,
  PERIOD_IDLE_S = 300,
  PERIOD_APP_OCCUPIED_S = 60,
  PERIOD_OCCUPIED_S = 300,
  PERIOD_APP_DISPATCHED_S = 12,
  PERIOD_EXTERNAL_S = 300,
  PERIOD_DISPATCHED_S = 15,
  PERIOD_SERVER_DEFAULT_S = 50,
  LEAD_OCCUPIED_S = 12,
  LEAD_EMPTY_S = 20,
  SCHEDULE_DELAY_MS = 5000,
  EXTERNAL_AUTO_OFF_MS = 60000,
  IP_CHECK_MS = 10000,
  CONNECTION_CHECK_MS = 80000,
  OFFER_POLLS = 130,
  STATE_RETRIES = 3,
  REASON_DEFAULT = 5,
};

// Program-wide, owned by this thread: retries of a state-change request, and the tachograph
// extraction reminder given once.
std::atomic<int> g_nStateRetry{0};
std::atomic<int> g_bTachoReminderOnce{1};

int ServerPeriod() {
  const int n = g_CallData.GetGpsPeriod();
  return n >= 30 && n <= 100 ? n : PERIOD_SERVER_DEFAULT_S;
}

int WindowExists(LPCWSTR pszTitle) { return ::FindWindowW(NULL, pszTitle) != NULL; }

int IsSpecialIp(const BYTE* ab) {
  return (ab[0] == 127 && ab[1] == 0 && ab[2] == 0 && ab[3] == 1) || (ab[0] | ab[1] | ab[2] | ab[3]) == 0;
}

// The refusal the business screen shows for a state-change request it cannot have.
LPARAM RefusalOf(int nRequest) { return nRequest == 2 ? 6 : nRequest == 3 ? 5 : 29; }

// An empty, unlocked, working car that owes the server its passage to empty.
int IsDueEmptyReport() {
  return g_CallData.GetRideState() == 0 && g_CallData.IsCallServiceLocked() != 1 && g_CallData.IsRestState() != 1 &&
         g_CallData.IsGpsSendState() == 1 && g_CallData.GetCallLogin() == 1 && g_CallData.GetCallState() != 1 &&
         g_CallData.IsRideCodeToEmpty() == 1;
}

}  // namespace

struct CVelkarisDlg::STrackState {
  DWORD dwLastReport = 0;
  DWORD dwLastCheck = 0;
  int bReportedOnce = 0;
  int bPreConnected = 0;
  BYTE cNextReason = 0;
  int bRideEnd = 0;
  int bFollowUp = 0;
  int bScheduled = 0;
  DWORD dwScheduled = 0;
  int bExternalTimer = 0;
  DWORD dwExternalTimer = 0;
  int bManualShown = 0;
  BYTE abLastIp[4] = {0, 0, 0, 0};
  DWORD dwLastIpCheck = 0;
  // This tick's choice.
  int nPeriod = 0;
  int bTrackKind = 0;
  int bTakeOnOffers = 0;

  void Schedule() {
    bScheduled = 1;
    dwScheduled = GetTickCount();
  }
};

DWORD WINAPI CVelkarisDlg::ThreadCallSendGps(LPVOID pParam) {
  static_cast<CVelkarisDlg*>(pParam)->RunCallSendGps();
  return 1;
}

void CVelkarisDlg::RunCallSendGps() {
  STrackState st;
  st.dwLastReport = st.dwLastCheck = st.dwLastIpCheck = GetTickCount();
  g_nStateRetry = 0;
  g_bTachoReminderOnce = 1;
  while (!m_bStop.load()) TrackTick(st);
}

void CVelkarisDlg::TrackTick(STrackState& st) {
  const int bOccupied = g_CallData.GetRideState() != 0;
  st.bTakeOnOffers = 0;
  if (g_CallData.GetCallLogin() == 0 || g_CallData.IsRestState() == 1 || g_CallData.GetGpsSend() == 0 ||
      g_CallData.IsCallServiceLocked() == 1) {
    st.nPeriod = st.bReportedOnce ? PERIOD_IDLE_S : PERIOD_IDLE_FIRST_S;
    st.bTrackKind = 0;
  } else if (bOccupied) {
    int bButtonNeeded = 0, bStarted = 0;
    if (g_CallData.CheckTakeOnCall(&bButtonNeeded, &bStarted) == 1 && g_CallData.GetTakeOnCallState() != 1) {
      st.bTakeOnOffers = 1;
      st.nPeriod = ServerPeriod();
      st.bTrackKind = 1;
    } else {
      st.nPeriod = g_CallData.GetAppCall() == 1 ? PERIOD_APP_OCCUPIED_S : PERIOD_OCCUPIED_S;
      st.bTrackKind = 0;
      st.bManualShown = 0;
    }
    if (bButtonNeeded == 1 && !st.bManualShown) {
      if (!WindowExists(_T("CheckManualTakeOnCall")))
        ::SendMessageW(m_hWnd, UM_COMMAND, UMC_MANUAL_TAKE_ON, 0);
      else
        st.bManualShown = 1;
    }
    if (bStarted == 1) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_MANUAL_TAKE_ON, 2);
  } else if (g_CallData.GetCallState() == 1 || g_CallData.IsExternalCallState() == 1) {
    st.nPeriod = g_CallData.GetAppCall() == 1                 ? PERIOD_APP_DISPATCHED_S
                 : g_CallData.IsExternalCallState() == 1 ? PERIOD_EXTERNAL_S
                                                              : PERIOD_DISPATCHED_S;
    st.bTrackKind = 0;
  } else {
    st.nPeriod = ServerPeriod();
    st.bTrackKind = 1;
  }

  const DWORD dwNow = GetTickCount();
  const DWORD dwElapsed = dwNow - st.dwLastReport;
  const DWORD dwPeriodMs = static_cast<DWORD>(st.nPeriod) * 1000u;
  const int nLead = bOccupied ? LEAD_OCCUPIED_S : LEAD_EMPTY_S;
  const int bEarly = st.nPeriod > nLead && dwElapsed > static_cast<DWORD>(st.nPeriod - nLead) * 1000u;
  const int bServed = g_CallData.IsCallServiceLocked() != 1 && g_CallData.GetCallLogin() == 1 &&
                      g_CallData.GetGpsSend() != 0 && g_CallData.GetCallState() != 1;
  if (bServed) {
    const int nRequest = m_cStateRequest.load();
    if (nRequest >= 2 && nRequest <= 5) {
      TrackReport(st, 0);
    } else if (g_CallData.GetRideEnd() == 1) {
      st.bRideEnd = 1;
      TrackReport(st, 0);
    } else if (g_CallData.IsRideStateChanged() && g_CallData.IsExternalCallState() != 1) {
      TrackReport(st, 0);
    } else {
      if (bEarly && !st.bPreConnected) {
        st.bPreConnected = 1;
        RequestLink(LINKREQ_PRECONNECT);
      }
      if (dwElapsed > dwPeriodMs) {
        TrackReport(st, st.bTrackKind);
      } else if (m_cTrackNow.load() != 0) {
        st.cNextReason = m_cTrackNow.exchange(0);
        TrackReport(st, 1);
      } else if (st.bScheduled && (st.dwScheduled == 0 || GetTickCount() - st.dwScheduled >= SCHEDULE_DELAY_MS)) {
        st.bScheduled = 0;
        TrackReport(st, 1);
      }
    }
  } else {
    if (bEarly && !st.bPreConnected) {
      st.bPreConnected = 1;
      RequestLink(LINKREQ_PRECONNECT);
    }
    if (dwElapsed > dwPeriodMs) TrackReport(st, 0);
    if (m_cTrackNow.exchange(0) != 0) ReleaseLink(LINKREQ_REPORT);
  }

  Sleep(TICK_MS);
  if (m_bStop.load()) return;

  if (g_CallData.GetRideState() != 0 && g_CallData.IsExternalCallState() == 1 && !m_bKeyPowerOff) {
    if (!st.bExternalTimer) {
      st.bExternalTimer = 1;
      st.dwExternalTimer = GetTickCount();
    } else if (GetTickCount() - st.dwExternalTimer > EXTERNAL_AUTO_OFF_MS) {
      WriteLog("%s [외부콜 자동Off]에 따른 차량상태조회 예정\r\n", "<I>");
      m_cStateRequest = 5;
      st.bExternalTimer = 0;
      TrackReport(st, 0);
    }
  } else {
    st.bExternalTimer = 0;
  }

  if (st.bFollowUp && !g_CallData.IsRideStateChanged()) {
    ReleaseLink(LINKREQ_REPORT);
    st.bFollowUp = 0;
  }

  if (GetTickCount() - st.dwLastIpCheck >= IP_CHECK_MS) TrackIpWatch(st);

  if (GetTickCount() - st.dwLastCheck > CONNECTION_CHECK_MS) {
    WriteLog("%s [연결확인]에 따른 체크 예정\r\n", "<I>");
    if (m_hVerificationConnectionEvent) SetEvent(m_hVerificationConnectionEvent);
    st.dwLastCheck = GetTickCount();
  }
}

void CVelkarisDlg::TrackIpWatch(STrackState& st) {
  st.dwLastIpCheck = GetTickCount();
  BYTE abIp[4];
  g_CallData.GetLocalIp(abIp);
  if (IsSpecialIp(abIp) || IsSpecialIp(st.abLastIp)) {
    memcpy(st.abLastIp, abIp, 4);
    return;
  }
  if (memcmp(abIp, st.abLastIp, 4) == 0) return;
  WriteLog("%s IP 변경[%d.%d.%d.%d] -> [%d.%d.%d.%d]\r\n", "<I>", st.abLastIp[0], st.abLastIp[1], st.abLastIp[2],
           st.abLastIp[3], abIp[0], abIp[1], abIp[2], abIp[3]);
  memcpy(st.abLastIp, abIp, 4);
  if (IsDueEmptyReport()) {
    WriteLog("%s [IP 변경]에 따른 궤적전송 예정\r\n", "<I>");
    st.Schedule();
  }
}

void CVelkarisDlg::TrackReport(STrackState& st, int bTrack) {
  st.dwLastReport = st.dwLastCheck = GetTickCount();
  st.bReportedOnce = 1;
  st.bPreConnected = 0;
  const int bOccupied = g_CallData.GetRideState() != 0;
  if (bTrack && (g_CallData.GetCallState() == 1 || g_CallData.IsRestState() == 1 || m_hAirUpdateThread != NULL ||
                 WindowExists(_T("InputUserID")) || (bOccupied && !st.bTakeOnOffers) ||
                 g_CallData.IsExternalCallState() == 1))
    bTrack = 0;
  if (bOccupied && g_CallData.GetCallState() == 1) return;
  if (bTrack && g_CallData.GetCallIDSend() != 1)
    TrackSendGps(st);
  else
    TrackCarState(st);
}

void CVelkarisDlg::TrackSendGps(STrackState& st) {
  if (!WaitLink(LINKREQ_REPORT, 1)) {
    if (m_bStop.load()) return;
    WriteLog("%s [궤적전송] Data 통신 연결 실패\r\n", "<I>");
    ReleaseLink(LINKREQ_REPORT);
    return;
  }
  if (m_hTachoEvent) SetEvent(m_hTachoEvent);
  g_CallData.CheckPayInfoFile();
  if (!g_CallData.ConnectSendGps()) {
    WriteLog("%s [궤적전송] 서버 연결 실패\r\n", "<I>");
    g_CallData.DisConnectSendGps();
    ReleaseLink(LINKREQ_REPORT);
    return;
  }
  g_CallData.ClearSendGpsAbort();
  const int nReason = st.cNextReason != 0 ? static_cast<int>(st.cNextReason) : static_cast<int>(REASON_DEFAULT);
  st.cNextReason = REASON_DEFAULT;
  const int nRequest = m_cStateRequest.load();
  int nKind = 0;
  if (st.bTakeOnOffers) {
    nKind = g_CallData.ReqSendGps(nReason, 1);
  } else if (g_CallData.GetRideState() != 0 || nRequest == 3 || nRequest == 4) {
    WriteLog("%s 승차 or 휴식 or 외부콜 요청 상태이므로 궤적전송 안함\r\n", "<I>");
  } else {
    nKind = g_CallData.ReqSendGps(nReason, 0);
  }

  if (nKind == 2) {
    m_bSmsToday = g_CallData.GetSmsToday();
    if (g_CallData.IsSmsPresent() == 1) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_SERVER_SMS, 0);
    if (g_CallData.CheckPoiResult() == 1) {
      PlaySoundFile(58, 0);
      ::SendMessageW(m_hWnd, UM_COMMAND, UMC_VOICE_RECOGNIZE, 0);
    }
    if (g_CallData.GetRideState() == 0) {
      if (m_bUpdatePending.load()) {
        ::SendMessageW(m_hWnd, UM_AIR_UPDATE, 3, 0);
      } else if (m_cStateRequest.load() != 3 && !WindowExists(_T("InputUserID")) && g_CallData.GetCallLogin() == 1 &&
                 g_CallData.GetWaitAreaCode() != 0) {
        ::SendMessageW(m_hWnd, UM_WAIT_AREA, g_CallData.GetWaitAreaRegistered() ? 2 : 1, 0);
      } else {
        ::SendMessageW(m_hWnd, UM_WAIT_AREA, 4, 0);
      }
    }
  } else if (nKind == 5) {
    TrackCallOffer(st.bTakeOnOffers);
  }
  g_CallData.DisConnectSendGps();
  if (g_CallData.IsRideStateChanged())
    st.bFollowUp = 1;
  else
    ReleaseLink(LINKREQ_REPORT);
}

void CVelkarisDlg::TrackCarState(STrackState& st) {
  if (!WaitLink(LINKREQ_REPORT, 1)) {
    if (m_bStop.load()) return;
    WriteLog("%s [차량정보] Data 통신 연결 실패\r\n", "<I>");
    const int nRequest = m_cStateRequest.exchange(0);
    if (nRequest >= 2 && nRequest <= 5) ::SendMessageW(m_hWnd, UM_RESULT, RefusalOf(nRequest), 0);
    ReleaseLink(LINKREQ_REPORT);
    return;
  }
  if (m_hTachoEvent) SetEvent(m_hTachoEvent);
  g_CallData.CheckPayInfoFile();

  const int nRequest = m_cStateRequest.load();
  if (nRequest >= 2 && nRequest <= 5) {
    g_CallData.ReqCarState(nRequest, 0, NULL, NULL, NULL);
    ::SendMessageW(m_hWnd, UM_WAIT_AREA, 4, 0);
    int bConfirmed = 0;
    const int bEmpty = g_CallData.GetRideState() == 0;
    switch (nRequest) {
      case 4:
        if (g_CallData.IsExternalCallState() == 1) {
          bConfirmed = 1;
          m_cStateRequest = 0;
          ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_ALL, 0);
          ::SendMessageW(m_hWnd, UM_COMMAND, UMC_EXTERNAL_CALL, 4);
        }
        break;
      case 5:
        if (g_CallData.IsExternalCallState() == 0) {
          bConfirmed = 1;
          m_cStateRequest = 0;
          ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_ALL, 0);
          if (bEmpty) {
            WriteLog("%s [외부콜 -> 배차대기]에 따른 궤적전송 예정\r\n", "<I>");
            st.Schedule();
          }
        }
        break;
      case 3:
        if (g_CallData.IsRestState() == 1) {
          bConfirmed = 1;
          m_cStateRequest = 0;
          ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_ALL, 0);
        }
        break;
      default:
        if (g_CallData.IsRestState() == 0) {
          bConfirmed = 1;
          m_cStateRequest = 0;
          if (bEmpty) {
            WriteLog("%s [휴식 -> 배차대기]에 따른 궤적전송 예정\r\n", "<I>");
            st.Schedule();
          }
          ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_ALL, 0);
        }
        break;
    }
    // Each request gets its own retries.
    if (bConfirmed) {
      g_nStateRetry = 0;
    } else if (++g_nStateRetry > STATE_RETRIES) {
      g_nStateRetry = 0;
      m_cStateRequest = 0;
      ::SendMessageW(m_hWnd, UM_RESULT, RefusalOf(nRequest), 0);
    }
  } else {
    int bPromoted = 0, bOverflow = 0, bEmptyAcked = 0;
    if (g_CallData.ReqCarState(CARSTATE_QUERY, st.bRideEnd, &bPromoted, &bOverflow, &bEmptyAcked) == 1) {
      m_bSmsToday = g_CallData.GetSmsToday();
      if (g_CallData.IsSmsPresent() == 1) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_SERVER_SMS, 0);
      if (bPromoted) {
        ::SendMessageW(m_hWnd, UM_COMMAND, UMC_DISPATCH_RESULT, 0);
        if (g_CallData.GetRideState() != 0) SendMeterStateRequest();
      }
      if (bEmptyAcked) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_CHECK_DEFERRED_PAYMENT, 0);
      if (IsDueEmptyReport()) {
        WriteLog("%s [승 -> 빈]에 따른 궤적전송 예정\r\n", "<I>");
        st.Schedule();
      }
      // The part of the track that did not fit goes in up to two more reports.
      for (int nTry = 1; nTry <= 2 && bOverflow == 1 && g_CallData.GetRideState() != 0 &&
                         !g_CallData.IsRideStateChanged();
           ++nTry) {
        bOverflow = 0;
        g_CallData.ReqCarState(CARSTATE_QUERY, 0, NULL, &bOverflow, NULL);
        WriteLog("%s 궤적 데이타 재전송 재시도[%d회]\r\n", "<I>", nTry);
        m_bSmsToday = g_CallData.GetSmsToday();
        if (g_CallData.IsSmsPresent() == 1) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_SERVER_SMS, 0);
      }
    }
  }

  if (g_CallData.IsCarState7() == 1 && g_bTachoReminderOnce.exchange(0) == 1 &&
      g_CallData.CheckTachoExtractTime() == 1 && g_CallData.GetRideState() == 0) {
    m_bMeterNotice = 1;
    SendMeterNotice();
  }
  g_CallData.SetRideEnd(0);
  st.bRideEnd = 0;
  ::SendMessageW(m_hWnd, UM_COMMAND, UMC_REFRESH_ALL, 0);
  if (g_CallData.CheckPoiResult() == 1) {
    PlaySoundFile(58, 0);
    ::SendMessageW(m_hWnd, UM_COMMAND, UMC_VOICE_RECOGNIZE, 0);
  }
  ReleaseLink(LINKREQ_REPORT);
}

void CVelkarisDlg::TrackCallOffer(int bTakeOn) {
  g_CallData.ClearCallInfoAbort();
  int nSend = 1;
  if (g_CallData.GetCallState() == 1) {
    m_cOfferAnswer = 1;
  } else {
    m_cOfferAnswer = 3;
    if (m_cStateRequest.load() == 3 || WindowExists(_T("InputUserID")) || g_CallData.GetCallLogin() != 1 ||
        m_bKeyPowerOff) {
      // refused by the terminal's state: the automatic refusal
    } else if (g_CallData.IsAcceptTypeCall() == 1) {
      ::SendMessageW(m_hWnd, UM_COMMAND, UMC_CALL_ANSWER, 0);
      for (int i = 0; i < OFFER_POLLS && m_cOfferAnswer.load() == 3 && !m_bStop.load(); ++i) {
        if (!bTakeOn && g_CallData.CheckCallInfoAbort() == 1) break;
        Sleep(TICK_MS);
      }
      if (m_cOfferAnswer.load() == 3) ::SendMessageW(m_hWnd, UM_COMMAND, UMC_CALL_ANSWER, 3);
    } else {
      // Assigned without asking: the server's dispatch result follows by itself.
      ::SendMessageW(m_hWnd, UM_COMMAND, UMC_CALL_ANSWER, 1);
      nSend = 0;
    }
  }

  const int nAnswer = m_cOfferAnswer.load();
  if (nAnswer == 1) {
    g_CallData.SetDispatching(1);
    ::SendMessageW(m_hWnd, UM_WAIT_AREA, 4, 0);
    if (g_CallData.ReqCallInfo(CALLINFO_ACCEPT, bTakeOn, nSend) == 1) {
      if (!bTakeOn && g_CallData.CheckCallInfoAbort() == 1) {
        g_CallData.ReqCallInfo(CALLINFO_BOARDING_FAILED, 0, 1);
      } else if (g_CallData.ReqCallInfo(CALLINFO_CONFIRM, bTakeOn, 1) != 1) {
        ::SendMessageW(m_hWnd, UM_COMMAND, UMC_DISPATCH_RESULT, 6);
      } else if (bTakeOn || g_CallData.CheckCallInfoAbort() != 1) {
        m_bCallDetailPending = 1;
        ::SendMessageW(m_hWnd, UM_COMMAND, UMC_DISPATCH_RESULT, 0);
        if (g_CallData.IsTourReserveCall() == 1) {
          const CCallRecord& rec =
              g_CallData.GetCallRecord().GetType() == CALLTYPE_TOUR_RESERVE ? g_CallData.GetCallRecord()
                                                                             : g_CallData.GetTakeOnCallRecord();
          AddCallHistory(CString(_T("관광예약성공")), CString(rec.GetStartName()), CString(rec.GetArrivalName()),
                         CString(), CString(rec.GetReserveTime()));
        }
      } else {
        g_CallData.ReqCallInfo(CALLINFO_BOARDING_FAILED, 0, 1);
      }
    } else if (bTakeOn || g_CallData.CheckCallInfoAbort() != 1) {
      ::SendMessageW(m_hWnd, UM_COMMAND, UMC_DISPATCH_RESULT, 6);
    } else {
      g_CallData.ReqCallInfo(CALLINFO_CANCEL_AFTER_ACCEPT, 0, 1);
    }
    if (g_CallData.GetCallInfoNoReply() == 1) {
      WriteLog("%s 콜로직 비정상 종료로 인한 Retry...\r\n", "<I>");
      m_cTrackNow = REASON_DEFAULT;
    }
  } else {
    const int nType = nAnswer == 2 ? CALLINFO_CANCEL : CALLINFO_AUTO_CANCEL;
    if (g_CallData.ReqCallInfo(nType, bTakeOn, 1) == 1 && !bTakeOn && g_CallData.CheckCallInfoAbort() == 1)
      g_CallData.ReqCallInfo(CALLINFO_CANCEL_AFTER_ACCEPT, 0, 1);
  }
  g_CallData.SetDispatching(0);
}

void CVelkarisDlg::EndTourReserveCall() {
  if (g_CallData.IsTourReserveCall() != 1) return;
  g_CallData.ClearTourReserveCall();
  UpdateIconState();
  SendMeterLightVacant();  // only while logged in
}
