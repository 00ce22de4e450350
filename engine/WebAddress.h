#pragma once
// The web-address check of the add-from-web command and the address offered
// from the clipboard. Any thread; neither function throws.
#include <string>
#include <windows.h>

// At most this many characters are ever accepted as an address.
constexpr size_t kMaxUrlLength = 2083;

// True for an http, https, ftp or ftps address made of the accepted characters
// (see WebAddress.cpp). Runs in time linear in the length.
bool IsUrl(const std::wstring& text) noexcept;

// The clipboard's text (Unicode, else ANSI), trimmed of spaces, tabs, CR and
// LF at both ends, when it is an address; else the empty text.
std::wstring GetClipboardUrl(HWND owner) noexcept;
