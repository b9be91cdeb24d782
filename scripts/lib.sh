# Shared by scripts/run and scripts/test: installs what is missing and builds.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# nproc counts the processors this process may use, so a run pinned with
# taskset (scripts/ci-time) builds and tests with as many jobs as it has.
JOBS="${JOBS:-$(nproc)}"

PACKAGES=(
    cmake ninja-build g++ pkg-config ccache clang libclang-rt-14-dev lld
    libgtest-dev libgmock-dev libbenchmark-dev
    libfreetype-dev liblua5.1-0-dev libtinyxml-dev libcrypto++-dev
    zlib1g-dev libminizip-dev libcurl4-openssl-dev libpng-dev
    libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    libopenal-dev libsndfile1-dev
    libx11-dev libxext-dev libxtst-dev xvfb libwebkit2gtk-4.1-dev
    fonts-wqy-zenhei fonts-liberation
)

install_missing_packages() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" = 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

# build <folder> [cmake options...] [--target <targets...>]
build() {
    local dir="$ROOT/$1" options=() targets=()
    shift
    while (($#)) && [ "$1" != --target ]; do
        options+=("$1")
        shift
    done
    (($#)) && shift && targets=(--target "$@")
    # Configured every time, so that a folder made before takes the options too.
    cmake -S "$ROOT" -B "$dir" -G Ninja "${options[@]}" >/dev/null
    cmake --build "$dir" -j "$JOBS" "${targets[@]}"
}

# The normal build: optimised, with line tables only, as full debugging
# information costs a quarter of the build and the crash handler needs just
# the lines. The tests' own code is built quickly (see CMakeLists.txt) and
# in batches, with every header also compiled alone, so that one that does
# not include what it uses is still caught (see cmake/TalvorModule.cmake).
NORMAL_BUILD=build
NORMAL_OPTIONS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
                "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DTALVOR_TEST_COMPILE_OPTIONS=-O1)

# The sanitizer build: clang with ASan and UBSan, the libraries also with the
# fuzzer's coverage instrumentation, so that the tests and the fuzz targets
# link from one set of objects. The libraries are optimised a little, as the
# tests run long in them, and compiled in batches, since the normal build
# shows that each library source and each header compiles on its own. The
# tests' own code is not optimised. The linker keeps one copy of each inline
# function, often a test's, so the tests run 1.6 times as long as at -O1, but
# the instrumented test batches build in a third of the time: measured, the
# test programs with the fuzz targets took 1,010 processor seconds to build
# and 110 to run at -O1, 350 and 178 at -O0.
SANITIZER_BUILD=build-san
SANITIZER_OPTIONS=(-DTALVOR_FUZZ=ON -DTALVOR_BATCH_BUILD=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
                   -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -gline-tables-only"
                   "-DCMAKE_C_FLAGS_DEBUG=-O1 -gline-tables-only" -DTALVOR_TEST_COMPILE_OPTIONS=-O0)

# stage <name> <command...>: runs one stage and notes how long it took, on
# the clock and in processor time (user and system, of every process the
# stage ran); print_stage_times lists them with the totals. On a shared
# machine the clock says little, while the processor seconds divided by the
# core count tell what the stage costs on a machine of its own.
STAGE_NAMES=()
STAGE_SECONDS=()
STAGE_CPU=()
STAGES_STARTED=$SECONDS

# Sets CHILDREN_CPU to the processor seconds of this shell's finished
# children so far. "times" must run in this shell, not in a subshell (nor
# in a command substitution), so it writes to a file.
TIMES_FILE="$(mktemp)"
trap 'rm -f "$TIMES_FILE"' EXIT
children_cpu_seconds() {
    times >"$TIMES_FILE"
    # The second line: "1m2.345s 0m6.789s"
    CHILDREN_CPU=$(awk 'NR == 2 { t = 0; for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); t += p[1] * 60 + p[2] }
                                  printf "%d", t }' "$TIMES_FILE")
}

stage() {
    local name="$1" started=$SECONDS cpu_before status=0
    shift
    children_cpu_seconds
    cpu_before=$CHILDREN_CPU
    echo "=== $name"
    "$@" || status=$?
    children_cpu_seconds
    local seconds=$((SECONDS - started)) cpu=$((CHILDREN_CPU - cpu_before))
    STAGE_NAMES+=("$name")
    STAGE_SECONDS+=("$seconds")
    STAGE_CPU+=("$cpu")
    echo "=== $name: $seconds s, processor $cpu s$( ((status)) && echo ", FAILED ($status)")"
    return "$status"
}

print_stage_times() {
    echo "Stage times ($JOBS jobs; processor time is user + system):"
    local i cpu=0
    printf '  %-28s %7s %11s\n' "" "clock" "processor"
    for i in "${!STAGE_NAMES[@]}"; do
        printf '  %-28s %5d s %9d s\n' "${STAGE_NAMES[$i]}" "${STAGE_SECONDS[$i]}" "${STAGE_CPU[$i]}"
        cpu=$((cpu + STAGE_CPU[i]))
    done
    printf '  %-28s %5d s %9d s\n' "total" $((SECONDS - STAGES_STARTED)) "$cpu"
}
