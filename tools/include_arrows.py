#!/usr/bin/env python3
"""The rooms of src/ include one another one way only.

    tools/include_arrows.py SRC

main -> shell -> forms -> config -> screen -> terminal -> render -> text,
terminal -> files -> text, and main -> script -> forms: a file may include
its own room's headers and those of the rooms below it, never one above it;
shell and script never include each other, nor render and files.
Prints every include that breaks this and exits 1 when there is any.
"""
import os
import re
import sys

# Each room with the rooms it may include besides its own.
BOTTOM = {'terminal', 'render', 'files', 'text'}
BELOW = {
    'text': set(),
    'files': {'text'},
    'render': {'text'},
    'terminal': {'render', 'files', 'text'},
    'screen': BOTTOM,
    'config': {'screen'} | BOTTOM,
    'forms': {'config', 'screen'} | BOTTOM,
    'script': {'forms', 'config', 'screen'} | BOTTOM,
    'shell': {'forms', 'config', 'screen'} | BOTTOM,
    'main': {'shell', 'script', 'forms', 'config', 'screen'} | BOTTOM,
}


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else 'src'
    wrong = []
    for root, _, names in os.walk(src):
        for n in sorted(names):
            path = os.path.join(root, n)
            rel = os.path.relpath(path, src)
            room = rel.split(os.sep)[0] if os.sep in rel else 'main'
            if room not in BELOW:
                wrong.append(f'{path}: in no room')
                continue
            with open(path, encoding='utf-8') as f:
                for number, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"/]+)/', line)
                    if m and m.group(1) != room and m.group(1) not in BELOW[room]:
                        wrong.append(f'{path}:{number}: {room} includes {m.group(1)}')
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == '__main__':
    sys.exit(main())
