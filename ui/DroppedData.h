#pragma once
// What a drop on the main window carries: the paths of dropped files and the
// web addresses of dropped links. User-interface thread.
#include <list>
#include <objidl.h>
#include <shellapi.h>
#include <string>
#include <windows.h>

// Appends the full path of every file of the drop; S_OK also for none.
// A block whose list runs past its end gives E_INVALIDARG and no path.
HRESULT GetDroppedFiles(HDROP drop, std::list<std::wstring>& files);

// The CF_HDROP paths of a data object (none when it has no CF_HDROP).
HRESULT GetDroppedFiles(IDataObject* data, std::list<std::wstring>& files);

// Appends the text of the "UniformResourceLocator" format (ANSI, read no
// further than its global block); E_FAIL when it is empty.
HRESULT GetDroppedUrls(IDataObject* data, std::list<std::wstring>& urls);
