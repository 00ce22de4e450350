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

// Questions the core asks with the program's own boxes; until the composition
// root installs them, a plain system box (the check box stays as it was).
// The shield on Yes for a non-administrator.
using ShieldQuestionSink = int (*)(HWND owner, const std::wstring& text, UINT type);
ShieldQuestionSink SetShieldQuestionSink(ShieldQuestionSink sink);
int AskWithShield(HWND owner, const std::wstring& text, UINT type);
// The "check file associations at start-up" box under the text: `checked`
// is shown and read back.
using AssociationQuestionSink = int (*)(HWND owner, const std::wstring& text, UINT type, bool& checked);
AssociationQuestionSink SetAssociationQuestionSink(AssociationQuestionSink sink);
int AskWithAssociationCheck(HWND owner, const std::wstring& text, UINT type, bool& checked);
