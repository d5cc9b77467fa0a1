# Shared by the idle benchmarks (sourced, not run): private homes, settings with N shares
# for this program and N bookmarks for Gigolo, and readings of a running process from /proc.
# Every server is a loopback address, so nothing leaves the machine.

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PROGRAM=${VELKARO_PROGRAM:-$ROOT/build/velkaro}
[ -x "$PROGRAM" ] || VELKARO_TARGETS=velkaro "$ROOT/scripts/build" normal >/dev/null
command -v gigolo >/dev/null || { echo "gigolo is missing (scripts/setup installs it)" >&2; exit 1; }

WORK=$(mktemp -d)
PIDS=()
# Stops what the benchmark started (by pid) and removes its folders.
cleanup()
{
  local P
  for P in "${PIDS[@]}"; do kill "$P" 2>/dev/null || true; done
  for P in "${PIDS[@]}"; do wait "$P" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# A fresh home folder under $WORK; prints its path.
new_home()
{
  local H=$WORK/home-$1
  mkdir -p "$H/.config" "$H/.local/share" "$H/tmp"
  echo "$H"
}

# The program's settings file with N shares of the usual kinds in groups of ten, none
# mounted automatically, polling at the default interval.
write_velkaro_settings()
{
  local H=$1 N=$2 i
  local types=(stSMB stNFS stWebDav stFTP stSSHFS stSSH stAFP stWOL stScript)
  {
    printf '[Info]\nFormatVersion=4\nShareCount=%d\n\n[Preferences]\nShowNotifications=No\n' "$N"
    for i in $(seq 1 "$N"); do
      printf '\n[Share%d]\nShareGUID={5C2E0000-0000-4000-8000-%012d}\nEnabled=Yes\n' "$i" "$i"
      if [ $((i % 10)) -eq 1 ]; then
        printf 'MenuTitle=Group %d\nShareType=stSeparator\nSeparatorLine=Yes\nSeparatorIsSubMenu=Yes\n' "$((i / 10))"
      else
        printf 'MenuTitle=Share %d\nShareType=%s\nURL=127.0.0.1\nRemotePath=share%d\n' "$i" "${types[$((i % 9))]}" "$i"
      fi
    done
  } >"$H/.config/com.Quenhart.Velkaro4.ini"
}

# Gigolo's bookmarks file with the same N shares (groups have no counterpart there).
write_gigolo_bookmarks()
{
  local H=$1 N=$2 i
  local schemes=(smb nfs dav ftp sftp ssh afp smb smb)
  mkdir -p "$H/.config/gigolo"
  for i in $(seq 1 "$N"); do
    [ $((i % 10)) -eq 1 ] && continue
    printf '[Share %d]\nscheme=%s\nhost=127.0.0.1\nport=0\nfolder=/share%d\nautoconnect=false\n\n' \
      "$i" "${schemes[$((i % 9))]}" "$i"
  done >"$H/.config/gigolo/bookmarks"
}

# Starts a program (its arguments after the home folder) in that home, in the background;
# sets STARTED_PID.
start_in_home()
{
  local H=$1
  shift
  HOME=$H XDG_CONFIG_HOME=$H/.config XDG_DATA_HOME=$H/.local/share TMPDIR=$H/tmp QT_QPA_PLATFORM=xcb \
    "$@" >"$H/output.txt" 2>&1 &
  STARTED_PID=$!
  PIDS+=("$STARTED_PID")
}

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
pss_kb() { awk '/^Pss:/ {print $2}' "/proc/$1/smaps_rollup"; }

# Wake-ups of all the process's threads: every time one of them went to sleep and was
# woken again it made a voluntary context switch (being preempted is none).
wakeups()
{
  local Sum=0 T V
  for T in /proc/"$1"/task/*; do
    V=$(awk '/^voluntary_ctxt_switches:/ {print $2}' "$T/status" 2>/dev/null || echo 0)
    Sum=$((Sum + ${V:-0}))
  done
  echo "$Sum"
}

# CPU time in nanoseconds of the process's threads, or only of those named $2.
cpu_ns()
{
  local Sum=0 T V
  for T in /proc/"$1"/task/*; do
    [ -n "${2:-}" ] && [ "$(cat "$T/comm" 2>/dev/null)" != "$2" ] && continue
    V=$(awk '{print $1}' "$T/schedstat" 2>/dev/null || echo 0)
    Sum=$((Sum + ${V:-0}))
  done
  echo "$Sum"
}

threads() { awk '/^Threads:/ {print $2}' "/proc/$1/status"; }

# Starts the XEmbed tray the programs dock into; sets TRAYER_PID.
start_tray()
{
  trayer --edge top --align right --widthtype request --height 28 --SetDockType true --expand false \
    >/dev/null 2>&1 &
  TRAYER_PID=$!
  PIDS+=("$TRAYER_PID")
  sleep 1
}

# Tops the machine up to VELKARO_IDLE_PROCESSES processes (default 300) with sleeping
# ones, as a desktop session has them: the status pass grows with the processes it finds.
top_up_processes()
{
  local Want=${VELKARO_IDLE_PROCESSES:-300} Have
  Have=$(ls -d /proc/[0-9]* | wc -l)
  while [ "$Have" -lt "$Want" ]; do
    sleep 100000 &
    PIDS+=("$!")
    Have=$((Have + 1))
  done
}
