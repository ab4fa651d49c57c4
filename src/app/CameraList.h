#pragma once

#include <functional>
#include <string>
#include <vector>

#include "device/DeviceAgent.h"

// The camera list's rows, as a search fills them: plain data over the agent,
// without widgets.
namespace qzr::app {

struct CameraRow {
  std::u16string text;     // what the row is added with
  std::u16string mac;      // display notation
  std::u16string ip;       // as the agent reports it
  std::u16string assigned; // "ok", or empty for a camera at the unassigned address
  int16_t index = -1;      // its number at the agent (DeviceIndex); -1 until the search ends
};

// A camera still at this address has not been given its own yet.
inline constexpr std::u16string_view kUnassignedAddress = u"192.168.0.20";

// Searches with cam and describes every camera found, in the agent's order
// (the row number is handed back to the agent as DeviceIndex). The count is a
// 16-bit number: at most 32767 rows.
// heard, if given, is told of each camera as its answer comes (its MAC, address
// and "Assigned" cell; no text).
std::vector<CameraRow> SearchCameras(device::DeviceAgent& cam,
                                     const std::function<void(const CameraRow&)>& heard = {});

// The rows of an ended search in the order the list shows them, so that no
// row moves under the pointer: the cameras heard while the search went on
// (heardMacs, display notation) where they were listed, in the order heard,
// then the others in the agent's order. A camera heard but not found in the
// end is left out.
std::vector<CameraRow> InListedOrder(std::vector<CameraRow> found,
                                     const std::vector<std::u16string>& heardMacs);

} // namespace qzr::app
