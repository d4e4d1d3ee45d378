#!/usr/bin/python3
"""The window as a screen reader sees it: through the accessibility bus
(at-spi), every object of the running window has a name that says what it
is and the role it plays; the keyboard alone walks the whole window in its
tab order; the clock announces its new value, the random number does not.

It runs its own X desktop, session bus and accessibility bus, and reads the
window with pyatspi exactly as Orca would.

Run: /usr/bin/python3 test_accessibility.py --program build/kelvaro
"""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session  # noqa: E402

wait_until = session.wait_until

# Every object on the window: its accessible role (any of those given), the
# name it must announce (a pattern where the name carries what the object
# shows, which changes), and its place in the form's client area, by which
# it is found (width and height None: only the top-left corner is fixed,
# as for the labels, which size themselves to their text).
BUTTON, LABEL, RADIO = {"push button"}, {"label"}, {"radio button"}


class LabelledBy:
    """In place of a name: the object has none of its own, and its labelled-by
    relation names it by the label of row ``row``, as the label shows."""

    def __init__(self, row):
        self.row = row

    def __repr__(self):
        return "labelled by %s" % self.row


TEXT = {"text", "entry"}
PICTURE = {"image", "filler", "panel", "canvas"}
CONTROLS = [
    ("Edit1", TEXT, "Заголовок формы", (8, 16, 153, 27)),
    ("Button1", BUTTON, "Изменить заголовок формы", (176, 16, 217, 25)),
    ("Button2", BUTTON, "Изменить цвет формы", (408, 16, 185, 25)),
    # A name of its own would be read again after its label in flat review.
    ("ComboBox1", {"combo box"}, LabelledBy("Label1"), (120, 64, 145, 21)),
    ("BitBtn1", BUTTON, "Выход", (368, 64, 97, 25)),
    ("Button3", BUTTON, "Рисовать", (472, 64, 73, 25)),
    ("Button4", BUTTON, "Очичтить", (552, 64, 73, 25)),
    ("Memo1", TEXT, "Журнал времени", (144, 120, 185, 137)),
    ("ListBox1", {"list", "list box"}, "Цифра", (480, 296, 137, 121)),
    # Named by its caption, Label8.
    ("ScrollBar1", {"scroll bar"}, "- прозрачность формы", (8, 280, 305, 17)),
    ("TrackBar1", {"slider"}, "Ползунок", (0, 376, 321, 20)),
    ("ProgressBar1", {"progress bar"}, "Индикатор", (8, 344, 305, 25)),
    ("Panel1", {"panel", "label", "status bar"}, "Выбранные цифры", (8, 400, 441, 17)),
    ("Image1", PICTURE, "Картинка", (344, 120, 129, 129)),
    ("PaintBox1", PICTURE, "Область рисования", (480, 120, 137, 129)),
    ("Bevel1", {"filler", "panel", "separator"}, "Рамка", (0, 104, 625, 169)),
    ("RadioGroup1", {"panel", "grouping"}, "Вычислить", (8, 112, 89, 145)),
    ("Label1", LABEL, "Стиль формы", (8, 64, None, None)),
    # What the label is for, then the time it shows (none before the first tick).
    ("Label2", LABEL, re.compile(r"Часы( \d{1,2}\D\d{2}\D\d{2}.*)?"), (280, 64, None, None)),
    ("Label3", LABEL, "?", (104, 136, None, None)),
    ("Label4", LABEL, "?", (104, 160, None, None)),
    ("Label5", LABEL, "?", (104, 184, None, None)),
    ("Label6", LABEL, "?", (104, 208, None, None)),
    ("Label7", LABEL, "?", (104, 232, None, None)),
    ("Label8", LABEL, "- прозрачность формы", (328, 280, None, None)),
    ("Label9", LABEL, re.compile(r"Случайное число( \d{1,4})?"), (8, 312, None, None)),
] + [
    ("RadioButton%d" % (i + 1), RADIO, str(i + 1),
     (328 + 40 * (i // 3), 312 + 24 * (i % 3), None, None))
    for i in range(9)
]
BY_NAME = {c[0]: c for c in CONTROLS}

# What the objects hold: list items, the combo box's choices, the radio
# group's items (their captions carry spaces a screen reader ignores).
LIST_ITEMS = [str(d) for d in range(1, 10)]
STYLES = ["bsDialog", "bsNone", "bsSingle", "bsSizeToolWin", "bsSizeable", "bsToolWindow"]
SUMS = ["2 + 3 =", "1 + 5 =", "4 + 7 =", "9 + 2 =", "1 + 4 ="]
MAIN_MENU = ("Опции", ["Изменить цвет формы", "Изменить заголовок формы", None, "Выход"])
POPUP_MENU = ["Изменить цвет формы", "Изменить заголовок формы", None, "Выход"]

# The tab order at start: the radio group and its buttons are skipped while
# nothing is checked, the panel and the progress bar always.
TAB_ORDER = ["Edit1", "Button1", "Button2", "ComboBox1", "Memo1", "BitBtn1", "ScrollBar1",
             "Button3", "ListBox1", "Button4", "TrackBar1"]

TOLERANCE = 2  # pixels, for places and sizes


class Node:
    """One accessible object as read in one walk of the tree."""

    def __init__(self, acc, parent, pyatspi):
        self.acc, self.parent, self.children = acc, parent, []
        self.role = acc.getRoleName()
        self.name = acc.name or ""
        self.description = acc.description or ""
        states = acc.getState()
        self.showing = states.contains(pyatspi.STATE_SHOWING)
        self.focused = states.contains(pyatspi.STATE_FOCUSED)
        try:
            e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            self.box = (e.x, e.y, e.width, e.height)
        except NotImplementedError:
            self.box = None

    def walk(self):
        yield self
        for c in self.children:
            yield from c.walk()

    def ancestors(self):
        p = self.parent
        while p is not None:
            yield p
            p = p.parent

    def __repr__(self):
        return "<%s %r at %s>" % (self.role, self.name, self.box)


class Accessibility(session.AccessibleSessionCase):
    # -- reading the tree

    def tree(self, acc, parent=None):
        node = Node(acc, parent, self.pyatspi)
        for i in range(acc.childCount):
            child = acc.getChildAtIndex(i)
            if child is not None:
                node.children.append(self.tree(child, node))
        return node

    def window(self, app_acc):
        """The tree of the program's main window (the frame "Form1")."""
        def find():
            for i in range(app_acc.childCount):
                c = app_acc.getChildAtIndex(i)
                if c is not None and c.getRoleName() == "frame" and c.name == "Form1":
                    return c
            return None
        return self.tree(wait_until(find, "the window Form1 on the accessibility bus"))

    def start_window(self):
        """Starts the program; returns (program, X window, application
        accessible, screen position of the form's client area)."""
        app, win = self.start()
        form = self.desk.wait_form(win)
        origin = self.desk.form_to_screen(win, 0, 0, form)
        return app, win, self.application(app), origin

    @staticmethod
    def _near(a, b):
        return b is None or abs(a - b) <= TOLERANCE

    def find_control(self, nodes, entry, origin):
        """The nodes that stand where ``entry`` says, in one of its roles."""
        _, roles, _, (x, y, w, h) = entry
        ox, oy = origin
        return [n for n in nodes
                if n.role in roles and n.box and self._near(n.box[0] - ox, x) and
                self._near(n.box[1] - oy, y) and self._near(n.box[2], w) and self._near(n.box[3], h)]

    def labelled_by(self, node):
        """(role, name) of each object ``node``'s labelled-by relation points at."""
        found = []
        for relation in node.acc.getRelationSet():
            if relation.getRelationType() == self.pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    target = relation.getTarget(i)
                    found.append((target.getRoleName(), (target.name or "").strip()))
        return found

    def control_at(self, node, origin):
        """The table's control whose box holds the centre of ``node`` (the
        smallest, as the bevel's box holds the memo), or None."""
        if not node.box:
            return None
        cx = node.box[0] + node.box[2] // 2 - origin[0]
        cy = node.box[1] + node.box[3] // 2 - origin[1]
        best = None
        for name, _, _, (x, y, w, h) in CONTROLS:
            if w is None:
                continue
            if x <= cx < x + w and y <= cy < y + h and (best is None or w * h < best[1]):
                best = (name, w * h)
        return best[0] if best else None

    # -- the tree

    def test_every_object_has_its_name_and_role(self):
        """Each object of the table stands at its place in its role with its
        name; nothing else on the window goes without a name; lists, the
        combo box, the radio group and the main menu hold their items."""
        app, win, acc, origin = self.start_window()
        frame = self.window(acc)
        nodes = list(frame.walk())
        matched = {}
        for entry in CONTROLS:
            obj, roles, name, (x, y, w, h) = entry
            with self.subTest(obj):
                found = self.find_control(nodes, entry, origin)
                size = "%dx%d" % (w, h) if w is not None else "own size"
                if not found:
                    here = [n for n in nodes if n.box and self._near(n.box[0] - origin[0], x)
                            and self._near(n.box[1] - origin[1], y)]
                    self.fail("%s: no object with role %s at %d,%d (%s); there is %s" % (
                        obj, "/".join(sorted(roles)), x, y, size, here or "nothing"))
                self.assertEqual(len(found), 1, "%s: several objects there: %s" % (obj, found))
                node = found[0]
                matched[obj] = node
                if isinstance(name, LabelledBy):
                    self.assertEqual(node.name.strip(), "", "%s (%s at %d,%d): named besides its "
                                     "label" % (obj, node.role, x, y))
                    label = BY_NAME[name.row][2]
                    self.assertIn(("label", label), self.labelled_by(node),
                                  "%s (%s at %d,%d): not labelled by %s %r"
                                  % (obj, node.role, x, y, name.row, label))
                    continue
                self.assertTrue(node.name.strip(), "%s (%s at %d,%d): the accessible name is empty; "
                                "expected %r" % (obj, node.role, x, y, name))
                message = "%s (%s at %d,%d): wrong accessible name" % (obj, node.role, x, y)
                if isinstance(name, re.Pattern):
                    self.assertRegex(node.name.strip(), "^(?:%s)$" % name.pattern, message)
                else:
                    self.assertEqual(node.name.strip(), name, message)

        # Nothing on the window may go unnamed: an object is one of the table's,
        # a part inside one of them (a memo's own scroll bar, a combo box's
        # edit field), or a bare container holding others.
        inside = {id(n) for c in matched.values() for n in c.walk()}
        menu_bars = [n for n in frame.children if n.role == "menu bar"]
        in_menus = {id(n) for m in menu_bars for n in m.walk()}
        places = [(x, y) for _, _, _, (x, y, _, _) in CONTROLS]

        def at_a_place(n):
            return n.box and any(self._near(n.box[0] - origin[0], x) and
                                 self._near(n.box[1] - origin[1], y) for x, y in places)
        for n in nodes:
            # Objects standing at a place of the table were judged above.
            if n is frame or id(n) in inside or id(n) in in_menus or at_a_place(n):
                continue
            if n.role in ("filler", "panel", "scroll pane", "viewport") and not n.name and n.children:
                continue
            with self.subTest(unexpected=repr(n)):
                self.fail("an object the table does not know: %r (it needs a meaningful name and a "
                          "row in the table)" % n)

        with self.subTest("window"):
            self.assertEqual((frame.role, frame.name), ("frame", "Form1"))
        if "ListBox1" in matched:
            with self.subTest("ListBox1 items"):
                items = [n for n in matched["ListBox1"].walk() if n.role == "list item"]
                self.assertEqual([i.name for i in items], LIST_ITEMS)
        if "ComboBox1" in matched:
            with self.subTest("ComboBox1 choices"):
                items = [n for n in matched["ComboBox1"].walk() if n.role == "list item"]
                self.assertEqual([i.name for i in items], STYLES)
        if "RadioGroup1" in matched:
            with self.subTest("RadioGroup1 items"):
                radios = [n for n in matched["RadioGroup1"].walk() if n.role == "radio button"]
                self.assertEqual([r.name.strip() for r in radios], SUMS)
        with self.subTest("main menu"):
            self.assertEqual(len(menu_bars), 1, "the window has no menu bar: %r" % frame.children)
            self.assertEqual(self.menu_items(menu_bars[0]), [MAIN_MENU])

    def menu_items(self, node):
        """A menu's items as [(name, [sub-items])] or names, separators None."""
        items = []
        for c in node.children:
            if c.role == "separator":
                items.append(None)
            elif c.role == "menu item":
                subs = [s for s in c.children if s.role in ("popup menu", "menu")]
                items.append((c.name, self.menu_items(subs[0])) if subs else c.name)
            elif c.role in ("popup menu", "menu"):
                items.extend(self.menu_items(c))
        return items

    def test_labels_show_their_values(self):
        """The clock and the random number say what they are by name; their
        changing value is there to read as well."""
        app, win, acc, origin = self.start_window()
        for obj, pattern in (("Label2", r"^\d{1,2}\D\d{2}\D\d{2}"), ("Label9", r"^\d{1,4}$")):
            with self.subTest(obj):
                entry = BY_NAME[obj]

                def value():
                    found = self.find_control(list(self.window(acc).walk()), entry, origin)
                    if len(found) != 1:
                        return None
                    n = found[0]
                    texts = [n.description]
                    if "Text" in self.pyatspi.listInterfaces(n.acc):
                        texts.append(n.acc.queryText().getText(0, -1))
                    return next((t for t in texts if re.search(pattern, t.strip())), None)
                wait_until(value, "%s (%s) to offer its value matching %s" % (obj, entry[2], pattern))

    def test_clock_announces_and_random_number_keeps_quiet(self):
        """Ten numbers a second must not flood a screen reader: the random
        label sends no change events, the clock sends one per tick."""
        app, win, acc, origin = self.start_window()
        nodes = list(self.window(acc).walk())
        clock = self.find_control(nodes, BY_NAME["Label2"], origin)
        number = self.find_control(nodes, BY_NAME["Label9"], origin)
        self.assertEqual((len(clock), len(number)), (1, 1), "the labels are not on the bus")
        places = {"clock": tuple(clock[0].box[:2]), "number": tuple(number[0].box[:2])}
        events, pump, stop = self.listen([
            "object:property-change:accessible-name", "object:property-change:accessible-description",
            "object:property-change:accessible-value", "object:text-changed", "object:announcement"])
        heard = {"clock": [], "number": []}

        def sort():
            pump()
            while events:
                kind, _, _, _, source = events.pop(0)
                try:
                    e = source.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
                except Exception:
                    continue
                for who, place in places.items():
                    if (e.x, e.y) == place:
                        heard[who].append(kind)
            return len(heard["clock"]) >= 2
        def shown():
            return number[0].acc.queryText().getText(0, -1)
        first_number = shown()
        wait_until(sort, "the clock to announce two new times")
        stop()
        # Over those two seconds or more the number changed some twenty times.
        self.assertNotEqual(shown(), first_number,
                            "the random number did not change while listening")
        self.assertEqual(heard["number"], [], "the random number announced its changes")

    def test_memo_reads_as_lines_and_announces_each_new_one(self):
        """The clock's log reads as its lines, one time of day per line, and a
        screen reader hears every new line as text inserted at the end."""
        app, win, acc, origin = self.start_window()
        found = self.find_control(list(self.window(acc).walk()), BY_NAME["Memo1"], origin)
        self.assertEqual(len(found), 1, "the memo is not on the bus")
        memo = found[0].acc
        place = tuple(found[0].box[:2])
        from gi.repository import GLib
        heard = []

        def insert(event):
            try:
                e = event.source.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
                if (e.x, e.y) == place:
                    heard.append((event.detail1, event.any_data))
            except Exception:  # the object went away meanwhile
                pass
        registry = self.pyatspi.Registry
        registry.registerEventListener(insert, "object:text-changed:insert")
        self.addCleanup(registry.deregisterEventListener, insert, "object:text-changed:insert")
        context = GLib.MainContext.default()

        def two_lines_heard():
            while context.iteration(False):
                pass
            return len(heard) >= 2
        wait_until(two_lines_heard, "the memo to announce two new lines")
        registry.deregisterEventListener(insert, "object:text-changed:insert")
        text = memo.queryText()
        # Each announcement is the break after the line that was last and the new line, at
        # the end of the text as it was.
        for offset, inserted in heard:
            self.assertRegex(inserted, r"^\n\d{1,2}\D\d{2}\D\d{2}[^\n]*$" if offset > 0 else
                             r"^\d{1,2}\D\d{2}\D\d{2}[^\n]*$", "the memo announced %r" % inserted)
        for (offset, inserted), (next_offset, _) in zip(heard, heard[1:]):
            self.assertEqual(next_offset, offset + len(inserted), "announced at %d, then at %d"
                             % (offset, next_offset))
        whole = text.getText(0, -1)
        lines = whole.split("\n")
        self.assertGreaterEqual(len(lines), 2, "the memo reads %r" % whole)
        for line in lines:
            self.assertRegex(line, r"^\d{1,2}\D\d{2}\D\d{2}", "a memo line reads %r" % line)
        # A line read at an offset inside it is that line alone.
        second = len(lines[0]) + 1 + 2
        line, start, end = text.getTextAtOffset(second, self.pyatspi.TEXT_BOUNDARY_LINE_START)
        self.assertEqual(line.rstrip("\n"), lines[1])
        self.assertEqual(start, len(lines[0]) + 1)

    # -- the keyboard

    def focused(self, acc, origin):
        """(control name or None, node) of the object with the focus now."""
        focus = [n for n in self.window(acc).walk() if n.focused]
        if not focus:
            return None, None
        node = focus[-1]  # the innermost, e.g. a combo box's edit field
        return self.control_at(node, origin), node

    def walk_keys(self, key, order):
        """Presses ``key`` once per control of ``order`` (with real X input)
        and checks where the focus goes each time, ending where it began."""
        app, win, acc, origin = self.start_window()
        self.desk.activate(win)
        sequence = order + [order[0]]
        got = wait_until(lambda: self.focused(acc, origin)[0] == order[0] and self.focused(acc, origin),
                         "%s to have the focus at start" % order[0])
        previous = got[1]
        for i in range(1, len(sequence)):
            expected, after = sequence[i], sequence[i - 1]
            self.desk.key(None, key)
            box = []

            def moved():
                name, node = self.focused(acc, origin)
                box[:] = [(name, node)]
                return node is not None and (node.box, node.role) != (previous.box, previous.role)
            try:
                wait_until(moved, "the focus to move")
            except session.Timeout:
                self.fail("%s #%d: the focus stayed on %s %r; expected %s %r" % (
                    key, i, after, box[0][1] if box else None, expected, BY_NAME[expected][2]))
            name, node = box[0]
            self.assertEqual(name, expected, "%s #%d from %s: the focus went to %s %r; expected %s %r"
                             % (key, i, after, name, node, expected, BY_NAME[expected][2]))
            previous = node

    def test_tab_walks_the_tab_order(self):
        self.walk_keys("Tab", TAB_ORDER)

    def test_shift_tab_walks_it_backwards(self):
        self.walk_keys("shift+Tab", [TAB_ORDER[0]] + TAB_ORDER[:0:-1])

    def listen(self, kinds):
        """Starts collecting the program's accessibility events of ``kinds``
        as (type, role, name, detail1, source); returns (events, pump, stop),
        where ``pump()`` delivers what has arrived so far."""
        from gi.repository import GLib
        events = []

        def heard(event):
            try:
                events.append((event.type, event.source.getRoleName(), event.source.name or "",
                               event.detail1, event.source))
            except Exception:  # the object went away meanwhile
                pass
        registry = self.pyatspi.Registry
        for k in kinds:
            registry.registerEventListener(heard, k)
        context = GLib.MainContext.default()

        def pump():
            while context.iteration(False):
                pass

        def stop():
            for k in kinds:
                registry.deregisterEventListener(heard, k)
        self.addCleanup(stop)
        return events, pump, stop

    def test_context_menu_is_heard(self):
        """Shift+F10 opens the window's context menu: a screen reader learns
        that it shows, reads its items by their texts, hears each item the
        arrow keys reach, and hears the focus come back on Escape.  (Qt
        keeps popups out of the application's children: they are reached
        through their events, as Orca does.)"""
        app, win, acc, origin = self.start_window()
        self.desk.activate(win)
        events, pump, _ = self.listen(["object:state-changed:showing", "object:state-changed:focused"])
        self.desk.key(None, "shift+F10")

        def shown():
            pump()
            return next((e[4] for e in events if e[:2] == ("object:state-changed:showing", "popup menu")
                         and e[3] == 1), None)
        menu = wait_until(shown, "the context menu to be announced")
        self.assertEqual(self.menu_items(self.tree(menu)), POPUP_MENU)

        items = [i for i in POPUP_MENU if i is not None]
        heard = []
        for expected in items:
            del events[:]
            self.desk.key(None, "Down")

            def focused_item():
                pump()
                return next((e[2] for e in events if e[0] == "object:state-changed:focused"
                             and e[1] == "menu item" and e[3] == 1), None)
            heard.append(wait_until(focused_item, "a menu item to take the focus"))
        self.assertEqual(heard, items)

        del events[:]
        self.desk.key(None, "Escape")

        def back():
            pump()
            return next((e[2] for e in events if e[0] == "object:state-changed:focused"
                         and e[1] != "menu item" and e[3] == 1), None)
        self.assertEqual(wait_until(back, "the focus to come back from the menu"), BY_NAME["Edit1"][2])


if __name__ == "__main__":
    session.main([
        ("dbus-launch (Debian package dbus-x11)", bool(session.shutil.which("dbus-launch"))),
        ("%s (Debian package at-spi2-core)" % session.AT_SPI_BUS_LAUNCHER,
         os.access(session.AT_SPI_BUS_LAUNCHER, os.X_OK)),
        ("pyatspi for %s (Debian package python3-pyatspi)" % sys.executable, session.have_pyatspi()),
    ])
