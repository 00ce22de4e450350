#pragma once
// Back buffer for one paint: the tree draws into a memory bitmap that Flush
// copies to the target in one BitBlt. The target DC stays the caller's.
#include <windows.h>

class qbxRenderer {
public:
    qbxRenderer() = default;
    qbxRenderer(const qbxRenderer&) = delete;
    qbxRenderer& operator=(const qbxRenderer&) = delete;
    virtual ~qbxRenderer();

    // area is the part of the client area to paint (client coordinates: the
    // memory DC keeps them, a buffer of the area's size); returns the memory
    // DC, or null when the buffer cannot be made.
    HDC Begin(HDC target, const RECT& area);
    void Flush();

private:
    void Release();

    HDC m_target = nullptr;
    HDC m_memory = nullptr;
    HBITMAP m_bitmap = nullptr;
    RECT m_area{};
    HGDIOBJ m_previous = nullptr;
};
