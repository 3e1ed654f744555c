/*
 * Sorts each frame by its verdict into the counters. Mode commands and stray frames have counters
 * of their own and return early; the rest go through countInto, once for the total and once for
 * the slave's address.
 */
#include "traffic/traffic_counters.h"

namespace meter::traffic {

namespace {

void countInto(SlaveCounters& c, const TrafficFrame& frame)
{
    switch (frame.verdict) {
    case Verdict::ReadRequest:
    case Verdict::WriteRequest:
    case Verdict::WriteMultipleRequest:
    case Verdict::OtherRequest: ++c.requests; break;
    case Verdict::ReplyOk: ++c.repliesOk; break;
    case Verdict::Exception: ++c.exceptions; break;
    case Verdict::CrcError: ++c.crcErrors; break;
    case Verdict::ShortReply: ++c.shortReplies; break;
    case Verdict::NoReply: ++c.noReplies; break;
    case Verdict::WrongFunction:
    case Verdict::WrongAddress: ++c.wrongReplies; break;
    default: break;
    }
    // Depends on the time being present, not on the verdict, so bad replies count too.
    if (frame.responseTime)
        c.responseTimes.add(*frame.responseTime);
}

} // namespace

void TrafficCounters::count(const TrafficFrame& frame)
{
    if (frame.verdict == Verdict::ModeCommand) {
        ++m_modeCommands;
        return;
    }
    if (frame.verdict == Verdict::Unsolicited || frame.verdict == Verdict::StrayBytes ||
        frame.verdict == Verdict::TextLine) {
        ++m_strayFrames;
        return;
    }
    countInto(m_total, frame);
    // The first frame for an address creates its entry. Frames without an address appear only in
    // the total.
    if (frame.address >= 0)
        countInto(m_perAddress[frame.address], frame);
}

} // namespace meter::traffic
