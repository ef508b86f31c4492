#!/bin/sh
# Writes sample.zev: a leading record, a few listed records and a trailing
# fragment, each record a code byte, 78 bytes of space-filled text and an end
# byte. Run it from this directory to remake the sample.
set -eu
record() { printf '%s%-78.78s%s' "$1" "$2" "${3:-.}"; }
{
    record H 'ZEV TEXT FILE - SAMPLE - NOT LISTED'
    record T 'Parts list for the model 7 pump'
    record A '  1  Housing, cast iron'
    record A '  2  Impeller, bronze, 6 vanes'
    record A '  3  Shaft seal'
    record ' ' 'continued from the line above'
    record N ''
    record N 'Tightening torque for the cover bolts: 25 Nm'
    record E 'End of list'
    printf 'TRAILING FRAGMENT'
} > sample.zev
