/*
 * Reads the camera's wireless parameters one at a time through the agent and turns them into what
 * the wireless page shows. It returns nothing at the first unanswered read. The protocol decides
 * whether the channel, the WEP flag and the key are read at all.
 */
#include "wizard/WirelessReading.h"

#include "bits/BitOps.h"
#include "wizard/ApplySequence.h"
#include "wizard/PageChecks.h"

namespace qzr::wizard {
namespace {

// One read into value; whether the camera answered it.
template <typename Value>
bool Read(device::DeviceAgent& camTemp, Value (device::DeviceAgent::*get)(std::u16string_view),
          std::u16string_view name, Value& value) {
  // Whether the read succeeded comes from the agent's LastOutcome after the call, not from the
  // value it returned.
  value = (camTemp.*get)(name);
  return camTemp.LastOutcome() == device::CallOutcome::Answered;
}

} // namespace

std::optional<WirelessReading> ReadWireless(device::DeviceAgent& camTemp,
                                            device::DeviceProtocol protocol) {
  using device::DeviceAgent;
  int32_t mode = 0;
  int32_t channel = 0;
  int32_t flag = 0;
  std::u16string name;
  std::u16string key;
  // Stops at the first read that fails: each one would wait for the camera
  // again.
  const bool channelAndKey = SetsChannelAndKey(protocol);
  // The && chain short-circuits, so a failed read skips every later one. The key parameter's name
  // depends on the flag read just before it.
  const bool answered =
      Read(camTemp, &DeviceAgent::GetIntParam, u"WlanMode", mode) &&
      (!channelAndKey || Read(camTemp, &DeviceAgent::GetIntParam, u"WlanChannel", channel)) &&
      Read(camTemp, &DeviceAgent::GetStrParam, u"WlanESSID", name) &&
      (!channelAndKey || (Read(camTemp, &DeviceAgent::GetIntParam, u"WlanWEPFlag", flag) &&
                          Read(camTemp, &DeviceAgent::GetStrParam,
                               IsHexKeyFlag(flag) ? u"WlanWEPKeyHEX" : u"WlanWEPKey", key)));
  if (!answered) {
    return std::nullopt;
  }
  WirelessReading reading;
  reading.mode = modBitOps::LongToInt(mode);
  reading.channel = modBitOps::LongToInt(channel);
  // When the channel and key are skipped, channel and flag stay 0. That makes hexFormat false and
  // keyShown empty.
  reading.networkName = name.empty() ? std::u16string(kAnyNetwork) : name;
  reading.hexFormat = IsHexKeyFlag(flag);
  reading.keyShown = channelAndKey ? CurrentKeyShown(reading.hexFormat, key) : std::u16string();
  return reading;
}

} // namespace qzr::wizard
