/*
 * Forwards pointer and key events from a foreign window into the layer's own dispatch routes,
 * after a GUI-thread check, stamping them with NowMs() where the route takes a time.
 */
#include "platform/window/input/HostedInput.h"

#include "platform/window/Layer_p.h"

namespace pf::ui {

namespace {

detail::Button LayerButton(PointerButton button)
{
    switch (button) {
    case PointerButton::Right:
        return detail::Button::Right;
    case PointerButton::Middle:
        return detail::Button::Middle;
    default:
        return detail::Button::Left;
    }
}

} // namespace

void DeliverPointerMove(CPoint screen)
{
    PF_ASSERT_GUI();
    detail::DispatchPointerMove(screen, detail::NowMs());
}

void DeliverPointerButton(PointerButton button, bool down, CPoint screen)
{
    PF_ASSERT_GUI();
    detail::DispatchButton(LayerButton(button), down, screen, detail::NowMs());
}

void DeliverPointerWheel(CPoint screen, int delta)
{
    PF_ASSERT_GUI();
    detail::DispatchWheel(screen, delta, detail::NowMs());
}

void DeliverPointerLeft()
{
    PF_ASSERT_GUI();
    detail::DispatchPointerLeft();
}

void DeliverKey(UINT keycode, bool down)
{
    PF_ASSERT_GUI();
    // The final 0 supplies no typed character, so DispatchKey works it out from the US key table.
    detail::DispatchKey(keycode, down, detail::NowMs(), 0);
}

} // namespace pf::ui
