// The SDL display: an 800 x 480 window showing the screen 1:1, composed whenever a window painted
// or changed; the left mouse button is the finger (down, moves while down, up).
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "Display.h"

namespace platform::display {

namespace {

class Sdl final : public Backend {
 public:
  void Run(const std::atomic<bool>& stop) override {
    // The screen is copied 1:1 into the window's own framebuffer: no GL renderer behind it, whose
    // driver is torn down by its exit handlers while this thread may still be showing a frame.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "velk display: SDL does not start (%s); headless it is\n", SDL_GetError());
      MakeHeadless()->Run(stop);
      return;
    }
    SDL_Window* window = SDL_CreateWindow("Velkaris", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          platform::kScreenWidth, platform::kScreenHeight, 0);
    if (!window) {
      std::fprintf(stderr, "velk display: no SDL window (%s); headless it is\n", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      MakeHeadless()->Run(stop);
      return;
    }
    bool down = false;
    uint32_t lastShow = 0;
    while (!stop.load()) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == SDL_MOUSEBUTTONDOWN && e.button.button == SDL_BUTTON_LEFT) {
          down = true;
          platform::test::InjectMouse(platform::test::Mouse::kDown, e.button.x, e.button.y);
        } else if (e.type == SDL_MOUSEMOTION && down) {
          platform::test::InjectMouse(platform::test::Mouse::kMove, e.motion.x, e.motion.y);
        } else if (e.type == SDL_MOUSEBUTTONUP && e.button.button == SDL_BUTTON_LEFT && down) {
          down = false;
          platform::test::InjectMouse(platform::test::Mouse::kUp, e.button.x, e.button.y);
        }
      }
      ServeScreenshotRequest();
      // Composed when something changed, and shown again now and then (another DC may have drawn
      // on the screen itself).
      const uint32_t now = SDL_GetTicks();
      Compose(now - lastShow > 250);
      if (now - lastShow > 30) {
        Show(window);
        lastShow = now;
      }
      SDL_Delay(10);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();  // the display owns SDL in this process
  }

 private:
  static void Show(SDL_Window* window) {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    const gdi::SurfacePtr screen = gdi::Screen();
    {
      std::lock_guard<std::mutex> lock(screen->Mutex());
      SDL_ConvertPixels(screen->Width(), screen->Height(), SDL_PIXELFORMAT_RGB888, screen->Row(0),
                        screen->Width() * 4, target->format->format, target->pixels, target->pitch);
    }
    SDL_UpdateWindowSurface(window);
  }
};

}  // namespace

std::unique_ptr<Backend> MakeSdl() { return std::make_unique<Sdl>(); }

}  // namespace platform::display
