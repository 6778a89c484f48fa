// The control-panel preview: a child window of a window another program made (the
// X window id from "/p <id>"), filled with the preview picture stretched to its
// size. It lives until that window goes; then the message loop ends.
#pragma once

#include <string>
#include <vector>

class CPreviewWnd {
public:
    CPreviewWnd() = default;
    ~CPreviewWnd();
    CPreviewWnd(const CPreviewWnd&) = delete;
    CPreviewWnd& operator=(const CPreviewWnd&) = delete;

    // Creates the child window over the parent's whole area; false when there is no
    // display or the id names no window.
    bool Create(unsigned long parent);
    // Decodes the picture (JPEG bytes); false leaves the window plain.
    bool LoadPicture(const std::string& jpeg);
    // The picture of the screensaver file's resource JPEGFILE 150.
    static std::string ResourcePicture();
    // Paints on every exposure until the parent (and with it the window) is destroyed.
    void RunMessageLoop();

private:
    void Paint();

    struct _XDisplay* m_pDisplay = nullptr;
    unsigned long m_Window = 0;
    struct _XGC* m_Gc = nullptr;
    std::vector<unsigned char> m_Picture; // RGB
    int m_iPictureWidth = 0;
    int m_iPictureHeight = 0;
};
