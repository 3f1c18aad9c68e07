# Sourced by run.sh, test.sh, bench.sh and fuzz.sh: installs, with apt-get, whatever
# the build needs and this machine lacks.  Nothing happens when all is present.

# Qt Charts' CMake package needs Qt OpenGL's development files, which qt6-charts-dev does
# not pull in.  jq: the installed package's test reads the example's JSON.  Graphviz draws
# nets (rendova-netcheck --draw) and block models (rendova-flow --draw); xmllint checks the
# drawing.  zlib: the checkpoints' checksum.  muParser: the objective's expressions, and the
# conditions and expressions of block models.  Xvfb (with xauth for xvfb-run) and the
# DejaVu fonts: the windows' test on a real X server.
rendova_packages=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev
                  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev libboost-serialization-dev
                  libboost-math-dev libcli11-dev libtomlplusplus-dev nlohmann-json3-dev parallel
                  jq graphviz libgraphviz-dev libxml2-utils zlib1g-dev libmuparser-dev xvfb xauth
                  fonts-dejavu-core)

# Only bench.sh asks for these: the peers the benchmarks measure Rendova against.
rendova_bench_packages=(libsystemc-dev libns3-dev)

rendova_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "${rendova_packages[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
            echo "Missing packages (${missing[*]}) and not root: install them and run again." >&2
            return 1
        fi
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
