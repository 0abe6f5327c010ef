#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets: valid files of every layout, and cuts of them.

Usage: make_seeds.py OUTDIR   (creates OUTDIR/load_native, OUTDIR/import_new, OUTDIR/import_old)
"""
import os
import struct
import sys


def key(k):
    # Keys 1..4 are the ones the fuzz targets already hold in their store.
    return bytes([k]) + bytes(14) + bytes([0xA5])


def prefix(hash_, up=0, down=0, last_seen=0, reserved=0):
    return (hash_ + struct.pack('<IIIIIH', up & 0xFFFFFFFF, down & 0xFFFFFFFF, last_seen,
                                up >> 32, down >> 32, reserved))


def records():
    """(prefix fields, tip, suiSize, sui) of a small, varied set of records."""
    out = []
    for k in range(1, 9):
        sui = bytes([k]) * 80 if k % 3 == 0 else bytes(80)
        out.append((dict(hash_=key(k), up=k * 1000, down=k << 32, last_seen=900 + 50 * k,
                         reserved=k), k * 7 if k % 2 else 0, 80 if sui[0] else 0, sui))
    # An empty record (but for its lastSeen and TIP), the all-zero key with an upload, and a
    # repeat of key 5 with a newer lastSeen.
    out.append((dict(hash_=bytes(16), last_seen=5), 3, 0, bytes(80)))
    out.append((dict(hash_=bytes(16), up=1), 0, 0, bytes(80)))
    out.append((dict(hash_=key(5), up=1, last_seen=0xFFFFFFFF), 0, 4, bytes([0xEE]) * 80))
    return out


def native(recs, magic=b'TallnoxRBK', count=None):
    head = magic + bytes(16 - len(magic)) + struct.pack('<II', 1, len(recs) if count is None
                                                        else count)
    body = b''.join(prefix(**p) + struct.pack('<IB', tip, size) + sui
                    for p, tip, size, sui in recs)
    return head + body


def met(version, recs, count=None):
    n = len(recs) if count is None else count
    if version == 0x11:
        body = b''.join(prefix(**p) for p, _, _, _ in recs)
    else:
        body = b''.join(prefix(**p) + bytes([size]) + sui for p, _, size, sui in recs)
    return bytes([version]) + struct.pack('<I', n) + body


def trusted(recs, extra=0):
    return b''.join(struct.pack('<I', tip) for _, tip, _, _ in recs) + b'\x01' * extra


def cuts(data, step):
    """The file cut at a few points, down to nothing."""
    points = sorted({0, 1, len(data) // 2, len(data) - 1} | set(range(0, len(data), step)))
    return [data[:n] for n in points if n < len(data)]


def old_input(clients, trusted_bytes, flags=0):
    return bytes([flags]) + struct.pack('<H', len(trusted_bytes)) + trusted_bytes + clients


def main():
    out = sys.argv[1]
    recs = records()
    seeds = {'load_native': [], 'import_new': [], 'import_old': []}

    nat = native(recs)
    seeds['load_native'] += [nat, native([]), native(recs[:3], magic=b'tALLNOXrbk'),
                             native(recs[:2], count=999), nat + b'\x00' * 60,
                             native(recs[:1], magic=b'TallnoxRBK!'), native(recs[:1], b'Tallnox')]
    seeds['load_native'] += cuts(nat, 123 * 3 + 24)

    new = met(0x12, recs)
    seeds['import_new'] += [new, met(0x12, []), met(0x12, recs[:4], count=9),
                            met(0x12, recs[:2]) + b'tail', met(0x11, recs[:3]), b'\x13' + new[1:]]
    seeds['import_new'] += cuts(new, 119 * 3 + 5)

    old = met(0x11, recs)
    tr = trusted(recs)
    seeds['import_old'] += [old_input(old, tr), old_input(old, tr[:12]), old_input(old, tr, 1),
                            old_input(old, tr, 2), old_input(old, tr, 4),
                            old_input(old, trusted(recs, extra=7)),
                            old_input(met(0x11, recs[:3], count=6), tr[:6]),
                            old_input(met(0x11, []), tr), old_input(met(0x12, recs[:2]), tr)]
    seeds['import_old'] += [old_input(c, tr) for c in cuts(old, 38 * 2 + 5)]

    for name, files in seeds.items():
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        for i, data in enumerate(files):
            with open(os.path.join(folder, f'seed-{i:03d}'), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
