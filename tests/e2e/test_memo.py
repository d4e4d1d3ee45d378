#!/usr/bin/python3
"""End to end: the clock's log in Memo1 offers its text as X desktops expect,
driven with real keys and a real drag.

- Ctrl+A in the memo selects every line and offers them as the primary
  selection, which a middle click elsewhere pastes (read here with xclip).
- Selected text dragged out of the memo and dropped on Edit1 lands there as
  text (read back through the clipboard after Ctrl+A, Ctrl+C in Edit1).

- Two lines selected with the button held over a tick stay selected while
  the new line is added, and Ctrl+C after the release copies them.

A new clock line moves the caret to the end and so clears a selection made
and left; a step that a tick can spoil is tried again.

Run: test_memo.py --program build/kelvaro
"""

import os
import re
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
import kelvaro  # noqa: E402

MEMO1 = (144, 120, 185, 137)
# A time of day in any locale's long format: digits, a separator, two digits, again.
TIME = re.compile(r"\d{1,2}\D\d{2}\D\d{2}")


class MemoSelection(kelvaro.KelvaroCase):
    def memo_rows(self, win, form):
        """The window's y of the middle of each row of text the memo shows, top first: the
        runs of pixel rows that hold the text's dark colour inside the memo, read off the
        window's own pixels."""
        img = self.desk.window_pixels(win)
        if img is None:
            return []
        x, y, w, h = MEMO1
        s = form["scale"]
        left, right = round((x + 4) * s), round((x + w - 24) * s)
        rows, run = [], []
        for r in range(form["dy"] + round((y + 3) * s), form["dy"] + round((y + h - 3) * s)):
            if any(max(p) < 100 for p in img.row(r, left, right)):
                run.append(r)
            elif run:
                rows.append((run[0] + run[-1]) // 2)
                run = []
        return rows

    def clock_strip(self, win, form):
        """The pixels of the clock's label, which change at every tick: the tick that shows a
        new time has just added the same time to the memo."""
        img = self.desk.window_pixels(win)
        if img is None:
            return None
        x, y, w, h = kelvaro.LABEL2
        s = form["scale"]
        return img.crop(round(x * s), form["dy"] + round(y * s), round(100 * s),
                        round(h * s)).rgb

    def selection(self, which):
        """The text X offers as ``which`` ("primary" or "clipboard"), or "" when none."""
        return self.desk.run("xclip", "-selection", which, "-o", check=False)

    def on_first_row(self, win, form):
        """A point on the first characters of the memo's top row."""
        x, y, w, h = MEMO1
        return self.desk.form_to_screen(win, x + 12, y + 12, form)

    def select_all_in_memo(self, win, form):
        """Clicks the memo and presses Ctrl+A until it holds two lines or more; returns what
        the primary selection then offers. The click is made each time: on a busy machine the
        window manager may take the first click for itself, to activate the window. It is made
        well right of the first characters, so that a press on them just after it is no double
        click."""
        d = self.desk
        x, y, w, h = MEMO1
        right = d.form_to_screen(win, x + w // 2, y + 12, form)

        seen = [""]

        def offered():
            d.click(*right)
            d.key(win, "ctrl+a")
            text = seen[0] = self.selection("primary")
            lines = text.split("\n")
            return len(lines) >= 2 and all(TIME.search(line) for line in lines) and text
        try:
            return desktop.wait_until(offered, "Ctrl+A in the memo to offer two lines or more "
                                      "as the primary selection")
        except desktop.Timeout as e:
            raise desktop.Timeout("%s; it offered %r" % (e, seen[0][-200:])) from None

    def test_select_all_offers_the_lines_as_primary_selection(self):
        app, win, form = self.start()
        text = self.select_all_in_memo(win, form)
        sys.stderr.write("primary selection after Ctrl+A: %r\n" % text)
        self.assertNotIn("\r", text, "lines are joined by line feeds alone")

    def test_selection_held_over_a_tick_is_copied(self):
        """Two lines selected with the button held: a tick comes and adds its line while the
        button stays down, then the button comes up and Ctrl+C copies the two lines."""
        d = self.desk
        app, win, form = self.start()
        rows = desktop.wait_until(lambda: (lambda r: len(r) >= 3 and r)(
            self.memo_rows(win, form)), "the memo to show three lines")
        g = d.geometry(win)
        x, y, w, h = MEMO1
        s = form["scale"]
        # From the left margin of the top row to past the end of the row below it.
        start = g["x"] + round((x + 3) * s), g["y"] + rows[0]
        end = g["x"] + round((x + w - 30) * s), g["y"] + rows[1]
        for attempt in range(3):
            d.activate(win)
            d.press(*start)
            d.move(start[0] + 20, (start[1] + end[1]) // 2)
            d.move(*end)
            held = self.clock_strip(win, form)
            ticked = desktop.wait_until(
                lambda: (lambda now: now is not None and now != held and now)(
                    self.clock_strip(win, form)),
                "a tick while the button is held")
            d.run("xdotool", "mouseup", "1", "key", "ctrl+c")
            if self.clock_strip(win, form) != ticked:
                # Another tick may have come between the release and the copy, and a
                # selection made and left goes with the next tick.
                sys.stderr.write("attempt %d: the clock ticked again before the copy\n"
                                 % (attempt + 1))
                continue
            copied = desktop.wait_until(lambda: self.selection("clipboard"),
                                        "Ctrl+C to put the memo's selection on the clipboard")
            break
        else:
            self.fail("the clock ticked between the release and Ctrl+C in every attempt")
        sys.stderr.write("copied after a tick with the button held: %r\n" % copied)
        lines = copied.split("\n")
        self.assertEqual(len(lines), 2, "two lines copied")
        for line in lines:
            self.assertRegex(line, "^" + TIME.pattern + "$")
        self.assertEqual(self.selection("primary"), copied, "the selection offered on release")
        text = self.select_all_in_memo(win, form)
        self.assertIn("\n" + copied + "\n", "\n" + text + "\n",
                      "two lines of the memo, in order")


class MemoDrag(MemoSelection):
    """The drag on a desktop of its own. Run after the select-all case on the same
    desktop, the drop never came, under openbox and metacity alike, while run first it came
    each time it was tried; why is not known yet."""

    test_select_all_offers_the_lines_as_primary_selection = None
    test_selection_held_over_a_tick_is_copied = None

    def test_selection_drags_out_as_text(self):
        d = self.desk
        app, win, form = self.start()
        ex, ey = d.form_to_screen(win, *kelvaro.centre(kelvaro.EDIT1), form)
        edit_text = ""
        for attempt in range(5):
            self.select_all_in_memo(win, form)
            # Selecting again and dragging in one go, within a second, so that no tick comes
            # between; paced as a hand moves, which a busy machine keeps up with.
            x, y = self.on_first_row(win, form)
            moves = []
            for i in range(1, 16):
                moves += ["mousemove", str(round(x + (ex - x) * i / 15)),
                          str(round(y + (ey - y) * i / 15)), "sleep", "0.04"]
            d.run("xdotool", "mousemove", str(x), str(y), "key", "ctrl+a", "mousedown", "1",
                  "sleep", "0.1", *moves, "sleep", "0.2", "mouseup", "1")
            text = self.selection("primary")
            d.click(ex, ey)
            d.key(None, "ctrl+a", "ctrl+c")
            edit_text = desktop.wait_until(lambda: self.selection("clipboard"),
                                           "Edit1's text on the clipboard")
            sys.stderr.write("attempt %d: dragged %r, Edit1 reads %r\n"
                             % (attempt + 1, text[:40], edit_text[:80]))
            if TIME.search(edit_text):
                break
        self.assertRegex(edit_text, TIME, "the memo's text dropped on Edit1")
        self.assertIn(text.split("\n")[0], edit_text)


if __name__ == "__main__":
    desktop.main()
