#pragma once
// Every message of the program: a standard message box with the product name
// as caption and a text from the string table or a language pack.
#include <string>
#include <windows.h>

int ShowMessageBox(HWND owner, UINT stringId, UINT type);
int ShowMessageBox(HWND owner, const std::wstring& text, UINT type);

// The same with the elevation shield on Yes for non-administrators.
int ShowShieldMessageBox(HWND owner, UINT stringId, UINT type);
int ShowShieldMessageBox(HWND owner, const std::wstring& text, UINT type);

// A question with the "check file associations at start-up" box under the
// text: `checked` is shown and read back whatever the answer.
int AskAssociationQuestion(HWND owner, const std::wstring& text, UINT type, bool& checked);
