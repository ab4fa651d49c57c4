// The camera list's rows and the opening of a camera, without widgets.
#include <gtest/gtest.h>

#include "app/CameraList.h"
#include "support/FakeAgent.h"

namespace {

using qzr::app::CameraRow;
using qzr::app::SearchCameras;

TEST(CameraListTest, RowsFollowTheAgentsOrderAndMarkTheUnassignedAddress) {
  FakeAgent cam;
  cam.cameras = {{u"0.13.136.1.2.255", u"192.168.0.30"},
                 {u"0.13.136.1.2.1", u"192.168.0.20"},
                 {u"2.81.90.0.0.7", u""},
                 {u"2.81.90.0.0.8", u"192.168.0.200"}};
  const std::vector<CameraRow> rows = SearchCameras(cam);
  ASSERT_EQ(rows.size(), 4u);
  const struct {
    std::u16string mac;
    std::u16string ip;
    std::u16string assigned;
  } expected[] = {{u"00 0D 88 01 02 FF", u"192.168.0.30", u"ok"},
                  {u"00 0D 88 01 02 01", u"192.168.0.20", u""},
                  {u"02 51 5A 00 00 07", u"", u"ok"}, // empty is not the unassigned address
                  {u"02 51 5A 00 00 08", u"192.168.0.200", u"ok"}};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].text, u"QZR-5500");
    EXPECT_EQ(rows[i].mac, expected[i].mac);
    EXPECT_EQ(rows[i].ip, expected[i].ip);
    EXPECT_EQ(rows[i].assigned, expected[i].assigned);
  }
  EXPECT_EQ(cam.calls[0], "Search");
  EXPECT_EQ(cam.calls[1], "DeviceCount");
  EXPECT_EQ(cam.calls[2], "DeviceIndex=0");
}

TEST(CameraListTest, TheCountIsSixteenBits) {
  const struct {
    size_t found;
    size_t listed;
  } cases[] = {{0, 0}, {1, 1}, {32767, 32767}, {40000, 32767}};
  for (const auto& c : cases) {
    FakeAgent cam;
    cam.cameras.assign(c.found, FakeAgent::Camera{u"1.2.3.4.5.6", u"10.0.0.1"});
    EXPECT_EQ(SearchCameras(cam).size(), c.listed) << c.found;
  }
}

} // namespace
