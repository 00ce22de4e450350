/*
 * Begin sets up a memory DC with a bitmap, the caller draws into it, and Flush copies the result
 * to the target and frees both.
 */
#include "toolkit/qbxRenderer.h"

qbxRenderer::~qbxRenderer()
{
    Release();
}

HDC qbxRenderer::Begin(HDC target, const RECT& area)
{
    Release();
    m_target = target;
    m_area = area;
    m_memory = ::CreateCompatibleDC(target);
    if (!m_memory)
        return nullptr;
    const int width = area.right - area.left, height = area.bottom - area.top;
    m_bitmap = ::CreateCompatibleBitmap(target, width > 0 ? width : 1, height > 0 ? height : 1);
    if (!m_bitmap) {
        Release();
        return nullptr;
    }
    // Moving the origin by the area's corner keeps client coordinates valid: with area.left at
    // 100, x 100 lands in bitmap column 0.
    m_previous = ::SelectObject(m_memory, m_bitmap);
    ::SetViewportOrgEx(m_memory, -area.left, -area.top, nullptr);
    return m_memory;
}

void qbxRenderer::Flush()
{
    if (m_memory && m_target) {
        ::BitBlt(m_target, m_area.left, m_area.top, m_area.right - m_area.left, m_area.bottom - m_area.top,
                 m_memory, m_area.left, m_area.top, SRCCOPY);
    }
    Release();
}

void qbxRenderer::Release()
{
    // A bitmap still selected into a DC cannot be deleted, so the previous one goes back first.
    if (m_memory && m_previous)
        ::SelectObject(m_memory, m_previous);
    m_previous = nullptr;
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    if (m_memory)
        ::DeleteDC(m_memory);
    m_memory = nullptr;
}
