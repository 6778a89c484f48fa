// Further operations on scene objects: modifiers by type, quick distances,
// key-frame editing and reversal, animation state, and a few matrix and
// segment helpers.
#pragma once

#include "Scene/Object.h"

#include <d3dx9math.h>

class CLog;

// The count-th modifier (from 0) whose type name equals typeName; null when
// there are fewer matches.
ObjectModifier* FindModifier(const Object& object, const char* typeName, unsigned count = 0);

// Distance from the point to the object's world (or local) translation.
float DistanceToWorldPosition(const Object& object, float x, float y, float z);
float DistanceToLocalPosition(const Object& object, float x, float y, float z);

// With at least two key frames: optionally back to the first key (which
// makes the object dynamic), then stops playing; recursive does the same for
// every descendant.
void ResetAnimation(Object& object, bool recursive, bool toFirstKey);
// Milliseconds into the playing animation, 0 when it does not play.
float GetAnimationTime(Object& object);
void AddTimedCallback(Object& object, float time, const Object::EventCallback& callback, DWORD value);
// Gives the object key-frame lists of its own, no longer shared with clones.
void DetachKeyFrames(Object& object);
// Appends a key (time in milliseconds); the lists are not sorted.
void AddKeyFrame(Object& object, unsigned timeMs, const D3DXMATRIX& matrix);
// Plays the keys backwards (or forwards again): the lists are reversed and
// each time t becomes T - t, T the last time before; nothing when the object
// is already that way round.
void SetKeyFramesReversed(Object& object, bool reversed);

// a (1 - t) + b t, element by element.
void MatrixLerp(const D3DXMATRIX& a, const D3DXMATRIX& b, float t, D3DXMATRIX* out);
// One log line per row.
void PrintMatrix(CLog* log, const D3DXMATRIX& matrix);
// Where the segment from start to end meets the plane; false when it is
// parallel to it or meets it beyond the ends.
bool IntersectSegmentPlane(D3DXVECTOR3* out, const D3DXVECTOR3& start, const D3DXVECTOR3& end, const D3DXPLANE& plane);
