/*
 * Looks up a neighbour's MAC in the text of the Linux /proc/net/arp table. ReadNeighbourTable
 * reads the whole file, and NeighbourMac turns an interface index into its name. FindInArpTable
 * then returns the MAC of the row with that address and device, provided the entry is complete.
 */
#include "device/NeighbourTable.h"

#include <net/if.h>

#include <fstream>
#include <sstream>
#include <string>

#include "device/protocol/MacNotation.h"

namespace qzr::device {
namespace {

constexpr unsigned kComplete = 0x2; // ATF_COM: the entry's address is known

} // namespace

std::optional<protocol::Mac> FindInArpTable(std::string_view table,
                                            const asio::ip::address_v4& address,
                                            std::string_view interfaceName) {
  std::istringstream lines{std::string(table)};
  std::string line;
  std::getline(lines, line); // the column titles
  const std::string wanted = address.to_string();
  while (std::getline(lines, line)) {
    std::istringstream columns(line);
    std::string ip, type, flags, mac, mask, device;
    // Rows with fewer than six columns are skipped. The first row matching both address and device
    // decides: flags 0x2 passes, while 0x0 gives nothing without scanning further.
    if (!(columns >> ip >> type >> flags >> mac >> mask >> device) || ip != wanted ||
        device != interfaceName) {
      continue;
    }
    unsigned value = 0;
    if (!(std::istringstream(flags) >> std::hex >> value) || (value & kComplete) == 0) {
      return std::nullopt;
    }
    return protocol::ParseColonNotation(mac);
  }
  return std::nullopt;
}

std::string ReadNeighbourTable() {
  std::ifstream file("/proc/net/arp");
  std::ostringstream table;
  table << file.rdbuf();
  return table.str();
}

std::optional<protocol::Mac>
NeighbourMac(std::string_view table, const asio::ip::address_v4& address, unsigned interfaceIndex) {
  char name[IF_NAMESIZE] = {};
  // Index 0 or an index the system does not know yields nothing; the name buffer is the size
  // if_indextoname requires.
  if (interfaceIndex == 0 || if_indextoname(interfaceIndex, name) == nullptr) {
    return std::nullopt;
  }
  return FindInArpTable(table, address, name);
}

} // namespace qzr::device
