// A reader of uncompressed PCM with its wave format: RIFF WAVE or Ogg Vorbis data
// from a resource of the executable, the main storage or a file.
#pragma once

#include <windows.h>

#include <mmreg.h>

class CSoundRead {
public:
    virtual ~CSoundRead() = default;
    // A resource id other than 0 looks up RCDATA by that id; 0 looks it up by the name.
    virtual HRESULT Open(unsigned resourceId, const char* name) = 0;
    virtual HRESULT Reset() = 0;
    // Copies up to size bytes of PCM at the current position and advances.
    virtual HRESULT Read(unsigned size, BYTE* destination, unsigned* bytesRead) = 0;
    virtual HRESULT Close() = 0;
    virtual unsigned GetSize() = 0;
    // All zero when no format was read.
    virtual WAVEFORMATEX GetFormat() = 0;
    // Sample frames not yet decoded (Ogg); 0 for WAVE.
    virtual unsigned GetRemaining() = 0;
};
