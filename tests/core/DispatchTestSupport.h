// The main dialog for the message catalogue's tests: a car state each case sets before its
// message, and a name for each case of a table.
#pragma once

#include <string>

#include "CCallData.h"
#include "ChildDialogSupport.h"

namespace velk::test {

// The car as a case leaves it before its message.
struct Car {
  int login = 1;
  int ride = 0;
  int carState = 1;
  int callState = 0;
  int dispatching = 0;
  int takeOnState = 0;
  int callLock = 0;
  int airUpdate = 0;
  int appCall = 0;
};

class DispatchTest : public ChildDialogTest {
 protected:
  // The siblings of every test, then those given; the dialog open, the driver and phone known.
  void OpenWith(std::initializer_list<const char*> extra) {
    StartSiblings();
    for (const char* role : extra) StartSibling(role);
    OpenDialog();
    g_CallData.SetModemPhoneNum("01012345678", 11);
    g_CallData.SetDriverId("01234", 5);
  }

  void TearDown() override {
    if (dlg_) dlg_->m_hAirUpdateThread = NULL;
    ChildDialogTest::TearDown();
  }

  void Apply(const Car& c) {
    g_CallData.SetCallLogin(c.login);
    g_CallData.SetRideState(c.ride);
    g_CallData.SetCarState(c.carState);
    g_CallData.GetCallRecord().SetState(c.callState);
    g_CallData.SetDispatching(c.dispatching);
    g_CallData.GetTakeOnCallRecord().SetState(c.takeOnState);
    g_CallData.SetCallLock(c.callLock);
    g_CallData.SetAppCall(c.appCall);
    // Any handle will do: only whether one is held counts.
    dlg_->m_hAirUpdateThread = c.airUpdate ? reinterpret_cast<HANDLE>(1) : NULL;
  }
};

// Every case table's test names.
struct CaseName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& i) const {
    return i.param.name;
  }
};

}  // namespace velk::test
