#!/usr/bin/env python3
"""Solvane against the tools users would pick instead: one table.

    bench/compare.py [options] <build-dir>

Generates (once, deterministically) GPX collections, object lists and a
directory of JPEG pictures under <build-dir>/bench-compare (or --work), then
runs each job several times, Solvane's commands and the peers' commands
interleaved run by run, so that the ratios hold on a noisy machine, and
prints one table: median wall time, peak resident memory (getrusage of the
child: it includes the touched pages of files a program maps) and the peak
of its anonymous memory (RssAnon sampled every 10 ms: what the program
allocates itself), and the ratios peer/Solvane. Peers that are not
installed are left out of the table. The benchmarks are never run as timed
tests; --quick runs every job once on tiny inputs, as a smoke test.

Options:
  --quick        tiny inputs, one run each (about ten seconds)
  --runs N       runs of each Solvane command (default 5; 1 with --quick)
  --peer-runs N  runs of each peer command (default 3; 1 with --quick)
  --work DIR     data and output folder (default <build-dir>/bench-compare[-quick])
  --only LIST    comma-separated jobs: read,times,locate,tag,build,stamp (default all)
  --clean        remove the work folder at the end (the data is kept otherwise,
                 so that a second run skips the generation)

Exit status 0, or 1 when a Solvane command fails or gives wrong output.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# Data sets: name -> (GPX files, points per file). benchgen writes a log a
# day, each a random walk with a point every 1 to 6 s and a pause of 5 to 20
# minutes about every 600 points; 10^4 points make a realistic day of about
# 1.1 MB of GPX.
FULL = {
    "sets": {"1e3": (1, 1000), "1e4": (1, 10000), "1e5": (10, 10000), "1e6": (100, 10000),
             "1e7": (1000, 10000)},
    "objects": 10 ** 6, "main": "1e6", "photos": 2000, "big": "1e7",
    "build": ["1e5", "1e6", "1e7"], "lists": [10 ** 3, 10 ** 4, 10 ** 5, 10 ** 6],
}
QUICK = {
    "sets": {"1e3": (1, 1000), "1e4": (10, 1000)},
    "objects": 10 ** 4, "main": "1e4", "photos": 20, "big": "1e4",
    "build": ["1e3", "1e4"], "lists": [10 ** 3, 10 ** 4],
}

ENV = dict(os.environ, TZ="UTC", LC_ALL="C")  # photo times are UTC for every tool


def log(text):
    print(text, file=sys.stderr, flush=True)


def power(n):
    """10^k text of a count, or the count itself."""
    k = len(str(n)) - 1
    return f"10^{k}" if n == 10 ** k else str(n)


# ---------------------------------------------------------------- measuring --

def rss_anon_kb(pid):
    try:
        with open(f"/proc/{pid}/status", "rb") as f:
            for line in f:
                if line.startswith(b"RssAnon:"):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return None


class Run:
    def __init__(self, seconds, rss_kb, anon_kb, status, cpu=0.0):
        self.seconds, self.rss_kb, self.anon_kb, self.status = seconds, rss_kb, anon_kb, status
        self.cpu = cpu  # user + system seconds


# GNU time forks the measured program from its own small process. A child
# forked (or vforked) straight from this interpreter would inherit its
# resident set of about 14 MB as the floor of its peak (the kernel keeps the
# high-water mark of the memory image that exec replaces).
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def child_pid(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            words = f.read().split()
        return int(words[0]) if words else None
    except (OSError, ValueError):
        return None


def run_once(argv, cwd, out, err):
    """Runs one command; wall seconds, peak RSS, sampled peak RssAnon, exit status."""
    peak = [None]
    done = threading.Event()
    rss_file = out + ".rss"
    if GNU_TIME:
        argv = [GNU_TIME, "-f", "%M", "-o", rss_file] + argv
    with open(out, "wb") as fo, open(err, "wb") as fe:
        start = time.perf_counter()
        child = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=fo, stderr=fe,
                                 env=ENV)

        def sample():
            pid = None if GNU_TIME else child.pid
            while not done.wait(0.01):
                pid = pid or child_pid(child.pid)
                kb = rss_anon_kb(pid) if pid else None
                if kb is not None and (peak[0] is None or kb > peak[0]):
                    peak[0] = kb

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        done.set()
        child.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
    sampler.join()
    # The processor times include those of the children that GNU time
    # waited for, to the microsecond (its own %U and %S count in 10 ms).
    rss_kb, cpu = usage.ru_maxrss, usage.ru_utime + usage.ru_stime
    if GNU_TIME:
        try:  # the last line: GNU time may put a note about the status before it
            rss_kb = int(open(rss_file).read().split()[-1])
        except (OSError, ValueError, IndexError):
            rss_kb = 0
    return Run(seconds, rss_kb, peak[0], child.returncode, cpu)


class Command:
    """One side of a job: a sequence of steps (argv, cwd, stdout file) timed together."""

    def __init__(self, label, steps, runs, before=None, accept=None):
        self.label, self.steps, self.runs, self.before = label, steps, runs, before
        self.accept = accept  # accept(status, stdout path): a non-zero status that is no failure
        self.results = []  # one Run per run: summed seconds, peak memory of the steps

    def run(self, outdir, tag):
        if self.before:
            self.before()
        total, cpu, rss, anon, status = 0.0, 0.0, 0, None, 0
        for k, (argv, cwd, out) in enumerate(self.steps):
            out = out or os.path.join(outdir, f"{tag}.{k}.out")
            r = run_once(argv, cwd, out, os.path.join(outdir, f"{tag}.{k}.err"))
            total += r.seconds
            cpu += r.cpu
            rss = max(rss, r.rss_kb)
            if r.anon_kb is not None:
                anon = max(anon or 0, r.anon_kb)
            if r.status != 0 and not (self.accept and self.accept(r.status, out)):
                status = r.status
                break
        self.results.append(Run(total, rss, anon, status, cpu))
        return status

    def failed(self):
        return any(r.status != 0 for r in self.results)

    def seconds(self):
        return statistics.median(r.seconds for r in self.results)

    def cpu(self):
        return statistics.median(r.cpu for r in self.results)

    def rss_mb(self):
        return max(r.rss_kb for r in self.results) / 1024

    def anon_mb(self):
        values = [r.anon_kb for r in self.results if r.anon_kb is not None]
        return max(values) / 1024 if values else None


def measure(name, commands, outdir):
    """Runs the commands interleaved: run 1 of each, then run 2 of each, ..."""
    for r in range(max(c.runs for c in commands)):
        for c in commands:
            if r < c.runs and not c.failed():
                log(f"  {name}: {c.label} run {r + 1}/{c.runs}")
                tag = f"{name}.{c.label.split()[0]}"
                if c.run(outdir, tag) != 0:
                    log(f"  {c.label} failed with status {c.results[-1].status}: see {outdir}/{tag}.*.err")


# --------------------------------------------------------------- the data --

def generate(cfg, bin_dir, work):
    for name, (files, per) in cfg["sets"].items():
        d = os.path.join(work, name)
        params = f"benchgen {files} {per} {cfg['objects']}\n"
        stamp = os.path.join(d, "params.txt")
        if os.path.exists(stamp) and open(stamp).read() == params:
            continue
        log(f"generating {files} x {per} points, {cfg['objects']} objects in {d}")
        shutil.rmtree(d, ignore_errors=True)
        subprocess.run([os.path.join(bin_dir, "benchgen"), d, str(files), str(per),
                        str(cfg["objects"])], check=True, stdout=subprocess.DEVNULL)
        with open(stamp, "w") as f:
            f.write(params)
    main = os.path.join(work, cfg["main"])
    stamp = os.path.join(main, "photos.txt")
    params = f"gen_photos {cfg['photos']}\n"
    if not (os.path.exists(stamp) and open(stamp).read() == params):
        log(f"generating {cfg['photos']} JPEG pictures in {main}/photos")
        shutil.rmtree(os.path.join(main, "photos"), ignore_errors=True)
        subprocess.run([sys.executable, os.path.join(HERE, "gen_photos.py"),
                        os.path.join(main, "gpx"), os.path.join(main, "photos"),
                        str(cfg["photos"])], check=True, stdout=subprocess.DEVNULL)
        with open(stamp, "w") as f:
            f.write(params)
    # Object lists of 10^3 and up: the first lines of the big set's list.
    with open(os.path.join(work, cfg["big"], "objects.txt"), "rb") as f:
        lines = f.readlines()
    for n in cfg["lists"]:
        path = os.path.join(work, f"objects_{n}.txt")
        if not os.path.exists(path):
            with open(path, "wb") as f:
                f.writelines(lines[:n])
    # The same list in time order, as photoinfo lists a camera's pictures:
    # the searches then stay in the same tracks and pages.
    path = os.path.join(work, "objects_in_time_order.txt")
    if not os.path.exists(path):
        digits = bytes(range(48, 58))
        key = lambda line: bytes(c for c in line.split(b" ", 1)[1] if c in digits)  # noqa: E731
        with open(path, "wb") as f:
            f.writelines(sorted(lines, key=key))


def gpx_files(set_dir):
    return sorted(os.path.join("gpx", n) for n in os.listdir(os.path.join(set_dir, "gpx"))
                  if n.endswith(".gpx"))


def data_bytes(set_dir):
    return sum(os.path.getsize(os.path.join(set_dir, p)) for p in gpx_files(set_dir))


def count_lines(path, prefix=None):
    with open(path, "rb") as f:
        return sum(1 for line in f if prefix is None or line.startswith(prefix))


# ---------------------------------------------------------------- the jobs --

class Row:
    def __init__(self, job, solvane, peer=None, rate=None, target=None):
        self.job, self.solvane, self.peer, self.rate, self.target = job, solvane, peer, rate, target


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[1].strip(),
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--runs", type=int)
    ap.add_argument("--peer-runs", type=int)
    ap.add_argument("--work")
    ap.add_argument("--only", default="read,times,locate,tag,build,stamp")
    ap.add_argument("--clean", action="store_true")
    args = ap.parse_args()
    cfg = QUICK if args.quick else FULL
    runs = args.runs or (1 if args.quick else 5)
    peer_runs = args.peer_runs or (1 if args.quick else 3)
    jobs = set(args.only.split(","))
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    work = os.path.abspath(args.work or os.path.join(args.build, "bench-compare" + ("-quick" if args.quick else "")))
    outdir = os.path.join(work, "out")
    os.makedirs(outdir, exist_ok=True)

    tool = {t: os.path.join(bin_dir, t) for t in ("benchgen", "trailbase", "geostamp", "photoinfo", "phototag")}
    missing = [t for t, p in tool.items() if not os.access(p, os.X_OK)]
    if missing:
        sys.exit(f"compare.py: not built in {bin_dir}: {' '.join(missing)}")
    peer = {t: shutil.which(t) for t in ("gpsbabel", "exiv2", "exiftool", "gpscorrelate")}

    generate(cfg, bin_dir, work)
    main_dir = os.path.join(work, cfg["main"])
    points_main = cfg["sets"][cfg["main"]][0] * cfg["sets"][cfg["main"]][1]
    gpx_main = gpx_files(main_dir)
    photos = sorted(os.path.join("photos", n) for n in os.listdir(os.path.join(main_dir, "photos")))
    mb_main = data_bytes(main_dir) / 1e6
    rows, notes, bad = [], [], []

    def solvane(label, steps):
        return Command(label, steps, runs)

    def peer_cmd(label, steps, before=None, accept=None):
        return Command(label, steps, peer_runs, before, accept)

    def exiftool_geotag():
        # exiftool cannot geotag without writing: it writes fresh copies.
        exout = os.path.join(work, "exiftool-geotagged")
        return peer_cmd("exiftool -geotag", [(
            ["exiftool", "-geotag", "gpx/*.gpx", "-Geotime<${DateTimeOriginal}+00:00",
             "-o", exout + "/", "photos"], main_dir, None)],
            before=lambda: shutil.rmtree(exout, ignore_errors=True))

    def check(ok, what):
        if not ok:
            bad.append(what)
            log(f"WRONG: {what}")

    # Reading and building the main collection: trailbase against GPSBabel's read.
    if "read" in jobs or "build" in jobs:
        tb = solvane("trailbase", [([tool["trailbase"], "gpx/", "read.zeru"], main_dir, None)])
        cmds = [tb]
        if "read" in jobs and peer["gpsbabel"]:
            babel = ["gpsbabel", "-i", "gpx"] + [a for p in gpx_main for a in ("-f", p)]
            cmds.append(peer_cmd("gpsbabel -o unicsv", [(babel + ["-o", "unicsv", "-F", "/dev/null"],
                                                         main_dir, None)]))
        measure("read", cmds, outdir)
        job = f"build {power(points_main)} points ({len(gpx_main)} GPX, {mb_main:.0f} MB)"
        rate = ("points/s", points_main)
        if len(cmds) > 1:
            rows.append(Row(job, tb, cmds[1], rate, ("time", 20, "mem", 2)))
        elif "read" in jobs:
            rows.append(Row(job, tb, None, rate))
        built = {cfg["main"]: tb}

    # Picture-taken times of the pictures.
    if "times" in jobs:
        pi_out = os.path.join(outdir, "times.photoinfo.txt")
        pi = solvane("photoinfo -t", [([tool["photoinfo"], "-t", "photos/"], main_dir, pi_out)])
        cmds = [pi]
        if peer["exiv2"]:
            cmds.append(peer_cmd("exiv2 -g DateTimeOriginal",
                                 [(["exiv2", "-g", "Exif.Photo.DateTimeOriginal", "pr"] + photos,
                                   main_dir, None)]))
        if peer["exiftool"]:
            cmds.append(peer_cmd("exiftool -DateTimeOriginal",
                                 [(["exiftool", "-s3", "-DateTimeOriginal", "photos"], main_dir, None)]))
        measure("times", cmds, outdir)
        if not pi.failed():
            check(count_lines(pi_out) == len(photos), f"photoinfo -t listed {count_lines(pi_out)} of {len(photos)} pictures")
        job = f"picture times of {len(photos)} JPEGs"
        targets = {"exiv2": ("time", 3), "exiftool": ("time", 50)}
        for c in cmds[1:]:
            rows.append(Row(job, pi, c, ("files/s", len(photos)), targets[c.label.split()[0]]))
        if len(cmds) == 1:
            rows.append(Row(job, pi, None, ("files/s", len(photos))))

    # Locating the pictures against the main collection, end to end.
    if "locate" in jobs:
        lst = os.path.join(outdir, "locate.list.txt")
        located = os.path.join(outdir, "locate.geostamp.txt")
        e2e = solvane("trailbase+photoinfo+geostamp", [
            ([tool["trailbase"], "gpx/", "locate.zeru"], main_dir, None),
            ([tool["photoinfo"], "-t", "photos/"], main_dir, lst),
            ([tool["geostamp"], "-x=locate.zeru", lst], main_dir, located)])
        cmds = [e2e]
        if peer["gpscorrelate"]:
            # gpscorrelate ends with status 2 when a picture could not be matched.
            completed = lambda status, out: b"Completed correlation" in open(out, "rb").read()  # noqa: E731
            cmds.append(peer_cmd("gpscorrelate -n", [(["gpscorrelate", "-n"] +
                                 [a for p in gpx_main for a in ("-g", p)] + photos, main_dir, None)],
                                 accept=completed))
        if peer["exiftool"]:
            cmds.append(exiftool_geotag())
        measure("locate", cmds, outdir)
        job = f"locate {len(photos)} JPEGs, {power(points_main)} points"
        if not e2e.failed():
            with open(located, "rb") as f:
                n = sum(1 for line in f if b'" "unknown' not in line)
            check(count_lines(located) == len(photos), f"geostamp printed {count_lines(located)} lines for {len(photos)} pictures")
            notes.append(f"located: Solvane {n} of {len(photos)}")
            for c in cmds[1:]:
                if c.failed():
                    continue
                tag = f"locate.{c.label.split()[0]}.0"
                if c.label.startswith("gpscorrelate"):
                    text = open(os.path.join(outdir, tag + ".out"), errors="replace").read()
                    matched = [line.split()[1] for line in text.splitlines() if line.startswith("Matched:")]
                    notes.append(f"gpscorrelate {matched[0] if matched else '?'}")
                else:
                    text = open(os.path.join(outdir, tag + ".out"), errors="replace").read()
                    made = [line.split()[0] for line in text.splitlines() if "image files created" in line]
                    notes.append(f"exiftool {made[0] if made else 0} (it extrapolates up to 30 min past a track)")
        targets = {"gpscorrelate": ("time", 20), "exiftool": None}
        for c in cmds[1:]:
            rows.append(Row(job, e2e, c, ("photos/s", len(photos)), targets[c.label.split()[0]]))
        if len(cmds) == 1:
            rows.append(Row(job, e2e, None, ("photos/s", len(photos))))

    # Writing the positions into the pictures, end to end: every tool starts
    # from fresh copies (made before each run, not timed) and writes them.
    if "tag" in jobs:
        def fresh_copy(dest):
            def make():
                shutil.rmtree(dest, ignore_errors=True)
                shutil.copytree(os.path.join(main_dir, "photos"), dest)
            return make
        tag_dir = os.path.join(work, "phototag-tagged")
        tagged = os.path.join(outdir, "tag.phototag.txt")
        pt = Command("trailbase+phototag", [
            ([tool["trailbase"], "gpx/", "tag.zeru"], main_dir, None),
            ([tool["phototag"], "-x=tag.zeru", tag_dir + "/"], main_dir, tagged)], runs, fresh_copy(tag_dir))
        side_dir = os.path.join(work, "phototag-sidecars")
        ps = Command("trailbase+phototag -s", [
            ([tool["trailbase"], "gpx/", "tag.zeru"], main_dir, None),
            ([tool["phototag"], "-s", "-x=tag.zeru", side_dir + "/"], main_dir, None)], runs, fresh_copy(side_dir))
        cmds = [pt, ps]
        if peer["gpscorrelate"]:
            gc_dir = os.path.join(work, "gpscorrelate-tagged")
            completed = lambda status, out: b"Completed correlation" in open(out, "rb").read()  # noqa: E731
            cmds.append(peer_cmd("gpscorrelate", [(["gpscorrelate"] + [a for p in gpx_main for a in ("-g", p)] +
                                                   [os.path.join(gc_dir, n) for n in sorted(os.listdir(
                                                       os.path.join(main_dir, "photos")))], main_dir, None)],
                                 before=fresh_copy(gc_dir), accept=completed))
        if peer["exiftool"]:
            cmds.append(exiftool_geotag())
        measure("tag", cmds, outdir)
        job = f"write {len(photos)} JPEGs, {power(points_main)} points"
        if not pt.failed():
            finished = [line for line in open(os.path.join(outdir, "tag.trailbase+phototag.1.err"), errors="replace")
                        if line.startswith("Finished")]
            written = finished[-1].split("written: ")[1].split(",")[0] if finished else "?"
            check(count_lines(tagged) == len(photos), f"phototag printed {count_lines(tagged)} lines for {len(photos)} pictures")
            notes.append(f"phototag wrote {written} of {len(photos)}")
        targets = {"gpscorrelate": ("time", 10), "exiftool": ("time", 100)}
        for c in cmds[2:]:
            rows.append(Row(job, pt, c, ("photos/s", len(photos)), targets[c.label.split()[0]]))
        if len(cmds) == 2:
            rows.append(Row(job, pt, None, ("photos/s", len(photos))))
        rows.append(Row(f"write {len(photos)} XMP sidecars (-s), {power(points_main)} points", ps, None,
                        ("photos/s", len(photos))))

    # Scaling: trailbase over 10^5..10^7 points; geostamp against 10^3..10^7 points.
    if "build" in jobs:
        for name in cfg["build"]:
            files, per = cfg["sets"][name]
            d = os.path.join(work, name)
            if name not in built:
                c = solvane("trailbase", [([tool["trailbase"], "gpx/", "read.zeru"], d, None)])
                measure(f"build{name}", [c], outdir)
                built[name] = c
            rows.append(Row(f"scaling: trailbase {power(files * per)} points ({files} files)",
                            built[name], None, ("points/s", files * per)))
    if "stamp" in jobs:
        for name, (files, per) in cfg["sets"].items():
            d = os.path.join(work, name)
            db = os.path.join(d, "read.zeru")
            if not os.path.exists(db) or os.path.getmtime(db) < os.path.getmtime(os.path.join(d, "params.txt")):
                subprocess.run([tool["trailbase"], "gpx/", "read.zeru"], cwd=d, check=True,
                               stderr=subprocess.DEVNULL)
            out = os.path.join(outdir, f"stamp{name}.txt")
            c = solvane("geostamp", [([tool["geostamp"], "-x=read.zeru", "objects.txt"], d, out)])
            measure(f"stamp{name}", [c], outdir)
            if not c.failed():
                check(count_lines(out) == cfg["objects"], f"geostamp printed {count_lines(out)} of {cfg['objects']} lines")
            target = ("rate", 2e6) if name == "1e7" else None
            rows.append(Row(f"scaling: geostamp {power(cfg['objects'])} objects, {power(files * per)} points",
                            c, None, ("objects/s", cfg["objects"]), target))
        big = os.path.join(work, cfg["big"])
        out = os.path.join(outdir, "objects_in_time_order.txt")
        c = solvane("geostamp", [([tool["geostamp"], "-x=read.zeru",
                                   os.path.join(work, "objects_in_time_order.txt")], big, out)])
        measure("ordered", [c], outdir)
        files, per = cfg["sets"][cfg["big"]]
        rows.append(Row(f"scaling: geostamp {power(cfg['objects'])} objects in time order, "
                        f"{power(files * per)} points", c, None, ("objects/s", cfg["objects"])))
        for n in cfg["lists"][:-1]:
            out = os.path.join(outdir, f"objects{n}.txt")
            c = solvane("geostamp", [([tool["geostamp"], "-x=read.zeru",
                                       os.path.join(work, f"objects_{n}.txt")], big, out)])
            measure(f"objects{n}", [c], outdir)
            files, per = cfg["sets"][cfg["big"]]
            rows.append(Row(f"scaling: geostamp {power(n)} objects, {power(files * per)} points",
                            c, None, ("objects/s", n)))

    if args.quick:  # tiny inputs prove that the jobs run, not how fast
        for r in rows:
            r.target = None
    print_table(rows, notes, runs, peer_runs)
    if args.clean:
        shutil.rmtree(work, ignore_errors=True)
    failed = [r.solvane.label for r in rows if r.solvane.failed()]
    if failed or bad:
        print("FAILED: " + "; ".join([f"{f} failed" for f in failed] + bad))
        return 1
    return 0


def fmt_mb(mb):
    return "-" if mb is None else (f"{mb:.1f}" if mb < 100 else f"{mb:.0f}")


def fmt_s(s):
    return f"{s:.3f}" if s < 10 else f"{s:.2f}" if s < 100 else f"{s:.1f}"


def fmt_rate(rate, seconds):
    unit, n = rate
    v = n / seconds
    text = f"{v / 1e6:.2f}M" if v >= 1e6 else f"{v / 1e3:.1f}k" if v >= 1e3 else f"{v:.0f}"
    return f"{text} {unit}"


def print_table(rows, notes, runs, peer_runs):
    head = ["job", "Solvane s", "cpu s", "RSS MB", "anon MB", "rate", "peer", "peer s", "cpu s",
            "RSS MB", "anon MB", "time x", "cpu x", "RSS x", "target (on processor time)"]
    lines = []
    for r in rows:
        s = r.solvane
        if s.failed():
            lines.append([r.job, "failed"] + [""] * (len(head) - 2))
            continue
        cells = [r.job, fmt_s(s.seconds()), fmt_s(s.cpu()), fmt_mb(s.rss_mb()), fmt_mb(s.anon_mb()),
                 fmt_rate(r.rate, s.seconds()) if r.rate else ""]
        target = ""
        if r.peer and r.peer.failed():
            cells += [r.peer.label, "failed"] + [""] * 6
        elif r.peer:
            p = r.peer
            tx, mx = p.seconds() / s.seconds(), p.rss_mb() / s.rss_mb()
            cx = p.cpu() / s.cpu() if s.cpu() > 0 else float("inf")
            cells += [p.label, fmt_s(p.seconds()), fmt_s(p.cpu()), fmt_mb(p.rss_mb()),
                      fmt_mb(p.anon_mb()), f"{tx:.1f}x", f"{cx:.1f}x", f"{mx:.1f}x"]
            if r.target:
                # Judged on processor time: on a shared machine the wall
                # time holds the waits for a core, which the ratio of
                # processor times does not.
                ok = cx >= r.target[1] and (len(r.target) < 4 or mx >= r.target[3])
                want = f">={r.target[1]}x" + (f", RSS >={r.target[3]}x" if len(r.target) > 2 else "")
                target = f"{want}: {'met' if ok else 'NOT met'}"
        else:
            cells += [""] * 8
            if r.target:
                v = r.rate[1] / s.cpu() if s.cpu() > 0 else float("inf")
                target = f">={r.target[1] / 1e6:.0f}M/s: {'met' if v >= r.target[1] else 'NOT met'}"
        lines.append(cells + [target])
    widths = [max(len(str(x[i])) for x in [head] + lines) for i in range(len(head))]
    how = "GNU time" if GNU_TIME else "getrusage; floor: this interpreter's ~14 MB"
    print(f"Median of {runs} runs (peers {peer_runs}), interleaved. s: wall seconds; cpu s: user + "
          f"system seconds; RSS: peak resident set ({how}; counts the touched pages of mapped "
          "files); anon: peak RssAnon sampled every 10 ms; x: peer / Solvane")
    for row in [head] + lines:
        print("  ".join(str(c).ljust(w) if i in (0, 6, len(head) - 1) else str(c).rjust(w)
                        for i, (c, w) in enumerate(zip(row, widths))).rstrip())
    if notes:
        print("Located: " + "; ".join(notes).replace("located: ", ""))


if __name__ == "__main__":
    sys.exit(main())
