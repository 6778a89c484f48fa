// Base of every object that holds default-pool Direct3D resources. Each one
// registers with the render-device state, releases its resources before a
// device reset, and creates them again on its next use.
#pragma once

class CDeviceObject {
public:
    CDeviceObject();
    CDeviceObject(const CDeviceObject&);
    CDeviceObject& operator=(const CDeviceObject&) { return *this; }
    virtual ~CDeviceObject();

    virtual void ReleaseDeviceResources() = 0;
};
