#!/usr/bin/env python3
"""The sizes the house keeps to: every file's lines, and every function's.

    tools/source_sizes.py [--files N] [--functions N] [--check] DIR...

Prints the files over --files lines (default 300) and the functions over
--functions lines (default 40), longest first; a function's lines run from
the first line of its declarator to its closing brace. With --check it
prints only what breaks the limits (files over 400 lines, functions over
60) and exits 1 when there is any.

It reads C and C++ as text, not as a compiler does: comments, string and
character literals are blanked, then braces are matched. A brace opens a
function body when the text before it, back to the last ';', '{' or '}',
ends in ')' (perhaps followed by const, noexcept, override, a trailing
return type or a member-initializer list) and is not an initializer; the
lambdas inside a function count as part of it.
"""
import argparse
import os
import re
import sys

SCOPE_WORDS = re.compile(r'\b(namespace|struct|class|union|enum)\b|extern\s*$')
CONTROL = re.compile(r'\b(if|for|while|switch|catch|do|else|try)\b')


def blank(text):
    """Comments, strings and character literals as blanks; line ends kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(' ' * (j - i))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i) if m else -1
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r'[^\n]', ' ', text[i:j]))
            i = j
        elif c in '"\'':
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() \
                    and re.match(r"[0-9a-fA-F]'", text[i - 1:i + 1]) and not re.match(r"'.'", text[i:i + 3]):
                out.append(' ')
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(c + ' ' * (j - i - 2) + c if j - i >= 2 else c)
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def is_function_head(head):
    """Whether the text before a '{' makes that brace a function's body."""
    h = ' '.join(head.split())
    if not h or SCOPE_WORDS.search(h.split('(')[0]):
        return False
    # A member-initializer list: "X(int a) : a_(a), b_{b}" — keep what is before the ':'.
    m = re.search(r'\)\s*(const\b|noexcept\b|override\b|final\b|mutable\b|->[^=]*|\s)*$', h)
    if m is None:
        mi = re.match(r'(.*\))\s*:\s*[A-Za-z_].*$', h)
        if mi is None:
            return False
        h = mi.group(1)
    if CONTROL.match(h.split('(')[0].split()[-1] if h.split('(')[0].split() else ''):
        return False
    # An initializer ("T v = f(x) {"), not a body.
    return '=' not in (h[:h.find('(')] if '(' in h else h)


def functions(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        text = blank(f.read())
    found = []
    stack = []  # for each open brace: ('scope'|'function'|'other', start line)
    head_start = 0
    line = 1
    in_function = 0
    for i, c in enumerate(text):
        if c == '\n':
            line += 1
        elif c == '{':
            if in_function:
                stack.append(('other', line))
            else:
                head = text[head_start:i]
                stripped = head.lstrip()
                start = line - head.count('\n') + (len(head) - len(stripped) and head[:len(head) - len(stripped)].count('\n'))
                if is_function_head(head):
                    name = re.findall(r'([A-Za-z_~][A-Za-z_0-9:~]*|operator\W+)\s*\(', ' '.join(head.split()))
                    stack.append(('function', start, name[0] if name else '(lambda)'))
                    in_function += 1
                else:
                    stack.append(('scope', line))
            head_start = i + 1
        elif c == '}':
            if stack:
                kind = stack.pop()
                if kind[0] == 'function':
                    in_function -= 1
                    found.append((kind[2], kind[1], line - kind[1] + 1))
            head_start = i + 1
        elif c == ';' and not in_function:
            head_start = i + 1
        elif c == '#' and not in_function:
            # A preprocessor line is no part of a declarator.
            j = text.find('\n', i)
            if text[:i].rstrip(' \t').endswith('\n') or i == 0:
                head_start = j if j >= 0 else len(text)
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--files', type=int, default=300)
    ap.add_argument('--functions', type=int, default=40)
    ap.add_argument('--check', action='store_true')
    ap.add_argument('dirs', nargs='+')
    a = ap.parse_args()
    file_limit, function_limit = (400, 60) if a.check else (a.files, a.functions)
    files, funcs = [], []
    for d in a.dirs:
        for root, _, names in os.walk(d):
            for n in sorted(names):
                if not n.endswith(('.cpp', '.h', '.c')):
                    continue
                p = os.path.join(root, n)
                with open(p, encoding='utf-8', errors='replace') as f:
                    count = sum(1 for _ in f)
                files.append((count, p))
                for name, start, length in functions(p):
                    funcs.append((length, f'{p}:{start}', name))
    over_files = sorted((f for f in files if f[0] > file_limit), reverse=True)
    over_funcs = sorted((f for f in funcs if f[0] > function_limit), reverse=True)
    print(f'files over {file_limit} lines:')
    for count, p in over_files:
        print(f'  {count:5}  {p}')
    print(f'functions over {function_limit} lines:')
    for length, where, name in over_funcs:
        print(f'  {length:5}  {name}  ({where})')
    if a.check and (over_files or over_funcs):
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
