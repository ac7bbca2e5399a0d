#!/usr/bin/env bash
# Checks what the Windows DLL shows its users: a 32-bit x86 DLL with ASLR and
# DEP, exactly the expected exports under their ordinals, imports from the
# system's own DLLs only, and no code of ours that runs when it is loaded or
# unloaded.
#   check_dll.sh DLL EXPECTED_ORDINALS [OBJDUMP [NM]]
set -euo pipefail
dll=$1
expected=$2
objdump=${3:-i686-w64-mingw32-objdump}
nm=${4:-i686-w64-mingw32-nm}
status=0
headers=$($objdump -p "$dll")

if ! $objdump -f "$dll" | grep -q 'file format pei-i386'; then
    echo "FAIL: $dll is not a 32-bit x86 PE file" >&2
    status=1
fi
for flag in DYNAMIC_BASE NX_COMPAT; do
    grep -qE "^[[:space:]]+$flag\$" <<<"$headers" || { echo "FAIL: $dll lacks $flag" >&2; status=1; }
done

# "ordinal name" for every export, from the export table.
base=$(sed -n 's/.*Ordinal Base \([0-9]*\).*/\1/p' <<<"$headers")
actual=$(awk -v base="${base:-1}" '
    /\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
    names && /^[ \t]*\[ *[0-9]+\]/ { gsub(/[\[\]]/, " "); print $1 + base, $2; next }
    names { names = 0 }' <<<"$headers" | sort -n)
if ! diff -u <(sort -n "$expected") <(echo "$actual"); then
    echo "FAIL: the exports differ from $expected" >&2
    status=1
fi
# No export without a name beside them.
count=$(sed -n 's/^[ \t]*Export Address Table[ \t]*\([0-9a-f]*\)$/\1/p' <<<"$headers" | head -n1)
if [ $((16#${count:-0})) -ne "$(wc -l <"$expected")" ]; then
    echo "FAIL: the export address table has $((16#${count:-0})) entries" >&2
    status=1
fi

# Only the system's DLLs: the C runtime and winpthreads are inside.
allowed='^(kernel32|advapi32|msvcrt|ws2_32)\.dll$'
while read -r name; do
    if ! grep -qiE "$allowed" <<<"$name"; then
        echo "FAIL: the DLL imports $name" >&2
        status=1
    fi
done < <(sed -n 's/^[ \t]*DLL Name: //p' <<<"$headers")

# Static constructors and destructors: none of ours. The statically linked C++
# runtime brings one of its own (the emergency exception pool), as the C
# runtime's frame_dummy is on ELF.
ours=$($nm "$dll" | awk '{print $NF}' | grep '_GLOBAL__sub_[ID]_' | grep -v '_GLOBAL__sub_I__ZN9__gnu_cxx9__freeresEv$' || true)
if [ -n "$ours" ]; then
    echo "FAIL: static initializers or destructors found:" >&2
    echo "$ours" >&2
    status=1
fi

[ $status -eq 0 ] && echo "DLL shape: ok"
exit $status
