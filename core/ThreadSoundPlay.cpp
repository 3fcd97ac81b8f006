// The sound thread: plays the short announcements made of several prompts in a row, so that the
// screen or thread that asks for one (UMC_PLAY_SOUND) is not held up. It sleeps on
// "VelkarisSoundEvent" and ends when the main dialog's stop flag is set.
#include "CVelkarisDlg.h"

#include "PlaySoundFile.h"

namespace {

// One step of a sequence: a sound, then a pause before the next step. Every sound but the last
// is waited for.
struct SoundStep {
  int nSound;
  DWORD dwPauseMs;
};

struct SoundSequence {
  int nId;
  SoundStep steps[3];
  int nSteps;
};

const SoundSequence kSequences[] = {
    {1, {{1, 100}, {72, 0}}, 2},
    {71, {{71, 100}, {72, 0}}, 2},
    {76, {{76, 100}, {72, 300}, {77, 0}}, 3},
    {79, {{79, 100}, {72, 0}}, 2},
    {81, {{81, 100}, {72, 0}}, 2},
    {83, {{83, 100}, {72, 0}}, 2},
    {1008, {{8, 100}, {73, 0}}, 2},
};

}  // namespace

int CVelkarisDlg::PlaySoundSequence(int nId) {
  for (const SoundSequence& seq : kSequences) {
    if (seq.nId != nId) continue;
    for (int i = 0; i < seq.nSteps; ++i) {
      int bLast = i == seq.nSteps - 1;
      // At shutdown the rest of an announcement is dropped: the dialog does not wait for us.
      if (m_bStop.load()) return 1;
      PlaySoundFile(seq.steps[i].nSound, bLast ? 1 : 0);
      if (!bLast) Sleep(seq.steps[i].dwPauseMs);
    }
    return 1;
  }
  return 0;
}

DWORD WINAPI CVelkarisDlg::ThreadSoundPlay(LPVOID pParam) {
  CVelkarisDlg* pDlg = static_cast<CVelkarisDlg*>(pParam);
  while (pDlg->m_bStop.load() == 0) {
    ::WaitForSingleObject(pDlg->m_hSoundEvent, INFINITE);
    if (pDlg->m_bStop.load()) return 1;
    int nId = pDlg->m_nSoundId.load();
    if (nId == 0) continue;
    pDlg->PlaySoundSequence(nId);
    pDlg->m_nSoundId = 0;
  }
  return 1;
}
