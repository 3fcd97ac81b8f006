// 0013, the request for the recognised places. The reply carries a text of the server (unused)
// and the places, each a 28-byte CPoiRecord head and its address text; both are copied into
// buffers of their own, which FreeReply (and the destructor) frees.
//
// Reply body:  "1013" result(2) t(3) n(3) | text (t) | place data (R - 12 - t)
// A reply whose text runs past its body is refused whole.
#pragma once

class CBlockingSocket;

class CVoice_Packet_Poi {
 public:
  enum {
    REQUEST_SIZE = 8,
    REPLY_HEAD_SIZE = 16,  // length, code, result, text length, place count
    BODY_HEAD_SIZE = 12,
  };

  CVoice_Packet_Poi();
  virtual ~CVoice_Packet_Poi();

  int RequestPoi(CBlockingSocket* pSocket);
  // 1 with *pResult = 1 when the reply is "1013" "01"; else 0 and *pResult = 0.
  int CheckResult(int* pResult) const;
  int GetPoiCount() const;
  int GetPoiDataLength() const { return m_nPoiDataLength; }
  // Copies the place data (or the text) when nSize holds all of it; returns the bytes copied.
  int GetPoiData(char* pBuffer, int nSize) const;
  int GetText(char* pBuffer, int nSize) const;
  void FreeReply();

  const char* GetRequest() const { return m_szRequest; }

 private:
  static int SetReply(void* pSelf, const char* pBody, int nLength);

  char m_szRequest[REQUEST_SIZE];
  char m_szReply[REPLY_HEAD_SIZE];
  char* m_pText;
  int m_nTextLength;
  char* m_pPoiData;
  int m_nPoiDataLength;
};
