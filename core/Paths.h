#pragma once
// Path helpers: the module's path and folder, the temporary folder.
#include <string>
#include <windows.h>

// The full path of a module (null: the process executable).
HRESULT GetModulePath(HMODULE module, std::wstring& out);
// The module's folder, with its trailing separator.
HRESULT GetModuleFolder(HMODULE module, std::wstring& out);
// Appends "\" unless the text ends with one; an empty text becomes "\".
std::wstring& AddBackslash(std::wstring& path);
// The temporary folder read into a buffer of `length` characters, with a trailing backslash.
HRESULT GetTempPathBuffer(unsigned length, std::wstring& out);
// The user's documents folder (created when missing); empty on failure.
HRESULT GetDocumentsFolder(std::wstring& out);
