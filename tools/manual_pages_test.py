#!/usr/bin/env python3
"""manual_pages.py on the real pages changed by one line: a change to the
English page not carried into the translation, or a slip in the translation,
is named; the pages as they stand agree."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DOCS = os.path.join(HERE, '..', 'docs')

# (the page changed, what is replaced, by what, what the report must name)
CASES = [
    ('en', '.B \\-\\-allow\\-duplicates\n', '.B \\-\\-allow\\-duplicates " " \\-\\-no\\-lock\n', "'--no-lock'"),
    ('en', '.SH SEE ALSO\n', '.SH LINE MODE\nAsked line by line.\n.SH SEE ALSO\n', 'shape: the English page has .SH'),
    ('en', '.PP\nPoint it at', '.PP\nSee it.\n.PP\nPoint it at', 'shape: the English page has .PP'),
    ('en', 'UseAddress\t15\n', 'UseAddress\t15\nUseAka\t15\n', 'shape'),
    ('en', 'Login_Time\t12\n', 'LoginTime\t12\n', "field names: lacks ['LoginTime']"),
    ('en', 'Name and Origin are', 'Name and UseAddress are', "field names: lacks ['UseAddress']"),
    ('en', '.B 29\nthe write fault', '.B 30\nthe write fault', "numbers: lacks ['30']"),
    ('en', 'up to 65,536 key bytes', 'up to 65,535 key bytes', "numbers: lacks ['65535']"),
    ('en', 'one line on standard error names it', 'one line on ./kestrel.log names it', "paths: lacks ['./kestrel.log']"),
    ('en', 'saving a section.', 'saving a section into limits.ctl.', "file names: lacks ['limits.ctl']"),
    ('en', 'Ctrl-C ends the program.', 'Ctrl-D ends the program.', "Ctrl keys: lacks ['Ctrl-D']"),
    ('en', 'Big5)', 'Big5, ASCII)', "upper-case names ['ASCII']"),
    ('en', 'Scan_PrivMail\t\\-\tYES, NO', 'Scan_PrivMail\t\\-\tYES, NO, ASK', "upper-case names ['ASK']"),
    ('en', '$ kestrel\\-util import filegroup groups.csv \\-\\-skip\\-existing \\-v',
     '$ kestrel\\-util import filegroup groups.csv \\-\\-skip\\-existing \\-vv', 'the example differs'),
    ('en', '\\[u041F]\\[u0443]\\[u0442]\\[u044C] \\[u043D]\\[u0435] \\[u043D]\\[u0430]\\[u0439]\\[u0434]\\[u0435]\\[u043D]!" \\(dq\ninstead',
     '\\[u041F]\\[u0443]\\[u0442]\\[u044C]!" \\(dq\ninstead', "marked: lacks ['Путь!']"),
    ('en', 'A missing control file is created;', 'A missing control file is created by kestrel-util;',
     "program names: lacks ['kestrel-util']"),
    ('ru', 'Любой другой аргумент отвергается', 'Аргумент --foo отвергается', "options: has ['--foo'] besides"),
    ('ru', 'С\n.B \\-\\-csv\nвыводится', 'С --csv выводится', "marked: lacks ['--csv']"),
    ('ru', 'см.\n.BR КОМАНДЫ ).', 'см.\n.BR КОМАНДЫ\nи\n.BR COMMANDS ).', "marked: has ['COMMANDS'] besides"),
    ('ru', 'Утилиты;/bbs/files/util/', 'Утилиты;/bbs/files/utils/', 'the example differs'),
    ('ru', 'YES (True(Да)), NO (False(Нет))', 'YES (True(Да)), NO (False)', "the program's texts ['Нет']"),
    ('ru', 'CP1251, KOI8-R и CP866', 'Windows-1251, KOI8-R и CP866', "upper-case names ['CP1251']"),
    ('ru', '.SS Поля\n', '.SS\n', 'a section without its name'),
    ('ru', '"kestrel-util" "Пользовательские команды"', '"kestrel" "Пользовательские команды"', '.TH'),
]


def check(english, translated):
    return subprocess.run([sys.executable, os.path.join(HERE, 'manual_pages.py'), english, translated],
                          capture_output=True, text=True)


def main():
    pages = {'en': os.path.join(DOCS, 'kestrel-util.1'), 'ru': os.path.join(DOCS, 'kestrel-util.ru.1')}
    texts = {k: open(p, encoding='utf-8').read() for k, p in pages.items()}
    failures = []
    got = check(pages['en'], pages['ru'])
    if got.returncode != 0:
        failures.append('the pages as they stand:\n' + got.stdout + got.stderr)
    for page, old, new, named in CASES:
        if texts[page].count(old) != 1:
            failures.append(f'{page}: {old!r} is not in the page once')
            continue
        with tempfile.TemporaryDirectory() as tmp:
            paths = {k: os.path.join(tmp, os.path.basename(p)) for k, p in pages.items()}
            for k, p in paths.items():
                with open(p, 'w', encoding='utf-8') as f:
                    f.write(texts[k].replace(old, new) if k == page else texts[k])
            got = check(paths['en'], paths['ru'])
            if got.returncode != 1 or named not in got.stdout:
                failures.append(f'{page}: {old!r} -> {new!r}: expected {named!r}, got {got.returncode}:\n'
                                + got.stdout + got.stderr)
    for f in failures:
        print(f)
    print(f'{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} cases')
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
