#include "app/CameraList.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "app/MacText.h"

namespace qzr::app {

namespace {

std::u16string Assigned(std::u16string_view ip) {
  return ip != kUnassignedAddress ? u"ok" : u"";
}

} // namespace

std::vector<CameraRow> SearchCameras(device::DeviceAgent& cam,
                                     const std::function<void(const CameraRow&)>& heard) {
  if (heard) {
    cam.SearchTelling([&heard](const device::HeardCamera& camera) {
      heard({{}, FormatMacHex(camera.mac), camera.ip, Assigned(camera.ip)});
    });
  } else {
    cam.Search();
  }
  const int32_t listed =
      std::clamp<int32_t>(cam.DeviceCount(), 0, std::numeric_limits<int16_t>::max());
  std::vector<CameraRow> rows;
  rows.reserve(static_cast<size_t>(listed));
  for (int16_t i = 0; i < listed; ++i) {
    cam.DeviceIndex(i);
    CameraRow row;
    row.text = cam.DeviceText();
    row.mac = FormatMacHex(cam.DeviceMac());
    row.ip = cam.DeviceIp();
    // The address is read again for the comparison, as the agent gives it.
    row.assigned = Assigned(cam.DeviceIp());
    row.index = i;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<CameraRow> InListedOrder(std::vector<CameraRow> found,
                                     const std::vector<std::u16string>& heardMacs) {
  std::vector<CameraRow> listed;
  listed.reserve(found.size());
  for (const std::u16string& mac : heardMacs) {
    const auto row = std::find_if(found.begin(), found.end(),
                                  [&mac](const CameraRow& r) { return r.mac == mac; });
    if (row != found.end() && row->index >= 0) {
      listed.push_back(*row);
      row->index = -1; // listed already
    }
  }
  std::copy_if(found.begin(), found.end(), std::back_inserter(listed),
               [](const CameraRow& row) { return row.index >= 0; });
  return listed;
}

} // namespace qzr::app
