#pragma once
// Shapes that many parts of the program draw: rounded rectangles, the caption
// box under components and modules, and the small label of display axes.
// Coordinates are device pixels. Every drawing object is made and freed
// inside; a failing call leaves its status in the Graphics and the drawing
// goes on.
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Pen.h"
#include "platform/mfc/String.h"

// Four quarter arcs of diameter d joined by four lines, one closed figure
// (with d = 0 the arcs add nothing and the lines alone make the rectangle).
// The outline the helpers below draw and fill.
void AddRoundRectangle(Gdiplus::GraphicsPath& path, float x, float y, float width, float height, float d);

// Draws nothing without a pen.
void DrawRoundRectangle(Gdiplus::Graphics* graphics, const Gdiplus::Pen* pen, float x, float y, float width,
                        float height, float d);
void FillRoundRectangle(Gdiplus::Graphics* graphics, const Gdiplus::Brush* brush, float x, float y, float width,
                        float height, float d);
void FillRoundRectangleColor(Gdiplus::Graphics* graphics, Gdiplus::ARGB colour, float x, float y, float width,
                             float height, float d);

// A caption in Arial of `emSize` pixels, centred in a light-grey rounded box
// whose left edge is at x; a caption wider than maxWidth pixels pushes the box
// left by half the excess, so that it stays centred over the width. The colour
// is not used.
void DrawLabelBox(Gdiplus::Graphics* graphics, Gdiplus::ARGB colour, const CString& text, float x, float y,
                  float emSize, int maxWidth);

// A short label in a rounded box 4 em wide centred on x, red when
// highlighted, else white; the text of a plain label may spread over twice
// the box width. Leaves the text rendering hint at anti-alias.
void DrawAxisLabel(Gdiplus::Graphics* graphics, const CString& text, float x, float y, float emSize,
                   bool highlight);
