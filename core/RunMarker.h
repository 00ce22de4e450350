#pragma once
// The run marker: a text file in TEMP with one decimal process id per line,
// entered at start and removed at a clean exit, so that an id whose process
// no longer runs shows an earlier unclean exit. The user-interface thread
// calls these at start and exit; the crash reporter's thread may call
// OnCrashReportDone while the user-interface thread is stopped in a crash.
#include <string>

// TEMP + "\" + the module's base name + "$$$.run" (CRV.exe: CRV$$$.run).
std::wstring GetRunMarkerPath();

// Rewrites the marker: add enters this process, otherwise removes its first
// line. True when the new contents were written completely. Adding: *flag
// tells whether an ended process was pruned; removing: whether this process
// was missing. Two processes are serialised by a named mutex (bounded wait).
bool UpdateRunMarker(bool add, bool* flag);

// The process-wide record of wWinMain: whether this process entered its id.
struct RunMarkerRecord {
    bool registered = false;
};

// First step of wWinMain: null when registration is skipped (after a handled
// crash report) or the record cannot be allocated. uncleanExit (may be null)
// tells whether an earlier run ended without removing its entry.
RunMarkerRecord* RegisterRunMarker(bool* uncleanExit = nullptr);
// Last step of wWinMain: removes the entry when there is one and frees the record.
void UnregisterRunMarker();

// The crash-reporter hooks the application defines.
std::wstring GetCrashDumpFolder();      // empty: the reporter's own candidates
std::wstring GetCrashVersionString();   // "2.0.120"
void OnCrashReportDone(bool reportSent);
bool IsRunMarkerRegistrationSkipped();
