/*
 * Loads a bitmap resource on construction and deletes the handle on destruction, if there is one.
 */
#include "toolkit/qbxUiBitmap.h"

#include "platform/AppModule.h"

qbxUiBitmap::qbxUiBitmap(UINT resourceId)
    : m_bitmap(::LoadBitmapW(platform::AppModule().GetResourceInstance(), MAKEINTRESOURCEW(resourceId)))
{
}

qbxUiBitmap::~qbxUiBitmap()
{
    if (m_bitmap)
        ::DeleteObject(m_bitmap);
}
