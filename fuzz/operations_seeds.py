#!/usr/bin/env python3
"""Writes the hand-made seeds of the operations fuzzer into fuzz/corpus/operations/.

Each seed spells out, decision by decision, the input that operations_fuzzer.cpp reads: the host,
a record over a few faces, an optional fault and a run of calls. The encoder below follows the
fuzzer's reader (ByteReader and the Read*/Call* functions); when the reader changes, change it too
and run this again.
"""
import os
import struct
import sys


class Seed:
    def __init__(self):
        self.out = bytearray()

    def byte(self, value):
        self.out.append(value & 0xFF)

    def flag(self, on):
        self.byte(1 if on else 0)

    def word(self, value):
        self.out += struct.pack(">I", value & 0xFFFFFFFF)

    def below(self, count, value):
        assert 0 <= value < max(count, 1)
        if count <= 256:
            self.byte(value)
        else:
            self.out += struct.pack(">H", value)

    def between(self, low, high, value):
        self.below(high - low + 1, value - low)

    def real_eighths(self, value):
        """A small multiple of 1/8 (the reader's plain kind of real)."""
        eighths = round(value * 8)
        assert -128 <= eighths <= 127
        self.byte(0)
        self.byte(eighths & 0xFF)

    def real_special(self, index):
        """One of the values the rules treat specially (the reader's table)."""
        self.byte(200 + index)

    def result(self, thickness, valid=True):
        self.below(4, 0 if valid else 3)
        self.real_eighths(thickness)

    def flags(self, bits):
        self.byte(bits)


def host(seed, parts=0, render=0, faces=2, offset=None):
    seed.byte(parts | (64 if offset else 0))
    if offset:
        for value in offset:
            seed.real_eighths(value)
    seed.byte(render)
    seed.between(0, 6, faces)


def record(seed, faces, nodes, triangles, sign=(0, 0), plot_active_index=0, owner=0,
           node_label_base=0, entry_flags=None, filler=None, extra_face_entries=(),
           whole_face_table=False):
    """`triangles`: (face index, (n0, n1, n2), thickness or None)."""
    seed.below(4, 0)                  # calc_mode 0
    seed.below(4, plot_active_index)  # plot_active 1
    seed.below(3, sign[0])
    seed.below(3, sign[1])
    seed.flag(False)
    seed.below(1000, node_label_base)
    seed.byte(owner)
    seed.between(0, 300, nodes)
    if nodes == 0:
        pass
    else:
        seed.between(0, 300, len(triangles))
    seen = set()
    for face, corners, thickness in triangles:
        seed.below(faces, face)
        for node in corners:
            seed.below(nodes, node)
        seed.below(8, 0)     # id = position
        seed.flags(0)
        if thickness is None:
            seed.below(4, 0)  # no result of its own
        else:
            seed.below(4, 1)
            seed.result(thickness)
        for node in corners:
            if (node, face) in seen:
                continue
            seen.add((node, face))
            seed.flag(False)  # label node + 1
            seed.flags((entry_flags or {}).get((node, face), 0))
            seed.result(1.0 + 0.125 * len(seen))
    if nodes:
        seed.below(8, len(extra_face_entries))
        for node, face in extra_face_entries:
            seed.below(nodes, node)
            seed.below(faces, face)
            if (node, face) not in seen:
                seen.add((node, face))
                seed.flag(False)
                seed.flags(0)
                seed.result(0.5)
    seed.byte(0)  # every face mapped
    for _ in range(faces):
        seed.below(4, 0)  # default element lists
    seed.below(4, 3 if whole_face_table else 0)
    seed.below(8, 0)      # element_count as the record says
    seed.below(4, 0)      # plot total as the record says
    seed.flag(filler is not None)
    if filler is not None:
        quads, thickness = filler
        seed.flag(False)
        seed.below(100, 40)
        node_total = 2 * (quads + 1)
        seed.between(0, 100, node_total)
        for _ in range(node_total):
            seed.real_eighths(0.5)
        seed.between(0, 100, quads)
        for q in range(quads):
            for node in (2 * q, 2 * q + 2, 2 * q + 3, 2 * q + 1):
                seed.below(node_total, node)
            seed.real_eighths(thickness + q)


def no_fault(seed):
    seed.below(4, 0)


def fault(seed, op_index, nth, host_kind):
    seed.below(4, 3)
    seed.below(41, op_index)
    seed.below(64, nth - 1)
    seed.flag(host_kind)


STEP_FILLER, STEP_RANGE, STEP_SETUP, STEP_UPDATE, STEP_CHANGE = range(5)
VIA_EXPORT = 8


def steps(seed, *kinds):
    seed.below(8, len(kinds) - 1)
    return kinds


def range_call(seed, step_byte, faces, mode_index, ranges, start, bounds=()):
    seed.byte(step_byte)
    seed.between(0, 6, len(faces))
    for face in faces:
        seed.byte(face)
    seed.below(8, 0)  # a list
    seed.below(8, 0)  # its own count
    seed.below(4, mode_index)
    seed.flag(False)  # no lower limit
    seed.flag(False)  # no upper limit
    seed.between(-1, 13, ranges)
    for k in range(max(ranges, 0)):
        low, high = bounds[k] if k < len(bounds) else (0.0, 15.0)
        seed.real_eighths(low)
        seed.real_eighths(high)
    seed.below(16, 0)
    seed.below(16, 0)
    seed.below(16, 0)
    seed.between(-2, 14, start)


def change_thickness(seed, entry, thickness):
    seed.byte(STEP_CHANGE)
    seed.below(4, 0)
    seed.byte(entry)  # fewer than 256 entries in every seed
    seed.real_eighths(thickness)
    seed.flag(False)


# Two faces of four triangles each, sharing the nodes of their common edge.
STRIP = [(0, (0, 1, 2), 1.0), (0, (1, 3, 2), 2.0), (0, (2, 3, 4), 3.0), (0, (3, 5, 4), 4.0),
         (1, (4, 5, 6), 5.0), (1, (5, 7, 6), 6.0), (1, (6, 7, 8), None), (1, (7, 9, 8), 8.0)]


def every_call(seed, faces=2):
    steps(seed, *range(6))
    seed.byte(STEP_SETUP)
    change_thickness(seed, 0, 9.5)
    seed.byte(STEP_UPDATE)
    range_call(seed, STEP_RANGE, list(range(faces)), 1, 3, 12,
               [(0.5, 2.5), (2.5, 5.5), (5.5, 9.0)])
    seed.byte(STEP_FILLER)
    range_call(seed, STEP_RANGE | VIA_EXPORT, list(range(faces)), 0, 0, 0)


def seeds():
    plain = Seed()
    host(plain)
    record(plain, 2, 10, STRIP)
    no_fault(plain)
    every_call(plain)
    yield "plain_every_call", plain

    context = Seed()
    host(context, parts=4 | 8 | 32, render=16, faces=3, offset=(10.0, -2.0, 0.5))
    record(context, 3, 10, STRIP, filler=(3, 2.5), extra_face_entries=((4, 1), (5, 0)),
           whole_face_table=True)
    no_fault(context)
    every_call(context)
    yield "design_in_context_rm_part_filler", context

    signs = Seed()
    host(signs)
    record(signs, 2, 10, STRIP, sign=(1, 1), entry_flags={(1, 0): 2, (6, 1): 1})
    no_fault(signs)
    every_call(signs)
    yield "sign_rule_on_marked_nodes", signs

    for name, op_index, nth, host_kind in (("fault_in_face_build", 38, 2, False),
                                           ("fault_in_colour_allocation", 30, 5, True),
                                           ("fault_in_range_selection", 20, 2, False),
                                           ("fault_in_update_value", 1, 3, True)):
        faulted = Seed()
        host(faulted, parts=4 | 8)
        record(faulted, 2, 10, STRIP, filler=(2, 4.0))
        fault(faulted, op_index, nth, host_kind)
        every_call(faulted)
        yield name, faulted

    filler = Seed()
    host(filler, parts=4 | 8 | 16, faces=1)
    record(filler, 1, 3, [(0, (0, 1, 2), 1.0)], filler=(4, 1.5))
    no_fault(filler)
    steps(filler, 0, 1)
    filler.byte(STEP_FILLER)
    filler.byte(STEP_FILLER)
    yield "filler_twice", filler

    no_work_part = Seed()
    host(no_work_part, parts=1)
    record(no_work_part, 2, 10, STRIP)
    no_fault(no_work_part)
    every_call(no_work_part)
    yield "no_work_part", no_work_part


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "operations")
    os.makedirs(folder, exist_ok=True)
    for name, seed in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes(seed.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
