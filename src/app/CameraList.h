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

} // namespace qzr::app
