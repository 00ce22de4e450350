/*
 * Collects small binary records from any thread in a fixed ring and writes them to a file, oldest
 * first. TraceBegin starts a private record, the TraceAdd functions append tagged fields, and
 * TraceCommit stamps the length, copies the record into the ring under the buffer lock and frees
 * it. When room runs out, RingInsert drops the oldest records, stepping over them by their stored
 * lengths. TraceFlush takes the buffer lock and then the output lock, so code that needs both must
 * keep that order.
 */
#include "core/TraceLog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <windows.h>

namespace {

// Each record lies in one piece, so one that does not fit before the end starts at 0 and leaves a
// gap. The contents are wrapped exactly when used > write: the oldest record then starts at
// capacity + write - used, otherwise at write - used. The storage must be capacity bytes long.
struct Ring {
    uint64_t capacity = kTraceRingCapacity;
    std::vector<uint8_t> storage;
    uint64_t write = 0;  // where the next record goes
    uint64_t gap = 0;    // unused end of the storage after a wrap
    uint64_t used = 0;   // from the oldest record to `write`, the gap included when wrapped
};

struct TraceState {
    bool initialised = false;
    // Not reset by TraceShutdown, so a later TraceInit does not register the exit handler a second
    // time.
    bool exitRegistered = false;
    std::wstring outputPath;
    bool hasOutput = false;
    bool headerWritten = false;
    Ring* ring = nullptr;
    CRITICAL_SECTION bufferLock;
    CRITICAL_SECTION outputLock;
};

TraceState g_trace;

// The flag is read without a lock, so the first call has to come while a single thread runs;
// g_traceStaticInit sees to that during static construction.
void EnsureInit()
{
    if (!g_trace.initialised)
        TraceInit();
}

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

template <class T>
void AppendLittleEndian(std::vector<uint8_t>& out, T value, size_t bytes)
{
    const uint64_t v = static_cast<uint64_t>(value);
    for (size_t i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void AddField(TraceRecord* record, char tag, uint64_t value, size_t bytes)
{
    if (!record)
        return;
    record->bytes.push_back(static_cast<uint8_t>(tag));
    AppendLittleEndian(record->bytes, value, bytes);
}

void RingInsert(Ring& ring, const uint8_t* data, uint64_t n)
{
    const uint64_t capacity = ring.capacity;
    if (n > capacity)
        return;
    const bool wraps = ring.write + n > capacity;
    // A wrap uses up the tail as well. With capacity 100, write 90 and n 20, need is 30, so
    // records are dropped until used is at most 70. The tail of 10 then becomes the gap and the
    // new record fills 0 to 20, leaving used at most 100.
    const uint64_t need = wraps ? std::min(capacity, n + (capacity - ring.write)) : n;
    while (need + ring.used > capacity) {
        const bool inWrappedPart = ring.used > ring.write;
        const uint64_t start = inWrappedPart ? capacity + ring.write - ring.used : ring.write - ring.used;
        // The length sits at offset 8, after the thread id (2 bytes), the code (2) and the clock
        // (4).
        const uint16_t length = Read16(&ring.storage[start + 8]);
        if (length == 0 || length > ring.used) {
            ring.write = ring.used = ring.gap = 0; // cannot happen; start afresh rather than loop
            break;
        }
        ring.used -= length;
        // The gap has no header to read a length from, so it must go together with the last record
        // in front of it.
        if (inWrappedPart && ring.used - ring.write == ring.gap)
            ring.used = ring.write; // only the gap is left of the wrapped part
    }
    if (wraps) {
        // With the ring empty the tail is not counted: used would exceed write and the ring would
        // look wrapped with no record there.
        if (ring.used > 0) {
            ring.used += capacity - ring.write;
            ring.gap = capacity - ring.write;
        }
        ring.write = 0;
    }
    std::memcpy(&ring.storage[ring.write], data, n);
    ring.write += n;
    ring.used += n;
}

bool WriteAll(FILE* file, const uint8_t* data, size_t n)
{
    return n == 0 || std::fwrite(data, 1, n, file) == n;
}

// Goes out ahead of the records, at the first flush after TraceSetFile has named a file.
const uint8_t kFileHeader[21] = {0x46, 0x54, 0x4C, 0x00, 0x15, 0x02, 0x04, 0x02, 0x08, 0x00, 0x01,
                                 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xE8, 0x03, 0x00, 0x00};

// Defined after g_trace in the same unit and so constructed after it; the exit handler registered
// by this TraceInit therefore runs before g_trace is destroyed.
struct TraceStaticInit {
    TraceStaticInit() { TraceInit(); }
} g_traceStaticInit;

} // namespace

TraceRecord* TraceBegin(uint16_t code)
{
    auto* record = new TraceRecord;
    record->bytes.reserve(64);
    AppendLittleEndian(record->bytes, ::GetCurrentThreadId() & 0xFFFFu, 2);
    AppendLittleEndian(record->bytes, code, 2);
    AppendLittleEndian(record->bytes, static_cast<uint32_t>(std::clock()), 4);
    AppendLittleEndian(record->bytes, 0u, 2); // length, set by the commit
    return record;
}

void TraceAddPointer(TraceRecord* record, const void* value)
{
    // Eight bytes in a 32-bit build too, so the width of the field does not depend on the
    // platform.
    AddField(record, 'p', reinterpret_cast<uintptr_t>(value), 8);
}
void TraceAddUInt64(TraceRecord* record, uint64_t value) { AddField(record, 'L', value, 8); }
void TraceAddInt64(TraceRecord* record, int64_t value) { AddField(record, 'l', static_cast<uint64_t>(value), 8); }
void TraceAddUInt32(TraceRecord* record, uint32_t value) { AddField(record, 'I', value, 4); }
void TraceAddInt32(TraceRecord* record, int32_t value) { AddField(record, 'i', static_cast<uint32_t>(value), 4); }
void TraceAddBool(TraceRecord* record, bool value) { AddField(record, 'b', value ? 1u : 0u, 1); }

void TraceAddString(TraceRecord* record, const char* text, size_t length)
{
    if (!record)
        return;
    std::string stored;
    if (length <= kTraceMaxRecord) {
        stored.assign(text, length);
    } else {
        // 126 + 3 + 127 = 256, so both ends of a long text survive around the marker. The resize
        // below can still cut the end: after the 10-byte header alone 243 bytes remain, which
        // keeps 114 of the last 127.
        stored.assign(text, 126);
        stored += "(*)";
        stored.append(text + length - 127, 127);
    }
    // Only what fits into the record is stored, and the length says so: a
    // field cut by the commit would leave a length that lies.
    const size_t used = record->bytes.size() + 3;
    // The 3 are the tag and the two length bytes. Without room for them the field is dropped
    // whole; at exactly 256 an empty string is stored.
    if (used > kTraceMaxRecord)
        return;
    if (stored.size() > kTraceMaxRecord - used)
        stored.resize(kTraceMaxRecord - used);
    record->bytes.push_back('S');
    AppendLittleEndian(record->bytes, stored.size(), 2);
    record->bytes.insert(record->bytes.end(), stored.begin(), stored.end());
}

void TraceCommit(TraceRecord* record)
{
    if (!record)
        return;
    const size_t length = std::min(record->bytes.size(), kTraceMaxRecord);
    // These two bytes exist because TraceBegin has written the whole header. Low byte first: 256
    // is stored as 0, 1.
    record->bytes[8] = static_cast<uint8_t>(length & 0xFF);
    record->bytes[9] = static_cast<uint8_t>(length >> 8);
    TraceLockBuffer();
    if (g_trace.ring)
        RingInsert(*g_trace.ring, record->bytes.data(), length);
    TraceUnlockBuffer();
    delete record;
}

TraceScope::~TraceScope()
{
    if (record)
        TraceCommit(record);
}

TraceScope TraceEnter(uint16_t id)
{
    // An id of 5 gives 0x4005 here, and 0xC005 in the matching TraceLeave.
    const uint16_t code = static_cast<uint16_t>((id & 0x3FFF) | kTraceEnterFlag);
    return TraceScope(code, TraceBegin(code));
}

TraceScope TraceEvent(uint16_t id)
{
    const uint16_t code = static_cast<uint16_t>(id & 0x3FFF);
    return TraceScope(code, TraceBegin(code));
}

void TraceEventCommit(TraceScope& scope)
{
    TraceCommit(scope.record);
    // The record is freed by now; without the null the destructor would commit it again.
    scope.record = nullptr;
}

// This record enters the ring at once, so commit the scope's open record first, or the leave will
// stand ahead of its enter.
void TraceLeave(const TraceScope& scope)
{
    TraceLeaveCode(scope.code);
}

void TraceLeaveCode(uint16_t code)
{
    TraceCommit(TraceBegin(static_cast<uint16_t>(code | 0x8000)));
}

void TraceSetFile(const wchar_t* path)
{
    TraceLockBuffer();
    g_trace.hasOutput = path != nullptr;
    g_trace.outputPath = path ? path : L"";
    // Makes the next flush create the file anew instead of appending.
    g_trace.headerWritten = false;
    TraceUnlockBuffer();
}

std::wstring TraceGetFile()
{
    TraceLockBuffer();
    const std::wstring path = g_trace.hasOutput ? g_trace.outputPath : std::wstring();
    TraceUnlockBuffer();
    return path;
}

bool TraceFlush()
{
    // Held for the whole write: commits from other threads wait, and the ring cannot change
    // between its two parts.
    TraceLockBuffer();
    if (!g_trace.hasOutput || !g_trace.ring) {
        TraceUnlockBuffer();
        return false;
    }
    TraceLockOutput();
    // Both locks are released on every path: a failed write must not leave
    // every later commit blocked.
    bool ok = false;
    FILE* file = _wfopen(g_trace.outputPath.c_str(), g_trace.headerWritten ? L"ab" : L"wb");
    if (file) {
        ok = true;
        if (!g_trace.headerWritten) {
            g_trace.headerWritten = true;
            ok = WriteAll(file, kFileHeader, sizeof(kFileHeader));
        }
        Ring& ring = *g_trace.ring;
        // The wrapped part is the older one and goes first, without the gap. With capacity 100,
        // write 20, used 100 and gap 10, it is 70 bytes from offset 20, followed by the 20 bytes
        // from 0.
        if (ok && ring.used > ring.write) {
            const uint64_t wrapped = ring.used - ring.write;
            ok = WriteAll(file, &ring.storage[ring.capacity - wrapped], static_cast<size_t>(wrapped - ring.gap));
        }
        if (ok) {
            // After evictions used can be below write: write 80 and used 50 start at offset 30.
            const uint64_t before = std::min(ring.write, ring.used);
            ok = WriteAll(file, &ring.storage[ring.write - before], static_cast<size_t>(before));
        }
        // Emptied only after both parts were written, so a failed write keeps the records for
        // another flush.
        if (ok) {
            ring.write = 0;
            ring.used = 0;
            ring.gap = 0;
        }
        // Buffered data may reach the disk only here, so a failing close counts as a failed flush.
        if (std::fclose(file) != 0)
            ok = false;
    }
    TraceUnlockOutput();
    TraceUnlockBuffer();
    return ok;
}

void TraceLockOutput()
{
    EnsureInit();
    ::EnterCriticalSection(&g_trace.outputLock);
}

void TraceUnlockOutput()
{
    ::LeaveCriticalSection(&g_trace.outputLock);
}

void TraceLockBuffer()
{
    EnsureInit();
    ::EnterCriticalSection(&g_trace.bufferLock);
}

void TraceUnlockBuffer()
{
    ::LeaveCriticalSection(&g_trace.bufferLock);
}

void TraceInit()
{
    if (g_trace.initialised)
        return;
    ::InitializeCriticalSection(&g_trace.bufferLock);
    ::InitializeCriticalSection(&g_trace.outputLock);
    g_trace.ring = new Ring;
    g_trace.ring->storage.assign(kTraceRingCapacity, 0);
    g_trace.hasOutput = false;
    g_trace.outputPath.clear();
    g_trace.headerWritten = false;
    g_trace.initialised = true;
    if (!g_trace.exitRegistered) {
        g_trace.exitRegistered = true;
        std::atexit(TraceShutdown);
    }
}

void TraceShutdown()
{
    if (!g_trace.initialised)
        return;
    // Has to come before the ring and the locks go, since TraceFlush uses both.
    if (g_trace.hasOutput)
        TraceFlush();
    g_trace.hasOutput = false;
    g_trace.outputPath.clear();
    delete g_trace.ring;
    g_trace.ring = nullptr;
    ::DeleteCriticalSection(&g_trace.outputLock);
    ::DeleteCriticalSection(&g_trace.bufferLock);
    // A trace call after this point sets everything up again through EnsureInit.
    g_trace.initialised = false;
}
