#!/usr/bin/env python3
"""Writes inputs exactly at a target's size cap into a fuzz run's corpus:
   fuzz/make-cap-inputs.py <target> <corpus folder>
Each holds as much as the gates take of what the framework's readers and
writers work hardest on (attributes of one element, members of one object,
distinct names, elements and values), padded with one long value to the cap,
so that every run reaches the cap and its worst accepted shape at least once.
Mutations of them are what finds a stall the caps let through."""
import os
import struct
import sys

STATE_CAP = 1 << 20  # records/StateChunkLimit.h
STORE_CAP = 4 << 20  # records/OutsideText.h maxStoreTextBytes
PER_ELEMENT = 128    # maxXmlAttributesPerElement and maxJsonMembersPerObject
ID = "0f8fad5b-d9cb-469f-a165-70867728950e"


def chunk(text):
    body = text.encode()
    return struct.pack("<II", 0x21324356, len(body) + 1) + body + b"\0"


def state_at_cap():
    # The root's most attributes beside its own, then elements full of them.
    root_attributes = "".join(" h%03d=''" % i for i in range(PER_ELEMENT - 16))
    element = "<e" + "".join(" a%03d=''" % i for i in range(PER_ELEMENT)) + "/>"
    children = element * 100 + '<PARAM id="mix" value="0.4"/>'
    head = '<PARAMETERS stateVersion="7"' + root_attributes + " hostPad='"
    tail = "'>" + children + "</PARAMETERS>"
    pad = STATE_CAP - 9 - len(head) - len(tail)
    return chunk(head + "p" * pad + tail)


JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    # Six bits at a time from the lowest bit of the first byte on.
    out, bits, count = [], 0, 0
    for byte in data:
        bits |= byte << count
        count += 8
        while count >= 6:
            out.append(JUCE_BASE64[bits & 63])
            bits >>= 6
            count -= 6
    if count > 0:
        out.append(JUCE_BASE64[bits & 63])
    return "%d.%s" % (len(data), "".join(out))


def padded_object(members):
    head = "{" + members + ',"x_pad":"'
    tail = '"}'
    return (head + "p" * (STORE_CAP - len(head) - len(tail)) + tail).encode()


def many_members():
    return "{" + ",".join('"m%03d":%d' % (i, i) for i in range(PER_ELEMENT)) + "}"


def store_at_cap():
    items = ",".join("0" for _ in range(60000))
    return padded_object('"format_version":1,"dna_id":"%s","name":"Hall","kind":"tarnchar","character_id":"%s",'
                         '"parameter_state":%s,"tags":[%s],"profile":{"valid":true,"early_taps":[%s]}'
                         % (ID, ID, many_members(), items, ",".join('{"delay_ms":5}' for _ in range(256))))


def scene_at_cap():
    return padded_object('"format_version":1,"kind":"tarnscene","scene_id":"%s","name":"Verse",'
                         '"created_at":"2026-01-02T03:04:05.000Z","updated_at":"2026-01-02T03:04:05.000Z",'
                         '"parameter_state":%s,"state_blob_base64":"%s"'
                         % (ID, many_members(), juce_base64(state_at_cap())))


MAKERS = {
    "state_chunk": state_at_cap,
    "legacy_preset": state_at_cap,
    "store_json": store_at_cap,
    "scene_actions": scene_at_cap,
}

if __name__ == "__main__":
    target, folder = sys.argv[1], sys.argv[2]
    if target in MAKERS:
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "at-the-cap"), "wb") as out:
            out.write(MAKERS[target]())
