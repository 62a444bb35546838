#!/usr/bin/env python3
"""Writes the small crafted inputs that once crashed or froze the host into
fuzz/crashes/<target>/. The test programs replay every file there; fuzz runs
add what they find beside them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "crashes", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def chunk(text):
    body = text if isinstance(text, bytes) else text.encode()
    return struct.pack("<II", 0x21324356, len(body) + 1) + body + b"\0"


def riff(kind, size_field, chunks):
    return kind + struct.pack("<I", size_field) + b"WAVE" + b"".join(chunks)


def wav_chunk(cid, body, claimed=None):
    size = len(body) if claimed is None else claimed
    return cid + struct.pack("<I", size) + body + (b"\0" if len(body) & 1 else b"")


def fmt(channels=2, rate=48000, bits=16, tag=1):
    align = channels * bits // 8
    return wav_chunk(b"fmt ", struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits))


def aiff(chunks):
    body = b"AIFF" + b"".join(chunks)
    return b"FORM" + struct.pack(">I", len(body)) + body


def aiff_chunk(cid, body, claimed=None, pad=True):
    size = len(body) if claimed is None else claimed
    return cid + struct.pack(">I", size) + body + (b"\0" if pad and len(body) & 1 else b"")


def comm(channels=1, frames=16, bits=16):
    # 48 kHz as an 80-bit extended number
    rate = bytes([0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0])
    return aiff_chunk(b"COMM", struct.pack(">hIh", channels, frames, bits) + rate)


def ssnd(frames=16, channels=1):
    return aiff_chunk(b"SSND", struct.pack(">II", 0, 0) + b"\x01\x00" * frames * channels)


STATE = '<PARAMETERS stateVersion="7" %s/>'

# Host state chunk
put("state_chunk", "processing-instruction-then-text", chunk("<E><??>e"))
put("state_chunk", "invalid-utf8-at-end", struct.pack("<II", 0x21324356, 7) + b'<M i="\xff')
put("state_chunk", "invalid-utf8-in-embedded-xml",
    chunk((STATE % 'embeddedCharacterIrXml="&lt;M i=&quot;\xff" embeddedCharacterIrBlend="0.5" ').encode("latin-1")))
put("state_chunk", "surrogate-in-embedded-xml",
    chunk(STATE % 'embeddedCharacterIrXml="&lt;M i=&quot;&#xDFFF;" embeddedCharacterIrBlend="0.5" '))
put("state_chunk", "deep-elements", chunk("<A>" * 26000))
put("state_chunk", "deep-embedded-xml", chunk(STATE % ('embeddedCharacterIrXml="' + "&lt;A&gt;" * 26000 + '" ')))
put("state_chunk", "deep-structure-json",
    chunk('<PARAMETERS stateVersion="7"><IMPORTED_IR_PROFILE valid="1" structureJson="' + "[" * 100000
          + '"/></PARAMETERS>'))

# Chunks the gate takes whose unknown attribute the framework's writer escapes
# past the reader's limits: raw quotes in single quotes, raw tabs, and a chunk
# at the size cap without the XML declaration that writing adds.
STATE_WITH = '<PARAMETERS stateVersion="7" %s><PARAM id="mix" value="0.4"/></PARAMETERS>'
put("state_chunk", "quotes-in-an-unknown-attribute", chunk(STATE_WITH % ("hostNote='" + '"' * 13400 + "'")))
put("state_chunk", "tabs-in-an-unknown-attribute", chunk(STATE_WITH % ('hostNote="' + "\t" * 16400 + '"')))
AT_THE_CAP = "chunk-at-the-size-cap"
filler = (1 << 20) - 9 - len(STATE_WITH % 'hostPad=""')
put("state_chunk", AT_THE_CAP, chunk(STATE_WITH % ('hostPad="' + "a" * filler + '"')))

# The same state reproducers reach the processor through a scene file (its state
# in the framework's base-64 form) and through a legacy preset (the state bytes
# as they are).
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data):
    value = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(JUCE_BASE64[(value >> (6 * i)) & 63] for i in range(count)))


def scene(state, name="Sent Scene"):
    return ('{"format_version":1,"kind":"tarnscene","scene_id":"0f8fad5b-d9cb-469f-a165-70867728950e",'
            '"name":"%s","created_at":"2026-01-02T03:04:05.000Z","updated_at":"2026-01-02T03:04:05.000Z",'
            '"linked_dna_id":"","linked_dna_name":"","state_blob_base64":"%s"}' % (name, juce_base64(state))).encode()


# The chunk at the size cap stays with the state target alone: as a scene it
# would be a second megabyte and a half in the tree.
state_folder = os.path.join(HERE, "crashes", "state_chunk")
for name in sorted(set(os.listdir(state_folder)) - {AT_THE_CAP}):
    with open(os.path.join(state_folder, name), "rb") as source:
        state = source.read()
    put("scene_actions", name + ".json", scene(state))
    put("legacy_preset", name, state)

# Numbers the framework's readers overflow on, and a name beyond the first plane
# written as the framework's JSON writer writes it.
put("scene_actions", "character-index-beyond-int.json",
    b'{"character_id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Hall","family":"Hall",'
    b'"parameter_state":{"character_index":1e10,"morph_target_index":-1e300,"mix":"1e99999999999"}}')
put("scene_actions", "twenty-digit-integer.json", b'{"name":"Hall","format_version":12345678901234567890}')
put("scene_actions", "huge-exponent.json", b'{"name":"Hall","format_version":1e99999999999}')
put("scene_actions", "minus-then-letter-then-digits.json", b'{"name":"Hall","format_version":-x99999999999999999999}')
put("scene_actions", "lone-surrogates.json",
    b'{"scene_id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"Verse \\ud83c \\udfb9 \\ud83c\\udfb9",'
    b'"state_blob_base64":"' + juce_base64(b"\0" * 8).encode() + b'"}')

# Store and import JSON
put("store_json", "single-quote-hides-brackets", b"[ '\"', " + b"[" * 100000)
put("store_json", "many-tags", ('{"dna_id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"x","tags":['
                                + ",".join('"t"' for _ in range(1100)) + "]}").encode())
put("store_json", "many-taps", ('{"dna_id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"x","profile":{"valid":true,'
                                '"early_taps":[' + ",".join('{"delay_ms":1}' for _ in range(300)) + "]}}").encode())

# IR files
data16 = wav_chunk(b"data", b"\x00\x01" * 32)
put("ir_file", "ixml-processing-instruction.wav", riff(b"RIFF", 0, [fmt(), wav_chunk(b"iXML", b"<E><??>e"), data16]))
put("ir_file", "ixml-deep.wav", riff(b"RIFF", 0, [fmt(), wav_chunk(b"iXML", b"<A>" * 50000), data16]))
put("ir_file", "data-claims-a-gigabyte.wav",
    riff(b"RIFF", 0xFFFFFFF0, [fmt(channels=16, rate=768000, bits=32, tag=3),
                               b"data" + struct.pack("<I", 0xFFFFFFF0) + b"\0" * 512]))
put("ir_file", "rf64-smpl-after-data.wav",
    b"RF64" + struct.pack("<I", 0xFFFFFFFF) + b"WAVE"
    + wav_chunk(b"ds64", struct.pack("<QQQI", 0xFFFF, 64, 16, 0))
    + fmt() + b"data" + struct.pack("<I", 0xFFFFFFFF) + b"\x00\x01" * 32
    + b"smpl" + struct.pack("<I", 0x7FFFFFF0) + b"\0" * 64)
# An extensible header whose speaker mask holds bits past the eighteen known.
extensible = wav_chunk(b"fmt ", struct.pack("<HHIIHHHHI", 0xFFFE, 2, 48000, 48000 * 4, 4, 16, 22, 16, 0xFFFC0003)
                       + b"\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71")
put("ir_file", "channel-mask-unknown-speakers.wav", riff(b"RIFF", 4 + len(extensible) + len(data16), [extensible, data16]))
put("ir_file", "comt-counts-flood.aif",
    aiff([comm(), ssnd()] + [aiff_chunk(b"COMT", b"\xff\xff") for _ in range(300)]))
put("ir_file", "mark-counts-flood.aif",
    aiff([comm(), ssnd()] + [aiff_chunk(b"MARK", b"\xff\xff") for _ in range(300)]))
put("ir_file", "odd-name-then-huge-inst.aif",
    aiff([comm(), aiff_chunk(b"NAME", b"x"), aiff_chunk(b"INST", b"\0" * 20, claimed=0x7FFFFFF0), ssnd()]))
# 54 bytes claiming 16 channels of 18 s at 768 kHz, whose samples start 2 GiB
# before the sound chunk: an SSND offset of -2^31.
RATE_768K = bytes([0x40, 0x12, 0xBB, 0x80, 0, 0, 0, 0, 0, 0])
put("ir_file", "ssnd-offset-before-the-file.aif",
    aiff([aiff_chunk(b"COMM", struct.pack(">hIh", 16, 13824000, 16) + RATE_768K),
          b"SSND" + struct.pack(">IiI", 0x7FFFFFF0, -(1 << 31), 0)]))


def flac_with_claim(rate, channels, bits, total):
    info = struct.pack(">HH", 4096, 4096) + b"\0\0\0" + b"\0\0\0"
    packed = (rate << 44) | ((channels - 1) << 41) | ((bits - 1) << 36) | total
    info += packed.to_bytes(8, "big") + b"\0" * 16
    return b"fLaC" + bytes([0x80]) + len(info).to_bytes(3, "big") + info + b"\xff\xf8" + b"\0" * 760


put("ir_file", "streaminfo-claims-millions.flac", flac_with_claim(655350, 8, 16, (1 << 36) - 1))
