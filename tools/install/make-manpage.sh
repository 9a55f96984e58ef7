#!/bin/sh
# Makes a manual page from its hand-written template and the options of the
# program's own --help, so the page lists every option of the shared table.
#   make-manpage.sh PROGRAM TEMPLATE OUTPUT VERSION
# The template's line "@OPTIONS@" becomes one .TP entry an option.
set -eu
program=$1 template=$2 output=$3 version=$4
options=$("$program" --help | awk '
    /^Options/ { on = 1; next }
    on && /^$/ { exit }
    on && /^  -/ {
        line = substr($0, 3)
        # The names and value, then at least one blank, then the help.
        left = substr(line, 1, 30); right = substr(line, 32)
        if (length(line) > 30 && substr(line, 31, 1) != " ") {
            split(line, words, "  +"); left = words[1]; right = substr(line, length(left) + 1)
        }
        sub(/ +$/, "", left); sub(/^ +/, "", right)
        gsub(/\\/, "\\e", left); gsub(/\\/, "\\e", right)
        gsub(/-/, "\\-", left)
        n = split(left, parts, " ")
        printf ".TP\n"
        out = ""
        for (i = 1; i <= n; i++) {
            if (parts[i] ~ /^\\-/) out = out (out == "" ? "" : " ") "\\fB" parts[i] "\\fR"
            else out = out " \\fI" parts[i] "\\fR"
        }
        print out
        if (right ~ /^\./) right = "\\&" right
        print right
    }')
tmp=$output.tmp
# Through the environment, which awk takes without reading escapes in it.
OPTIONS_ROFF=$options VERSION=$version awk '
    $0 == "@OPTIONS@" { print ENVIRON["OPTIONS_ROFF"]; next }
    { gsub(/@VERSION@/, ENVIRON["VERSION"]); print }' "$template" > "$tmp"
mv "$tmp" "$output"
