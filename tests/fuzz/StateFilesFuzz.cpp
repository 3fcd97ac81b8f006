// The loaders of the files the program reads back at start, on arbitrary contents: the first byte
// picks the file, the rest is written to it in a scratch device and the real loader reads it.
// Where the program writes the file too, what was loaded is saved and loaded again and must come
// back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CCallData.h"
#include "CCallHst.h"
#include "CDeviceConfig.h"
#include "CSettings.h"
#include "CSmsHst.h"
#include "CVoucherRecord.h"
#include "CWaitAreaList.h"
#include "FuzzDevice.h"
#include "platform/platform.h"

namespace {

const char kFolder[] = "\\ResidentFlash\\Velkaris";

void Put(const char* pszName, const uint8_t* data, size_t size) {
  std::string strPath = std::string(kFolder) + "\\" + pszName;
  if (!platform::WriteFileSafely(platform::Cp949ToUtf16(strPath.c_str()).c_str(), data, size)) std::abort();
}

void Check(bool b) {
  if (!b) std::abort();
}

void Settings() {
  // The same device again drops what was read; the next lookup reads the file again.
  const std::string& root = velk::fuzz::UseTemporaryDevice();
  platform::test::SetDevice(root, root.substr(0, root.rfind('/')) + "/rt");
  for (int i = 0; i < CSettings::KEY_COUNT; ++i) {
    const CSettings::EKey eKey = static_cast<CSettings::EKey>(i);
    Check(std::strlen(CSettings::GetString(eKey)) < CSettings::VALUE_SIZE);
    CSettings::GetInt(eKey);
  }
}

void DeviceConfig() {
  CDeviceConfig* p = CDeviceConfig::GetInstance();
  p->LoadDeviceConfig();
  const char cMeter = p->GetMeterDevice(), cLight = p->GetLightDevice();
  const int bTacho = p->IsTacho(), bReTry = p->IsReTryLight();
  if (!p->SaveDeviceConfig()) return;
  p->LoadDeviceConfig();
  Check(p->GetMeterDevice() == cMeter && p->GetLightDevice() == cLight && p->IsTacho() == bTacho &&
        p->IsReTryLight() == bReTry);
}

void WaitAreaList(const uint8_t* data, size_t size) {
  // Today's date in front, so that the list is taken.
  std::string file(reinterpret_cast<const char*>(data), size);
  SYSTEMTIME st;
  GetLocalTime(&st);
  char szToday[16];
  std::snprintf(szToday, sizeof szToday, "%04d%02d%02d", st.wYear % 10000, st.wMonth % 100, st.wDay % 100);
  file.replace(0, 8, szToday, 8);
  Put("WaitAreaList.dat", reinterpret_cast<const uint8_t*>(file.data()), file.size());
  const char kPath[] = "\\ResidentFlash\\Velkaris\\WaitAreaList.dat";
  static CWaitAreaList s_list, s_again;
  if (!s_list.LoadFile(kPath)) return;
  // The save stamps the date afresh (dropping what followed it in the field): compare from there.
  if (!s_list.SaveFile(kPath)) return;
  static BYTE s_abFirst[CWaitAreaList::IMAGE_SIZE], s_abSecond[CWaitAreaList::IMAGE_SIZE];
  s_list.ToImage(s_abFirst);
  Check(s_again.LoadFile(kPath) == 1);
  s_again.ToImage(s_abSecond);
  Check(std::memcmp(s_abFirst, s_abSecond, sizeof s_abFirst) == 0);
}

void Voucher() {
  static CVoucherRecord s_record, s_again;
  const char16_t kPath[] = u"\\ResidentFlash\\Velkaris\\VoucherData.dat";
  if (!s_record.LoadFile(kPath)) return;
  if (!s_record.SaveFile(kPath)) return;
  Check(s_again.LoadFile(kPath) == 1);
  Check(std::memcmp(s_record.GetImage(), s_again.GetImage(), CVoucherRecord::RECORD_SIZE) == 0);
}

void History(int bSms) {
  if (bSms) {
    CSmsHst hst;
    hst.Load(u"\\ResidentFlash\\Velkaris", u"SmsHst.dat");
    for (int i = 0; i < hst.GetCount(); ++i) {
      hst.GetTime(i);
      hst.GetText(i);
    }
  } else {
    CCallHst hst;
    hst.Load(u"\\ResidentFlash\\Velkaris", u"CallHst.dat");
    for (int i = 0; i < hst.GetCount(); ++i) {
      hst.GetTime(i);
      hst.GetInfo(i);
      hst.GetStartName(i);
      hst.GetArrivalName(i);
      hst.GetExtra(i);
    }
  }
}

CCallData& Data() {
  static CCallData* s_pData = new CCallData;
  return *s_pData;
}

void CallConfig() {
  CCallData& d = Data();
  d.LoadCallConfig();
  const int aBefore[4] = {d.GetTakeOnCallType(), d.GetTakeOnCallTime(), d.GetTakeOnCallUI(), d.GetExternalCallEnable()};
  d.SaveCallConfig();
  d.LoadCallConfig();
  const int aAfter[4] = {d.GetTakeOnCallType(), d.GetTakeOnCallTime(), d.GetTakeOnCallUI(), d.GetExternalCallEnable()};
  Check(std::memcmp(aBefore, aAfter, sizeof aBefore) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& root = velk::fuzz::UseTemporaryDevice();
  std::string mk = "mkdir -p '" + root + "/ResidentFlash/Velkaris' '" + root + "/ResidentFlash/Programs'";
  if (std::system(mk.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t selector = data[0];
  ++data;
  --size;
  switch (selector % 14) {
    case 0: Put("Settings.ini", data, size); Settings(); break;
    case 1: Put("DeviceConfig.ini", data, size); DeviceConfig(); break;
    case 2: WaitAreaList(data, size); break;
    case 3: Put("VoucherData.dat", data, size); Voucher(); break;
    case 4: Put("SmsHst.dat", data, size); History(1); break;
    case 5: Put("CallHst.dat", data, size); History(0); break;
    case 6: Put("CallData.dat", data, size); Data().LoadCallDataFile(); break;
    case 7: Put("CallDataTakeOn.dat", data, size); Data().LoadCallDataTakeOnFile(); break;
    case 8: Put("CallID.dat", data, size); Data().LoadCallIDFile(); break;
    case 9: Put("DefferredPayment.dat", data, size); Data().CheckDeferredPaymentFile(); break;
    case 10: Put("disp_control.cfg", data, size); Data().LoadSmsLock(); break;
    case 11: Put("Tacho.dat", data, size); Data().LoadTachoFile(); Data().CheckTachoExtract(); break;
    case 12: Put("EquipTime.dat", data, size); Data().CheckEquipTime(); break;
    case 13: Put("Call.ini", data, size); CallConfig(); break;
  }
  return 0;
}
