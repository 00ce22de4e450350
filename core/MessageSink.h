#pragma once
// Where the application core reports what the user must read: the
// composition root installs the program's message boxes; until then a plain
// system box with the product name as caption. Any thread.
#include <string>
#include <windows.h>

using MessageSink = int (*)(HWND owner, const std::wstring& text, UINT type);

// Null restores the plain box; returns the previous sink.
MessageSink SetMessageSink(MessageSink sink);
// The button pressed.
int ReportMessage(HWND owner, const std::wstring& text, UINT type);
int ReportMessage(HWND owner, UINT stringId, UINT type);
