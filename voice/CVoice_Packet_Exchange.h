// The one exchange every voice-server message makes on the caller's open socket: the request
// whole (20 s), the reply's 4-digit length (60 s), then its body (20 s). The socket stays open.
#pragma once

class CBlockingSocket;

class CVoice_Packet_Exchange {
 public:
  enum {
    LENGTH_SIZE = 4,
    SEND_SECONDS = 20,
    LENGTH_SECONDS = 60,
    BODY_SECONDS = 20,
  };

  // Takes the reply body (nLength bytes, possibly 0); returns 0 to refuse it.
  typedef int (*PFN_STORE_REPLY)(void* pOwner, const char* pBody, int nLength);

  // Sends the request (its own length field + 4 bytes), reads the reply's length into
  // pReplyLength (4 bytes) and hands the body to pfnStore. 1 when the exchange completed and
  // the body was taken; 0 on a short send or read, a length that is not 4 digits, or a refusal.
  static int Exchange(CBlockingSocket* pSocket, const char* pRequest, char* pReplyLength, PFN_STORE_REPLY pfnStore,
                      void* pOwner, const char* pszWho);

  // The value of n ASCII decimal digits; -1 when any of them is not a digit.
  static int ParseDigits(const char* p, int n);
};
