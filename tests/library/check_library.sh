#!/usr/bin/env bash
# Checks what the shared library shows its users: exactly the expected dynamic
# symbols, and no code of ours that runs when it is loaded or unloaded.
set -euo pipefail
so=$1
expected=$2
status=0

actual=$(nm -D --defined-only "$so" | awk '{print $3}' | sed 's/@.*//' | sort -u)
if ! diff -u <(sort -u "$expected") <(echo "$actual"); then
    echo "FAIL: the exported symbols differ from $expected" >&2
    status=1
fi

if nm "$so" | grep -q '_GLOBAL__sub_I_\|_GLOBAL__sub_D_'; then
    echo "FAIL: static initializers or destructors found:" >&2
    nm "$so" | grep '_GLOBAL__sub_[ID]_' >&2
    status=1
fi

imports=$(nm -D --undefined-only "$so" | awk '{print $2}' | sed 's/@.*//')
for name in __cxa_atexit atexit __cxa_thread_atexit __cxa_thread_atexit_impl; do
    if grep -qx "$name" <<<"$imports"; then
        echo "FAIL: the library imports $name (exit handlers)" >&2
        status=1
    fi
done

# Every entry of .init_array and .fini_array must be the C runtime's own.
check_array() {
    local section=$1 allowed=$2 line addr size
    line=$(readelf -SW "$so" | awk -v s="$section" '$2 == s {print $4, $6}')
    [ -z "$line" ] && return 0
    read -r addr size <<<"$line"
    local start=$((16#$addr)) end=$((16#$addr + 16#$size))
    while read -r offset addend; do
        local off=$((16#$offset))
        if (( off >= start && off < end )); then
            local target name
            target=$(printf '%016x' $((16#$addend)))
            # Compared as texts: an address such as 000000000000e490 reads as the number 0.
            name=$(nm "$so" | awk -v a="$target" '$1 "" == a "" {print $3}' | head -n1)
            if [ "$name" != "$allowed" ]; then
                echo "FAIL: $section runs ${name:-unknown code at 0x$target}" >&2
                status=1
            fi
        fi
    done < <(readelf -rW "$so" | awk '$3 ~ /R_X86_64_RELATIVE|R_386_RELATIVE/ {print $1, $4}')
}
check_array .init_array frame_dummy
check_array .fini_array __do_global_dtors_aux

soname=$(readelf -dW "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [[ ! "$soname" =~ ^libqvsdk_sdkmanager\.so\.[0-9]+$ ]]; then
    echo "FAIL: SONAME '$soname' carries no major version" >&2
    status=1
fi

[ $status -eq 0 ] && echo "library shape: ok"
exit $status
