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

# How many compile and test jobs the commands run at once: VK_JOBS when it is
# set (a whole number, 1 or more), else one per core. A machine shared with
# other work, or short of memory, gives fewer: VK_JOBS=2 bash tools/run-tests.sh
vk_jobs() {
  local jobs="${VK_JOBS-}"
  if [ -z "${VK_JOBS+set}" ]; then
    nproc
    return 0
  fi
  if ! [[ "$jobs" =~ ^[0-9]+$ ]] || ((10#$jobs < 1)); then
    echo "VK_JOBS must be a whole number of jobs, 1 or more; it is \"$jobs\"." >&2
    return 1
  fi
  echo $((10#$jobs))
}
