// The main window's private messages and command codes that the lower folders send it. The main
// window (core/) handles them; everything below it knows only these numbers.
#pragma once

#define UM_CLOSE 3025          // to a screen: close (its popups first)
#define UM_REFRESH 3026        // to a screen: adopt the pending data and repaint
#define UM_COMMAND 3036        // wParam: a UMC_ code, lParam: its argument

#define UMC_CHILD_CLOSED 37    // a screen has closed

// The data link's notice to the main window itself.
#define UM_CARD_VIEW 1425          // 1 card link requested, 2 ended

// Messages to the main window from its screens, worker threads and the outside, by number.
#define UM_REAR_VIEW 1309                // outside: rear-camera event
#define UM_VIEW_EVENT 1324               // outside: view event / value
#define UM_METER_OCCUPIED 2077           // posted by the main window's own WM_COPYDATA handling
#define UM_METER_VACANT 2078
#define UM_DEFERRED_PAYMENT_AMOUNT 2145  // outside: amount
#define UM_MENU_NOTICES 2225             // call menu, Launcher
#define UM_MENU_CALL_HISTORY 2226
#define UM_MENU_WAIT_AREA 2227
#define UM_CARD_PPP 2228
#define UM_MENU_BUSINESS 2230            // 1 system-information tab, else call settings
#define UM_MENU_CALL_SERVICE 2231        // 1 toggle
#define UM_MENU_HELP 2233
#define UM_MENU_HOTWINDOW1 2234
#define UM_MENU_HOTWINDOW5 2235
#define UM_TMAP_REQUEST 2320
#define UM_VOICE_BUTTON 3027
#define UM_DELETE_HISTORY 3028           // entry (HST_DELETE_ALL = all) / store 0 SMS, 1 calls, 2 deferred payments
// For every entry of the store: no entry index takes it, however long the history grows.
#define HST_DELETE_ALL 0xFFFFFFFFu
#define UM_MSG_ANSWER 3029
#define UM_VOICE_STATE 3030
#define UM_VOICE_CONNECTING 3031
#define UM_RESULT 3032                   // to a screen: the outcome of its request
#define UM_ROUTE_GUIDE 3033
#define UM_POINT_VIEW 3034
#define UM_DRIVER_LOGIN 3035
#define UM_SET_PAGE 3037                 // page
#define UM_MODEM_CMD 3038                // wParam: an MDC_ code, lParam: its value
#define UM_WAIT_AREA 3040
#define UM_SHOW_NEW_SMS 3041             // 1: show the next unread notice
#define UM_KEY_POWER 3042
#define UM_AIR_UPDATE 3043
#define UM_CARD_TERMINAL 3044
#define UM_LOG_COPY 3045
#define UM_ICS_CALLING 3046
#define UM_POWER_OFF_REPORT 3047
#define UM_TEST_GPS 3051
#define UM_OFFER_KEY 4124                // to the call service screen: 'A' accept, 'D' decline
#define UM_SEND_LOG 4625
#define UM_DTG_VERSION 6025

// UM_COMMAND sub-commands (wParam), as the main window's dispatch knows them.
#define UMC_CALL_ANSWER 1
#define UMC_DISPATCH_RESULT 2
#define UMC_ROUTE_GUIDE 3
#define UMC_POINT_VIEW 4
#define UMC_REQ_REST 5
#define UMC_REQ_WAIT 6
#define UMC_REFRESH_ALL 7
#define UMC_SERVER_SMS 8
#define UMC_DRIVER_ID 9
#define UMC_REFRESH_BUSINESS 10
#define UMC_CLOSE_LOGIN 11
#define UMC_ICON_STATE 12
#define UMC_CARD_LINE 13
#define UMC_SHOW_CALL_INFO 15
#define UMC_TOUR_OK 16
#define UMC_PHONE_RING 17
#define UMC_PHONE_END 18
#define UMC_PHONE_CONNECTED 19
#define UMC_TACHO 20
#define UMC_WAIT_AREA_TO_METER 21
#define UMC_METER_ID 22
#define UMC_CARD_DRIVER_ID 23
#define UMC_MANUAL_TAKE_ON 24
#define UMC_RIDE_CALL_MODE 25
#define UMC_CALL_MENU 27
#define UMC_DEVICE_CONFIG 28
#define UMC_EXTERNAL_CALL 29
#define UMC_EXTERNAL_CALL_OFF 30
#define UMC_CALL_SCREEN_CLOSED 32
#define UMC_AUTO_ROUTE_GUIDE 33
#define UMC_CHECKDRAW 34
#define UMC_PLAY_SOUND 36
#define UMC_VOICE_RECOGNIZE 38
#define UMC_DEFERRED_PAYMENT_INPUT 42
#define UMC_CHECK_DEFERRED_PAYMENT 43
#define UMC_DEFERRED_PAYMENT_DONE 44

// UM_MODEM_CMD codes the screens send the main window.
#define MDC_ANSWER 10   // answer the incoming voice call
#define MDC_HANG_UP 11  // end the voice call
#define MDC_DIAL 12     // call the customer of the current call
#define MDC_VOLUME 21   // 100 up, 101 down; to the voice call screen: the volume VelkModem reports

// A call-cancel notice was closed by the driver: lParam is the cancelled call's ID (CP949, NUL
// ended, valid during the send); the boarding failure is reported only while that call is current.
#define UMC_CALL_CANCEL_FAIL 45
