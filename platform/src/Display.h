// The display: the surfaces of the process's top-level windows, the DCs windows paint with, the
// standard controls' look, composition onto the screen, and the backend that shows the screen.
//
// The window layer calls in through its paint hooks (WindowHooks.h), installed when this library
// is linked. A top-level window's surface is made at its first paint, at the window's size, and
// goes with the window. The backend starts at the first paint or composition of the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "GdiSurface.h"

namespace platform::display {

// Where a window (top-level or child) draws: its top-level surface, its client origin on it and
// its visible part, cut further by `paint` (client coordinates) when given. False for a window of
// another process or one that is gone.
bool WindowTarget(HWND hwnd, const RECT* paint, gdi::Target& out);

// The surface of a top-level window, NULL before its first paint.
gdi::SurfacePtr SurfaceOf(HWND topLevel);

// Draws a BUTTON, STATIC or EDIT control into its DC.
void PaintControl(HWND hwnd, HDC hdc);

// Counts finished paints, so a backend knows when to compose again.
uint64_t PaintGeneration();

// Composes if a paint or a window change happened since the last time (or always with force).
void Compose(bool force);

// The RGB PNG of a surface; false (the reason in *why, when given) when the file cannot be written.
bool WritePng(const gdi::Surface& s, const std::string& hostPath, std::string* why);

// Starts the backend the settings name, once per process.
void StartBackend();

// Answers a pending screenshot request of another process, if there is one (backends call it
// from their own thread).
void ServeScreenshotRequest();

// A backend: shows the screen and delivers the finger. Run() returns when stop turns true.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual void Run(const std::atomic<bool>& stop) = 0;
};
std::unique_ptr<Backend> MakeHeadless();
std::unique_ptr<Backend> MakeSdl();

}  // namespace platform::display
