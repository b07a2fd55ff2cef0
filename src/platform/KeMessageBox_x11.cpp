/*
 * Shows a message on X11 as a small window drawn with core Xlib, holding the wrapped text and a
 * centred OK button, at a fixed size and with the window manager asked to keep it above other
 * windows. It runs its own event loop on a display connection of its own until Return, keypad
 * Enter, Escape or space is pressed, a click is released on OK, the window manager's close
 * arrives, or keNextX11Event fails. While the box is up, the render window registered through
 * keSetMessageBoxRenderWindow is unmapped, and it is mapped and raised again afterwards.
 * keMessageBoxHandler tries the box first and prints to stderr when the run is automated or no
 * display opens; keInstallMessageBox makes it the handler.
 */
#include "platform/KeMessageBox.h"

#include "core/KeError.h"
#include "platform/KeProcess.h"

#include <X11/Xatom.h>
#include "platform/KeX11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kolm {
namespace {

// Set by keSetMessageBoxRenderWindow; the render window is hidden and shown again only when both
// are set (display non-null, window non-zero).
Display* g_renderDisplay = nullptr;
Window g_renderWindow = 0;

// Splits the text at line breaks and wraps long lines at blanks to at most maxChars.
std::vector<std::string> wrapText(const char* text, size_t maxChars) {
    std::vector<std::string> lines;
    std::string current;
    // Cuts at the last blank at or before maxChars and drops that blank, e.g. with maxChars 10,
    // "hello world again" gives "hello", then "world", then "again"; with no usable blank (none,
    // or only at position 0) it cuts hard at maxChars and keeps the character there.
    auto flush = [&]() {
        while (current.size() > maxChars) {
            size_t cut = current.rfind(' ', maxChars);
            if (cut == std::string::npos || cut == 0) cut = maxChars;
            lines.push_back(current.substr(0, cut));
            current.erase(0, cut + (current[cut] == ' ' ? 1 : 0));
        }
        lines.push_back(current);
        current.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            flush();
        } else if (*p != '\r') {
            current += *p;
        }
    }
    // Text without a final line break is flushed here; an empty text still yields one empty line,
    // so the box keeps one line's height.
    if (!current.empty() || lines.empty()) flush();
    return lines;
}

}  // namespace

void keSetMessageBoxRenderWindow(void* x11Display, unsigned long window) {
    g_renderDisplay = static_cast<Display*>(x11Display);
    g_renderWindow = static_cast<Window>(window);
}

bool keShowX11MessageBox(const char* text, const char* title) {
    Display* dpy = keOpenX11Display();
    if (!dpy) return false;

    const int screen = DefaultScreen(dpy);
    XFontStruct* font = XLoadQueryFont(dpy, "fixed");
    // Fallback metrics in pixels when the "fixed" font cannot be loaded; text is still drawn with
    // the GC's default font.
    const int charW = font ? std::max<int>(1, XTextWidth(font, "M", 1)) : 6;
    const int lineH = font ? font->ascent + font->descent + 2 : 15;
    const int ascent = font ? font->ascent : 11;

    const std::vector<std::string> lines = wrapText(text, 90);
    size_t longest = 0;
    for (const auto& l : lines) longest = std::max(longest, l.size());
    const int margin = 16;
    const int buttonW = 80, buttonH = 26;
    const int width = std::max<int>(240, static_cast<int>(longest) * charW + 2 * margin);
    // Margins above the text, between the text and the button, and below the button.
    const int height = static_cast<int>(lines.size()) * lineH + 3 * margin + buttonH;
    const int buttonX = (width - buttonW) / 2, buttonY = height - margin - buttonH;

    const unsigned long white = WhitePixel(dpy, screen), black = BlackPixel(dpy, screen);
    Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen),
                                     (DisplayWidth(dpy, screen) - width) / 2,
                                     (DisplayHeight(dpy, screen) - height) / 2, width, height, 1, black,
                                     0xE0E0E0);
    XStoreName(dpy, win, title ? title : "Kolm");
    // Equal minimum and maximum sizes ask the window manager not to let the user resize the box.
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(dpy, win, hints);
    XFree(hints);

    // Above other windows.
    Atom wmState = XInternAtom(dpy, "_NET_WM_STATE", False);
    Atom above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty(dpy, win, wmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, win, &deleteWindow, 1);
    XSelectInput(dpy, win, ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask);

    // The render window is unmapped only while the box is up and is mapped again after the box's
    // display is closed.
    if (g_renderDisplay && g_renderWindow) {
        XUnmapWindow(g_renderDisplay, g_renderWindow);
        XFlush(g_renderDisplay);
    }
    XMapRaised(dpy, win);
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    if (font) XSetFont(dpy, gc, font->fid);

    bool done = false;
    bool pressed = false;
    while (!done) {
        XEvent ev;
        // When waiting fails the loop ends as if OK were pressed, and the function still returns
        // true.
        if (!keNextX11Event(dpy, &ev)) break;
        switch (ev.type) {
        case Expose:
            // Only the last Expose of a series repaints, and it redraws the whole window each
            // time.
            if (ev.xexpose.count == 0) {
                XSetForeground(dpy, gc, black);
                for (size_t i = 0; i < lines.size(); ++i) {
                    XDrawString(dpy, win, gc, margin, margin + ascent + static_cast<int>(i) * lineH,
                                lines[i].data(), static_cast<int>(lines[i].size()));
                }
                // The button is drawn darker while a press that began inside it is held.
                XSetForeground(dpy, gc, pressed ? 0xB0B0B0 : white);
                XFillRectangle(dpy, win, gc, buttonX, buttonY, buttonW, buttonH);
                XSetForeground(dpy, gc, black);
                XDrawRectangle(dpy, win, gc, buttonX, buttonY, buttonW, buttonH);
                XDrawString(dpy, win, gc, buttonX + (buttonW - 2 * charW) / 2,
                            buttonY + (buttonH + ascent) / 2 - 1, "OK", 2);
            }
            break;
        case KeyPress: {
            const KeySym sym = XLookupKeysym(&ev.xkey, 0);
            if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space) done = true;
            break;
        }
        case ButtonPress:
        case ButtonRelease: {
            // A press arms the button only when it is inside it; a release starts nothing unless
            // it is inside an armed button, and any release disarms it.
            const bool inside = ev.xbutton.x >= buttonX && ev.xbutton.x < buttonX + buttonW &&
                                ev.xbutton.y >= buttonY && ev.xbutton.y < buttonY + buttonH;
            if (ev.type == ButtonPress) {
                pressed = inside;
            } else {
                if (pressed && inside) done = true;
                pressed = false;
            }
            // Width and height 0 mean the whole window, and exposures True makes the server send
            // an Expose, so the pressed look is redrawn.
            XClearArea(dpy, win, 0, 0, 0, 0, True);
            break;
        }
        case ClientMessage:
            // The window manager's close button sends WM_DELETE_WINDOW, registered above through
            // XSetWMProtocols.
            if (static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow) done = true;
            break;
        default:
            break;
        }
    }
    XFreeGC(dpy, gc);
    if (font) XFreeFont(dpy, font);
    XDestroyWindow(dpy, win);
    XCloseDisplay(dpy);

    if (g_renderDisplay && g_renderWindow) {
        XMapRaised(g_renderDisplay, g_renderWindow);
        XFlush(g_renderDisplay);
    }
    // True means the box was shown, however it was closed.
    return true;
}

void keMessageBoxHandler(const char* text, void*) {
    const char* title = keMessageBoxTitle();
    // In automated runs, or when no display opens, the message goes to stderr with the title as
    // prefix.
    if (!keIsAutomatedRun() && keShowX11MessageBox(text, title)) return;
    std::fprintf(stderr, "%s: %s\n", title, text);
    std::fflush(stderr);
}

void keInstallMessageBox() { keSetMessageBoxHandler(&keMessageBoxHandler, nullptr); }

}  // namespace kolm
