#!/usr/bin/env bash
# Fails where one of our Windows binaries in BUILD (the programs, the tests, the plug-in and
# the installer) imports a DLL that is not Windows' own (a runtime
# the installer would have to carry: libstdc++, libgcc, winpthread, or any other).
#   scripts/windows/check-imports.sh BUILD
set -euo pipefail
build="${1:?usage: check-imports.sh BUILD}"
# Windows' own system DLLs (and the API sets that forward to them).
system='^(kernel32|user32|gdi32|gdiplus|advapi32|shell32|shlwapi|ole32|oleaut32|comdlg32|comctl32|imm32|winmm|ws2_32|wsock32|wininet|version|dbghelp|crypt32|msvcrt|ucrtbase|dwmapi|uxtheme|opengl32|setupapi|ksuser|avrt|rpcrt4|uuid|dwrite|d2d1|dxgi|d3d11|winspool\.drv|bcrypt|ntdll|api-ms-win-.*)\.dll$'
status=0
while IFS= read -r -d '' binary; do
    imports="$(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
    foreign="$(grep -Ev "$system" <<<"$imports" || true)"
    printf '%s: %s\n' "${binary#"$build"/}" "$(tr '\n' ' ' <<<"$imports")"
    if [ -n "$foreign" ]; then
        echo "  imports DLLs outside Windows: $(tr '\n' ' ' <<<"$foreign")" >&2
        status=1
    fi
done < <({ find "$build" -maxdepth 1 -name '*.exe' -type f -print0
           [ -d "$build/tests" ] && find "$build/tests" -maxdepth 1 -name '*.exe' -type f -print0
           find "$build/Quorvane_artefacts" \( -name '*.exe' -o -path '*x86_64-win/*.vst3' \) -type f -print0; })
exit $status
