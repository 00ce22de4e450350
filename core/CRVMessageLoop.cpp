/*
 * Puts trace records before and after the base class's translation of a message, whose result goes
 * back unchanged.
 */
#include "core/CRVMessageLoop.h"

#include "core/TraceLog.h"

BOOL CCRVMessageLoop::PreTranslateMessage(MSG* msg)
{
    TraceScope enter = TraceEnter(1);
    TraceAddPointer(enter.record, msg);
    TraceEventCommit(enter);
    // A null message is still passed on below; only its fields go unrecorded.
    if (msg) {
        TraceScope event = TraceEvent(2);
        TraceAddPointer(event.record, msg->hwnd);
        TraceAddUInt32(event.record, msg->message);
        TraceAddUInt64(event.record, static_cast<uint64_t>(msg->wParam));
        TraceAddInt64(event.record, static_cast<int64_t>(msg->lParam));
        TraceEventCommit(event);
    }
    const BOOL result = platform::CMessageLoop::PreTranslateMessage(msg);
    TraceLeave(enter);
    return result;
}
