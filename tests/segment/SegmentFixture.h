#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "VirtualSegment.h"
#include "device/NetworkDeviceAgent.h"
#include "support/CannotRun.h"

// The segments of these tests: the computer at 10.77.0.1/24 (eth0) and
// 10.78.0.1/24 (eth1); a camera on each of its subnets, one plugged into
// both, and one whose only address, 192.168.0.20/24, has no route to the
// computer. The test's thread runs inside the computer's namespace, and the
// agent searches its interfaces, as on an installer's computer.
class SegmentTest : public testing::Test {
protected:
  struct Placed {
    std::string name;
    VirtualSegment::Camera camera;
    std::u16string agentMac; // the agent's notation of camera.mac
  };

  inline static const Placed kNear = {
      "near", {{{0, "10.77.0.21/24"}}, "02:51:5A:77:00:21", "10.77.0.21"}, u"2.81.90.119.0.33"};
  inline static const Placed kBoth = {
      "on both segments",
      {{{0, "10.77.0.22/24"}, {1, "10.78.0.22/24"}}, "02:51:5A:77:00:22", "10.77.0.22"},
      u"2.81.90.119.0.34"};
  inline static const Placed kFar = {"behind eth1",
                                     {{{1, "10.78.0.21/24"}}, "02:51:5A:78:00:21", "10.78.0.21"},
                                     u"2.81.90.120.0.33"};
  inline static const Placed kLost = {
      "on another subnet",
      {{{0, "192.168.0.20/24"}}, "02:51:5A:19:20:20", "192.168.0.20"},
      u"2.81.90.25.32.32"};

  void SetUp() override {
    if (const std::string why = VirtualSegment::WhyUnavailable(); !why.empty()) {
      QZR_CANNOT_RUN("real-segment test: " + why);
    }
    unsetenv("QZR_DISCOVERY");
    segment_ =
        std::make_unique<VirtualSegment>(std::vector<std::string>{"10.77.0.1/24", "10.78.0.1/24"});
    for (const Placed* placed : {&kNear, &kBoth, &kFar, &kLost}) {
      numbers_.push_back(segment_->AddCamera(placed->camera));
    }
    inside_ = std::make_unique<VirtualSegment::InsideComputer>(*segment_);
  }

  void TearDown() override {
    inside_.reset();
    segment_.reset();
  }

  // What the program finds to search on this computer.
  static std::vector<qzr::device::DiscoveryTarget> Targets() {
    std::string error;
    auto targets = qzr::device::DiscoveryTargets(error);
    EXPECT_TRUE(targets) << error;
    return targets.value_or(std::vector<qzr::device::DiscoveryTarget>{});
  }

  // Gives the lost camera the address it was just told, as its system does
  // when it boots with new settings.
  void LostCameraTakes(const std::string& address) {
    segment_->MoveCameraAddress(numbers_.back(), kLost.camera.legs[0].address, address + "/24");
  }

  std::unique_ptr<VirtualSegment> segment_;
  std::vector<int> numbers_;
  std::unique_ptr<VirtualSegment::InsideComputer> inside_;
};
