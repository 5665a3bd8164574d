# Sourced by the run and test commands: configures a build folder.
#   vk_configure <build-dir> [cmake options...]
# A new folder is made with Ninja. A folder configured before keeps the
# generator it was made with (CMake refuses to switch), whoever configured it:
# the two commands, or a hand-run cmake with "Unix Makefiles". The options given
# are set on every run, so what one command needs holds whatever the other left.
vk_configure() {
  local dir="$1"
  shift
  local generator=(-G Ninja)
  if [ -f "$dir/CMakeCache.txt" ]; then generator=(); fi
  cmake -S . -B "$dir" "${generator[@]}" "$@"
}
