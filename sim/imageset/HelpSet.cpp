#include "HelpSet.h"

#include <cstdio>
#include <filesystem>

#include "ImageSet.h"

namespace velk::imageset {
namespace {

constexpr int kPageWidth = 680;
constexpr int kPageHeight = 460;

// The call program's page list, as the viewer reads it: CP949 names, one a line.
const char kCallList[] = "도움말-서울-콜01.jpg\r\n도움말-공용-콜02.jpg\r\n도움말-공용-콜04.jpg\r\n";

Rgb DrawPage(const HelpPage& page) {
  Rgb img;
  img.width = kPageWidth;
  img.height = kPageHeight;
  img.pixels.assign(static_cast<size_t>(kPageWidth) * kPageHeight * 3, 0);
  PaintBox(img, 0, 0, kPageWidth, kPageHeight, 236, 240, 245);
  PaintBox(img, 0, 0, kPageWidth, 70, 33, 87, 140);
  PaintLabel(img, page.caption, 10, 5, kPageWidth - 10, 65, 255, 255, 255);
  // A screen of the terminal in outline, with the key the page explains lit.
  PaintBox(img, 60, 110, 420, 400, 46, 58, 74);
  PaintBox(img, 70, 120, 410, 160, 62, 78, 99);
  for (int k = 0; k < 3; ++k) {
    const bool lit = k == (page.number - 1) % 3;
    PaintBox(img, 80 + 110 * k, 320, 170 + 110 * k, 380, lit ? 240 : 79, lit ? 160 : 138, lit ? 64 : 139);
  }
  char step[32];
  std::snprintf(step, sizeof(step), "STEP %d OF %d", page.number, page.of);
  PaintLabel(img, step, 440, 110, 660, 170, 33, 87, 140);
  for (int line = 0; line < 5; ++line) PaintBox(img, 450, 200 + 36 * line, 650 - 24 * (line % 3), 216 + 36 * line, 150, 160, 175);
  return img;
}

}  // namespace

const std::vector<HelpPage>& HelpPages() {
  static const std::vector<HelpPage> kPages = {
      {"CALL", u8"도움말-서울-콜01.jpg", "CALL PROGRAM", 1, 3},
      {"CALL", u8"도움말-공용-콜02.jpg", "CALL PROGRAM", 2, 3},
      {"CALL", u8"도움말-공용-콜04.jpg", "CALL PROGRAM", 3, 3},
      {"AS", "AS-SEOUL.jpg", "AS CENTRES SEOUL", 1, 1},
      {u8"내비게이션", u8"내비게이션-서울-01.jpg", "NAVIGATION", 1, 2},
      {u8"내비게이션", u8"내비게이션-서울-02.jpg", "NAVIGATION", 2, 2},
      {u8"미터기", u8"미터기-서울-01.jpg", "METER", 1, 1},
      // Another region's page: the viewer shows only Seoul's.
      {u8"미터기", u8"미터기-부산-01.jpg", "METER BUSAN", 1, 1},
      {u8"운행기록계", u8"운행기록계-서울-01.jpg", "TACHOGRAPH", 1, 1},
  };
  return kPages;
}

int WriteHelpSet(const std::string& helpDir) {
  namespace fs = std::filesystem;
  int written = 0;
  for (const HelpPage& page : HelpPages()) {
    const std::string folder = helpDir + "/" + page.folder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string path = folder + "/" + page.file;
    if (ec || !SaveJpeg(path, DrawPage(page))) {
      std::fprintf(stderr, "velk-imageset: cannot write %s\n", path.c_str());
      return -1;
    }
    ++written;
  }
  const std::string list = helpDir + "/CALL/HelpList_Call.txt";
  FILE* f = std::fopen(list.c_str(), "wb");
  const bool ok = f && std::fwrite(kCallList, 1, sizeof(kCallList) - 1, f) == sizeof(kCallList) - 1;
  if (f == nullptr || std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "velk-imageset: cannot write %s\n", list.c_str());
    return -1;
  }
  return written;
}

}  // namespace velk::imageset
