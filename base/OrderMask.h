// A maintenance order as it may be written to a log: wherever an order's text can reach a log line
// (the order itself, a notice or a server reply that carries one), its FTP account and any
// password are replaced by "****". Everything else stays as it was.
#pragma once

// Copies nLength bytes of pszText (up to a NUL) into pszOut, masked, cut to nOutSize - 1 bytes.
void MaskOrderText(const char* pszText, int nLength, char* pszOut, int nOutSize);
