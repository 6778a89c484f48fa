// Text pieces of the picked object's description.
#pragma once

#include <string>

class Mesh;

// "%.2f %.2f %.2f %.2f".
std::string FormatColor(float r, float g, float b, float a);
// The vertex layout of a mesh as text, as the description shows it.
std::string DescribeVertexFormat(const Mesh& mesh);
