// The whole platform layer: the device's API by its own names. Program code includes this.
#pragma once

#include "platform/types.h"
#include "platform/device.h"
#include "platform/handles.h"

// Areas, lowest first; each joins as it is built.
#if __has_include("platform/text.h")
#include "platform/text.h"
#endif
#if __has_include("platform/object.h")
#include "platform/object.h"
#endif
#if __has_include("platform/clock.h")
#include "platform/clock.h"
#endif
#if __has_include("platform/sync.h")
#include "platform/sync.h"
#endif
#if __has_include("platform/process.h")
#include "platform/process.h"
#endif
#if __has_include("platform/files.h")
#include "platform/files.h"
#endif
#if __has_include("platform/cfile.h")
#include "platform/cfile.h"
#endif
#if __has_include("platform/registry.h")
#include "platform/registry.h"
#endif
#if __has_include("platform/module.h")
#include "platform/module.h"
#endif
#if __has_include("platform/middleware.h")
#include "platform/middleware.h"
#endif
#if __has_include("platform/debug.h")
#include "platform/debug.h"
#endif
#if __has_include("platform/window.h")
#include "platform/window.h"
#endif
#if __has_include("platform/mfc.h")
#include "platform/mfc.h"
#endif
#if __has_include("platform/devnotify.h")
#include "platform/devnotify.h"
#endif
#if __has_include("platform/gdi.h")
#include "platform/gdi.h"
#endif
#if __has_include("platform/imaging.h")
#include "platform/imaging.h"
#endif
#if __has_include("platform/sound.h")
#include "platform/sound.h"
#endif
#if __has_include("platform/wave.h")
#include "platform/wave.h"
#endif
#if __has_include("platform/winsock.h")
#include "platform/winsock.h"
#endif
#if __has_include("platform/wininet.h")
#include "platform/wininet.h"
#endif
