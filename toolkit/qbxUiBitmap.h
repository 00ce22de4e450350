#pragma once
// A bitmap strip loaded from the module's resources, shared by many buttons
// for the whole run; the buttons only point to it.
#include <windows.h>

class qbxUiBitmap {
public:
    explicit qbxUiBitmap(UINT resourceId);
    qbxUiBitmap(const qbxUiBitmap&) = delete;
    qbxUiBitmap& operator=(const qbxUiBitmap&) = delete;
    ~qbxUiBitmap();

    HBITMAP Get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};
