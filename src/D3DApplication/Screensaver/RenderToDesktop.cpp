/*
 * Turns the root background calls into HRESULTs and guards their order: restoring needs a
 * successful save, showing needs a ready renderer.
 */
#include "RenderToDesktop.h"

#include "RootBackground.h"

HRESULT RenderToDesktop::SaveDesktop()
{
    m_bSaved = qmwindow::SaveRootBackground();
    return m_bSaved ? S_OK : E_FAIL;
}

HRESULT RenderToDesktop::ApplyBackground()
{
    if (!m_pRenderer || !m_bReady)
        return E_FAIL;
    return m_pRenderer->Show();
}

HRESULT RenderToDesktop::RestoreDesktop()
{
    if (!m_bSaved)
        return E_FAIL;
    return qmwindow::RestoreRootBackground() ? S_OK : E_FAIL;
}
