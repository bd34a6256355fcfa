// What the suites of the picture components (ADSR Ctrl, Slider) share: the
// mouse as the schematic window's editing path hands it to a component, the
// picture alone, and a component's own stored data read and written
// directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/graph/FormatVersions.h"
#include "core/graph/InstBase.h"
#include "core/graph/ValueRecords.h"
#include "core/module/InstCustom.h"
#include "platform/gdiplus/GdiPlusTypes.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Image.h"
#include "platform/mfc/Archive.h"
#include "platform/mfc/File.h"

namespace picture_test {

// The mouse over a component of a module shown at the module's zoom and
// view origin. Points are given in grid squares inside the component's
// picture (which starts one square in from its grid position); presses
// reach OnLButtonDown as records in the view's grid squares with the view
// pixel point (as the window's dispatch makes them), moves reach
// OnMouseMove in client pixels, releases OnLButtonUp.
class PictureMouse {
public:
    explicit PictureMouse(CInstBase* component) : m_pInst(component) {}

    void Press(float x, float y, int kind = 0) { Record(x, y, kind); }
    void Move(float x, float y)
    {
        const Gdiplus::Point client = Client(x, y);
        CMouseEvent event;
        event.m_zoom = Zoom();
        m_pInst->OnMouseMove(0, client.X, client.Y, &event);
    }
    void Release(float x, float y)
    {
        const Gdiplus::Point client = Client(x, y);
        m_pInst->OnLButtonUp(0, client.X, client.Y);
    }
    // A record of any kind at the point, through OnLButtonDown.
    void Record(float x, float y, int kind)
    {
        const Gdiplus::Point view = View(x, y);
        Gdiplus::Point pixel = view;
        CMouseEvent event;
        event.m_x = float(view.X) / Zoom();
        event.m_y = float(view.Y) / Zoom();
        event.m_x2 = event.m_x;
        event.m_y2 = event.m_y;
        event.m_zoom = Zoom();
        event.m_pPixel = &pixel;
        event.kind = kind;
        m_pInst->OnLButtonDown(&event);
    }

private:
    CInstCustom* Module() const { return dynamic_cast<CInstCustom*>(m_pInst->GetParent()); }
    float Zoom() const { return Module()->GetZoom(); }
    Gdiplus::Point View(float x, float y) const
    {
        const float z = Zoom();
        return {int((m_pInst->GetGridX() + 1 + x) * z), int((m_pInst->GetGridY() + 1 + y) * z)};
    }
    Gdiplus::Point Client(float x, float y) const
    {
        float originX = 0;
        float originY = 0;
        Module()->GetViewOrigin(originX, originY);
        const Gdiplus::Point view = View(x, y);
        return {view.X - int(originX), view.Y - int(originY)};
    }

    CInstBase* m_pInst;
};

// A picture component's picture alone (DrawFrontPanel), drawn at (0, 0) of a
// bitmap of its size.
template <class T>
std::unique_ptr<Gdiplus::Bitmap> PictureOf(T* inst, float zoom)
{
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(int(inst->GetPictureWidth() * zoom),
                                                    int(inst->GetPictureHeight() * zoom));
    Gdiplus::Graphics graphics(bitmap.get());
    inst->DrawFrontPanel((inst->GetGridX() + 1) * zoom, (inst->GetGridY() + 1) * zoom, &graphics, zoom);
    return bitmap;
}

// The component's own data as SaveData writes it.
inline std::vector<BYTE> OwnData(CInstBase* inst)
{
    CMemFile file(256);
    CArchive archive(&file, CArchive::store, 4096);
    inst->SaveData(archive);
    archive.Close();
    return std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength());
}

// LoadData of 32-bit floats, as a stored record carries them; false when the
// read was refused.
inline bool LoadFloats(CInstBase* inst, const std::vector<float>& values)
{
    CMemFile file(256);
    {
        CArchive out(&file, CArchive::store, 4096);
        for (float v : values)
            out << v;
        out.Close();
    }
    file.SeekToBegin();
    CArchive in(&file, CArchive::load, 4096);
    try {
        inst->LoadData(in, pf::kSchematicFormatVersion);
    } catch (CException&) {
        return false;
    }
    return true;
}

} // namespace picture_test
