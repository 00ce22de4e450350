// The main window: files and addresses dropped on the list.
#include "ui/DlgTorrents.h"

#include <commctrl.h>
#include <cwchar>

#include "core/PlaceholderFormat.h"
#include "core/PopupMenu.h"
#include "core/RegistrySettings.h"
#include "ui/DroppedData.h"

bool CDlgTorrents::HasDroppableText(IDataObject* data)
{
    std::list<std::wstring> urls;
    return SUCCEEDED(GetDroppedUrls(data, urls)) && !urls.empty();
}

HRESULT CDlgTorrents::OnDrop(IDataObject* data, DWORD* effect)
{
    *effect = DROPEFFECT_COPY;
    std::list<std::wstring> files;
    GetDroppedFiles(data, files);
    std::list<std::wstring> urls;
    if (FAILED(GetDroppedUrls(data, urls)))
        urls.clear();
    if (files.empty() && urls.empty())
        return S_OK;
    // Placing may ask or warn, the address opens a dialog: both after the
    // drag source's loop has its answer, not while it waits in Drop.
    m_droppedFiles.splice(m_droppedFiles.end(), files);
    m_droppedUrls.splice(m_droppedUrls.end(), urls);
    PostMessageW(kDroppedMessage);
    return S_OK;
}

LRESULT CDlgTorrents::OnDropped(UINT, WPARAM, LPARAM, BOOL&)
{
    std::list<std::wstring> files, urls;
    files.swap(m_droppedFiles);
    urls.swap(m_droppedUrls);
    for (const std::wstring& file : files)
        m_source.PlaceTorrentFile(file, m_hWnd);
    for (const std::wstring& url : urls)
        m_source.AddUrl(url);
    return 0;
}

LRESULT CDlgTorrents::OnDropFiles(UINT, WPARAM wParam, LPARAM, BOOL&)
{
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    std::list<std::wstring> files;
    GetDroppedFiles(drop, files);
    // The receiver of WM_DROPFILES frees the block (the host only forwards it).
    if (drop)
        ::DragFinish(drop);
    for (const std::wstring& file : files)
        m_source.PlaceTorrentFile(file, m_hWnd);
    return 0;
}
