// The camera list's rows and the opening of a camera, without widgets.
#include <gtest/gtest.h>

#include "app/CameraList.h"
#include "support/FakeAgent.h"

namespace {

using qzr::app::CameraRow;
using qzr::app::InListedOrder;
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

// The rows keep the order the answers came in; the cameras not heard during
// the search follow in the agent's order; every row keeps its agent number.
TEST(CameraListTest, RowsKeepTheOrderTheAnswersCameIn) {
  const std::vector<CameraRow> found = {
      {u"", u"A", u"", u"ok", 0}, {u"", u"B", u"", u"ok", 1}, {u"", u"C", u"", u"ok", 2}};
  const struct {
    std::vector<std::u16string> heard;
    std::vector<int16_t> listed; // agent numbers, row by row
  } cases[] = {
      {{}, {0, 1, 2}},
      {{u"C", u"A"}, {2, 0, 1}},
      {{u"B", u"X", u"B"}, {1, 0, 2}}, // heard but not found, heard twice
      {{u"C", u"B", u"A"}, {2, 1, 0}},
  };
  for (const auto& c : cases) {
    std::vector<int16_t> listed;
    for (const CameraRow& row : InListedOrder(found, c.heard)) {
      listed.push_back(row.index);
    }
    EXPECT_EQ(listed, c.listed) << c.heard.size();
  }
}

} // namespace
