#!/usr/bin/env python3
"""A stand-in C++ compiler for measure.py: runs BENCH_CXX_REAL with the same
arguments and appends "CPU-SECONDS SOURCE" of that run to BENCH_CXX_LOG."""
import os
import subprocess
import sys

args = sys.argv[1:]
proc = subprocess.Popen([os.environ.get("BENCH_CXX_REAL", "c++")] + args)
_, status, usage = os.wait4(proc.pid, 0)
sources = [a for a in args if a.endswith((".cpp", ".cc", ".cxx"))]
if sources:
    source = sources[0]
    cut = source.find("/proc/src/")
    source = source[cut + len("/proc/src/"):] if cut >= 0 else os.path.basename(source)
    line = f"{usage.ru_utime + usage.ru_stime:.3f} {source}\n"
    fd = os.open(os.environ["BENCH_CXX_LOG"], os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    os.write(fd, line.encode())
    os.close(fd)
sys.exit(os.waitstatus_to_exitcode(status))
