// The agent's reading of discovery replies: any bytes, as a whole reply and as
// one camera's record, give cameras or nothing; a camera read from a record
// carries the record's MAC. As a WS-Discovery ProbeMatches, they give matches
// within the bounds, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "device/Discovery.h"
#include "device/onvif/WsDiscovery.h"
#include "device/protocol/Message.h"

namespace {

using namespace qzr;

void ReadRecord(std::string_view record) {
  const auto camera = device::ParseCamera(record);
  if (!camera) {
    return;
  }
  const auto fields = protocol::DecodeFields(record);
  if (!fields) {
    std::abort();
  }
  for (const protocol::Field& field : *fields) {
    if (field.tag == protocol::Tag::Mac) {
      if (std::memcmp(field.value.data(), camera->mac.data(), camera->mac.size()) != 0) {
        std::abort();
      }
      return;
    }
  }
  std::abort(); // read without a MAC
}

void ReadProbeMatches(std::string_view bytes) {
  using namespace device::onvif;
  const auto read = device::onvif::ReadProbeMatches(bytes);
  if (!read) {
    return;
  }
  // RelatesTo may be missing: some cameras leave it out, and such answers are
  // taken while the probes are out.
  if (read->relatesTo.size() > kMaxItemSize || read->matches.size() > kMaxMatchesPerAnswer) {
    std::abort();
  }
  for (const ProbeMatch& match : read->matches) {
    if (match.endpointReference.empty() || match.scopes.size() > kMaxListItems ||
        match.xaddrs.size() > kMaxListItems) {
      std::abort();
    }
    MacScope(match.scopes);
    DescriptionOf(match.scopes);
    XAddrsAt(match.xaddrs, asio::ip::make_address_v4("192.0.2.1"));
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto reply = protocol::Decode(bytes)) {
    for (const std::string* record : reply->FindAll(protocol::Tag::Camera)) {
      ReadRecord(*record);
    }
  }
  ReadRecord(bytes);
  ReadProbeMatches(bytes);
  return 0;
}
