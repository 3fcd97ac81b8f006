// The screens on their own: a fresh device with the default image and sound sets and the Korean
// face, the manual clock (it moves only when a test moves it), optionally the image cache and a
// dark map under the screens, and the reads of the composed screen the screens' tests check.
// Screenshots land in the running test binary's build folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CUIData.h"
#include "StandInParent.h"
#include "platform/platform.h"
#include "support/DeviceTest.h"

namespace velk::test {

// Colours of the default image set (0x00RRGGBB).
constexpr uint32_t kBackdrop = 0x2E3A4A;  // full-screen backgrounds
constexpr uint32_t kPanel = 0xC8D3DF;     // pictures that are not full-screen
constexpr uint32_t kButton = 0x4F8A8B;    // a button at rest
constexpr uint32_t kPressed = 0xF0A040;   // a pressed button
constexpr uint32_t kMap = 0x181818;       // the map stand-in under the screens
constexpr int kJpegTolerance = 12;
// The same resting and pressed button faces as the pictures are drawn.
constexpr COLORREF kButtonFace = RGB(79, 138, 139);
constexpr COLORREF kPressedFace = RGB(240, 160, 64);
// The largest of the three channel differences.
int Distance(uint32_t a, uint32_t b);

// The map's window class, for a test that lays a plain dark window over the screens.
constexpr char16_t kMapClass[] = u"ServiceMap";

struct Box {
  int left, top, right, bottom;
};

class ScreenTest : public DeviceTest {
 protected:
  struct Setup {
    unsigned startTick = 0;
    bool loadsImages = true;  // the cache loads in SetUp (else: LoadImages)
    bool showsMap = false;
  };
  explicit ScreenTest(Setup setup) : m_setup(setup) {}

  void SetUp() override;
  void TearDown() override;
  // Destroys the top-level windows a test let stand, but the parent, then the map.
  void DestroyLeftovers(HWND hParent);

  // Dispatches what the test thread's queue holds (timers, paints, touches).
  void Pump();
  // Pumps until pred holds, while other threads of the process work (bounded).
  bool PumpUntil(const std::function<bool()>& pred);
  // Moves the clock in 100-ms steps, dispatching after each, so that every timer is handled at its
  // instant; Run dispatches first.
  void Advance(DWORD ms);
  void Run(DWORD ms);
  void Touch(platform::test::Mouse kind, int x, int y);
  void Tap(int x, int y);
  void Press(int xDown, int yDown, int xUp, int yUp);

  // Loads the cache (after the pictures are in place).
  void LoadImages();
  // A picture of the image set replaced by one flat colour, before the cache loads.
  void Paint(const std::string& file, uint32_t colour);

  // The composed screen's pixel, 0x00RRGGBB.
  uint32_t ScreenAt(int x, int y);
  bool ColourAt(int x, int y, uint32_t colour) { return Distance(ScreenAt(x, y), colour) <= kJpegTolerance; }
  // Pixels of the composed screen in the box within `tolerance` of colour.
  int CountNear(const Box& b, uint32_t colour, int tolerance = 40);
  // Text ink: pixels in the box within 40 of the text's colour (the set's pictures are further).
  int InkIn(const Box& b, uint32_t colour) { return CountNear(b, colour, 40); }
  CRect WindowRect(const CWnd& w);
  bool IsFront(const CWnd& w);

  // The composed screen, read into memory.
  struct Shot {
    std::vector<COLORREF> px;
    COLORREF At(int x, int y) const { return px[static_cast<size_t>(y) * 800 + x]; }
  };
  Shot Screen();
  // Pixels of `area` (screen coordinates; empty: all of rc) that differ by more than a JPEG's noise
  // from the picture file of the image folder decoded into its place rc; thousandths.
  int ImageMismatch(const Shot& shot, const char16_t* file, RECT rc, RECT area = RECT{0, 0, 0, 0});
  // The same for a picture at any device path.
  int ImageMismatchAt(const Shot& shot, const char16_t* devicePath, RECT rc, RECT area = RECT{0, 0, 0, 0});
  // Text ink: the pixels of (nearly) the text's colour inside `area`, on the screen and in a
  // reference drawing of the lines on `under` (each DrawTextW'd into its rectangle with the font
  // height and format given); the pixels that differ in thousandths of the reference's ink, -1 when
  // the reference has none.
  struct TextLine {
    std::u16string text;
    RECT rc;
  };
  int InkMismatch(const Shot& shot, const std::vector<TextLine>& lines, int fontHeight, COLORREF colour, UINT format,
                  RECT area, COLORREF under);
  int InkMismatch(const Shot& shot, const std::u16string& text, RECT rc, int fontHeight, COLORREF colour,
                  UINT format, RECT area, COLORREF under) {
    return InkMismatch(shot, {TextLine{text, rc}}, fontHeight, colour, format, area, under);
  }
  // Greedy character wrap of text into lines of `width` at `fontHeight`, as the kit wraps texts
  // without line feeds, placed from (x, y) at `lineHeight`; at most `rows` lines.
  std::vector<TextLine> WrapLines(const std::u16string& text, int fontHeight, int x, int y, int width,
                                  int lineHeight, int rows);
  // Pixels of exactly `colour` inside rc.
  int CountColour(const Shot& shot, COLORREF colour, RECT rc);
  // Pixels within a JPEG's noise of `colour` inside rc.
  int CountNear(const Shot& shot, COLORREF colour, RECT rc);

  // Writes the screen as <folder>/<name>.png, the folder ($TEST_OUTPUT_DIR, else `sub` of the test
  // binary's build folder) made where missing.
  void SaveScreen(const std::string& sub, const std::string& name);

  HWND m_hMap = NULL;  // the map under the screens

 private:
  Setup m_setup;
};

// The screens under a parent that records only the messages, for the tests that read the
// sounds apart: m_parent->Take(), ->Sounds(), ->Clicks().
class StandInScreenTest : public ScreenTest {
 protected:
  StandInScreenTest(Setup setup, StandInParent::Options options) : ScreenTest(setup), m_options(std::move(options)) {}
  void SetUp() override;
  void TearDown() override;
  // Destroys what the test let stand and the map, then the parent.
  void StopParent();

  std::unique_ptr<StandInParent> m_parent;

 private:
  StandInParent::Options m_options;
};

// The screens under a parent whose record holds the sounds among the messages, as the user hears
// and the main dialog sees them: m_parent.Take().
class RecordingScreenTest : public ScreenTest {
 protected:
  static constexpr DWORD kStartTick = 400000000;

  explicit RecordingScreenTest(StandInParent::Options options)
      : ScreenTest(Setup{kStartTick, true, false}), m_parent(std::move(options)) {}
  void SetUp() override;
  void TearDown() override;
  // Saves the screen for a reader as <output dir>/<name>.png.
  void Keep(const std::string& name) { SaveScreen("screens", name); }

  RecordingParent m_parent;
  std::unique_ptr<CWnd> m_parentWnd;
};

}  // namespace velk::test
