#!/usr/bin/env python3
"""Headless Chromium with a simulator's page open, driven over the DevTools
protocol on a pipe (--remote-debugging-pipe: no port is opened).

    page_browser.py URL WORKDIR [WIDTHxHEIGHT] [--watch FILE]

Opens URL in a browser of its own (a new, empty profile in WORKDIR, removed
at the end) and then takes
one command per line on standard input (its words separated by tabs, so
that a value may hold spaces, or else by blanks), answering one line on
standard output for each:

  expect N [FIELD=VALUE ...]
      Waits (up to 15 s) until the page shows the state after the set's
      request N (or a later one) and every FIELD shows VALUE, then answers
      "ok DELAY_MS SNAPSHOT": how long after the set took state N the page
      had painted it (the page's own clock against the set's), and what the
      page shows. Otherwise "failed SNAPSHOT".
  shot FILE [X,Y ...]
      Saves a screenshot of the page as PNG and answers "ok" and the colour
      (RRGGBB) the picture has at each point X,Y of the set's 1920x1080
      screen.
  quit

With --watch it takes no commands: it saves a screenshot to FILE (written
aside and renamed) whenever the page has painted a new state, and the number
of the set's request that state follows to FILE.requests, until it is ended
(SIGTERM). scripts/run keeps the sets' pictures up to date with it.

The snapshot is what a viewer sees, read from the page as drawn: the text of
each visible text element by its id, "pointer" (x,y on the set's screen, or
"hidden"), "highlight" (the highlighted row of the input list), "marks" (the
click marks shown) and "screen" (the screen's colour).
"""

import base64
import fcntl
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"

SNAPSHOT = r"""(() => {
  const root = document.documentElement;
  const svg = document.getElementById('tv');
  const seen = {};
  if (!svg) return {shown: -1};
  // Drawn: it has a box on the page (nothing of a hidden group has one).
  const drawn = (e) => e.getClientRects().length > 0;
  for (const t of svg.querySelectorAll('text[id]'))
    if (drawn(t)) seen[t.id] = t.textContent;
  const toScreen = svg.getScreenCTM().inverse();
  const pointer = document.getElementById('pointer');
  if (drawn(pointer)) {
    const m = toScreen.multiply(pointer.getScreenCTM());
    seen.pointer = Math.round(m.e) + ',' + Math.round(m.f);
  } else {
    seen.pointer = 'hidden';
  }
  const lit = [...svg.querySelectorAll('#inputs rect[id]')].filter(r => drawn(r) && r.getAttribute('fill') !== 'none');
  seen.highlight = lit.map(r => r.id.replace('row-', '')).join(' ');
  seen.marks = String([...svg.querySelectorAll('#marks circle')].filter(c => drawn(c)).length);
  seen.screen = document.getElementById('screen').getAttribute('fill');
  seen.caption = document.getElementById('caption').textContent;
  const box = svg.getBoundingClientRect();
  return {shown: Number(root.dataset.shown ?? -1), delay: Number(root.dataset.delay ?? -1), seen: seen,
          box: [box.left, box.top, box.width, box.height]};
})()"""


class Browser:
    def __init__(self, workdir, size):
        # A new, empty profile for each browser, removed when it closes.
        os.makedirs(workdir, exist_ok=True)
        self.profile = profile = tempfile.mkdtemp(prefix="chromium-profile.", dir=workdir)
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # The browser reads commands on fd 3 and writes answers on fd 4; the
        # ends are moved out of the way first, so that no dup2 hits another.
        ends = [fcntl.fcntl(fd, fcntl.F_DUPFD, 100) for fd in (to_browser_read, from_browser_write)]
        os.close(to_browser_read)
        os.close(from_browser_write)

        def child_ends():
            os.dup2(ends[0], 3)
            os.dup2(ends[1], 4)

        args = [CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--remote-debugging-pipe", "--window-size=" + size,
                "--force-device-scale-factor=1", "--hide-scrollbars", "--mute-audio", "about:blank"]
        self.log = open(os.path.join(workdir, "chromium.log"), "wb")
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        preexec_fn=child_ends, pass_fds=(3, 4))
        for fd in ends:
            os.close(fd)
        self.size = size
        self.buffer = b""
        self.next_id = 0
        self.session = None

    def call(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            while b"\0" in self.buffer:
                raw, self.buffer = self.buffer.split(b"\0", 1)
                answer = json.loads(raw)
                if answer.get("id") == self.next_id:
                    if "error" in answer:
                        raise RuntimeError(method + ": " + json.dumps(answer["error"]))
                    return answer.get("result", {})
            if time.monotonic() > deadline:
                raise RuntimeError(method + ": no answer from the browser")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser ended")
            self.buffer += chunk

    def open(self, url):
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        # The page gets the whole size asked for, whatever the headless window keeps for itself.
        width, height = (int(v) for v in self.size.split(","))
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        self.call("Page.navigate", {"url": url})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        return result.get("result", {}).get("value")

    def snapshot(self):
        try:
            return self.evaluate(SNAPSHOT) or {"shown": -1}
        except RuntimeError:
            return {"shown": -1}  # between documents while the page loads

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def matches(snapshot, request, wanted):
    if snapshot.get("shown", -1) < request:
        return False
    seen = snapshot.get("seen", {})
    return all(seen.get(field, "") == value for field, value in wanted.items())


def expect(browser, words):
    request = int(words[0])
    wanted = dict(word.split("=", 1) for word in words[1:])
    deadline = time.monotonic() + 15
    while True:
        snapshot = browser.snapshot()
        if matches(snapshot, request, wanted):
            return "ok %d %s" % (snapshot["delay"], json.dumps(snapshot["seen"], sort_keys=True))
        if time.monotonic() > deadline:
            return "failed " + json.dumps(snapshot, sort_keys=True)
        time.sleep(0.005)


def shot(browser, words):
    path = words[0]
    snapshot = browser.snapshot()
    save_screenshot(browser, path)
    colours = []
    left, top, width, height = snapshot.get("box", [0, 0, 1920, 1080])
    scale = min(width / 1920, height / 1080)
    x0 = left + (width - 1920 * scale) / 2
    y0 = top + (height - 1080 * scale) / 2
    for point in words[1:]:
        x, y = (float(v) for v in point.split(","))
        px, py = int(x0 + x * scale), int(y0 + y * scale)
        colour = subprocess.run(["convert", path, "-format", "%%[hex:p{%d,%d}]" % (px, py), "info:"],
                                capture_output=True, text=True).stdout.strip()
        colours.append(colour[:6].upper())
    return " ".join(["ok"] + colours)


def save_screenshot(browser, path):
    data = browser.call("Page.captureScreenshot", {"format": "png"})["data"]
    with open(path + ".tmp", "wb") as picture:
        picture.write(base64.b64decode(data))
    os.replace(path + ".tmp", path)


def watch(browser, path):
    shown = None
    while True:
        snapshot = browser.snapshot()
        if snapshot.get("shown", -1) >= 0 and snapshot["shown"] != shown:
            shown = snapshot["shown"]
            save_screenshot(browser, path)
            with open(path + ".requests.tmp", "w") as count:
                count.write("%d\n" % shown)
            os.replace(path + ".requests.tmp", path + ".requests")
        time.sleep(0.2)


def main():
    args = sys.argv[1:]
    watched = None
    if "--watch" in args:
        at = args.index("--watch")
        watched = args[at + 1]
        del args[at:at + 2]
    url, workdir = args[0], args[1]
    size = args[2] if len(args) > 2 else "960,580"
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    browser = Browser(workdir, size.replace("x", ","))
    try:
        browser.open(url)
        if watched:
            watch(browser, watched)
        for line in sys.stdin:
            # Words are separated by tabs (so that a value may hold spaces), or else by blanks.
            line = line.rstrip("\n")
            words = [word for word in line.split("\t") if word] if "\t" in line else line.split()
            if not words:
                continue
            if words[0] == "quit":
                break
            try:
                if words[0] == "expect":
                    answer = expect(browser, words[1:])
                elif words[0] == "shot":
                    answer = shot(browser, words[1:])
                else:
                    answer = "failed unknown command " + words[0]
            except (RuntimeError, ValueError, OSError) as error:
                answer = "failed " + str(error).replace("\n", " ")
            print(answer, flush=True)
    finally:
        browser.close()


if __name__ == "__main__":
    main()
