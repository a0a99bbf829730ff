#!/bin/sh
# The locales the terminal tests run the program in, made in a private
# directory (LOCPATH) so that the system's own locales are not touched.
# They are made side by side: the GB18030 one alone takes seconds.
set -e
dir="$1"
mkdir -p "$dir"
make() {  # name, source locale, charmap
  [ -d "$dir/$1" ] || localedef -c -i "$2" -f "$3" "$dir/$1" 2>/dev/null || [ -d "$dir/$1" ]
}
# A charset no converter knows: KOI8-R's map under a name of its own.
if [ ! -f "$dir/no-such-charset" ]; then
  zcat /usr/share/i18n/charmaps/KOI8-R.gz | sed 's/^<code_set_name> KOI8-R$/<code_set_name> NO-SUCH-CHARSET/; /^% alias/d' \
    > "$dir/no-such-charset.tmp" && mv "$dir/no-such-charset.tmp" "$dir/no-such-charset"
fi
# GB18030 and EUC-JP with every character one cell wide: their charmaps
# without the width table, under their own names. glibc's own give Cyrillic
# letters two cells there, which the program refuses; these show that a
# multibyte charset whose glyphs are narrow is drawn and typed in.
for cs in GB18030 EUC-JP; do
  if [ ! -f "$dir/narrow-$cs" ]; then
    zcat "/usr/share/i18n/charmaps/$cs.gz" | sed '/^WIDTH/,/^END WIDTH/d' > "$dir/narrow-$cs.tmp" &&
      mv "$dir/narrow-$cs.tmp" "$dir/narrow-$cs"
  fi
done
make ru_RU.UTF-8 ru_RU UTF-8 &
pids="$pids $!"
make ru_RU.KOI8-R ru_RU KOI8-R &
pids="$pids $!"
make uk_UA.KOI8-U uk_UA KOI8-U &
pids="$pids $!"
make ru_RU.CP866 ru_RU IBM866 &
pids="$pids $!"
make ru_RU.CP1251 ru_RU CP1251 &
pids="$pids $!"
make ru_RU.ISO-8859-5 ru_RU ISO-8859-5 &
pids="$pids $!"
make zh_CN.GB18030 zh_CN GB18030 &
pids="$pids $!"
make ja_JP.EUC-JP ja_JP EUC-JP &
pids="$pids $!"
make zh_HK.BIG5-HKSCS zh_HK BIG5-HKSCS &
pids="$pids $!"
make zh_CN.GB18030@narrow zh_CN "$dir/narrow-GB18030" &
pids="$pids $!"
make ja_JP.EUC-JP@narrow ja_JP "$dir/narrow-EUC-JP" &
pids="$pids $!"
make zh_TW.BIG5 zh_TW BIG5 &
pids="$pids $!"
make en_US.ISO-8859-1 en_US ISO-8859-1 &
pids="$pids $!"
make ru_RU.NO-SUCH-CHARSET ru_RU "$dir/no-such-charset" &
pids="$pids $!"
failed=0
for pid in $pids; do wait "$pid" || failed=1; done
exit $failed
