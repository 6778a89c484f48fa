// Small engine utilities of the DXUtil module: angles, object trees, a blank
// material, typed registry values under an open key, 8-bit and wide text
// conversions, locale questions and a debug trace.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class Material;
class Object;
class TuningControl;
struct IDirect3DTexture9;

namespace DXUtil {

// The texture in a screen rectangle placed by tunable parameters under
// prefix ("<prefix>.Enable", "X", "Y", "Width", "Height", "Alpha", the last
// five made with their defaults when missing); nothing while Enable is 0.
void DrawTunedTextureRect(IDirect3DTexture9* texture, TuningControl& tuning, const std::string& prefix);

// The angle brought into [0, 2 pi).
float WrapAngle(float angle);
// Appends the object, then walks the vector from its start appending each
// element's children, so it ends with the object's tree breadth first (what
// the vector held before is walked too). Returns the element count.
size_t CollectObjectTree(Object* object, std::vector<Object*>& objects);
// A new material whose lighting colours and power are all zero; the caller owns it.
Material* CreateBlankMaterial();

// Typed values under an open key. A failed read gives the default; writers
// give S_OK or E_FAIL. The text read is always terminated within size.
void ReadStringValue(HKEY key, const char* name, char* text, DWORD* size, const char* defaultText);
HRESULT WriteStringValue(HKEY key, const char* name, const char* text);
void ReadDwordValue(HKEY key, const char* name, DWORD* value, DWORD defaultValue);
void ReadBoolValue(HKEY key, const char* name, BOOL* value, BOOL defaultValue);
HRESULT WriteDwordValue(HKEY key, const char* name, DWORD value);
HRESULT WriteBoolValue(HKEY key, const char* name, BOOL value);
void ReadGuidValue(HKEY key, const char* name, GUID* value, const GUID& defaultValue);
HRESULT WriteGuidValue(HKEY key, const char* name, const GUID& value);

// Conversions into a buffer of size characters (-1: the source's length plus
// one); the result is always terminated. Null pointers or a size of 0 do nothing.
void AnsiToWide(WCHAR* wide, const char* text, int size);
void WideToAnsi(char* text, const WCHAR* wide, int size);
void CopyAnsi(char* destination, const char* source, int size);

// Whether the user's time format counts hours to 24.
bool Uses24HourClock();
// The user's location as a geographical location id from the territory of
// the user's locale; 0 when it is unknown.
int GetUserGeoId();
// False for the two location ids the product singles out, 24 (Belize) and
// 244 (United States); true for every other place and when it is unknown.
bool CheckUserGeoId();
// Whether the user has administrator rights: root, or a member of the
// administrators' groups ("sudo", "wheel", "admin").
bool IsUserAdministrator();

// Writes "file(line): message" and, for a failure, "(hr=...)" to the debug
// output (standard error); returns hr.
HRESULT DebugTrace(const char* file, long line, HRESULT hr, const char* message);

} // namespace DXUtil
