# Installs the Debian packages the build, the program and the tests need (sourced by run/test).
varelo_install_deps() {
    local pkgs="cmake ninja-build g++ pkg-config ccache qt6-base-dev qt6-base-dev-tools qt6-charts-dev
        libqt6sql6-sqlite libqt6sql6-psql libgl-dev libsodium-dev libxlsxwriter-dev
        libkainjow-mustache-dev libminizip-dev libexpat1-dev libsqlite3-dev qtkeychain-qt6-dev zlib1g-dev unzip fonts-wqy-microhei
        postgresql-client qt6-translations-l10n $*"
    local missing=""
    for p in $pkgs; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "Installing:$missing"
        local sudo=""
        [ "$(id -u)" = 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
    fi
}

varelo_build() {
    local dir="$1" type="${2:-RelWithDebInfo}"
    export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/varelo-ccache}"
    # the cache is shared by every clone of the tree (CI builds a fresh clone each time)
    export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=5G
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
    cmake --build "$dir" -j"$(nproc)"
}
