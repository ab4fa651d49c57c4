/*
 * Widget-free checks for the wizard's pages. Each check returns the first failing field as an
 * InputError, which holds the message, the field to focus and what to clear, or nothing when
 * everything passes. CheckAccount compares the typed old ID before it asks the camera to log in,
 * and then tests the patterns before the reconfirmations. CheckAddress tests both fields for
 * emptiness before their formats, and CheckWireless tests the network name before the key. The
 * remaining helpers shape the current-key display and the new-key typing limits.
 */
#include "wizard/PageChecks.h"

#include "app/Messages.h"
#include "bits/BitOps.h"
#include "device/protocol/DeviceFacts.h"
#include "regex/RegExpr.h"
#include "regex/RegExprError.h"
#include "text/Trim.h"

namespace qzr::wizard {
namespace {

// IsFullMatch requires the whole text to match: up to 12 letters, digits or underscores for the ID
// and up to 8 for the password. An empty text passes.
constexpr std::u16string_view kNewIdPattern = u"[A-Za-z0-9_]{0,12}";
constexpr std::u16string_view kNewPasswordPattern = u"[A-Za-z0-9_]{0,8}";
// Four dot-separated groups of one to three digits, where a three-digit group must start with 1 or
// 2. The ^$ alternative lets empty text match, though CheckAddress refuses empty text before it
// gets here.
constexpr std::u16string_view kAddressPattern =
    u"([1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}\\.[1-2]?[0-9]{1,2}|^$)";
// Accepts a name only when every character lies in the range 0 to 0xff. One character beyond that
// range refuses the whole name.
constexpr std::u16string_view kNetworkNamePattern = u"[\\x00-\\xff]*";
// A text key is empty or exactly 5 or 13 word characters. A hexadecimal key is empty or exactly 10
// or 26 hex digits.
constexpr std::u16string_view kTextKeyPattern = u"(^\\w{5}$|^$|^\\w{13}$)";
constexpr std::u16string_view kHexKeyPattern = u"(^[0-9a-fA-F]{10}$|^$|^[0-9a-fA-F]{26}$)";

// Each limit equals the longest key its format accepts: 13 text characters or 26 hex digits.
constexpr int kTextKeyLimit = 13;
constexpr int kHexKeyLimit = 26;

using AccountError = InputError<AccountField>;
constexpr AccountError kOldIdError{u"Old AdminID Error . Please Re-Enter The Correct AdminID",
                                   AccountField::OldId};
constexpr AccountError kOldPasswordError{
    u"Old Password Error . Please Re-Enter The Correct Password", AccountField::OldPassword};
// A camera that does not answer the login sends the focus to the old password, as a wrong password
// does, but with its own message.
constexpr AccountError kNoAnswerError{app::kNoAnswerMessage, AccountField::OldPassword};
constexpr AccountError kNewIdPatternError{u"New ID and Reconfirm String Is Error",
                                          AccountField::NewId, Clears::FieldAndReconfirmation};
constexpr AccountError kNewPasswordPatternError{u"New Password and Reconfirm String Is Error",
                                                AccountField::NewPassword,
                                                Clears::FieldAndReconfirmation};
constexpr AccountError kNewIdReconfirmError{u"New ID and Reconfirm Is Error", AccountField::NewId,
                                            Clears::FieldAndReconfirmation};
constexpr AccountError kNewPasswordReconfirmError{u"New Password and Reconfirm Is Error",
                                                  AccountField::NewPassword,
                                                  Clears::FieldAndReconfirmation};

constexpr std::u16string_view kIpAddressMessage = u"IPAddress Is Error";
constexpr std::u16string_view kSubnetMaskMessage = u"SubnetMask Is Error";
constexpr std::u16string_view kNetworkNameMessage = u"Invalid Network Name (ESS-ID).";
constexpr std::u16string_view kKeyMessage = u"Invalid WEP Key.";

bool IsUnsetAddress(std::u16string_view text) {
  return text.empty() || text == u"0.0.0.0";
}

// The engine gives up on network names of 500 characters or more (its
// nesting limit); such a name is refused like any other the pattern refuses.
bool IsAcceptedNetworkName(std::u16string_view name) {
  try {
    return modRegEx::IsFullMatch(name, kNetworkNamePattern);
  } catch (const modRegEx::RegExprError&) {
    return false;
  }
}

} // namespace

// substr clamps the count, so an id shorter than kAdminIdLimit comes back whole.
std::u16string CameraAdminId(std::u16string_view id) {
  return std::u16string(id.substr(0, protocol::kAdminIdLimit));
}

std::optional<InputError<AccountField>>
CheckAccount(const AccountInput& input, std::optional<std::u16string_view> cameraAdminId,
             const std::function<app::LoginAnswer()>& cameraLogin) {
  // The ID is compared before cameraLogin runs, so a mistyped ID never reaches the camera. Without
  // cameraAdminId, the login alone decides.
  if (cameraAdminId && input.oldId != *cameraAdminId) {
    return kOldIdError;
  }
  switch (cameraLogin()) {
  case app::LoginAnswer::Accepted:
    break;
  case app::LoginAnswer::NoAnswer:
    return kNoAnswerError;
  // Any login answer other than Accepted or NoAnswer counts as a wrong old password.
  default:
    return kOldPasswordError;
  }
  // With both boxes checked, both patterns are tried before either pair is
  // compared.
  if (input.changeId && !modRegEx::IsFullMatch(input.newId, kNewIdPattern)) {
    return kNewIdPatternError;
  }
  if (input.changePassword && !modRegEx::IsFullMatch(input.newPassword, kNewPasswordPattern)) {
    return kNewPasswordPatternError;
  }
  if (input.changeId && input.idReconfirm != input.newId) {
    return kNewIdReconfirmError;
  }
  if (input.changePassword && input.passwordReconfirm != input.newPassword) {
    return kNewPasswordReconfirmError;
  }
  return std::nullopt;
}

std::optional<InputError<AddressField>> CheckAddress(std::u16string_view address,
                                                     std::u16string_view mask) {
  const InputError<AddressField> addressError{kIpAddressMessage, AddressField::IpAddress};
  const InputError<AddressField> maskError{kSubnetMaskMessage, AddressField::SubnetMask};
  // Both fields are tested for emptiness before either format is checked. For example, address
  // "10.0.0" with an empty mask gives the mask error, not the address error.
  if (IsUnsetAddress(address)) {
    return addressError;
  }
  if (IsUnsetAddress(mask)) {
    return maskError;
  }
  if (!modRegEx::IsFullMatch(address, kAddressPattern)) {
    return addressError;
  }
  if (!modRegEx::IsFullMatch(mask, kAddressPattern)) {
    return maskError;
  }
  return std::nullopt;
}

std::optional<InputError<WirelessField>> CheckWireless(std::u16string_view networkName,
                                                       bool changeKey, KeyFormat format,
                                                       std::u16string_view newKey,
                                                       std::u16string_view keyConfirm) {
  if (!IsAcceptedNetworkName(networkName)) {
    return InputError<WirelessField>{kNetworkNameMessage, WirelessField::NetworkName};
  }
  // Once the name passes, the check ends if the key is not being changed or no format is selected.
  // In that case the new key is never examined.
  if (!changeKey || format == KeyFormat::None) {
    return std::nullopt;
  }
  const std::u16string_view pattern = format == KeyFormat::Hex ? kHexKeyPattern : kTextKeyPattern;
  // A pattern failure and a reconfirmation mismatch produce the same message. Only the
  // reconfirmation is cleared, and the focus goes to the new key. For example, a 10-digit hex key
  // whose confirmation differs in one digit fails here.
  if (!modRegEx::IsFullMatch(newKey, pattern) || keyConfirm != newKey) {
    return InputError<WirelessField>{kKeyMessage, WirelessField::NewKey, Clears::Reconfirmation};
  }
  return std::nullopt;
}

std::u16string CurrentKeyShown(bool hexFormat, std::u16string key) {
  if (!hexFormat) {
    return key;
  }
  // Only the trimmed length counts. A hex key of 12 characters shows the placeholder, while a text
  // key is never replaced, whatever its length.
  const size_t length = text::TrimSpaces(key).size();
  if (length == 0 || length == 10 || length == 26) {
    return key;
  }
  return std::u16string(kKeyPlaceholder);
}

bool IsHexKeyFlag(int32_t wepFlag) {
  // ReadWireless uses this result both to pick which key parameter to read and to set the page's
  // key format.
  return modBitOps::BitTestInteger(modBitOps::LongToInt(wepFlag), protocol::kHexKeyBitNumber);
}

int NewKeyLimit(bool hexFormat) {
  return hexFormat ? kHexKeyLimit : kTextKeyLimit;
}

} // namespace qzr::wizard
