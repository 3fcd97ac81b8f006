// What WinINet reads from a server by itself, given the server's bytes directly: the lines no
// real server can send safely, which the peers of WinInetTest cannot be made to send.
#include <gtest/gtest.h>

#include <string>

#include "WinInetParse.h"
#include "support/DeviceTest.h"

namespace {

class WinInetParseTest : public velk::test::DeviceTest {};

std::u16string NameOf(const WIN32_FIND_DATAW& d) { return std::u16string(d.cFileName); }

TEST_F(WinInetParseTest, ListingLeavesOutNamesWithANul) {
  velk::test::UseManualClockAtUtc(2024, 6, 1, 0);
  const std::string nul("\0x", 2);
  struct Case {
    const char* name;
    std::string listing;
    std::u16string expected;  // names kept, '|' after each
  };
  const Case cases[] = {
      {"dos_nul_first", "01-02-24  12:34PM       <DIR>          " + nul + "update\r\n", u""},
      {"unix_nul_inside", "-rw-r--r-- 1 o g 12 Jan 02 2024 a" + nul + ".zip\r\n", u""},
      {"neighbours_kept", "-rw-r--r-- 1 o g 12 Jan 02 2024 a.zip\r\n01-02-24  12:34PM  <DIR>  b" + nul +
                              "\r\n12-31-99  09:05AM   5120 call.hst\r\n",
       u"a.zip|call.hst|"},
  };
  for (const Case& c : cases) {
    std::u16string got;
    for (const WIN32_FIND_DATAW& d : platform::net::ParseListing(c.listing, "*")) got += NameOf(d) + u"|";
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

}  // namespace
