#!/bin/bash
# Every text of the window, the dialogs and the command line has a finished German, French and Spanish
# translation, also after lupdate has read the sources again (a text added to the code without a translation is
# found here, not by an operator); the English file has its plural forms; the desktop entry and the metainfo carry
# each language's name, summary and every paragraph of the description.
# Usage: translations_complete.sh LUPDATE LRELEASE SOURCE_DIR
set -u
lupdate=$1 lrelease=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
say() { echo "$*" >&2; failed=1; }
listUnfinished() { grep -B6 'type="unfinished"' "$1" | grep '<source>' >&2; }

for language in en de fr es; do
    ts="$work/framelight_$language.ts"
    cp "$source/translations/framelight_$language.ts" "$ts"
    "$lupdate" -silent -locations none "$source/src" -ts "$ts" 2>"$work/lupdate.log" || say "lupdate failed on $language"
    report=$("$lrelease" "$ts" -qm "$work/$language.qm" 2>&1)
    unfinished=$(sed -n 's/.*finished and \([0-9]*\) unfinished.*/\1/p' <<<"$report")
    untranslated=$(sed -n 's/.*Ignored \([0-9]*\) untranslated.*/\1/p' <<<"$report")
    if [[ -z "$unfinished" ]]; then
        say "$language: lrelease said nothing about its translations: $report"
    elif ((unfinished > 0)); then
        say "$language: $unfinished unfinished texts:"
        listUnfinished "$ts"
    fi
    # English texts are their own translation: only their plural forms are needed.
    if [[ "$language" != en && -n "$untranslated" ]]; then
        say "$language: $untranslated texts without a translation:"
        listUnfinished "$ts"
    fi
done

desktop="$source/packaging/org.framelight.PrintRelay.desktop"
metainfo="$source/packaging/org.framelight.PrintRelay.metainfo.xml"
for language in de fr es; do
    for key in Name GenericName Comment Keywords; do
        grep -q "^$key\[$language\]=" "$desktop" || say "desktop entry: no $key[$language]"
    done
    for element in name summary p li; do
        # The application's own description; release notes stay in English, as usual.
        english=$(sed -n '1,/<\/description>/p' "$metainfo" | grep -c "<$element>")
        translated=$(sed -n '1,/<\/description>/p' "$metainfo" | grep -c "<$element xml:lang=\"$language\">")
        ((english == translated)) || say "metainfo: $translated of $english <$element> in $language"
    done
done
exit $failed
