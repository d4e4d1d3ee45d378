#!/usr/bin/python3
"""Kelvaro's window as the end-to-end cases drive it: where its objects are on the form, and
the few actions several cases take (clicking an object, filling the edit box, picking a border
style), on top of the generic desktop driver in ``desktop.py``."""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402

# Form client coordinates (below the menu bar): left, top, width, height.
EDIT1 = (8, 16, 153, 27)
BUTTON1 = (176, 16, 217, 25)
COMBOBOX1 = (120, 64, 145, 21)
BITBTN1 = (368, 64, 97, 25)
SCROLLBAR1 = (8, 280, 305, 17)
# The extent of the form's contents, beyond which it scrolls.
CONTENTS = (625, 417)

# Where the definition places the window and how large it makes it, frame included.
DESIGNED_OUTER = (235, 154, 638, 479)

# The combo box's items, in list order.
STYLES = ["bsDialog", "bsNone", "bsSingle", "bsSizeToolWin", "bsSizeable", "bsToolWindow"]


def centre(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


def click_form(d, win, x, y):
    d.click(*d.form_to_screen(win, x, y))


def set_edit_text(d, win, text):
    """Replaces the edit box's text: typed when it is plain ASCII, pasted otherwise (typing
    what the keyboard map lacks depends on the desktop's handling of map changes)."""
    click_form(d, win, *centre(EDIT1))
    d.key(None, "ctrl+a", "BackSpace")
    if text and all(ord(c) < 128 for c in text):
        d.type(text)
    elif text:
        d.paste(text)


def pick_style(d, app, win, name):
    """Picks an item of ComboBox1 from its drop-down list with the keyboard:
    focus the edit field, F4 opens the list, Home and Down walk to the row,
    Return picks it (one change only, whatever the text was)."""
    x, y, w, h = COMBOBOX1
    click_form(d, win, x + w // 3, y + h // 2)
    d.key(None, "F4")
    d.wait_popup(app)
    d.key(None, "Home", *["Down"] * STYLES.index(name), "Return")


def type_in_combo(d, app, win, text):
    x, y, w, h = COMBOBOX1
    click_form(d, win, x + w // 3, y + h // 2)
    d.key(None, "ctrl+a", "BackSpace")
    d.type(text)


def shows_whole_form(d, win, form):
    """Whether the window's client area holds all of the form's contents below the menu
    bar, so that the window shows no scroll bar."""
    g = d.geometry(win)
    width, height = (round(v * form["scale"]) for v in CONTENTS)
    return g["width"] >= width and g["height"] - form["dy"] >= height


def wait_frame(d, app, problems, what):
    """Waits until the program's window is painted and ``problems(win, form)`` lists none, and
    returns the window; the window is looked up afresh each time, as a new frame may come with
    a new one. Raises AssertionError naming the problems last seen."""
    last = []

    def holds():
        win = d.main_window(app)
        form = d.locate_form(win)
        if form is None:
            return None
        last[:] = problems(win, form)
        return None if last else win
    try:
        return desktop.wait_until(holds, what)
    except desktop.Timeout:
        raise AssertionError("%s: %s" % (what, "; ".join(last) or "the window is not painted")) \
            from None
