#!/usr/bin/python3
"""What a blind user hears: Orca, the desktop's screen reader, reading the
window while it is driven by the keyboard alone, as such a user drives it.

Each case starts the program afresh under a running Orca (so that the
program joins the accessibility bus because a screen reader is there, as
on a user's desktop), presses keys with real X input and checks, step by
step, what Orca says: the name, role, value or state of what the keys
reached, and the texts the window shows (the clock's time, the random
number, a sum's answer, the digits the panel records) where the user asks
for them.  It checks too that Orca stays silent while the clock and the
random number tick and nobody asks.

It runs its own X desktop (Xvfb and openbox), session bus, accessibility
bus and Orca, and stops them by PID (``screenreader.py``).

Run: /usr/bin/python3 test_screen_reader.py --program build/kelvaro
"""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import screenreader  # noqa: E402
import session  # noqa: E402

wait_until = session.wait_until

TIME = r"\d{1,2}\D\d{2}\D\d{2}(?: ?[AaPp]\.? ?[Mm]\.?)?"

# What Orca says as Tab reaches each stop of the keyboard order at start,
# from Edit1 round to Edit1 again.
TAB_STOPS = [
    ("Button1", [r"Изменить заголовок формы push button\."]),
    ("Button2", [r"Изменить цвет формы push button\."]),
    ("ComboBox1", [r"Стиль формы editable combo box\."]),
    ("Memo1", [r"Журнал времени read only text\."]),
    ("BitBtn1", [r"Выход push button\."]),
    ("ScrollBar1", [r"- прозрачность формы scroll bar 200\."]),
    ("Button3", [r"Рисовать push button\."]),
    ("ListBox1", [r"Цифра\.", r"List with 9 items\."]),
    ("Button4", [r"Очичтить push button\."]),
    ("TrackBar1", [r"Ползунок slider 0\."]),
    ("Edit1", [r"Форма", r"Заголовок формы text\."]),
]

# Flat review moves a line at a time; the window has fewer lines than this.
LINES = 40

# Orca's own keys on the desktop layout with Num Lock off: flat review by line, word and
# character, its top and bottom, reading the reviewed object, where am I, and the time. Its
# clicks (KP_Divide, KP_Multiply) act on the window on purpose and are not among them.
ORCA_KEYS = ["KP_Home", "KP_Up", "KP_Prior", "KP_Prior", "KP_Next", "KP_Left", "KP_Begin",
             "KP_Right", "KP_End", "KP_Down", "Insert+KP_Home", "Insert+KP_Prior",
             "Insert+KP_Begin", "KP_Enter", "Insert+KP_Enter", "Insert+t"]

# The controls the keys are tried on, as (role, name) of the object with the focus there.
KEY_CONTROLS = [
    ("ComboBox1", ("combo box", "Стиль формы")),
    ("ListBox1", ("list", "Цифра")),
    # The radio button checked with the digit, which is the one Tab stops at.
    ("RadioButton5", ("radio button", "5")),
    ("Memo1", ("text", "Журнал времени")),
    ("TrackBar1", ("slider", "Ползунок")),
    ("ScrollBar1", ("scroll bar", "- прозрачность формы")),
    ("Edit1", ("text", "Заголовок формы")),
]


class ScreenReader(session.SessionCase):
    accessibility = True
    orca = None
    atspi = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.orca = screenreader.Orca(cls.desk, cls.bus).__enter__()
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.orca is not None:
            cls.orca.stop()
        super().tearDownClass()

    def application(self, app):
        """The program's accessible application, read afresh on every look."""
        if self.atspi is None:
            # pyatspi finds the accessibility bus through the session bus and the X root
            # window of this process's environment.
            os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
            os.environ["DISPLAY"] = self.desk.display
            import pyatspi
            type(self).atspi = pyatspi

        return session.accessible_application(self.atspi, app)

    def label_of(self, o):
        """The name of the label that names ``o`` by the labelled-by relation, or ""."""
        for relation in o.getRelationSet():
            if relation.getRelationType() == self.atspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    name = (relation.getTarget(i).name or "").strip()
                    if name:
                        return name
        return ""

    def objects(self, acc):
        """Every object of the window Form1 as (role, name, object); an object
        named by a label, through its labelled-by relation, goes by the label's
        name; a list's item, and a part without a name of its own (a combo box's
        text field, the memo's viewport), by the role and name of the control it
        is in."""
        found = []

        def walk(o, parent=None):
            role, name = o.getRoleName(), (o.name or "").strip() or self.label_of(o)
            if parent is not None and parent[1] and (role == "list item" or not name):
                role, name = parent
            found.append((role, name, o))
            for i in range(o.childCount):
                c = o.getChildAtIndex(i)
                if c is not None:
                    walk(c, (role, name))
        for i in range(acc.childCount):
            c = acc.getChildAtIndex(i)
            if c is not None and c.getRoleName() == "frame":
                walk(c)
        return found

    def state(self, acc):
        """What the window holds, read over AT-SPI: the style in the style box, the
        digit chosen in the list and among the radio buttons, the panel's record, the
        track bar, the scroll bar, the caption and Edit1's text."""
        got = {}
        for _, _, o in self.objects(acc):
            role, name = o.getRoleName(), (o.name or "").strip()
            if role == "frame":
                got["caption"] = name
            elif role == "combo box" and name == "Стиль формы":
                got["style"] = o.queryText().getText(0, -1)
            elif role == "list" and name == "Цифра":
                got["digit"] = [o.getChildAtIndex(i).name for i in range(o.childCount)
                                if o.getChildAtIndex(i).getState().contains(
                                    self.atspi.STATE_SELECTED)]
            elif role == "radio button" and o.getState().contains(self.atspi.STATE_CHECKED):
                got.setdefault("checked", []).append(name)
            elif name == "Выбранные цифры":
                got["record"] = o.queryText().getText(0, -1)
            elif role == "slider":
                got["track bar"] = o.queryValue().currentValue
            elif role == "scroll bar" and name == "- прозрачность формы":
                got["scroll bar"] = o.queryValue().currentValue
            elif role == "text" and name == "Заголовок формы":
                got["Edit1"] = o.queryText().getText(0, -1)
        return got

    def focus(self, acc):
        """(role, name) of the innermost object with the focus, or None (a list's
        items are left out: Qt reports its current item as focused while the list
        has lost the focus)."""
        focused = [(role, name) for role, name, o in self.objects(acc)
                   if o.getRoleName() != "list item" and
                   o.getState().contains(self.atspi.STATE_FOCUSED)]
        return focused[-1] if focused else None

    def tab_to(self, acc, target):
        """Presses Tab until the focus is on ``target`` ((role, name))."""
        seen = []
        for _ in range(30):
            seen.append(self.focus(acc))
            if seen[-1] == target:
                return
            self.step_focus(acc, "Tab")
        self.fail("Tab never reached %r; it reached %r" % (target, seen))

    def step_focus(self, acc, key):
        """Presses ``key`` and waits until the focus has moved."""
        before = self.focus(acc)
        self.desk.run("xdotool", "key", key)
        wait_until(lambda: self.focus(acc) not in (None, before), "the focus to leave %r on %s"
                   % (before, key))

    def launch(self, env=None):
        # Only the session bus: the program joins the accessibility bus because a screen
        # reader runs, as it would on the user's desktop.
        app = self.desk.launch(session.desktop.PROGRAM,
                               env={"DBUS_SESSION_BUS_ADDRESS": self.bus.address})
        self.addCleanup(session.kelvaro.finish, app)
        return app

    def start_heard(self):
        """Starts the program and waits until Orca has read its window and the
        focused edit box; returns (program, window)."""
        mark = self.orca.mark()
        app, win = self.start()
        self.desk.activate(win)
        self.heard(mark, [r"Форма", r"Заголовок формы text\."], "the window at start")
        return app, win

    # -- what Orca says

    def heard(self, mark, expected, what):
        """Waits until Orca has said, since ``mark`` and in this order,
        utterances matching ``expected``; returns them."""
        try:
            return wait_until(lambda: screenreader.heard_in_order(self.orca.said(mark), expected),
                              what)
        except session.Timeout:
            self.fail("%s: Orca said %r; expected, in order, %r"
                      % (what, self.orca.said(mark), expected))

    def press(self, keys, expected, what, between_ticks=False):
        """Presses ``keys`` (X keysyms, chords as "shift+Tab") and waits for
        Orca to say ``expected``; returns what matched.

        ``between_ticks``: press just after the clock has ticked, so that the
        memo's new line and its caret's move, which Orca reads while the memo
        has the focus, do not come between the key and what it says.
        """
        if between_ticks:
            tick = self.orca.mark()
            wait_until(lambda: self.events_received(tick, "object:text-changed:insert",
                                                    "Журнал времени"),
                       "the clock to tick")
        mark = self.orca.mark()
        self.desk.run("xdotool", "key", "--delay", "60", *keys.split())
        return self.heard(mark, expected, "%s (%s)" % (what, keys))

    def review_until(self, key, pattern, what):
        """Moves flat review with ``key`` until Orca reads a line or item that
        matches ``pattern``; returns the match."""
        seen = []
        for _ in range(LINES):
            mark = self.orca.mark()
            self.desk.run("xdotool", "key", key)
            said = wait_until(lambda: [s for s in self.orca.said(mark) if s.strip()],
                              "Orca to read on after %s" % key)
            seen.append(said)
            for s in said:
                m = re.fullmatch(pattern, s.strip(), re.S)
                if m:
                    return m
        self.fail("%s: flat review never read %r; it read %r" % (what, pattern, seen))

    def events_received(self, mark, kind, name_pattern):
        """How many events of ``kind`` from objects named like ``name_pattern``
        have reached Orca since ``mark``."""
        received = re.compile(r"EVENT MANAGER: %s for \[[^|\]]+\| (%s)\]" % (re.escape(kind),
                                                                          name_pattern))
        return sum(1 for line in self.orca.log()[mark:] if received.search(line))

    # -- the cases

    def test_tab_and_shift_tab_read_every_stop(self):
        """Tab reads every stop of the keyboard order by its name and role,
        with its value where it has one, and Shift+Tab reads them back."""
        self.start_heard()
        for control, expected in TAB_STOPS:
            with self.subTest(Tab=control):
                self.press("Tab", expected, "Tab to %s" % control, control == "Memo1")
        for control, expected in TAB_STOPS[-2::-1] + TAB_STOPS[-1:]:
            with self.subTest(ShiftTab=control):
                self.press("shift+Tab", expected, "Shift+Tab to %s" % control, control == "Memo1")

    def test_combo_box_keeps_its_label_after_a_pick(self):
        """The combo box is read by its label, "Стиль формы", before and after
        a style is picked in it, and the picked style as its value; flat
        review reads the style it shows."""
        app, win = self.start_heard()

        def active_again():
            # A new style re-creates the window's frame; keys reach the program again once the
            # window manager has given the window back its focus.
            wait_until(lambda: self.desk.active_window() == win, "the window to be active again")
        self.press("Tab Tab Tab", [r"Стиль формы editable combo box\."], "the combo box")
        self.press("KP_Enter", [r"Стиль формы editable combo box\.?"], "where am I on the combo box")
        self.press("Down", [r"bsDialog", r"Стиль формы editable combo box\.", r"bsDialog\."],
                   "picking bsDialog with the arrow key")
        self.press("KP_Up", [r"Стиль формы bsDialog %s Выход Рисовать Очичтить" % TIME],
                   "flat review of the combo box's line")
        active_again()
        self.press("alt+Down", [r"List with 6 items\."], "opening the list")
        self.press("Down Down Down Down", [r"bsSizeable\.?"], "moving to bsSizeable in the list")
        self.press("Return", [r"Стиль формы editable combo box\.", r"bsSizeable\."],
                   "picking bsSizeable from the list")
        active_again()
        self.press("Tab", [r"Журнал времени read only text\."], "leaving the combo box", True)
        self.press("shift+Tab", [r"Стиль формы editable combo box\.", r"bsSizeable\."],
                   "coming back to the combo box")

    def test_type_ahead_and_the_panel(self):
        """A digit typed in the list picks its item, which Orca reads; the
        panel then reads the digits it records, in flat review and as an
        object, beside its name."""
        self.start_heard()
        self.press("Tab " * 8, [r"Цифра\.", r"List with 9 items\."], "the list")
        self.press("3", [r"3\."], "typing 3 in the list")
        self.press("Down", [r"4\."], "the next digit by the arrow key")
        self.press("Insert+KP_Page_Up", [r".+"], "flat review to the window's end")
        self.review_until("KP_Left", r"34", "the panel's digits")
        self.press("Insert+KP_Begin", [r"Выбранные цифры panel\.", r"34\."],
                   "reading the panel as an object")

    def test_sum_chosen_by_arrows_speaks_its_answer(self):
        """Reached through flat review and a click on its first sum (Tab does
        not stop in the group while nothing is chosen), the quiz reads each
        sum the arrow keys choose with the answer that it reveals."""
        self.start_heard()
        self.press("Insert+KP_Home", [r".+"], "flat review to the window's top")
        self.review_until("KP_Page_Up", r"not selected\s+2 \+ 3 =\s+\?", "the first sum's line")
        self.press("KP_Right", [r"2 \+ 3 ="], "the first sum in flat review")
        self.press("KP_Divide", [r"2 \+ 3 =", r"selected radio button", r"5\."],
                   "clicking the first sum")
        self.press("Down", [r"1 \+ 5 =", r"selected radio button", r"6\."], "the second sum")
        self.press("Down", [r"4 \+ 7 =", r"selected radio button", r"11\."], "the third sum")
        self.press("KP_Enter", [r"Вычислить\.", r"4 \+ 7 = radio button\.", r"selected\.",
                                r"11\."], "where am I on the third sum")
        self.press("Up", [r"1 \+ 5 =", r"selected radio button", r"6\."], "back to the second")

    def test_orca_keys_do_not_reach_the_program(self):
        """Orca's flat review, where-am-I and other keypad and Insert commands do what
        Orca does with them and nothing in the window: on each control, after every one
        of them, the window holds what it held before, as read over AT-SPI. Tab, which
        Orca passes on, then moves the focus on as ever; coming after those keys, it
        also shows that the program has had every key before it."""
        app, win = self.start_heard()
        acc = self.application(app)
        self.press("Tab " * 8, [r"Цифра\.", r"List with 9 items\."], "the list")
        self.press("5", [r"5\."], "typing 5 in the list")
        wait_until(lambda: self.state(acc).get("record") == "5", "the panel to record 5")
        for control, target in KEY_CONTROLS:
            with self.subTest(control):
                self.tab_to(acc, target)
                before = self.state(acc)
                # At a brisk user's pace, one key after another, as the review keys are
                # pressed to move along the screen.
                mark = self.orca.mark()
                self.desk.run("xdotool", "key", "--delay", "120", *ORCA_KEYS)
                wait_until(lambda: self.orca.said(mark), "Orca to answer its keys")
                self.step_focus(acc, "Tab")
                self.assertEqual(self.state(acc), before,
                                 "Orca's keys on %s changed the window" % control)

    def test_alt_and_f10_open_the_menu_bar(self):
        """A tap of Alt, which Orca passes on, reaches the menu bar as it does
        without Orca: Orca reads its first menu, "Опции", and Escape gives the
        focus back. F10 highlights that menu too; Down opens it at its first
        item, and Escape twice comes back. F10 on the highlighted bar leaves
        it, as on GNOME."""
        app, _ = self.start_heard()
        acc = self.application(app)
        edit = ("text", "Заголовок формы")

        def back():
            wait_until(lambda: self.focus(acc) == edit, "the focus to come back to Edit1")
        for attempt in range(3):
            with self.subTest(alt=attempt):
                self.press("alt", [r"Опции.*"], "a tap of Alt")
                self.press("Escape", [r"Заголовок формы text\.|Форма"], "leaving the menu bar")
                back()
        with self.subTest("F10"):
            self.press("F10", [r"Опции.*"], "F10")
            self.press("Down", [r"Изменить цвет формы.*"], "Down on the highlighted menu")
            self.press("Escape", [r"Опции.*"], "closing the menu")
            self.press("Escape", [r"Заголовок формы text\.|Форма"], "leaving the menu bar")
            back()
        with self.subTest("F10 twice"):
            self.press("F10", [r"Опции.*"], "F10")
            self.press("F10", [r"Заголовок формы text\.|Форма"], "F10 on the highlighted bar")
            back()

    def menu_key_popup(self, app, keys):
        """Presses ``keys`` and returns the box (x, y, width, height) of the menu
        that opens, an override-redirect window of the program (Qt keeps
        popups out of the accessible tree), closing it again with Escape."""
        self.desk.run("xdotool", "key", *keys.split())
        popup = self.desk.wait_popup(app)
        self.desk.run("xdotool", "key", "Escape")
        wait_until(lambda: not self.desk.popups(app), "the menu to close")
        return popup["x"], popup["y"], popup["width"], popup["height"]

    def extents(self, acc, target):
        """The box on the screen of the object ``target`` ((role, name))."""
        for role, name, o in self.objects(acc):
            if (role, name) == target and (o.getRoleName(), (o.name or "").strip()) == target:
                e = o.queryComponent().getExtents(self.atspi.DESKTOP_COORDS)
                return e.x, e.y, e.width, e.height
        self.fail("no %r on the window" % (target,))

    def test_menu_key_opens_the_menu_at_the_focused_control(self):
        """The Menu key and Shift+F10 open the window's menu at the control
        with the focus: in Edit1 at its caret, on a button at its middle; Orca
        then reads the menu's first item as the arrow key reaches it."""
        app, win = self.start_heard()
        acc = self.application(app)
        edit = ("text", "Заголовок формы")
        button = ("push button", "Изменить заголовок формы")
        for keys in ("Menu", "shift+F10"):
            with self.subTest(keys, control="Edit1"):
                self.tab_to(acc, edit)
                x, y, w, h = self.extents(acc, edit)
                caret = self.caret_x(acc, edit)
                px, py, _, _ = self.menu_key_popup(app, keys)
                self.assertTrue(abs(px - caret) <= 2 and y <= py <= y + h,
                                "%s in Edit1 (at %d,%d %dx%d, caret at x %d) opened the menu "
                                "at %d,%d" % (keys, x, y, w, h, caret, px, py))
            with self.subTest(keys, control="Button1"):
                self.tab_to(acc, button)
                x, y, w, h = self.extents(acc, button)
                px, py, _, _ = self.menu_key_popup(app, keys)
                self.assertTrue(abs(px - (x + w // 2)) <= 2 and abs(py - (y + h // 2)) <= 2,
                                "%s on Button1 (at %d,%d %dx%d) opened the menu at %d,%d"
                                % (keys, x, y, w, h, px, py))
        self.tab_to(acc, edit)
        self.desk.run("xdotool", "key", "Menu")
        self.desk.wait_popup(app)
        self.press("Down", [r"Изменить цвет формы.*"], "the menu's first item")
        self.press("Escape", [r"Заголовок формы text\.|Форма"], "closing the menu")

    def caret_x(self, acc, target):
        """Where on the screen the caret of the text ``target`` stands, across."""
        for role, name, o in self.objects(acc):
            if (o.getRoleName(), (o.name or "").strip()) == target:
                text = o.queryText()
                at = text.caretOffset
                if at < text.characterCount:
                    return text.getCharacterExtents(at, self.atspi.DESKTOP_COORDS)[0]
                last = text.getCharacterExtents(at - 1, self.atspi.DESKTOP_COORDS)
                return last[0] + last[2]
        self.fail("no %r on the window" % (target,))

    def test_clock_and_random_number_are_read_when_asked_only(self):
        """While the clock and the random number tick, Orca says nothing; flat
        review reads the time and the number the labels show, and reading
        either label as an object gives what it is for beside what it shows."""
        self.start_heard()
        # Orca handles events one after the other: by the time the third tick reaches it, it
        # has dealt with the first two.
        mark = self.orca.mark()
        wait_until(lambda: self.events_received(mark, "object:property-change:accessible-name",
                                                r"Часы " + TIME) >= 3,
                   "three ticks of the clock to reach Orca")
        self.assertEqual(self.orca.said(mark), [], "Orca spoke while the clock ticked")

        self.press("Tab Tab Tab", [r"Стиль формы editable combo box\."], "the combo box")
        self.press("KP_Up", [r"Стиль формы editable combo box %s Выход Рисовать Очичтить" % TIME],
                   "flat review of the clock's line")
        self.press("KP_Right", [TIME], "flat review of the clock")
        self.press("Insert+KP_Begin", [r"Часы %s label\." % TIME], "reading the clock as an object")

        self.review_until("KP_Page_Up", r"\d{1,4} not selected 1 not selected 4 not selected 7",
                          "the random number's line")
        self.press("KP_Begin", [r"\d{1,4}"], "flat review of the random number")
        self.press("Insert+KP_Begin", [r"Случайное число \d{1,4} label\."],
                   "reading the random number as an object")


if __name__ == "__main__":
    session.main([
        ("dbus-launch (Debian package dbus-x11)", bool(session.shutil.which("dbus-launch"))),
        ("%s (Debian package at-spi2-core)" % session.AT_SPI_BUS_LAUNCHER,
         os.access(session.AT_SPI_BUS_LAUNCHER, os.X_OK)),
        ("orca and speech-dispatcher (Debian packages orca, speech-dispatcher, "
         "speech-dispatcher-espeak-ng)", screenreader.have_orca()),
    ])
