// The program's own settings: one file, "\ResidentFlash\Velkaris\Settings.ini", read on first use
// (static objects need values before main), each value with its built-in default.
//
// The file holds "Key=Value" lines (blanks around both are dropped; keys match case-insensitively;
// the last line of a key wins); lines starting with '#' or ';', "[...]" headers and unknown keys
// are ignored. Values are CP949 text of at most VALUE_SIZE - 1 bytes. A secret's value is never
// logged.
//
// Thread: any; the file is read once, under a lock. Values live in fixed slots, so a returned
// pointer stays valid for the life of the process.
#pragma once

#include "platform/platform.h"

// The keys: X(name in Settings.ini, default, secret). Adding a key is one line here.
#define VELK_SETTINGS(X)                                                   \
  X(TachoServerIP, "127.0.0.1", 0)   /* tachograph server, IPv4 text */    \
  X(TachoServerPort, "11060", 0)                                           \
  X(PayAppCode, "tumbrelquid", 1)    /* payment gateway's application code */ \
  X(PayGatewayHost, "pay.velkaris.test", 0) /* payment gateway, HTTPS port 443 */ \
  X(DispatchHost, "127.0.0.1", 0)    /* dispatch server, name or IPv4 text */ \
  X(DispatchPort, "11030", 0)                                              \
  X(PushSenders, "", 0)              /* UDP push senders, comma-separated; empty: DispatchHost */ \
  X(OrderSenders, "", 0)             /* coded-SMS senders that may give orders, comma-separated, as decoded ("+8210...", "010..."); empty: none */ \
  X(ReachHost1, "localhost", 0)      /* the six hosts of the link check, port 80 */ \
  X(ReachHost2, "localhost", 0)                                            \
  X(ReachHost3, "localhost", 0)                                            \
  X(ReachHost4, "localhost", 0)                                            \
  X(ReachHost5, "localhost", 0)                                            \
  X(ReachHost6, "localhost", 0)                                            \
  X(LogReceiverHost, "logs.velkaris.test", 0) /* the built-in log order's form handler */ \
  X(UpdateHost, "127.0.0.1", 0)      /* over-the-air update server, HTTP port 80 */ \
  X(SdiUpdateHost, "127.0.0.1", 0)   /* the map data's update server, HTTP port 80 */ \
  X(VoiceHost, "127.0.0.1", 0)       /* voice-recognition server, name or IPv4 text; port 12000 */

class CSettings {
 public:
  enum EKey {
#define VELK_SETTING_ENUM(name, def, secret) name,
    VELK_SETTINGS(VELK_SETTING_ENUM)
#undef VELK_SETTING_ENUM
    KEY_COUNT
  };
  enum { VALUE_SIZE = 256 };

  // The value, or the default when the file does not set it.
  static const char* GetString(EKey eKey);
  // The value as a decimal number; the default's number when the value is not one.
  static int GetInt(EKey eKey);
  static const char* GetName(EKey eKey);
  // 1 when Settings.ini sets the key.
  static int IsSet(EKey eKey);

 private:
  static CSettings& Instance();
  CSettings();
  void Load();

  CRITICAL_SECTION m_csLock;
  int m_nLoaded;
  int m_aSet[KEY_COUNT];
  char m_aValues[KEY_COUNT][VALUE_SIZE];
};
