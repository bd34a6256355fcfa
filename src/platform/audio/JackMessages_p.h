// Turns libjack's printing of errors and information off for the process:
// a library that only probes for a server must not talk on stderr. [any]
#pragma once

namespace pf {

void SilenceJackMessages();

} // namespace pf
