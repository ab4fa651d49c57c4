#pragma once

#include <functional>

#include "device/DeviceAgent.h"
#include "platform/Form.h"

// The program's shared state: the two device agents, the chosen camera, and
// the single instance of every window.
namespace qzr::repair {
class FrmMessage;
class FrmChackPassWord;
class FrmChangeIPAddress;
} // namespace qzr::repair
namespace qzr::wizard {
class FrmSetPassword;
class FrmSetIPAddress;
class FrmWireless;
class FrmSetupEnd;
class FrmsetLanEnd;
} // namespace qzr::wizard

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

  // Starts the program: the launcher opens the camera list.
  void Start();

  device::DeviceAgent& cam;     // searches and describes the cameras found
  device::DeviceAgent& CamTemp; // the configuration connection
  device::SelectedCamera SelectedCamera;

  platform::FormSlot<FrmAbout, App> frmAbout;
  platform::FormSlot<FrmMain, App> frmMain;
  platform::FormSlot<FrmSysAbout, App> frmSysAbout;
  platform::FormSlot<repair::FrmMessage, App> frmMessage;
  platform::FormSlot<repair::FrmChackPassWord, App> frmChackPassWord;
  platform::FormSlot<repair::FrmChangeIPAddress, App> frmChangeIPAddress;
  platform::FormSlot<wizard::FrmSetPassword, App> frmSetPassword;
  platform::FormSlot<wizard::FrmSetIPAddress, App> frmSetIPAddress;
  platform::FormSlot<wizard::FrmWireless, App> frmWireless;
  platform::FormSlot<wizard::FrmSetupEnd, App> frmSetupEnd;
  platform::FormSlot<wizard::FrmsetLanEnd, App> frmsetLanEnd;

  // Where the Wizard button leads once the camera answered, and where it
  // leads when the camera did not answer. Each returns whether it opened a
  // window.
  std::function<bool()> OpenWizard;
  std::function<bool()> OpenRepairPrompt;
};

} // namespace qzr::app
