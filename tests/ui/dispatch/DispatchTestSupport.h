// What the dispatch screens' tests share: the screens over the map under a stand-in main window
// that records every private message they send or post it (and the text of the message box's
// key), each with the count of sounds played before it.
#pragma once

#include <memory>

#include "ScreenTest.h"

namespace velk::test {

class DispatchScreenTest : public StandInScreenTest {
 protected:
  DispatchScreenTest() : StandInScreenTest(Setup{0, true, true}, KeepsText()) {}

  // Makes the screen under the stand-in parent and lets it paint.
  template <typename T, typename... A>
  T& Open(std::unique_ptr<T>& slot, UINT id, A... args) {
    slot = std::make_unique<T>(args..., m_parent->Wnd());
    EXPECT_TRUE(slot->Create(id, m_parent->Wnd()));
    Pump();
    return *slot;
  }
  // Writes the screen as <test output folder>/<name>.png.
  void SavePng(const std::string& name) { SaveScreen("screens", name); }

 private:
  static StandInParent::Options KeepsText() {
    StandInParent::Options o;
    o.keepsText = true;
    return o;
  }
};

}  // namespace velk::test
