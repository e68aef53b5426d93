#pragma once
// The dialogs probe into a record of their own and take what the probe found
// into the caller's record only once it succeeded: a probe given up on, or an OK
// refused later, leaves the caller's record as it was, and a second probe
// replaces the streams of the first instead of adding to them.
class CDBItemFile;

namespace tsm::dialogs {

// Container, duration, bitrate and the three stream lists, moved.
void TakeProbedStreams(CDBItemFile& probed, CDBItemFile& record);

}  // namespace tsm::dialogs
