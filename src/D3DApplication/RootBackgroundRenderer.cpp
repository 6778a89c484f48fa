/*
 * Stores the frame's size and place in Init, then passes each frame to the root window with rows
 * of width times four bytes. A width or height of zero or less makes Init fail.
 */
#include "RootBackgroundRenderer.h"

#include "RootBackground.h"
#include "Utils/Log.h"

HRESULT RootBackgroundRenderer::Init(int width, int height, int x, int y)
{
    LogPrintf(&MainLog, "Initializing root background desktop renderer.\n");
    m_iWidth = width;
    m_iHeight = height;
    m_iX = x;
    m_iY = y;
    m_bInitialized = width > 0 && height > 0;
    return m_bInitialized ? S_OK : E_FAIL;
}

HRESULT RootBackgroundRenderer::Update(const void* pixels)
{
    return qmwindow::PutRootFrame(pixels, m_iWidth, m_iHeight, m_iWidth * 4, m_iX, m_iY) ? S_OK : E_FAIL;
}

HRESULT RootBackgroundRenderer::Show() { return qmwindow::ShowRootFrame() ? S_OK : E_FAIL; }
