// The main window's private messages and command codes that the lower folders send it. The main
// window (core/) handles them; everything below it knows only these numbers.
#pragma once

#define UM_CLOSE 3025          // to a screen: close (its popups first)
#define UM_REFRESH 3026        // to a screen: adopt the pending data and repaint
#define UM_COMMAND 3036        // wParam: a UMC_ code, lParam: its argument

#define UMC_CHILD_CLOSED 37    // a screen has closed

// The data link's notice to the main window itself.
#define UM_CARD_VIEW 1425          // 1 card link requested, 2 ended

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
