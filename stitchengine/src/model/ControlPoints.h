#pragma once
// Tests on the user's control points.

#include "StitchTypes.h"

// Rejects a user triangle whose matching sides differ by more than 300 pixels.
bool TestUserTriangle(const ControlPointPair pairs[3]);
// The two shorter sides of (a, b, c) add up to the longest within one pixel.
bool IsCollinear(const POINT &a, const POINT &b, const POINT &c);
