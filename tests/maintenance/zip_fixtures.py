#!/usr/bin/python3
"""Archives for the ZIP tests, made with Python's zipfile, and a lister for archives we write.

  zip_fixtures.py make OUTDIR   writes the archives below into OUTDIR
  zip_fixtures.py list ZIP      prints one line per entry of ZIP (raw name bytes in hex)
"""
import struct
import sys
import zipfile

DATE = (2023, 7, 14, 10, 20, 30)
DOS_HOST, UNIX_HOST = 0, 3


def info(name, *, system=DOS_HOST, attr=0x20, date=DATE, extra=b'', method=zipfile.ZIP_DEFLATED):
    zi = zipfile.ZipInfo(name, date_time=date)
    zi.create_system = system
    zi.external_attr = attr
    zi.compress_type = method
    zi.extra = extra
    return zi


def write(path, entries, patches=(), level=None):
    with zipfile.ZipFile(path, 'w') as zf:
        for zi, data in entries:
            zf.writestr(zi, data, compresslevel=level)
    if patches:
        raw = open(path, 'rb').read()
        for old, new in patches:
            assert len(old) == len(new) and raw.count(old) == 2, old
            raw = raw.replace(old, new)
        open(path, 'wb').write(raw)


def ut(flags, *times):
    body = struct.pack('<B', flags) + b''.join(struct.pack('<i', t) for t in times)
    return struct.pack('<HH', 0x5455, len(body)) + body


def make(out):
    text = b''.join(b'line %05d of the update package\r\n' % i for i in range(400))
    write(out + '/nested.zip', [
        (info('bin/', attr=0x10), b''),
        (info('bin/a.exe'), b'MZ' + text),
        (info('sub/x'), b'no folder entry'),
        (info('deep/er/still/f.txt'), b'deep'),
        (info('empty/dir/', attr=0x10), b''),
        (info('s.txt', method=zipfile.ZIP_STORED), b'stored'),
        (info('ro.txt', attr=0x21), b'read only'),
        (info('win\\style.txt'), b'backslash'),
    ])

    # Korean names: CP949 bytes without the UTF-8 flag (patched in over ASCII stand-ins), and
    # UTF-8 with the flag as zipfile writes any non-ASCII name.
    write(out + '/korean.zip', [
        (info('KOKO/FIFI.txt'), b'cp949 name'),
        (info('유니/코드.txt'), b'utf-8 name'),
    ], patches=[(b'KOKO/FIFI.txt', '한글/파일.txt'.encode('cp949'))])

    write(out + '/unix.zip', [
        (info('d/', system=UNIX_HOST, attr=0o40755 << 16), b''),
        (info('d/rw.txt', system=UNIX_HOST, attr=0o100644 << 16), b'rw'),
        (info('d/ro.txt', system=UNIX_HOST, attr=0o100444 << 16), b'ro'),
        (info('nodir', system=UNIX_HOST, attr=0o40755 << 16), b''),
        # Write time only: access and creation keep the DOS time.
        (info('ut1.txt', system=UNIX_HOST, attr=0o100644 << 16, extra=ut(1, 1600000000)), b'ut1'),
        (info('ut3.txt', system=UNIX_HOST, attr=0o100644 << 16, extra=ut(3, 1500000000, 1400000000)), b'ut3'),
        # A block that claims three times and holds one: only the one there is used.
        (info('utcut.txt', system=UNIX_HOST, attr=0o100644 << 16, extra=ut(7, 1300000000)), b'utcut'),
    ])

    write(out + '/hostile.zip', [
        (info('../x'), b'escape'),
        (info('/abs'), b'escape'),
        (info('..\\x'), b'escape'),
        (info('C:\\x'), b'escape'),
        (info('C:x'), b'escape'),
        (info('\\win'), b'escape'),
        (info('a/./b/../../../c'), b'escape'),
        (info('ok/../../y'), b'escape'),
        (info('..'), b'escape'),
        (info('../up/'), b''),
        (info('q/' * 150), b''),
        (info('NUL_x.txt'), b'nul'),
        (info('ok.txt'), b'fine'),
        (info('link', system=UNIX_HOST, attr=0o120777 << 16), b'../../outside'),
    ], patches=[(b'NUL_x.txt', b'NUL\x00x.txt')])

    # Entries whose targets the device root already holds as symbolic links (made by the test).
    write(out + '/links.zip', [
        (info('Out/evil.txt'), b'through a linked folder'),
        (info('victim.txt'), b'over a linked file'),
        (info('plain.txt'), b'plain'),
        (info('Up/x.txt'), b'through a link to the parent'),
    ])

    # "\ResidentFlash\Update" plus '/' is 22 characters: 237 more fill a device path.
    write(out + '/long.zip', [
        (info('L/' + 'n' * 235), b'fits'),
        (info('M/' + 'n' * 236), b'too long'),
    ])

    payload = bytes(range(256)) * 64
    # Level 0 deflate is stored blocks: a flipped payload bit inflates fine and fails the CRC.
    write(out + '/crc.zip', [(info('good.txt'), b'good'), (info('bad.bin'), payload)], level=0)
    raw = bytearray(open(out + '/crc.zip', 'rb').read())
    raw[raw.index(payload[:256]) + 1000] ^= 0x10
    open(out + '/crc.zip', 'wb').write(bytes(raw))

    # The same flip in an entry stored without deflate.
    write(out + '/stored.zip', [(info('stored.bin', method=zipfile.ZIP_STORED), payload)])
    raw = bytearray(open(out + '/stored.zip', 'rb').read())
    raw[raw.index(payload[:256]) + 1000] ^= 0x10
    open(out + '/stored.zip', 'wb').write(bytes(raw))

    # A bit flipped inside Huffman-coded data.
    write(out + '/flip.zip', [(info('flip.txt'), text)], level=9)
    raw = bytearray(open(out + '/flip.zip', 'rb').read())
    raw[30 + len('flip.txt') + 200] ^= 0x04
    open(out + '/flip.zip', 'wb').write(bytes(raw))

    # Sizes that promise more than the stream holds (both headers agree, so only the count shows).
    write(out + '/short.zip', [(info('short.txt'), b'0123456789' * 10)])
    raw = bytearray(open(out + '/short.zip', 'rb').read())
    for sig, off in ((b'PK\x03\x04', 22), (b'PK\x01\x02', 24)):
        at = raw.index(sig) + off
        raw[at:at + 4] = struct.pack('<I', 200)
    open(out + '/short.zip', 'wb').write(bytes(raw))


def list_zip(path):
    with zipfile.ZipFile(path) as zf:
        for zi in zf.infolist():
            raw = zi.filename.encode('utf-8' if zi.flag_bits & 0x800 else 'cp437')
            data = zf.read(zi)
            print(raw.hex(), zi.compress_type, '%04d-%02d-%02d %02d:%02d:%02d' % zi.date_time,
                  '0x%x' % zi.external_attr, zi.create_system, zi.flag_bits & 0x800, len(zi.extra),
                  len(zi.comment), zi.internal_attr, data.hex() or '-')


if __name__ == '__main__':
    {'make': make, 'list': list_zip}[sys.argv[1]](sys.argv[2])
