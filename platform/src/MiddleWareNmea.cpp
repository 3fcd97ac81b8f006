// NMEA 0183 logs for the GPS middleware's replay: GGA and RMC sentences grouped into seconds.
// A log is outside input: every field is checked, and a sentence that fails any check is left out
// with one debug line naming the log, the line and the reason (at most kMaxReports lines a log).
#include <cstdio>
#include <cstdlib>

#include "platform/debug.h"
#include "platform/middleware.h"

namespace platform::middleware {
namespace {

constexpr int kMaxReports = 20;

struct Sentence {
  enum Kind { kGga, kRmc } kind;
  std::string time;  // as written; empty when the receiver had none
  NmeaSecond second;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool AllDigits(const std::string& s, size_t from, size_t to) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A plain decimal: digits with at most one '.', no sign, no exponent (strtod alone takes "1e9", "inf").
bool Decimal(const std::string& s, double* out) {
  if (s.empty() || s.size() > 32) return false;
  int dots = 0, digits = 0;
  for (char c : s) {
    if (c == '.') ++dots;
    else if (c >= '0' && c <= '9') ++digits;
    else return false;
  }
  if (dots > 1 || digits == 0) return false;
  *out = std::strtod(s.c_str(), nullptr);
  return true;
}

// hhmmss or hhmmss.s...; empty is allowed (a receiver without time).
bool TimeField(const std::string& s) {
  if (s.empty()) return true;
  if (s.size() < 6 || !AllDigits(s, 0, 6)) return false;
  if (s.size() > 6 && (s[6] != '.' || (s.size() > 7 && !AllDigits(s, 7, s.size())))) return false;
  int hh = (s[0] - '0') * 10 + (s[1] - '0'), mm = (s[2] - '0') * 10 + (s[3] - '0'), ss = (s[4] - '0') * 10 + (s[5] - '0');
  return hh < 24 && mm < 60 && ss < 60;
}

// (d)ddmm.mmmm with its hemisphere letter: `degreeDigits` is 2 for latitude, 3 for longitude.
bool Coordinate(const std::string& value, const std::string& hemi, size_t degreeDigits, char positive, char negative,
                double* out) {
  size_t dot = value.find('.');
  size_t whole = dot == std::string::npos ? value.size() : dot;
  if (whole != degreeDigits + 2 || !AllDigits(value, 0, whole)) return false;
  if (dot != std::string::npos && dot + 1 < value.size() && !AllDigits(value, dot + 1, value.size())) return false;
  if (value.size() > 20) return false;
  double minutes = std::strtod(value.c_str() + degreeDigits, nullptr);
  double degrees = std::atoi(value.substr(0, degreeDigits).c_str());
  if (minutes >= 60.0) return false;
  double v = degrees + minutes / 60.0;
  if (v > (degreeDigits == 2 ? 90.0 : 180.0)) return false;
  if (hemi.size() != 1 || (hemi[0] != positive && hemi[0] != negative)) return false;
  *out = hemi[0] == negative ? -v : v;
  return true;
}

std::vector<std::string> SplitFields(const std::string& body) {
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t comma = body.find(',', start);
    f.push_back(body.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return f;
    start = comma + 1;
  }
}

// Empty reason: a GGA or RMC sentence in *out. "-": a sentence of another type, passed over.
std::string ParseSentence(const std::string& line, Sentence* out) {
  if (line[0] != '$') return "not a sentence";
  size_t star = line.rfind('*');
  if (star == std::string::npos) return "no checksum";
  if (line.size() != star + 3 || HexDigit(line[star + 1]) < 0 || HexDigit(line[star + 2]) < 0) return "bad checksum field";
  unsigned sum = 0;
  for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(line[i]);
  if (sum != static_cast<unsigned>(HexDigit(line[star + 1]) * 16 + HexDigit(line[star + 2]))) return "checksum mismatch";

  std::vector<std::string> f = SplitFields(line.substr(1, star - 1));
  const std::string& id = f[0];
  if (id.size() != 5) return "-";
  std::string type = id.substr(2);
  if (type != "GGA" && type != "RMC") return "-";

  NmeaSecond& s = out->second;
  s = NmeaSecond();
  if (type == "GGA") {
    // time, lat, N/S, lon, E/W, quality, ...
    if (f.size() < 7) return "GGA too short";
    out->time = f[1];
    out->kind = Sentence::kGga;
    if (!TimeField(f[1])) return "GGA bad time";
    if (f[6].size() != 1 || !AllDigits(f[6], 0, 1)) return "GGA bad quality";
    s.fix = f[6][0] != '0';
    if (s.fix && (!Coordinate(f[2], f[3], 2, 'N', 'S', &s.latitude) || !Coordinate(f[4], f[5], 3, 'E', 'W', &s.longitude)))
      return "GGA bad position";
    return "";
  }
  // time, status, lat, N/S, lon, E/W, speed (knots), course, date, ...
  if (f.size() < 10) return "RMC too short";
  out->time = f[1];
  out->kind = Sentence::kRmc;
  if (!TimeField(f[1])) return "RMC bad time";
  if (f[2] != "A" && f[2] != "V") return "RMC bad status";
  s.fix = f[2] == "A";
  if (s.fix && (!Coordinate(f[3], f[4], 2, 'N', 'S', &s.latitude) || !Coordinate(f[5], f[6], 3, 'E', 'W', &s.longitude)))
    return "RMC bad position";
  if (!f[7].empty() && !Decimal(f[7], &s.knots)) return "RMC bad speed";
  if (!s.fix) s.knots = 0;
  return "";
}

}  // namespace

std::vector<NmeaSecond> ParseNmeaLog(const std::string& text, const std::string& name) {
  std::vector<NmeaSecond> seconds;
  // The second being gathered: its time and which sentence types it has already.
  std::string time;
  bool hasGga = false, hasRmc = false, open = false;
  int reports = 0, unreported = 0;
  size_t lineNo = 0, pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (line.empty()) continue;

    Sentence s;
    std::string why = ParseSentence(line, &s);
    if (why == "-") continue;
    if (!why.empty()) {
      if (reports < kMaxReports) {
        char buf[512];
        std::snprintf(buf, sizeof buf, "MiddleWare: %s line %zu: %s, sentence skipped\n", name.c_str(), lineNo, why.c_str());
        OutputDebugStringA(buf);
        ++reports;
      } else {
        ++unreported;
      }
      continue;
    }
    bool isGga = s.kind == Sentence::kGga;
    if (!open || s.time != time || (isGga ? hasGga : hasRmc)) {
      seconds.push_back(s.second);
      time = s.time;
      hasGga = hasRmc = false;
      open = true;
    } else {
      // A second is a fix only when all of its sentences say so; RMC gives the speed.
      NmeaSecond& cur = seconds.back();
      double knots = hasRmc ? cur.knots : 0;
      if (!s.second.fix) cur = NmeaSecond();
      else if (cur.fix) cur = s.second;
      if (cur.fix) cur.knots = isGga ? knots : s.second.knots;
    }
    if (isGga) hasGga = true;
    else hasRmc = true;
  }
  if (unreported > 0) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "MiddleWare: %s: %d more bad sentences skipped\n", name.c_str(), unreported);
    OutputDebugStringA(buf);
  }
  return seconds;
}

}  // namespace platform::middleware
