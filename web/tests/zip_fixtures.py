"""The zip archives the page's browser test drops on it, written with
Python's zipfile and then patched byte by byte where zipfile would not
write what a hostile or old archive holds (a DOS name, an encrypted or
imploded member, a size that lies).

    python3 zip_fixtures.py OUT LETTER ACCENTS NOT_A_LETTER MANY
"""
import io
import os
import random
import struct
import sys
import zipfile

out, letter_file, accents_file, not_letter_file, many = sys.argv[1:6]
letter = open(letter_file, 'rb').read()
accents = open(accents_file, 'rb').read()
not_letter = open(not_letter_file, 'rb').read()

CENTRAL = b'PK\x01\x02'
LOCAL = b'PK\x03\x04'


def build(members):
    """A zip of (name, bytes, method), stored or deflated."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w') as archive:
        for name, data, method in members:
            if isinstance(name, zipfile.ZipInfo):
                name.compress_type = method
                archive.writestr(name, data)
            else:
                archive.writestr(name, data, compress_type=method)
    return bytearray(buffer.getvalue())


def find(data, signature, name_at, name):
    """Where the header with this signature that names `name` starts."""
    at = data.find(signature)
    while at >= 0:
        n = struct.unpack_from('<H', data, at + name_at)[0]
        start = at + name_at + (30 - 26 if signature == LOCAL else 46 - 28)
        if bytes(data[start:start + n]) == name.encode():
            return at
        at = data.find(signature, at + 4)
    raise KeyError(name)


def headers(data, name):
    """Where the local header and the central entry of `name` start."""
    return find(data, LOCAL, 26, name), find(data, CENTRAL, 28, name)


def patch(data, name, flags=None, method=None, size=None):
    """Sets a member's flag bits, method or stated size in both its headers."""
    local, central = headers(data, name)
    if flags is not None:
        for at in (local + 6, central + 8):
            struct.pack_into('<H', data, at, struct.unpack_from('<H', data, at)[0] | flags)
    if method is not None:
        struct.pack_into('<H', data, local + 8, method)
        struct.pack_into('<H', data, central + 10, method)
    if size is not None:
        struct.pack_into('<I', data, local + 22, size)
        struct.pack_into('<I', data, central + 24, size)


def damage(data, name):
    """Flips bytes in the middle of a member's compressed data."""
    local, _ = headers(data, name)
    n, extra = struct.unpack_from('<HH', data, local + 26)
    compressed = struct.unpack_from('<I', data, local + 18)[0]
    start = local + 30 + n + extra + compressed // 2
    for i in range(start, start + 4):
        data[i] ^= 0x55


def link(name, target):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = (0o120777 << 16)
    return (info, target, zipfile.ZIP_STORED)


def write(name, data):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)


D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED

# An old disk: letters in a folder, a DOS name (written as a placeholder of
# its length, then set to its CP437 bytes), files that are not letters, a
# zip inside, a folder's entry and a link.
inner = build([('INNER.PCL', letter, D)])
old = build([
    ('LETTERS/', b'', S),
    ('LETTERS/LETTER.PCL', letter, D),
    ('LETTERS/ACCENTS.PCL', accents, S),
    ('KXNDIG.PCL', letter, D),
    ('README.TXT', not_letter, D),
    ('INNER.ZIP', bytes(inner), S),
    link('LINK.PCL', b'LETTERS/LETTER.PCL'),
])
write('OLDDISK.ZIP', old.replace(b'KXNDIG.PCL', b'K\x9aNDIG.PCL'))

# Hostile names and members, each beside letters that convert; a letter
# whose deflated bytes pass a megabyte, and one that says it expands to 2
# MiB and expands to 4, read in pieces.
words = random.Random(31).choices(b'abcdefghijklmnopqrstuvwxyz .,\n', k=3 << 20)
big = b';1,\n' + bytes(words)
hostile = build([
    ('/abs.pcl', letter, D),
    ('../up.pcl', letter, D),
    ('a/../../b.pcl', letter, D),
    ('dup.pcl', letter, D),
    ('./dup.pcl', accents, D),
    ('ctrl\x01name.pcl', letter, D),
    ('back\\slash.pcl', letter, D),
    ('..\\..\\evil.pcl', letter, D),
    ('\\root.pcl', letter, D),
    ('x\\y/z.pcl', letter, D),
    ('damaged.pcl', letter * 20, D),
    ('secret.pcl', letter, D),
    ('imploded.pcl', letter, S),
    ('liar.pcl', letter * 50, D),
    ('huge.pcl', letter, S),
    ('big.pcl', big, D),
    ('bigliar.pcl', letter * 20000, D),
    ('last.pcl', accents, D),
])
damage(hostile, 'damaged.pcl')
patch(hostile, 'secret.pcl', flags=1)
patch(hostile, 'imploded.pcl', method=6)
patch(hostile, 'liar.pcl', size=100)
patch(hostile, 'huge.pcl', size=3 << 30)
patch(hostile, 'bigliar.pcl', size=2 << 20)
write('HOSTILE.ZIP', hostile)

# A bomb: two members that say they expand to 3 GiB each.
bomb = build([('one.pcl', letter, D), ('two.pcl', letter, D)])
patch(bomb, 'one.pcl', size=3 << 30)
patch(bomb, 'two.pcl', size=3 << 30)
write('BOMB.ZIP', bomb)

write('NOTAZIP.ZIP', not_letter)

# The old disk cut short in its zip inside, and with its central directory
# damaged.
old = bytes(old.replace(b'KXNDIG.PCL', b'K\x9aNDIG.PCL'))
write('CUT.ZIP', old[:old.index(b'INNER.ZIP') + 40])
at = old.rindex(CENTRAL)
write('BADCD.ZIP', old[:at] + b'XXXX' + old[at + 4:])

# Many small letters in folders of a thousand, every tenth file not one.
with zipfile.ZipFile(os.path.join(out, 'MANY.ZIP'), 'w', D) as archive:
    for i in range(int(many)):
        data = not_letter if i % 10 == 9 else (letter, accents)[i % 2]
        archive.writestr('DISK%d/L%05d.PCL' % (i // 1000, i), data)

# Zip64: every size and offset in the members' zip64 fields, and the count,
# size and offset of the central directory in the zip64 end record, the
# end record's own fields full.
zipfile.ZIP64_LIMIT = zipfile.ZIP_FILECOUNT_LIMIT = 0
z64 = build([('A.PCL', letter, D), ('B/C.PCL', accents, D)])
end = z64.rindex(b'PK\x05\x06')
struct.pack_into('<HHII', z64, end + 8, 0xffff, 0xffff, 0xffffffff, 0xffffffff)
write('ZIP64.ZIP', z64)
