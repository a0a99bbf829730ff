#!/usr/bin/env python3
"""The manual page and its translation say the same things.

    tools/manual_pages.py ENGLISH TRANSLATED

A translation keeps the English page's shape: the same sections, paragraphs,
tagged paragraphs, table rows and examples, in the same order. In each such
block it keeps what no language changes: the words set in bold or italic
(commands, options, fields, files, keys, the program's own texts), the
options, field names, numbers, file names and paths, Ctrl keys, the
Cyrillic texts the program shows, the upper-case names (a translation may
add some of its own, such as BBS), and every example byte for byte.
Prints every block where the two differ and exits 1 when there is any.
"""
import collections
import re
import sys

FONT_MACROS = {'B': 'B', 'I': 'I', 'BR': 'BR', 'RB': 'RB', 'IR': 'IR', 'RI': 'RI', 'BI': 'BI', 'IB': 'IB'}
# Requests that set how the text is formatted, not what it says: a
# translation may need its own (no hyphenation where groff knows no patterns).
FORMATTING = {'nh', 'hy', 'nr', 'ad', 'na', 'ne', 'hla', 'hpf'}
# The few words set in bold or italic that a translation does translate,
# besides the section names (which are matched by their place): the topics
# of tagged paragraphs and the placeholder of check's lines.
TRANSLATED_MARKS = {'ru': {'Mouse': 'Мышь', 'Paste': 'Вставка', 'what': 'описание'}}

NAMED_GLYPHS = {'dq': '"', 'mu': '×', 'lq': '“', 'rq': '”', 'oq': '‘', 'cq': '’', 'em': '—', 'en': '–',
                'Fo': '«', 'Fc': '»', 'aq': "'", 'ga': '`', 'ha': '^', 'ti': '~', 'rs': '\\', 'bu': '•'}


def decode(text, font):
    """The text a line's troff source shows, as (font, text) pieces."""
    pieces, out, previous, i = [], [], font, 0

    def flush():
        if out:
            pieces.append((font, ''.join(out)))
            out.clear()

    while i < len(text):
        c = text[i]
        if c != '\\':
            out.append(c)
            i += 1
            continue
        e = text[i + 1:i + 2]
        if e == 'f':
            name = text[i + 2:i + 3]
            if name == '[' or name == '(':
                raise ValueError('a font by a long name: ' + text)
            flush()
            font, previous = (previous if name == 'P' else {'B': 'B', 'I': 'I', 'R': 'R'}[name]), font
            i += 3
        elif e == '[':
            end = text.index(']', i)
            name = text[i + 2:end]
            out.append(chr(int(name[1:], 16)) if re.fullmatch(r'u[0-9A-F]{4,5}', name) else NAMED_GLYPHS[name])
            i = end + 1
        elif e == '(':
            out.append(NAMED_GLYPHS[text[i + 2:i + 4]])
            i += 4
        else:
            out.append({'-': '-', 'e': '\\', '~': '\u00a0', ' ': ' ', '&': '', '|': '', '^': '', 'c': ''}[e])
            i += 2
    flush()
    return pieces


def macro_args(rest):
    """A macro line's arguments, quotes taken off."""
    args, i = [], 0
    while i < len(rest):
        if rest[i] == ' ':
            i += 1
        elif rest[i] == '"':
            end = rest.find('"', i + 1)
            end = len(rest) if end < 0 else end
            args.append(rest[i + 1:end])
            i = end + 1
        else:
            end = rest.find(' ', i)
            end = len(rest) if end < 0 else end
            args.append(rest[i:end])
            i = end
    return args


def font_line(macro, rest):
    """A font macro's pieces: B and I set all their words, the pairs take turns."""
    args = macro_args(rest)
    if len(macro) == 1:
        return decode(' '.join(args), macro)
    pieces = []
    for n, arg in enumerate(args):
        pieces += decode(arg, macro[n % 2])
    return pieces


class Block:
    def __init__(self, kind, line, args=()):
        self.kind, self.line, self.args, self.pieces, self.example = kind, line, list(args), [], []
        self.title = ' '.join(t for _, t in decode(' '.join(self.args), 'R'))

    def text(self):
        return ' '.join(t for _, t in self.pieces)

    def marks(self):
        """The runs set in bold or in italic, blanks around them taken off, with their font."""
        runs, font, run = [], 'R', []
        for f, t in self.pieces + [('R', '')]:
            if f != font:
                if font != 'R' and ''.join(run).strip():
                    runs.append((font, ''.join(run).strip()))
                font, run = f, []
            run.append(t)
        return runs


def parse(path):
    """The page as blocks: the heading, each paragraph, each table row, each example."""
    blocks = [Block('start', 0)]
    in_table = in_example = table_format = False
    with open(path, encoding='utf-8') as f:
        lines = f.read().split('\n')
    for number, line in enumerate(lines, 1):
        if line.startswith('.\\"'):
            continue
        control = line.startswith('.') or line.startswith("'")
        macro, _, rest = line[1:].partition(' ') if control else ('', '', '')
        if in_example and macro != 'EE':
            blocks[-1].example.append(''.join(t for _, t in decode(line, 'R')))
        elif in_table and macro != 'TE':
            if table_format:
                table_format = not line.rstrip().endswith('.')
            else:
                block = Block('row', number)
                for cell in line.split('\t'):
                    block.pieces += decode(cell, 'R')
                blocks.append(block)
        elif control and macro in FORMATTING:
            continue
        elif control and macro in FONT_MACROS:
            blocks[-1].pieces += font_line(macro, rest)
        elif control:
            blocks.append(Block(macro, number, macro_args(rest)))
            in_table, table_format = macro == 'TS', macro == 'TS'
            in_example = macro == 'EX'
        elif line:
            blocks[-1].pieces += decode(line, 'R')
    return blocks


def field_names(blocks):
    """The names of the field tables' rows: a name, then its longest value or '-'."""
    names = set()
    for b in blocks:
        cells = b.text().split(' ') if b.kind == 'row' else []
        if len(cells) >= 2 and re.fullmatch(r'[A-Za-z_]+', cells[0]) and re.fullmatch(r'\d+|-', cells[1]):
            names.add(cells[0])
    return names


def tokens(block, fields):
    """What a translation keeps from the block, by kind."""
    text = block.text()
    joined = re.sub(r'(?<=\d)[,\u00a0](?=\d{3}\b)', '', text)
    kinds = {
        'options': re.findall(r'(?<![\w-])--?[A-Za-z][\w-]*', text, re.A),
        'numbers': re.findall(r'\d+', joined, re.A),
        'file names': re.findall(r'[\w~-]+(?:\.[\w~-]+)+', text, re.A),
        'paths': [p.rstrip('.,;:') for p in re.findall(r'(?:^|(?<=[\s(«"\']))[.~]?/[\w./~-]+', text, re.A)],
        'names with _': re.findall(r'\b[A-Za-z0-9]+_\w+\b', text, re.A),
        'field names': [w for w in re.findall(r'\b[A-Za-z]\w*\b', text, re.A) if w in fields],
        'Ctrl keys': re.findall(r'Ctrl-\S', text),
        'program names': re.findall(r'kestrel-util', text),
        'marked': [t for _, t in block.marks()],
    }
    return {k: collections.Counter(v) for k, v in kinds.items()}


def cyrillic_texts(text):
    return re.findall(r'[\u0400-\u04ff](?:[\u0400-\u04ff :!]*[\u0400-\u04ff!])?', text)


def upper_names(text):
    return set(re.findall(r'\b[A-Z][A-Z0-9]+\b', text, re.A))


def differences(english, translated, language):
    """Each place where the translation does not keep what the English page says."""
    found = []
    shape_e = [b.kind for b in english]
    shape_t = [b.kind for b in translated]
    if shape_e != shape_t:
        for n, (e, t) in enumerate(zip(shape_e + ['end'] * len(shape_t), shape_t + ['end'] * len(shape_e))):
            if e != t:
                at_e = english[n].line if n < len(english) else 'the end'
                at_t = translated[n].line if n < len(translated) else 'the end'
                found.append(f'shape: the English page has .{e} at line {at_e}, the translation .{t} at line {at_t}')
                break
        return found
    sections = [b for b in english if b.kind in ('SH', 'SS')]
    section_names = {e.title: t.title for e, t in zip(sections, [b for b in translated if b.kind in ('SH', 'SS')])}
    for e, t in zip(english, translated):
        if e.kind in ('SH', 'SS') and not t.title:
            found.append(f'line {t.line}: a section without its name')
    # A section is named in bold where the page refers to it; an italic NAME is an option's value.
    bold_marks = dict(TRANSLATED_MARKS.get(language, {}), **section_names)
    italic_marks = TRANSLATED_MARKS.get(language, {})
    section_words = set(' '.join(section_names).split())
    fields = field_names(english) | field_names(translated)
    title = ''
    for e, t in zip(english, translated):
        title = e.title if e.kind in ('SH', 'SS') else title
        where = f'line {t.line} (English line {e.line}, in {title or "the heading"})'
        if e.kind == 'TH':
            kept = [0, 1, 3]  # the name, the section and the source; the date and the book are translated
            if [e.args[i:i + 1] for i in kept] != [t.args[i:i + 1] for i in kept]:
                found.append(f'{where}: .TH {t.title} keeps the name, section and source of .TH {e.title}')
        if e.example != t.example:
            found.append(f'{where}: the example differs from the English one')
        want, got = tokens(e, fields), tokens(t, fields)
        want['marked'] = collections.Counter((bold_marks if f == 'B' else italic_marks).get(m, m) for f, m in e.marks())
        for kind in want:
            if want[kind] != got[kind]:
                lacks, extra = sorted((want[kind] - got[kind]).elements()), sorted((got[kind] - want[kind]).elements())
                said = (f' lacks {lacks}' if lacks else '') + (' and' if lacks and extra else '') + \
                       (f' has {extra} besides' if extra else '')
                found.append(f'{where}: {kind}:{said}')
        missing = [c for c in cyrillic_texts(e.text()) if c not in t.text()]
        if missing:
            found.append(f'{where}: the program\'s texts {missing} are not there')
        names = sorted(upper_names(e.text()) - upper_names(t.text()) - section_words)
        if names:
            found.append(f'{where}: upper-case names {names} are not there')
    return found


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    language = re.search(r'\.([a-z]{2})\.\d$', sys.argv[2])
    found = differences(parse(sys.argv[1]), parse(sys.argv[2]), language.group(1) if language else '')
    for f in found:
        print(f'{sys.argv[2]}: {f}')
    sys.exit(1 if found else 0)


if __name__ == '__main__':
    main()
