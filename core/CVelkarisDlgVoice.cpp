// The voice-search thread: on each "VoiceRecognizeEvent" it records the driver for the chosen
// province, plays the recording back, codes it and runs the voice-server exchange of g_VoiceData,
// telling the "VoiceRec" screen how far it got. The driver ends a search by closing that screen,
// which the thread notices whenever it looks for the window. Every search, however it ends,
// gives back its link request.
#include "CVelkarisDlg.h"

#include "CLogWriter.h"
#include "CVoiceData.h"
#include "LinkRequest.h"
#include "PlaySoundFile.h"
#include "SiblingMessages.h"
#include "SiblingSend.h"
#include "UserMessages.h"


namespace {

const DWORD kRecordMs = 4000;
const int kRecordPolls = 100;
const DWORD kRecordPollMs = 40;
const int kPlayPolls = 100;
const DWORD kPlayPollMs = 30;
const int kFailSound = 21;
const WPARAM kMediaPause = 106;  // TRVWQPAN's playback switch

int VoiceRecOpen() { return ::FindWindowW(NULL, VOICEREC_TITLE) != NULL; }

}  // namespace

DWORD WINAPI CVelkarisDlg::ThreadVoiceRecognize(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (pDlg->m_bStop.load() == 0) {
    ::WaitForSingleObject(pDlg->m_hVoiceRecognizeEvent, INFINITE);
    if (pDlg->m_bStop.load()) return 1;
    pDlg->RunVoiceSearch();
    pDlg->ReleaseLink(LINKREQ_VOICE);
  }
  return 1;
}

void CVelkarisDlg::RunVoiceSearch() {
  const int nCityCode = m_nVoiceCityCode.load();
  WriteLog("%s 음성 목적지 녹음 시작 도시코드[%d]\r\n", "<I>", nCityCode);
  g_VoiceData.SetCityCode(nCityCode);

  if (::FindWindowW(NULL, SIBLING_TRVWQPAN)) {
    NotifySibling(SIBLING_TRVWQPAN, UM_TRVWQPAN_STATE, kMediaPause, 1);
    WriteLog("%s 음성녹음으로 인한 Zmov Play Stop\r\n", "<I>");
  }

  // Asked for now, so that the link is likely up once the speech is coded.
  RequestLink(LINKREQ_VOICE);

  PlaySoundFile(nCityCode, 0);

  NotifySibling(SIBLING_LAUNCHER, UM_LAUNCHER_MUTE, 0, 0);
  WriteLog("%s 음성녹음으로 인한 시스템 Mute On\r\n", "<I>");
  Sleep(200);

  g_VoiceData.RecordStart();
  const DWORD dwStart = GetTickCount();
  for (int i = 0; i < kRecordPolls && VoiceRecOpen() && GetTickCount() - dwStart < kRecordMs; ++i) Sleep(kRecordPollMs);
  g_VoiceData.RecordStop();

  NotifySibling(SIBLING_LAUNCHER, UM_LAUNCHER_UNMUTE, 0, 0);
  WriteLog("%s 음성녹음 종료로 인한 시스템 Mute Off\r\n", "<I>");
  NotifySibling(SIBLING_TRVWQPAN, UM_TRVWQPAN_STATE, kMediaPause, 0);
  WriteLog("%s 음성녹음으로 인한 Zmov Play Start\r\n", "<I>");

  if (!VoiceRecOpen()) {
    WriteLog("%s 음성 목적지 녹음 시작 후 음성 목적지 화면 닫힘\r\n", "<I>");
    return;
  }

  g_VoiceData.PlayStart();
  for (int i = 0; i < kPlayPolls && VoiceRecOpen(); ++i) Sleep(kPlayPollMs);
  g_VoiceData.PlayStop();
  if (!VoiceRecOpen()) {
    WriteLog("%s 음성 목적지 플레이 시작 후 음성 목적지 화면 닫힘\r\n", "<I>");
    return;
  }

  if (!g_VoiceData.ConvertVoiceData()) {
    WriteLog("%s 음성 변환 실패\r\n", "<E>");
    return;
  }
  if (!VoiceRecOpen()) {
    WriteLog("%s 음성 변환 후 음성 목적지 화면 닫힘\r\n", "<I>");
    return;
  }

  SendToVoiceRec(UM_VOICE_CONNECTING, 0, 0);
  if (!WaitLinkPolls(LINKREQ_VOICE, LINKWAIT_POLLS, LINKWAIT_EVERY_SLOW)) {
    WriteLog("%s [음성 목적지] Data 통신 연결 실패\r\n", "<E>");
    PlaySoundFile(kFailSound, 1);
    SendToVoiceRec(UM_RESULT, 1, 0);
    return;
  }
  if (!VoiceRecOpen()) {
    WriteLog("%s Data 통신 연결 후 음성 목적지 화면 닫힘\r\n", "<I>");
    PlaySoundFile(kFailSound, 1);
    return;
  }

  SendToVoiceRec(UM_VOICE_STATE, 2, 0);
  const char* pszFailure = NULL;
  if (!g_VoiceData.Connect()) {
    pszFailure = "%s 음성 목적지 서버와 연결 실패\r\n";
  } else {
    if (!g_VoiceData.ReqMchInfo())
      pszFailure = "%s 음성 목적지 서버와 단말정보 인증 실패\r\n";
    else if (!g_VoiceData.ReqAdpcm())
      pszFailure = "%s 음성 목적지 서버와 음성 전송 실패\r\n";
    else if (!g_VoiceData.ReqPoi())
      pszFailure = "%s 음성 목적지 서버와 POI 응답 실패\r\n";
    g_VoiceData.DisConnect();
  }
  if (pszFailure) {
    WriteLog(pszFailure, "<E>");
    PlaySoundFile(kFailSound, 1);
    SendToVoiceRec(UM_RESULT, 2, 0);
    return;
  }
  WriteLog("%s 음성 목적지 검색 성공\r\n", "<I>");
  SendToVoiceRec(UM_VOICE_STATE, 3, 0);
}
