# Shared by the Windows end-to-end scripts (sourced, not run): finding the
# cross compiler and Wine, and a throw-away Wine prefix per script.
# Without the tools a script skips (exit 77), except on CI, where they are
# installed by the test command and their absence is a failure.

WINDOWS_SKIP=77

missing_tool() {
    if [ "${CI:-}" = true ]; then
        echo "FAIL: $1 is missing"
        exit 1
    fi
    echo "SKIP: $1 is missing"
    exit $WINDOWS_SKIP
}

find_first() {
    local candidate
    for candidate in "$@"; do
        if command -v "$candidate" >/dev/null 2>&1; then
            command -v "$candidate"
            return 0
        fi
    done
    return 1
}

# Sets WINE and WINESERVER, makes a fresh prefix that is removed on exit
# together with its server. The first start of a prefix takes a while.
start_wine() {
    WINE=$(find_first wine64 wine /usr/lib/wine/wine64) || missing_tool "wine64"
    WINESERVER=$(find_first wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver) ||
        missing_tool "wineserver"
    WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-wine.XXXXXX")
    export WINEPREFIX
    export WINEDEBUG=-all
    # No prompts to install the .NET and HTML runtimes into the new prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    trap stop_wine EXIT
    # One server for the whole script: a program started just as a
    # short-lived server shuts down can fail to start.
    "$WINESERVER" -p >/dev/null 2>&1
}

stop_wine() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        timeout 60 "$WINESERVER" -k >/dev/null 2>&1
        timeout 60 "$WINESERVER" -w >/dev/null 2>&1
        rm -rf "$WINEPREFIX"
    fi
    if [ -n "${WINDOWS_WORK:-}" ]; then
        # QUILLMOOR_KEEP_WORK=1 keeps the logs and recordings for a look.
        if [ -n "${QUILLMOOR_KEEP_WORK:-}" ]; then echo "kept $WINDOWS_WORK"; else rm -rf "$WINDOWS_WORK"; fi
    fi
}

# Runs a Windows program with a time limit; its exit code comes through.
run_windows() {
    local seconds=$1
    shift
    timeout "$seconds" "$WINE" "$@" </dev/null
}
