#!/usr/bin/env python3
"""Times zevlist side by side with what a user would otherwise run.

Each comparison runs its two commands in pairs, alternating which goes first,
and reports the medians, the median of the per-pair ratios (zevlist's time
over the other's: below 1, zevlist is the faster), the throughput and the
peak resident memory. The input files come from make_zev and are made once,
in the data directory (DIR/bench-data).

Sizes (--size):
  small   1,000 records, 80 KB: a run takes about a millisecond, most of it
          starting the process, so it measures start-up only (CI's smoke run)
  max     32,767 records, 2.6 MB, the largest count a signed 16-bit number
          holds (zevlist numbers on past it): start-up is still about half
          of a run
  medium  1,048,576 records, 84 MB, the default: the listing itself, in a
          few seconds for the whole run (about 600 MB of disk)
  big     13,421,772 records, 1 GiB: the figures of docs/performance.md;
          about 7 GB of disk and a few minutes
"""

import argparse
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time

SIZES = {"small": 1000, "max": 32767, "medium": 1048576, "big": 13421772}
PIPELINE = ("tail -c +81 {input} | dd cbs=80 conv=unblock status=none"
            " | awk '{{printf \"%3d %s\\r\\n\", NR, $0}}'")


def run(command, cwd, shell=False, prepare=None):
    """Runs command once, after prepare() if given, which is not timed;
    returns the seconds it took."""
    if prepare:
        prepare()
    start = time.perf_counter()
    code = subprocess.call(command, cwd=cwd, shell=shell, stdin=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if code != 0:
        sys.exit(f"{command!r} ended with status {code}")
    return seconds


def peak_memory(command, cwd):
    """Peak resident KiB of one run, as GNU time reports it."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, cwd=cwd, stdin=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.split()[-1])


def listing_directory(data, name, target=None):
    """A directory to run zevlist in, whose zevtext.lst is a file or a link."""
    directory = os.path.join(data, name)
    os.makedirs(directory, exist_ok=True)
    listing = os.path.join(directory, "zevtext.lst")
    if os.path.lexists(listing):
        os.remove(listing)
    if target:
        os.symlink(target, listing)
    return directory


def compare(title, ours, theirs, rounds, input_bytes=None):
    """Runs the pairs; prints the row and returns it: title, the two medians
    in seconds and the median ratio ours/theirs. Without input_bytes (an
    empty input), no throughput."""
    times = {"ours": [], "theirs": []}
    ratios = []
    for round_number in range(rounds):
        order = ["ours", "theirs"] if round_number % 2 == 0 else ["theirs", "ours"]
        pair = {}
        for side in order:
            command, cwd, shell, *prepare = ours if side == "ours" else theirs
            seconds = run(command, cwd, shell, *prepare)
            pair[side] = seconds
            times[side].append(seconds)
        ratios.append(pair["ours"] / pair["theirs"])
    ratio = statistics.median(ratios)
    ours_median = statistics.median(times["ours"])
    theirs_median = statistics.median(times["theirs"])
    throughput = f"{input_bytes / ours_median / 1e9:7.2f}" if input_bytes else ""
    print(f"{title:<36} {ours_median * 1000:10.2f} {theirs_median * 1000:10.2f} {ratio:7.2f} {throughput}")
    return title, ours_median, theirs_median, ratio


def machine():
    """The processor, its count and the system, for the chart."""
    model = "an unknown processor"
    try:
        with open("/proc/cpuinfo") as cpuinfo:
            for line in cpuinfo:
                if line.startswith("model name"):
                    model = " ".join(line.split(":", 1)[1].split())
                    break
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, {os.uname().sysname} {os.uname().release}"


def draw_chart(rows, heading, note, path):
    """The ratio of each row as one bar on a linear axis, with a line where
    both commands take the same time: a bar short of it is zevlist the
    faster, one past it zevlist the slower."""
    try:
        import matplotlib
    except ImportError:
        sys.exit("--chart needs matplotlib: Debian's python3-matplotlib, with /usr/bin/python3")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, axes = plt.subplots(figsize=(9.5, 1.9 + 0.6 * len(rows)), dpi=100)
    positions = range(len(rows))
    ratios = [row[3] for row in rows]
    colours = ["#2b6cb0" if ratio <= 1 else "#c05621" for ratio in ratios]
    axes.barh(list(positions), ratios, 0.55, color=colours)
    # The figures in a column of their own, clear of the bars and the line.
    column = max(ratios + [1]) * 1.06
    for position, (title, ours, theirs, ratio) in zip(positions, rows):
        words = f"{1 / ratio:.1f}x as fast" if ratio <= 1 else f"takes {ratio:.1f}x as long"
        milliseconds = f"{ours * 1000:,.0f} ms against {theirs * 1000:,.0f} ms" if theirs >= 0.01 else \
            f"{ours * 1000:.2f} ms against {theirs * 1000:.2f} ms"
        axes.text(column, position, f"{ratio:.2f}: zevlist {words}\n({milliseconds})", va="center",
                  fontsize=9)
    axes.axvline(1, color="black", linewidth=1)
    axes.text(1.02, -0.75, "the same time", fontsize=8)
    axes.set_yticks(list(positions))
    axes.set_yticklabels([row[0] for row in rows])
    axes.invert_yaxis()
    axes.set_ylim(len(rows) - 0.4, -1)
    axes.set_xlim(0, column * 1.6)
    axes.set_xlabel("zevlist's time / the other command's, the median of the pairs: below 1, zevlist is faster")
    axes.set_title(f"{heading}\n{note}", fontsize=9)
    figure.tight_layout()
    # No matplotlib version in the file: the same figures give the same bytes.
    figure.savefig(path, metadata={"Software": None})
    print(f"chart written to {path}")


def instructions(command, cwd):
    """Instructions that callgrind counts for one run of command."""
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                            cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    found = re.search(r"Collected : (\d+)", result.stderr)
    if not found:
        sys.exit("callgrind printed no count:\n" + result.stderr)
    return int(found.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--size", choices=SIZES, default="medium", help="the input (see above; default medium)")
    parser.add_argument("--rounds", type=int, default=11, help="pairs of runs per row (default 11)")
    parser.add_argument("--build", default="build", help="the build directory (default build)")
    parser.add_argument("--baseline", metavar="BUILD",
                        help="another build directory, whose zevlist the last row runs over the listing a byte"
                             " longer beside this one's: what a change costs there")
    parser.add_argument("--chart", metavar="PNG",
                        help="also draw the ratios as a chart into PNG (matplotlib), with the date, machine and"
                             " number of runs; the pipeline's row is left out, since it lists otherwise")
    options = parser.parse_args()

    build = os.path.abspath(options.build)
    zevlist = os.path.join(build, "zevlist")
    data = os.path.join(build, "bench-data")
    os.makedirs(data, exist_ok=True)
    records = SIZES[options.size]
    source = os.path.join(data, f"{options.size}.zev")
    if not os.path.exists(source):
        subprocess.run([os.path.join(build, "bench", "make_zev"), str(records), source], check=True)
    empty = os.path.join(data, "empty.zev")
    open(empty, "wb").close()
    input_bytes = os.path.getsize(source)

    to_file = listing_directory(data, "to-file")
    # An old listing of the input's size, which zevlist reads and compares
    # with the input to its end before it empties it, beside one a byte
    # longer that starts otherwise, which it empties once the first block of
    # each is read; each put back before every run.
    equal_size = os.path.join(data, "equal-size.lst")
    longer = os.path.join(data, "longer.lst")
    shutil.copyfile(source, equal_size)
    with open(equal_size, "r+b") as old:
        old.seek(-1, os.SEEK_END)
        last = old.read(1)
        old.seek(-1, os.SEEK_END)
        old.write(bytes([last[0] ^ 1]))
    shutil.copyfile(equal_size, longer)
    with open(longer, "r+b") as old:
        first = old.read(1)
        old.seek(0)
        old.write(bytes([first[0] ^ 1]))
        old.seek(0, os.SEEK_END)
        old.write(b"x")
    over_equal = listing_directory(data, "over-equal-size")
    over_longer = listing_directory(data, "over-longer")
    to_null = listing_directory(data, "to-null", "/dev/null")
    copy = os.path.join(data, "copy.out")
    rounds = options.rounds

    heading = f"zevlist on {options.size}.zev: {records:,} records, {input_bytes:,} bytes"
    print(f"{heading}; {rounds} pairs per row, medians")
    print("ratio = zevlist's time / the other's, the median of the pairs: below 1, zevlist is faster")
    if records < SIZES["medium"]:
        print(f"(a {options.size} input lists in about a millisecond: these rows measure start-up, not listing)")
    print(f"{'comparison':<36} {'zevlist ms':>10} {'other ms':>10} {'ratio':>7} {'GB/s':>7}")
    rows = [
        compare("to a file vs cat in > out", ([zevlist, source], to_file, False),
                (f"cat {shlex.quote(source)} > {shlex.quote(copy)}", data, True), rounds, input_bytes),
        compare("to /dev/null vs cat in > /dev/null", ([zevlist, source], to_null, False),
                (f"cat {shlex.quote(source)} > /dev/null", data, True), rounds, input_bytes),
        compare("to /dev/null vs the pipeline", ([zevlist, source], to_null, False),
                (PIPELINE.format(input=shlex.quote(source)) + " > /dev/null", data, True), max(3, rounds // 4), input_bytes),
        compare("empty input vs cat of an empty file", ([zevlist, empty], to_null, False),
                (["cat", empty], data, False), rounds * 20),
        compare("over an equal-size listing vs longer",
                ([zevlist, source], over_equal, False,
                 lambda: shutil.copyfile(equal_size, os.path.join(over_equal, "zevtext.lst"))),
                ([zevlist, source], over_longer, False,
                 lambda: shutil.copyfile(longer, os.path.join(over_longer, "zevtext.lst"))), rounds, input_bytes),
    ]
    if options.baseline:
        baseline = os.path.join(os.path.abspath(options.baseline), "zevlist")
        over_longer_baseline = listing_directory(data, "over-longer-baseline")
        rows.append(compare("over a byte longer vs the baseline's",
                            ([zevlist, source], over_longer, False,
                             lambda: shutil.copyfile(longer, os.path.join(over_longer, "zevtext.lst"))),
                            ([baseline, source], over_longer_baseline, False,
                             lambda: shutil.copyfile(longer, os.path.join(over_longer_baseline, "zevtext.lst"))),
                            rounds, input_bytes))
    if options.chart:
        # The pipeline is left out: it gives another listing (byte 79, the
        # fragment, records split at a LF), so its time is no yardstick.
        note = (f"measured {time.strftime('%Y-%m-%d', time.gmtime())} on {machine()}\n"
                f"{rounds} pairs of runs per row ({rounds * 20} for the empty input)")
        draw_chart([row for row in rows if "pipeline" not in row[0]], heading, note, options.chart)

    listing = os.path.join(to_file, "zevtext.lst")
    peak_disk = sum(os.path.getsize(path) for path in (source, copy, listing)) + 4 * input_bytes
    print(f"disk at its peak: {peak_disk / 1e6:,.1f} MB in {data} (the input, cat's copy, the listings and"
          f" the two old listings); remove that directory to free it")

    if os.path.exists("/usr/bin/time"):
        here = peak_memory([zevlist, source], to_null)
        baseline = peak_memory([zevlist, empty], to_null)
        line = (f"peak resident memory: {here} KiB listing {options.size}.zev ({records} records);"
                f" {baseline} KiB for an empty input, which never touches the blocks")
        if options.size != "max":
            largest = os.path.join(data, "max.zev")
            if not os.path.exists(largest):
                subprocess.run([os.path.join(build, "bench", "make_zev"), str(SIZES["max"]), largest], check=True)
            at_max = peak_memory([zevlist, largest], to_null)
            more = at_max - here
            words = f"{abs(more)} KiB {'more' if more > 0 else 'less'}" if more else "the same"
            line += f"; {at_max} KiB for max.zev ({SIZES['max']} records), {words} than for {records} records"
        print(line)

    if shutil.which("valgrind"):
        full = instructions([zevlist, source], to_null)
        start_up = instructions([zevlist, empty], to_null)
        listed = max(records, 1)
        print(f"instructions (callgrind): {full} for {records} records, {start_up} for an empty input:"
              f" {(full - start_up) / listed:.1f} per listed record")
    os.remove(copy)


if __name__ == "__main__":
    main()
