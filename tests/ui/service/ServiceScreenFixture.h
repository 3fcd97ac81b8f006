// The service screens on their own, under a stand-in main dialog that records every private
// message it gets (WM_USER and above, registered ones too), with the sounds played before each.
#pragma once

#include <memory>

#include "ScreenTest.h"

namespace velk::test {

class ServiceScreenTest : public RecordingScreenTest {
 protected:
  ServiceScreenTest() : RecordingScreenTest(EveryPrivateMessage()) {}
  void TearDown() override {
    m_screen.reset();
    RecordingScreenTest::TearDown();
  }

  // Creates the screen modeless under the stand-in parent.
  template <class T>
  T& Open(std::unique_ptr<T> screen) {
    T& s = *screen;
    m_screen = std::move(screen);
    EXPECT_TRUE(s.Create(T::IDD, m_parentWnd.get()));
    Pump();
    return s;
  }
  bool IsOpen() const { return m_screen && m_screen->m_hWnd != NULL; }
  LRESULT SendToScreen(UINT msg, WPARAM w, LPARAM l) {
    LRESULT r = m_screen->SendMessage(msg, w, l);
    Pump();
    return r;
  }
  std::vector<ParentEvent> Take() { return m_parent.Take(); }

  std::unique_ptr<CDialog> m_screen;

 private:
  static StandInParent::Options EveryPrivateMessage() {
    StandInParent::Options o;
    o.records = [](UINT msg) { return msg >= WM_USER; };
    o.answer = 1;
    return o;
  }
};

}  // namespace velk::test
