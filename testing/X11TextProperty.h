#pragma once
// A text property of an X window (WM_NAME, _NET_WM_NAME ...) read back as
// UTF-8, with the name of the type it was stored as; both empty when the
// window lacks it.

#include <string>
#include <utility>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_x11 {

struct TextProperty {
    std::string utf8;
    std::string type;
};

inline TextProperty ReadTextProperty(Display* display, unsigned long window, const char* property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success
        || !data)
        return {};
    XTextProperty text { data, type, format, count };
    TextProperty result;
    char** list = nullptr;
    int pieces = 0;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &pieces) >= Success && pieces == 1)
        result.utf8 = list[0];
    if (list)
        XFreeStringList(list);
    char* typeName = XGetAtomName(display, type);
    result.type = typeName;
    XFree(typeName);
    XFree(data);
    return result;
}

} // namespace testing_x11
