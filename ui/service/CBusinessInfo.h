// What the business screen shows on its system-information tab and beside its call settings:
// sixteen text rows that the main dialog fills and hands over by value.
#pragma once

#include "platform/platform.h"

class CBusinessInfo {
 public:
  enum {
    ROW_CALL_VERSION = 0,
    ROW_MODEL_CAR = 1,
    ROW_MAP_VERSION = 2,
    ROW_FIRMWARE = 3,
    ROW_MODEM = 4,
    ROW_PAYMENT = 5,
    ROW_PHONE = 6,
    ROW_NETWORK1 = 7,
    ROW_NETWORK2 = 8,
    ROW_SERVER1 = 9,
    ROW_SERVER2 = 10,
    ROW_STATUS = 11,
    ROW_LAUNCHER = 12,
    ROW_DRIVER_ID = 13,
    ROW_TAKE_ON_MINUTES = 14,
    ROW_DEVICES = 15,
    ROW_COUNT = 16
  };

  CBusinessInfo() {}
  CBusinessInfo(const CBusinessInfo& other) {
    for (int i = 0; i < ROW_COUNT; ++i) m_strRow[i] = other.m_strRow[i];
  }
  CBusinessInfo& operator=(const CBusinessInfo& other) {
    for (int i = 0; i < ROW_COUNT; ++i) m_strRow[i] = other.m_strRow[i];
    return *this;
  }

  CString m_strRow[ROW_COUNT];
};
