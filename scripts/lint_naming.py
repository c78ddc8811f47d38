#!/usr/bin/env python3
"""The naming check (clang-tidy, .clang-tidy) over the native build's translation units, each
run only when something it reads has changed since it last passed.

A unit that passes is remembered in a cache outside the clone, under a key made of everything
the check reads: clang-tidy's version, .clang-tidy, the compile command (without the flags for
optimisation and debug information, which shape only the object code), and the content of the
source and of every header the compiler recorded for it (ninja's dependency log). Paths inside
the clone are keyed relative to it, so that every clone on a machine shares the cache, as it
shares the compiler's. Prints the findings of the units that fail; exits 1 when any does.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


# Flags that change the object code but nothing the check sees.
CODE_GENERATION_FLAGS = re.compile(r"(?<=\s)-(?:O[0-3sgz]?|g[0-3]?)(?=\s|$)")


def object_of(command):
    args = shlex.split(command)
    return args[args.index("-o") + 1] if "-o" in args else None


def header_deps(build):
    """Object path -> the files the compiler read for it, from ninja's dependency log."""
    out = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True, check=True).stdout
    deps, current = {}, None
    for line in out.splitlines():
        if line and not line[0].isspace():
            current = line.split(":", 1)[0]
            deps[current] = []
        elif line.strip() and current is not None:
            deps[current].append(line.strip())
    return deps


class Hasher:
    def __init__(self, root):
        self.root = root
        self.files = {}

    def relative(self, path):
        return os.path.relpath(path, self.root) if path.startswith(self.root + os.sep) else path

    def file(self, path):
        if path not in self.files:
            try:
                with open(path, "rb") as f:
                    self.files[path] = hashlib.sha256(f.read()).hexdigest()
            except OSError:
                self.files[path] = "missing"
        return self.files[path]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--files", required=True, help="regular expression of the sources to check")
    parser.add_argument("--cache", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    args = parser.parse_args()
    root, build = os.path.realpath(args.root), os.path.realpath(args.build)
    os.makedirs(args.cache, exist_ok=True)

    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True, check=True).stdout
    hasher = Hasher(root)
    common = hashlib.sha256((version + hasher.file(os.path.join(root, ".clang-tidy"))).encode()).hexdigest()
    deps = header_deps(build)
    units = [u for u in json.load(open(os.path.join(build, "compile_commands.json")))
             if re.search(args.files, u["file"])]

    def key_of(unit):
        h = hashlib.sha256(common.encode())
        command = CODE_GENERATION_FLAGS.sub("", unit["command"])
        h.update(command.replace(root, "<root>").replace(build, "<build>").encode())
        read = {unit["file"]}
        for dep in deps.get(object_of(unit["command"]) or "", []):
            read.add(os.path.normpath(os.path.join(build, dep)))
        for path in sorted(read):
            h.update(f"{hasher.relative(path)}={hasher.file(path)}\n".encode())
        return h.hexdigest()

    def check(unit):
        key = key_of(unit)
        marker = os.path.join(args.cache, key)
        if os.path.exists(marker):
            return True, True, ""
        run = subprocess.run(["clang-tidy", "-p", build, "--quiet", unit["file"]], capture_output=True, text=True)
        findings = "\n".join(line for line in (run.stdout + run.stderr).splitlines()
                             if re.search(r"(error|warning): ", line))
        clean = run.returncode == 0 and not findings
        if clean:
            open(marker, "w").close()
        return False, clean, findings or (run.stdout + run.stderr)

    failed, unchanged = [], 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for cached, clean, findings in pool.map(check, units):
            unchanged += cached
            if not clean:
                failed.append(findings)
    print(f"lint: {len(units)} units, {unchanged} unchanged since they passed")
    if failed:
        print("\n".join(sorted(set("\n".join(failed).splitlines()))))
        sys.exit(1)


if __name__ == "__main__":
    main()
