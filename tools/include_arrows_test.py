#!/usr/bin/env python3
"""include_arrows.py on small trees: each include that runs back up, or
sideways between render and files, is named; the allowed ones are not."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# (file, the room it includes, whether that is a wrong arrow)
CASES = [
    ('render/a.h', 'terminal', True),   # back up
    ('text/a.h', 'files', True),        # back up from the bottom
    ('files/a.h', 'render', True),      # sideways
    ('render/b.h', 'files', True),      # sideways
    ('terminal/a.h', 'files', False),
    ('terminal/b.h', 'render', False),
    ('screen/a.h', 'terminal', False),
    ('files/b.h', 'text', False),
    ('terminal/c.h', 'screen', True),
    ('script/a.h', 'shell', True),
]


def run(tree):
    return subprocess.run([sys.executable, os.path.join(HERE, 'include_arrows.py'), tree],
                          capture_output=True, text=True)


def main():
    failures = []
    for path, target, wrong in CASES:
        with tempfile.TemporaryDirectory() as tree:
            os.makedirs(os.path.join(tree, os.path.dirname(path)))
            with open(os.path.join(tree, path), 'w') as f:
                f.write(f'#pragma once\n#include "{target}/x.h"\n')
            got = run(tree)
            room = path.split('/')[0]
            named = f'{room} includes {target}' in got.stdout
            if wrong != (got.returncode == 1) or wrong != named:
                failures.append(f'{path} -> {target}: status {got.returncode}, output {got.stdout!r}')
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
