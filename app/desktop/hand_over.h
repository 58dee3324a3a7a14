// How much the window takes from outside at once (another program's Open
// call, a later launch, the program's own command line), and the one
// message that names what a hand-over brought but the window did not open.
// Pure values and text: no window, no bus.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vidorra::desktop {

// The most addresses one call brings; a launch with more hands them over in
// parts of this size.
inline constexpr std::size_t kMaxAddressesPerCall = 1000;
// The most addresses that wait, all calls together, while the window cannot
// take them (a message of an earlier hand-over is open, a page loads). A
// call that does not fit beside them is turned away whole: a flood of calls
// costs a bounded amount of memory and leads to one message, not a queue.
// Two full calls fit, so a launch's parts still arrive while the window is
// briefly busy.
inline constexpr std::size_t kMaxWaitingAddresses = 2 * kMaxAddressesPerCall;
// The detail page's link list takes links from outside until it holds this
// many rows; more would be more than a person ticks through, and each added
// link is compared with every row.
inline constexpr std::size_t kMaxLinkListRows = 2000;
// How many refused addresses the message names; the rest are counted.
inline constexpr std::size_t kMaxNamedRefused = 5;

// What one hand-over did not open.
struct NotOpened {
  std::vector<std::string> named;  // GBK: refused addresses as shown, the first kMaxNamedRefused
  std::size_t refused = 0;         // every refused address, the named ones included
  std::size_t extraEntries = 0;    // entry addresses after the first (one entry fills the detail page)
  std::size_t turnedAway = 0;      // addresses not taken: more came than may wait at once
  std::size_t overListRows = 0;    // download links left out because the link list was full
};

// The message (GBK, plain text) that names or counts each kind of address
// left unopened, one paragraph each; empty when everything was opened.
std::string notOpenedMessage(const NotOpened& n);

}  // namespace vidorra::desktop
