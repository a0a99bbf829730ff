#!/bin/sh
# The locales the terminal tests run the program in, made in a private
# directory (LOCPATH) so that the system's own locales are not touched.
set -e
dir="$1"
mkdir -p "$dir"
make() {  # name, source locale, charmap
  [ -d "$dir/$1" ] || localedef -c -i "$2" -f "$3" "$dir/$1" 2>/dev/null || [ -d "$dir/$1" ]
}
make ru_RU.UTF-8 ru_RU UTF-8
make ru_RU.KOI8-R ru_RU KOI8-R
make uk_UA.KOI8-U uk_UA KOI8-U
make ru_RU.CP866 ru_RU IBM866
make ru_RU.CP1251 ru_RU CP1251
make ru_RU.ISO-8859-5 ru_RU ISO-8859-5
