#!/usr/bin/env bash
# The manual pages against the programs: every option `--help` lists is an
# entry of the page's OPTIONS section and every entry there is in `--help`,
# so neither can gain or lose an option alone; and each page renders without
# a groff warning and no wider than a terminal of 80 columns.
#
#   man_pages.sh LENTI3D LENTI3D_RENDER MANDIR
#
# MANDIR holds lenti3d.1 and lenti3d-render.1.
set -uo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 LENTI3D LENTI3D_RENDER MANDIR" >&2
  exit 2
fi
lenti3d=$1 render=$2 mandir=$3

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The options of a --help text: lines indented by exactly two spaces and
# starting with a dash; their first column (up to two spaces) holds the
# option names, with their values as written (--run-for=SECONDS, -o OUT).
# Deeper lines continue a description and may mention options in passing.
help_options() {
  sed -n 's/^  \(-.*\)$/\1/p' | sed 's/  .*//' | tr ' ' '\n' | sed -n 's/,$//; /^-/p' | sort -u
}

# The options of a page's OPTIONS section: the tag line of each .TP (or
# .TQ) entry, turned from roff into text. The alternating-font macros
# (.BI, .BR, ...) join their arguments without spaces, as groff does.
man_options() {
  awk '
    function unquote(line,    out, i, c, inq, args, n) {
      # Splits macro arguments on spaces, double quotes grouping.
      n = 0; out = ""; inq = 0
      for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (c == "\"") { inq = !inq; continue }
        if (c == " " && !inq) { if (out != "") { words[++n] = out; out = "" } continue }
        out = out c
      }
      if (out != "") words[++n] = out
      return n
    }
    function text(line,    macro, rest, n, i, sep, out) {
      if (substr(line, 1, 1) == ".") {
        macro = line; sub(/[ \t].*/, "", macro); macro = substr(macro, 2)
        rest = line; sub(/^[^ \t]*[ \t]*/, "", rest)
        n = unquote(rest)
        sep = (macro ~ /^(BI|BR|IB|IR|RB|RI)$/) ? "" : " "
        out = ""
        for (i = 1; i <= n; i++) out = out (i > 1 ? sep : "") words[i]
        line = out
      }
      gsub(/\\f\[[^]]*\]/, "", line)
      gsub(/\\f\([A-Za-z][A-Za-z]/, "", line)
      gsub(/\\f[A-Za-z0-9]/, "", line)
      gsub(/\\\(hy|\\\[hy\]|\\-/, "-", line)
      gsub(/\\[&%:|^c]/, "", line)
      gsub(/\\[ ~]/, " ", line)
      gsub(/\\e/, "\\", line)
      return line
    }
    /^\.SH/ { inopt = ($0 ~ /^\.SH[ \t]+"?OPTIONS"?[ \t]*$/); tag = 0; next }
    !inopt { next }
    /^\.(TP|TQ)([ \t]|$)/ { tag = 1; next }
    /^\.\\"/ || /^\.PD/ { next }
    tag { print text($0); tag = 0 }
  ' "$1" | tr ' ' '\n' | sed -n 's/[,;]$//; /^-/p' | sort -u
}

check() {
  local program=$1 page=$2 name
  name=$(basename "$page")
  if [ ! -f "$page" ]; then
    fail "$name: no such page ($page)"
    return
  fi
  local help
  if ! help=$("$program" --help); then
    fail "$program --help did not exit 0"
    return
  fi
  local from_help from_page
  from_help=$(help_options <<<"$help")
  from_page=$(man_options "$page")
  [ -n "$from_help" ] || fail "$program --help lists no option (has its layout changed?)"
  [ -n "$from_page" ] || fail "$name: no option entry in an OPTIONS section"
  local opt
  for opt in $(comm -23 <(echo "$from_help") <(echo "$from_page")); do
    fail "$name: '$opt' is in $(basename "$program") --help but not in the page's OPTIONS"
  done
  for opt in $(comm -13 <(echo "$from_help") <(echo "$from_page")); do
    fail "$name: '$opt' is in the page's OPTIONS but not in $(basename "$program") --help"
  done

  # The synopsis names every option (by its name: the values it takes are
  # the OPTIONS section's to list).
  local synopsis
  synopsis=$(groff -man -Tascii -P-cbou "$page" 2>/dev/null |
    sed -n '/^SYNOPSIS/,/^[A-Z]/p' | tr -s ' []()|,' '\n' | sed -n 's/=.*//; /^-/p' | sort -u)
  for opt in $(echo "$from_help" | sed 's/=.*//' | sort -u); do
    grep -qxF -- "$opt" <<<"$synopsis" || fail "$name: '$opt' is not in the page's SYNOPSIS"
  done

  # Rendered as man(1) does for an 80-column terminal (groff's default
  # line length of 78 characters), in plain ASCII so widths are bytes.
  local out warnings
  out=$(mktemp)
  warnings=$(groff -man -Tascii -P-cbou -ww "$page" 2>&1 >"$out")
  [ -z "$warnings" ] || fail "$name: groff warns:"$'\n'"$warnings"
  local wide
  wide=$(awk 'length($0) > 80 { printf "  line %d: %d columns\n", NR, length($0) }' "$out")
  [ -z "$wide" ] || fail "$name: rendered lines wider than 80 columns:"$'\n'"$wide"
  rm -f "$out"
  echo "checked $name: $(wc -w <<<"$from_help") options"
}

if ! command -v groff >/dev/null; then
  echo "FAIL: groff is not installed (scripts/install-deps installs it)"
  exit 1
fi
check "$lenti3d" "$mandir/lenti3d.1"
check "$render" "$mandir/lenti3d-render.1"

if [ "$failures" -ne 0 ]; then
  echo "man_pages: $failures failed"
  exit 1
fi
echo "man_pages: the pages match the programs"
