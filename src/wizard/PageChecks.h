#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/CameraOpening.h"
#include "wizard/ApplySequence.h"

// What the wizard's pages accept, without widgets: each page checks its
// fields in a fixed order and stops at the first that fails, naming the
// message and the field that gets the focus.
namespace qzr::wizard {

// What is emptied before the focus moves to the field in error.
enum class Clears { Nothing, FieldAndReconfirmation, Reconfirmation };

template <typename Field> struct InputError {
  std::u16string_view message;
  Field field;
  Clears clears = Clears::Nothing;

  bool operator==(const InputError&) const = default;
};

// The administrator page.
enum class AccountField { OldId, OldPassword, NewId, NewPassword };

struct AccountInput {
  std::u16string_view oldId;
  std::u16string_view oldPassword;
  bool changeId = false;       // Check2
  bool changePassword = false; // Check1
  std::u16string_view newId;
  std::u16string_view idReconfirm;
  std::u16string_view newPassword;
  std::u16string_view passwordReconfirm;
};

// The camera's ID as the page compares it: its first kAdminIdLimit
// characters.
std::u16string CameraAdminId(std::u16string_view id);

// cameraLogin proves the typed current ID and password to the camera; it is
// asked only once the typed ID matches cameraAdminId. A camera that names its
// administrator only after a login (an ONVIF camera) has no cameraAdminId:
// the login proves the ID with the password. A camera that does not answer is
// told apart from a wrong password.
std::optional<InputError<AccountField>>
CheckAccount(const AccountInput& input, std::optional<std::u16string_view> cameraAdminId,
             const std::function<app::LoginAnswer()>& cameraLogin);

// The IP settings page. The gateway is not checked.
enum class AddressField { IpAddress, SubnetMask };

std::optional<InputError<AddressField>> CheckAddress(std::u16string_view address,
                                                     std::u16string_view mask);

// The wireless page.
enum class WirelessField { NetworkName, NewKey };

std::optional<InputError<WirelessField>> CheckWireless(std::u16string_view networkName,
                                                       bool changeKey, KeyFormat format,
                                                       std::u16string_view newKey,
                                                       std::u16string_view keyConfirm);

// What the current-key field shows: a hexadecimal key whose trimmed length is
// not 0, 10 or 26 is replaced by kKeyPlaceholder; a text key shows as read.
inline constexpr std::u16string_view kKeyPlaceholder = u"xxxxxxxxxxxxxxxxxxxxxxxxxx";
std::u16string CurrentKeyShown(bool hexFormat, std::u16string key);

// The hexadecimal-key bit of WlanWEPFlag set: the camera's key is
// hexadecimal.
bool IsHexKeyFlag(int32_t wepFlag);

// The typing limit of the new-key fields in each format.
int NewKeyLimit(bool hexFormat);

// The channel of the summary page, refused before anything is written.
inline constexpr std::u16string_view kChannelMessage =
    u"Invalid Wireless Channel. Please choose a channel from 1 to 14.";

} // namespace qzr::wizard
