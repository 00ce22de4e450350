#pragma once
// Plain HTTP GET requests of the update and translation server through
// WinHTTP, loaded at run time from the system folder. Blocking: worker
// threads, or the start-up before any window exists. Every call is bounded
// by time-outs; the caller decides how many bytes it takes, never the server.
#include <cstdint>
#include <functional>
#include <string>
#include <windows.h>

// A reply other than 2xx: HRESULT_FROM_WIN32(ERROR_WINHTTP_INVALID_SERVER_RESPONSE).
constexpr HRESULT kHttpStatusError = static_cast<HRESULT>(0x80072F78);
// A body longer than the caller's cap: HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE).
constexpr HRESULT kHttpBodyTooLong = static_cast<HRESULT>(0x800700DF);

// Bytes received so far and the announced total (0 when unknown); false cancels.
using HttpProgress = std::function<bool(uint64_t done, uint64_t total)>;

// The body of a 2xx reply, at most maxBytes: a longer one is kHttpBodyTooLong
// and nothing beyond maxBytes + 1 is read.
HRESULT HttpGetBody(const std::wstring& url, size_t maxBytes, std::string& body);

// Writes the body of a 2xx reply to file (from its current position), at most
// maxBytes. E_ABORT when progress asks to stop.
HRESULT HttpDownloadToFile(const std::wstring& url, HANDLE file, uint64_t maxBytes, const HttpProgress& progress);

// Each WinHTTP wait is bounded by this (milliseconds).
constexpr int kHttpTimeoutMs = 30000;
