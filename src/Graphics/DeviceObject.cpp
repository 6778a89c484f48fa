#include "Graphics/DeviceObject.h"

#include "Graphics/DeviceStateManager.h"

CDeviceObject::CDeviceObject() { CDeviceStateManager::Instance()->RegisterDeviceObject(this); }

CDeviceObject::CDeviceObject(const CDeviceObject&) { CDeviceStateManager::Instance()->RegisterDeviceObject(this); }

CDeviceObject::~CDeviceObject() { CDeviceStateManager::Instance()->UnregisterDeviceObject(this); }
