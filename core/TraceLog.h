#pragma once
// The binary trace log: small typed records in a 100 KiB ring in memory, for
// crash reports. Any thread may write; a record is built privately and
// copied into the ring by TraceCommit. The crash reporter names a file and
// flushes the ring into it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TraceRecord {
    std::vector<uint8_t> bytes;
};

constexpr size_t kTraceRingCapacity = 102400;
constexpr size_t kTraceMaxRecord = 256;
constexpr uint16_t kTraceEnterFlag = 0x4000;
constexpr uint16_t kTraceLeaveFlags = 0xC000;

TraceRecord* TraceBegin(uint16_t code);
void TraceAddPointer(TraceRecord* record, const void* value);
void TraceAddUInt64(TraceRecord* record, uint64_t value);
void TraceAddInt64(TraceRecord* record, int64_t value);
void TraceAddUInt32(TraceRecord* record, uint32_t value);
void TraceAddInt32(TraceRecord* record, int32_t value);
void TraceAddBool(TraceRecord* record, bool value);
void TraceAddString(TraceRecord* record, const char* text, size_t length);
// Sets the length (at most 256 bytes are kept), copies the record into the ring, frees it.
void TraceCommit(TraceRecord* record);

// A scoped or plain event whose record stays open for fields; committed by
// TraceEventCommit or, at the latest, when the scope object goes.
class TraceScope {
public:
    TraceScope(uint16_t code, TraceRecord* record) : code(code), record(record) {}
    TraceScope(TraceScope&& other) noexcept : code(other.code), record(other.record) { other.record = nullptr; }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;
    ~TraceScope();

    uint16_t code;
    TraceRecord* record;
};

TraceScope TraceEnter(uint16_t id);  // code (id & 0x3FFF) | 0x4000
TraceScope TraceEvent(uint16_t id);  // code id & 0x3FFF
void TraceEventCommit(TraceScope& scope);
void TraceLeave(const TraceScope& scope);  // a record of code | 0x8000 without fields
void TraceLeaveCode(uint16_t code);

// Output, for the crash reporter.
void TraceSetFile(const wchar_t* path);  // null: none
std::wstring TraceGetFile();             // empty: none
bool TraceFlush();
void TraceLockOutput();
void TraceUnlockOutput();
void TraceLockBuffer();
void TraceUnlockBuffer();
void TraceInit();
void TraceShutdown();
