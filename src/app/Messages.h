#pragma once

#include <string_view>

// Texts the program's windows show about cameras, beside those of each
// window's own checks.
namespace qzr::app {

// The title of every message box the windows show.
inline constexpr std::u16string_view kMessageTitle = u"QZR-5500";

// A call to the camera got no answer.
inline constexpr std::u16string_view kNoAnswerMessage =
    u"The camera did not answer. Check that it is switched on and connected to the network, "
    u"then try again.";

// The camera ended the administrator's session (it restarted, or the session
// timed out): the account has to be proved again.
inline constexpr std::u16string_view kSessionClosedMessage =
    u"The camera closed the session. Please log in again with the current Admin ID and "
    u"Password.";

// Wizard was pressed on another camera while a road is open on one.
inline constexpr std::u16string_view kRoadOpenMessage =
    u"The setup of another camera is still open. Finish it or cancel it before choosing a "
    u"different camera.";

} // namespace qzr::app
