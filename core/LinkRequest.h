// Requester bits of the data-link mask (CVelkarisDlg::m_dwLinkRequest): the link is asked for
// while any bit is set and given back to VelkModem when the mask empties and the dispatch state
// does not keep it up for offers. The business screen shows a set bit by its letter.
#pragma once

#include <atomic>

#define LINKREQ_BOOT 0x0001u        // L: start-up and the login thread's boot tries
#define LINKREQ_REPORT 0x0002u      // G: track-report thread
#define LINKREQ_RESULT 0x0008u      // R: call-result thread
#define LINKREQ_WAITAREA 0x0010u    // W: waiting-area thread
#define LINKREQ_VOICE 0x0020u       // V: voice destination search
#define LINKREQ_CARD 0x0040u        // C: the card-payment program
#define LINKREQ_PRECONNECT 0x0080u  // track-report thread, before a report is due
#define LINKREQ_UPDATE 0x0100u      // U: air update and the login thread's update check
#define LINKREQ_TACHO 0x0200u       // T: tachograph thread
#define LINKREQ_J 0x0400u           // J: no requester; any other request clears it
#define LINKREQ_LOG 0x0800u         // S: log upload
#define LINKREQ_LOGIN 0x2000u       // O: login thread
#define LINKREQ_DEFERRED 0x4000u    // deferred-payment thread

// Polls of 100 ms of a link wait, and the re-request steps.
#define LINKWAIT_POLLS_REPORT 600
#define LINKWAIT_POLLS 300
#define LINKWAIT_EVERY_SLOW 100
#define LINKWAIT_EVERY_FAST 30

// Ticks after which requests lapse at the next release.
#define LINK_CARD_EXPIRY_MS 240000u
#define LINK_BOOT_DROP_MS 90000u

// The boot bit has been dropped for lack of a login (once per run).
extern std::atomic<int> g_bBootLinkDropped;
