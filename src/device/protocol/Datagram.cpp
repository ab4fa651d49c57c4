#include "device/protocol/Datagram.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstring>

namespace qzr::protocol {
namespace {

// Room for one IP_PKTINFO control message.
using ControlBuffer = std::array<char, CMSG_SPACE(sizeof(in_pktinfo))>;

msghdr Header(sockaddr_in& address, iovec& data) {
  msghdr header{};
  header.msg_name = &address;
  header.msg_namelen = sizeof address;
  header.msg_iov = &data;
  header.msg_iovlen = 1;
  return header;
}

} // namespace

asio::error_code PrepareForSegment(asio::ip::udp::socket& socket) {
  asio::error_code error;
  socket.set_option(asio::socket_base::broadcast(true), error);
  if (error) {
    return error;
  }
  const int on = 1;
  if (setsockopt(socket.native_handle(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
    return {errno, asio::system_category()};
  }
  return {};
}

std::optional<Arrival> TakeDatagram(asio::ip::udp::socket& socket, std::span<char> buffer) {
  sockaddr_in sender{};
  iovec data{buffer.data(), buffer.size()};
  ControlBuffer control{};
  msghdr header = Header(sender, data);
  header.msg_control = control.data();
  header.msg_controllen = control.size();
  const ssize_t size = recvmsg(socket.native_handle(), &header, MSG_DONTWAIT);
  if (size < 0 || sender.sin_family != AF_INET) {
    return std::nullopt;
  }
  Arrival arrival;
  arrival.size = static_cast<size_t>(size);
  arrival.sender = asio::ip::udp::endpoint(asio::ip::address_v4(ntohl(sender.sin_addr.s_addr)),
                                           ntohs(sender.sin_port));
  for (cmsghdr* message = CMSG_FIRSTHDR(&header); message != nullptr;
       message = CMSG_NXTHDR(&header, message)) {
    if (message->cmsg_level == IPPROTO_IP && message->cmsg_type == IP_PKTINFO) {
      in_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(message), sizeof info);
      arrival.interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
    }
  }
  return arrival;
}

bool SendDatagram(asio::ip::udp::socket& socket, std::string_view bytes, const Route& route) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(route.to.address().to_v4().to_uint());
  to.sin_port = htons(route.to.port());
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  ControlBuffer control{};
  msghdr header = Header(to, data);
  if (route.interfaceIndex != 0 || !route.source.is_unspecified()) {
    // Out of this interface (or the routing table's when none is named), from
    // this address.
    header.msg_control = control.data();
    header.msg_controllen = control.size();
    cmsghdr* message = CMSG_FIRSTHDR(&header);
    message->cmsg_level = IPPROTO_IP;
    message->cmsg_type = IP_PKTINFO;
    message->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = static_cast<int>(route.interfaceIndex);
    info.ipi_spec_dst.s_addr = htonl(route.source.to_uint());
    std::memcpy(CMSG_DATA(message), &info, sizeof info);
  }
  return sendmsg(socket.native_handle(), &header, MSG_DONTWAIT) ==
         static_cast<ssize_t>(bytes.size());
}

Route BroadcastThrough(unsigned interfaceIndex, uint16_t port, asio::ip::address_v4 source) {
  return {asio::ip::udp::endpoint(asio::ip::address_v4::broadcast(), port), interfaceIndex, source};
}

} // namespace qzr::protocol
