// "0002", one chunk of the recorded speech as G.726-32 data: at most 4,000 bytes behind a
// more-flag ('1' while chunks follow, '0' for the last). The caller sends the chunks in turn.
#pragma once

class CBlockingSocket;

class CVoice_Packet_Adpcm {
 public:
  enum {
    MAX_DATA_SIZE = 4000,
    HEAD_SIZE = 9,
    MORE_OFFSET = 8,
    REPLY_HEAD_SIZE = 10,
  };

  CVoice_Packet_Adpcm();
  virtual ~CVoice_Packet_Adpcm() {}

  // n for 1 <= n <= 4,000 (the length becomes n + 5); 0 and nothing changed otherwise.
  int SetData(const void* pData, int nLength);
  void SetMore(int bMore);
  int GetMaxDataSize() const { return MAX_DATA_SIZE; }
  void ClearReply();
  int RequestAdpcm(CBlockingSocket* pSocket);
  int IsReplyOk() const;

  const char* GetRequest() const { return m_szRequest; }

 private:
  char m_szRequest[HEAD_SIZE + MAX_DATA_SIZE];
  char m_szReply[REPLY_HEAD_SIZE];
};
