// velk-device: makes the default simulated device.
//   velk-device create DIR [--sibling PATH] [--program PATH] [--font PATH] [--force]
// The sibling simulator (velk-sibling) and the program (velkaris) are looked for beside this
// tool and in the build's other folders when not given; the scripts name them by absolute path.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "DeviceFolder.h"

namespace {

namespace fs = std::filesystem;

std::string SelfDir() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

// `name` beside this tool, else in a sibling folder of its folder (the build tree's sim/*, app).
std::string FindTool(const std::string& name) {
  fs::path dir = SelfDir();
  std::error_code ec;
  if (fs::exists(dir / name, ec)) return (dir / name).string();
  for (const fs::path& up : {dir.parent_path(), dir.parent_path().parent_path()}) {
    for (const auto& e : fs::directory_iterator(up, ec))
      if (e.is_directory(ec) && fs::exists(e.path() / name, ec)) return (e.path() / name).string();
  }
  return (dir / name).string();  // where it will be once built
}

int Usage() {
  std::fprintf(stderr,
               "usage: velk-device create DIR [--sibling PATH] [--program PATH] [--font PATH] [--force]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "create") != 0) return Usage();
  velk::sim::DeviceFolder::Options o;
  std::error_code ec;
  fs::create_directories(argv[2], ec);
  o.root = fs::absolute(argv[2], ec).lexically_normal().string();
  while (o.root.size() > 1 && o.root.back() == '/') o.root.pop_back();
  o.font = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--force") {
      o.force = true;
    } else if (i + 1 < argc && (a == "--sibling" || a == "--program" || a == "--font")) {
      std::string v = fs::absolute(argv[++i], ec).string();
      (a == "--sibling" ? o.sibling : a == "--program" ? o.program : o.font) = v;
    } else {
      return Usage();
    }
  }
  if (o.sibling.empty()) o.sibling = FindTool("velk-sibling");
  if (o.program.empty()) o.program = FindTool("velkaris");
  // The registry the tool writes is that of the new device.
  const char* was = std::getenv("VELK_ROOT");
  if (!was || fs::absolute(was, ec).lexically_normal().string() != o.root) ::unsetenv("VELK_RUNTIME");
  ::setenv("VELK_ROOT", o.root.c_str(), 1);

  velk::sim::DeviceFolder folder(o);
  if (!folder.Create()) {
    std::fprintf(stderr, "velk-device: %s\n", folder.Error().c_str());
    return 1;
  }
  if (folder.MicrophoneSource() != "espeak-ng")
    std::fprintf(stderr, "velk-device: note: espeak-ng or sox missing: the microphone hears a tone\n");
  for (const std::string* tool : {&o.sibling, &o.program})
    if (!fs::exists(*tool, ec)) std::fprintf(stderr, "velk-device: note: %s is not built yet\n", tool->c_str());
  std::printf("%s\n", o.root.c_str());
  return 0;
}
