#!/usr/bin/env python3
"""Turns the raw results of bench/run into one Markdown table of figures against targets."""

import json
import os
import platform
import sys
import time

results, load = sys.argv[1], sys.argv[2]


def read(name):
    with open(os.path.join(results, name)) as file:
        return json.load(file)


windows = read("windows.json")
medians = {}
failures = {}
for run in windows["benchmarks"]:
    name = run["name"].split("/")[0]
    if run.get("error_occurred"):
        failures[name] = run.get("error_message", "failed")
    else:
        medians[name] = run["median_ms"]

memory = read("memory.json")
startup_ms = read("startup.json")["results"][0]["median"] * 1e3

rows = []


def ms(value):
    return f"{value:,.1f} ms" if value < 100 else f"{value:,.0f} ms"


def timed(operation, name, limit):
    if name in failures:
        rows.append((operation, f"failed: {failures[name]}", f"under {limit:,} ms", "no"))
        return None
    value = medians[name]
    rows.append((operation, ms(value), f"under {limit:,} ms", "yes" if value < limit else "no"))
    return value


def against_plain(operation, name, plain):
    if name in failures or plain is None:
        rows.append((operation, f"failed: {failures.get(name, 'no plain write')}", "within 2x of the plain write", "no"))
        return
    value = medians[name]
    ratio = value / plain
    rows.append((operation, f"{ms(value)} = {ratio:.2f}x the plain write", "within 2x of the plain write",
                 "yes" if ratio <= 2 else "no"))


opened = timed("open 10,000 sections x 10 keys, dialog's answer to painted list", "open 10,000 sections x 10 keys", 100)
tabbar = medians.get("QTabBar filled with the same 10,000 names")
if opened is not None and tabbar is not None:
    ratio = tabbar / opened
    rows.append(("... against a QTabBar filled with the same names", f"QTabBar {tabbar / 1e3:,.1f} s = {ratio:,.0f}x slower",
                 "at least 300x", "yes" if ratio >= 300 else "no"))
else:
    rows.append(("... against a QTabBar filled with the same names", "failed", "at least 300x", "no"))
million = "open 1,000,000 sections x 10 keys"
if million in failures:
    rows.append(("open 1,000,000 sections x 10 keys (330 MB)", f"failed: {failures[million]}", "under 1,000 ms", "no"))
else:
    run = next(r for r in windows["benchmarks"] if r["name"].split("/")[0] == million)
    value = run["median_ms"]
    rows.append(("open 1,000,000 sections x 10 keys (330 MB)",
                 f"{ms(value)}, reading the file {ms(run['floor_median_ms'])}", "under 1,000 ms",
                 "yes" if value < 1000 else "no"))
# The click beside its floor in the same run: the same window repainted whole with nothing changed.
click, click_floor = "click a tab of the 10,000-section file", "click floor: repaint the whole window unchanged"
click_target = "under 2 ms and within 2x of the floor"
if click in failures or click_floor in failures:
    rows.append(("click a tab of that file (one section reloaded)",
                 f"failed: {failures.get(click) or failures.get(click_floor)}", click_target, "no"))
else:
    ratio = medians[click] / medians[click_floor]
    rows.append(("click a tab of that file (one section reloaded)",
                 f"{ms(medians[click])}, floor (whole window repainted unchanged) {ms(medians[click_floor])} = {ratio:.2f}x",
                 click_target, "yes" if medians[click] < 2 and ratio <= 2 else "no"))
timed("list a section of 100,000 keys", "list a section of 100,000 keys", 150)
timed("\"  Sort Tabs\" with 10,000 tabs", "Sort Tabs with 10,000 tabs", 100)
timed("\"Tab Jumper\" with 10,000 tabs", "Tab Jumper with 10,000 tabs", 100)
plain = medians.get("plain write-fsync-rename of 50 MB")
rows.append(("plain write-fsync-rename of the same 50 MB (reference)",
             ms(plain) if plain is not None else "failed", "", ""))
against_plain("\"Edit Value\" save in a 50 MB file", "Edit Value save in a 50 MB file", plain)
against_plain("`quelmark-ini set` on a 50 MB file", "quelmark-ini set on a 50 MB file", plain)
against_plain("`quelmark-ini edit` of 1,000 `--set`s on a 50 MB file", "quelmark-ini edit of 1,000 sets on a 50 MB file", plain)

file_bytes = memory["file_bytes"]
increase = (memory["opened_hwm_kib"] - memory["empty_hwm_kib"]) * 1024
ratio = increase / file_bytes
rows.append((f"peak memory after opening a {file_bytes / 2**20:.0f} MiB file, above the empty program's "
             f"{memory['empty_hwm_kib'] / 1024:.0f} MiB",
             f"+{increase / 2**20:.0f} MiB = {ratio:.2f}x the file", "under 3x the file",
             "yes" if memory["ok"] and ratio < 3 else "no"))
rows.append(("start-up to the first painted main window", ms(startup_ms), "under 300 ms",
             "yes" if startup_ms < 300 else "no"))

# The tool as a whole process, each figure beside its floor from the same run.
floors = {"cat": "`cat`", "plain write": "the plain write", "read + write": "read + write",
          "QtCore": "only loading QtCore"}
tools = read("tools.json") if os.path.exists(os.path.join(results, "tools.json")) else None
if tools is None:
    rows.append(("`quelmark-ini` as a whole process", "failed: see tools.log", "", "no"))
for row in tools["rows"] if tools else []:
    floor = floors[row["floor"]]
    target = f"within {row['target']}x {floor}" if row["target"] else ""
    if "error" in row:
        rows.append((row["operation"], f"failed: {row['error']}", target, "no"))
        continue
    ratio = row["seconds"] / row["floor_seconds"]
    figure = f"{ms(row['seconds'] * 1e3)}, {floor} {ms(row['floor_seconds'] * 1e3)}: {ratio:.2f}x"
    met = ratio <= row["target"] if row["target"] else None
    if "memory_mib" in row:
        peak_mib = row["peak_kib"] / 1024
        figure += f", peak memory {peak_mib:.1f} MiB"
        target += f", peak memory under {row['memory_mib']} MiB"
        met = met and peak_mib < row["memory_mib"]
    rows.append((row["operation"], figure, target, "" if met is None else "yes" if met else "no"))

print(f"Quelmark benchmarks, {time.strftime('%Y-%m-%d %H:%M')}, {os.cpu_count()} cores, "
      f"load average {load} at the start, Qt platform {os.environ.get('QT_QPA_PLATFORM', '?')}, {platform.machine()}. "
      "Times are medians.")
print()
print("| operation | figure | target | met |")
print("|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
if tools:
    print()
    print(f"The tool's figures are medians of turns taken with their floors; load average {tools['load_at_start']} "
          f"as they began, {tools['load_at_end']} as they ended.")
