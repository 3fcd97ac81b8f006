// Helpers of the ZIP tests: the fixture script, and every entry below a host folder.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace velk::test {

// Runs the fixture script with /usr/bin/python3 (Debian's, which has zipfile); its standard
// output, or "" with *ok false when it failed.
inline std::string RunZipFixtures(const std::string& args, bool* ok) {
  std::string cmd = std::string("/usr/bin/python3 '") + VELK_ZIP_FIXTURES + "' " + args;
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    *ok = false;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  *ok = pclose(p) == 0;
  return out;
}

// Every entry below folder, relative, folders with a trailing '/', sorted; symbolic links are
// listed with a trailing '@' and never followed.
inline std::vector<std::string> HostTree(const std::string& folder) {
  std::vector<std::string> out;
  namespace fs = std::filesystem;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = it->path().lexically_relative(folder).string();  // relative() would follow links
    if (it->is_symlink()) rel += "@";
    else if (it->is_directory()) rel += "/";
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline long long HostMtime(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtim.tv_sec) : -1;
}

inline long long HostAtime(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0 ? static_cast<long long>(st.st_atim.tv_sec) : -1;
}

}  // namespace velk::test
