#!/usr/bin/env python3
"""Where the front end's module spends its bytes: code size by function and by namespace.

Reads a module linked with its function names (target tallywise_module_profile, built by
scripts/size-profile.sh) and prints the code and data totals, the largest functions, and the
code grouped by the first namespaces of each function's name, the feature that wrote it.
"""
import argparse
import collections
import subprocess
import sys


def leb128(data, pos):
    result = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        result |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return result, pos


def sections(data):
    if data[:4] != b"\0asm":
        sys.exit("not a WebAssembly module")
    pos = 8
    while pos < len(data):
        section_id = data[pos]
        size, pos = leb128(data, pos + 1)
        yield section_id, data[pos:pos + size]
        pos += size


def imported_functions(payload):
    count, pos = leb128(payload, 0)
    functions = 0
    for _ in range(count):
        for _ in range(2):  # module and field names
            length, pos = leb128(payload, pos)
            pos += length
        kind = payload[pos]
        pos += 1
        if kind == 0:  # function: type index
            _, pos = leb128(payload, pos)
            functions += 1
        elif kind == 1:  # table: element type, limits
            pos += 1
            flags, pos = leb128(payload, pos)
            _, pos = leb128(payload, pos)
            if flags & 1:
                _, pos = leb128(payload, pos)
        elif kind == 2:  # memory: limits
            flags, pos = leb128(payload, pos)
            _, pos = leb128(payload, pos)
            if flags & 1:
                _, pos = leb128(payload, pos)
        elif kind == 3:  # global: type, mutability
            pos += 2
        elif kind == 4:  # tag: attribute, type index
            pos += 1
            _, pos = leb128(payload, pos)
    return functions


def code_sizes(payload):
    count, pos = leb128(payload, 0)
    sizes = []
    for _ in range(count):
        size, body = leb128(payload, pos)
        sizes.append(body - pos + size)
        pos = body + size
    return sizes


def function_names(payload):
    length, pos = leb128(payload, 0)
    if payload[pos:pos + length] != b"name":
        return None
    pos += length
    names = {}
    while pos < len(payload):
        kind = payload[pos]
        size, pos = leb128(payload, pos + 1)
        end = pos + size
        if kind == 1:
            count, pos = leb128(payload, pos)
            for _ in range(count):
                index, pos = leb128(payload, pos)
                length, pos = leb128(payload, pos)
                names[index] = payload[pos:pos + length].decode("utf-8", "replace")
                pos += length
        pos = end
    return names


def demangle(names):
    mangled = [n for n in names if n.startswith("_Z")]
    if not mangled:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(mangled), capture_output=True, text=True, check=True)
    return dict(zip(mangled, out.stdout.splitlines()))


def group_of(name, depth):
    """The first `depth` namespaces or classes of a demangled name ("tw::ledger"), or its library."""
    head = name.split("(", 1)[0]
    for prefix in ("std::", "nlohmann::", "fmt::", "__cxxabiv1::"):
        if head.startswith(prefix) or head.startswith("void " + prefix):
            return prefix.rstrip(":")
    # Template arguments may contain "::"; cut them out before splitting.
    plain, level = [], 0
    for ch in head:
        level += ch == "<"
        if level == 0:
            plain.append(ch)
        level -= ch == ">"
    parts = "".join(plain).split(" ")[-1].split("::")
    if len(parts) == 1:
        return "(C and runtime)"
    return "::".join(parts[:min(depth, len(parts) - 1)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("module")
    parser.add_argument("--top", type=int, default=40, help="largest functions to list")
    parser.add_argument("--depth", type=int, default=2, help="namespaces per group")
    args = parser.parse_args()
    data = open(args.module, "rb").read()
    imports, sizes, names, data_bytes = 0, [], None, 0
    for section_id, payload in sections(data):
        if section_id == 2:
            imports = imported_functions(payload)
        elif section_id == 10:
            sizes = code_sizes(payload)
        elif section_id == 11:
            data_bytes = len(payload)
        elif section_id == 0 and names is None:
            names = function_names(payload)
    if not names:
        sys.exit("the module has no function names: link it with --profiling-funcs")
    readable = demangle(names.values())
    functions = [(size, readable.get(names.get(imports + i, ""), names.get(imports + i, f"#{imports + i}")))
                 for i, size in enumerate(sizes)]
    code = sum(sizes)
    print(f"module {len(data)} bytes: code {code} in {len(sizes)} functions, data {data_bytes}")
    print(f"\nlargest {args.top} functions")
    for size, name in sorted(functions, reverse=True)[:args.top]:
        print(f"{size:9d}  {name[:150]}")
    groups = collections.Counter()
    counts = collections.Counter()
    for size, name in functions:
        group = group_of(name, args.depth)
        groups[group] += size
        counts[group] += 1
    print("\ncode by namespace")
    for group, size in groups.most_common():
        print(f"{size:9d} {100 * size / code:5.1f}%  {counts[group]:6d}  {group}")


if __name__ == "__main__":
    main()
