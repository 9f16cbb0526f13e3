#!/usr/bin/env bash
# vssenc side by side with oggenc (vorbis-tools, over Debian's packaged
# libvorbis), on deterministic music-like material that the script makes
# itself. Prints Markdown tables:
#   - vssenc / oggenc time at -q 4 and managed 160 kbps, with the packaged
#     libvorbis and with the project's own build, the variant the loader
#     picks and the baseline one (one core, pinned);
#   - one 150 s track through vssenc --threads 8 on 8 cores against oggenc
#     (wall time), at -q 4 and managed 160 kbps, and whether its bytes are
#     those of the one-thread encode;
#   - vssenc -j N / N oggenc processes on the same 8 and 16 files, for
#     N = 1, 2, 4 and all cores, and -j cores / oggenc one file after another
#     (one thread a file, as oggenc);
#   - 200 files of 1 s through one vssenc -j 1 and one oggenc on one core,
#     alone and beside a busy process on that core;
#   - peak resident memory for a 1-minute and a 30-minute input;
#   - SNR of the decoded output against the input and bitrate, our library
#     against the packaged one, for 16-bit, 24-bit, float and 6-channel input;
#   - the Google Benchmarks of the PCM readers, of the encoding pass and of
#     each vectorised libvorbis loop in both copies (SSE2, AVX2) and scalar.
# With --windows instead: the Windows module under Wine (only ProcessData
# timed, source and output in memory: bench/dll_encode.cpp) against oggenc on
# the same PCM, pinned to the same core, for the module's AVX2 copy of
# libvorbis and its SSE2 copy (ZUZUVEZI_SIMD=sse2), with SNR and bitrate.
# Timed runs alternate A B A B; a ratio is A/B per round, shown as the median
# and the range over the rounds, of wall time and of processor time (the
# steadier one when other work shares the machine). Not a test: it never
# fails on speed.
#
#   bench/compare.sh [--quick] [--rounds N] [--windows | --track]
#     --quick     short material and two rounds: a smoke run of a minute or two
#     --rounds N  rounds of every timed comparison (default 11; batches 5)
#     --windows   the Windows module's comparison only (about 3 minutes)
#     --track     the one track on 8 cores only (about 2 minutes)
# Environment: BENCH_CPU (the core single-file runs are pinned to; default
# the last one), BENCH_CORES (the cores of the one-track runs, a taskset
# list; default the last 8), BENCH_DIR (work folder; default build/bench).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
quick=0
rounds=11
batch_rounds=5
windows=0
track_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; rounds=2; batch_rounds=2 ;;
    --windows) windows=1 ;;
    --rounds) rounds="$2"; batch_rounds="$2"; shift ;;
    --track) track_only=1 ;;
    -h|--help) sed -n '2,37p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

cores="$(nproc)"
cpu="${BENCH_CPU:-$((cores - 1))}"
# The one-track runs: 8 threads on 8 cores (all of them on a smaller machine).
track_threads=$((cores < 8 ? cores : 8))
track_cores="${BENCH_CORES:-$((cores - track_threads))-$((cores - 1))}"
work="${BENCH_DIR:-$root/build/bench}"
own="$root/build/linux"
packaged="$work/build-packaged-vorbis"

# The packages and our libvorbis, when missing (nothing to do otherwise).
"$root/scripts/install-packages.sh" "$([ "$windows" -eq 1 ] && echo release || echo native)" >&2 </dev/null
"$root/scripts/build-native-vorbis.sh" >&2 </dev/null
for tool in oggenc oggdec ffmpeg taskset xargs; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is missing (scripts/install-packages.sh)" >&2; exit 1; }
done

# --- Builds: the linux preset (our libvorbis) and the same with the package's.
log="$work/build.log"
mkdir -p "$work"
echo "Building (log: $log) ..." >&2
(
  cd "$root"
  [ -f "$own/CMakeCache.txt" ] || cmake --preset linux
  cmake --build "$own" --target vssenc bench_material bench_measure bench_snr encode_pass_bench pcm_readers_bench \
    vorbis_simd_bench
  if [ "$track_only" -eq 0 ]; then
    [ -f "$packaged/CMakeCache.txt" ] ||
      cmake --preset linux -B "$packaged" -DZUZ_SYSTEM_VORBIS=ON -DZUZ_BUILD_TESTS=OFF -DZUZ_BUILD_BENCH=OFF
    cmake --build "$packaged" --target vssenc
  fi
) >"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "compare.sh: build failed" >&2; exit 1; }
bin="$own/bin"
vss_own="$bin/vssenc"
vss_pkg="$packaged/bin/vssenc"
measure="$bin/bench_measure"

# --- Material, made once per size.
if [ "$quick" -eq 1 ]; then
  song_s=15; fmt_s=8; scale=15; rss_short=20; rss_long=120; track_s=20
else
  song_s=90; fmt_s=30; scale=1; rss_short=60; rss_long=1800; track_s=150
fi
mat="$work/material"
mkdir -p "$mat"
make_material() {  # NAME SECONDS KIND CHANNELS SEED
  local f="$mat/$1.wav" stamp="$mat/$1.args"
  if [ ! -f "$f" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$2 $3 $4 $5" ]; then
    "$bin/bench_material" "$f" "$2" "$3" "$4" "$5"
    echo "$2 $3 $4 $5" >"$stamp"
  fi
}
echo "Making material in $mat ..." >&2
make_material song "$song_s" s16 2 1
[ "$windows" -eq 1 ] || make_material track "$track_s" s16 2 5
if [ "$windows" -eq 0 ] && [ "$track_only" -eq 0 ]; then
  for kind in s24 f32; do make_material "fmt-$kind" "$fmt_s" "$kind" 2 2; done
  make_material fmt-s16 "$fmt_s" s16 2 2
  make_material fmt-6ch "$fmt_s" s16 6 2
  make_material rss-short "$rss_short" s16 2 3
  make_material rss-long "$rss_long" s16 2 3
  # Sixteen files of different lengths in no particular order; the first eight
  # make the smaller batch. Each tool encodes its own copy of the folder.
  # Full run: 30 to 90 s each, long enough that starting a process or a thread
  # does not count; quick run: a fifteenth of that.
  lengths=(14 27 11 22 30 17 12 25 19 10 28 15 21 13 24 18)
  for i in "${!lengths[@]}"; do
    name="$(printf 'batch%02d' "$i")"
    make_material "$name" "$(awk -v s="${lengths[$i]}" -v k="$scale" 'BEGIN { printf "%g", 3 * s / k }')" s16 2 $((10 + i))
  done
  # And sixteen of one length: on all cores the old pool ran fifteen, then the
  # sixteenth alone.
  for i in "${!lengths[@]}"; do
    make_material "$(printf 'even%02d' "$i")" "$(awk -v k="$scale" 'BEGIN { printf "%g", 60 / k }')" s16 2 $((40 + i))
  done
  # One file of a second, 200 times: what each file costs beyond its audio.
  make_material short 1 s16 2 60
  for side in vssenc oggenc; do
    mkdir -p "$work/short-$side"
    for ((i = 0; i < 200; i++)); do ln -sf "$mat/short.wav" "$work/short-$side/$(printf 'short%03d' "$i").wav"; done
  done
  for side in vssenc oggenc; do
    mkdir -p "$work/batch-$side"
    for i in "${!lengths[@]}"; do
      ln -sf "$mat/$(printf 'batch%02d' "$i").wav" "$mat/$(printf 'even%02d' "$i").wav" "$work/batch-$side/"
    done
  done
fi
out="$work/out"
mkdir -p "$out"

# --- Helpers.
# "wall cpu" seconds of one run (the command's output discarded); fails loudly.
times_of() {
  local line
  line="$("$measure" "$@")"
  set -- $line
  [ "$4" -eq 0 ] || { echo "compare.sh: a timed command failed (exit $4): $*" >&2; exit 1; }
  echo "$1 $2"
}
# median min max of the numbers on standard input
summary() {
  sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}
# Runs A and B alternately for N rounds (arrays named A and B); prints
# "median min max" of the wall-time ratios, the same of the processor-time
# ratios, then the median wall times of A and B.
interleave() {
  local n="$1" i ta tb
  local -n cmd_a="$2" cmd_b="$3"
  local walls=() cpus=() as=() bs=()
  for ((i = 0; i < n; i++)); do
    ta="$(times_of "${cmd_a[@]}")"
    tb="$(times_of "${cmd_b[@]}")"
    walls+=("$(awk -v a="${ta% *}" -v b="${tb% *}" 'BEGIN { printf "%.6f", a / b }')")
    cpus+=("$(awk -v a="${ta#* }" -v b="${tb#* }" 'BEGIN { printf "%.6f", a / b }')")
    as+=("${ta% *}")
    bs+=("${tb% *}")
  done
  local w c sa sb
  w="$(printf '%s\n' "${walls[@]}" | summary)"
  c="$(printf '%s\n' "${cpus[@]}" | summary)"
  sa="$(printf '%s\n' "${as[@]}" | summary)"
  sb="$(printf '%s\n' "${bs[@]}" | summary)"
  echo "$w $c ${sa%% *} ${sb%% *}"
}
table_head() {
  echo "| $1 | time ratio | range | processor-time ratio | range | A | B |"
  echo "|---|---|---|---|---|---|---|"
}
row() {  # LABEL "wall: median min max  cpu: median min max  medA medB"
  set -- "$1" $2
  printf '| %s | **%s** | %s – %s | %s | %s – %s | %s s | %s s |\n' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "$9"
}
variant_of() {  # the libvorbis a vssenc build loads, as it reports it
  "$1" --version 2>&1 | awk '/^library: .*libvorbis\.so/ {
    p = $2; v = "packaged (" p ")"
    if (p ~ /glibc-hwcaps\/x86-64-v3\//) v = "own build, x86-64-v3"
    else if (p !~ /^\/(usr\/)?lib/) v = "own build, x86-64 baseline"
    print v; exit }'
}

# --- Windows: the module under Wine against oggenc.
if [ "$windows" -eq 1 ]; then
  win="$work/windows"
  echo "Building the Windows module and bench/dll_encode (log: $log) ..." >&2
  (
    cd "$root"
    scripts/build-windows-deps.sh </dev/null
    [ -f "$win/CMakeCache.txt" ] ||
      cmake --preset windows -B "$win" -DZUZ_BUILD_BENCH=ON -DZUZ_BUILD_TESTS=OFF
    cmake --build "$win" --target dll_encode
    scripts/wine-prefix.sh "$win/wine-prefix" </dev/null
  ) >>"$log" 2>&1 || { tail -n 30 "$log" >&2; echo "compare.sh: Windows build failed" >&2; exit 1; }
  dll_run() {  # COPY MODE-ARGS... OUTPUT: seconds of ProcessData
    local copy="$1"; shift
    env ${copy:+ZUZUVEZI_SIMD=$copy} taskset -c "$cpu" "$root/scripts/wine-run.sh" \
      "$win/bin/dll_encode.exe" "$win/bin/ZuZuvezi.vss" "$mat/song.wav" "$@" </dev/null
  }
  dll_run "" q 4 "$out/song-dll.ogg" >/dev/null  # Wine's first start is slow
  echo
  echo "## The Windows module under Wine against oggenc$([ "$quick" -eq 1 ] && echo ' (quick run: short material, 2 rounds)')"
  echo
  echo "- CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $cores cores; $(uname -sr); $(wine --version)"
  echo "- $(oggenc --version 2>&1 | head -n1); libvorbis package $(dpkg-query -W -f='${Version}\n' libvorbis0a | head -n1)"
  echo "- A: ProcessData of the module (bench/dll_encode.exe), source and output in memory; B: oggenc, wall time"
  echo "- rounds: $rounds, alternating A B, both pinned to CPU $cpu; ratio = A / B per round"
  echo "- load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  echo "### One file (${song_s} s, stereo 16-bit)"
  echo
  echo "| A / B | time ratio | range | A | B | SNR A | SNR B | kbps A | kbps B |"
  echo "|---|---|---|---|---|---|---|---|---|"
  for mode in q4 m160; do
    if [ "$mode" = q4 ]; then d_opts=(q 4); o_opts=(-q 4); label="-q 4"; else
      d_opts=(b 160); o_opts=(--managed -b 160); label="managed 160 kbps"; fi
    for copy in "" sse2; do
      ratios=() as=() bs=()
      for ((i = 0; i < rounds; i++)); do
        ta="$(dll_run "$copy" "${d_opts[@]}" "$out/song-dll.ogg")"
        tb="$(times_of taskset -c "$cpu" oggenc -Q "${o_opts[@]}" -o "$out/song-oggenc.ogg" "$mat/song.wav")"
        tb="${tb% *}"
        ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.6f", a / b }')")
        as+=("$ta"); bs+=("$tb")
      done
      set -- $(printf '%s\n' "${ratios[@]}" | summary)
      ma="$(printf '%s\n' "${as[@]}" | summary | cut -d' ' -f1)"
      mb="$(printf '%s\n' "${bs[@]}" | summary | cut -d' ' -f1)"
      snr_row=()
      for side in dll oggenc; do
        oggdec -Q -o "$out/song-$side.wav" "$out/song-$side.ogg"
        snr_row+=("$("$bin/bench_snr" "$mat/song.wav" "$out/song-$side.wav") dB")
      done
      for side in dll oggenc; do
        snr_row+=("$(awk -v b="$(stat -c %s "$out/song-$side.ogg")" -v s="$song_s" 'BEGIN { printf "%.2f", b * 8 / s / 1000 }')")
      done
      printf '| %s, %s | **%s** | %s – %s | %s s | %s s | %s | %s | %s | %s |\n' "$label" \
        "$([ -z "$copy" ] && echo "module's choice (AVX2 copy on an AVX2 CPU)" || echo "SSE2 copy (ZUZUVEZI_SIMD=sse2)")" \
        "$1" "$2" "$3" "$ma" "$mb" "${snr_row[@]}"
    done
  done
  echo
  echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

# --- Machine.
echo
echo "## vssenc against oggenc$([ "$quick" -eq 1 ] && echo ' (quick run: short material, 2 rounds)')"
echo
echo "- CPU: $(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo), $cores cores; $(uname -sr)"
echo "- $(oggenc --version 2>&1 | head -n1); libvorbis package $(dpkg-query -W -f='${Version}\n' libvorbis0a | head -n1)"
echo "- vssenc loads: our build: $(variant_of "$vss_own")$([ "$track_only" -eq 1 ] || echo "; packaged build: $(variant_of "$vss_pkg")")"
echo "- rounds: $rounds single-file (pinned to CPU $cpu), $batch_rounds batch; ratio = A / B per round"
echo "- load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine skews the batch figures most)"

# --- One track on many cores: vssenc's threads for one file, against oggenc's
# one thread, both on the same cores; and the bytes of the 8-thread encode
# against those of the one-thread encode (the same serial number for both).
echo
echo "### One track (${track_s} s, stereo 16-bit) on $track_threads cores, A = vssenc --threads $track_threads, B = oggenc"
echo
echo "Both on CPUs $track_cores (taskset), $rounds rounds; the ratio of wall times is the one that counts here."
echo
table_head "A / B"
on_track_cores=(taskset -c "$track_cores")
same_bytes=()
for mode in q4 m160; do
  if [ "$mode" = q4 ]; then v_opts=(-q 4); o_opts=(-q 4); label="-q 4"; else
    v_opts=(-b 160); o_opts=(--managed -b 160); label="managed 160 kbps"; fi
  A=("${on_track_cores[@]}" "$vss_own" -Q --overwrite -s 1 --threads "$track_threads" "${v_opts[@]}"
     -o "$out/track-threads.ogg" "$mat/track.wav")
  B=("${on_track_cores[@]}" oggenc -Q "${o_opts[@]}" -o "$out/track-oggenc.ogg" "$mat/track.wav")
  row "$label, vssenc with $track_threads threads" "$(interleave "$rounds" A B)"
  one=("${on_track_cores[@]}" "$vss_own" -Q --overwrite -s 1 --threads 1 "${v_opts[@]}" -o "$out/track-one.ogg"
       "$mat/track.wav")
  row "$label, vssenc with $track_threads threads against vssenc with 1" "$(interleave "$(( rounds < 5 ? rounds : 5 ))" A one)"
  if cmp -s "$out/track-threads.ogg" "$out/track-one.ogg"; then
    same_bytes+=("$label: the $track_threads-thread output is byte for byte the one-thread output")
  else
    same_bytes+=("$label: the $track_threads-thread output DIFFERS from the one-thread output")
  fi
done
echo
printf -- '- %s\n' "${same_bytes[@]}"
if [ "$track_only" -eq 1 ]; then
  echo
  echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

# --- One file, one core.
echo
echo "### One file (${song_s} s, stereo 16-bit), A = vssenc, B = oggenc"
echo
table_head "A / B"
pin=(taskset -c "$cpu")
for mode in q4 m160; do
  if [ "$mode" = q4 ]; then v_opts=(-q 4); o_opts=(-q 4); label="-q 4"; else
    v_opts=(-b 160); o_opts=(--managed -b 160); label="managed 160 kbps"; fi
  for lib in packaged own baseline; do
    exe="$vss_own"; env_a=(); what="our libvorbis"
    case "$lib" in
      packaged) exe="$vss_pkg"; what="the packaged libvorbis" ;;
      # Our baseline variant: the loader told the CPU has no AVX2 or FMA.
      baseline) env_a=(env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA); what="our libvorbis, baseline variant" ;;
    esac
    A=("${env_a[@]}" "${pin[@]}" "$exe" -Q --overwrite "${v_opts[@]}" -o "$out/song-vssenc.ogg" "$mat/song.wav")
    B=("${pin[@]}" oggenc -Q "${o_opts[@]}" -o "$out/song-oggenc.ogg" "$mat/song.wav")
    row "$label, vssenc with $what" "$(interleave "$rounds" A B)"
  done
done

# --- Batches on all cores.
echo
echo "### Batches, A = vssenc -j N (our libvorbis), B = N oggenc processes (xargs -P N)"
echo
echo "Files of $(awk -v k="$scale" 'BEGIN { printf "%g to %g", 30 / k, 90 / k }') s, in mixed order."
echo
table_head "files, N"
batch_cmds() {  # FILES N EXE [SET]  -> sets A and B
  local files="$1" n="$2" exe="$3" set="${4:-batch}" list_v=() list_o=() i
  for ((i = 0; i < files; i++)); do
    list_v+=("$work/batch-vssenc/$(printf '%s%02d' "$set" "$i").wav")
    list_o+=("$work/batch-oggenc/$(printf '%s%02d' "$set" "$i").wav")
  done
  A=("$exe" -Q --overwrite -q 4 -j "$n" --threads 1 "${list_v[@]}")
  B=(sh -c 'shift; printf "%s\n" "$@" | xargs -P "$0" -n 1 oggenc -Q -q 4' "$n" _ "${list_o[@]}")
}
for files in 8 16; do
  for n in 1 2 4 "$cores"; do
    batch_cmds "$files" "$n" "$vss_own"
    row "$files files, N = $n" "$(interleave "$batch_rounds" A B)"
  done
  batch_cmds "$files" "$cores" "$vss_own"
  A_all=("${A[@]}")
  batch_cmds "$files" 1 "$vss_own"
  row "$files files, -j $cores against oggenc one file after another" "$(interleave "$batch_rounds" A_all B)"
done
# Today's -j ran the files in input order on min(files, cores) threads, level
# with as many oggenc processes over the same library (measured); so the same
# comparison with the packaged library shows what the scheduling alone gives.
batch_cmds 16 "$cores" "$vss_pkg"
row "16 files, N = $cores, vssenc with the packaged libvorbis (scheduling alone)" \
  "$(interleave "$batch_rounds" A B)"
batch_cmds 16 "$cores" "$vss_own" even
row "16 files of $(awk -v k="$scale" 'BEGIN { printf "%g", 60 / k }') s, N = $cores" "$(interleave "$batch_rounds" A B)"
batch_cmds 16 "$cores" "$vss_pkg" even
row "16 files of $(awk -v k="$scale" 'BEGIN { printf "%g", 60 / k }') s, N = $cores, vssenc with the packaged libvorbis (scheduling alone)" \
  "$(interleave "$batch_rounds" A B)"

# --- Many short files, one core.
echo
echo "### 200 files of 1 s, A = one vssenc -j 1, B = one oggenc, both pinned to CPU $cpu"
echo
table_head "A / B"
shorts() { printf '%s\n' "$work/short-$1"/short*.wav; }
mapfile -t short_v < <(shorts vssenc)
mapfile -t short_o < <(shorts oggenc)
A=("${pin[@]}" "$vss_own" -Q --overwrite -q 4 -j 1 --threads 1 "${short_v[@]}")
B=("${pin[@]}" oggenc -Q -q 4 "${short_o[@]}")
set -- $(interleave "$batch_rounds" A B)
row "200 files of 1 s" "$*"
short_alone=("$@")
# A busy process on the same core: an encoder that gives the core away
# (a yield per block) would wait through the other's time slices.
"${pin[@]}" sh -c 'while :; do :; done' &
busy=$!
trap 'kill "$busy" 2>/dev/null' EXIT
row "200 files of 1 s, beside a busy process on the same core" "$(interleave "$batch_rounds" A B)"
kill "$busy"
wait "$busy" 2>/dev/null || true
trap - EXIT
echo
echo "Per file, alone on the core: vssenc $(awk -v t="${short_alone[6]}" 'BEGIN { printf "%.1f", t * 1000 / 200 }') ms, oggenc $(awk -v t="${short_alone[7]}" 'BEGIN { printf "%.1f", t * 1000 / 200 }') ms."

# --- Peak memory.
echo
echo "### Peak resident memory (getrusage), -q 4"
echo
echo "| program | ${rss_short} s input | ${rss_long} s input | long / short |"
echo "|---|---|---|---|"
rss_of() { set -- $("$measure" "$@"); echo "$3"; }
for prog in vssenc oggenc; do
  if [ "$prog" = vssenc ]; then
    s="$(rss_of "$vss_own" -Q --overwrite -q 4 -o "$out/rss.ogg" "$mat/rss-short.wav")"
    l="$(rss_of "$vss_own" -Q --overwrite -q 4 -o "$out/rss.ogg" "$mat/rss-long.wav")"
  else
    s="$(rss_of oggenc -Q -q 4 -o "$out/rss.ogg" "$mat/rss-short.wav")"
    l="$(rss_of oggenc -Q -q 4 -o "$out/rss.ogg" "$mat/rss-long.wav")"
  fi
  printf '| %s | %s KiB | %s KiB | %s |\n' "$prog" "$s" "$l" "$(awk -v a="$l" -v b="$s" 'BEGIN { printf "%.3f", a / b }')"
done
rm -f "$out/rss.ogg"

# --- Quality and speed per input format.
echo
echo "### Our libvorbis against the packaged one, per input format (${fmt_s} s)"
echo
echo "SNR of the decoded output against the input; bitrate from the file size. Time: vssenc (ours) / oggenc, -q 4, median (range) of 5 rounds."
echo
echo "| input | mode | SNR packaged | SNR ours | difference | kbps packaged | kbps ours | difference | time ratio |"
echo "|---|---|---|---|---|---|---|---|---|"
decode() {  # OGG WAV CHANNELS
  if [ "$3" -gt 2 ]; then ffmpeg -v error -y -i "$1" -c:a pcm_f32le "$2"; else oggdec -Q -o "$2" "$1"; fi
}
for fmt in s16 s24 f32 6ch; do
  wav="$mat/fmt-$fmt.wav"
  channels=2; [ "$fmt" = 6ch ] && channels=6
  for mode in q4 m160; do
    if [ "$mode" = q4 ]; then v_opts=(-q 4); label="-q 4"; else v_opts=(-b 160); label="managed 160"; fi
    declare -A snr=() kbps=()
    for lib in packaged own; do
      exe="$vss_pkg"; [ "$lib" = own ] && exe="$vss_own"
      "$exe" -Q --overwrite "${v_opts[@]}" -o "$out/fmt-$lib.ogg" "$wav"
      decode "$out/fmt-$lib.ogg" "$out/fmt-$lib.wav" "$channels"
      snr[$lib]="$("$bin/bench_snr" "$wav" "$out/fmt-$lib.wav")"
      kbps[$lib]="$(awk -v b="$(stat -c %s "$out/fmt-$lib.ogg")" -v s="$fmt_s" 'BEGIN { printf "%.2f", b * 8 / s / 1000 }')"
    done
    ratio="–"
    if [ "$mode" = q4 ]; then
      A=("${pin[@]}" "$vss_own" -Q --overwrite -q 4 -o "$out/fmt-a.ogg" "$wav")
      B=("${pin[@]}" oggenc -Q -q 4 -o "$out/fmt-b.ogg" "$wav")
      set -- $(interleave "$(( rounds < 5 ? rounds : 5 ))" A B)
      ratio="$1 ($2 – $3); processor $4"
    fi
    printf '| %s | %s | %s dB | %s dB | %+.3f dB | %s | %s | %+.2f%% | %s |\n' "$fmt" "$label" \
      "${snr[packaged]}" "${snr[own]}" "$(awk -v a="${snr[own]}" -v b="${snr[packaged]}" 'BEGIN { print a - b }')" \
      "${kbps[packaged]}" "${kbps[own]}" \
      "$(awk -v a="${kbps[own]}" -v b="${kbps[packaged]}" 'BEGIN { print (a - b) / b * 100 }')" "$ratio"
    unset snr kbps
  done
done

# --- Google Benchmarks (our libvorbis).
echo
echo "### Google Benchmarks (our libvorbis, pinned to CPU $cpu)"
echo
min_time=1; [ "$quick" -eq 1 ] && min_time=0.05
echo '```'
for b in encode_pass_bench pcm_readers_bench vorbis_simd_bench; do
  taskset -c "$cpu" "$bin/$b" --benchmark_min_time="$min_time" 2>/dev/null | grep -vE '^(\*\*\*|Run on|CPU Caches|  L[0-9]|Load Average)' || true
done
echo '```'
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
