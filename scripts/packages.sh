# Sourced by scripts/run and scripts/test: installs the Debian packages the
# build needs when any is missing. Run as root on a fresh Debian 12 machine.

# What scripts/run needs to build and run the program: the demo's simulated
# shop (cpp-httplib, OpenSSL) is part of it. scripts/check-runtime-packages
# proves that this list is enough. QtKeychain opens libsecret only at run
# time, to reach the desktop's keyring; no build file shows that need. Qt
# draws the program's SVG icon (window, tray) through the SVG icon engine
# plugin of libqt6svg6, also loaded only at run time.
VELTRANE_RUNTIME_PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev qtkeychain-qt6-dev
  libsecret-1-0 libqt6svg6
  libcurl4-openssl-dev ca-certificates
  duktape-dev libtomlplusplus-dev libcli11-dev libpcre2-dev
  libcpp-httplib-dev libssl-dev libsystemd-dev libsqlite3-dev
  fonts-wqy-microhei fonts-dejavu-core xdg-utils
)
VELTRANE_TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev openssl
  xvfb xauth x11-apps imagemagick desktop-file-utils dpkg-dev file dbus-daemon
  lintian appstream help2man
  rapidjson-dev nlohmann-json3-dev libsimdjson-dev wrk
)
# What scripts/bench needs besides: the interpreter of the Python peer
# watcher (bench/peers/python_watcher.py) that bench_PeerCost_bench runs.
VELTRANE_BENCH_PACKAGES=(python3)

veltrane_missing_packages() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] && printf '%s\n' "${missing[@]}"
  return 0
}

veltrane_ensure_packages() {
  local missing
  mapfile -t missing < <(veltrane_missing_packages "$@")
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The configuration of a build of the program alone (no tests, no
# benchmarks), which the runtime packages are enough for.
veltrane_program_cmake_args() {
  echo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF
}
