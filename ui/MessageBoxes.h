#pragma once
// Every message of the program: a standard message box with the product name
// as caption and a string-table text.
#include <string>
#include <windows.h>

int ShowMessageBox(HWND owner, UINT stringId, UINT type);
int ShowMessageBox(HWND owner, const std::wstring& text, UINT type);
