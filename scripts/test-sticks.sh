#!/usr/bin/env bash
# Runs the built program (build/rivulist, or the one given as $1) on small
# images of the file systems our users carry on sticks, cards and disks:
# exFAT, FAT and NTFS, each mounted through its FUSE driver, as this kernel
# has no vfat or exfat driver of its own. Each case prints PASS or FAIL with
# what was seen, and the last line says how many passed and failed; the
# status is 1 when any failed. Needs root, /dev/fuse and a loop device, and
# skips with one line when it has not got them.
#
# What each case expects is how the program should behave, whether or not
# it does yet: a case that fails is a fault to mend, not to get used to.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
program=${1:-$top/build/rivulist}
# Set to a list ("exfat ntfs") to run fewer of them.
kinds=${STICKS:-exfat fat ntfs}

skip() {
  echo "test-sticks: skipped: $*"
  exit 0
}
[ "$(id -u)" -eq 0 ] || skip "not root: mounting images needs root"
[ -c /dev/fuse ] || skip "no /dev/fuse"
for tool in losetup mount.exfat-fuse mkfs.exfat fusefat mkfs.fat ntfs-3g mkntfs findmnt; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh sticks)"
done
if [ ! -x "$program" ]; then
  echo "test-sticks: no program at $program: build it first" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/rivulist-sticks.XXXXXX")
mounts=()
loops=()
# The program's run in the background, if one is going on.
running=
cleanup() {
  local i
  if [ -n "$running" ]; then
    kill -KILL "$running" 2>/dev/null
    wait "$running" 2>/dev/null
  fi
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    mounted "${mounts[i]}" && { umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"; }
  done
  # A loop device still held by a driver on its way out goes when it lets go.
  for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

probe=$work/probe.img
truncate -s 1M "$probe"
if ! loop=$(losetup -f --show "$probe" 2>/dev/null); then skip "no loop device to be had"; fi
losetup -d "$loop"
rm -f "$probe"

passed=0
failed=0
pass() {
  echo "PASS  $1: $2"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL  $1: $2"
  failed=$((failed + 1))
}
# verdict NAME SEEN OK: PASS when OK is "yes".
verdict() {
  if [ "$3" = yes ]; then pass "$1" "$2"; else fail "$1" "$2"; fi
}
# yes when the command succeeds.
holds() { if "$@"; then echo yes; else echo no; fi; }
# mounted DIR: whether something is mounted at DIR; asks the kernel's table,
# not the mount, which a dead driver leaves unable to answer.
mounted() { findmnt -rn --mountpoint "$1" >/dev/null 2>&1; }

# The most threads a local disk's walk may have, as the program's help says
# it: the cores, but no fewer than its least, and up to as many as a share's
# workers once its listings wait on the disk. A share's walk has threads of
# its own for the renames beyond those.
least_local=$("$program" --help | sed -n 's/.*at least \([0-9][0-9]*\).*/\1/p' | head -n 1)
grown_local=$("$program" --help | sed -n 's/.*up to \([0-9][0-9]*\) as listings wait.*/\1/p' | head -n 1)
local_threads=$(nproc)
[ "${least_local:-0}" -gt "$local_threads" ] && local_threads=$least_local
[ "${grown_local:-0}" -gt "$local_threads" ] && local_threads=$grown_local

# ---------------------------------------------------------------- images

# make_image KIND IMAGE SIZE: an empty file system of KIND in the file IMAGE.
make_image() {
  rm -f "$2"
  truncate -s "$3" "$2"
  case $1 in
    exfat) mkfs.exfat "$2" >/dev/null ;;
    fat) mkfs.fat -F 32 "$2" >/dev/null 2>&1 || mkfs.fat "$2" >/dev/null ;;
    ntfs) mkntfs -F -Q "$2" >/dev/null 2>&1 ;;
  esac
}

# mount_image KIND IMAGE MOUNT: mounts it as a user's stick is mounted:
# exFAT and NTFS through a loop device (the kernel then says fuseblk, as for
# a real disk), FAT through fusefat, which reads the image itself.
mount_image() {
  local kind=$1 image=$2 mnt=$3 device
  mkdir -p "$mnt"
  case $kind in
    exfat | ntfs)
      device=$(losetup -f --show "$image") || return 1
      loops+=("$device")
      if [ "$kind" = exfat ]; then mount.exfat-fuse "$device" "$mnt" >/dev/null 2>&1 || return 1; fi
      if [ "$kind" = ntfs ]; then ntfs-3g "$device" "$mnt" >/dev/null 2>&1 || return 1; fi
      ;;
    fat) fusefat -o rw+ "$image" "$mnt" >/dev/null 2>&1 || return 1 ;;
  esac
  mounts+=("$mnt")
  mounted "$mnt"
}

# unmount MOUNT IMAGE: and lets go of the image's loop device.
unmount() {
  if mounted "$1"; then umount "$1" 2>/dev/null || umount -l "$1"; fi
  local device
  for device in $(losetup -j "$2" -O NAME -n 2>/dev/null); do losetup -d "$device" 2>/dev/null; done
}

# ---------------------------------------------------------------- trees

# album DIR NAME TRACKS...: a folder with empty tracks in it.
album() {
  local dir=$1/$2
  shift 2
  mkdir -p "$dir"
  for track in "$@"; do : >"$dir/$track"; done
}

# library KIND DIR N: a library of N albums, nested and not, with names of
# spaces and a '#'; beyond ASCII too where the driver takes it (fusefat
# takes no such name).
library() {
  local kind=$1 dir=$2 n=$3 i
  for ((i = 1; i <= n; i++)); do
    case $((i % 4)) in
      0) album "$dir" "Artist $((i / 4))/Album $i" "01 Intro.mp3" "02 Song $i.flac" "10 End.ogg" cover.jpg ;;
      1) album "$dir" "Album $i" "1 a.mp3" "2 b.mp3" ;;
      2) album "$dir" "#$i Hits" "Track $i.m4a" ;;
      3) album "$dir" "Compilation $i/CD 1" "01.mp3" ;;
    esac
  done
  if [ "$kind" != fat ]; then
    album "$dir" "Café Tacvba/Re" "01 Ojalá.mp3"
    album "$dir" "日本/アルバム" "01 曲.flac"
  fi
}

# A line per playlist in DIR: its name, then a digest of its bytes.
playlists() {
  (cd "$1" && find . -maxdepth 1 -type f -name '*.m3u8' -print0 | LC_ALL=C sort -z | xargs -0r sha1sum) |
    awk '{ hash = $1; $1 = ""; print substr($0, 2) "  " hash }'
}
count_playlists() { find "$1" -maxdepth 1 -type f -name '*.m3u8' | wc -l; }
same_playlists() { [ "$(playlists "$1")" = "$(playlists "$2")" ]; }
# How many of the playlists in $2 are not in $1 with the same bytes.
differing() { diff <(playlists "$1") <(playlists "$2") | grep -c '^>'; }
# Whether two -v outputs hold the same lines, in whatever order.
same_lines() { [ "$(LC_ALL=C sort "$1")" = "$(LC_ALL=C sort "$2")" ]; }

# The same, the names lowered: on a folder that ignores case, which spelling
# a name keeps is the driver's business, what it holds the program's.
playlists_any_case() { playlists "$1" | awk '{ print tolower($0) }' | LC_ALL=C sort; }

# wait_for_lines FILE N PID: until the run PID has written N lines of -v
# to FILE (a local file, cheaper to look at than the mount), or has ended,
# or half a minute has passed.
wait_for_lines() {
  local waited=0
  while [ "$(wc -l <"$1")" -lt "$2" ] && [ "$waited" -lt 600 ] && kill -0 "$3" 2>/dev/null; do
    sleep 0.05
    waited=$((waited + 1))
  done
}

# run OUT ERR ARGS...: runs the program; its status in $status.
run() {
  local out=$1 err=$2
  shift 2
  "$program" "$@" >"$out" 2>"$err"
  status=$?
}

first_line() { head -n 1 "$1" | cut -c1-160; }

# Leftovers in DIR: staging folders and temporary files of any run but the
# one whose process number is $2 (none when it is empty).
leftovers() {
  local dir=$1 killed=${2:-}
  find "$dir" -maxdepth 1 -name '.rivulist-*' | while read -r entry; do
    [ -n "$killed" ] && [[ $(basename "$entry") == .rivulist-"$killed"-* ]] && continue
    echo "$entry"
  done
  find "$dir" -name '*.tmp' -not -path "$dir/.rivulist-${killed:-none}-*" 2>/dev/null
}

# ---------------------------------------------------------------- cases

# A fresh run, a rerun with changes and a prune, each beside the same
# steps on the local disk.
case_runs() {
  local kind=$1 mnt=$2 ref=$work/$1-ref stick=$2/library
  library "$kind" "$ref" 40
  cp -r "$ref" "$stick" || {
    fail "$kind fresh run" "cannot copy the library onto the image"
    return
  }
  run "$work/ref.out" "$work/ref.err" --no-bom "$ref"
  run "$work/out" "$work/err" --no-bom "$stick"
  local made ok
  made=$(count_playlists "$stick")
  ok=$(holds same_playlists "$ref" "$stick")
  [ "$status" -eq 0 ] && [ "$made" -gt 0 ] || ok=no
  verdict "$kind fresh run" "status $status, $made playlists of $(count_playlists "$ref"), $(differing "$ref" \
    "$stick") differing from the local disk's; $(first_line "$work/err")" "$ok"

  # A track more in some albums.
  for name in "Album 1" "Artist 1/Album 4" "#6 Hits" "Compilation 7/CD 1"; do
    : >"$ref/$name/99 Bonus.mp3"
    : >"$stick/$name/99 Bonus.mp3"
  done
  run "$work/ref.out" "$work/ref.err" --no-bom -v "$ref"
  run "$work/out" "$work/err" --no-bom -v "$stick"
  local changed unchanged
  changed=$(grep -c $'\tchanged$' "$work/out")
  unchanged=$(grep -c $'\tunchanged$' "$work/out")
  ok=$(holds same_playlists "$ref" "$stick")
  [ "$status" -eq 0 ] && [ "$changed" -eq 4 ] && same_lines "$work/ref.out" "$work/out" || ok=no
  verdict "$kind rerun with changes" "status $status, $changed changed, $unchanged unchanged (the local disk: \
$(grep -c $'\tchanged$' "$work/ref.out") and $(grep -c $'\tunchanged$' "$work/ref.out")); $(first_line "$work/err")" "$ok"

  # Two albums gone.
  rm -rf "$ref/Album 5" "$ref/#10 Hits" "$stick/Album 5" "$stick/#10 Hits"
  run "$work/ref.out" "$work/ref.err" --no-bom --prune -v "$ref"
  run "$work/out" "$work/err" --no-bom --prune -v "$stick"
  local removed left=""
  removed=$(grep -c $'\tremoved$' "$work/out")
  [ -e "$stick/Album 5.m3u8" ] && left+=" Album 5.m3u8"
  [ -e "$stick/#10 Hits.m3u8" ] && left+=" #10 Hits.m3u8"
  ok=$(holds same_playlists "$ref" "$stick")
  [ "$status" -eq 0 ] && [ "$removed" -eq 2 ] && [ -z "$left" ] && [ -z "$(leftovers "$stick")" ] || ok=no
  verdict "$kind --prune" "status $status, $removed removed, left:${left:- none}; $(first_line "$work/err")" "$ok"
}

# The mark in another case (".NOMEDIA"): where the folder ignores case it
# is the mark, as the Windows program finds it on the same stick; where it
# keeps case (ntfs-3g), a name like any other.
case_nomedia_in_any_case() {
  local kind=$1 mnt=$2 stick=$2/marked
  album "$stick" Phone 1.mp3 .NOMEDIA
  album "$stick" Album 1.mp3
  local ignores=no
  : >"$stick/probe-a"
  [ -e "$stick/PROBE-A" ] && ignores=yes
  rm -f "$stick/probe-a"
  run "$work/out" "$work/err" --no-bom "$stick"
  local phone=no ok=yes
  [ -e "$stick/Phone.m3u8" ] && phone=yes
  [ "$status" -eq 0 ] && [ -e "$stick/Album.m3u8" ] || ok=no
  { [ "$ignores" = yes ] && [ "$phone" = yes ]; } && ok=no
  { [ "$ignores" = no ] && [ "$phone" = no ]; } && ok=no
  verdict "$kind .NOMEDIA" "ignores case: $ignores, the marked folder's playlist written: $phone; \
status $status; $(first_line "$work/err")" "$ok"
}

# Names equal but for case ("ABBA/Gold" and "Abba_Gold"): where the folder
# ignores case, one playlist for both, the later folder's; where it does
# not (ntfs-3g keeps them apart, as Linux does), one each. The same at
# every -j and every time.
case_names_equal_but_for_case() {
  local kind=$1 mnt=$2 stick=$2/case src=$work/$1-case i pairs=150
  # fusefat takes minutes for a folder of 300.
  [ "$kind" = fat ] && pairs=50
  for ((i = 1; i <= pairs; i++)); do
    album "$src" "Band$i/Gold" "a$i.mp3"
    album "$src" "BAND${i}_Gold" "b$i.mp3" "c$i.mp3"
  done
  cp -r "$src" "$stick" || {
    fail "$kind names equal but for case" "cannot copy the tree onto the image"
    return
  }
  local names=$((2 * pairs))
  : >"$stick/probe-a"
  [ -e "$stick/PROBE-A" ] && names=$pairs
  rm -f "$stick/probe-a"
  # -j 1 gives the reference. Then reruns at -j 1 and, from a fresh start,
  # at -j 16; each must give the same.
  local reference="" same=yes runs=() step
  for step in 1 1 1 fresh 16 16 16 16 16 16; do
    if [ "$step" = fresh ]; then
      find "$stick" -maxdepth 1 -name '*.m3u8' -delete
      continue
    fi
    run "$work/out" "$work/err" --no-bom -j "$step" "$stick"
    local alive=yes result differ=0
    ls "$stick" >/dev/null 2>&1 || alive=no
    result=$(playlists_any_case "$stick" 2>/dev/null)
    if [ -z "$reference" ]; then
      reference=$result
      runs+=("-j 1: status $status, $(echo "$result" | grep -c .) playlists of $names names")
      [ "$(echo "$result" | grep -c .)" -eq "$names" ] || same=no
    else
      differ=$(diff <(echo "$reference") <(echo "$result") | grep -c '^>')
      runs+=("-j $step: status $status, $differ differing$([ "$alive" = no ] && echo ", the mount no longer answers")")
    fi
    [ "$status" -eq 0 ] && [ "$alive" = yes ] && [ "$differ" -eq 0 ] || same=no
    [ "$alive" = yes ] || break
  done
  local seen
  seen=$(printf '%s; ' "${runs[@]}")
  [ "$same" = yes ] || seen+="$(first_line "$work/err")"
  verdict "$kind names equal but for case, -j 1 and -j 16, reruns" "$seen" "$same"
}

# A dry run before each run says what that run then says (-n -v against
# -v, and the status), names equal but for case among the playlists, into
# the root and into an empty folder of their own (--into), at -j 1 and 16:
# a first run, a rerun, and a track more.
case_dry_run_names_equal_but_for_case() {
  local kind=$1 mnt=$2 tree=$2/dry i
  for ((i = 1; i <= 5; i++)); do
    album "$tree" "Band$i/Gold" "a$i.mp3"
    album "$tree" "BAND${i}_Gold" "b$i.mp3" "c$i.mp3"
  done
  local runs=0 differing=() into jobs step
  for into in no yes; do
    for jobs in 1 16; do
      local lists=$tree args=(--no-bom -j "$jobs")
      find "$tree" -maxdepth 1 -name '*.m3u8' -delete
      rm -f "$tree"/Band*/Gold/99.mp3
      if [ "$into" = yes ]; then
        lists=$mnt/dry-lists
        rm -rf "$lists"
        mkdir "$lists"
        args+=(--into "$lists")
      fi
      for step in first rerun "track more"; do
        [ "$step" = "track more" ] && for ((i = 1; i <= 5; i += 2)); do : >"$tree/Band$i/Gold/99.mp3"; done
        local before dry_status
        before=$(playlists "$lists")
        run "$work/dry.out" "$work/dry.err" -n -v "${args[@]}" "$tree"
        dry_status=$status
        [ "$(playlists "$lists")" = "$before" ] || differing+=("--into $into -j $jobs $step: the dry run wrote")
        run "$work/out" "$work/err" -v "${args[@]}" "$tree"
        runs=$((runs + 1))
        if [ "$dry_status" -ne "$status" ] || ! cmp -s "$work/dry.out" "$work/out" ||
          ! cmp -s "$work/dry.err" "$work/err"; then
          differing+=("--into $into -j $jobs $step: $(diff "$work/dry.out" "$work/out" | grep -c '^[<>]') lines \
differ, status $dry_status against $status")
        fi
      done
    done
  done
  local seen="$runs runs, each after its dry run"
  [ "${#differing[@]}" -eq 0 ] || seen+="; $(printf '%s; ' "${differing[@]}")"
  verdict "$kind dry run says what the run says, names equal but for case" "$seen" \
    "$(holds test "${#differing[@]}" -eq 0)"
  rm -rf "$mnt/dry-lists"
}

# The threads a run starts on the mount: a stick is a local disk.
case_threads() {
  local kind=$1 mnt=$2 stick=$2/big type
  type=$(findmnt -no FSTYPE --target "$stick")
  if [ "$type" != fuseblk ]; then
    echo "--    $kind threads: a $type mount names no device to tell a disk by; not checked"
    return
  fi
  find "$stick" -maxdepth 1 -name '*.m3u8' -delete
  "$program" "$stick" >/dev/null 2>&1 &
  local pid=$! most=0 n
  running=$pid
  while kill -0 "$pid" 2>/dev/null; do
    n=$(find "/proc/$pid/task" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l)
    [ "$n" -gt "$most" ] && most=$n
    sleep 0.02
  done
  wait "$pid"
  local status=$?
  running=
  verdict "$kind threads on a fuseblk mount" "status $status, at most $most threads at once (a local disk's most: \
$local_threads)" "$(holds test "$status" -eq 0 -a "$most" -le "$local_threads")"
}

# -v to a file, the run stopped by each stop signal at a few moments: a
# whole line for every playlist in place, and none for any other.
case_verbose_under_stop_signals() {
  local kind=$1 mnt=$2 stick=$2/big
  for signal in INT TERM HUP; do
    # Moments by how far the run has come: its first lines written out
    # (a buffer's worth), and half way; on FAT, where a run writes out
    # fewer lines than a buffer holds, by seconds.
    local moments="1 $((big_albums / 2))"
    [ "$kind" = fat ] && moments="1s 4s"
    for moment in $moments; do
      find "$stick" -maxdepth 1 -name '*.m3u8' -delete
      # A job started with & has SIGINT ignored, which the program keeps.
      env --default-signal=INT "$program" -v "$stick" >"$work/out" 2>"$work/err" &
      local pid=$!
      running=$pid
      case $moment in
        *s) sleep "${moment%s}" ;;
        *) wait_for_lines "$work/out" "$moment" "$pid" ;;
      esac
      kill -s "$signal" "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      local status=$? lines cut in_place unsaid
      running=
      lines=$(grep -c '' "$work/out")
      cut=$(grep -vc $'\tnew$' "$work/out")
      in_place=$(count_playlists "$stick")
      # The playlists in place that no line names, and the other way round.
      unsaid=$(diff <(sed 's|/|_|g; s/\tnew$/.m3u8/' "$work/out" | LC_ALL=C sort) \
        <(cd "$stick" && find . -maxdepth 1 -name '*.m3u8' | sed 's|^\./||' | LC_ALL=C sort) | grep -c '^[<>]')
      local ok=yes
      [ "$cut" -eq 0 ] && [ "$lines" -eq "$in_place" ] && [ "$unsaid" -eq 0 ] || ok=no
      # Ended by the signal, or done before it came.
      [ "$status" -eq "$((128 + $(kill -l "$signal")))" ] || [ "$status" -eq 0 ] || ok=no
      verdict "$kind -v under SIG$signal after $moment$([[ $moment == *s ]] || echo " lines")" "status $status, $lines lines ($cut not whole 'new' lines), \
$in_place playlists in place, $unsaid unmatched" "$ok"
    done
  done
}

# SIGKILL mid-run: a rerun completes, and nothing is left but the killed
# run's staging folder, hidden by its dot.
case_kill() {
  local kind=$1 mnt=$2 stick=$2/big ref=$3
  find "$stick" -maxdepth 1 -name '*.m3u8' -delete
  "$program" -v "$stick" >"$work/out" 2>/dev/null &
  local pid=$!
  running=$pid
  # Killed once some playlists are in place, so it is mid-run.
  if [ "$kind" = fat ]; then sleep 3; else wait_for_lines "$work/out" $((big_albums / 4)) "$pid"; fi
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  local killed_status=$? at
  running=
  at=$(count_playlists "$stick")
  run "$work/out" "$work/err" --no-bom "$stick"
  local left
  left=$(leftovers "$stick" "$pid" | head -n 3 | tr '\n' ' ')
  local ok
  ok=$(holds same_playlists "$ref" "$stick")
  [ "$status" -eq 0 ] && [ -z "$left" ] || ok=no
  verdict "$kind SIGKILL mid-run, then a rerun" "killed with status $killed_status at $at playlists; the rerun: \
status $status, $(count_playlists "$stick") playlists, $(differing "$ref" "$stick") differing from the local disk's, \
left: ${left:-nothing but the staging folder of the killed run}; $(first_line "$work/err")" "$ok"
}

# A run that fills the image fails with status 1, every playlist it leaves
# whole and nothing of its own behind.
case_full() {
  local kind=$1 image=$work/$1-full.img mnt=$work/$1-full ref=$work/$1-full-ref i
  make_image "$kind" "$image" 16M
  if ! mount_image "$kind" "$image" "$mnt"; then
    fail "$kind full image" "cannot mount the image"
    return
  fi
  local long
  long=$(printf 'a%.0s' $(seq 1 100))
  for ((i = 1; i <= 60; i++)); do
    local tracks=() t
    for ((t = 1; t <= 30; t++)); do tracks+=("$t $long.mp3"); done
    album "$ref" "Album $i" "${tracks[@]}"
  done
  cp -r "$ref/." "$mnt/" || {
    fail "$kind full image" "cannot copy the tree onto the image"
    unmount "$mnt" "$image"
    return
  }
  run "$work/ref.out" "$work/ref.err" --no-bom "$ref"
  # All but some 64 KiB filled: room for a few playlists, not for all.
  dd if=/dev/zero of="$mnt/filler" bs=64K 2>/dev/null
  local size
  size=$(stat -c %s "$mnt/filler")
  truncate -s $((size > 65536 ? size - 65536 : 0)) "$mnt/filler"
  run "$work/out" "$work/err" --no-bom "$mnt"
  local made torn=0 name
  made=$(count_playlists "$mnt")
  while IFS= read -r -d '' name; do
    cmp -s "$mnt/$name" "$ref/$name" || torn=$((torn + 1))
  done < <(cd "$mnt" && find . -maxdepth 1 -name '*.m3u8' -printf '%f\0')
  local left
  left=$(leftovers "$mnt" | head -n 3 | tr '\n' ' ')
  local ok=yes
  [ "$status" -eq 1 ] && [ "$made" -lt 60 ] && [ "$torn" -eq 0 ] && [ -z "$left" ] || ok=no
  verdict "$kind full image" "status $status, $made of 60 playlists in place, $torn not whole, left: ${left:-nothing}; \
$(first_line "$work/err")" "$ok"
  unmount "$mnt" "$image"
}

# ---------------------------------------------------------------- main

for kind in $kinds; do
  echo "== $kind"
  image=$work/$kind.img
  mnt=$work/$kind
  make_image "$kind" "$image" 256M
  if ! mount_image "$kind" "$image" "$mnt"; then
    fail "$kind mount" "cannot mount a fresh image"
    continue
  fi
  case_runs "$kind" "$mnt"
  case_nomedia_in_any_case "$kind" "$mnt"

  # One larger library, so a run lasts long enough to be stopped mid-way;
  # fusefat, slower by far and more so in a large folder, needs fewer.
  big_ref=$work/$kind-big-ref
  big_albums=1000
  [ "$kind" = fat ] && big_albums=120
  library "$kind" "$big_ref" "$big_albums"
  if cp -r "$big_ref" "$mnt/big"; then
    run "$work/ref.out" "$work/ref.err" --no-bom "$big_ref"
    case_threads "$kind" "$mnt"
    case_verbose_under_stop_signals "$kind" "$mnt"
    case_kill "$kind" "$mnt" "$big_ref"
  else
    fail "$kind large library" "cannot copy it onto the image"
  fi
  case_dry_run_names_equal_but_for_case "$kind" "$mnt"
  # Last on this image: the one that has brought a driver down.
  case_names_equal_but_for_case "$kind" "$mnt"
  unmount "$mnt" "$image"
  case_full "$kind"
done

echo "sticks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
