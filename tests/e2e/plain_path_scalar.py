#!/usr/bin/env python3
"""The plain path runs no vector instruction: lists the instructions of
every function in the engine library and fails on any that works on packed
lanes (arithmetic, compares, conversions, shuffles and packed integer
operations on xmm registers; anything on ymm or zmm).

Scalar float code on x86-64 uses the xmm registers too, so moves, the
bitwise operations (fabs, negation, zeroing) and the scalar forms (..ss,
..sd) are allowed. Exempt are only the functions a wider path runs alone:
those whose names carry a wider lane type (SseLanes, Avx2Lanes,
Avx512Lanes), and the functions of a path's own file (kernels_sse2,
kernels_avx2, kernels_avx512, *_avx2) that are no shared inline code (the
linker may keep that copy for every caller). A path's table is filled only
when that path is asked for (synth/kernel_table.cpp).

Usage: plain_path_scalar.py LIBRARY
"""
import re
import subprocess
import sys

PATH_OBJECT = re.compile(r"^(kernels_(sse2|avx2|avx512)|.*_avx2)\.cpp\.o$")
WIDER_LANES = re.compile(r"SseLanes|Avx2Lanes|Avx512Lanes")
PACKED = re.compile(
    r"^v?("
    r"(add|sub|mul|div|min|max|sqrt|rcp|rsqrt|hadd|hsub|addsub|round|dp|shuf|blend|blendv|perm\w*)p[sd]"
    r"|cmp\w*p[sd]|unpck[lh]p[sd]|movmskp[sd]|movhlps|movlhps|insertps|extractps|movs[lh]dup|movddup"
    r"|cvt(dq2ps|ps2dq|tps2dq|pd2ps|ps2pd|dq2pd|pd2dq|tpd2dq|pi2ps|ps2pi|pi2pd|pd2pi)"
    r"|p(add|sub|mul|madd|min|max|avg|sad|cmp|shuf|unpck|sll|srl|sra|alignr|blend|insr|extr|movmsk"
    r"|abs|sign|hadd|hsub|test|minpos|movzx|movsx)\w*"
    r"|pack(ss|us)\w*|broadcast\w*|gather\w*|extract\w*|insert\w*"
    r")$"
)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True).stdout
    return dict(zip(names, out.splitlines()))


def main():
    library = sys.argv[1]
    # Each function's binding in its object: 't'/'T' local or global, 'W' shared inline code.
    binding = {}
    member = None
    for line in run("nm", "--defined-only", library).splitlines():
        if line.endswith(".o:"):
            member = line[:-1]
            continue
        parts = line.split()
        if len(parts) == 3 and parts[1] in "tTwW":
            binding[(member, parts[2])] = parts[1]

    faults = {}
    scanned = 0
    member = function = None
    for line in run("objdump", "-d", "--no-show-raw-insn", library).splitlines():
        header = re.match(r"^(\S+\.o):\s+file format", line)
        if header:
            member = header.group(1)
            continue
        start = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if start:
            function = start.group(1)
            scanned += 1
            continue
        fields = line.split("\t")
        if function is None or len(fields) < 2 or not fields[1].strip():
            continue
        words = fields[1].split()
        mnemonic = words[0]
        operands = " ".join(words[1:])
        if PACKED.match(mnemonic) or "%ymm" in operands or "%zmm" in operands:
            faults.setdefault((member, function), set()).add(mnemonic)

    names = demangle(sorted({f for _, f in faults}))
    kept = []
    exempt = 0
    for (member, function), mnemonics in sorted(faults.items()):
        readable = names.get(function, function)
        weak = binding.get((member, function), "t") in "wW"
        if WIDER_LANES.search(readable) or (
            PATH_OBJECT.match(member) and not weak
        ):
            exempt += 1
            continue
        kept.append(f"{member}: {readable}: {' '.join(sorted(mnemonics))}")
    # The wider paths' own kernels are there to be seen: if none is, the
    # listing found nothing to look at.
    if exempt == 0:
        print(f"no vector code at all in {library}: the listing is not what this check reads")
        return 1
    if kept:
        print("vector instructions outside the wider paths' own code (the plain path may run them):")
        print("\n".join(kept))
        return 1
    print(f"{scanned} functions; the {exempt} that work on packed lanes are the wider paths' own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
