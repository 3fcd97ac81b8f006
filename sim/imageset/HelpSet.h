// The device maker's help pages: a small help folder ("image\help" of the program folder) with
// the call program's topic and its HelpList_Call.txt, the AS centres' page and three topics of
// their own, each page a JPEG of the help viewer's page box (680 x 460).
#pragma once

#include <string>
#include <vector>

namespace velk::imageset {

struct HelpPage {
  const char* folder;  // UTF-8 host names
  const char* file;
  const char* caption;  // capitals and digits
  int number, of;
};

// Every page of the set, by topic folder.
const std::vector<HelpPage>& HelpPages();

// Writes the folder into the host folder helpDir (made when missing); the number of pages
// written, or -1 with a message on stderr.
int WriteHelpSet(const std::string& helpDir);

}  // namespace velk::imageset
