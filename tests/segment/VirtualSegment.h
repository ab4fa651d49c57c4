#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Network segments made of Linux network namespaces for a test, and removed
// with it: bridges in a switch namespace, a computer namespace with one
// interface on each segment, and cameras in namespaces of their own, each
// running qzr-camd as one camera of a real segment (answering on every
// interface). Needs root (CAP_NET_ADMIN) and iproute2.
class VirtualSegment {
public:
  // One interface of a camera: the segment it is plugged into and its
  // address with prefix ("10.77.0.21/24").
  struct Leg {
    int segment = 0;
    std::string address;
  };
  struct Camera {
    std::vector<Leg> legs;
    std::string mac;     // XX:XX:XX:XX:XX:XX
    std::string address; // the camera's own setting (its mask is 255.255.255.0)
  };

  // Why segments cannot be made here, or empty when they can.
  static std::string WhyUnavailable();

  // computer: the computer's address on each segment, in segment order.
  explicit VirtualSegment(const std::vector<std::string>& computer);
  ~VirtualSegment();
  VirtualSegment(const VirtualSegment&) = delete;
  VirtualSegment& operator=(const VirtualSegment&) = delete;

  // Plugs in a camera and starts its qzr-camd, with more arguments when
  // given; returns its number. multicast: a route for multicast out of its
  // first interface.
  int AddCamera(const Camera& camera, const std::vector<std::string>& arguments = {},
                bool multicast = false);
  // Gives camera n's first interface another address and drops the old one,
  // as the camera's system does when it boots with new settings.
  void MoveCameraAddress(int n, const std::string& from, const std::string& to);

  // Gives the computer's interface on a segment more addresses
  // ("10.77.9.10/32"), as a sender that forges its source uses them.
  void AddComputerAddresses(int segment, const std::vector<std::string>& addresses);

  // Sends the computer's multicast out of its interface on a segment.
  void RouteComputerMulticast(int segment);

  // The computer's interface on a segment, by name ("eth0", "eth1", ...).
  static std::string ComputerInterface(int segment);
  const std::string& computerNamespace() const { return computer_; }
  std::string cameraNamespace(int n) const { return prefix_ + "cam" + std::to_string(n); }

  // Runs the calling thread inside the computer's namespace while it lives.
  class InsideComputer {
  public:
    explicit InsideComputer(const VirtualSegment& segment);
    ~InsideComputer();
    InsideComputer(const InsideComputer&) = delete;
    InsideComputer& operator=(const InsideComputer&) = delete;

  private:
    int home_ = -1;
  };

private:
  std::string MakeNamespace(const std::string& role);
  void Remove();
  void Plug(const std::string& space, const std::string& interface, int segment);

  std::string prefix_;
  std::string switch_;
  std::string computer_;
  std::string stateDir_;
  std::string factoryPath_;
  std::vector<std::string> namespaces_;
  std::vector<pid_t> daemons_;
  int ports_ = 0;
};
