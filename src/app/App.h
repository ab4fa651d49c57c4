#pragma once

#include <QPoint>

#include <optional>
#include <string>
#include <utility>

#include "app/Road.h"
#include "device/DeviceAgent.h"
#include "platform/Form.h"

// What the program's windows share: the two device agents, the chosen camera,
// the camera list and the about boxes, and the two roads that lead from the
// list. Each road owns its own windows.
namespace qzr::app {

class FrmAbout;
class FrmMain;
class FrmSysAbout;

class App {
public:
  App(device::DeviceAgent& cam, device::DeviceAgent& camTemp);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The roads the list's Wizard button opens: the wizard when the camera
  // answers, the repair when it does not. Until they are given, Wizard leads
  // nowhere.
  void UseRoads(Road& wizard, Road& repair);
  Road& Wizard() const { return *wizard_; }
  Road& Repair() const { return *repair_; }
  // Whether a road is open on a camera other than the one with this MAC
  // address (display notation): no other road starts while one is open.
  bool RoadOpenOnOtherCamera(std::u16string_view mac) const;
  // The open road's current window comes forward, so that the user sees
  // what the road-open message speaks of.
  void BringOpenRoadForward();
  // Remembers the camera a road has just been opened on (its MacAddress in
  // display notation): the road keeps showing it whatever row is clicked
  // meanwhile, and the fresh list after its restart shows it selected.
  void RoadOpenedOn(const device::SelectedCamera& camera) { roadCamera_ = camera; }
  const device::SelectedCamera& RoadCamera() const { return roadCamera_; }

  // Starts the program: the launcher opens the camera list.
  void Start();
  // After a restart: ends both roads and unloads the camera list, then shows
  // it anew at where, which searches again in view and selects the camera
  // the road configured, or tells that it did not answer. The windows that
  // go stay on screen until the fresh list is painted over them, so that
  // the screen never shows what lies behind the program.
  void ShowFreshList(QPoint where);
  // What the list loading now shows after a restart: where it stands and the
  // camera it looks for (display notation). Nothing for an ordinary load.
  struct FreshList {
    QPoint where;
    std::u16string mac;
  };
  std::optional<FreshList> TakeFreshList() { return std::exchange(freshList_, std::nullopt); }

  device::DeviceAgent& cam;     // searches and describes the cameras found
  device::DeviceAgent& CamTemp; // the configuration connection
  device::SelectedCamera SelectedCamera;
  // What the chosen camera is configured through: an ONVIF camera's wireless
  // page offers only what ONVIF can set.
  device::DeviceProtocol SelectedProtocol = device::DeviceProtocol::Qzr;

  platform::FormSlot<FrmAbout, App> frmAbout;
  platform::FormSlot<FrmMain, App> frmMain;
  platform::FormSlot<FrmSysAbout, App> frmSysAbout;

private:
  Road* wizard_;
  Road* repair_;
  device::SelectedCamera roadCamera_;
  std::optional<FreshList> freshList_;
};

} // namespace qzr::app
