#!/usr/bin/env python3
"""The viewer at rest beside feh: processor time and wake-ups of the main thread.

    bench/rest-wakeups.py [--viewer PATH] [--image FILE.jpg] [--window 30] [--settle 8] [--rounds 2]

Runs its own Xvfb (1920x1080) and openbox. Each round opens a folder of 20 pictures of
1600 x 1200 (made from --image with ImageMagick's convert, or copies of it where convert is
missing) in each viewer, alternating the viewers, waits --settle seconds (the read-ahead caches
the folder), then over --window seconds reads:

  - CPU: utime + stime of /proc/PID/stat, in % of one core (a clock tick is 10 ms);
  - wake-ups: voluntary + nonvoluntary context switches of /proc/PID/task/*/status, per second,
    of the main thread and of all threads;
  - the machine's free-memory figure in whole megabytes (MemAvailable), polled every 100 ms by
    this script: how often it moved, which is how often a viewer that shows it must redraw.

Vantiro runs twice a round: with the machine's free memory, and (as root, through unshare) in a
mount namespace of its own where /proc/meminfo is a still copy, so that free memory is steady.

Targets: CPU <= 0.1 % of a core, <= 2 wake-ups a second of the main thread while free memory is
steady, side by side with feh. On a machine shared with busy builds the machine's free memory
is rarely steady: its changes per second are printed beside the wake-ups of that row. Exits 1 when it could not measure, else 0 whatever the figures.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def switches(pid):
    """{tid: voluntary + nonvoluntary context switches} of every thread of pid."""
    out = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                n = 0
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        n += int(line.split()[1])
            out[int(tid)] = n
        except OSError:
            pass
    return out


def free_mb():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024 // (1024 * 1024)
    return 0


def steady_meminfo(tmp):
    """A copy of /proc/meminfo's two figures for a private mount, or None without unshare."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return None
    path = os.path.join(tmp, "meminfo")
    with open("/proc/meminfo") as src, open(path, "w") as dst:
        dst.writelines(l for l in src if l.startswith(("MemTotal:", "MemAvailable:")))
    ok = subprocess.run(["unshare", "-m", "sh", "-c", 'mount --bind "$0" /proc/meminfo', path],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    return path if ok else None


def start_x(tmp):
    r, w = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    display = ""
    while not display.endswith("\n"):
        chunk = os.read(r, 16).decode()
        if not chunk:
            raise RuntimeError("Xvfb gave no display")
        display += chunk
    os.close(r)
    # A runtime folder of the run's own: a viewer already running for the user would otherwise
    # take the launch over (the single-instance hand-off).
    runtime = os.path.join(tmp, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    env = dict(os.environ, DISPLAY=":" + display.strip(), HOME=tmp, XDG_CONFIG_HOME=tmp + "/config",
               XDG_RUNTIME_DIR=runtime)
    env.pop("WAYLAND_DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "xcb"
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    return xvfb, wm, env


def make_folder(image, folder):
    os.makedirs(folder, exist_ok=True)
    first = os.path.join(folder, "00.jpg")
    if shutil.which("convert"):
        subprocess.run(["convert", image, "-resize", "1600x1200!", "-quality", "92", first], check=True)
    else:
        shutil.copy(image, first)
    for i in range(1, 20):
        shutil.copy(first, os.path.join(folder, f"{i:02d}.jpg"))
    return first


def measure(command, env, settle, window):
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        time.sleep(settle)
        if proc.poll() is not None:
            raise RuntimeError(f"{command[0]} ended early ({proc.returncode})")
        t0, c0, s0 = time.monotonic(), cpu_ticks(proc.pid), switches(proc.pid)
        moves, last = 0, free_mb()
        while time.monotonic() - t0 < window:
            time.sleep(0.1)
            now = free_mb()
            moves += now != last
            last = now
        t1, c1, s1 = time.monotonic(), cpu_ticks(proc.pid), switches(proc.pid)
        if proc.poll() is not None:
            raise RuntimeError(f"{command[0]} ended during the measure ({proc.returncode})")
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            proc.wait(5)
        except ProcessLookupError:
            pass
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    wall = t1 - t0
    main = (s1.get(proc.pid, 0) - s0.get(proc.pid, 0)) / wall
    every = sum(n - s0.get(tid, 0) for tid, n in s1.items()) / wall
    return {"cpu": 100.0 * (c1 - c0) / HZ / wall, "main": main, "all": every, "moves": moves / wall}


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    p = argparse.ArgumentParser()
    p.add_argument("--viewer", default=os.path.join(top, "build", "vantiro"))
    p.add_argument("--image", help="a JPEG to make the folder from (default: make-samples' 2 MP photo)")
    p.add_argument("--window", type=float, default=30)
    p.add_argument("--settle", type=float, default=8)
    p.add_argument("--rounds", type=int, default=2)
    a = p.parse_args()
    if not os.access(a.viewer, os.X_OK):
        print(f"no viewer at {a.viewer}", file=sys.stderr)
        return 1
    tmp = tempfile.mkdtemp(prefix="rest-wakeups-")
    xvfb = wm = None
    try:
        image = a.image
        if not image:
            samples = os.path.join(tmp, "samples")
            subprocess.run([os.path.join(top, "build", "make-samples"), samples], check=True,
                           stdout=subprocess.DEVNULL)
            image = max((os.path.join(samples, f) for f in os.listdir(samples) if f.endswith(".jpg")),
                        key=os.path.getsize)
        first = make_folder(image, os.path.join(tmp, "pictures"))
        settings = os.path.join(tmp, "vantiro.ini")
        with open(settings, "w") as f:
            f.write("[Window]\nFit=0\n")
        xvfb, wm, env = start_x(tmp)
        venv = dict(env, VANTIRO_SETTINGS=settings)
        viewers = []
        steady = steady_meminfo(tmp)
        if steady:
            # A mount namespace of the viewer's own in which /proc/meminfo holds still.
            viewers.append(("vantiro", ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /proc/meminfo && exec "$@"',
                                        steady, a.viewer, first], venv, "steady"))
        else:
            print("no private mount namespace (needs root and unshare): no steady row", file=sys.stderr)
        viewers.append(("vantiro", [a.viewer, first], venv, "machine"))
        if shutil.which("feh"):
            viewers.append(("feh", ["feh", "--fullscreen", "--sort", "filename", "--start-at", first,
                                    os.path.dirname(first)], env, "machine"))
        else:
            print("feh is not installed: vantiro alone", file=sys.stderr)
        rows = {(name, memory): [] for name, _, _, memory in viewers}
        for r in range(a.rounds):
            for name, command, e, memory in (viewers if r % 2 == 0 else viewers[::-1]):
                rows[(name, memory)].append(measure(command, e, a.settle, a.window))
        print(f"at rest over {a.window:.0f} s, {a.settle:.0f} s after the launch, 20 pictures of 1600 x 1200,"
              f" {a.rounds} rounds alternating")
        print("free memory: 'steady' = the viewer's /proc/meminfo held still; 'machine' = the machine's own,"
              " whose MB figure moved as the last column says")
        print(f"{'viewer':10} {'memory':8} {'round':>5} {'CPU % core':>10} {'main wake/s':>11} {'all wake/s':>10}"
              f" {'free MB moved/s':>15}")
        for (name, memory), results in rows.items():
            for i, m in enumerate(results):
                print(f"{name:10} {memory:8} {i + 1:5d} {m['cpu']:10.3f} {m['main']:11.2f} {m['all']:10.2f}"
                      f" {m['moves'] if memory == 'machine' else 0:15.2f}")

        def median(key, row):
            values = sorted(m[key] for m in rows[row])
            return values[len(values) // 2]

        ours = ("vantiro", "steady") if ("vantiro", "steady") in rows else ("vantiro", "machine")
        feh = ("feh", "machine")
        for key, what, target in (("cpu", "CPU, % of a core", "<= 0.1"), ("main", "main-thread wake-ups/s", "<= 2")):
            line = f"target {what} {target}: vantiro ({ours[1]}) {median(key, ours):.3f}"
            if feh in rows:
                line += f", feh {median(key, feh):.3f} (same run)"
            print(line)
        return 0
    except (OSError, RuntimeError, subprocess.CalledProcessError) as e:
        print(f"could not measure: {e}", file=sys.stderr)
        return 1
    finally:
        for proc in (wm, xvfb):
            if proc:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
