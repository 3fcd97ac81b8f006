// The process-wide diagnostic log.
//
// Every module writes through WriteLog; the one CLogWriter collects finished lines in a 512 KB
// buffer and appends them to one CP949 text file per hour in "\ResidentFlash\Log" (named
// "velkaris-YYYYMMDDHH.log"). Marker files in "\ResidentFlash\Velkaris" switch it: nothing is
// kept without "LogMsg"; "LogMsgRT" beside it writes every line at once; g_bRetailMsg (set once
// at start from the marker "RetailMsg") also sends each line to the debug output.
//
// Thread: any. One critical section serialises the buffer, the path and the switches; the file
// is written while it is held, through an appender that keeps the hour's file open between
// writes (each write still reaches the file at once). Lifetime: created on first use (static objects log before main)
// and never destroyed, so lines logged from static destructors and from worker threads that are
// still running at exit are handled as usual; text still pending at exit is not written unless
// the main dialog calls FlushOnShutdown.
#pragma once

#include "platform/platform.h"

#include <atomic>
#include <cstddef>

// 1 when "\ResidentFlash\Velkaris\RetailMsg" existed at start: lines also go to the debug output.
extern int g_bRetailMsg;

// printf-style: formats one text (at most 1,023 bytes; a longer one is cut at a whole CP949
// character, keeping a closing "\r\n"), prefixes "MM:SS [C] " and hands it to the writer.
// By convention a text starts with "<I>" or "<E>", the caller's Class::Method and ends in "\r\n".
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

class CLogWriter {
 public:
  enum {
    BUFFER_SIZE = 524288,  // pending text plus its NUL
    PATH_SIZE = 1024,
    LINE_SIZE = 1024,      // a finished line plus its NUL
  };

  static CLogWriter* Instance();

  // Re-reads the marker files "LogMsg" and "LogMsgRT" (at creation and after "#LOG#").
  void LoadSwitches();
  // Adds one finished line belonging to the log file filePath (an hour's file).
  void Append(const char* line, const char* filePath, int toDebug);
  // The housekeeping timer's flush: writes the pending text when logging is on.
  void TimedFlush(const char* reason);
  // Orderly shutdown: the main dialog calls this in OnDestroy after its last lines (the
  // "Velkaris End" banner), so they reach the file; pending text is otherwise lost at exit.
  // Writes the pending text when logging is on, as TimedFlush does.
  void FlushOnShutdown();

  int IsLogOn();
  int IsRealTime();

 private:
  CLogWriter();
  CLogWriter(const CLogWriter&) = delete;
  CLogWriter& operator=(const CLogWriter&) = delete;

  // Lock held: writes the pending text to the stored file and clears it, written or not.
  void Flush(const char* reason);
  // A test moved the process to another device: start over as if just created.
  void OnDeviceReset();

  CRITICAL_SECTION m_csLock;
  int m_nLogOn;
  int m_nRealTime;
  std::atomic<int> m_nReloadSwitches;  // set by a device reset: read the markers again at the next use
  size_t m_nLength;       // strlen(m_szBuffer), kept so a line costs no scan of 512 KB
  platform::FileAppender m_appender;
  char m_szFilePath[PATH_SIZE];
  char m_szBuffer[BUFFER_SIZE];
};
