# Shared by scripts/run, scripts/test and scripts/bench. Source it.

VELMORANT_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# Debian packages the project builds, tests and runs with.
VELMORANT_PACKAGES=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5svg5-dev qttranslations5-l10n
    libsodium-dev libbenchmark-dev libjpeg62-turbo-dev libturbojpeg0-dev
    fonts-wqy-microhei fontconfig libfontconfig-dev
    xvfb xauth x11-apps x11-utils imagemagick openbox
    iproute2 util-linux iputils-ping
    xdotool procps
)

velmorant_missing_packages() {
    local missing=() p
    for p in "${VELMORANT_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    echo "${missing[@]:-}"
}

# Installs what is missing when run as root; otherwise says what to run.
velmorant_ensure_packages() {
    local missing
    missing=$(velmorant_missing_packages)
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "== installing: $missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        # shellcheck disable=SC2086
        apt-get install -y -qq --no-install-recommends $missing
    else
        echo "Missing Debian packages. Run:"
        echo "  sudo apt-get install -y $missing"
        exit 1
    fi
}

# Runs a command inside a private network namespace: lo up, and two veth
# pairs with both ends inside, on 198.51.100.0/25 and 198.51.100.128/25.
# Broadcast and multicast sent there never reach the host's networks.
# Without the rights to make one, runs the command as it is and says so;
# the tests that need the namespace then skip.
velmorant_in_netns() {
    if [ "${VELMORANT_NETNS:-}" = 1 ]; then
        "$@"
        return
    fi
    local unshare_args=(--net)
    [ "$(id -u)" -eq 0 ] || unshare_args=(-r --net)
    if unshare "${unshare_args[@]}" true 2>/dev/null; then
        unshare "${unshare_args[@]}" -- bash "$VELMORANT_ROOT/scripts/lib/netns-setup.sh" "$@"
    else
        echo "== no private network namespace can be made here; broadcast tests will skip" >&2
        "$@"
    fi
}
