// "0001", the terminal information that opens a voice search: the phone number and the chosen
// province's region code. 30 bytes, ASCII; the reply's code and result are kept.
#pragma once

class CBlockingSocket;

class CVoice_Packet_MchInfo {
 public:
  enum {
    REQUEST_SIZE = 30,
    PHONE_OFFSET = 8,
    PHONE_SIZE = 15,
    KIND_OFFSET = 23,
    CITY_FLAG_OFFSET = 24,
    CITY_OFFSET = 25,
    CITY_SIZE = 5,
    REPLY_HEAD_SIZE = 10,
  };

  CVoice_Packet_MchInfo();
  virtual ~CVoice_Packet_MchInfo() {}

  void SetPhoneNumber(const char* pszPhone, int nLength);
  void SetCityFlag(int bPresent);
  void SetCityCode(const char* pszCode, int nLength);
  int RequestMchInfo(CBlockingSocket* pSocket);
  int IsReplyOk() const;

  const char* GetRequest() const { return m_szRequest; }

  // Keeps the body's code and result (the reply to "0001" and "0002" alike).
  static int SetReply(void* pReplyHead, const char* pBody, int nLength);

 private:
  char m_szRequest[REQUEST_SIZE];
  char m_szReply[REPLY_HEAD_SIZE];
};
