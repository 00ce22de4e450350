/*
 * Writes a short text report of an exception in place of a binary dump. It builds the whole text
 * in memory from the exception record and the saved thread context, then writes it in one call to
 * the file handle it is given, which stays open for the caller.
 */
#include "crash/ExceptionText.h"

#include <string>

#include "crash/AppendFormat.h"

namespace halyard::crash {

BOOL WINAPI WriteExceptionText(HANDLE /*process*/, DWORD /*processId*/, HANDLE file, MINIDUMP_TYPE /*type*/,
                               PMINIDUMP_EXCEPTION_INFORMATION exception,
                               PMINIDUMP_USER_STREAM_INFORMATION /*userStream*/,
                               PMINIDUMP_CALLBACK_INFORMATION /*callback*/)
{
    // Without a record and a context there is nothing to describe, so the function fails before it
    // writes anything.
    if (!exception || !exception->ExceptionPointers)
        return FALSE;
    const EXCEPTION_RECORD* record = exception->ExceptionPointers->ExceptionRecord;
    const CONTEXT* c = exception->ExceptionPointers->ContextRecord;
    if (!record || !c)
        return FALSE;
    using U = unsigned long long;
    std::string text;
    // Addresses and general registers are widened to unsigned long long to match the 16-digit %llX
    // format. The register names used exist only in the x64 CONTEXT, so this code builds for that
    // processor alone.
    AppendFormat(text, "Exception: 0x%08X at 0x%016llX\r\n", static_cast<unsigned>(record->ExceptionCode),
                 static_cast<U>(reinterpret_cast<ULONG_PTR>(record->ExceptionAddress)));
    AppendFormat(text, "Exception flags: 0x%08X\r\n", static_cast<unsigned>(record->ExceptionFlags));
    // Only the number of parameters is written, not their values.
    AppendFormat(text, "Number of params: %d\r\n", static_cast<int>(record->NumberParameters));
    text += "Registers:\r\n";
    AppendFormat(text, "  RAX = %016llX RBX = %016llX\r\n", U(c->Rax), U(c->Rbx));
    AppendFormat(text, "  RCX = %016llX RDX = %016llX\r\n", U(c->Rcx), U(c->Rdx));
    AppendFormat(text, "  RSI = %016llX RDI = %016llX\r\n", U(c->Rsi), U(c->Rdi));
    AppendFormat(text, "  R8  = %016llX R9  = %016llX\r\n", U(c->R8), U(c->R9));
    AppendFormat(text, "  R10 = %016llX R11 = %016llX\r\n", U(c->R10), U(c->R11));
    AppendFormat(text, "  R12 = %016llX R13 = %016llX\r\n", U(c->R12), U(c->R13));
    AppendFormat(text, "  R14 = %016llX R15 = %016llX\r\n", U(c->R14), U(c->R15));
    AppendFormat(text, "  RIP = %016llX RSP = %016llX\r\n", U(c->Rip), U(c->Rsp));
    AppendFormat(text, "  RBP = %016llX EFL = %08X\r\n", U(c->Rbp), static_cast<unsigned>(c->EFlags));
    // Segment registers are 16 bits wide, hence four digits each.
    AppendFormat(text, "  CS = %04X DS = %04X ES = %04X SS = %04X FS = %04X GS = %04X\r\n", unsigned(c->SegCs),
                 unsigned(c->SegDs), unsigned(c->SegEs), unsigned(c->SegSs), unsigned(c->SegFs),
                 unsigned(c->SegGs));
    DWORD written = 0;
    // A short write counts as a failure too, so TRUE means that the full text was accepted.
    return ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

} // namespace halyard::crash
