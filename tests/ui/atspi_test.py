#!/usr/bin/python3
"""The window as a screen reader sees it over AT-SPI, under a virtual X server.

usage: atspi_test.py TOVANEL DICTIONARY_CSV
(run inside xvfb-run and dbus-run-session; the program is copied beside a copy of the
dictionary, so that it finds that one and no other)

Walks the accessible tree and checks: the top level is a frame named by the title; each
combo box is labelled; the rhyme tab's analysis line reads as its text; a search fills
the result box (its text through the Text interface, a text-changed event) and announces
its outcome; at most one object claims the focus, and after the rhyme tab was shown in a
window not yet activated, that object is its field. Prints the rhyme tab's tree.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

TIMEOUT = 60.0
events = []


def pump(seconds=0.05):
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def wait_for(what, condition):
    end = time.monotonic() + TIMEOUT
    while time.monotonic() < end:
        pump()
        result = condition()
        if result:
            return result
    sys.exit(f"atspi_test: timed out waiting for {what}")


def on_event(event):
    try:
        source = event.source
        events.append((event.type, source.getRoleName(), source.name, event.any_data))
    except Exception:  # the source may be gone already
        pass


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def find(root, role, name=None):
    for node in walk(root):
        if node.getRole() == role and (name is None or node.name == name):
            return node
    return None


def relation_targets(node, relation):
    for r in node.getRelationSet():
        if r.getRelationType() == relation:
            return [r.getTarget(i).name for i in range(r.getNTargets())]
    return []


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def describe(node, depth=0, lines=None):
    lines = [] if lines is None else lines
    states = node.getState()
    if not states.contains(pyatspi.STATE_SHOWING) and depth > 0:
        return lines
    flags = [f for f, s in (("focused", pyatspi.STATE_FOCUSED),) if states.contains(s)]
    labels = relation_targets(node, pyatspi.RELATION_LABELLED_BY)
    line = "  " * depth + f"{node.getRoleName()} {node.name!r}"
    if labels:
        line += f" labelled-by {labels!r}"
    if node.description:
        line += f" description {node.description!r}"
    try:
        text = text_of(node)
        if text and node.getRole() != pyatspi.ROLE_LABEL:
            first = text.split("\n")
            line += f" text {first[0]!r}" + (f" (+{len(first) - 1} lines)" if len(first) > 1 else "")
    except NotImplementedError:
        pass
    if flags:
        line += " [" + ",".join(flags) + "]"
    lines.append(line)
    if node.getRole() not in (pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_SPIN_BUTTON):
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                describe(child, depth + 1, lines)
    return lines


def focused(root):
    return [n for n in walk(root) if n.getState().contains(pyatspi.STATE_FOCUSED)]


def main():
    program, dictionary = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(prefix="tovanel-atspi-")
    try:
        os.makedirs(os.path.join(folder, "bin", "dic"))
        os.makedirs(os.path.join(folder, "home"))
        shutil.copy(program, os.path.join(folder, "bin", "tovanel"))
        for suffix in (".csv", ".cost"):
            source = os.path.splitext(dictionary)[0] + suffix
            if os.path.exists(source):
                shutil.copy(source, os.path.join(folder, "bin", "dic", "naist-jdic_sjis" + suffix))
        run(folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def run(folder):
    for kind in ("object:state-changed:showing", "object:property-change:accessible-name",
                 "object:text-changed:insert"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                       HOME=os.path.join(folder, "home"), LANG="C.UTF-8",
                       XDG_DATA_HOME=os.path.join(folder, "home", "data"),
                       XDG_CONFIG_HOME=os.path.join(folder, "home", "config"))
    process = subprocess.Popen([os.path.join(folder, "bin", "tovanel")], env=environment)
    try:
        check(process)
    finally:
        process.terminate()
        process.wait(timeout=30)


def check(process):
    def application():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == process.pid:
                return app
        return None

    app = wait_for("the program on the accessibility bus", application)
    frame = wait_for("the frame", lambda: find(app, pyatspi.ROLE_FRAME, "Tovanel"))

    # Each combo box keeps the name of its label while its value is its name.
    combos = [n for n in walk(frame) if n.getRole() == pyatspi.ROLE_COMBO_BOX]
    labels = sorted(relation_targets(c, pyatspi.RELATION_LABELLED_BY)[0] for c in combos
                    if relation_targets(c, pyatspi.RELATION_LABELLED_BY))
    assert labels == ["並び順", "品詞の絞り込み", "簡単検索の種類", "韻の種類"], labels
    # A page tab claims the focus only with its tab bar.
    assert len(focused(frame)) <= 1, [n.name for n in focused(frame)]

    # Turn to the rhyme tab through its action, before the window was ever activated.
    tab = find(frame, pyatspi.ROLE_PAGE_TAB, "韻検索")
    tab.queryAction().doAction(0)
    field = wait_for("the rhyme field", lambda: find(frame, pyatspi.ROLE_TEXT, "韻を探す語"))
    wait_for("the rhyme tab showing",
             lambda: field.getState().contains(pyatspi.STATE_SHOWING))

    # Activate the window as a window manager would; the field is then the one focus.
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid), "--name",
                    "Tovanel", "windowfocus", "--sync"], check=True, timeout=30)
    wait_for("the field's focus", lambda: [n.name for n in focused(frame)] == ["韻を探す語"])

    # The keys go to the field.
    subprocess.run(["xdotool", "type", "--delay", "20", "OOEN"], check=True, timeout=30)
    wait_for("the typed keys in the field", lambda: text_of(field) == "OOEN")

    del events[:]
    field.queryEditableText().setTextContents("そうめん")
    found = re.compile(r"^Tovanel (\d+) items found\.$")
    announcement = wait_for("the announcement of the search", lambda: next(
        (e for e in events if e[1] == "notification" and found.match(e[2] or "")), None))
    count = int(found.match(announcement[2]).group(1))
    assert count > 0, announcement
    assert frame.name == announcement[2], (frame.name, announcement)

    analysis = wait_for("the analysis line", lambda: next(
        (n for n in walk(frame) if n.getRole() == pyatspi.ROLE_LABEL and
         n.description == "入力の読みと母音" and n.name), None))
    assert re.match(r"^そうめん → ソー・メン → o o e N \(4拍\)", analysis.name), analysis.name
    assert any(e[0].startswith("object:property-change:accessible-name") and e[2] == analysis.name
               for e in events), "no name-change event for the analysis line"

    box = find(frame, pyatspi.ROLE_TEXT, "検索結果")
    text = wait_for("the result text", lambda: text_of(box))
    assert "少年" in text and "公園" in text, text
    # The first 100 rows, as tovanel-cli rhyme lists them; the caption counts them all.
    assert text.count("\n") >= min(count, 100) - 1, (count, text)
    wait_for("a text-changed event of the result box", lambda: any(
        e[0].startswith("object:text-changed:insert") and e[2] == "検索結果" and "少年" in
        str(e[3]) for e in events))
    assert [n.name for n in focused(frame)] == ["韻を探す語"], [n.name for n in focused(frame)]

    page = field.parent
    print("\n".join(describe(page)))
    print("atspi_test: ok")


if __name__ == "__main__":
    main()
