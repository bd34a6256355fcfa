// The X window id of a GDK window, apart from the back end so that Xlib's
// macros (Status, None, Bool ...) never meet the drawing layer's names.
#include <gdk/gdkx.h>

namespace pf::ui::detail {

unsigned long X11WindowId(GdkWindow* window)
{
    return gdk_x11_window_get_xid(window);
}

} // namespace pf::ui::detail
