#pragma once

// A road from the camera list: the wizard or the repair. Each owns its
// windows; the list opens a road on the chosen camera, and a road that must
// end another says so through the other's Close.
namespace qzr::app {

class Road {
public:
  virtual ~Road() = default;

  // Shows the road's first window, or brings its current window forward when
  // the road is open already.
  virtual void Open() = 0;
  // Unloads every window of the road; a road that is not open is unaffected.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

} // namespace qzr::app
