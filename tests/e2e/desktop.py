# SPDX-License-Identifier: MIT
"""A private X display for driving pexa as a person would.

Session starts its own Xvfb, session bus and accessibility bus, runs programs
on them in process groups of their own and ends every one of them when it
closes. Input goes through the X server (xdotool), reading goes through AT-SPI
and screenshots, so what is checked is what a user sees. With wayland=True
the display is a headless Weston instead, and only AT-SPI reaches the window.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts" / "lib"))
import wire_log  # noqa: E402  (found through the path above)

CHECKABLE = ("check box", "toggle button")
# The X display numbers the sessions take: FIRST-LAST. Runs that share a
# machine (two build trees, or a person's own tests beside a CI job's) each
# get a range of their own and never meet on a display.
DISPLAYS_VARIABLE = "PEXA_TEST_DISPLAYS"
DEFAULT_DISPLAYS = "100-199"


class Failure(Exception):
    """A check on what pexa shows or does did not hold."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.05):
    """predicate's first truthy value within timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def display_range():
    """(first, last) of the X display numbers PEXA_TEST_DISPLAYS allows."""
    text = os.environ.get(DISPLAYS_VARIABLE) or DEFAULT_DISPLAYS
    match = re.fullmatch(r"(\d+)-(\d+)", text.strip())
    check(match and int(match[1]) <= int(match[2]),
          f"{DISPLAYS_VARIABLE}={text!r}: expected FIRST-LAST, such as {DEFAULT_DISPLAYS}")
    return int(match[1]), int(match[2])


def run_test(name, body):
    """Runs body(artifacts) and exits 0 or 1. The artifacts folder (in the
    build tree) keeps screenshots and logs of a failed run and is removed
    after a passing one."""
    artifacts = Path(os.environ.get("PEXA_E2E_ARTIFACTS", Path.cwd() / "artifacts")) / name
    shutil.rmtree(artifacts, ignore_errors=True)
    artifacts.mkdir(parents=True)

    # A CTest time-out ends the test with SIGTERM: still end every program
    # started and keep the evidence.
    def terminated(signum, frame):
        raise Failure("terminated by a signal (time-out?)")

    signal.signal(signal.SIGTERM, terminated)
    try:
        body(artifacts)
    except Exception as error:
        if isinstance(error, Failure):
            print(f"FAILED: {error}", file=sys.stderr)
        else:  # a fault of the test itself, or a program it needs missing
            traceback.print_exc()
        print(f"screenshots and logs kept in {artifacts}:", file=sys.stderr)
        for path in sorted(artifacts.iterdir()):
            print(f"  {path}", file=sys.stderr)
        sys.exit(1)
    shutil.rmtree(artifacts, ignore_errors=True)
    print(f"{name}: passed")


def run_cases(name, cases, arguments=None):
    """run_test for a script of several cases, each a body(artifacts) in the
    dict cases: `--list` prints their names, one a line, for CTest to make a
    test of each (pexa_e2e_cases) and run them side by side; a case's name
    runs that case alone, in a folder of its own; no name runs them all."""
    arguments = sys.argv[1:] if arguments is None else arguments
    if arguments == ["--list"]:
        print("\n".join(cases))
        return
    unknown = [case for case in arguments if case not in cases]
    if unknown:
        print(f"{name}: no case {', '.join(unknown)}; the cases: {', '.join(cases)}",
              file=sys.stderr)
        sys.exit(2)
    for case in arguments or cases:
        run_test(f"{name}.{case}", cases[case])


class Session:
    def __init__(self, artifacts, accessibility=True, screen="1280x1024x24", wayland=False):
        self.artifacts = Path(artifacts)
        self.accessibility = accessibility
        self.screen = screen
        self.wayland = wayland
        self.env = {}
        self._groups = []  # (name, Popen), started in this order
        self._runtime = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    # --- starting and ending programs ---

    def _start(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                            "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS")}
        # Sockets and settings of its own, apart from any desktop session
        # the tests are started from; mkdtemp makes it 0700, as Wayland wants.
        self._runtime = tempfile.mkdtemp(prefix="pexa-e2e-")
        env["XDG_RUNTIME_DIR"] = self._runtime
        if self.wayland:
            self._start_weston(env)
        else:
            self._start_xvfb(env)
        self.env = env
        if not self.accessibility:
            return

        bus = self.spawn("session-bus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE)
        address = bus.stdout.readline().decode().strip()
        check(address, "the session bus did not report its address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.spawn("at-spi-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        # Until the launcher owns its name, a program asking for the
        # accessibility bus would have the session bus start a second one.
        wait_for(lambda: self._name_has_owner("org.a11y.Bus"), 10, "the accessibility bus")
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        env["QT_ACCESSIBILITY"] = "1"
        # pyatspi finds the buses through this process's environment.
        os.environ.update(DBUS_SESSION_BUS_ADDRESS=address)
        if "DISPLAY" in env:
            os.environ.update(DISPLAY=env["DISPLAY"])

    def _start_xvfb(self, env):
        first, last = display_range()
        count = last - first + 1
        # Tests started side by side begin at different numbers, so that
        # they seldom race for one.
        start = os.getpid() % count
        for offset in range(count):
            number = first + (start + offset) % count
            if self._try_xvfb(env, number):
                env["DISPLAY"] = f":{number}"
                return
        raise Failure(f"no X display in {first}-{last} ({DISPLAYS_VARIABLE}) was free; "
                      f"xvfb.log says why each was refused")

    def _try_xvfb(self, env, number):
        """Whether an Xvfb now serves display number; one that finds the
        number taken (its lock file or socket) exits before it reports it
        on this pipe."""
        read_end, write_end = os.pipe()
        xvfb = self.spawn("xvfb", ["Xvfb", f":{number}", "-displayfd", str(write_end),
                                   "-screen", "0", self.screen, "-nolisten", "tcp", "-noreset"],
                          env=env, pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            reported = pipe.readline().strip()
        if reported == str(number):
            return True
        xvfb.wait(timeout=10)
        self._groups.remove(("xvfb", xvfb))
        return False

    def _start_weston(self, env):
        width, height = self.screen.split("x")[:2]
        socket = "pexa-wayland"
        self.spawn("weston", ["weston", "--backend=headless-backend.so", f"--socket={socket}",
                              f"--width={width}", f"--height={height}", "--idle-time=0"], env=env)
        # The socket is in place once Weston takes clients.
        wait_for(lambda: (Path(self._runtime) / socket).is_socket(), 10, "Weston's socket")
        env["WAYLAND_DISPLAY"] = socket
        env["QT_QPA_PLATFORM"] = "wayland"

    def _name_has_owner(self, name):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
            env=self.env, capture_output=True, text=True)
        return result.returncode == 0 and "boolean true" in result.stdout

    def spawn(self, name, args, env=None, stdout=None, **kwargs):
        """Starts args in a process group of its own; stderr (and stdout
        unless given) go to <artifacts>/<name>.log."""
        log = open(self.artifacts / f"{name}.log", "ab")
        process = subprocess.Popen(args, env=self.env if env is None else env,
                                   stdin=subprocess.DEVNULL,
                                   stdout=log if stdout is None else stdout, stderr=log,
                                   start_new_session=True, **kwargs)
        log.close()
        self._groups.append((name, process))
        return process

    def close(self):
        # The last started first: the display goes after its clients.
        for _, process in reversed(self._groups):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
                except ProcessLookupError:
                    pass
            if process.stdout:
                process.stdout.close()
        self._groups.clear()
        if self._runtime:
            shutil.rmtree(self._runtime, ignore_errors=True)

    # --- X input and output ---

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env,
                                capture_output=True, text=True, timeout=30)
        check(result.returncode == 0, f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
        return result.stdout

    def window_id(self, title, timeout=10):
        """The id of the visible top-level window with exactly this title."""
        pattern = f"^{re.escape(title)}$"

        def search():
            result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", pattern],
                                    env=self.env, capture_output=True, text=True)
            ids = result.stdout.split()
            return int(ids[0]) if ids else None

        return wait_for(search, timeout, f"a window titled {title!r}", interval=0.1)

    def close_window(self, window):
        """Asks the window to close as a window manager's close button would:
        a WM_DELETE_WINDOW message. There is no window manager here, and
        xdotool's windowkill would cut the client off instead."""
        from Xlib import X, display, protocol
        connection = display.Display(self.env["DISPLAY"])
        try:
            target = connection.create_resource_object("window", window)
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            check(delete in (target.get_wm_protocols() or []),
                  "the window does not take WM_DELETE_WINDOW")
            message = protocol.event.ClientMessage(window=target, client_type=protocols,
                                                   data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            target.send_event(message, event_mask=X.NoEventMask)
            # A round trip: the server has taken the message before the
            # connection goes. After a mere flush it sometimes drops it.
            connection.sync()
        finally:
            connection.close()

    def window_icon_size(self, window):
        """How many 32-bit values the window's _NET_WM_ICON holds: 0 without
        an icon, else the width and height and pixels of each size."""
        from Xlib import display
        connection = display.Display(self.env["DISPLAY"])
        try:
            target = connection.create_resource_object("window", window)
            icon = target.get_full_property(connection.intern_atom("_NET_WM_ICON"), 0)
            return len(icon.value) if icon else 0
        finally:
            connection.close()

    def window_sizes(self, window):
        """The window's (width, height) and its minimum (width, height) as it
        tells the window manager (WM_NORMAL_HINTS), in the screen's pixels."""
        from Xlib import display
        connection = display.Display(self.env["DISPLAY"])
        try:
            target = connection.create_resource_object("window", window)
            geometry = target.get_geometry()
            hints = target.get_wm_normal_hints()
            return (geometry.width, geometry.height), (hints.min_width, hints.min_height)
        finally:
            connection.close()

    def screenshot(self, name):
        """The whole screen as <artifacts>/<name>.png, and as an Image."""
        path = self.artifacts / f"{name}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True,
                       capture_output=True, timeout=30)
        return Image.load(path)

    def click(self, accessible):
        """A left click at the middle of an accessible's on-screen extents."""
        x, y, width, height = extents(accessible)
        check(width > 0 and height > 0, f"{describe(accessible)} is not on screen")
        self.move_pointer(x + width // 2, y + height // 2)
        self.xdotool("click", "1")

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) and waits until the server has it
        there. mousemove --sync waits for a motion, which a pointer already
        at (x, y) never makes: xdotool would give up only after 15 s."""
        location = dict(line.split("=", 1) for line in
                        self.xdotool("getmouselocation", "--shell").split())
        if (int(location["X"]), int(location["Y"])) != (x, y):
            self.xdotool("mousemove", "--sync", x, y)

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", "10", text)

    def type_into(self, field, text):
        """Clicks into a text field, selects what it holds and types text
        over it, and waits until the field reads text."""
        self.click(field)
        self.key("ctrl+a")
        self.type_text(text)
        wait_for(lambda: text_of(field) == text, 5, f"{describe(field)} to read {text!r}")

    # --- AT-SPI ---

    def application(self, name, timeout=15):
        """The accessible of the running application with this name."""
        import pyatspi

        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.name == name:
                    return app
            return None

        return wait_for(find, timeout, f"the application {name!r} on the accessibility bus", 0.2)


def wait_gone_from_bus(name, timeout=10):
    """Until no application of this name is left on the accessibility bus:
    the next one found by that name is then the next one started."""
    import pyatspi

    def gone():
        desktop = pyatspi.Registry.getDesktop(0)
        return not any(app is not None and app.name == name
                       for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)))

    wait_for(gone, timeout, f"the previous {name} to leave the accessibility bus")


def extents(accessible):
    import pyatspi
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def describe(accessible):
    return f"{accessible.getRoleName()} {accessible.name!r}"


def find(root, name, roles):
    """The one descendant of root with this accessible name and one of these
    role names ("push button", "text", ...)."""
    if isinstance(roles, str):
        roles = (roles,)
    found = []

    def walk(node):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            if child.name == name and child.getRoleName() in roles:
                found.append(child)
            walk(child)

    walk(root)
    check(len(found) == 1, f"expected one {'/'.join(roles)} named {name!r}, found {len(found)}")
    return found[0]


def text_of(accessible):
    text = accessible.queryText()
    return text.getText(0, text.characterCount)


def lines_of(accessible):
    """The text's lines; pexa ends console lines with CR, which Qt turns into
    paragraph breaks."""
    return [line for line in re.split("[\r\n\u2029]", text_of(accessible)) if line]


def value_of(accessible):
    try:
        return accessible.queryValue().currentValue
    except NotImplementedError:
        raise Failure(f"{describe(accessible)} gives a screen reader no value") from None


def has_state(accessible, state_name):
    import pyatspi
    return accessible.getState().contains(getattr(pyatspi, state_name))


class Image:
    """An RGB screenshot, read back through ImageMagick's stream."""

    def __init__(self, path, width, height, pixels):
        self.path, self.width, self.height, self._pixels = path, width, height, pixels

    @classmethod
    def load(cls, path):
        size = subprocess.run(["identify", "-format", "%w %h", str(path)], check=True,
                              capture_output=True, text=True).stdout.split()
        width, height = int(size[0]), int(size[1])
        pixels = subprocess.run(["stream", "-map", "rgb", "-storage-type", "char", str(path), "-"],
                                check=True, capture_output=True).stdout
        check(len(pixels) == width * height * 3, f"unexpected pixel data in {path}")
        return cls(path, width, height, pixels)

    def pixel(self, x, y):
        check(0 <= x < self.width and 0 <= y < self.height, f"({x}, {y}) lies outside {self.path}")
        offset = (y * self.width + x) * 3
        return tuple(self._pixels[offset:offset + 3])


def wire_log_lines(path):
    """(time on the monotonic clock, kind, bytes) of each event line of the
    wire log at path; a line the simulator is still writing is left for
    later."""
    try:
        return wire_log.wire_log_events(path)
    except ValueError as error:
        raise Failure(str(error)) from error


def wire_log_events(path):
    """The wire log at path as (kind, request byte, reply bytes) tuples: an rx
    for each byte the simulator took up, a tx for all it sent to answer it."""
    events = []
    for _, kind, data in wire_log_lines(path):
        if kind == "host":
            events.extend(("rx", byte, b"") for byte in data)
        elif kind == "dev" and events and events[-1][0] == "tx":
            events[-1] = ("tx", events[-1][1], events[-1][2] + data)
        elif kind == "dev" and events:
            events.append(("tx", events[-1][1], data))
        elif kind == "hup":
            events.append(("hup", None, b""))
    return events


class Simulator:
    """pexa-sim on a pty of its own, with its wire log in the artifacts."""

    def __init__(self, session, executable, name="pexa-sim", options=()):
        self.log_path = session.artifacts / f"{name}-wire.log"
        self.process = session.spawn(name, [str(executable), "--log", str(self.log_path), *options],
                                     stdout=subprocess.PIPE)
        self.path = self.process.stdout.readline().decode().strip()
        check(self.path.startswith("/dev/"), f"{name} did not print its device path")

    def _lines(self):
        return wire_log_lines(self.log_path)

    def events(self):
        return wire_log_events(self.log_path)

    def received(self):
        return bytes(byte for kind, byte, _ in self.events() if kind == "rx")

    def received_at(self):
        """(time, byte) of every byte received; times on the monotonic
        clock, as time.monotonic() reads it."""
        return [(at, byte) for at, kind, data in self._lines() if kind == "host" for byte in data]

    def last_reply(self, request):
        replies = [reply for kind, byte, reply in self.events() if kind == "tx" and byte == request]
        check(replies, f"the simulator never answered request {request:#04x}")
        return replies[-1]

    def wait_quiet(self, seconds=0.5, timeout=5):
        """Waits until the wire log has not grown for this long."""
        last = (-1, time.monotonic())

        def quiet():
            nonlocal last
            size = self.log_path.stat().st_size
            if size != last[0]:
                last = (size, time.monotonic())
                return False
            return time.monotonic() - last[1] >= seconds

        wait_for(quiet, timeout, "the line to fall quiet")


def stty(device, *args):
    """stty's view of the device's line, from outside pexa."""
    result = subprocess.run(["stty", "-F", device, *args], capture_output=True, text=True, timeout=10)
    check(result.returncode == 0, f"stty -F {device} {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout.strip()


def start_installed_pexa(session):
    """The installed pexa beside a simulated device; also gives the line
    settings the device had before pexa opened it."""
    prefix = Path(os.environ["PEXA_PREFIX"])
    sim = Simulator(session, prefix / "bin/pexa-sim")
    settings_found = stty(sim.path, "-g")
    pexa = session.spawn("pexa", [str(prefix / "bin/pexa")])
    return sim, settings_found, pexa, session.application("pexa")


def open_device(session, app, console, path):
    """Types path into the device field and presses Open, as a person would;
    checks that the line is then at 57600 baud."""
    session.type_into(find(app, "Device path", "text"), path)
    session.click(find(app, "Open", "push button"))
    wait_for(lambda: "port opened" in lines_of(console), 5, "'port opened' in the console")
    speed = stty(path, "speed")
    check(speed == "57600", f"stty reports {speed} baud while pexa holds the device")


def open_as_shown(session, app, shown, what):
    """pexa started with a device path: its Device field shows it as shown
    (each byte that could mislead written \\xHH), and Open opens the path
    behind it."""
    field = find(app, "Device path", "text")
    check(text_of(field) == shown, f"{what}: {text_of(field)!r} in the Device field, not {shown!r}")
    console = find(app, "Console", "text")
    session.click(find(app, "Open", "push button"))
    wait_for(lambda: "port opened" in lines_of(console), 5,
             f"{what}: 'port opened' in the console: {lines_of(console)!r}")


def expect_clean_exit(pexa, sim, settings_found, what, artifacts):
    """pexa, told to quit by what, ends with status 0 within 2 s and gives the
    line back with the settings it found at open."""
    status = wait_exit(pexa, 2, what, artifacts)
    check(status == 0, f"pexa ended with status {status} on {what}")
    restored = stty(sim.path, "-g")
    check(restored == settings_found,
          f"line settings after {what}: {restored}, found at open: {settings_found}")


def wait_exit(process, timeout, what, artifacts):
    """pexa's exit status; if it hangs, where its threads are stuck goes to
    <artifacts>/stuck-threads.txt (when gdb is there to tell)."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        if shutil.which("gdb"):
            with open(Path(artifacts) / "stuck-threads.txt", "w") as out:
                subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt"],
                               stdout=out, stderr=subprocess.STDOUT, timeout=60)
        raise Failure(f"{what}: pexa still running after {timeout} s") from None
