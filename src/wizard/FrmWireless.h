#pragma once

#include <array>

#include "wizard/ApplySequence.h"
#include "wizard/WirelessReading.h"
#include "wizard/WizardPage.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;

namespace qzr::wizard {

// The wireless settings page, for the wireless model only: connection mode,
// network name, channel and a new WEP key (the first two alone on an ONVIF
// camera), read from the camera when the page loads. It writes nothing; the wireless summary reads
// it at apply time.
class FrmWireless : public WizardPage {
public:
  explicit FrmWireless(WizardRoad& road);

  void Form_Load() override;
  void Form_Activate() override;
  void CheckEWK_Click();
  void optWEPKeyFormat_Click();
  void CmdNext_Click();
  void CmdBack_Click() override;
  void ComExit_Click();

  // Whether the camera answered every read when the page loaded. A page
  // without the camera's settings is never shown, so nothing from a failed
  // read reaches the camera.
  bool CameraAnswered() const { return answered_; }
  // What the page leaves for the apply step, with the channel the summary
  // page read from CboChannel.
  WirelessValues Choices(int16_t channel) const;
  KeyFormat SelectedKeyFormat() const;
  // The typing limit of the two new-key fields.
  int NewKeyLimit() const { return newKeyLimit_; }
  // Gives CboChannel the focus with its whole text selected.
  void FocusChannel();
  // Whether the page offers the channel and the WEP key: not for a camera
  // configured through ONVIF, which sets neither.
  bool OffersChannelAndKey() const { return SetsChannelAndKey(protocol_); }

  std::array<QRadioButton*, 3> optConnectionMode; // the WlanMode numbers 0, 1, 2
  QLineEdit* txtWlanESSID;
  QComboBox* CboChannel;
  QLineEdit* txtWlanWEPKey;                     // the camera's key, always disabled
  std::array<QRadioButton*, 2> optWEPKeyFormat; // 0 text, 1 hexadecimal
  QCheckBox* CheckEWK;
  QLineEdit* txtNewWlanWEPKey;
  QLineEdit* txtWlanWEPKeyConfirm;
  QPushButton* CmdBack;
  QPushButton* CmdNext;
  QPushButton* ComExit;

private:
  void ShowCameraSettings(const WirelessReading& reading);
  // Takes the channel and the WEP key off the page and says why.
  void OfferModeAndNameOnly();
  void SetNewKeyLimit(int limit);
  // Like a typing limit that never shortens text already in the field: the
  // field takes no more characters once it is as long as the limit or longer.
  void KeepTypingLimit(QLineEdit* field) const;

  QButtonGroup* modeGroup_;
  QButtonGroup* formatGroup_;
  int newKeyLimit_ = 0;
  bool answered_ = false;
  device::DeviceProtocol protocol_ = device::DeviceProtocol::Qzr;
};

} // namespace qzr::wizard
