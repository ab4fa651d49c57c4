// Guesses at the ONVIF face of the real qzr-camd from many rotating source
// addresses, 16 connections at once: the camera judges no more of them than
// its pace for strangers (the QZR face's), however many addresses they come
// from and whatever credentials that prove nothing they send besides, and a
// right password from yet another address still gets in.
#include <gtest/gtest.h>

#include "DaemonProcess.h"
#include "OnvifGuessFlood.h"

namespace {

using namespace onvif_test;
using Clock = std::chrono::steady_clock;

TEST(OnvifRotatingSourcesTest, StrangersGuessAtOnePaceAndTheRightPasswordGetsIn) {
  struct Case {
    size_t sources;
    bool provingNothing;
  };
  for (const Case& test : {Case{300, false}, Case{1000, true}}) {
    SCOPED_TRACE(std::to_string(test.sources) + " sources" +
                 (test.provingNothing ? ", credentials that prove nothing besides" : ""));
    DaemonProcess daemon(OneOnvifCamera());
    const std::string camera = daemon.CameraAddress(0);
    const auto start = Clock::now();
    OnvifGuessFlood flood({camera, kGuessedHttpPort, test.sources, 16, test.provingNothing});
    std::this_thread::sleep_for(std::chrono::seconds(1)); // every connection is taken
    // Behind at most 16 guesses at 1.8 a second; the limit is a margin.
    EXPECT_EQ(PostWithin(
                  "127.250.0.1", camera, kGuessedHttpPort,
                  RequestText(Signed("<tds:GetUsers/>", "admin", "admin"), "/onvif/device_service"),
                  std::chrono::seconds(60)),
              200);
    const uint64_t answered = flood.answered();
    const std::chrono::duration<double> ran = Clock::now() - start;
    daemon.Kill(); // the guessers' connections end with it
    flood.Stop();
    EXPECT_GT(flood.sent(), 16U);
    EXPECT_LE(static_cast<double>(answered), 2 + 1.8 * ran.count())
        << answered << " wrong guesses answered in " << ran.count() << " s";
  }
}

} // namespace
