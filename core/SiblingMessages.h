// The protocol with the terminal's other programs: their window titles, the messages and codes
// sent to them, and the WM_COPYDATA codes exchanged with them. The numbers are fixed by the
// programs on the device; the names are ours.
#pragma once

// ---- window titles (found by FindWindow at each send) ----
#define SIBLING_MODEM u"VelkModem"
#define SIBLING_METER u"VelkMeter"
#define SIBLING_CHECKER u"VelkChecker"
#define SIBLING_LAUNCHER u"Launcher"
#define SIBLING_ACCOUNT_MANAGER u"AccountManager"
#define SIBLING_SKNAVI u"SKNavi"
#define SIBLING_SKNAVI_CLASS u"SDL_ipc"
#define SIBLING_GINI u"GiNi"
#define SIBLING_DMBPLAYER u"DMBPLAYER"
#define SIBLING_SETUP u"SETUP"
#define SIBLING_TRVWQPAN u"TRVWQPAN"
#define SIBLING_DSHOWADT u"DShowADT"
#define SIBLING_HOTWINDOW u"Hotwindow"
#define VOICEREC_TITLE u"VoiceRec"  // the program's own voice search screen

// Time-outs of the WM_COPYDATA sends, milliseconds.
#define COPYDATA_TIMEOUT 5000
#define COPYDATA_REDRAW_TIMEOUT 2000

// ---- VelkModem ----
#define UM_MODEM_CMD 3038  // notify; wParam MDC_ code, lParam value
#define MDC_GET_PHONE 1
#define MDC_GET_VERSION 2
#define MDC_START 3
#define MDC_SERVICE_READY 4
#define MDC_SERVICE_OFF 5
#define MDC_CARD_READY 6
#define MDC_CARD_LOCKED 7
#define MDC_CALL_ACTIVE 9   // 1 a dispatched call runs, 2 none
#define MDC_ANSWER 10
#define MDC_HANG_UP 11
#define MDC_LOG_COLLECT 14
#define MDC_CARD_REQUEST 15
#define MDC_DRIVER_ID 16
#define MDC_RELAY_17 17
#define MDC_RELAY_18 18
#define MDC_VOLUME 21       // 100 up, 101 down, 102 ask; answers carry the volume
#define MDC_APP_CALL 22     // 1 app call, 2 otherwise

#define UM_LAUNCHER_STATE 2028  // also posted to the main window by the GPS reader
#define LAUNCHER_STATE_GPS 11
#define LAUNCHER_STATE_ICON 12

#define UM_LINK_CONNECT 2120     // notify; wParam 1 for the card program's request
#define UM_LINK_DISCONNECT 2121  // notify
#define UM_LINK_UP 2122          // from VelkModem
#define UM_LINK_DOWN 2123        // from VelkModem; wParam 0 for a real loss

#define UM_ALIVE 3049               // to VelkModem, VelkMeter, VelkChecker; wParam below
#define ALIVE_BEAT 1
#define ALIVE_LOG_SWITCH 2
#define UM_SOCKET_ERROR 4026        // wParam the socket error
#define UM_LINK_CHECK_FAILED 4027

// ---- VelkMeter ----
#define UM_METER_CMD 3039  // notify unless said; wParam MTC_ code, lParam value
#define MTC_STATE_REQUEST 1
#define MTC_LIGHT 2        // lParam METER_LIGHT_
#define MTC_NOTICE 3
#define MTC_TACHO_SAVED 5
#define MTC_BUTTON_INFO 6
#define MTC_WAIT_AREA 7    // 2 registered, 3 not
#define MTC_RIDE_ECHO 12   // sent, waited for: 2 vacant, 1 occupied
#define METER_LIGHT_DISPATCHED 1
#define METER_LIGHT_REST 2
#define METER_LIGHT_VACANT 3
#define METER_WAIT_AREA_REGISTERED 2
#define METER_WAIT_AREA_NOT_REGISTERED 3

// ---- Launcher ----
#define UM_LAUNCHER_SD_DEVICE 2152  // posted; wParam DBT_ event, lParam 100
#define UM_LAUNCHER_MUTE 4024
#define UM_LAUNCHER_UNMUTE 4025

// ---- navigation and media programs ----
#define UM_NAVI_VIEW 1325           // notify, wParam 505, lParam 1
#define NAVI_VIEW_SHOWN 505
#define UM_DMB_STATE 2155           // notify to DMBPLAYER, wParam 2 before a route or point
#define UM_TRVWQPAN_STATE 5024      // notify, wParam 106, lParam 1 recording / 0 done
#define UM_DSHOWADT_VIEW 1324       // posted, wParam 106, lParam 0
#define HOTWINDOW_MSG_NAME u"APP_MSG_TO_HOTWINDOW"  // registered; posted with wParam 8005
#define HOTWINDOW_WPARAM 8005

// ---- WM_COPYDATA codes (the data word) ----
#define COPYDATA_BUILDOPTION_METER 2222
#define COPYDATA_BUILDOPTION_MODEM 2223
#define COPYDATA_BUILDOPTION_CHECKER 2224
#define COPYDATA_PAYINFO_M 3051
#define COPYDATA_PAYINFO_K 3052
#define COPYDATA_PAYINFO_J 3053
#define COPYDATA_PAYINFO_A 3054
#define COPYDATA_PAYINFO_H 3055
#define COPYDATA_BTNDATA 6001        // to Launcher: the 102-byte button record
#define COPYDATA_BTN_DRIVERID 6002   // to Launcher: "%04d"
#define COPYDATA_DIAL 7002           // to VelkModem: the number, no terminator
#define COPYDATA_CARDAPP 8001        // both ways with AccountManager: one byte
#define COPYDATA_PRINTDATA 8002      // from AccountManager, on to VelkMeter unchanged
#define COPYDATA_DRIVERID 8004       // to AccountManager: longitude, latitude as floats
#define COPYDATA_METERDATA 8005
#define COPYDATA_LIGHT 8006
#define COPYDATA_PHONENUMBER 9000
#define COPYDATA_SMS 9001
#define COPYDATA_NETWORK_INFO 9003
#define COPYDATA_MODEM_VERSION 9005
#define COPYDATA_SHOWMSG 9006
#define COPYDATA_TERMINAL_VERSION 9007
#define COPYDATA_AROUNDCALL 9008
#define COPYDATA_SMS_PDU 9045
#define COPYDATA_CARNUMBER 9046
#define COPYDATA_MODEM_TIME 9047
#define COPYDATA_VOUCHER 9048
#define COPYDATA_MAPAPP_ROUTE 70001  // base navigation: 1, lon, lat
#define COPYDATA_MAPAPP_POINT 70002  // base navigation: lon, lat, 1
#define COPYDATA_VOICE_DEST 70002    // from the navigation application: 1 byte, 3 or 5
#define COPYDATA_GINI_POINT 1070     // SpeedNavi: lon x 10, lat x 10
#define COPYDATA_GINI_ROUTE 1072
#define COPYDATA_GNX_ROUTE 1133      // GNX: WGS84 in 1/360000 degree
#define COPYDATA_GNX_POINT 1142
#define COPYDATA_MAPAPP_REDRAW 1138  // GNX only, no data

// Card program answers (COPYDATA_CARDAPP byte).
#define CARDAPP_LINK_FREE 6  // the data link may be used

// The Launcher's button record (COPYDATA_BTNDATA).
#define BTNDATA_SIZE 102
#define BTNDATA_TEXT_SIZE 100
#define BTNKIND_MANUAL_TAKE_ON 0
#define BTNKIND_CALL_INFO 1
#define BTNKIND_WAIT_ZONE 2

// Navigation variant, chosen by the folders on the SD card at each hand-off.
#define NAVI_BASE 0
#define NAVI_SPEEDNAVI 1
#define NAVI_GNX 2
