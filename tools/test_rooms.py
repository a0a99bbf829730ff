#!/usr/bin/env python3
"""Which tests guard which room of src/.

    tools/test_rooms.py [--check] ROOT

tests/rooms.cmake names the rooms each test suite guards (ctest makes them
labels: ctest -L terminal), fuzz/CMakeLists.txt those of each fuzzer.
Without --check it prints HACKING.md's table of them, room by room. With
--check it exits 1, saying why, when a suite of tests/unit or tests/e2e has
no rooms (or rooms.cmake names a suite that is gone), a room is no folder
of src/, or HACKING.md does not hold the table as printed.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in the tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from include_arrows import BELOW  # noqa: E402  (the rooms, as the include check knows them)

# The rooms in the order the includes run, from the top (main.cpp is no folder).
ORDER = [room for room in reversed(BELOW) if room != 'main']
# The bench's own solver, not the program: no room.
WITHOUT_ROOM = {'floor_test.cpp'}
SUITE = re.compile(r'^(?:TEST|TEST_F|TEST_P)\(\s*(\w+)\s*,', re.M)
ROOMS = re.compile(r'^set\(rooms_(\w+)((?:\s+\w+)+)\)', re.M)


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def suites(root):
    """Each suite, with the kind of test and the file it is in."""
    found = {}
    for kind in ('unit', 'e2e'):
        folder = os.path.join(root, 'tests', kind)
        for name in sorted(os.listdir(folder)):
            if not name.endswith('.cpp') or name in WITHOUT_ROOM:
                continue
            for suite in SUITE.findall(read(os.path.join(folder, name))):
                found.setdefault((kind, suite), name[:-len('.cpp')])
    return found


def table(rooms, fuzz_rooms, found):
    lines = ['| room | tests (`tests/`, `fuzz/`) | suites |', '|---|---|---|']
    for room in ORDER:
        rows = {}
        for (kind, suite), name in sorted(found.items(), key=lambda f: (f[0][0] != 'unit', f[1], f[0][1])):
            if room in rooms.get(suite, []):
                rows.setdefault(f'{kind}/{name}.cpp', []).append(suite)
        for fuzzer in sorted(f for f, r in fuzz_rooms.items() if room in r):
            rows[f'{fuzzer}.cpp'] = ['the fuzzer, in `build-fuzz/`']
        for i, (name, its) in enumerate(rows.items()):
            lines.append(f'| {f"`{room}`" if i == 0 else ""} | `{name}` | ' + ', '.join(its) + ' |')
    return '\n'.join(lines) + '\n'


def main():
    args = sys.argv[1:]
    check = '--check' in args
    args = [a for a in args if a != '--check']
    root = args[0] if args else '.'
    rooms = {s: r.split() for s, r in ROOMS.findall(read(os.path.join(root, 'tests', 'rooms.cmake')))}
    fuzz_rooms = {s: r.split() for s, r in ROOMS.findall(read(os.path.join(root, 'fuzz', 'CMakeLists.txt')))}
    found = suites(root)
    text = table(rooms, fuzz_rooms, found)
    if not check:
        sys.stdout.write(text)
        return 0
    wrong = []
    names = {suite for _, suite in found}
    wrong += [f'tests/rooms.cmake: no rooms for the suite {s}' for s in sorted(names - rooms.keys())]
    wrong += [f'tests/rooms.cmake: the suite {s} is in no test' for s in sorted(rooms.keys() - names)]
    folders = set(os.listdir(os.path.join(root, 'src')))
    for what, table_of in (('tests/rooms.cmake', rooms), ('fuzz/CMakeLists.txt', fuzz_rooms)):
        for suite, its in sorted(table_of.items()):
            wrong += [f'{what}: {suite}: {r} is no room of src/' for r in its if r not in folders or r not in ORDER]
    if text not in read(os.path.join(root, 'HACKING.md')):
        wrong.append('HACKING.md: the table of rooms and their tests is not as tools/test_rooms.py prints it')
    for w in wrong:
        print(w)
    return 1 if wrong else 0


if __name__ == '__main__':
    sys.exit(main())
