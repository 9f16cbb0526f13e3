#!/usr/bin/env bash
# check-instrumented.sh BIN_DIR
# For the ThreadSanitizer build: every ELF file in BIN_DIR (the project's
# executables, framework libraries and module, and the project's libvorbis
# with its variants under glibc-hwcaps/) must be instrumented and carry debug
# information, and every library of BIN_DIR that one of them needs must be
# loaded from BIN_DIR (or its variant under BIN_DIR/glibc-hwcaps/, which the
# loader takes first on a CPU that has its features), not found first
# elsewhere (LD_LIBRARY_PATH, an installed copy). A library without instrumentation hides its synchronisation
# from the sanitizer, such as the guard of a function-local static, and so
# shows up as false races elsewhere; one without debug information gives
# reports with no source lines.
set -u
bin="$(cd "${1:?usage: check-instrumented.sh BIN_DIR}" && pwd -P)" || exit 1
failed=0
fail() { echo "check-instrumented: $*" >&2; failed=1; }

checked=0
for file in "$bin"/* "$bin"/glibc-hwcaps/*/*; do
  [ -f "$file" ] && [ "$(head -c 4 "$file")" = $'\x7fELF' ] || continue
  checked=$((checked + 1))
  readelf --dyn-syms -W "$file" | grep -q ' __tsan_func_entry' ||
    fail "$file is not instrumented (no calls into the ThreadSanitizer runtime)"
  readelf -S -W "$file" | grep -q ' \.debug_info ' ||
    fail "$file has no debug information"
  # Each needed library named like a file of BIN_DIR must resolve to that file.
  while read -r name arrow path _; do
    [ "$arrow" = "=>" ] && [ -f "$bin/$name" ] || continue
    case "$(realpath -e "$path" 2>/dev/null)" in
      "$bin/$name" | "$bin"/glibc-hwcaps/*/"$name") ;;
      *) fail "$file loads $name from $path, not from $bin" ;;
    esac
  done < <(ldd "$file" 2>/dev/null)
done
[ "$checked" -gt 0 ] || fail "no ELF files in $bin"
[ "$failed" -eq 0 ] &&
  echo "check-instrumented: $checked files in $bin instrumented, with debug information, loading their libraries from there"
exit "$failed"
