/*
 * Speaks to the X server over the connection Qt already holds, for what Qt's own interface does
 * not cover: window titles, Motif hints, exact placement, frame extents, work area and maximised
 * state. The functions that address a native window first build an X11Window and return a neutral
 * result when it tests false. Questions wait for the server's reply, while changes are queued and
 * then flushed. Requests to the window manager are only sent; their outcome shows later in
 * properties or through WindowEventFilter. Rectangles exchanged with the server are in device
 * pixels, which ToDevicePixels and FromDevicePixels convert to and from Qt's units.
 */
#include "DesktopX11.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The connection belongs to Qt and is only borrowed, so nothing here may close it. Null means the
// program is not running on Qt's xcb platform.
xcb_connection_t* X11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The atoms the desktop glue names, interned once: the connection lasts as long as the program.
struct Atoms {
    // A member still XCB_ATOM_NONE after interning means the server gave no reply for that name.
    xcb_atom_t netWmName = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
    xcb_atom_t motifWmHints = XCB_ATOM_NONE;
    xcb_atom_t netSupported = XCB_ATOM_NONE;
    xcb_atom_t netFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t netRequestFrameExtents = XCB_ATOM_NONE;
    xcb_atom_t netWmState = XCB_ATOM_NONE;
    xcb_atom_t netWmStateMaximizedVert = XCB_ATOM_NONE;
    xcb_atom_t netWmStateMaximizedHorz = XCB_ATOM_NONE;
    xcb_atom_t netWorkarea = XCB_ATOM_NONE;
    xcb_atom_t netCurrentDesktop = XCB_ATOM_NONE;
};

// Only the first call uses its argument, to fill the static; later calls return the same atoms.
// The connection must not be null, so callers test it first.
const Atoms& AtomsOf(xcb_connection_t* connection)
{
    static const Atoms atoms = [connection] {
        Atoms interned;
        const std::pair<xcb_atom_t*, const char*> names[] = {
            {&interned.netWmName, "_NET_WM_NAME"},
            {&interned.utf8String, "UTF8_STRING"},
            {&interned.motifWmHints, "_MOTIF_WM_HINTS"},
            {&interned.netSupported, "_NET_SUPPORTED"},
            {&interned.netFrameExtents, "_NET_FRAME_EXTENTS"},
            {&interned.netRequestFrameExtents, "_NET_REQUEST_FRAME_EXTENTS"},
            {&interned.netWmState, "_NET_WM_STATE"},
            {&interned.netWmStateMaximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
            {&interned.netWmStateMaximizedHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
            {&interned.netWorkarea, "_NET_WORKAREA"},
            {&interned.netCurrentDesktop, "_NET_CURRENT_DESKTOP"},
        };
        // Every request goes out before the first answer is read: one round trip for all.
        std::vector<xcb_intern_atom_cookie_t> cookies;
        // The 0 asks the server to create a name it does not know yet. An atom is therefore valid
        // even if no window manager has used the name so far, which matters because the result is
        // kept and never asked for again.
        for (const auto& [atom, name] : names)
            cookies.push_back(xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name));
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
            *names[i].first = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            // xcb hands each reply over as malloc'ed memory that the caller frees; elsewhere a
            // unique_ptr with std::free does this.
            std::free(reply);
        }
        return interned;
    }();
    return atoms;
}

// Whether the window manager says it supports an extension of the desktop standard.
bool Supports(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t feature)
{
    // The list is read from the root window on each call, so a window manager replaced during the
    // run is judged by its own list. The length of 4096 counts 32-bit units, hence at most 4096
    // atoms.
    const xcb_atom_t supported = AtomsOf(connection).netSupported;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096),
            nullptr),
        &std::free);
    // A property that does not exist comes back with format 0, so it ends here as "not supported".
    if (!reply || reply->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes and an atom takes four of them: 240 bytes are 60 atoms.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(atoms, atoms + count, feature) != atoms + count;
}

// The window's X id, without making Qt create a native window that does not exist yet.
xcb_window_t CreatedWindow(const QWidget* window)
{
    return window && window->testAttribute(Qt::WA_WState_Created) ? xcb_window_t(window->winId())
                                                                  : xcb_window_t(0);
}

// A native window to talk to, with the connection to talk through; false off X11 or before
// the window exists.
struct X11Window {
    explicit X11Window(const QWidget* window)
        : connection(X11Connection()), id(connection ? CreatedWindow(window) : 0)
    {
    }
    explicit operator bool() const { return connection && id; }
    // Must stay declared before id, whose initialiser reads it, since members are initialised in
    // the order of their declaration. The callers' `[connection, id]` bindings rely on the same
    // order.
    xcb_connection_t* connection;
    xcb_window_t id;
};

// The Motif hints as the window manager reads them: five 32-bit fields.
struct MotifHints {
    // The struct is copied to and from the property as raw bytes, so its fields must keep this
    // order and their four bytes each, 20 in all. The flags say which of the other fields count.
    uint32_t flags = 0;
    uint32_t functions = 0;
    uint32_t decorations = 0;
    int32_t inputMode = 0;
    uint32_t status = 0;
};
// The first two are bits of `flags`, the five from MotifResize to MotifClose are bits of
// `functions`, and MotifResizeHandles is a bit of `decorations`. Equal values, such as
// MotifHasDecorations and MotifResize, do not clash because they go into different fields.
constexpr uint32_t MotifHasFunctions = 1u << 0;
constexpr uint32_t MotifHasDecorations = 1u << 1;
constexpr uint32_t MotifResize = 1u << 1;
constexpr uint32_t MotifMove = 1u << 2;
constexpr uint32_t MotifMinimize = 1u << 3;
constexpr uint32_t MotifMaximize = 1u << 4;
constexpr uint32_t MotifClose = 1u << 5;
constexpr uint32_t MotifResizeHandles = 1u << 2;

// Hears what the desktop does to a window that Qt does not pass on: new frame extents, and
// the window manager taking the window into a frame or letting go of it. Qt only notes that its
// own copy of the extents is out of date, so each watcher is called once the event loop comes
// back, when Qt has seen the same event.
class WindowEventFilter : public QAbstractNativeEventFilter {
public:
    explicit WindowEventFilter(xcb_atom_t extents) : FExtents(extents) {}

    void Add(QWidget* window, std::function<void(X11Heard)> heard)
    {
        // Watches of destroyed windows are swept out only here; until then Tell passes over them.
        // Adding the same window twice keeps both callbacks, and both are called.
        std::erase_if(FWatches, [](const Watch& watch) { return watch.window.isNull(); });
        FWatches.push_back({window, std::move(heard)});
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event another client sent with SendEvent. Masking it off treats
        // both kinds alike: a sent property event arrives as 156, and 156 & 0x7f is 28,
        // XCB_PROPERTY_NOTIFY.
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            // A window manager deletes the extents when it lets go of a frame; only new ones
            // count.
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->atom == FExtents && property->state == XCB_PROPERTY_NEW_VALUE)
                Tell(property->window, X11Heard::FrameExtents);
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            // The server reports a reparenting to those listening on the window itself and also to
            // those listening on its parents, where `event` names the parent. Taking only the
            // window's own copy keeps one change from being told twice. The callback does not
            // learn the direction; X11Released can tell it.
            if (reparent->event == reparent->window)
                Tell(reparent->window, X11Heard::Reparented);
            break;
        }
        default:
            break;
        }
        // False lets Qt handle the event as well, which the queued callbacks count on.
        return false;
    }

private:
    void Tell(xcb_window_t id, X11Heard what)
    {
        for (const Watch& watch : FWatches) {
            // Ids are compared as each event comes, so a window may be watched before its native
            // window exists, and is still found if Qt gives it a new id. The queued call carries
            // its own copy of the callback, so it does not depend on the watch staying in the
            // list, and Qt drops the call if the window is destroyed first.
            if (watch.window && CreatedWindow(watch.window) == id)
                QMetaObject::invokeMethod(
                    watch.window, [heard = watch.heard, what] { heard(what); },
                    Qt::QueuedConnection);
        }
    }

    struct Watch {
        // Turns null by itself when the widget is destroyed, so a watch needs no explicit removal.
        QPointer<QWidget> window;
        std::function<void(X11Heard)> heard;
    };
    xcb_atom_t FExtents;
    std::vector<Watch> FWatches;
};

} // namespace

// The screen's top left corner is the same point in both systems, so only the distance from it is
// scaled. On a screen at (1920, 0) with ratio 2, a 300x200 rectangle at (2020, 50) lies (100, 50)
// from the corner and becomes 600x400 at (2120, 100). The window must not be null; without a
// screen the origin is (0, 0).
QRect ToDevicePixels(const QWidget* window, const QRect& r)
{
    const QScreen* screen = window->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal ratio = window->devicePixelRatioF();
    return QRect(origin + (QPointF(r.topLeft() - origin) * ratio).toPoint(),
                 (QSizeF(r.size()) * ratio).toSize());
}

// The reverse of ToDevicePixels, rounded to whole units, so a round trip at a fractional ratio may
// be one pixel off: at 1.5 a width of 100 becomes 67, and 67 becomes 101 again.
QRect FromDevicePixels(const QWidget* window, const QRect& r)
{
    const QScreen* screen = window->screen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const qreal ratio = window->devicePixelRatioF();
    return QRect(origin + (QPointF(r.topLeft() - origin) / ratio).toPoint(),
                 (QSizeF(r.size()) / ratio).toSize());
}

bool IsX11Desktop()
{
    return X11Connection() != nullptr;
}

void WriteEmptyX11Title(QWidget* window)
{
    const X11Window target(window);
    if (!target)
        return;
    const auto [connection, id] = target;
    const xcb_atom_t netWmName = AtomsOf(connection).netWmName;
    const xcb_atom_t utf8 = AtomsOf(connection).utf8String;
    // Both properties get a value of length zero rather than being deleted, so the window has a
    // title that is empty. This one depends on two interned atoms and is skipped if either could
    // not be had.
    if (netWmName != xcb_atom_t(XCB_ATOM_NONE) && utf8 != xcb_atom_t(XCB_ATOM_NONE))
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, "");
    // WM_NAME and STRING are atoms predefined by the X protocol, so they need no check.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        0, "");
    // xcb only queues requests; without a flush the change could sit in the buffer until something
    // else sends it.
    xcb_flush(connection);
}

void WriteX11Functions(QWidget* window, const WindowFunctions& functions)
{
    const X11Window target(window);
    if (!target)
        return;
    const auto [connection, id] = target;
    const xcb_atom_t motif = AtomsOf(connection).motifWmHints;
    if (motif == xcb_atom_t(XCB_ATOM_NONE))
        return;
    // The present hints are read first and changed in place, so that the decorations, input mode
    // and status already set on the window survive the write. Without a full set of five fields
    // (20 bytes) the zeros stay.
    MotifHints hints;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, motif, motif, 0, 5),
                               nullptr),
        &std::free);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 20)
        std::memcpy(&hints, xcb_get_property_value(reply.get()), sizeof hints);
    hints.flags |= MotifHasFunctions;
    // The old functions are replaced as a whole, and moving is granted in every case. With only
    // resize and close allowed the value is 4 | 2 | 32 = 38.
    hints.functions = MotifMove | (functions.resize ? MotifResize : 0) |
                      (functions.minimize ? MotifMinimize : 0) |
                      (functions.maximize ? MotifMaximize : 0) | (functions.close ? MotifClose : 0);
    // A window that may not be resized loses its resize handles too, but only where the
    // decorations field is in force. The bit is only cleared here, never set.
    if ((hints.flags & MotifHasDecorations) && !functions.resize)
        hints.decorations &= ~MotifResizeHandles;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, &hints);
    xcb_flush(connection);
}

void PlaceX11Window(QWidget* window, const QRect& inside, const QMargins& frame)
{
    const X11Window target(window);
    if (!target)
        return;
    const auto [connection, id] = target;
    // WM_NORMAL_HINTS: eighteen 32-bit fields, the flags first and the gravity last.
    constexpr uint32_t HasGravity = 1u << 9;
    // With static gravity, the position asked for is where the window's inside goes; otherwise it
    // is taken as the outer corner of the frame.
    constexpr uint32_t StaticGravity = 10;
    bool byInside = false;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, id, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                               nullptr),
        &std::free);
    // Eighteen fields of four bytes make 72. With a shorter or absent property the position is
    // given by the frame.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 72) {
        const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
        // The gravity field counts only when its flag is set.
        byInside = (hints[0] & HasGravity) && hints[17] == StaticGravity;
    }
    // For an inside at (100, 100) and a frame of 4 on the left and 30 on top, this asks for (100,
    // 100) under static gravity and for (96, 70) otherwise. The size below is that of the inside
    // in both cases.
    const QPoint at = byInside ? inside.topLeft() : inside.marginsAdded(frame).topLeft();
    // A negative coordinate passes through the unsigned type unchanged in its bits, and the server
    // reads it as signed again. Width and height are kept at 1 or more because X refuses a window
    // of size zero.
    const uint32_t values[] = {uint32_t(at.x()), uint32_t(at.y()),
                               uint32_t(qMax(1, inside.width())),
                               uint32_t(qMax(1, inside.height()))};
    // The server takes the values in the order of the mask's bits, so the array must stay x, y,
    // width, height.
    xcb_configure_window(connection, id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(connection);
}

std::optional<QRect> X11ClientGeometry(const QWidget* window)
{
    const X11Window target(window);
    if (!target)
        return std::nullopt;
    const auto [connection, id] = target;
    // Only the size and the root are used from this reply: its position is relative to the parent,
    // which inside a frame is not the root.
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> sized(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!sized)
        return std::nullopt;
    // The window's own (0, 0) expressed in the root's coordinates gives its true place, however
    // deep in frames it sits. This request needs the root from the first reply, so the two cannot
    // share a round trip.
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> placed(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, sized->root, 0, 0), nullptr),
        &std::free);
    if (!placed)
        return std::nullopt;
    return QRect(placed->dst_x, placed->dst_y, sized->width, sized->height);
}

void TellQtX11Geometry(QWidget* window)
{
    const X11Window target(window);
    const auto server = X11ClientGeometry(window);
    // Sends nothing when Qt already agrees with the server, compared in Qt's units. The order of
    // the tests matters: the geometry may be dereferenced only once it is known to be there.
    if (!target || !server || FromDevicePixels(window, *server) == window->geometry())
        return;
    const auto [connection, id] = target;
    // Window managers tell a window where its frame has put it the same way. Sent with no
    // event mask, it goes to Qt alone, not to the window manager, which also listens.
    const QRect device = *server;
    xcb_configure_notify_event_t notice = {};
    notice.response_type = XCB_CONFIGURE_NOTIFY;
    notice.event = id;
    notice.window = id;
    notice.above_sibling = XCB_NONE;
    // The event's fields are 16 bits wide, as are those of the replies the rectangle came from, so
    // the casts lose nothing.
    notice.x = int16_t(device.x());
    notice.y = int16_t(device.y());
    notice.width = uint16_t(device.width());
    notice.height = uint16_t(device.height());
    xcb_send_event(connection, 0, id, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notice));
    xcb_flush(connection);
}

bool X11Released(const QWidget* window)
{
    const X11Window target(window);
    // No native window counts as released, and so does a failed query below. Under a window
    // manager that does not reparent, the parent stays the root and the answer is true throughout.
    if (!target)
        return true;
    const auto [connection, id] = target;
    // A reparenting window manager gives a window it lets go of back to the root window.
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr), &std::free);
    return !tree || tree->parent == tree->root;
}

std::optional<QMargins> X11FrameExtents(const QWidget* window)
{
    const X11Window target(window);
    if (!target)
        return std::nullopt;
    const auto [connection, id] = target;
    const xcb_atom_t extents = AtomsOf(connection).netFrameExtents;
    // An empty result means that the extents are not known, which differs from margins of zero, a
    // window known to have no frame.
    if (extents == xcb_atom_t(XCB_ATOM_NONE))
        return std::nullopt;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4),
            nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 16)
        return std::nullopt;
    // Left, right, top, bottom.
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // QMargins takes left, top, right, bottom, so the middle two change places: the property {5,
    // 6, 30, 7} gives QMargins(5, 30, 6, 7).
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
}

std::optional<QRect> X11WorkArea()
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return std::nullopt;
    const Atoms& atoms = AtomsOf(connection);
    // The first screen of the connection is the one asked; its root carries the desktop's
    // properties.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Reads a list of numbers from the root window; `length` counts 32-bit units, not bytes.
    auto read = [&](xcb_atom_t property, uint32_t length) {
        return std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>(
            xcb_get_property_reply(
                connection,
                xcb_get_property(connection, 0, root, property, XCB_ATOM_CARDINAL, 0, length),
                nullptr),
            &std::free);
    };
    // Stays 0, the first desktop, when the current one cannot be read.
    uint32_t desktop = 0;
    if (const auto current = read(atoms.netCurrentDesktop, 1);
        current && current->format == 32 && xcb_get_property_value_length(current.get()) >= 4)
        desktop = *static_cast<const uint32_t*>(xcb_get_property_value(current.get()));
    // Four numbers a desktop: x, y, width, height.
    const auto areas = read(atoms.netWorkarea, 4 * (desktop + 1));
    // The list must reach to the end of the current desktop's entry. For desktop 2, twelve numbers
    // are asked for and 48 bytes needed, and the entry starts at index 8.
    if (!areas || areas->format != 32 ||
        xcb_get_property_value_length(areas.get()) < int(16 * (desktop + 1)))
        return std::nullopt;
    const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(areas.get())) + 4 * desktop;
    return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
}

// True means only that the request went out. The answer arrives later as a new value of the
// extents property, which WatchX11Window reports as X11Heard::FrameExtents and X11FrameExtents
// then reads.
bool RequestX11FrameExtents(QWidget* window)
{
    const X11Window target(window);
    if (!target)
        return false;
    const auto [connection, id] = target;
    const xcb_atom_t extents = AtomsOf(connection).netFrameExtents;
    const xcb_atom_t request = AtomsOf(connection).netRequestFrameExtents;
    if (extents == xcb_atom_t(XCB_ATOM_NONE) || request == xcb_atom_t(XCB_ATOM_NONE))
        return false;
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    // A window manager that does not list the request would not answer it, so the caller hears
    // false at once instead of waiting.
    if (!geometry || !Supports(connection, geometry->root, request))
        return false;
    // Extents left from an earlier frame would pass for the answer.
    xcb_delete_property(connection, id, extents);
    // The server handles one connection's requests in order, so the deletion above is done before
    // the window manager can see this message and cannot remove its answer.
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The event goes to the root window with the masks a window manager listens by; the window it
    // is about is named inside the message.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    return true;
}

bool X11Maximised(const QWidget* window)
{
    const X11Window target(window);
    if (!target)
        return false;
    const auto [connection, id] = target;
    const Atoms& atoms = AtomsOf(connection);
    const xcb_atom_t state = atoms.netWmState;
    const xcb_atom_t vertical = atoms.netWmStateMaximizedVert;
    const xcb_atom_t horizontal = atoms.netWmStateMaximizedHorz;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr),
        &std::free);
    // A window without the state property gives format 0 here and counts as not maximised.
    if (!reply || reply->format != 32)
        return false;
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    // One direction is enough: a window maximised only in height counts as maximised.
    return std::find(states, states + count, vertical) != states + count ||
           std::find(states, states + count, horizontal) != states + count;
}

void RequestX11Unmaximised(QWidget* window)
{
    const X11Window target(window);
    if (!target)
        return;
    const auto [connection, id] = target;
    // Asked only for the root window, to which the message must go.
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), &std::free);
    if (!geometry)
        return;
    constexpr uint32_t Remove = 0;
    constexpr uint32_t FromAnApplication = 1;
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    const Atoms& atoms = AtomsOf(connection);
    message.type = atoms.netWmState;
    // Both directions travel in one message, so the window manager can undo them in a single step.
    // It decides when to do so, and the window may still be maximised when this function returns.
    message.data.data32[0] = Remove;
    message.data.data32[1] = atoms.netWmStateMaximizedVert;
    message.data.data32[2] = atoms.netWmStateMaximizedHorz;
    message.data.data32[3] = FromAnApplication;
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

void WatchX11Window(QWidget* window, std::function<void(X11Heard)> heard)
{
    // Off X11 the callback is dropped and will not be called.
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return;
    // One filter for Qt's application, made when the first window asks and gone with it.
    static WindowEventFilter* filter = nullptr;
    if (!filter) {
        filter = new WindowEventFilter(AtomsOf(connection).netFrameExtents);
        qApp->installNativeEventFilter(filter);
        QObject::connect(qApp, &QObject::destroyed, [] {
            // The static lambda needs no capture to reach the filter. Setting it to null as well
            // keeps a later call from using the deleted one and lets it make a new filter.
            delete filter;
            filter = nullptr;
        });
    }
    filter->Add(window, std::move(heard));
}
